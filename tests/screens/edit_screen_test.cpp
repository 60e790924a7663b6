// The edit screen through the scripted console: every cell of the window for a
// rich record, both lower panels, navigation at the ends, the Del and Prm
// toggles, the level steps, the Alt key toggles, and the main menu's codes.
#include "editor/screens/edit_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "edit_browse_fixture.h"
#include "editor/shell/formatting.h"
#include "userbase/descriptions.h"

namespace editbrowsetest {
namespace {

using console::Attr;

// The size of the record window's interior in cells. With kTop 2 and kLeft 5 it covers screen rows
// 2 to 22 and columns 5 to 73, so the frame stands at columns 4 and 74.
constexpr int kRows = 21;
constexpr int kCols = 69;

// An expected text (code page 437 bytes) at an interior position.
struct Expect {
    // Row and column count from the interior's corner; Char and AttrAt add kTop and kLeft.
    int row;
    int col;
    // One byte is one cell here, which is why the line characters are written as code page 437
    // bytes and not as UTF-8.
    std::string text;
    // A text mode attribute: background colour in the high four bits, foreground in the low four,
    // so 0x1F is bright white on blue.
    Attr attr;
};

// A count of zero or less gives an empty string.
std::string Repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}
// Fills up with blanks to n cells, and would cut a longer text to n. The blanks matter because a
// field's empty cells carry the field's colour, not the label colour the grid starts with.
std::string Pad(std::string_view s, std::size_t n) {
    std::string out(s);
    out.resize(n, ' ');
    return out;
}

// Tests queue keys and checks first and then call RunAndLeave, which runs the screen over that
// script. A check therefore sees the screen as it stands after the keys queued before it, and
// whatever it captures by reference must still exist when RunAndLeave is called.
class EditScreenTest : public ScreenTest {
  protected:
    // Compares every interior cell of the window with a grid that is blank in
    // the label colour except for the expected texts.
    void ExpectWindow(const std::vector<Expect>& table) {
        // The grid holds a character and an attribute for each cell. Cells that no entry names are
        // compared too, so a leftover character or a wrong colour on a blank also fails.
        std::array<std::array<std::pair<std::uint8_t, Attr>, kCols>, kRows> grid;
        for (auto& row : grid) row.fill({' ', 0x1B});
        // Entries are laid down in table order and a later one overwrites an earlier one. That is
        // how "PassWord:" at column 44 gets its W at column 48 in another colour. The indexes are
        // not checked, so a text must end within the 69 columns of its row.
        for (const Expect& e : table)
            for (std::size_t i = 0; i < e.text.size(); ++i)
                grid[static_cast<std::size_t>(e.row)][static_cast<std::size_t>(e.col) + i] = {
                    static_cast<std::uint8_t>(e.text[i]), e.attr};
        std::string wrong;
        // Counts all the wrong cells, while the message lists the first 20 of them, so a shifted
        // window stays readable in the test output.
        int count = 0;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) {
                // A structured binding over the pair: ch is the code page 437 byte wanted and attr
                // its colour. A cell counts as right when both agree.
                const auto [ch, attr] =
                    grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
                if (Char(r, c) == ch && AttrAt(r, c) == attr) continue;
                if (++count <= 20)
                    wrong += "  " + std::to_string(r) + "," + std::to_string(c) + ": want '" +
                             std::string(1, static_cast<char>(ch)) + "' " + std::to_string(attr) +
                             ", got '" + std::string(1, static_cast<char>(Char(r, c))) + "' " +
                             std::to_string(AttrAt(r, c)) + "\n";
            }
        // One assertion for the whole window, with the list of differences and the screen itself
        // as the message.
        EXPECT_EQ(count, 0) << wrong << Dump();
    }

    // Runs the screen and leaves it through BROWSE after the queued keys.
    void RunAndLeave() {
        // B must be the last key of the script: it picks BROWSE on the bar, which ends EditScreen
        // with kLoopToBrowse. Nothing queued earlier has been played until the call below.
        Key(Ch('B'));
        EditScreen(state, memory);
        EXPECT_EQ(state.main_loop_code, kLoopToBrowse);
    }
};

