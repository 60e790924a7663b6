// The copy of the user file taken before every bulk change (a global scan
// that can write, a pack): USER.BAK beside it, the older ones kept as
// USER.BK1 on, as many as the settings ask for; and the copies of other files
// a pack rewrites.
#pragma once

#include <string>
#include <string_view>

#include "editor/shell/editor_state.h"

// Writes USER.BAK, moving the older copies on. 1 when it is in place.
// Otherwise the change must not start: interactively the error box says so
// and 0 is returned; a batch run ends through FatalExit(1).
int BackUpUserFile(EditorState& state);

// The same in two steps, for a change that has something to put back in
// between: the copy alone (1/0, nothing shown), then, when it failed, the
// refusal (the error box and 0, or in a batch run the end). A batch run takes
// one copy, the first time it is asked for; later steps find it taken.
int WriteUserBackup(EditorState& state);
int RefuseWithoutBackup(EditorState& state, std::string_view backup_name = "USER.BAK");

// The backup of another file the change rewrites, at `backup_path` beside
// it, with the generations the settings ask for: 1/0, nothing shown.
int WriteFileBackup(const EditorState& state, const std::string& path,
                    const std::string& backup_path);
