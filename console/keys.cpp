// Key codes: the US keyboard scan codes behind ASCII characters, and the Alt
// combinations, so that every backend and every test builds the same codes.
#include "console/keys.h"

#include <array>

namespace console {
namespace {

// Scan code for each ASCII byte 0x00..0x7F (0 = no key).
constexpr std::array<std::uint8_t, 128> BuildScanTable() {
    std::array<std::uint8_t, 128> t{};
    const char* row1 = "1234567890";
    const char* row1_shift = "!@#$%^&*()";
    for (int i = 0; i < 10; ++i) {
        // A digit and its shifted sign share an index, so '1' and '!' both get 0x02, and '0' and
        // ')', last in their rows, get 0x0B.
        t[static_cast<unsigned char>(row1[i])] = static_cast<std::uint8_t>(0x02 + i);
        t[static_cast<unsigned char>(row1_shift[i])] = static_cast<std::uint8_t>(0x02 + i);
    }
    const char* letters[3] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    const std::uint8_t starts[3] = {0x10, 0x1E, 0x2C};
    for (int r = 0; r < 3; ++r) {
        for (int i = 0; letters[r][i] != 0; ++i) {
            auto c = static_cast<unsigned char>(letters[r][i]);
            // 'w' is at index 1 of the first row: 0x10 + 1 = 0x11, stored for 'w', 'W' and Ctrl+W
            // (0x17).
            auto scan = static_cast<std::uint8_t>(starts[r] + i);
            t[c] = scan;
            t[c - 'a' + 'A'] = scan;
            t[c - 'a' + 1] = scan;  // Ctrl+letter
        }
    }
    struct Pair {
        char a, b;
        std::uint8_t scan;
    };
    const Pair punct[] = {{'-', '_', 0x0C}, {'=', '+', 0x0D},  {'[', '{', 0x1A}, {']', '}', 0x1B},
                          {';', ':', 0x27}, {'\'', '"', 0x28}, {'`', '~', 0x29}, {'\\', '|', 0x2B},
                          {',', '<', 0x33}, {'.', '>', 0x34},  {'/', '?', 0x35}};
    for (const Pair& p : punct) {
        t[static_cast<unsigned char>(p.a)] = p.scan;
        t[static_cast<unsigned char>(p.b)] = p.scan;
    }
    t[' '] = 0x39;
    // These must come after the letter loop, which has already filled codes 8, 9, 10 and 13 as
    // Ctrl+H, I, J and M. Enter, for one, would otherwise keep the 0x32 of the letter M.
    t[0x08] = 0x0E;  // Backspace
    t[0x09] = 0x0F;  // Tab
    t[0x0D] = 0x1C;  // Enter
    t[0x0A] = 0x1C;  // Ctrl+Enter
    t[0x1B] = 0x01;  // Esc
    t[0x7F] = 0x0E;  // Ctrl+Backspace
    return t;
}

constexpr std::array<std::uint8_t, 128> kScan = BuildScanTable();

}  // namespace

std::uint8_t ScanCodeOf(char ch) {
    // Through unsigned char a byte above 0x7F becomes 128 or more and fails the range test,
    // instead of being a negative index.
    auto c = static_cast<unsigned char>(ch);
    return c < 128 ? kScan[c] : 0;
}

Key KeyForChar(char ch) {
    auto c = static_cast<unsigned char>(ch);
    // Answered before the lookup, because the table holds the main-row scan codes (0x0C for '-'),
    // which would give 0x0C2D.
    if (c == '-') return kGreyMinus;
    if (c == '+') return kGreyPlus;
    return MakeKey(ScanCodeOf(ch), c);
}

Key AltLetter(char letter) {
    bool is_letter = (letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z');
    return is_letter ? MakeKey(ScanCodeOf(letter), 0) : kNoKey;
}

Key AltDigit(char digit) {
    if (digit == '0') return 0x8100;
    // One scan code per digit: '3' gives 0x7800 + 0x0200 = 0x7A00.
    if (digit >= '1' && digit <= '9') return static_cast<Key>(kAlt1 + ((digit - '1') << 8));
    return kNoKey;
}

}  // namespace console
