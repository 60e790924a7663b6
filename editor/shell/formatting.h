// Formatting and parsing shared by every editor screen: fixed-width text,
// DOS dates and times in the configured order, the key string, and the four
// value tables (access levels, video modes, help levels, protocols).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "userbase/user_record.h"

// The text padded with blanks to n characters, or cut after n.
std::string PadText(std::string_view text, std::size_t n);
// Zeroes every byte from the end of the text (its first NUL) up to and
// including position n, so the field holds its text and then only zeros.
// Positions past the field are left alone.
void NulPad(std::span<char> field, std::size_t n);
template <std::size_t N>
void NulPad(char (&field)[N], std::size_t n) {
    NulPad(std::span<char>(field, N), n);
}
// The text without trailing blanks.
std::string TrimRight(std::string_view text);
// In every run of letters the first becomes upper case and the rest lower.
std::string ProperCase(std::string_view text);

// A decimal number as the editor reads one from a field or a switch: leading
// blanks and a sign allowed, reading stops at the first non-digit. `end`, when
// given, receives the position after the last character taken.
long ReadNumber(std::string_view text, std::size_t* end = nullptr);

// A number in `width` characters, right-aligned as "%*ld" shows it. One that
// is wider than its field is shown in the next wider unit that fits, rounded
// down, so that it never runs over what follows: kilobytes as megabytes,
// gigabytes or terabytes ("6475M"), other numbers in thousands, millions or
// billions ("65k"). When not even that fits, the digits are cut and the last
// cell shows kNumberCutMark.
enum class NumberUnit { kCount, kKilobytes };
inline constexpr char kNumberCutMark = '>';
std::string FitNumber(long long value, int width, NumberUnit unit = NumberUnit::kCount);

// Eight characters from the date word in the order of date_format (0 DD-MM-YY,
// 1 MM-DD-YY, 2 YY-MM-DD); "  -  -  " for an unset date. A format out of range
// is read as 0.
std::string FormatDate(DateStamp stamp, int date_format);
// Sets the date word from an 8-character text in the order of date_format; a
// text of any other length gives 0. The time word is not touched.
void ParseDate(std::string_view text, DateStamp& stamp, int date_format);
// "HH:MM:SS" from the time word.
std::string FormatTime(DateStamp stamp);
// Sets the time word from an 8-character "HH:MM:SS"; any other length gives 0.
void ParseTime(std::string_view text, DateStamp& stamp);

// 32 characters: the key's name where its bit is set, '.' where clear.
std::string FormatKeys(std::uint32_t keys);

// Value tables: the padded name, or blanks when the value is not in the table;
// the index of the value, or the table's fallback row when it is absent.
std::string_view LevelName(int value);  // 9 wide; absent: blanks
int LevelIndex(int value);              // absent: 11 (Hidden)
std::string_view VideoName(int value);  // 8 wide
int VideoIndex(int value);              // absent: 2
std::string_view HelpName(int value);   // 8 wide
int HelpIndex(int value);               // absent: 3
// Below 128: "Extern %02d" with value + 1; else the table's name or 9 blanks.
std::string ProtocolName(int value);
int ProtocolIndex(int value);  // absent: 0
