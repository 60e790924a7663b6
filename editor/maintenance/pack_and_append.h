// The File menu's pack and append, and the pack step of the batch run.
#pragma once

#include "editor/shell/editor_state.h"

// Fills menu_actions.append_new_record, menu_actions.pack_user_file and
// batch.pack_user_file.
void InstallPackAndAppend(EditorState& state);
