// F1 in the shell's places: the yes/no question, the level chooser, the label,
// mouse speed and date format screens and the main menu with its pull-downs.
// Each help lists keys from the table that defines them, and closing it
// leaves the screen and the settings as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "editor/shell/config_screens.h"
#include "editor/shell/dialogs.h"
#include "editor/shell/main_menu.h"
#include "shell_harness.h"
#include "support/key_help_check.h"

namespace {

using console::Key;
using console::KeyForChar;
using shelltest::Harness;

// One place where F1 is tried. The keys of enter lead to the wanted spot, those of leave must end
// whatever run started, and run makes the call itself and checks its result where there is one.
struct Place {
    const char* name;
    std::vector<Key> enter;  // before F1
    std::vector<std::string> wanted;
    std::vector<Key> leave;  // after the help closed
    std::function<void(EditorState&)> run;
};

TEST(ShellKeyHelp, EveryPlaceListsItsKeysAndChangesNothing) {
    // The leave keys have to match the depth reached: the pull-down case needs two Esc, one to
    // close the pull-down and one to leave the bar.
    const std::vector<Place> places = {
        {"question",
         {},
         {"Keys: Question", "Enter, Y", "yes", "Esc, N", "no"},
         {KeyForChar('n')},
         [](EditorState& s) { EXPECT_EQ(AskYesNo(s, "Sure?", 11, 22, 13, 56), 0); }},
        {"level chooser",
         {},
         {"Keys: Access level", "SysOp", "leave the level as it was"},
         {console::kEsc},
         [](EditorState& s) { EXPECT_EQ(ChooseLevel(s, 2), 2); }},
        {"access labels",
         {},
         {"Keys: Access labels", "Ctrl+Y", "clear the field"},
         {console::kEsc},
         AccessLabelsScreen},
        {"key labels",
         {console::kTab},
         {"Keys: Key labels", "Up, Shift+Tab"},
         {console::kEsc},
         KeyLabelsScreen},
        {"language labels", {}, {"Keys: Language labels"}, {console::kEsc}, LanguageLabelsScreen},
        {"compressor labels", {}, {"Keys: Compressor labels"}, {console::kEsc}, CompLabelsScreen},
        {"mouse speed",
         {},
         {"Keys: Mouse speed", "horizontal one down", "U"},
         {console::kEsc},
         MouseSpeedScreen},
        {"date format",
         {},
         {"Keys: Date format", "leave the format as it was"},
         {console::kEsc},
         DateFormatScreen},
        {"main menu",
         {},
         {"Keys: Main menu", "QUIT", "leave the editor", "back to the screen"},
         {console::kEsc},
         [](EditorState& s) { EXPECT_EQ(MainMenu(s, nullptr), -1); }},
        {"index pull-down",
         {KeyForChar('I')},
         {"Keys: Main menu, Index", "normal or reverse order", "Location"},
         {console::kEsc, console::kEsc},
         [](EditorState& s) { EXPECT_EQ(MainMenu(s, nullptr), -1); }},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        Harness h;
        // Taken by value before anything runs, as the reference for the byte comparison at the
        // end.
        const ConfigRecord before = h.state.config.record;
        for (Key k : p.enter) h.term.PushKey(k);
        // The whole script is queued before run, since run returns only when the place is left.
        // The help check has to sit between the two key lists: after the spot is reached and
        // before the keys that leave it.
        testsupport::QueueKeyHelpCheck(h.term, p.wanted);
        for (Key k : p.leave) h.term.PushKey(k);
        p.run(h.state);
        // Nothing left over means that the place did not end early and that the help did not
        // swallow a key meant for the screen below.
        EXPECT_EQ(h.term.PendingKeys(), 0);
        EXPECT_EQ(h.con.WindowCount(), 0);
        // Comparing all bytes of the record catches a change to any setting, also one this test
        // does not know by name. The changed flag is checked apart, because it could be set while
        // the record stays equal.
        EXPECT_EQ(std::memcmp(&h.state.config.record, &before, sizeof before), 0);
        EXPECT_EQ(h.state.config.config_changed, 0);
    }
}

}  // namespace
