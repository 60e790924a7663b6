// The board's name index: its hash (the board's own, with two ORs where the
// usual ELF hash has an XOR and a clear), its path by the user file's letter
// case, and the transfers of its 8-byte entries.
#include "userbase/name_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "userbase/shared_file.h"
#include "userbase/user_record.h"

namespace {

constexpr char kIndexExtension[] = "idx";
constexpr char kWorkSuffix[] = ".$$$";

constexpr std::size_t kNameOffset = offsetof(UserRecord, name);
constexpr std::size_t kNameWidth = sizeof(UserRecord::name);
constexpr std::size_t kAliasOffset = offsetof(UserRecord, alias);
constexpr std::size_t kAliasWidth = sizeof(UserRecord::alias);

std::span<const unsigned char> FieldText(std::span<const unsigned char> field) {
    const auto end = std::find(field.begin(), field.end(), 0);
    return field.first(static_cast<std::size_t>(end - field.begin()));
}

std::span<const unsigned char> FieldAt(std::span<const unsigned char> record, std::size_t offset,
                                       std::size_t width) {
    if (record.size() <= offset) return {};
    return record.subspan(offset, std::min(width, record.size() - offset));
}

void PutEntry(unsigned char* out, const NameIndexEntry& entry) {
    std::memcpy(out, &entry.name_hash, 4);
    std::memcpy(out + 4, &entry.alias_hash, 4);
}

NameIndexEntry GetEntry(const unsigned char* in) {
    NameIndexEntry entry;
    std::memcpy(&entry.name_hash, in, 4);
    std::memcpy(&entry.alias_hash, in + 4, 4);
    return entry;
}

}  // namespace

std::uint32_t BoardNameHash(std::span<const unsigned char> field) {
    std::uint32_t h = 0;
    for (const unsigned char byte : FieldText(field)) {
        const std::uint32_t value = byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte;
        h = (h << 4) + value;
        const std::uint32_t g = h & 0xF0000000u;
        if (g != 0) {
            h |= g >> 24;
            h |= g;
        }
    }
    return h & 0x7FFFFFFFu;
}

std::span<const unsigned char> RecordNameField(std::span<const unsigned char> record) {
    return FieldAt(record, kNameOffset, kNameWidth);
}

std::span<const unsigned char> RecordAliasField(std::span<const unsigned char> record) {
    return FieldAt(record, kAliasOffset, kAliasWidth);
}

bool SameFieldText(std::span<const unsigned char> a, std::span<const unsigned char> b) {
    const auto x = FieldText(a);
    const auto y = FieldText(b);
    return std::equal(x.begin(), x.end(), y.begin(), y.end());
}

NameIndexEntry NameIndexEntryOf(std::span<const unsigned char> record) {
    return {BoardNameHash(RecordNameField(record)), BoardNameHash(RecordAliasField(record))};
}

std::string NameIndexPath(const std::string& user_file_path) {
    const std::size_t slash = user_file_path.rfind('/');
    const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = user_file_path.rfind('.');
    if (dot == std::string::npos || dot < name_start) dot = user_file_path.size();
    const std::string_view name(user_file_path.data() + name_start,
                                user_file_path.size() - name_start);
    const std::string_view extension =
        dot < user_file_path.size() ? std::string_view(user_file_path).substr(dot + 1) : "";
    // Letters of the index's extension with no letter at their place in the
    // user file's take the case of the name's letters: lower only when it
    // has no upper-case letter.
    const bool any_upper = std::any_of(name.begin(), name.end(), [](char c) {
        return std::isupper(static_cast<unsigned char>(c));
    });
    const bool any_lower = std::any_of(name.begin(), name.end(), [](char c) {
        return std::islower(static_cast<unsigned char>(c));
    });
    const bool lower_by_default = any_lower && !any_upper;
    std::string path = user_file_path.substr(0, dot) + '.';
    for (std::size_t i = 0; i < sizeof kIndexExtension - 1; ++i) {
        const unsigned char at =
            i < extension.size() ? static_cast<unsigned char>(extension[i]) : 0;
        const bool lower = std::isalpha(at) ? std::islower(at) != 0 : lower_by_default;
        const char letter = kIndexExtension[i];
        path +=
            lower ? letter : static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    }
    return ResolveExistingPath(path);
}

