// The Global Key Setting screen: keys set and cleared for every user of the
// selected levels, optionally only for users with an expiry or with credit.
#pragma once

#include "editor/shell/editor_state.h"

// The menu action behind Global -> Key Setting.
void GlobalKeyScreen(EditorState& state);
