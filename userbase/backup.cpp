// The backup copies of a file: the new copy written whole and flushed under a
// work name, the older generations moved on by renames, then the copy renamed
// into place; no copy when the file has not changed since the newest one.
#include "userbase/backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "userbase/shared_file.h"

namespace {

constexpr std::string_view kBackupExtension = ".BAK";
constexpr std::string_view kPlainGenerationPrefix = ".BK";
constexpr std::string_view kWorkSuffix = ".$$$";
constexpr std::size_t kCopyChunk = std::size_t{1} << 16;

int CopyContents(int from, int to) {
    std::vector<char> buffer(kCopyChunk);
    for (;;) {
        const ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return 0;
        if (n == 0) return 1;
        if (!WriteAll(to, buffer.data(), static_cast<std::size_t>(n))) return 0;
    }
}

// Whether two open files hold the same bytes, read from their starts.
bool SameBytes(int a, int b) {
    struct stat sa {
    }, sb{};
    if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return false;
    if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size) return false;
    std::vector<char> x(kCopyChunk), y(kCopyChunk);
    for (off_t at = 0; at < sa.st_size;) {
        const auto want = static_cast<std::size_t>(std::min<off_t>(sa.st_size - at, kCopyChunk));
        if (ReadAt(a, x.data(), want, at) != want || ReadAt(b, y.data(), want, at) != want ||
            std::memcmp(x.data(), y.data(), want) != 0)
            return false;
        at += static_cast<off_t>(want);
    }
    return true;
}

bool SameAsFile(int from, const std::string& path) {
    UniqueFd theirs(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return theirs && SameBytes(from, theirs.get());
}

// Moves generation n - 1 to n, from the oldest kept down to the backup
// itself, after removing the generations beyond those kept (a count made
// smaller leaves none behind). A generation that is not there is skipped; a
// moved one takes the source's access (a user file made private later makes
// its old copies private too). 0 at the first rename that fails.
int MoveGenerationsOn(const std::string& backup_path, const struct stat& source, int generations) {
    for (int n = generations; n <= kMaxBackupGenerations; ++n) {
        if (::unlink(BackupGenerationPath(backup_path, n).c_str()) != 0 && errno == ENOENT) break;
    }
    for (int n = generations - 1; n >= 1; --n) {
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

int FilesEqual(const std::string& a, const std::string& b) {
    UniqueFd first(SharedOpenDescriptor(a, "rb"));
    return first && SameAsFile(first.get(), b) ? 1 : 0;
}

int BackupGenerationsFrom(long setting) {
    if (setting == 0) return kBackupGenerations;
    return static_cast<int>(std::clamp<long>(setting, 1, kMaxBackupGenerations));
}

std::string BackupGenerationPath(const std::string& backup_path, int generation) {
    if (generation <= 0) return backup_path;
    const std::string number = std::to_string(generation);
    if (std::string_view(backup_path).ends_with(kBackupExtension))
        return backup_path.substr(0, backup_path.size() - kBackupExtension.size()) +
               std::string(kPlainGenerationPrefix) + number;
    // "name.EXT": the extension's first and last letters and the number.
    const std::size_t slash = backup_path.rfind('/');
    const std::size_t dot = backup_path.rfind('.');
    const bool three_letters = dot != std::string::npos &&
                               (slash == std::string::npos || dot > slash) &&
                               backup_path.size() - dot == 4;
    if (three_letters)
        return backup_path.substr(0, dot + 2) + backup_path.substr(dot + 3, 1) + number;
    return backup_path + std::string(kPlainGenerationPrefix) + number;
}

std::string BackupWorkPath(const std::string& backup_path) {
    return backup_path + std::string(kWorkSuffix);
}

int WriteBackupCopy(const std::string& source_path, const std::string& backup_path,
                    int generations) {
    generations = std::clamp(generations, 1, kMaxBackupGenerations);
    const std::string work = BackupWorkPath(backup_path);
    // A copy cut short by a killed run is no backup: gone before anything else.
    ::unlink(work.c_str());
    UniqueFd from(SharedOpenDescriptor(source_path, "rb"));
    if (!from) return 0;
    struct stat source {};
    if (::fstat(from.get(), &source) != 0) return 0;
    // Nothing changed since the newest copy: another would only push the
    // older ones out.
    if (SameAsFile(from.get(), backup_path)) return 1;
    UniqueFd to(::open(work.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!to) return 0;
    TakeOverAccess(to.get(), ResolveExistingPath(source_path));
    int ok = CopyContents(from.get(), to.get()) && ::fsync(to.get()) == 0;
    if (::close(to.release()) != 0) ok = 0;
    if (ok && !MoveGenerationsOn(backup_path, source, generations)) ok = 0;
    if (ok && std::rename(work.c_str(), backup_path.c_str()) != 0) ok = 0;
    if (!ok) {
        ::unlink(work.c_str());
        return 0;
    }
    SyncDirectoryOf(backup_path);
    return 1;
}
