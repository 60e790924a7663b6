// Key help: key names, rows joined by what they do, and F1 in menus and
// forms: the window lists the place's keys from the tables that define them,
// sits over the active window or the whole screen, and any key closes it
// leaving the screen, the cursor and the hot keys as they were.
#include "console/key_help.h"

#include <gtest/gtest.h>

#include <string>

#include "console/form.h"
#include "console/menu.h"
#include "kit_fixture.h"
#include "support/key_help_check.h"

namespace {

using namespace console;
using kittest::Kit;

// A key's name is its label in the help. Ctrl+Enter also names Ctrl+J and F10, which end a form
// just as it does, while F10 asked for by itself stays F10. A code with no name comes out as four
// hex digits.
TEST(KeyHelp, KeyNames) {
    const std::pair<Key, const char*> cases[] = {
        {kF1, "F1"},
        {kF10, "F10"},
        {kF12, "F12"},
        {kEnter, "Enter"},
        {kCtrlEnter, "Ctrl+Enter (Ctrl+J, F10)"},
        {kShiftTab, "Shift+Tab"},
        {kPgDn, "PgDn"},
        {kGreyMinus, "-"},
        {kGreyPlus, "+"},
        {KeyForChar('W'), "W"},
        {KeyForChar('<'), "<"},
        {KeyForChar(' '), "Space"},
        {kCtrlY, "Ctrl+Y"},
        {AltLetter('x'), "Alt+X"},
        {AltDigit('1'), "Alt+1"},
        {AltDigit('0'), "Alt+0"},
        {0x0000, "0x0000"},
    };
    for (const auto& [key, name] : cases) EXPECT_EQ(KeyName(key), name) << std::hex << key;
}

// Rows keep the order in which their texts first came, so Tab joins Down in row 0 although Up was
// added between them. The two cases of W make one entry, and Esc makes no row: next, previous,
// password and flip are the 4 rows.
TEST(KeyHelp, RowsJoinByTextAndShowRuns) {
    KeyHelp help;
    help.Add(kDown, "next");
    help.Add(kUp, "previous");
    help.Add(kTab, "next");
    help.Add(KeyForChar('w'), "password");
    help.Add(KeyForChar('W'), "password");
    help.Add(kEsc, "");  // no text: not listed
    // Consecutive keys shrink to the ends of their run, and a second run drops the repeated Alt+.
    // X does not follow C, so it is written out in full.
    for (char c : std::string("12345678")) help.Add(AltDigit(c), "flip");
    for (char c : std::string("ABCX")) help.Add(AltLetter(c), "flip");
    ASSERT_EQ(help.rows().size(), 4u);
    EXPECT_EQ(KeysText(help.rows()[0]), "Down, Tab");
    EXPECT_EQ(KeysText(help.rows()[2]), "W");
    EXPECT_EQ(KeysText(help.rows()[3]), "Alt+1..8, A..C, Alt+X");
    EXPECT_FALSE(help.Lists("Esc"));
    // Alt+5 counts as listed although the row's text shows only the ends, 1..8.
    EXPECT_TRUE(help.Lists("Alt+5"));
}

struct KeyHelpFixture : ::testing::Test {
    Kit k;
    // Whether the screen shows the text anywhere.
    bool Shows(const std::string& text) const {
        // Looks at one row at a time, so a text that wraps onto a second row is not found.
        for (int row = 0; row < kScreenRows; ++row)
            if (k.term.RowText(row).find(text) != std::string::npos) return true;
        return false;
    }
    void ExpectHelp(const std::vector<std::string>& wanted, Key close,
                    const std::vector<std::string>& absent = {}) {
        // This only queues: the checks run when a later Get or Read reaches this point of the
        // script, so call it between the keys that come before the help and those that come after.
        testsupport::QueueKeyHelpCheck(k.term, wanted, close, absent);
    }
};

TEST_F(KeyHelpFixture, MenuListsItsItemsHotKeysAndMovementKeys) {
    ASSERT_TRUE(k.con.OpenWindow(2, 2, 22, 70, 0, 0x1F, 0x1B));
    int hot_runs = 0;
    // Home now belongs to the hot key, so the help must show this text and not the menu's own "go
    // to the first item".
    k.con.SetHotKey(
        kHome, [&] { ++hot_runs; }, kNoKey, "first user");
    k.con.SetHotKey(kF12, [&] { ++hot_runs; });  // no help text: not listed
    Menu menu;
    menu.BeginInActiveWindow();
    menu.Help("Test bar");
    // This text stands for Esc in the help, in place of "close this menu".
    menu.DescribeKey(kEsc, "open the main menu");
    menu.Item(0, 1, "Edit", 'E', 1);
    menu.ItemHelp("edit the fields");
    menu.Item(0, 8, "Quit", 'Q', 2);
    // KeyForChar turns '\n' into Ctrl+Enter, the name the help must show for this item.
    menu.Item(0, 14, "Exit", '\n', 3);
    menu.End(1, kMenuTypeBar, 0, 0, 0x71, 0x79, 0x70, 0x4F);
    ExpectHelp({"Keys: Test bar", "E  ", "edit the fields", "Quit", "Ctrl+Enter", "Home",
                "first user", "Left, Right", "open the main menu", "F1"},
               kF12, {"F12", "go to the first item", "close this menu"});
    k.term.PushKey(kRight);
    k.term.PushKey(kEnter);
    EXPECT_EQ(menu.Get(k.con), 2) << "the bar goes on where it was";
    EXPECT_EQ(hot_runs, 0) << "the key that closes the help runs no hot key";
    EXPECT_EQ(k.con.HotKeys().size(), 2u);
}

TEST_F(KeyHelpFixture, PullDownHelpNamesTheNeighbouringMenus) {
    Menu menu;
    menu.Begin(2, 4, 4, 74, 0, 0x71, 0x17);
    menu.Item(0, 1, "File", 'F', 1, kItemHasPullDown);
    menu.Begin(4, 4, 7, 24, 0, 0x71, 0x71);
    menu.Help("File menu");
    menu.Item(0, 0, "Pack User File", 'P', 11);
    menu.End(11, kMenuTypePullDown, 19, 1, 0x71, 0x79, 0x70, 0x4F);
    menu.Item(0, 8, "QUIT", 'Q', 2);
    menu.End(2, kMenuTypeBar, 0, 0, 0x17, 0x1F, 0x10, 0x4F);
    // The bar starts on QUIT, so Home goes to File and Enter opens its pull-down before the help
    // is asked for.
    k.term.PushKey(kHome);
    k.term.PushKey(kEnter);
    // The help is larger than the pull-down: it sits over the whole screen.
    k.term.PushCheck([this] { EXPECT_TRUE(Shows("Pack User File")); });
    ExpectHelp({"Keys: File menu", "Pack User File", "the neighbouring menu", "Up, Down"}, kEsc);
    // The help used up its own Esc. Of these two, one closes the pull-down and the other ends the
    // bar.
    k.term.PushKey(kEsc);
    k.term.PushKey(kEsc);
    EXPECT_EQ(menu.Get(k.con), -1);
    EXPECT_TRUE(menu.EndedByEsc());
}

TEST_F(KeyHelpFixture, PlacedOverTheWindowWhenItFitsElseOverTheScreen) {
    ASSERT_TRUE(k.con.OpenWindow(1, 4, 23, 74, 0, 0x1F, 0x1B));
    KeyHelp help;
    help.Add(kEnter, "a short help");
    // WindowRect follows the active window, so this is taken before the help opens; inside the
    // check the same call gives the help's rectangle.
    const Rect big = k.con.WindowRect();
    k.term.PushCheck([&] {
        // Centred on the window: its rows and columns lie inside it.
        const Rect r = k.con.WindowRect();
        // An odd number of spare rows cannot be halved: 15 split into 7 and 8, hence the tolerance
        // of 1.
        EXPECT_LE(std::abs((r.top - big.top) - (big.bottom - r.bottom)), 1);
        EXPECT_GT(r.top, big.top);
        EXPECT_LE(std::abs((r.left - big.left) - (big.right - r.right)), 1);
        EXPECT_EQ(k.con.WindowCount(), 2);
    });
    k.term.PushKey(KeyForChar('x'));
    EXPECT_EQ(ShowKeyHelp(k.con, "Big", help), 1);

    // 11 columns cannot hold even the 12 characters of the help's text, so the help is centred on
    // the screen.
    ASSERT_TRUE(k.con.OpenWindow(20, 60, 23, 70, 0, 0x71, 0x71));
    k.term.PushCheck([&] {
        const Rect r = k.con.WindowRect();
        EXPECT_LE(std::abs(r.top - (kScreenRows - 1 - r.bottom)), 1) << "centred on the screen";
        EXPECT_LE(std::abs(r.left - (kScreenCols - 1 - r.right)), 1);
        EXPECT_TRUE(Shows("a short help"));
    });
    k.term.PushKey(KeyForChar('x'));
    EXPECT_EQ(ShowKeyHelp(k.con, "Small", help), 1);
    EXPECT_EQ(k.con.WindowCount(), 2);
    // With no rows nothing opens and no key is read; a read here would fail on the empty script.
    EXPECT_EQ(ShowKeyHelp(k.con, "Nothing", KeyHelp{}), 0);
}

TEST_F(KeyHelpFixture, FormListsItsKeysAndLeavesTheFieldsAsTheyWere) {
    ASSERT_TRUE(k.con.OpenWindow(2, 2, 10, 60, 0, 0x1B, 0x1B));
    std::string name = "Old name";
    std::string calls = "  180";
    Form form(0x07, 0x0B);
    KeyHelp notes;
    notes.Add("To save", "Enter through every field");
    form.Help("Test form", notes);
    form.Field(0, 0, name, "??????????", kFieldUpdate);
    form.Field(1, 0, calls, "%%%%%", kFieldUpdate);
    k.term.PushKey(kEnd);
    k.term.PushKey(kEnter);
    // The closing key is a digit the mask accepts: had it reached the field, the 9 typed next
    // would leave "79   ".
    ExpectHelp({"Keys: Test form", "To save", "Ctrl+Y", "clear the field", "Up, Shift+Tab",
                "Ctrl+Enter", "a digit first replaces a number"},
               KeyForChar('7'));
    // The key that closed the help typed nothing: the number is still armed.
    k.term.PushKey(KeyForChar('9'));
    k.term.PushKey(kEnter);
    EXPECT_EQ(form.Read(k.con), kFormDone);
    EXPECT_EQ(name, "Old name  ");
    EXPECT_EQ(calls, "9    ");
}

}  // namespace