bool BaseHasNameIndex(const std::string& user_file_path, int record_length) {
    if (record_length == kNameIndexedRecordLength) return true;
    std::error_code ec;
    return std::filesystem::exists(NameIndexPath(user_file_path), ec);
}

int ReadNameIndex(const std::string& index_path, std::vector<NameIndexEntry>& entries) {
    entries.clear();
    UniqueFd fd(SharedOpenDescriptor(index_path, "rb"));
    if (!fd) return 0;
    const long count = NameIndexEntryCount(fd.get());
    if (count < 0) return 0;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(count) * kNameIndexEntryBytes);
    if (ReadAt(fd.get(), bytes.data(), bytes.size(), 0) != bytes.size()) return 0;
    entries.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i] = GetEntry(bytes.data() + i * kNameIndexEntryBytes);
    return 1;
}

std::vector<NameIndexEntry> NameIndexEntriesOf(std::span<const unsigned char> records,
                                               int record_length) {
    std::vector<NameIndexEntry> entries;
    if (record_length <= 0) return entries;
    const auto length = static_cast<std::size_t>(record_length);
    entries.reserve(records.size() / length);
    for (std::size_t at = 0; at + length <= records.size(); at += length)
        entries.push_back(NameIndexEntryOf(records.subspan(at, length)));
    return entries;
}

int ReadNameIndexEntries(int fd, int first, std::span<NameIndexEntry> entries) {
    std::vector<unsigned char> bytes(entries.size() * kNameIndexEntryBytes);
    const off_t at = static_cast<off_t>(first) * kNameIndexEntryBytes;
    if (ReadAt(fd, bytes.data(), bytes.size(), at) != bytes.size()) return 0;
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = GetEntry(bytes.data() + i * 8);
    return 1;
}

int WriteNameIndexEntries(int fd, int first, std::span<const NameIndexEntry> entries) {
    std::vector<unsigned char> bytes(entries.size() * kNameIndexEntryBytes);
    for (std::size_t i = 0; i < entries.size(); ++i)
        PutEntry(bytes.data() + i * kNameIndexEntryBytes, entries[i]);
    const off_t at = static_cast<off_t>(first) * kNameIndexEntryBytes;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        done += static_cast<std::size_t>(n);
    }
    return 1;
}

long NameIndexEntryCount(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size % kNameIndexEntryBytes != 0) return -1;
    return static_cast<long>(st.st_size / kNameIndexEntryBytes);
}

int WriteNameIndexFile(const std::string& index_path, std::span<const NameIndexEntry> entries,
                       const std::string& user_file_path) {
    std::vector<unsigned char> bytes(entries.size() * kNameIndexEntryBytes);
    for (std::size_t i = 0; i < entries.size(); ++i)
        PutEntry(bytes.data() + i * kNameIndexEntryBytes, entries[i]);
    const std::string work = index_path + kWorkSuffix;
    UniqueFd fd(::open(work.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd) return 0;
    TakeOverAccess(fd.get(), ResolveExistingPath(user_file_path));
    int ok = WriteAll(fd.get(), bytes.data(), bytes.size()) && ::fsync(fd.get()) == 0;
    if (::close(fd.release()) != 0) ok = 0;
    if (ok && std::rename(work.c_str(), index_path.c_str()) != 0) ok = 0;
    if (!ok) {
        std::remove(work.c_str());
        return 0;
    }
    SyncDirectoryOf(index_path);
    return 1;
}

int RemoveNameIndex(const std::string& index_path) {
    const std::string existing = ResolveExistingPath(index_path);
    if (std::remove(existing.c_str()) != 0) return errno == ENOENT ? 1 : 0;
    SyncDirectoryOf(existing);
    return 1;
}
