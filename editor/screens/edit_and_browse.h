// Plugs the two record screens into the main loop: the edit screen and the
// browse screen, sharing the memory they keep for the whole run.
#pragma once

#include "editor/screens/edit_window.h"

// Sets state.screens.edit and state.screens.browse. `memory` must live as
// long as the main loop runs (main creates it once, beside the state).
void InstallRecordScreens(EditorState& state, RecordScreensMemory& memory);
