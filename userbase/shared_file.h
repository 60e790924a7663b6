// Opening files shared with the running board, directory text helpers, the
// lookup of existing files by name regardless of case, and directory search.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f != nullptr) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Owns a file descriptor (-1 for none) and closes it.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);

  private:
    int fd_ = -1;
};

// Opens a file with no sharing restriction and returns a stream, or null.
// The mode text: 'r' read (the file must exist), 'w' write (created, truncated),
// 'a' append (created); a '+' second, or third after 't' or 'b', adds the other
// direction. Any other first character fails. Created files are 0666 before
// the umask. A file that must exist is found ignoring case when the exact name
// is absent (see ResolveExistingPath).
FilePtr SharedOpen(const std::string& path, std::string_view mode);
// The same open, giving the file descriptor (or -1) instead of a stream.
int SharedOpenDescriptor(const std::string& path, std::string_view mode);

// Gives a file that is about to replace another (written beside it, then
// renamed over it) the permission bits, and where allowed the owner and group,
// of the file it replaces, so that the board keeps the access it had. 1 when
// the bits were taken over, 0 when the old file is missing or they could not be.
int TakeOverAccess(int fd, const std::string& replaced_path);

// Transfers that go on after a short count or an interrupted call: 1 when
// every byte was written; the bytes read at an offset (fewer only at the end
// of the file or on an error).
int WriteAll(int fd, const void* data, std::size_t size);
std::size_t ReadAt(int fd, void* data, std::size_t size, off_t offset);
// Flushes the directory that holds a file to disk, so that a rename in it
// (a file replaced by a new one) lasts across a crash.
void SyncDirectoryOf(const std::string& file_path);

// Appends '/' unless the text is empty or already ends in one.
void AppendDirSeparator(std::string& path);

// The path of an existing file: the path itself when it exists, else the one
// entry of its directory whose name equals the last component ignoring case
// (the first in directory order if several do), else the path unchanged.
std::string ResolveExistingPath(const std::string& path);

// Directory search by wildcard pattern ('*' and '?', compared ignoring case as
// the board's system does) and attribute mask. One search is held per object;
// a new FindFirst replaces the previous one.
inline constexpr std::uint8_t kAttrReadOnly = 0x01;
inline constexpr std::uint8_t kAttrHidden = 0x02;
inline constexpr std::uint8_t kAttrSystem = 0x04;
inline constexpr std::uint8_t kAttrDirectory = 0x10;
inline constexpr std::uint8_t kAttrArchive = 0x20;

struct FindEntry {
    std::string name;             // file name without directory
    std::uint8_t attributes = 0;  // kAttr* bits
    std::uintmax_t size = 0;
};

class FileSearch {
  public:
    // Normal files always match; directories only when the mask has
    // kAttrDirectory, hidden files (names starting with '.') only with kAttrHidden.
    // Returns 0 and fills the entry for the first match, else -1.
    int FindFirst(const std::string& pattern, std::uint8_t attribute_mask, FindEntry& entry);
    int FindNext(FindEntry& entry);

  private:
    std::vector<FindEntry> matches_;
    std::size_t next_ = 0;
};

// Whether a name matches a wildcard pattern, ignoring case. "*.*" matches
// every name, with or without an extension.
bool WildcardMatch(std::string_view pattern, std::string_view name);
