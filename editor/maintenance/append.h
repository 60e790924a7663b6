// File -> Append New Record: a default record with the lowest free lastread
// number, appended to the user file and made the current user.
#pragma once

#include "editor/shell/editor_state.h"

inline constexpr std::string_view kAppendQuestion = "Append New Record?";
inline constexpr std::string_view kAppendFailedText = "Record not appended!";
inline constexpr std::string_view kUserFileFullText = "User file is full";
inline constexpr std::string_view kUserFileGrewText =
    "User file changed by the board - not appended";

// Asks, then appends. 1 when a record was appended (it is current, last in
// the index, and main_loop_code is 1); 0 when declined or refused, with the
// index, the record count and the current position unchanged.
int AppendNewRecord(EditorState& state);
