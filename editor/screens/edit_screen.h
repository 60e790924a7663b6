// The edit screen: one user of the user file on one window with every field
// of the record, the menu bar and its hot keys, the field entry and the lower
// panel (the areas or the user's description).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "editor/screens/edit_window.h"

// The screen routine of the main loop: runs until BROWSE (main_loop_code 4)
// or QUIT in the main menu (2). Every change is written at once.
void EditScreen(EditorState& state, RecordScreensMemory& memory);

// A description as the edit screen shows it: three lines of up to 55
// characters (1-55, 56-110, 111-165).
inline constexpr int kDescriptionLineLength = 55;
std::array<std::string, 3> DescriptionLines(std::string_view text);
