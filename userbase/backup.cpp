// The backup copies of a file: the new copy written whole and flushed under a
// work name, the older generations moved on by renames, then the copy renamed
// into place.
#include "userbase/backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <vector>

#include "userbase/shared_file.h"

namespace {

constexpr std::string_view kBackupExtension = ".BAK";

int CopyContents(int from, int to) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return 0;
        if (n == 0) return 1;
        if (!WriteAll(to, buffer.data(), static_cast<std::size_t>(n))) return 0;
    }
}

// Moves generation n - 1 to n, from the oldest kept down to the backup
// itself. A generation that is not there is skipped; a moved one takes the
// source's access (a user file made private later makes its old copies
// private too). 0 at the first rename that fails.
int MoveGenerationsOn(const std::string& backup_path, const struct stat& source) {
    for (int n = kBackupGenerations - 1; n >= 1; --n) {
        const std::string from = BackupGenerationPath(backup_path, n - 1);
        const std::string to = BackupGenerationPath(backup_path, n);
        if (std::rename(from.c_str(), to.c_str()) != 0) {
            if (errno == ENOENT) continue;
            return 0;
        }
        // The owner can be changed by a privileged sysop only; not being allowed is no failure.
        if (::chown(to.c_str(), source.st_uid, source.st_gid) != 0) {
        }
        ::chmod(to.c_str(), source.st_mode & 07777);
    }
    return 1;
}

}  // namespace

std::string BackupGenerationPath(const std::string& backup_path, int generation) {
    if (generation <= 0) return backup_path;
    std::string stem = backup_path;
    if (std::string_view(stem).ends_with(kBackupExtension))
        stem.resize(stem.size() - kBackupExtension.size());
    return stem + ".BK" + std::to_string(generation);
}

int WriteBackupCopy(const std::string& source_path, const std::string& backup_path) {
    UniqueFd from(SharedOpenDescriptor(source_path, "rb"));
    if (!from) return 0;
    struct stat source {};
    if (::fstat(from.get(), &source) != 0) return 0;
    const std::string work = backup_path + ".$$$";
    UniqueFd to(::open(work.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!to) return 0;
    TakeOverAccess(to.get(), ResolveExistingPath(source_path));
    int ok = CopyContents(from.get(), to.get()) && ::fsync(to.get()) == 0;
    if (::close(to.release()) != 0) ok = 0;
    if (ok && !MoveGenerationsOn(backup_path, source)) ok = 0;
    if (ok && std::rename(work.c_str(), backup_path.c_str()) != 0) ok = 0;
    if (!ok) {
        std::remove(work.c_str());
        return 0;
    }
    SyncDirectoryOf(backup_path);
    return 1;
}
