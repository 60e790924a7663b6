// The Global Delete settings screen: which users the delete scan marks (per
// level, by days away and calls, with protections for expiry, credit and
// keys), and the Delete and UnDelete scans themselves.
#pragma once

#include "editor/shell/editor_state.h"

// The menu action behind Global -> Global Delete; returns when the sysop
// leaves the screen.
void GlobalDeleteScreen(EditorState& state);

// Edits delete_levels and delete_all_levels as a column of YES/NO items;
// Esc puts all 13 bytes back. Returns 1 when a change was kept.
int EditDeleteLevels(EditorState& state);