// A user whose values differ from the defaults of MakeUser, so that a field which is not drawn, or
// is drawn from the wrong member, shows up. CommonCells and the panel tables spell out how these
// values look; a change here needs the same change there.
UserRecord RichUser() {
    UserRecord u = MakeUser("Johanna Virtanen", 5);
    SetField(u.city, "Tampere, Finland");
    SetField(u.alias, "Jovi");
    SetField(u.phone, "(03) 555-1234");
    SetField(u.password, "secret");
    // Doubles as the owner number of the user's description: the descriptions test adds its text
    // with owner 7 to match.
    u.lastread_number = 7;
    u.calls = 1234;
    u.help_level = 2;
    u.video_mode = 1;
    u.nulls = 3;
    // Bits set in both flag bytes give a mixture of YES and NO in the flag cells, so two flags
    // exchanged with each other can be noticed.
    u.flags1 = 0x01 | 0x08 | 0x20;
    u.flags2 = 0x08 | 0x02 | 0x80;
    u.minutes_today = 42;
    u.status_flags = kStatusPermanent;
    u.screen_width = 80;
    u.screen_length = 24;
    u.credit = 500;
    u.debit = 25;
    // Expiry by date with demotion fills four places: "Date", the date 15-03-96, the action
    // "Demote" and, from the demote level 1, "Limited".
    u.expiry_flags = kExpireByDate | kExpireDemote;
    u.expiry_date.date = PackDate(1996, 3, 15);
    u.expiry_demote_level = 1;
    u.last_call.date = PackDate(1992, 3, 15);
    u.last_call.time = PackTime(13, 45, 30);
    // Bits 0 and 8. The key row has the digits 1 to 8 for bits 0 to 7 and letters from A for bit 8
    // on, so this shows as a 1 in the first cell and an A in the ninth.
    u.keys = 0x00000101;
    u.language = 1;
    u.protocol = 250;
    u.upload_kb = 1500;
    u.download_kb = 3200;
    u.download_kb_today = 120;
    SetField(u.message_area, "MUFFIN");
    SetField(u.file_area, "UPLOADS");
    u.compressor = 3;
    return u;
}

// Both are single bytes as CharAt returns them. Text returns UTF-8, so comparisons through Text
// need the UTF-8 form of a line character instead.
const std::string kH = "\xC4";  // horizontal line
const std::string kV = "\xB3";  // vertical line

// The parts of the window that do not depend on the lower panel.
std::vector<Expect> CommonCells() {
    // One bracket is 1 + 6 + 1 = 8 cells wide and spans eight keys. Four of them cover columns 24
    // to 55, exactly above the 32 key cells of row 18. In the table below, entries that recolour
    // or fill part of a longer text, such as the hot letters or the record number inside "Record
    // of", have to come after that text.
    const std::string bracket = "\xDA" + Repeat(kH, 6) + "\xBF";
    return {
        {0, 1, "Tarvo", 0x1F},
        {0, 8, "PERMANENT", 0x0C},
        {0, 19, "       ", 0x0C},
        {0, 28, "Index", 0x1E},
        {0, 34, "File Order ", 0x0C},
        {0, 47, "Record       of", 0x1E},
        {0, 54, "    3", 0x07},
        {0, 63, "    4", 0x07},
        {1, 0, Repeat(kH, 69), 0x1F},
        {2, 1, "Name :", 0x1B},
        {2, 7, Pad("Johanna Virtanen", 35), 0x07},
        {2, 44, "PassWord:", 0x1B},
        {2, 48, "W", 0x1E},
        {2, 53, "***************", 0x07},
        {4, 34, "Nerd:", 0x1B},
        {4, 39, "YES", 0x07},
        {5, 1, "City :", 0x1B},
        {5, 7, Pad("Tampere, Finland", 35), 0x07},
        {5, 43, "   ", 0x0C},
        {5, 48, "Phone:", 0x1B},
        {5, 54, "(03) 555-1234 ", 0x07},
        {7, 1, "Alias:", 0x1B},
        {7, 7, Pad("Jovi", 20), 0x07},
        {7, 28, "LCall:", 0x1B},
        {7, 34, "15-03-92", 0x07},
        {7, 43, "13:45:30", 0x07},
        {7, 52, "Access:", 0x1B},
        {7, 59, "Favored  ", 0x07},
        {8, 0, Repeat(kH, 57) + "\xC2" + Repeat(kH, 11), 0x1F},
        {9, 1, "Calls:", 0x1B},
        {9, 7, " 1234", 0x07},
        {9, 14, "Credit:", 0x1B},
        {9, 21, "   500", 0x07},
        {9, 29, "Debit:", 0x1B},
        {9, 35, "    25", 0x07},
        {9, 43, "Lang:", 0x1B},
        {9, 48, "Two     ", 0x07},
        {9, 59, "MaxEd:", 0x1B},
        {9, 65, " NO", 0x07},
        {10, 59, "FScnR:", 0x1B},
        {10, 65, " NO", 0x07},
        {11, 59, "Hot K:", 0x1B},
        {11, 65, "YES", 0x07},
        {12, 59, "IBMch:", 0x1B},
        {12, 65, "YES", 0x07},
        {13, 59, "More :", 0x1B},
        {13, 65, " NO", 0x07},
        {14, 59, "Tabs :", 0x1B},
        {14, 65, "YES", 0x07},
        {15, 59, "Ulstd:", 0x1B},
        {15, 65, "YES", 0x07},
        {16, 59, "ChAvl:", 0x1B},
        {16, 65, "YES", 0x07},
        {17, 59, "UsdMx:", 0x1B},
        {17, 65, " NO", 0x07},
        {18, 59, "BadLg:", 0x1B},
        {18, 65, " NO", 0x07},
        {9, 57, kV, 0x1F},
        {10, 57, kV, 0x1F},
        {11, 57, kV, 0x1F},
        {12, 57, kV, 0x1F},
        {13, 57, kV, 0x1F},
        {14, 57, kV, 0x1F},
        {15, 57, kV, 0x1F},
        {16, 57, kV, 0x1F},
        {17, 57, kV, 0x1F},
        {18, 57, kV, 0x1F},
        {15, 22, "Action:", 0x1B},
        {15, 29, "Demote   ", 0x07},
        {16, 1, "EXpiry:", 0x1B},
        {16, 2, "X", 0x1E},
        {16, 8, "Date", 0x07},
        {16, 13, "15-03-96", 0x07},
        {16, 22, "Demote:", 0x1B},
        {16, 29, "Limited  ", 0x07},
        {16, 49, "Cls:", 0x1B},
        {16, 53, "YES", 0x07},
        {17, 24, Repeat(bracket, 4), 0x1B},
        {18, 1, "ANSI    ", 0x07},
        {18, 10, "EXPERT  ", 0x07},
        {18, 19, "K", 0x1E},
        {18, 20, "eys:", 0x1B},
        {18, 24, "1.......A.......................", 0x07},
        // The vertical line at column 57 ends on the bottom line and joins it.
        {19, 0, Repeat(kH, 57) + "\xC1" + Repeat(kH, 11), 0x1F},
        // The bar waiting on BROWSE: its text, the hot letters, the selection.
        {20, 0, " Edit Access Lang Tran Comp Video Help Flag Prm Del Upgd Srch BROWSE ", 0x71},
        {20, 1, "E", 0x79},
        {20, 6, "A", 0x79},
        {20, 13, "L", 0x79},
        {20, 18, "T", 0x79},
        {20, 23, "C", 0x79},
        {20, 28, "V", 0x79},
        {20, 34, "H", 0x79},
        {20, 39, "F", 0x79},
        {20, 44, "P", 0x79},
        {20, 48, "D", 0x79},
        {20, 52, "U", 0x79},
        {20, 57, "S", 0x79},
        {20, 62, "BROWSE", 0x4F},
    };
}

