// Code page 437: the Unicode glyph of every byte (0x00 shows as a blank) and
// the way back, used to show the screen on a UTF-8 terminal and in tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace console {

// The glyph of a code page 437 byte; every one of the 256 values has one, and
// the control range shows its PC symbol (0x01 is U+263A), never a control.
char32_t Cp437ToUnicode(std::uint8_t byte);

// The code page 437 byte whose glyph is the code point, or -1 when none.
// Plain ASCII maps to itself.
int UnicodeToCp437(char32_t code_point);

// Appends the UTF-8 encoding of a code point.
void AppendUtf8(std::string& out, char32_t code_point);

// UTF-8 text of a run of code page 437 bytes.
std::string Cp437ToUtf8(std::string_view bytes);

// Code page 437 bytes of UTF-8 text; code points without a byte become '?'.
std::string Utf8ToCp437(std::string_view utf8);

}  // namespace console
