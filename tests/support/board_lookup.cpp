// The tests' own reading of the board's name index and hash: deliberately
// independent of the suite's code, so that a fault there shows here.
#include "support/board_lookup.h"

#include <algorithm>
#include <cstring>

#include "support/temp_dir.h"

namespace testsupport {
namespace {

constexpr int kNameWidth = 36;
constexpr int kAliasWidth = 21;

// The read stops at the first zero byte or at the field's full width, so a field filled to its
// last byte without a terminator is still read within bounds.
std::string FieldOf(const unsigned char* record, int offset, int width) {
    const char* at = reinterpret_cast<const char*>(record + offset);
    return std::string(at, strnlen(at, static_cast<std::size_t>(width)));
}

// Folds ASCII letters only and leaves other bytes as they are, the same range that
// ReferenceBoardHash lowers.
std::string Folded(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// An entry is two 32-bit words, name hash then alias hash: entry 3, word 1 starts at byte 28.
// Nothing is range-checked here, so the caller must first match the index size to the record
// count.
std::uint32_t Word(const std::vector<unsigned char>& index, std::size_t entry, int word) {
    std::uint32_t w = 0;
    std::memcpy(&w, index.data() + entry * 8 + static_cast<std::size_t>(word) * 4, 4);
    return w;
}

}  // namespace

// Case-insensitive: "Ab" and "aB" both give 97 * 16 + 98 = 1650. Empty text gives 0.
std::uint32_t ReferenceBoardHash(std::string_view text) {
    std::uint64_t h = 0;
    for (const char c : text) {
        if (c == '\0') break;
        unsigned v = static_cast<unsigned char>(c);
        if (v >= 'A' && v <= 'Z') v += 32;
        // The 64-bit h holds the product whole before it is cut to 32 bits; the cut drops the
        // previous round's top four bits.
        h = ((h * 16) + v) % 4294967296ull;
        const std::uint64_t g = h & 0xF0000000ull;
        if (g) {
            h = h | (g >> 24);
            h = h | g;
        }
    }
    // Clears bit 31, so a hash always fits a non-negative signed 32-bit number.
    return static_cast<std::uint32_t>(h % 2147483648ull);
}

std::vector<unsigned char> V3Record(std::string_view name, std::string_view alias) {
    std::vector<unsigned char> r(kV3RecordLength, 0);
    // Copying at most width - 1 bytes into the zeroed record keeps a terminator: a name is cut at
    // 35 characters, an alias at 20.
    std::memcpy(r.data() + kV3NameOffset, name.data(),
                std::min<std::size_t>(name.size(), kNameWidth - 1));
    std::memcpy(r.data() + kV3AliasOffset, alias.data(),
                std::min<std::size_t>(alias.size(), kAliasWidth - 1));
    r[kV3LengthCodeOffset] = kV3RecordLength / 20;
    r[264] = 0x5A;  // something past the version 2 record, to be kept
    return r;
}

// The numbers make every name and alias distinct, so a lookup can end only at its own record.
std::vector<unsigned char> V3UserFile(int count) {
    std::vector<unsigned char> bytes;
    for (int i = 0; i < count; ++i) {
        const auto r = V3Record("Name " + std::to_string(i), "Alias " + std::to_string(i));
        bytes.insert(bytes.end(), r.begin(), r.end());
    }
    return bytes;
}

// Returns one line per fault, or an empty string when the index agrees with the user file. Records
// listed in foreign are excused from the hash comparison, but their stored words must still lead
// to their text.
std::string NameIndexFaults(const std::filesystem::path& user_file,
                            const std::filesystem::path& index_file,
                            const std::vector<int>& foreign) {
    if (!std::filesystem::exists(index_file)) return "no index " + index_file.string() + "\n";
    const auto users = ReadFileBytes(user_file);
    const auto index = ReadFileBytes(index_file);
    // Two empty files agree; a user file too short to hold a length code is otherwise a fault.
    if (users.size() < 162) return users.empty() && index.empty() ? "" : "no records\n";
    const std::size_t length =
        users[kV3LengthCodeOffset] == 0 ? 180 : users[kV3LengthCodeOffset] * 20u;
    const std::size_t count = users.size() / length;
    std::string faults;
    // Returning here keeps every later Word call inside the index.
    if (index.size() != count * 8)
        return "index of " + std::to_string(index.size()) + " bytes for " + std::to_string(count) +
               " records\n";
    const auto record = [&](std::size_t i) { return users.data() + i * length; };
    for (std::size_t i = 0; i < count; ++i) {
        const bool ours =
            std::find(foreign.begin(), foreign.end(), static_cast<int>(i)) == foreign.end();
        for (int word = 0; word < 2; ++word) {
            const int offset = word == 0 ? kV3NameOffset : kV3AliasOffset;
            const int width = word == 0 ? kNameWidth : kAliasWidth;
            const std::string text = FieldOf(record(i), offset, width);
            const std::string what =
                (word == 0 ? "name '" : "alias '") + text + "' of record " + std::to_string(i);
            // Tested before empty fields are skipped, so an empty alias must still have the entry
            // 0.
            if (ours && Word(index, i, word) != ReferenceBoardHash(text))
                faults += what + ": entry is not its hash\n";
            if (text.empty()) continue;
            // The board's lookup: the first entry with the hash whose record
            // holds the text.
            const std::uint32_t wanted = ours ? ReferenceBoardHash(text) : Word(index, i, word);
            std::size_t found = count;
            // Comparing the text passes over a different name with the same hash. A duplicate name
            // stops at the earlier record, which counts as found.
            for (std::size_t j = 0; j < count && found == count; ++j)
                if (Word(index, j, word) == wanted &&
                    Folded(FieldOf(record(j), offset, width)) == Folded(text))
                    found = j;
            if (found == count) faults += what + ": not found\n";
        }
    }
    return faults;
}

}  // namespace testsupport
