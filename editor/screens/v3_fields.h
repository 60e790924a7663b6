// The window of the fields a version 3 record adds (date of birth, sex, data
// phone, group, first call and password change stamps, file, point and
// message counters, today's calls and minutes), opened from the edit screen.
#pragma once

#include <span>

#include "editor/shell/editor_state.h"

// Whether records of this length have the fields the window edits.
bool HasVersion3Fields(int record_length);

// Shows the fields of current_record in a window and edits them in one entry
// form: Enter through them or Ctrl+Enter keeps what was typed, Esc keeps
// nothing. A value that does not fit its field is refused with a word and
// that field keeps its value. Returns 1 when current_record changed (the
// caller commits it), else 0; nothing is written to the file here. On a
// record without such fields it says so and returns 0.
int EditVersion3Fields(EditorState& state);
