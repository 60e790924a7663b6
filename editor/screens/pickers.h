// The six field pickers of the edit screen: access level, language, transfer
// protocol, compression program, video mode and help level, each a small list
// that stores the chosen code in current_record and writes the record back.
#pragma once

#include "editor/shell/editor_state.h"

// The picker state kept for the whole run: the external protocol number that
// the Tran list offers as "Extern %02d" (1 to 16 by Left/Right, or taken from
// a user whose protocol is external).
struct PickerState {
    int external_protocol = 1;
};

// Each picker opens its list over the edit screen, starts on the user's current
// value and, when a different value is chosen, stores it in current_record,
// redraws the field in the edit window (the active window when the picker is
// called) and commits with SaveCurrentRecord. Returns 1 when the field changed
// and was written, 0 after Esc or when the value chosen is the current one
// (nothing redrawn, written or sounded). The caller needs no redraw.
//
// PickAccess on a version 3 user lists the classes in force (their names,
// levels and Key letters, paged when they do not fit the screen), starts on
// the user's class and sets the chosen class's level at 404 with its version 2
// equivalent at 140; the field shows the class name in 9 columns.
//
// PickProtocol and PickCompressor store and write the new value but redraw
// nothing when the descriptions panel is shown (config descriptions on).
int PickAccess(EditorState& state);
int PickLanguage(EditorState& state);
int PickProtocol(EditorState& state, PickerState& pickers);
int PickCompressor(EditorState& state);
int PickVideo(EditorState& state);
int PickHelp(EditorState& state);
