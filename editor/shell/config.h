// Loading and saving the in-memory configuration of a run (TARVO.CFG) with the
// messages the sysop sees, and the offer to save a changed one at QUIT.
#pragma once

#include "editor/shell/editor_state.h"

// Reads config_path into the record: a current file is taken (and its mouse
// sensitivity applied), a previous-format file is converted and saved at once,
// any other file is removed; without a file the defaults stay. Converted
// settings that could not be written are marked changed.
void ConfigLoad(EditorState& state);
// Writes the record to config_path under a "Writing CFG file..." message: a
// new file beside it, flushed to disk and renamed over it, so that a failed
// write never costs the settings already saved. When the new file cannot be
// created, written or renamed, says "Configuration not saved!", keeps the old
// file and leaves config_changed set; else clears it. 1 when saved.
int ConfigSave(EditorState& state);
// "Save Changes": ConfigSave, then for about two seconds (or until a key)
// "Settings saved to PATH" with the file's full path.
void ConfigSaveChanges(EditorState& state);
// When config_changed is set, asks "Save Configuration Changes?" and saves on Yes.
void ConfigOfferSave(EditorState& state);
