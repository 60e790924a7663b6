// Record and USER.EXT builders for the tool tests.
#include "tool_fixture.h"

#include <algorithm>
#include <cstring>

#include "support/temp_dir.h"

namespace toolstest {

// Builds test input in memory and writes each file whole. User records go to disk and come back as
// the raw bytes of UserRecord, one after another with no file header. DescriptionImage starts with
// the two signature bytes, and each Add appends one record and returns the offset of its head.
UserRecord MakeUser(std::string_view name, std::uint16_t lastread_number) {
    UserRecord user;
    std::memset(&user, 0, sizeof user);
    SetField(user.name, name);
    user.lastread_number = lastread_number;
    user.length_code = LengthCodeFor(kUserRecordSize);
    return user;
}

void WriteUsers(const std::filesystem::path& file, const std::vector<UserRecord>& users) {
    Bytes bytes(users.size() * sizeof(UserRecord));
    if (!users.empty()) std::memcpy(bytes.data(), users.data(), bytes.size());
    testsupport::WriteFileBytes(file, bytes);
}

std::vector<UserRecord> ReadUsers(const std::filesystem::path& file) {
    // The division drops a partial record at the end: 500 bytes give two records of 240.
    Bytes bytes = testsupport::ReadFileBytes(file);
    std::vector<UserRecord> users(bytes.size() / sizeof(UserRecord));
    if (!users.empty()) std::memcpy(users.data(), bytes.data(), users.size() * sizeof(UserRecord));
    return users;
}

DescriptionImage::DescriptionImage() : bytes_(ToBytes("M!")) {}

std::int32_t DescriptionImage::Add(std::uint16_t owner, std::string_view text, int capacity,
                                   std::uint16_t status) {
    // "Hello" with no capacity given gets 6, so the record takes 4 + 6 bytes and the next one
    // starts 10 further on.
    if (capacity == 0) capacity = static_cast<int>(text.size()) + 1;
    const auto offset = static_cast<std::int32_t>(bytes_.size());
    // Status in the top four bits, capacity in the low twelve, so a capacity must stay below 4096.
    // Status 8 and capacity 20 give 0x8014, stored as 14 80.
    const auto header = static_cast<std::uint16_t>(status * 4096 + capacity);
    bytes_.push_back(static_cast<unsigned char>(owner & 0xFF));
    bytes_.push_back(static_cast<unsigned char>(owner >> 8));
    bytes_.push_back(static_cast<unsigned char>(header & 0xFF));
    bytes_.push_back(static_cast<unsigned char>(header >> 8));
    Bytes text_bytes(static_cast<std::size_t>(capacity), 0);
    // Text longer than the capacity is cut; text that fills it has no zero after it.
    std::memcpy(text_bytes.data(), text.data(),
                std::min<std::size_t>(text.size(), text_bytes.size()));
    bytes_.insert(bytes_.end(), text_bytes.begin(), text_bytes.end());
    return offset;
}

void DescriptionImage::WriteTo(const std::filesystem::path& file) const {
    testsupport::WriteFileBytes(file, bytes_);
}

std::string Crlf(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

Bytes ToBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

std::string Letters(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

}  // namespace toolstest
