// The stand-in screens: one window showing the current user's name and
// position, PgUp/PgDn to move, Tab to switch screens, Esc for the main menu.
#include "editor/shell/stand_in_screens.h"

#include <cstdio>
#include <string>

#include "editor/shell/colours.h"
#include "editor/shell/exits.h"
#include "editor/shell/formatting.h"
#include "editor/shell/main_menu.h"

namespace {

constexpr console::Rect kWindow{1, 4, 23, 74};
constexpr std::string_view kEditTitle = "Tarvo";
constexpr std::string_view kBrowseTitle = "Tarvo  Browse";
constexpr std::string_view kHint = "Esc Menu   PgUp/PgDn Previous/Next   Tab Other screen";
constexpr int kHintRow = 20;

// Redraws the inside of the window RunScreen has opened. Rows 0 to 19 are blanked first, so
// nothing of the previous user remains when the read below fails.
void ShowCurrent(EditorState& state, std::string_view title) {
    console::Console& con = state.con;
    RecordFile& file = state.files.slot(kUserSlot);
    con.Fill(0, 0, kHintRow - 1, con.InteriorWidth() - 1, ' ', colours::kLabel);
    con.Print(0, 1, colours::kTitle, title);
    char position[40];
    // Positions count from 0, so the last one is the record count less 1: a file of 10 records
    // shows 0 to 9.
    std::snprintf(position, sizeof position, "Record %5d of %5d", state.current_position,
                  file.record_count - 1);
    con.Print(0, 47, colours::kTitleHint, position);
    if (state.files.ReadRecord(kUserSlot, state.current_position, state.current_record)) {
        con.Print(2, 1, colours::kLabel, "Name :");
        con.Print(2, 7, colours::kField, PadText(FieldText(state.current_record.user().name), 35));
    }
    con.Print(kHintRow, 1, colours::kTitleHint, kHint);
}

// Runs one screen until the loop code asks to quit or switch. That code stays in the state after
// the return, where MainLoop reads it to choose what runs next.
void RunScreen(EditorState& state, std::string_view title, int switch_code) {
    console::Console& con = state.con;
    if (!con.OpenWindow(kWindow.top, kWindow.left, kWindow.bottom, kWindow.right,
                        colours::kBorderType, colours::kTitle, colours::kLabel))
        FatalExit(state, 1);
    con.HideCursor();
    // Clears the code that ended the previous screen; left in place, it would end this one after
    // its first key.
    state.main_loop_code = kLoopNothing;
    for (;;) {
        ShowCurrent(state, title);
        const console::Key key = con.ReadKey();
        const int count = state.files.slot(kUserSlot).record_count;
        // With 10 records, position 8 moves on to 9 and 9 stays; an empty file stays at 0.
        if (key == console::kPgDn && state.current_position + 1 < count) ++state.current_position;
        if (key == console::kPgUp && state.current_position > 0) --state.current_position;
        if (key == console::kTab) state.main_loop_code = switch_code;
        if (key == console::kEsc) OpenMainMenu(state);
        const int code = state.main_loop_code;
        if (code == kLoopQuit || code == kLoopToBrowse || code == kLoopToEdit) break;
        if (code == kLoopIndexOrdered) state.current_position = 0;
    }
    con.CloseWindow();
}

}  // namespace

// Tab leaves with the browse code; the position is kept in the state, so the other screen starts
// at the same user.
void StandInEditScreen(EditorState& state) {
    RunScreen(state, kEditTitle, kLoopToBrowse);
}
void StandInBrowseScreen(EditorState& state) {
    RunScreen(state, kBrowseTitle, kLoopToEdit);
}