// CommonCells relies on this layout: position 3 in a file of five shows as record 3 of 4, since
// the second number is the last position and not the count.
std::vector<UserRecord> FiveWithRichAt3() {
    auto users = NumberedUsers(5);
    users[3] = RichUser();
    return users;
}

TEST_F(EditScreenTest, ShowsEveryFieldOfARichRecordWithTheAreasPanel) {
    // The base is opened with the rich user current. The descriptions setting keeps its default,
    // which brings up the areas panel.
    OpenBase(FiveWithRichAt3(), 3);
    std::vector<Expect> table = CommonCells();
    // The cells of the lower panel alone, interior rows 11 to 14. Together with CommonCells they
    // account for everything in the window that is not a blank in the label colour.
    const std::vector<Expect> panel = {
        {11, 1, "Msg. Area:", 0x1B}, {11, 11, "MUFFIN   ", 0x07},  {11, 22, "Dnlds Today:", 0x1B},
        {11, 34, "   120", 0x07},    {11, 42, "TimeToday:", 0x1B}, {11, 52, "  42", 0x07},
        {12, 1, "File Area:", 0x1B}, {12, 11, "UPLOADS  ", 0x07},  {12, 22, "Total Dnlds:", 0x1B},
        {12, 34, "  3200", 0x07},    {12, 42, "Scrn Wdth:", 0x1B}, {12, 52, "  80", 0x07},
        {13, 1, "File Tran:", 0x1B}, {13, 11, "Zmodem   ", 0x07},  {13, 22, "Total Uplds:", 0x1B},
        {13, 34, "  1500", 0x07},    {13, 42, "Scrn Lgth:", 0x1B}, {13, 52, "  24", 0x07},
        {14, 1, "File Comp:", 0x1B}, {14, 11, "3  ZIP   ", 0x07},  {14, 42, "Nulls    :", 0x1B},
        {14, 52, "   3", 0x07},
    };
    table.insert(table.end(), panel.begin(), panel.end());
    // The check holds a reference to table and runs inside RunAndLeave, while table is still in
    // scope.
    Check([&] { ExpectWindow(table); });
    RunAndLeave();
    // The window's frame: the lines join the border.
    EXPECT_EQ(term.CharAt(3, 4), 0xC3);
    // Screen row 3 is interior row 1, the line under the title row. Columns 4 and 74 lie just
    // outside the interior, where ExpectWindow does not look.
    EXPECT_EQ(term.CharAt(3, 74), 0xB4);
    // A record written sounds a tone of 402, so an empty tone list shows that no save took place.
    EXPECT_TRUE(term.Tones().empty()) << "showing a user writes nothing";
}

