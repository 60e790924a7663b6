// The per-user keys and flags editors of the edit screen: the SET USER KEYS
// window (the 32 keys) and the flags window (the twelve option flags).
#pragma once

#include "editor/shell/editor_state.h"

// The flags window's memory for the run: the item chosen last (its tag), or -1
// when there is none (the first time, or the window was last left with Esc).
struct FlagsEditorState {
    int last_chosen = -1;
};

// The SET USER KEYS window on current_record. It takes the console's hot keys
// away while it runs and puts the same table back before it returns. Returns 1
// when the keys were changed and kept: the new key text has then been drawn at
// the Keys field of the edit window (row 18, column 24, field colour) and the
// record committed with SaveCurrentRecord. 0 after Esc (the keys are put back)
// or when the keys end as they started; nothing is written then.
int EditUserKeys(EditorState& state);

// The flags window on current_record. Returns 1 when it was left with Exit and
// flags1 or flags2 differ from their values at entry: the record has then been
// committed with SaveCurrentRecord and the caller redraws its flag fields.
// 0 after Abort or Esc (both fields put back) or an unchanged Exit.
int EditUserFlags(EditorState& state, FlagsEditorState& flags_state);
