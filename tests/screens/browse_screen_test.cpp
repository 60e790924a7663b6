// The browse screen through the scripted console: the page and highlight
// arithmetic of the 40-record cache, reads only when the page leaves the
// cache, the three layouts, the marks, the delete toggle, the level steps and
// the main menu's codes.
#include "editor/screens/browse_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit_browse_fixture.h"
#include "editor/shell/formatting.h"

namespace editbrowsetest {
namespace {

constexpr int kFirstRow = 3;  // window row of page row 0

class BrowseScreenTest : public ScreenTest {
  protected:
    // Name shown on a page row (layout 0, first 10 characters).
    std::string RowName(int page_row) const { return Text(kFirstRow + page_row, 2, 10); }
    // The page row that carries the highlight marks, or -1.
    int HighlightRow() const {
        int found = -1;
        for (int r = 0; r < kPageRows; ++r) {
            const bool left = Char(kFirstRow + r, 0) == 16;
            const bool right = Char(kFirstRow + r, 68) == 17;
            EXPECT_EQ(left, right) << "row " << r;
            if (left) {
                EXPECT_EQ(found, -1) << "two highlighted rows";
                found = r;
            }
        }
        return found;
    }
    // Expects page rows 0.. to show users first, first + 1, ... (named
    // "User n" or `prefix` n).
    void ExpectPage(int first, int rows, const std::string& prefix = "User ") const {
        for (int r = 0; r < rows; ++r)
            EXPECT_EQ(RowName(r), PadText(prefix + std::to_string(first + r), 10))
                << "page row " << r << "\n"
                << Dump();
    }
    void Leave() { Key(Ch('E')); }
};

std::vector<UserRecord> Renamed(int count) {
    auto users = NumberedUsers(count);
    for (int i = 0; i < count; ++i) SetField(users[i].name, "New " + std::to_string(i));
    return users;
}

TEST_F(BrowseScreenTest, TenRecordsListTenRowsAndEndHighlightsRowNine) {
    OpenBase(NumberedUsers(10));
    Check([this] {
        ExpectPage(0, 10);
        for (int r = 10; r < kPageRows; ++r) {
            EXPECT_EQ(Text(kFirstRow + r, 1, 67), std::string(67, ' ')) << r;
            EXPECT_EQ(AttrAt(kFirstRow + r, 2), 0x07) << "bands stay in the field colour";
            EXPECT_EQ(AttrAt(kFirstRow + r, 27), 0x1B);
        }
        EXPECT_EQ(HighlightRow(), 0);
        EXPECT_EQ(Text(0, 63, 5), "    9");
    });
    Key(console::kEnd);
    Check([this] {
        EXPECT_EQ(HighlightRow(), 9);
        EXPECT_EQ(state.current_position, 9);
        EXPECT_EQ(Text(0, 54, 5), "    9");
        ExpectPage(0, 10);
    });
    Leave();
    BrowseScreen(state, memory);
    EXPECT_EQ(state.main_loop_code, kLoopToEdit);
    EXPECT_EQ(state.current_position, 9) << "the edit screen shows the highlighted user";
}

TEST_F(BrowseScreenTest, PageDownFromEightyOfAHundred) {
    OpenBase(NumberedUsers(100), 80);
    BrowseView view(state, memory);
    Check([&] {
        EXPECT_EQ(HighlightRow(), 0);
        ExpectPage(80, 16);
        EXPECT_EQ(view.records_read(), 40);
        EXPECT_EQ(view.cache_start(), 60);
    });
    Key(console::kPgDn);
    Check([&] {
        EXPECT_EQ(state.current_position, 96);
        EXPECT_EQ(HighlightRow(), 12);
        ExpectPage(84, 16);
        EXPECT_EQ(Text(0, 54, 5), "   96");
        EXPECT_LE(view.records_read(), 80) << "a fill reads at most 40 records";
    });
    Leave();
    view.Run();
}

TEST_F(BrowseScreenTest, MovesStopAtBothEnds) {
    OpenBase(NumberedUsers(30));
    BrowseView view(state, memory);
    for (console::Key key : {console::kUp, console::kPgUp, Ch('-')}) {
        Key(key);
        Check([&] {
            EXPECT_EQ(state.current_position, 0);
            EXPECT_EQ(HighlightRow(), 0);
        });
    }
    Key(console::kEnd);
    Check([&] {
        EXPECT_EQ(state.current_position, 29);
        EXPECT_EQ(HighlightRow(), 15);
        ExpectPage(14, 16);
    });
    for (console::Key key : {console::kDown, console::kPgDn, Ch('+')}) {
        Key(key);
        Check([&] {
            EXPECT_EQ(state.current_position, 29);
            EXPECT_EQ(HighlightRow(), 15);
        });
    }
    // PgUp to 13 keeps the highlight row 15 only until the page would start
    // above record 0: the page is placed at the top and the highlight follows.
    Key(console::kPgUp);
    Check([&] {
        EXPECT_EQ(state.current_position, 13);
        EXPECT_EQ(HighlightRow(), 13);
        ExpectPage(0, 16);
    });
    Key(console::kHome);
    Check([&] {
        EXPECT_EQ(state.current_position, 0);
        EXPECT_EQ(HighlightRow(), 0);
        ExpectPage(0, 16);
    });
    Leave();
    view.Run();
    // Thirty records fit in the cache: read at the opening, and again only by
    // the PgUp whose page would have started above it.
    EXPECT_EQ(view.records_read(), 60);
    EXPECT_TRUE(term.Tones().empty());
}

TEST_F(BrowseScreenTest, MovesInsideTheCacheReadNothing) {
    OpenBase(NumberedUsers(200));
    BrowseView view(state, memory);
    Check([&] { EXPECT_EQ(view.records_read(), 40); });
    // The file changes behind the screen: what is cached stays on the page
    // until the page leaves the cache.
    Check([&] { RewriteBase(Renamed(200)); });
    for (int i = 0; i < 20; ++i) Key(console::kDown);
    Check([&] {
        EXPECT_EQ(state.current_position, 20);
        EXPECT_EQ(HighlightRow(), 15);
        ExpectPage(5, 16);
        EXPECT_EQ(view.records_read(), 40);
    });
    Key(console::kPgDn);  // to 36: page 21..36, still inside the cache
    Check([&] {
        ExpectPage(21, 16);
        EXPECT_EQ(view.records_read(), 40);
    });
    Key(console::kPgDn);  // to 52: the page leaves the cache
    Check([&] {
        EXPECT_EQ(state.current_position, 52);
        ExpectPage(37, 16, "New ");
        EXPECT_EQ(view.records_read(), 80);
        EXPECT_EQ(view.cache_start(), 25);
    });
    Leave();
    view.Run();
}

TEST_F(BrowseScreenTest, LayoutsCycleWithTabAndShiftTab) {
    auto users = NumberedUsers(3);
    UserRecord& u = users[1];
    SetField(u.city, "A very long city name indeed");
    SetField(u.phone, "(09) 123-4567");
    SetField(u.message_area, "MUFFIN");
    SetField(u.file_area, "FILES");
    SetField(u.password, "secret");
    u.protocol = 4;
    u.compressor = 7;
    u.expiry_flags = kExpireByTime;
    u.access_level = 8;
    u.calls = 321;
    u.last_call.date = PackDate(1993, 11, 2);
    u.last_call.time = PackTime(8, 5, 4);
    u.upload_kb = 11;
    u.download_kb = 222;
    u.credit = 3333;
    u.debit = 44;
    OpenBase(users, 1);
    const int row = kFirstRow + 1;
    Check([&] {
        EXPECT_EQ(Text(2, 2, 65),
                  "Name                       City                  Privilege  Calls");
        EXPECT_EQ(Text(row, 2, 65),
                  "User 1                     A very long city nam  AsstSysOp    321");
        EXPECT_EQ(AttrAt(row, 27), 0x1B);
        EXPECT_EQ(AttrAt(row, 29), 0x07);
    });
    Key(console::kTab);
    Check([&] {
        EXPECT_EQ(memory.browse_layout, 1);
        EXPECT_EQ(Text(2, 2, 65),
                  "Xpiry  Phone           Msg. Area  File Area  File Tran  File Comp");
        EXPECT_EQ(Text(row, 2, 65),
                  "Time   (09) 123-4567   MUFFIN     FILES      Extern 05  7  ARJ   ");
        EXPECT_EQ(Text(row - 1, 2, 4), "None");
    });
    Key(console::kTab);
    Check([&] {
        EXPECT_EQ(Text(2, 2, 65),
                  "Password         Last Call Date     UpLoad  DnLoad  Credit  Debit");
        EXPECT_EQ(Text(row, 2, 65),
                  "***************  02-11-93 08:05:04      11     222    3333     44");
    });
    Key(console::kTab);
    Check([&] { EXPECT_EQ(memory.browse_layout, 0); });
    Key(console::kShiftTab);
    Check([&] { EXPECT_EQ(memory.browse_layout, 2); });
    Leave();
    BrowseScreen(state, memory);
    // The layout is kept for the next visit.
    Check([&] { EXPECT_EQ(Text(2, 2, 8), "Password"); });
    Leave();
    BrowseScreen(state, memory);
}

TEST_F(BrowseScreenTest, WideTotalsLeaveNothingInTheGapsWhenThePageScrolls) {
    auto users = NumberedUsers(20);
    users[0].upload_kb = 4182917;
    users[0].download_kb = 7654321;
    memory.browse_layout = 2;
    OpenBase(users);
    const int row = kFirstRow;
    Check([&] { EXPECT_EQ(Text(row, 38, 16), "4182917 7654321 "); });
    Key(console::kEnd);  // page row 0 now shows user 4
    Check([&] {
        EXPECT_EQ(Text(row, 38, 16), "     0       0  ") << Dump();
        EXPECT_EQ(AttrAt(row, 44), 0x1B);
        EXPECT_EQ(AttrAt(row, 52), 0x1B);
    });
    Leave();
    BrowseScreen(state, memory);
}

TEST_F(BrowseScreenTest, MarksAndHeaderStatus) {
    auto users = NumberedUsers(5);
    users[1].status_flags = kStatusPermanent;
    users[2].status_flags = kStatusDeleted;
    users[3].status_flags = kStatusDeleted | kStatusPermanent;
    users[4].description_offset = 2;
    OpenBase(users);
    Check([&] {
        const std::uint8_t want[] = {' ', 7, 4, 7, ' '};
        for (int r = 0; r < 5; ++r) {
            EXPECT_EQ(Char(kFirstRow + r, 1), want[r]) << r;
            EXPECT_EQ(AttrAt(kFirstRow + r, 1), 0x1E);
            EXPECT_EQ(Char(kFirstRow + r, 67), r == 4 ? 7 : ' ') << r;
        }
        EXPECT_EQ(Text(0, 8, 9), "         ");
        EXPECT_EQ(AttrAt(0, 8), 0x0C);
    });
    Key(console::kDown);
    Key(console::kDown);
    Key(console::kDown);
    Check([&] {
        EXPECT_EQ(Text(0, 8, 9), "PERMANENT");
        EXPECT_EQ(Text(0, 19, 7), "DELETED");
        EXPECT_EQ(HighlightRow(), 3);
        EXPECT_EQ(AttrAt(kFirstRow + 3, 0), 0x1B);
    });
    Leave();
    BrowseScreen(state, memory);
}

TEST_F(BrowseScreenTest, DeleteToggleRules) {
    auto users = NumberedUsers(4);
    users[1].access_level = 10;
    users[2].status_flags = kStatusPermanent;
    OpenBase(users);
    auto box_then = [&](bool shown) {
        Check([this, shown] {
            EXPECT_EQ(term.RowText(18).find("ERR 1001: Suicidal Sysop.") != std::string::npos,
                      shown);
        });
        if (shown) Key(console::kEnter);
    };
    Key(console::kDel);  // record 0
    box_then(true);
    Key(console::kDown);
    Key(console::kDel);  // a SysOp
    box_then(true);
    Key(console::kDown);
    Key(console::kDel);  // permanent: nothing at all
    box_then(false);
    Key(console::kDown);
    Key(console::kDel);  // marked deleted, shown at once
    Check([this] {
        EXPECT_EQ(Text(0, 19, 7), "DELETED");
        EXPECT_EQ(Char(kFirstRow + 3, 1), 4);
    });
    Key(Ch('D'));  // the bar item: cleared again... and once more
    Key(Ch('D'));
    Leave();
    BrowseScreen(state, memory);
    EXPECT_EQ(OnDisk(0).status_flags, 0);
    EXPECT_EQ(OnDisk(1).status_flags, 0);
    EXPECT_EQ(OnDisk(2).status_flags, kStatusPermanent);
    EXPECT_EQ(OnDisk(3).status_flags, kStatusDeleted);
    EXPECT_EQ(ToneFrequencies(), (std::vector<int>{268, 268, 402, 402, 402}));
}

TEST_F(BrowseScreenTest, LevelStepsAreWrittenAndShown) {
    auto users = NumberedUsers(4);
    users[0].access_level = 2;
    users[1].access_level = 10;
    users[2].access_level = 9;
    users[3].access_level = 11;
    OpenBase(users);
    Key(Ch('<'));
    Check([this] { EXPECT_EQ(Text(kFirstRow, 51, 9), "Limited  "); });
    Key(console::kDown);
    Key(Ch('>'));  // SysOp: no step up
    Key(console::kDown);
    Key(Ch('>'));  // a level outside the table steps up to Twit
    Check([this] { EXPECT_EQ(Text(kFirstRow + 2, 51, 9), "Twit     "); });
    Key(console::kDown);
    Key(Ch('<'));  // Hidden: no step down
    Leave();
    BrowseScreen(state, memory);
    EXPECT_EQ(OnDisk(0).access_level, 1);
    EXPECT_EQ(OnDisk(1).access_level, 10);
    EXPECT_EQ(OnDisk(2).access_level, -2);
    EXPECT_EQ(OnDisk(3).access_level, 11);
    EXPECT_EQ(ToneFrequencies(), (std::vector<int>{402, 402}));
}

TEST_F(BrowseScreenTest, GlobalOperationRereadsAndPasswordToggleWaits) {
    auto users = NumberedUsers(3);
    SetField(users[0].password, "hunter2");
    OpenBase(users);
    memory.browse_layout = 2;
    state.menu_actions.global_delete = [this](EditorState& s) {
        RewriteBase(Renamed(3));
        s.main_loop_code = kLoopGlobalDone;
    };
    Check([this] {
        EXPECT_EQ(Text(kFirstRow, 2, 15), "***************");
        EXPECT_EQ(state.files.slot(kUserSlot).buffering, 1) << "File Order reads buffered";
    });
    // Hide PassWrd (code 7): the page keeps the stars until it is redrawn.
    Keys({console::kEsc, Ch('C'), Ch('H'), console::kEsc, console::kEsc});
    Check([this] { EXPECT_EQ(Text(kFirstRow, 2, 15), "***************"); });
    Keys({console::kTab, console::kTab, console::kTab});
    Check([this] { EXPECT_EQ(Text(kFirstRow, 2, 15), "hunter2        "); });
    // Global Delete (code 9): the page is read again from the file.
    Keys({console::kTab, console::kEsc, Ch('G'), Ch('G'), console::kEsc, console::kEsc});
    Check([this] { EXPECT_EQ(Text(kFirstRow + 2, 2, 6), "New 2 "); });
    Leave();
    BrowseScreen(state, memory);
    EXPECT_EQ(state.files.slot(kUserSlot).buffering, 0);
}

}  // namespace
}  // namespace editbrowsetest
