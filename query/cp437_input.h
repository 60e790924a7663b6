// Text given in SQL for a text column, made ready for the code page 437
// file: NFC-normalised (a decomposed letter becomes the one character the
// code page has), and refused with the character and its place when it has
// no code page 437 form or is a control character.
#pragma once

#include <string>

// Normalises `text` (UTF-8) in place: 1 when every character has a code page
// 437 form; else 0 with the reason in `reason`, for example
// "'€' (U+20AC) at character 7 has no code page 437 form", and `text` as given.
int PrepareCp437Text(std::string& text, std::string& reason);
