// The copy of the user file taken before every bulk change (a global scan
// that can write, a pack): USER.BAK beside it, replacing the last one.
#pragma once

#include "editor/shell/editor_state.h"

// Writes USER.BAK. 1 when it is in place. Otherwise the change must not
// start: interactively the error box says so and 0 is returned; a batch run
// ends through FatalExit(1).
int BackUpUserFile(EditorState& state);
