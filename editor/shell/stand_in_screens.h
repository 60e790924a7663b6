// Plain edit and browse screens for the main loop until the full record
// screens take their place: they show the current user, move through the
// index, switch to each other and open the main menu.
#pragma once

#include "editor/shell/editor_state.h"

void StandInEditScreen(EditorState& state);
void StandInBrowseScreen(EditorState& state);
