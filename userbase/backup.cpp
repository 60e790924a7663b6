// The backup copy of a file: write whole, flush, rename into place.
#include "userbase/backup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "userbase/shared_file.h"

namespace {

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

}  // namespace

int WriteBackupCopy(const std::string& source_path, const std::string& backup_path) {
    UniqueFd from(SharedOpenDescriptor(source_path, "rb"));
    if (!from) return 0;
    const std::string work = backup_path + ".$$$";
    UniqueFd to(::open(work.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!to) return 0;
    TakeOverAccess(to.get(), ResolveExistingPath(source_path));
    int ok = CopyContents(from.get(), to.get()) && ::fsync(to.get()) == 0;
    if (::close(to.release()) != 0) ok = 0;
    if (ok && std::rename(work.c_str(), backup_path.c_str()) != 0) ok = 0;
    if (!ok) {
        std::remove(work.c_str());
        return 0;
    }
    SyncDirectoryOf(backup_path);
    return 1;
}