TEST_F(EditScreenTest, DescriptionsPanelShowsThreeLinesAndTabSwitchesPanels) {
    // Three lines of 55 cells take this as 55, 55 and 10 characters, so the last line also shows
    // how the rest of a line is filled.
    const std::string text = Repeat("abcdefghij", 12);  // 120 characters
    std::int32_t offset = 0;
    {
        // The block ends this object before EditScreen works on the same USER.EXT through
        // state.descriptions.
        DescriptionsFile ext(DescriptionVariant::kEditor);
        ASSERT_EQ(ext.OpenDescriptions(dir.dir()), 1);
        // The second argument is the owner. It has to equal the lastread number of the user
        // pointing at the record, or the text is not shown.
        offset = ext.AddDescription(text, 7);
        // A user record with offset 0 has no description, so 0 cannot stand for an added one.
        ASSERT_NE(offset, 0);
    }
    auto users = FiveWithRichAt3();
    users[3].description_offset = offset;
    OpenBase(users, 3);
    state.config.record.descriptions = 1;
    state.options.lastread_debug = 1;

    std::vector<Expect> table = CommonCells();
    // The mark at row 5, column 43 is the one common cell group that depends on the description:
    // blank without one, EXT with one.
    for (Expect& e : table)
        if (e.row == 5 && e.col == 43) e.text = "EXT";
    const std::vector<Expect> panel = {
        {11, 1, text.substr(0, 55), 0x07},
        {12, 1, text.substr(55, 55), 0x07},
        {13, 1, Pad(text.substr(110), 55), 0x07},
        {14, 1, "Description", 0x1B},
        {14, 42, "LastRead:", 0x1B},
        {14, 51, "    7", 0x17},
    };
    table.insert(table.end(), panel.begin(), panel.end());
    Check([&] { ExpectWindow(table); });
    // Tab: the areas panel, USER.EXT closed; Tab again: the description.
    Key(console::kTab);
    // Besides the new panel's texts this looks at the setting, at the closed file and at the
    // margin cell in column 0, which must be back in the label colour.
    Check([&] {
        EXPECT_EQ(state.config.record.descriptions, 0);
        EXPECT_FALSE(state.descriptions.IsOpen());
        EXPECT_EQ(Text(11, 1, 10), "Msg. Area:");
        EXPECT_EQ(Text(11, 11, 9), "MUFFIN   ");
        EXPECT_EQ(Text(14, 1, 10), "File Comp:");
        EXPECT_EQ(AttrAt(14, 0), 0x1B);
    });
    Key(console::kTab);
    // Comparing the whole window again proves that the areas panel left no character or colour
    // behind.
    Check([&] { ExpectWindow(table); });
    RunAndLeave();
    // Were the change flag set, leaving the program would offer to save the configuration because
    // of a mere change of view.
    EXPECT_EQ(state.config.config_changed, 0) << "Tab is not a configuration change";
}

TEST_F(EditScreenTest, ForeignDescriptionIsNotShown) {
    std::int32_t offset = 0;
    {
        DescriptionsFile ext(DescriptionVariant::kEditor);
        ASSERT_EQ(ext.OpenDescriptions(dir.dir()), 1);
        // Owner 99 matches neither user; NumberedUsers gives user 1 the lastread number 1.
        offset = ext.AddDescription("Somebody else's words", 99);
    }
    auto users = NumberedUsers(2);
    users[1].description_offset = offset;
    OpenBase(users, 1);
    state.config.record.descriptions = 1;
    Check([&] {
        // EXT follows from the offset in the user record alone, so it is shown even though the
        // owner does not match and the text lines stay blank.
        EXPECT_EQ(Text(5, 43, 3), "EXT");
        EXPECT_EQ(Text(11, 1, 55), std::string(55, ' '));
    });
    RunAndLeave();
}

TEST_F(EditScreenTest, NavigationStopsAtBothEnds) {
    OpenBase(NumberedUsers(3));
    // Queues a check for a position. The number is captured by value because the check runs long
    // after this call has returned. The four blanks put before it fit one-digit positions only.
    auto shows = [&](int position) {
        Check([this, position] {
            EXPECT_EQ(state.current_position, position);
            EXPECT_EQ(Text(2, 7, 6), "User " + std::to_string(position)) << Dump();
            EXPECT_EQ(Text(0, 54, 5), "    " + std::to_string(position));
        });
    };
    shows(0);
    Key(console::kUp);
    shows(0);
    Key(console::kDown);
    shows(1);
    Key(Ch('+'));
    shows(2);
    // Already at position 2, the last of three, so this key must neither move on nor wrap round to
    // the first.
    Key(console::kDown);
    shows(2);
    Key(Ch('-'));
    shows(1);
    Key(console::kHome);
    shows(0);
    Key(console::kEnd);
    shows(2);
    RunAndLeave();
    EXPECT_TRUE(term.Tones().empty()) << "moving writes nothing";
}

