// Code page 437, the character set of the board's files: the Unicode glyph of
// every byte (0x00 shows as a blank) and the way back, used to show the screen
// on a UTF-8 terminal and to give the records' texts to SQL as UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cp437 {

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

// Code page 437 bytes of UTF-8 text, only when the text is well-formed UTF-8
// and every code point has a byte of its own (U+0000 has none): 1 and the
// bytes in `out`, else 0.
int Utf8ToCp437Exact(std::string_view utf8, std::string& out);

}  // namespace cp437
