// USER.EXT records: reading with the owner test, rewriting in place, adding in
// the first free record that fits or at the end, freeing, and the storing rule.
#include "userbase/descriptions.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace {

inline constexpr char kSignature[2] = {'M', '!'};
inline constexpr int kFirstRecord = 2;

std::uint16_t Header(std::uint16_t status, int capacity) {
    return static_cast<std::uint16_t>(status * 4096 + capacity);
}

struct RecordHead {
    std::uint16_t owner = 0;
    std::uint16_t status = 0;
    int capacity = 0;
};

int ReadHead(std::FILE* stream, long offset, RecordHead& head) {
    unsigned char bytes[4];
    if (std::fseek(stream, offset, SEEK_SET) != 0) return 0;
    if (std::fread(bytes, 1, sizeof bytes, stream) != sizeof bytes) return 0;
    head.owner = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    const auto header = static_cast<std::uint16_t>(bytes[2] | (bytes[3] << 8));
    head.status = static_cast<std::uint16_t>(header >> 12);
    head.capacity = header & 0x0FFF;
    return 1;
}

int WriteBytes(std::FILE* stream, long offset, const void* data, std::size_t size) {
    if (std::fseek(stream, offset, SEEK_SET) != 0) return 0;
    if (std::fwrite(data, 1, size, stream) != size) return 0;
    return std::fflush(stream) == 0 ? 1 : 0;
}

std::string_view CutToLimit(std::string_view text) {
    return text.substr(0, std::min<std::size_t>(text.size(), kMaxDescriptionLength));
}

}  // namespace

bool IsBlankText(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
}

std::string DescriptionsFile::Path() const { return path_; }

int DescriptionsFile::OpenDescriptions(const std::string& directory) {
    CloseDescriptions();
    directory_ = directory;
    path_ = directory + "USER.EXT";
    stream_ = SharedOpen(path_, "r+b");
    if (stream_ != nullptr) {
        if (variant_ != DescriptionVariant::kEditor) return 1;
        char signature[2] = {0, 0};
        return std::fread(signature, 1, 2, stream_.get()) == 2 &&
                       std::memcmp(signature, kSignature, 2) == 0
                   ? 1
                   : 0;
    }
    if (variant_ == DescriptionVariant::kExportImport) return 0;
    // The addition tool never creates over a file that exists but cannot be opened.
    if (variant_ == DescriptionVariant::kAddition &&
        std::filesystem::exists(ResolveExistingPath(path_)))
        return 0;
    stream_ = SharedOpen(path_, "w+b");
    if (stream_ == nullptr) return 0;
    if (!WriteBytes(stream_.get(), 0, kSignature, 2)) {
        stream_.reset();
        return 0;
    }
    return 1;
}

void DescriptionsFile::CloseDescriptions() { stream_.reset(); }

int DescriptionsFile::EnsureOpen() {
    if (stream_ != nullptr) return 1;
    if (variant_ != DescriptionVariant::kEditor) return 0;
    return OpenDescriptions(directory_);
}

int DescriptionsFile::ReadDescription(std::int32_t offset, std::uint16_t owner,
                                      std::string& text) {
    if (!EnsureOpen()) return 0;
    RecordHead head;
    if (offset < kFirstRecord || !ReadHead(stream_.get(), offset, head)) return 0;
    if (head.owner != owner || head.status != kDescriptionInUse) return 0;
    if (variant_ == DescriptionVariant::kExportImport) {
        std::vector<char> buffer(static_cast<std::size_t>(head.capacity));
        if (std::fread(buffer.data(), 1, buffer.size(), stream_.get()) != buffer.size()) return 0;
        if (!buffer.empty()) buffer.back() = '\0';
        text.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
            text.pop_back();
        return 1;
    }
    char buffer[kDescriptionBufferSize] = {};
    const auto n = static_cast<std::size_t>(std::min(head.capacity, kDescriptionBufferSize));
    if (std::fread(buffer, 1, n, stream_.get()) != n) return 0;
    buffer[kDescriptionBufferSize - 1] = '\0';
    text.assign(buffer, strnlen(buffer, sizeof buffer));
    return 1;
}

