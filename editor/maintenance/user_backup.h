// The copy of the user file taken before every bulk change (a global scan
// that can write, a pack): USER.BAK beside it, the four before it kept as
// USER.BK1 to USER.BK4.
#pragma once

#include "editor/shell/editor_state.h"

// Writes USER.BAK, moving the older copies on. 1 when it is in place.
// Otherwise the change must not start: interactively the error box says so
// and 0 is returned; a batch run ends through FatalExit(1).
int BackUpUserFile(EditorState& state);

// The same in two steps, for a change that has something to put back in
// between: the copy alone (1/0, nothing shown), then, when it failed, the
// refusal (the error box and 0, or in a batch run the end).
int WriteUserBackup(const EditorState& state);
int RefuseWithoutBackup(EditorState& state);
