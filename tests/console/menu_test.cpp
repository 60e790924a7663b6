// Menus through the scripted backend: bar and pull-downs, lists, hot
// characters, actions and flag 8, in-place text changes, unavailable items,
// colours, text offset and bar width, and hot keys while a menu waits.
#include "console/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit_fixture.h"

namespace {

using namespace console;
using kittest::Kit;

constexpr Attr kText = 0x71, kHot = 0x79, kUnavail = 0x70, kBar = 0x4F;

// A small command tree: bar at rows 2..4 with File and Config pull-downs,
// About (an action), Help (a pull-down) and QUIT (no action).
struct TreeFixture : ::testing::Test {
    Kit k;
    Menu menu;
    std::vector<std::string> log;
    int sound = 1;
    int config_opened = 0;

    void Build() {
        ASSERT_TRUE(k.con.OpenWindow(0, 0, 24, 79, 5, 0x00, 0x7F, 0xB0));
        menu.Begin(2, 4, 4, 74, 0, 0x71, 0x17);
        menu.Item(0, 1, "File", 'F', 1, kItemHasPullDown);
        menu.Begin(4, 4, 7, 24, 0, 0x71, 0x71);
        menu.Item(0, 0, "Append New Record", 'A', 31, kItemClosesAll,
                  [this] { log.push_back("append"); });
        menu.Item(1, 0, "Pack User File", 'P', 32, kItemClosesAll,
                  [this] { log.push_back("pack"); });
        menu.End(31, kMenuTypePullDown, 19, 1, kText, kHot, kUnavail, kBar);
        menu.Item(0, 8, "About", 'A', 2, 0, [this] { log.push_back("about"); });
        menu.Item(0, 16, "Config", 'C', 5, kItemHasPullDown);
        menu.Begin(4, 19, 8, 39, 0, 0x71, 0x71, [this] {
            ++config_opened;
            k.con.HorizontalLine(1, 0, 19, 0, 0x71);
        });
        menu.Item(0, 0, "Use Sound     ON", 'U', 48, 0, [this] {
            sound ^= 1;
            menu.SetItemText(48, sound ? "Use Sound     ON" : "Use Sound    OFF");
        });
        menu.Item(2, 0, "Save Changes", 'S', 53, 0, [this] { log.push_back("save"); });
        menu.End(48, kMenuTypePullDown, 19, 1, kText, kHot, kUnavail, kBar);
        menu.Item(0, 29, "Help", 'H', 6, kItemHasPullDown);
        menu.Begin(4, 32, 7, 48, 0, 0x71, 0x71);
        menu.Item(0, 0, "Keys", 'K', 61, 0, [this] { log.push_back("keys"); });
        menu.Item(1, 0, "Version", 'V', 62, 0, [this] { log.push_back("version"); });
        menu.End(61, kMenuTypePullDown, 15, 1, kText, kHot, kUnavail, kBar);
        menu.Item(0, 64, "QUIT", 'Q', 7);
        ASSERT_EQ(menu.End(7, kMenuTypeBar, 0, 0, 0x17, 0x1F, 0x10, kBar), 1);
    }
    // The check runs when the menu next waits for a key.
    void Check(std::function<void()> f) { k.term.PushCheck(std::move(f)); }
};

TEST_F(TreeFixture, EscOnTheBarEndsWithMinusOneAndPutsTheScreenBack) {
    Build();
    const Screen before = k.con.screen();
    Check([&] {
        EXPECT_EQ(k.Text(3, 0, 5), " ░░░│");
        EXPECT_EQ(k.term.AttrAt(3, 69), kBar);  // QUIT starts selected (bar column 5 + 64)
        EXPECT_EQ(k.term.AttrAt(3, 6), 0x1F);   // hot F of File
        EXPECT_EQ(k.term.AttrAt(3, 7), 0x17);
        EXPECT_EQ(menu.CurrentTag(), 7);
    });
    k.term.PushKey(kEsc);
    EXPECT_EQ(menu.Get(k.con), -1);
    EXPECT_TRUE(menu.EndedByEsc());
    EXPECT_EQ(k.con.WindowCount(), 1);
    EXPECT_TRUE(k.con.screen() == before);
}

TEST_F(TreeFixture, ChoosingOnTheBar) {
    Build();
    k.term.PushKey(kEnter);  // on QUIT: no action, no pull-down -> its tag
    EXPECT_EQ(menu.Get(k.con), 7);
    EXPECT_EQ(menu.LastEnd(), MenuEnd::kChosen);

    k.term.PushKeys({KeyForChar('q')});  // hot characters ignore case
    EXPECT_EQ(menu.Get(k.con), 7);

    k.term.PushKeys({kLeft});
    Check([&] { EXPECT_EQ(menu.CurrentTag(), 6); });
    k.term.PushKeys({kHome});
    Check([&] { EXPECT_EQ(menu.CurrentTag(), 1); });
    k.term.PushKeys({kLeft});
    Check([&] { EXPECT_EQ(menu.CurrentTag(), 7); });  // wraps to the last
    k.term.PushKeys({kEsc});
    EXPECT_EQ(menu.Get(k.con), -1);
}

TEST_F(TreeFixture, ActionsStayOpenUnlessFlagEight) {
    Build();
    // About's action runs and the bar stays; then File > Pack closes all.
    k.term.PushKeys({KeyForChar('a')});
    Check([&] {
        EXPECT_EQ(log, std::vector<std::string>{"about"});
        EXPECT_EQ(k.con.WindowCount(), 2);
    });
    k.term.PushKeys({KeyForChar('F')});
    Check([&] {
        EXPECT_EQ(k.con.WindowCount(), 3);
        EXPECT_EQ(k.Text(5, 4, 21), "│ Append New Record │");
        EXPECT_EQ(k.term.AttrAt(5, 5), kBar);  // the bar is the window's width
        EXPECT_EQ(k.term.AttrAt(5, 23), kBar);
        EXPECT_EQ(k.term.AttrAt(6, 6), kHot);  // P of Pack
        EXPECT_EQ(k.term.AttrAt(6, 7), kText);
    });
    k.term.PushKeys({kDown, kEnter});
    EXPECT_EQ(menu.Get(k.con), 32);
    EXPECT_EQ(log, (std::vector<std::string>{"about", "pack"}));
    EXPECT_EQ(k.con.WindowCount(), 1);
}

TEST_F(TreeFixture, EscClosesOnlyTheInnermostPullDown) {
    Build();
    k.term.PushKeys({KeyForChar('h'), kDown, kEnter});
    Check([&] {
        EXPECT_EQ(log, std::vector<std::string>{"version"});  // the pull-down stayed open
        EXPECT_EQ(k.con.WindowCount(), 3);
    });
    k.term.PushKey(kEsc);
    Check([&] {
        EXPECT_EQ(k.con.WindowCount(), 2);
        EXPECT_EQ(menu.CurrentTag(), 6);  // back on the bar, on Help
    });
    k.term.PushKeys({kEsc});
    EXPECT_EQ(menu.Get(k.con), -1);
}

TEST_F(TreeFixture, LeftAndRightInAPullDownOpenTheNeighbour) {
    Build();
    k.term.PushKeys({KeyForChar('f'), kRight});
    Check([&] {
        // About has no pull-down: File's closed, the bar rests on About.
        EXPECT_EQ(k.con.WindowCount(), 2);
        EXPECT_EQ(menu.CurrentTag(), 2);
    });
    k.term.PushKeys({kRight});  // the pull-downs are still browsed: Config opens
    Check([&] {
        EXPECT_EQ(menu.CurrentTag(), 48);
        EXPECT_EQ(config_opened, 1);
        EXPECT_EQ(k.con.WindowCount(), 3);
    });
    k.term.PushKeys({kRight});  // Config -> Help, opened
    Check([&] {
        EXPECT_EQ(menu.CurrentTag(), 61);
        EXPECT_EQ(k.con.WindowCount(), 3);
    });
    k.term.PushKeys({kLeft});  // back to Config: its open action runs again
    Check([&] {
        EXPECT_EQ(config_opened, 2);
        EXPECT_EQ(k.Text(6, 19, 21), "├───────────────────┤");
    });
    k.term.PushKeys({kLeft, kLeft});  // Config -> About -> File, opened again
    Check([&] {
        EXPECT_EQ(menu.CurrentTag(), 31);
        EXPECT_EQ(k.con.WindowCount(), 3);
    });
    k.term.PushKeys({kEsc});  // on the bar, Left and Right only move again
    k.term.PushKeys({kRight, kRight});
    Check([&] {
        EXPECT_EQ(menu.CurrentTag(), 5);
        EXPECT_EQ(k.con.WindowCount(), 2);
    });
    k.term.PushKeys({kEsc});
    EXPECT_EQ(menu.Get(k.con), -1);
}

TEST_F(TreeFixture, AnActionChangesItsTextInPlace) {
    Build();
    k.term.PushKeys({KeyForChar('c'), KeyForChar('u')});
    Check([&] {
        EXPECT_EQ(sound, 0);
        EXPECT_EQ(k.Text(5, 20, 19), " Use Sound    OFF  ");
        EXPECT_EQ(k.term.AttrAt(5, 21), kBar);  // still under the bar
    });
    k.term.PushKeys({kDown});
    Check([&] {
        EXPECT_EQ(k.term.AttrAt(5, 21), kHot);  // U of the changed text, at rest
        EXPECT_EQ(k.term.AttrAt(5, 22), kText);
        EXPECT_EQ(menu.CurrentTag(), 53);  // Down skips nothing: rows need not be adjacent
    });
    k.term.PushKeys({kUp, kEnter});
    Check([&] { EXPECT_EQ(k.Text(5, 20, 19), " Use Sound     ON  "); });
    k.term.PushKeys({kEsc, kEsc});
    EXPECT_EQ(menu.Get(k.con), -1);
    EXPECT_EQ(menu.ItemText(48), "Use Sound     ON");
}

// A vertical list in its own window: like the pickers.
struct ListFixture : ::testing::Test {
    Kit k;
    Menu menu;
    std::vector<int> highlights;
    void Build(int initial, int bar_width = 11, int extra_flags = 0) {
        ASSERT_TRUE(k.con.OpenWindow(0, 0, 24, 79, 5, 0x00, 0x07));
        menu.Begin(7, 9, 20, 39, 0, 0x71, 0x71);
        const char* names[] = {"SysOp    ", "AsstSysOp", "Clerk    ",
                               "2nd Name ", "+ plus   ", "- minus  "};
        const int hots[] = {'S', 'A', 'C', '2', '+', '-'};
        for (int i = 0; i < 6; ++i) {
            menu.Item(i, 0, names[i], hots[i], i, i == 2 ? extra_flags : 0);
        }
        menu.Item(7, 0, "Quit", '\n', 33);
        menu.OnHighlight([this](int tag) { highlights.push_back(tag); });
        ASSERT_EQ(menu.End(initial, kMenuTypeList, bar_width, 1, kText, kHot, kUnavail, kBar), 1);
    }
};

TEST_F(ListFixture, NavigationWrapsAndHomeEnd) {
    Build(3);
    k.term.PushKeys({kUp, kUp, kUp, kUp});  // 3 -> 2 -> 1 -> 0 -> Quit (wraps)
    k.term.PushCheck([&] { EXPECT_EQ(menu.CurrentTag(), 33); });
    k.term.PushKeys({kDown});
    k.term.PushCheck([&] { EXPECT_EQ(menu.CurrentTag(), 0); });
    k.term.PushKeys({kEnd});
    k.term.PushCheck([&] { EXPECT_EQ(menu.CurrentTag(), 33); });
    k.term.PushKeys({kHome, kLeft, kRight, kEsc});  // Left/Right do nothing in a list
    EXPECT_EQ(menu.Get(k.con), -1);
    EXPECT_EQ(highlights, (std::vector<int>{3, 2, 1, 0, 33, 0, 33, 0}));
    EXPECT_EQ(k.con.WindowCount(), 1);
}

TEST_F(ListFixture, HotCharactersThatAreNotLetters) {
    Build(0);
    struct Case {
        Key key;
        int tag;
    };
    const Case cases[] = {
        {KeyForChar('2'), 3}, {KeyForChar('+'), 4}, {kGreyMinus, 5},      {kCtrlEnter, 33},
        {kF10, 33},           {KeyForChar('s'), 0}, {KeyForChar('A'), 1},
    };
    for (const Case& c : cases) {
        k.term.PushKey(c.key);
        EXPECT_EQ(menu.Get(k.con), c.tag) << std::hex << c.key;
    }
    // Enter is not Ctrl+Enter, and keys without a character choose nothing.
    k.term.PushKeys({kF1, KeyForChar('z'), kEnter});
    EXPECT_EQ(menu.Get(k.con), 1);  // Get resumes on the item chosen last
}

TEST_F(ListFixture, BarWidthTextOffsetAndColours) {
    Build(0);
    k.term.PushCheck([&] {
        for (int c = 10; c <= 20; ++c) EXPECT_EQ(k.term.AttrAt(8, c), kBar) << c;
        EXPECT_EQ(k.term.AttrAt(8, 21), 0x71);  // past the bar: the interior
        EXPECT_EQ(k.Text(8, 10, 11), " SysOp     ");
        EXPECT_EQ(k.Text(9, 10, 11), " AsstSysOp ");
        EXPECT_EQ(k.term.AttrAt(9, 10), kText);
        EXPECT_EQ(k.term.AttrAt(9, 11), kHot);
        EXPECT_EQ(k.term.AttrAt(9, 12), kText);
        EXPECT_EQ(k.term.AttrAt(12, 11), kHot);  // a hot "+" at the text offset
    });
    k.term.PushKey(kEsc);
    EXPECT_EQ(menu.Get(k.con), -1);
}

TEST_F(ListFixture, UnavailableItemsAreSkippedAndCannotBeChosen) {
    Build(2, 11, kItemUnavailable);  // starts on the first available item instead
    k.term.PushCheck([&] {
        EXPECT_EQ(menu.CurrentTag(), 0);
        for (int c = 10; c <= 20; ++c) EXPECT_EQ(k.term.AttrAt(10, c), kUnavail) << c;
    });
    k.term.PushKeys({kDown, kDown});  // 0 -> 1 -> 3
    k.term.PushCheck([&] { EXPECT_EQ(menu.CurrentTag(), 3); });
    k.term.PushKeys({KeyForChar('c'), kEnter});  // its hot character does nothing
    EXPECT_EQ(menu.Get(k.con), 3);

    EXPECT_FALSE(menu.ItemAvailable(2));
    menu.SetItemAvailable(2, true);
    k.term.PushKeys({KeyForChar('c')});
    EXPECT_EQ(menu.Get(k.con), 2);
}

TEST_F(ListFixture, HotKeysRunWhileTheListWaitsAndMayChangeAnItem) {
    Build(5);
    int number = 1;
    k.con.SetHotKey(kRight, [&] {
        if (menu.CurrentTag() != 5) return;
        ++number;
        menu.SetItemText(5, "Extern 0" + std::to_string(number));
    });
    k.term.PushKeys({kRight, kRight});
    k.term.PushCheck([&] {
        EXPECT_EQ(k.Text(13, 11, 9), "Extern 03");
        EXPECT_EQ(k.term.AttrAt(13, 11), kBar);
    });
    k.term.PushKeys({kUp, kRight, kEnter});  // on another item the hot key changes nothing
    EXPECT_EQ(menu.Get(k.con), 4);
    EXPECT_EQ(number, 3);
}

TEST(MenuInActiveWindow, DrawsIntoItAndStaysDrawn) {
    Kit k;
    ASSERT_TRUE(k.con.OpenWindow(1, 4, 23, 74, 0, 0x1F, 0x1B));
    Menu bar;
    int opened = 0;
    bar.BeginInActiveWindow([&] { ++opened; });
    bar.Item(20, 1, "Edit", 'E', 1);
    bar.Item(20, 6, "Access", 'A', 2);
    bar.Item(20, 62, "BROWSE", 'B', 13);
    bar.End(13, kMenuTypeBar, 0, 0, 0x71, 0x79, 0x70, 0x4F);
    k.term.PushKeys({kLeft, kLeft, kEnter});  // BROWSE -> Access -> Edit
    EXPECT_EQ(bar.Get(k.con), 1);
    EXPECT_EQ(k.con.WindowCount(), 1);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(k.Text(22, 6, 11), "Edit Access");
    EXPECT_EQ(k.AttrAt(22, 6), 0x4F);  // the selection bar stays on the chosen item
    EXPECT_EQ(k.AttrAt(22, 11), 0x79);
    EXPECT_EQ(k.AttrAt(22, 67), 0x79);
    EXPECT_EQ(k.AttrAt(22, 68), 0x71);
}

TEST(MenuErrors, BadBuildsAndWindowsFailGet) {
    Kit k;
    ASSERT_TRUE(k.con.OpenWindow(0, 0, 24, 79, 0, 0x07, 0x07));
    {
        Menu m;  // a second Begin after an item without a pull-down
        m.Begin(2, 2, 6, 20, 0, 0x71, 0x71);
        m.Item(0, 0, "One", 'O', 1);
        EXPECT_EQ(m.Begin(3, 3, 5, 10, 0, 0x71, 0x71), 0);
        m.End(1, kMenuTypeList, 0, 0, kText, kHot, kUnavail, kBar);
        EXPECT_EQ(m.Get(k.con), -1);
        EXPECT_EQ(m.LastEnd(), MenuEnd::kError);
    }
    {
        Menu m;  // a pull-down item without its pull-down
        m.Begin(2, 2, 6, 20, 0, 0x71, 0x71);
        m.Item(0, 0, "One", 'O', 1, kItemHasPullDown);
        m.End(1, kMenuTypeBar, 0, 0, kText, kHot, kUnavail, kBar);
        EXPECT_EQ(m.Get(k.con), -1);
        EXPECT_EQ(m.LastEnd(), MenuEnd::kError);
    }
    {
        Menu m;  // a window off the screen
        const Screen before = k.con.screen();
        m.Begin(20, 2, 30, 20, 0, 0x71, 0x71);
        m.Item(0, 0, "One", 'O', 1);
        m.End(1, kMenuTypeList, 0, 0, kText, kHot, kUnavail, kBar);
        EXPECT_EQ(m.Get(k.con), -1);
        EXPECT_EQ(m.LastEnd(), MenuEnd::kError);
        EXPECT_TRUE(k.con.screen() == before);
    }
    {
        Menu m;  // a pull-down whose window cannot open: Get fails, windows closed
        m.Begin(2, 2, 4, 40, 0, 0x71, 0x71);
        m.Item(0, 1, "File", 'F', 1, kItemHasPullDown);
        m.Begin(4, 2, 30, 20, 0, 0x71, 0x71);
        m.Item(0, 0, "Pack", 'P', 31);
        m.End(31, kMenuTypePullDown, 0, 0, kText, kHot, kUnavail, kBar);
        m.End(1, kMenuTypeBar, 0, 0, kText, kHot, kUnavail, kBar);
        k.term.PushKey(kEnter);
        EXPECT_EQ(m.Get(k.con), -1);
        EXPECT_EQ(m.LastEnd(), MenuEnd::kError);
        EXPECT_EQ(k.con.WindowCount(), 1);
    }
}

}  // namespace
