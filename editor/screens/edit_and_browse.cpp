// The main loop's two screen routines, bound to the run-long screen memory.
#include "editor/screens/edit_and_browse.h"

#include "editor/screens/browse_screen.h"
#include "editor/screens/edit_screen.h"

void InstallRecordScreens(EditorState& state, RecordScreensMemory& memory) {
    state.screens.edit = [&memory](EditorState& s) { EditScreen(s, memory); };
    state.screens.browse = [&memory](EditorState& s) { BrowseScreen(s, memory); };
}