TEST_F(EditScreenTest, OneRecordFileStaysOnPositionZero) {
    OpenBase(NumberedUsers(1));
    const auto before = FileBytes();
    // End, Down, Up and Home each have to leave position 0 alone, and the last position shown is 0
    // as well, one less than the count of one.
    for (console::Key key : {console::kEnd, console::kDown, console::kUp, console::kHome}) {
        Key(key);
        Check([this] {
            EXPECT_EQ(state.current_position, 0);
            EXPECT_EQ(Text(2, 7, 6), "User 0");
            EXPECT_EQ(Text(0, 63, 5), "    0");
        });
    }
    RunAndLeave();
    EXPECT_EQ(FileBytes(), before);
}

TEST_F(EditScreenTest, DeletedAndPermanentToggles) {
    struct Case {
        const char* what;
        // The record the key acts on. Position 0 matters by itself: Del is refused there even at
        // level 2.
        int position;
        int level;
        // The status bits before the key; want holds those expected on disk afterwards.
        std::uint16_t status;
        console::Key key;
        std::uint16_t want;
        // True when the key must bring up the error box and leave the record unwritten.
        bool refused;
    };
    const console::Key del = console::kDel, bar_del = Ch('D'), prm = Ch('P');
    // Setting one mark clears the other: Del turns permanent into deleted and Prm turns deleted
    // into permanent. Clearing a mark leaves the other alone, so Del on a user with both leaves
    // permanent. Record 0 and level 10 refuse Del, by key or by bar, while Prm is allowed on
    // record 0.
    const Case cases[] = {
        {"Del on record 0", 0, 2, 0, del, 0, true},
        {"Del on a SysOp", 1, 10, 0, del, 0, true},
        {"bar Del on a SysOp", 1, 10, 0, bar_del, 0, true},
        {"Del marks deleted", 1, 2, 0, del, kStatusDeleted, false},
        {"bar Del clears deleted", 1, 2, kStatusDeleted, bar_del, 0, false},
        {"Del on a permanent user", 1, 2, kStatusPermanent, del, kStatusDeleted, false},
        {"Del on deleted and permanent", 1, 2, kStatusDeleted | kStatusPermanent, del,
         kStatusPermanent, false},
        {"Prm on record 0", 0, 10, 0, prm, kStatusPermanent, false},
        {"Prm on a deleted user", 1, 2, kStatusDeleted, prm, kStatusPermanent, false},
        {"Prm clears permanent", 1, 2, kStatusPermanent, prm, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir case_dir;
        auto users = NumberedUsers(3);
        users[static_cast<std::size_t>(c.position)].access_level =
            static_cast<std::int16_t>(c.level);
        users[static_cast<std::size_t>(c.position)].status_flags = c.status;
        // A fresh screen state on this case's own base.
        console::ScriptedTerminal t;
        // Terminal, console and state refer to one another in this order, so they must be declared
        // in it. The steps below repeat OpenBase, which works on the fixture's own state and
        // directory and so cannot be used here.
        console::Console k(t);
        EditorState s(k);
        ConfigSetDefaults(s.config.record);
        testsupport::WriteFileBytes(case_dir / "USER.BBS", Bytes(users));
        ASSERT_EQ(s.files.DefineRecordFile(kUserSlot, case_dir.dir(), "USER.BBS", true), 1);
        ASSERT_EQ(s.files.OpenRecordFile(kUserSlot, 2, 0), 1);
        ASSERT_EQ(s.files.ReadHeader(kUserSlot), 1);
        ASSERT_EQ(s.files.AllocRecordBuffer(kUserSlot, s.current_record), 1);
        s.current_position = c.position;
        RecordScreensMemory m;

        t.PushKey(c.key);
        bool box_seen = false;
        // Runs right after the key, while a refused Del still has its box on the screen waiting.
        t.PushCheck([&] {
            box_seen = t.RowText(18).find("ERR 1001: Suicidal Sysop.") != std::string::npos;
        });
        // Queued for refused cases alone: with no box to end, the Enter would go to the edit
        // screen itself.
        if (c.refused) t.PushKey(console::kEnter);  // ends the error box's wait
        t.PushCheck([&] {
            // Screen row 2 is interior row 0, the title row that carries both marks.
            const std::string row0 = t.RowText(2);
            EXPECT_EQ(row0.find("PERMANENT") != std::string::npos, (c.want & kStatusPermanent) != 0)
                << row0;
            EXPECT_EQ(row0.find("DELETED") != std::string::npos, (c.want & kStatusDeleted) != 0)
                << row0;
        });
        t.PushKey(Ch('B'));
        EditScreen(s, m);
        EXPECT_EQ(box_seen, c.refused);
        // Read back from the file and not from the record buffer, so a change that stayed in
        // memory would fail. Records lie one after another from the start of the file.
        UserRecord on_disk;
        const auto bytes = testsupport::ReadFileBytes(case_dir / "USER.BBS");
        std::memcpy(&on_disk, bytes.data() + c.position * sizeof on_disk, sizeof on_disk);
        EXPECT_EQ(on_disk.status_flags, c.want);
        std::vector<int> tones;
        for (const auto& tone : t.Tones()) tones.push_back(tone.frequency);
        // A refusal sounds 268 without the 402 of a save, and an accepted toggle sounds 402 once.
        EXPECT_EQ(tones, c.refused ? std::vector<int>{268} : std::vector<int>{402});
    }
}

TEST_F(EditScreenTest, LevelStepsFollowTheAccessTable) {
    struct Case {
        int level;
        char key;
        int want;
    };
    // The steps follow a table order and not the numbers: 8 and 10 are neighbours, 9 and 11 both
    // step up to -2, and -2 steps down to 11. In three cases, 11 and 9 downwards and 10 upwards,
    // the level stays as it is.
    const Case cases[] = {
        {2, '<', 1},  {10, '<', 8},  {-2, '<', 11}, {11, '<', 11}, {9, '<', 9},
        {8, '>', 10}, {10, '>', 10}, {0, '>', 1},   {9, '>', -2},  {11, '>', -2},
    };
    // One user for each case, so that one run of the screen walks through them all with Down in
    // between.
    auto users = NumberedUsers(static_cast<int>(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        users[i].access_level = static_cast<std::int16_t>(cases[i].level);
    OpenBase(users);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // A copy, captured by value below, because the check runs after this loop has ended.
        const Case c = cases[i];
        if (i > 0) Key(console::kDown);
        Key(Ch(c.key));
        Check([this, c] {
            EXPECT_EQ(Text(7, 59, 9), std::string(LevelName(c.want))) << c.level << c.key;
        });
    }
    RunAndLeave();
    int writes = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(OnDisk(static_cast<int>(i)).access_level, cases[i].want)
            << cases[i].level << cases[i].key;
        // Adds one where the level had to change. Of the ten cases seven do, so seven tones are
        // expected.
        writes += cases[i].want != cases[i].level;
    }
    EXPECT_EQ(static_cast<int>(term.Tones().size()), writes)
        << "a level without a step writes nothing";
}

TEST_F(EditScreenTest, AltKeysFlipKeyBitsOnDisk) {
    OpenBase(NumberedUsers(2), 1);
    // The keys flip bits 0, 7, 8 and 31, and then bit 20 twice, which leaves it clear.
    Keys({console::AltDigit('1'), console::AltDigit('8'), console::AltLetter('A'),
          console::AltLetter('X'), console::AltLetter('M'), console::AltLetter('M')});
    Check([this] { EXPECT_EQ(Text(18, 24, 32), "1......8A......................X"); });
    RunAndLeave();
    // 0x80000000 + 0x100 + 0x80 + 0x01, for X, A, 8 and 1. The other user's keys must stay zero.
    EXPECT_EQ(OnDisk(1).keys, 0x80000181u);
    EXPECT_EQ(OnDisk(0).keys, 0u);
    EXPECT_EQ(ToneFrequencies(), std::vector<int>(6, 402)) << "every flip is written at once";
}

TEST_F(EditScreenTest, PasswordDisplayToggleIsNotAConfigurationChange) {
    auto users = NumberedUsers(1);
    SetField(users[0].password, "hunter2");
    OpenBase(users);
    // The mask is 15 asterisks whatever the password's length; this one has seven characters.
    Check([this] { EXPECT_EQ(Text(2, 53, 15), "***************"); });
    // Small and capital W both toggle the display, so the second one hides the password again.
    Key(Ch('w'));
    Check([this] { EXPECT_EQ(Text(2, 53, 15), "hunter2        "); });
    Key(Ch('W'));
    Check([this] { EXPECT_EQ(Text(2, 53, 15), "***************"); });
    RunAndLeave();
    EXPECT_EQ(state.config.config_changed, 0);
    EXPECT_TRUE(term.Tones().empty());
}

TEST_F(EditScreenTest, NumbersAtTheEndsOfTheirTypesStayInTheirFields) {
    // Every number of the form at the largest value its field's type holds
    // (and the signed ones at the smallest): shown in its field, in a wider
    // unit where it must be, and the label after it whole.
    struct Field {
        const char* name;
        int row, col;
        std::string largest, smallest;  // the cells of the field and its room
        // Where the label after the field starts. A number that ran over would damage it.
        int label_col;
        std::string label;  // the next label on the row
    };
    // Kilobytes go up by 1024 and minutes by 1000: 2147483647 KB is 2047G, 65535 minutes are 65k
    // and 2147483647 minutes are 2147483k. The lowest minutes value as -2147483k would fill all
    // nine cells up to "Demote:", and is expected as -2147M. The unsigned fields have the same
    // text twice because both users get their largest value.
    const std::vector<Field> fields = {
        {"calls", 9, 7, "65535", "65535", 14, "Credit:"},
        {"credit", 9, 21, " 65535", " 65535", 29, "Debit:"},
        {"debit", 9, 35, " 65535", " 65535", 43, "Lang:"},
        {"kb today", 11, 34, " 2047G  ", "-2048G  ", 42, "TimeToday:"},
        {"minutes today", 11, 52, " 65k ", " 65k ", 57, "│"},
        {"downloads", 12, 34, " 2047G  ", "-2048G  ", 42, "Scrn Wdth:"},
        {"screen width", 12, 52, " 255", " 255", 57, "│"},
        {"uploads", 13, 34, " 2047G  ", "-2048G  ", 42, "Scrn Lgth:"},
        {"screen length", 13, 52, " 255", " 255", 57, "│"},
        {"nulls", 14, 52, " 255", " 255", 57, "│"},
        {"expiry minutes", 16, 13, "2147483k ", "  -2147M ", 22, "Demote:"},
    };
    auto users = NumberedUsers(2);
    // User 0 gets the largest signed values and user 1 the smallest; the check for user i picks
    // its texts in the same way.
    for (int i = 0; i < 2; ++i) {
        UserRecord& u = users[static_cast<std::size_t>(i)];
        const bool largest = i == 0;
        u.calls = u.credit = u.debit = u.minutes_today = 65535;
        u.screen_width = u.screen_length = u.nulls = 255;
        const std::int32_t end = largest ? std::numeric_limits<std::int32_t>::max()
                                         : std::numeric_limits<std::int32_t>::min();
        u.download_kb_today = u.download_kb = u.upload_kb = u.expiry_minutes = end;
        // Makes the cells at row 16, column 13 show minutes instead of a date.
        u.expiry_flags = kExpireByTime;
    }
    OpenBase(users);
    for (int i = 0; i < 2; ++i) {
        Check([this, &fields, i] {
            for (const Field& f : fields) {
                const std::string& want = i == 0 ? f.largest : f.smallest;
                EXPECT_EQ(Text(f.row, f.col, static_cast<int>(want.size())), want) << f.name << "\n"
                                                                                   << Dump();
                // Text counts in cells, but the vertical line takes three bytes in UTF-8. Leaving
                // out the continuation bytes, those of the form 10xxxxxx, gives the number of
                // cells.
                const auto cells = std::count_if(f.label.begin(), f.label.end(), [](char c) {
                    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;  // UTF-8 starts
                });
                EXPECT_EQ(Text(f.row, f.label_col, static_cast<int>(cells)), f.label) << f.name;
            }
        });
        if (i == 0) Key(console::kDown);
    }
    RunAndLeave();
}

TEST_F(EditScreenTest, WideValuesLeaveNothingBehindForTheNextUser) {
    // Numbers wider than their fields are shown in a wider unit, a protocol
    // name runs on over the blank after its field; the next user's shorter
    // values must not leave those cells showing.
    auto users = NumberedUsers(2);
    UserRecord& wide = users[0];
    // 7654321 / 1024 is 7474 and a fraction, shown as 7474M; the fraction is dropped, not rounded.
    // The minutes below are divided by 1000 instead, which makes 123456789 into 123456k.
    wide.download_kb_today = 7654321;
    wide.download_kb = 1234567;
    wide.upload_kb = 4182917;
    wide.minutes_today = 65535;
    wide.expiry_flags = kExpireByTime;
    wide.expiry_minutes = 123456789;
    // Ten characters in a field of nine, so the last one lands in column 20, the blank before the
    // next label.
    wide.protocol = 120;  // "Extern 121"
    users[1].expiry_flags = kExpireByDate;
    users[1].expiry_date.date = PackDate(1996, 3, 15);
    OpenBase(users);
    Check([this] {
        EXPECT_EQ(Text(11, 34, 8), " 7474M  ");
        EXPECT_EQ(Text(12, 34, 8), " 1205M  ");
        EXPECT_EQ(Text(13, 34, 8), " 4084M  ");
        EXPECT_EQ(Text(11, 52, 5), " 65k ");
        EXPECT_EQ(Text(16, 13, 9), " 123456k ");
        EXPECT_EQ(Text(13, 11, 11), "Extern 121 ");
    });
    Key(console::kDown);
    Check([this] {
        for (int row : {11, 12, 13}) {
            EXPECT_EQ(Text(row, 34, 8), "     0  ") << row;
            // Column 40 is the first cell past the six-digit field, where the wide user's text ran
            // on. The label colour shows that it was painted over and not merely blanked in the
            // field's colour.
            EXPECT_EQ(AttrAt(row, 40), 0x1B) << row;
        }
        EXPECT_EQ(Text(11, 52, 5), "   0 ");
        EXPECT_EQ(AttrAt(11, 56), 0x1B);
        EXPECT_EQ(Text(16, 13, 9), "15-03-96 ");
        EXPECT_EQ(AttrAt(16, 21), 0x1B);
        // The two blanks cover column 20, where the last character of "Extern 121" stood, and the
        // one after it.
        EXPECT_EQ(Text(13, 11, 11), ProtocolName(255) + "  ");
        EXPECT_EQ(AttrAt(13, 20), 0x1B);
    });
    Key(console::kDown);  // the last user: stays
    // Back to the wide user, so that the two panel changes below happen while the wide values are
    // shown. The next user must then come up as cleanly as before.
    Key(console::kUp);
    Key(console::kTab);  // the descriptions panel and back
    Key(console::kTab);
    Key(console::kDown);
    Check([this] { EXPECT_EQ(Text(13, 34, 8), "     0  ") << Dump(); });
    RunAndLeave();
}

TEST_F(EditScreenTest, BothToggledInOneMenuVisitRedrawBoth) {
    // The code reports only the last toggle; the panel and the password
    // display must both follow their settings.
    auto users = NumberedUsers(2);
    SetField(users[0].password, "hunter2");
    OpenBase(users);
    // Esc opens the main menu and C its Configuration pull-down; D toggles the descriptions and H
    // the password display. The last two Esc close the pull-down and the menu. H comes last, hence
    // the password code.
    Keys({console::kEsc, Ch('C'), Ch('D'), Ch('H'), console::kEsc, console::kEsc});
    Check([this] {
        EXPECT_EQ(state.main_loop_code, kLoopPasswordToggled);
        EXPECT_EQ(state.config.record.descriptions, 1);
        EXPECT_EQ(Text(14, 1, 11), "Description");
        EXPECT_EQ(Text(2, 53, 15), "hunter2        ");
    });
    // The same toggles in the other order, which sets both back and reports the descriptions code.
    Keys({console::kEsc, Ch('C'), Ch('H'), Ch('D'), console::kEsc, console::kEsc});
    Check([this] {
        EXPECT_EQ(state.main_loop_code, kLoopDescriptionsToggled);
        EXPECT_EQ(state.config.record.descriptions, 0);
        EXPECT_EQ(Text(14, 1, 10), "File Comp:");
        EXPECT_EQ(Text(2, 53, 15), "***************");
    });
    RunAndLeave();
}

TEST_F(EditScreenTest, MainMenuCodesRedrawWhatChanged) {
    auto users = NumberedUsers(2);
    SetField(users[0].password, "hunter2");
    OpenBase(users);
    // Hide PassWrd in the Configuration pull-down (code 7).
    Keys({console::kEsc, Ch('C'), Ch('H'), console::kEsc, console::kEsc});
    Check([this] {
        EXPECT_EQ(state.main_loop_code, kLoopPasswordToggled);
        EXPECT_EQ(Text(2, 53, 15), "hunter2        ");
    });
    // Descriptions (code 8): the lower panel follows the new setting.
    Keys({console::kEsc, Ch('C'), Ch('D'), console::kEsc, console::kEsc});
    Check([this] {
        EXPECT_EQ(state.config.record.descriptions, 1);
        EXPECT_EQ(Text(14, 1, 11), "Description");
        // The user has no description, so the line that held "Msg. Area:" must turn blank and not
        // keep the old label.
        EXPECT_EQ(Text(11, 1, 10), std::string(10, ' '));
    });
    // QUIT: the changed configuration is offered for saving (No), then the
    // screen is left with code 2.
    Keys({console::kEsc, Ch('Q')});
    Check(
        [this] { EXPECT_NE(term.Dump().find("Save Configuration Changes?"), std::string::npos); });
    Key(Ch('N'));
    // Called directly because the script ends with QUIT: RunAndLeave would add a B and expect
    // kLoopToBrowse.
    EditScreen(state, memory);
    EXPECT_EQ(state.main_loop_code, kLoopQuit);
    // Answering No leaves the setting changed in memory.
    EXPECT_EQ(state.config.record.hide_password, 0);
}

}  // namespace
}  // namespace editbrowsetest
