// The standard dialogs through the scripted console: answers of the yes/no
// prompt, where texts land and in which colours, the error box's tone and
// wait, the timed key wait and the access-level chooser.
#include "editor/shell/dialogs.h"

#include <gtest/gtest.h>

#include <vector>

#include "shell_harness.h"

namespace {

using console::Key;
using shelltest::Harness;

// Each key list is built so that its last key decides: 1 for Enter or Y, 0 for Esc or N, in either
// case of the letter. Other letters, the space and the arrow before it must leave the question
// open.
TEST(AskYesNo, Answers) {
    struct Case {
        std::vector<Key> keys;
        int answer;
    };
    const std::vector<Case> cases = {
        {{console::kEnter}, 1},
        {{console::kEsc}, 0},
        {{console::KeyForChar('Y')}, 1},
        {{console::KeyForChar('y')}, 1},
        {{console::KeyForChar('N')}, 0},
        {{console::KeyForChar('n')}, 0},
        {{console::KeyForChar('x'), console::KeyForChar('q'), console::kDown,
          console::KeyForChar('y')},
         1},
        {{console::KeyForChar('a'), console::KeyForChar(' '), console::kEsc}, 0},
    };
    for (const Case& c : cases) {
        Harness h;
        for (Key k : c.keys) h.term.PushKey(k);
        EXPECT_EQ(AskYesNo(h.state, "Sure?", 11, 22, 13, 56), c.answer);
        // If the 'x' or 'q' of the longer lists had ended the question, the keys after it would
        // still be queued here.
        EXPECT_EQ(h.term.PendingKeys(), 0) << "the answer came from the last key";
        EXPECT_EQ(h.con.WindowCount(), 0);
    }
}

TEST(AskYesNo, KeysTypedBeforeAreDiscarded) {
    Harness h;
    // The early 'n' would give 0 if it reached the prompt, so an answer of 1 shows that only the
    // key arriving during the wait counts.
    h.term.PushTypeAhead(console::KeyForChar('n'));
    h.term.PushKey(console::KeyForChar('y'));
    EXPECT_EQ(AskYesNo(h.state, "Sure?", 11, 22, 13, 56), 1);
}

TEST(AskYesNo, LayoutAndColours) {
    Harness h;
    // A copy of the cells, not a view of them, so that it can be compared after the window has
    // come and gone.
    const console::Screen before = h.con.screen();
    // Queued ahead of Enter, so it runs while the prompt waits for its key. After the call the
    // window is already closed and there would be nothing to look at.
    h.term.PushCheck([&] {
        // Window rows 20-22, columns 8-70: text on row 21 from column
        // 8 + 1 + (70 - 31 - 8 - 2) / 2 = 23, the Y one column after it.
        EXPECT_EQ(h.ShownText(21, 23, 31), "User file not found, create it?");
        // The 31 characters from column 23 end at column 53; column 54 stays free and the Y stands
        // at 55, with the cursor on it.
        EXPECT_EQ(h.term.CharAt(21, 55), 'Y');
        EXPECT_EQ(h.term.AttrAt(21, 55), 0x4E);
        EXPECT_EQ(h.term.AttrAt(21, 23), 0x4F);
        EXPECT_EQ(h.term.AttrAt(20, 8), 0x4F) << "border in the alert colour";
        EXPECT_EQ(h.term.AttrAt(21, 9), 0x4F);
        EXPECT_TRUE(h.term.Shown().cursor_visible);
        EXPECT_EQ(h.term.Shown().cursor_row, 21);
        EXPECT_EQ(h.term.Shown().cursor_col, 55);
    });
    h.term.PushKey(console::kEnter);
    AskYesNo(h.state, "User file not found, create it?", 20, 8, 22, 70);
    EXPECT_FALSE(h.con.CursorVisible());
    EXPECT_TRUE(shelltest::SameCells(h.con.screen(), before))
        << "the window gives back what it covered";
}

TEST(AskYesNo, TallerWindowPutsTheTextOnItsLastButOneRow) {
    Harness h;
    // Counted from 0, interior row 2 is screen row 10 + 1 + 2 = 13. For the three-row window 20-22
    // the same sum gives -1, yet its text stands on row 21, the only interior row.
    h.term.PushCheck([&] { EXPECT_NE(h.term.RowText(13).find("Go on?"), std::string::npos); });
    h.term.PushKey(console::kEsc);
    AskYesNo(h.state, "Go on?", 10, 20, 15, 60);  // interior row 15 - 10 - 3 = 2
}

TEST(MessageBox, StaysOpenForTheCaller) {
    Harness h;
    // No key is queued because the box does not wait: it returns with its window open, and closing
    // that is left to the caller.
    MessageBox(h.state, "Writing CFG file...", 11, 22, 13, 56);
    EXPECT_EQ(h.con.WindowCount(), 1);
    // Column 22 + 1 + (56 - 19 - 22 - 2) / 2 = 29.
    EXPECT_EQ(h.Text(12, 29, 19), "Writing CFG file...");
    EXPECT_EQ(h.AttrAt(12, 29), 0x4F);
}

TEST(ErrorBox, ShowsTheTextSoundsAndWaitsAboutASecond) {
    Harness h;
    // The message and the fixed line below it start at the same column, 24, two to the right of
    // the border at 22. They are not centred as in the other boxes.
    h.term.PushCheck([&] {
        EXPECT_EQ(h.ShownText(18, 24, 24), "Configuration not saved!");
        EXPECT_EQ(h.ShownText(19, 24, 32), "Press ENTER to return to reality");
        EXPECT_EQ(h.term.AttrAt(17, 22), 0x4F);
    });
    const long start = h.term.NowMs();
    ErrorBox(h.state, "Configuration not saved!");
    // No key is queued, so the box ends by its time limit. The 500 ms of the tone pass on the same
    // clock and are taken off to leave the wait alone.
    const long waited = h.term.NowMs() - start - 500;  // less the tone
    EXPECT_GE(waited, 800);
    EXPECT_LE(waited, 1100);
    ASSERT_EQ(h.term.Tones().size(), 1u);
    EXPECT_EQ(h.term.Tones()[0].frequency, 268);
    EXPECT_EQ(h.term.Tones()[0].duration_ms, 500);
    EXPECT_EQ(h.con.WindowCount(), 0);
}

// The usual window spans columns 22-57 and the text starts at left + 2, so columns 24-56 hold 33
// characters. Each character beyond that widens the window by one column, shared between the sides
// with the odd one going left: 34 characters move only the left edge to 21, while 45 need 12 more
// columns, 6 on each side, giving 16 and 63.
TEST(ErrorBox, LongTextWidensTheWindowAndIsShownWhole) {
    struct Case {
        std::string_view text;
        int left, right;
    };
    const Case cases[] = {
        {"ERR 1001: Suicidal Sysop.", 22, 57},                      // fits: the usual place
        {"123456789012345678901234567890123", 22, 57},              // 33 fill it exactly
        {"1234567890123456789012345678901234", 21, 57},             // one more: one column left
        {"User file changed by the board - not appended", 16, 63},  // 45
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Harness h;
        h.term.PushCheck([&] {
            EXPECT_EQ(h.ShownText(18, c.left + 2, static_cast<int>(c.text.size())), c.text);
            EXPECT_EQ(h.term.AttrAt(17, c.left), 0x4F);
            EXPECT_EQ(h.term.AttrAt(17, c.right), 0x4F);
            // The column past the right border must have another colour, or a window that came out
            // too wide would pass as well.
            EXPECT_NE(h.term.AttrAt(17, c.right + 1), 0x4F);
        });
        ErrorBox(h.state, c.text);
    }
}

TEST(ErrorBox, SilentWithoutSoundAndEndsOnAKey) {
    Harness h;
    h.state.config.record.use_sound = 0;
    h.term.PushKey(console::kEnter);
    ErrorBox(h.state, "x");
    // With the sound off the 500 ms tone is skipped, and Enter cuts the wait short. Together this
    // keeps the clock below 300 ms, where the box left alone takes at least 800 ms for the wait.
    EXPECT_TRUE(h.term.Tones().empty());
    EXPECT_EQ(h.term.PendingKeys(), 0);
    EXPECT_LT(h.term.NowMs(), 300);
}

TEST(Tone, OnlyWithUseSound) {
    Harness h;
    Tone(h.state, 402, 60);
    // The setting is looked at on each call, so the second tone leaves no record and the list
    // keeps only the first.
    h.state.config.record.use_sound = 0;
    Tone(h.state, 536, 60);
    ASSERT_EQ(h.term.Tones().size(), 1u);
    EXPECT_EQ(h.term.Tones()[0].frequency, 402);
    EXPECT_EQ(h.term.Tones()[0].duration_ms, 60);
}

TEST(WaitForKey, TimesOutOrReturnsTheCharacter) {
    Harness h;
    // The limit is not in milliseconds: 180 units must take 9800 to 10100 ms, which makes one unit
    // about 55 ms. Running out of time gives -1.
    EXPECT_EQ(WaitForKey(h.state, 180), -1);
    EXPECT_GE(h.term.NowMs(), 9800);
    EXPECT_LE(h.term.NowMs(), 10100);

    Harness k;
    k.term.PushTypeAhead(console::KeyForChar('a'));  // typed before: does not end it
    k.term.PushDelay(2000);
    k.term.PushKey(console::KeyForChar('z'));
    EXPECT_EQ(WaitForKey(k.state, 180), 'z');
    // The lower bound shows that the early 'a' did not end the wait, the upper one that 'z' ended
    // it at once instead of at the time limit.
    EXPECT_GE(k.term.NowMs(), 2000);
    EXPECT_LT(k.term.NowMs(), 2300);
}

TEST(ChooseLevel, PicksFromTheAccessTable) {
    struct Case {
        int value;
        std::vector<Key> keys;
        int result;
    };
    // Enter gives the level under the bar and Esc gives back the value passed in, even after the
    // bar has moved or when the table lacks that value. So 9 survives Esc but becomes 11 on Enter.
    const std::vector<Case> cases = {
        {2, {console::kEnter}, 2},                  // starts on Normal
        {2, {console::kDown, console::kEnter}, 1},  // Limited
        {2, {console::kUp, console::kEnter}, 3},    // Worthy
        {5, {console::KeyForChar('s')}, 10},        // hot character
        {5, {console::KeyForChar('T')}, -2},
        {9, {console::kEnter}, 11},  // not in the table: starts on Hidden
        {10, {console::kDown, console::kEsc}, 10},
        {9, {console::kEsc}, 9},
        {10, {console::kEnd, console::kEnter}, 11},
    };
    for (const Case& c : cases) {
        Harness h;
        for (Key k : c.keys) h.term.PushKey(k);
        EXPECT_EQ(ChooseLevel(h.state, c.value), c.result) << c.value;
        EXPECT_EQ(h.con.WindowCount(), 0);
    }
}

TEST(ChooseLevel, WindowAndList) {
    Harness h;
    h.term.PushCheck([&] {
        EXPECT_EQ(h.term.AttrAt(5, 23), 0x31);
        // The twelve table entries fill screen rows 6-17 in table order, entry i on row 6 + i.
        for (int i = 0; i < 12; ++i) {
            const std::string row = h.term.RowText(6 + i);
            EXPECT_NE(row.find(std::string(kAccessTable[static_cast<std::size_t>(i)].label)),
                      std::string::npos)
                << i;
        }
        // Normal (row 7 of the list) under the selection bar.
        EXPECT_EQ(h.term.AttrAt(6 + 7, 24), 0x4F);
        EXPECT_EQ(h.term.AttrAt(6 + 7, 27), 0x4F);
        EXPECT_EQ(h.term.AttrAt(6, 26), 0x31);
        EXPECT_EQ(h.term.AttrAt(6, 25), 0x39) << "hot character S of SysOp";
    });
    h.term.PushKey(console::kEsc);
    ChooseLevel(h.state, 2);
}

}  // namespace
