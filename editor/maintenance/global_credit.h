// The Global Credit/Debit screen: the credit and the debit set per access
// level, for users without an excluded key, optionally only with an expiry.
#pragma once

#include "editor/shell/editor_state.h"

// The menu action behind Global -> Credit/Debit.
void GlobalCreditScreen(EditorState& state);