int DescriptionsFile::WriteRecordAt(std::int32_t offset, std::uint16_t owner, int capacity,
                                    std::string_view text) {
    // The record head and the text buffer (text, terminator, zeros) in one write.
    unsigned char bytes[4 + kDescriptionBufferSize] = {};
    const std::uint16_t header = Header(kDescriptionInUse, capacity);
    bytes[0] = static_cast<unsigned char>(owner & 0xFF);
    bytes[1] = static_cast<unsigned char>(owner >> 8);
    bytes[2] = static_cast<unsigned char>(header & 0xFF);
    bytes[3] = static_cast<unsigned char>(header >> 8);
    text = CutToLimit(text);
    std::memcpy(bytes + 4, text.data(), text.size());
    const auto n = static_cast<std::size_t>(std::min(capacity, kDescriptionBufferSize));
    return WriteBytes(stream_.get(), offset, bytes, 4 + n);
}

std::int32_t DescriptionsFile::RewriteDescription(std::int32_t offset, std::string_view text,
                                                  std::uint16_t owner) {
    if (!EnsureOpen()) return 0;
    text = CutToLimit(text);
    RecordHead head;
    if (offset < kFirstRecord || !ReadHead(stream_.get(), offset, head)) return 0;
    if (head.capacity < static_cast<int>(text.size()) + 1) {
        FreeDescription(offset);
        return AddDescription(text, owner);
    }
    return WriteRecordAt(offset, owner, head.capacity, text) ? offset : 0;
}

std::int32_t DescriptionsFile::AddDescription(std::string_view text, std::uint16_t owner) {
    if (!EnsureOpen()) return 0;
    text = CutToLimit(text);
    const int needed = static_cast<int>(text.size()) + 1;
    std::int32_t offset = FindFreeDescription(needed);
    int capacity = needed;
    if (offset != 0) {
        RecordHead head;
        if (!ReadHead(stream_.get(), offset, head)) return 0;
        capacity = head.capacity;
    } else {
        if (std::fseek(stream_.get(), 0, SEEK_END) != 0) return 0;
        long end = std::ftell(stream_.get());
        if (end < 0) return 0;
        // A file without its signature gets it first: offset 0 is never a record.
        if (end < kFirstRecord) {
            if (!WriteBytes(stream_.get(), 0, kSignature, 2)) return 0;
            end = kFirstRecord;
        }
        offset = static_cast<std::int32_t>(end);
    }
    return WriteRecordAt(offset, owner, capacity, text) ? offset : 0;
}

void DescriptionsFile::FreeDescription(std::int32_t offset) {
    if (!EnsureOpen()) return;
    RecordHead head;
    if (offset < kFirstRecord || !ReadHead(stream_.get(), offset, head)) return;
    if (head.status != kDescriptionInUse) return;
    const std::uint16_t header = Header(kDescriptionFree, head.capacity);
    const unsigned char bytes[2] = {static_cast<unsigned char>(header & 0xFF),
                                    static_cast<unsigned char>(header >> 8)};
    WriteBytes(stream_.get(), offset + 2, bytes, 2);
}

std::int32_t DescriptionsFile::FindFreeDescription(int needed_capacity) {
    if (!EnsureOpen()) return 0;
    long offset = kFirstRecord;
    RecordHead head;
    while (ReadHead(stream_.get(), offset, head)) {
        if (head.status == kDescriptionFree && head.capacity >= needed_capacity)
            return static_cast<std::int32_t>(offset);
        offset += 4 + head.capacity;
    }
    return 0;
}

int DescriptionsFile::StoreDescription(UserRecord& user, std::string_view text) {
    if (IsBlankText(text)) {
        if (variant_ == DescriptionVariant::kAddition || user.description_offset == 0) return 0;
        FreeDescription(user.description_offset);
        user.description_offset = 0;
        return 1;
    }
    const std::int32_t result =
        user.description_offset != 0
            ? RewriteDescription(user.description_offset, text, user.lastread_number)
            : AddDescription(text, user.lastread_number);
    if (result == 0) return 0;
    user.description_offset = result;
    return 1;
}
