// Committing a change to the current user, and the edit screen's redraws that
// every per-user editor (pickers, expiry, keys, flags, upgrade) calls after it
// changed current_record. The redraws draw in the edit window, which must be
// the active window when they are called.
#pragma once

#include "editor/shell/editor_state.h"

// The commit of every change to a user: the setting tone (when use_sound is
// set), then current_record is written at current_position in the user file.
// When the board changed the record since it was read, the sysop's changed
// fields are merged into the board's version, which is written and becomes
// current_record; a short message says so and current_record_merged is set
// for the screen to draw the record again. When the write fails, "User
// record not saved!" is shown in the error box.
// Returns 1 when the record was written, 0 when it was not.
int SaveCurrentRecord(EditorState& state);

// Draws every value of the edit screen for current_record, with the lower
// panel for the current descriptions setting.
void RedrawRecord(EditorState& state);

// Flips the descriptions setting (config_changed is not touched) and redraws
// the lower panel of the edit screen for the new setting; turning it off
// closes USER.EXT.
void ToggleLowerPanel(EditorState& state);
