// F1 on the record screens and the windows they open: the key help lists the
// keys of that place from the tables that define them, and any key closes it
// leaving every cell of the screen and the user file as they were.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit_browse_fixture.h"
#include "editor/screens/browse_screen.h"
#include "editor/screens/edit_screen.h"
#include "support/key_help_check.h"

namespace editbrowsetest {
namespace {

class KeyHelpScreensTest : public ScreenTest {
  protected:
    void ExpectHelp(const std::vector<std::string>& wanted, console::Key close = console::kEsc) {
        testsupport::QueueKeyHelpCheck(term, wanted, close);
    }
};

// Each place of the edit screen: the keys that lead there, texts its help
// must show (at least one from the table that defines its keys), and the keys
// that leave it again.
struct Place {
    const char* name;
    std::vector<console::Key> enter;
    std::vector<std::string> wanted;
    std::vector<console::Key> leave;
};

TEST_F(KeyHelpScreensTest, EveryPlaceOfTheEditScreenListsItsKeys) {
    const console::Key e = console::KeyForChar('E'), a = console::KeyForChar('A');
    const std::vector<Place> places = {
        {"bar",
         {},
         {"Keys: Edit screen", "edit the fields", "Alt+1..8, A..X", "switch that user key", "Up, -",
          "open the main menu"},
         {}},
        {"field entry",
         {e},
         {"Keys: Edit the fields", "To save", "Enter through every field, or Up to the last field",
          "Ctrl+Y", "a digit first replaces a number"},
         {console::kEsc}},
        {"access picker",
         {a},
         {"Keys: Access level", "SysOp", "take the value under the bar"},
         {console::kEsc}},
        {"protocol picker",
         {console::KeyForChar('T')},
         {"Left, <", "on Extern: the number one down"},
         {console::kEsc}},
        {"flags",
         {console::KeyForChar('F')},
         {"Keys: User flags", "switch Hot Keys", "Exit: keep the flags",
          "Ctrl+Enter (Ctrl+J, F10)"},
         {console::kEsc}},
        {"user keys",
         {console::KeyForChar('K')},
         {"Keys: Set user keys", "Home, Enter", "Quit (the first item)", "1..8, A..X",
          "switch that key ON or OFF", "Ctrl+Enter (Ctrl+J, F10)"},
         {console::kEsc}},
        {"upgrade",
         {console::KeyForChar('U')},
         {"Keys: Upgrade", "1..8", "upgrade the user by that profile"},
         {console::kEsc}},
        {"expiry",
         {console::KeyForChar('X')},
         {"Keys: Expiry", "how the account expires"},
         {console::kEsc}},
        {"expiry kind list",
         {console::KeyForChar('X'), console::KeyForChar('X')},
         {"Keys: Expiry by", "Date"},
         {console::kEsc, console::kEsc}},
        {"search",
         {console::KeyForChar('S')},
         {"Keys: Search", "search the cities"},
         {console::kEsc}},
        {"search text",
         {console::KeyForChar('S'), console::KeyForChar('C')},
         {"Keys: Search text", "found anywhere in the field"},
         {console::kEsc}},
        {"main menu",
         {console::kEsc},
         {"Keys: Main menu", "leave the editor", "back to the screen"},
         {console::kEsc}},
        {"main menu pull-down",
         {console::kEsc, console::KeyForChar('C')},
         {"Keys: Main menu, Configuration", "Use Sound on or off", "the neighbouring menu"},
         {console::kEsc, console::kEsc}},
    };
    OpenBase(NumberedUsers(3), 1);
    const auto bytes = FileBytes();
    for (const Place& p : places) {
        for (console::Key k : p.enter) Key(k);
        ExpectHelp(p.wanted);
        for (console::Key k : p.leave) Key(k);
    }
    Key(Ch('B'));
    EditScreen(state, memory);
    EXPECT_EQ(state.main_loop_code, kLoopToBrowse);
    EXPECT_EQ(FileBytes(), bytes) << "the help writes nothing";
    EXPECT_EQ(state.current_position, 1);
}

TEST_F(KeyHelpScreensTest, BrowseScreenExplainsItsKeysAndMarks) {
    auto users = NumberedUsers(5);
    users[1].status_flags = kStatusPermanent;
    users[2].status_flags = kStatusDeleted;
    OpenBase(users, 2);
    const auto bytes = FileBytes();
    ExpectHelp({"Keys: Browse screen", "• left", "a PERMANENT user", "♦ left",
                "a user marked DELETED", "☻ left", "the caller on line now", "• right",
                "has a description", "Shift+Tab", "previous set of columns", "D, Del"},
               Ch('d'));  // a key of the screen closes the help and does nothing else
    Key(Ch('E'));
    BrowseScreen(state, memory);
    EXPECT_EQ(state.main_loop_code, kLoopToEdit);
    EXPECT_EQ(FileBytes(), bytes);
    EXPECT_EQ(OnDisk(2).status_flags, kStatusDeleted);
}

}  // namespace
}  // namespace editbrowsetest
