// The two ways the editor ends: NormalExit (code 0, nothing printed) and
// FatalExit (the code and the line "Exit %d" after the terminal is back). Both
// print the state's exit notes on standard error once the terminal is back,
// and after them the batch run's summary line when its steps left one.
#pragma once

#include "editor/shell/editor_state.h"

// Closes the descriptions and the user file, releases the statistics, puts the
// screen and cursor back and ends the process with code 0.
[[noreturn]] void NormalExit(EditorState& state);
// The same, then prints "Exit %d\n" on standard output and ends with the code.
[[noreturn]] void FatalExit(EditorState& state, int code);
