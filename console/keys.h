// Key codes of the console kit: 16-bit PC keyboard codes, the scan code in the
// high byte and the character in the low byte (0 for function and cursor keys).
#pragma once

#include <cstdint>

namespace console {

using Key = std::uint16_t;

inline constexpr Key kNoKey = 0x0000;  // "no key" from timed reads

inline constexpr Key kEnter = 0x1C0D;      // Enter and keypad Enter
inline constexpr Key kCtrlEnter = 0x1C0A;  // Ctrl+Enter; a terminal sends it as Ctrl+J (LF)
inline constexpr Key kEsc = 0x011B;
inline constexpr Key kTab = 0x0F09;
inline constexpr Key kShiftTab = 0x0F00;
inline constexpr Key kBackspace = 0x0E08;
inline constexpr Key kHome = 0x4700;
inline constexpr Key kEnd = 0x4F00;
inline constexpr Key kUp = 0x4800;
inline constexpr Key kDown = 0x5000;
inline constexpr Key kLeft = 0x4B00;
inline constexpr Key kRight = 0x4D00;
inline constexpr Key kPgUp = 0x4900;
inline constexpr Key kPgDn = 0x5100;
inline constexpr Key kIns = 0x5200;
inline constexpr Key kDel = 0x5300;
// A terminal cannot tell the grey keypad keys from the main-row ones, so every
// typed '-' and '+' reads as these two codes (the character is still '-'/'+').
inline constexpr Key kGreyMinus = 0x4A2D;
inline constexpr Key kGreyPlus = 0x4E2B;
inline constexpr Key kCtrlY = 0x1519;
inline constexpr Key kF1 = 0x3B00;  // F1..F10 are 0x3B00..0x4400
inline constexpr Key kF10 = 0x4400;
inline constexpr Key kF11 = 0x8500;
inline constexpr Key kF12 = 0x8600;
inline constexpr Key kAlt1 = 0x7800;  // Alt-1..Alt-9 are 0x7800..0x8000, Alt-0 is 0x8100
inline constexpr Key kAlt8 = 0x7F00;

// Ctrl+Enter ends a form and closes the keys and flags windows. Most
// terminals send it as Ctrl+J (LF, which reads as kCtrlEnter) or cannot tell
// it from Enter at all, so F10 does the same wherever Ctrl+Enter is taken.
inline constexpr Key kCtrlEnterAlternative = kF10;
constexpr bool IsCtrlEnter(Key key) {
    return key == kCtrlEnter || key == kCtrlEnterAlternative;
}

// The character byte (code page 437) of a key, 0 for function and cursor keys.
constexpr std::uint8_t KeyChar(Key key) {
    return static_cast<std::uint8_t>(key & 0xFF);
}
// The scan code of a key.
constexpr std::uint8_t KeyScan(Key key) {
    return static_cast<std::uint8_t>(key >> 8);
}
constexpr Key MakeKey(std::uint8_t scan, std::uint8_t ch) {
    return static_cast<Key>((scan << 8) | ch);
}

// The scan code of the key that carries an ASCII character on a US keyboard
// (letters either case, digits, punctuation, blank, and the control
// characters Ctrl+A..Ctrl+Z, Backspace, Tab, Enter, Esc); 0 when none.
std::uint8_t ScanCodeOf(char ch);

// The full code a keyboard gives for an ASCII character: 'W' -> 0x1157,
// '<' -> 0x333C, '\r' -> kEnter, '\n' -> kCtrlEnter, '-' -> kGreyMinus,
// '+' -> kGreyPlus. A byte without a key (code page 437 above 0x7F) gets scan 0.
Key KeyForChar(char ch);

// Alt with a letter: the letter's scan code and character 0 (Alt-A 0x1E00).
// 0 for a byte that is not a letter.
Key AltLetter(char letter);
// Alt with a digit: Alt-1 0x7800 .. Alt-9 0x8000, Alt-0 0x8100; 0 otherwise.
Key AltDigit(char digit);

}  // namespace console
