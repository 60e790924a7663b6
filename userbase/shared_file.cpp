// Deny-none opens of the board's files, directory text helpers, case-blind
// lookup of existing files and wildcard directory search.
#include "userbase/shared_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts are needed because tolower is undefined for a negative char, which a byte
        // above 127 can be.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

}  // namespace

namespace {

struct OpenMode {
    int flags = 0;
    const char* stream_mode = nullptr;  // null for a mode text that is refused
    bool must_exist = false;
};

// A refused text leaves stream_mode null, which OpenWithMode tests before it opens anything. A 't'
// or 'b' is accepted but not passed on: "rb+" gives O_RDWR and the stream mode "r+".
OpenMode ParseMode(std::string_view mode) {
    OpenMode m;
    if (mode.empty()) return m;
    const bool update = (mode.size() > 1 && mode[1] == '+') ||
                        (mode.size() > 2 && (mode[1] == 't' || mode[1] == 'b') && mode[2] == '+');
    m.flags = O_CLOEXEC;
    switch (mode[0]) {
        case 'r':
            m.flags |= update ? O_RDWR : O_RDONLY;
            m.stream_mode = update ? "r+" : "r";
            m.must_exist = true;
            break;
        case 'w':
            m.flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
            m.stream_mode = update ? "w+" : "w";
            break;
        case 'a':
            m.flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
            m.stream_mode = update ? "a+" : "a";
            break;
        default:
            break;
    }
    return m;
}

int OpenWithMode(const std::string& path, const OpenMode& m) {
    if (m.stream_mode == nullptr) return -1;
    // Only the read modes look for a name in another case. The 'w' and 'a' modes take the path as
    // written, so where the file system tells case apart they can create a second file beside the
    // existing one.
    const std::string target = m.must_exist ? ResolveExistingPath(path) : path;
    const int fd = ::open(target.c_str(), m.flags, 0666);
    // A directory opens for reading on this system, but it is no file of ours.
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

void UniqueFd::reset(int fd) {
    // The held descriptor is closed before the new one is stored, so fd must not be the one
    // already held.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

int SharedOpenDescriptor(const std::string& path, std::string_view mode) {
    return OpenWithMode(path, ParseMode(mode));
}

FilePtr SharedOpen(const std::string& path, std::string_view mode) {
    const OpenMode m = ParseMode(mode);
    const int fd = OpenWithMode(path, m);
    if (fd < 0) return nullptr;
    // Once fdopen succeeds the stream owns fd and fclose closes it; after a failure fd is still
    // ours to close.
    std::FILE* stream = ::fdopen(fd, m.stream_mode);
    if (stream == nullptr) {
        ::close(fd);
        return nullptr;
    }
    return FilePtr(stream);
}

int TakeOverAccess(int fd, const std::string& replaced_path) {
    struct stat old {};
    if (::stat(replaced_path.c_str(), &old) != 0) return 0;
    // The owner can be changed by a privileged sysop only; not being allowed is no failure.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    }
    // The mask keeps the permission, set-ID and sticky bits and drops the file type that st_mode
    // also holds.
    return ::fchmod(fd, old.st_mode & 07777) == 0 ? 1 : 0;
}

void AppendDirSeparator(std::string& path) {
    if (!path.empty() && path.back() != '/') path += '/';
}

std::string ResolveExistingPath(const std::string& path) {
    std::error_code ec;
    // An error while testing counts as absent, so the directory search below still gets its try.
    if (path.empty() || fs::exists(path, ec)) return path;
    const fs::path p(path);
    const std::string wanted = p.filename().string();
    const fs::path parent = p.has_parent_path() ? p.parent_path() : fs::path(".");
    std::vector<std::string> candidates;
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (SameNameIgnoringCase(name, wanted)) candidates.push_back(std::move(name));
    }
    if (candidates.empty()) return path;
    // Directory entries come in no fixed order; sorting makes the choice repeatable. By byte value
    // "USER.BBS" is taken before "user.bbs".
    std::sort(candidates.begin(), candidates.end());
    // A path given without a directory comes back as a bare name, without the "." used for the
    // search.
    return (p.has_parent_path() ? p.parent_path() / candidates.front()
                                : fs::path(candidates.front()))
        .string();
}

// Matches greedily and, on a mismatch, lets the last '*' take one more character. For "a*b" and
// "acab" the star first takes nothing; 'c' and then 'a' fail against 'b', so it grows to "ca" and
// the final 'b' matches. Earlier stars need no retry.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
    if (pattern == "*.*") return true;
    // Iterative glob with one backtrack point for the last '*'.
    std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || std::tolower(static_cast<unsigned char>(pattern[p])) ==
                                             std::tolower(static_cast<unsigned char>(name[n])))) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The name is used up here, so it matches only if nothing but stars was left in the pattern.
    return p == pattern.size();
}

// Collects all matches at once, so files created or removed later do not disturb the FindNext
// calls that follow. A directory that cannot be read gives no matches and -1.
int FileSearch::FindFirst(const std::string& pattern, std::uint8_t attribute_mask,
                          FindEntry& entry) {
    matches_.clear();
    next_ = 0;
    const fs::path p(pattern);
    const std::string name_pattern = p.filename().string();
    const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        FindEntry found;
        found.name = it->path().filename().string();
        if (!WildcardMatch(name_pattern, found.name)) continue;
        // A separate error code, because the loop ends when ec is set and one entry of unknown
        // type must not stop the search.
        std::error_code type_ec;
        if (it->is_directory(type_ec))
            found.attributes |= kAttrDirectory;
        else if (!it->is_regular_file(type_ec))
            continue;
        if (found.name.front() == '.') found.attributes |= kAttrHidden;
        // Read-only is reported in the entry but, unlike hidden and directory, is not checked
        // against the mask.
        if (::access(it->path().c_str(), W_OK) != 0) found.attributes |= kAttrReadOnly;
        if ((found.attributes & kAttrDirectory) && !(attribute_mask & kAttrDirectory)) continue;
        if ((found.attributes & kAttrHidden) && !(attribute_mask & kAttrHidden)) continue;
        if (!(found.attributes & kAttrDirectory)) found.size = it->file_size(type_ec);
        matches_.push_back(std::move(found));
    }
    std::sort(matches_.begin(), matches_.end(),
              [](const FindEntry& a, const FindEntry& b) { return a.name < b.name; });
    return FindNext(entry);
}

// At the end of the list the entry keeps its previous contents.
int FileSearch::FindNext(FindEntry& entry) {
    if (next_ >= matches_.size()) return -1;
    entry = matches_[next_++];
    return 0;
}

int WriteAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure, since repeating it could loop forever. Part of
        // the data may already be in the file.
        if (n <= 0) return 0;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return 1;
}

// Uses pread, so the descriptor's own file position is neither used nor moved.
std::size_t ReadAt(int fd, void* data, std::size_t size, off_t offset) {
    auto* bytes = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, bytes + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void SyncDirectoryOf(const std::string& file_path) {
    const std::size_t slash = file_path.rfind('/');
    // The slash is kept so that a file directly under the root gives "/" and not an empty name.
    const std::string dir = slash == std::string::npos ? "." : file_path.substr(0, slash + 1);
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) ::fsync(fd.get());
}
