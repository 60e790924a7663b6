// The board's way of finding a user, written afresh for the tests: the hash
// of a name by its rule, the version 3 records built by hand, and a check that
// looks every user of a base up through its name index as the board does.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

inline constexpr int kV3RecordLength = 460;
inline constexpr int kV3NameOffset = 0;
inline constexpr int kV3AliasOffset = 72;
inline constexpr int kV3LengthCodeOffset = 161;

// The board's hash, straight from its description: h = (h << 4) + byte
// (A-Z folded), then with g = the top four bits, h |= g >> 24 and h |= g;
// the result without bit 31. The text ends at its first zero.
std::uint32_t ReferenceBoardHash(std::string_view text);

// A 460-byte record with a name and an alias (each cut to its field, less
// its terminating zero) and the length byte of version 3.
std::vector<unsigned char> V3Record(std::string_view name, std::string_view alias = "");
// A user file of 460-byte records named "Name i" with alias "Alias i".
std::vector<unsigned char> V3UserFile(int count);

// What keeps the board from finding the users of a base: every record's
// name (and alias, when it has one) looked up through the index as the board
// does (the first entry whose word is the text's hash and whose record holds
// that text, ignoring case, must be the record itself), and every entry must
// be the rule's hash of its record. Records listed in `foreign` keep entries
// not made by this rule and are only checked to be found by them. Empty when
// the index is exact; else one line per fault.
std::string NameIndexFaults(const std::filesystem::path& user_file,
                            const std::filesystem::path& index_file,
                            const std::vector<int>& foreign = {});

}  // namespace testsupport
