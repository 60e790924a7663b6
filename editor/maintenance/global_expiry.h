// The Global Expiry settings screen: one expiry (kind, date or minutes,
// action, demote level) given to every user of the selected levels that the
// credit, key and overwrite filters let through.
#pragma once

#include "editor/shell/editor_state.h"

// The menu action behind Global -> Global Expiry.
void GlobalExpiryScreen(EditorState& state);
