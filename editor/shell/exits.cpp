// The exit sequence shared by the normal and the fatal end of the editor.
#include "editor/shell/exits.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void ExitSequence(EditorState& state) {
    state.descriptions.CloseDescriptions();
    state.files.CloseRecordFile(kUserSlot);
    if (state.discard_statistics) state.discard_statistics(state);
    console::Console& con = state.con;
    if (!state.options.no_background) {
        con.CloseWindow();  // at a normal end, the background
    } else if (state.saved_screen) {
        con.screen() = *state.saved_screen;
        state.saved_screen.reset();
    }
    con.screen().cursor_row = state.start_cursor_row;
    con.screen().cursor_col = state.start_cursor_col;
    con.ShowCursor();
    con.Refresh();
    if (state.restore_terminal) state.restore_terminal();
    // Notes of the run for a batch file's log, now that the screen is back.
    for (const std::string& note : state.exit_notes)
        std::fprintf(stderr, "tarvop: %s\n", note.c_str());
    if (!state.batch_summary.empty()) {
        std::string line;
        for (const std::string& part : state.batch_summary)
            line += (line.empty() ? "" : "; ") + part;
        std::fprintf(stderr, "tarvop: %s\n", line.c_str());
    }
    std::fflush(stderr);
}

}  // namespace

void NormalExit(EditorState& state) {
    ExitSequence(state);
    std::fflush(stdout);
    std::exit(0);
}

void FatalExit(EditorState& state, int code) {
    ExitSequence(state);
    std::printf("Exit %d\n", code);
    std::fflush(stdout);
    std::exit(code);
}
