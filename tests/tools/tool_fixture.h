// Fixture builders for the tool tests: user records, user files and USER.EXT
// images built in code, and the small text helpers the expected outputs use.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "userbase/user_record.h"

namespace toolstest {

using Bytes = std::vector<unsigned char>;

// A 240-byte user record with the given name and lastread number, the record
// length code set, everything else zero.
UserRecord MakeUser(std::string_view name, std::uint16_t lastread_number);

void WriteUsers(const std::filesystem::path& file, const std::vector<UserRecord>& users);
std::vector<UserRecord> ReadUsers(const std::filesystem::path& file);

// A USER.EXT image: the signature, then records appended one after another.
class DescriptionImage {
  public:
    DescriptionImage();
    // Appends a record; the text is written whole and padded with zeros to
    // the capacity (text length + 1 when 0 is given). Returns its offset.
    std::int32_t Add(std::uint16_t owner, std::string_view text, int capacity = 0,
                     std::uint16_t status = 0);
    const Bytes& bytes() const { return bytes_; }
    void WriteTo(const std::filesystem::path& file) const;

  private:
    Bytes bytes_;
};

// The text with every '\n' written as "\r\n".
std::string Crlf(std::string_view text);
Bytes ToBytes(std::string_view text);
// n copies of a pattern of letters, cut to exactly n characters.
std::string Letters(std::size_t n);

}  // namespace toolstest
