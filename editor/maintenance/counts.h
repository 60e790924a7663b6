// The numbers said after a bulk change: how many users a scan changed, how
// many records a pack removed and kept, in a timed message on the screen or
// as a part of the batch run's summary line.
#pragma once

#include <string>
#include <string_view>

#include "editor/shell/editor_state.h"

// What follows the number, for one and for any other count.
struct CountText {
    std::string_view one;
    std::string_view many;
};
// "1 user changed", "770 users changed".
std::string CountLine(int count, const CountText& text);

// The texts of the scans' messages.
inline constexpr CountText kMarkedForDeletion{"user marked for deletion",
                                              "users marked for deletion"};
inline constexpr CountText kMarksCleared{"deletion mark cleared", "deletion marks cleared"};
inline constexpr CountText kUsersChanged{"user changed", "users changed"};
// The counts the scans' questions show, from the preview, before asking.
inline constexpr CountText kUsersWillBeMarked{"user will be marked", "users will be marked"};
inline constexpr CountText kMarksWillBeCleared{"deletion mark will be cleared",
                                               "deletion marks will be cleared"};
inline constexpr CountText kUsersWillChange{"user will be changed", "users will be changed"};
// The pack's: the lastread files whose entries it clears.
inline constexpr CountText kLastreadFiles{"lastread file", "lastread files"};

// Shows the line in an alert window in the middle of the screen for about
// two seconds, or until a key is pressed.
void ShowCount(EditorState& state, std::string_view line);
