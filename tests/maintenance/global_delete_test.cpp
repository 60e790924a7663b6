// Tests of the Global Delete screen on the scripted console: its layout, the
// level column with its Esc rule, the value columns, the toggles, which steps
// mark the configuration changed, the Delete and UnDelete scans with their
// refusals and failures, and the batch run's delete step.
#include "editor/maintenance/global_delete.h"

#include "editor/maintenance/global_scan.h"
#include "editor/shell/main_menu.h"
#include "global_fixture.h"

namespace globaltest {
namespace {

using console::kCtrlEnter;
using console::kDown;
using console::kEnter;
using console::kEsc;

class GlobalDeleteTest : public GlobalTest {
  protected:
    // Entry 7 is Normal, the level the fixture's users are made with, so a user long enough away
    // is selected without each test choosing a level. The entry is also nonzero in tests that
    // never scan, which is why row 11 shows YES.
    GlobalDeleteTest() { cfg().delete_levels[7] = 1; }
    // Runs the screen with the keys, then QUIT.
    void Run(std::initializer_list<console::Key> keys) {
        // The keys are queued before the screen starts, since it reads them from the script while
        // it runs. Keys and checks a test queued earlier stay ahead of these, so Run comes last
        // and its Q is what ends the screen. Without a final key that leaves, the script would run
        // dry with the screen still waiting.
        Keys(keys);
        Key(Char('Q'));
        GlobalDeleteScreen(state);
    }
};

// Level i is drawn on interior row 4 + i and all positions are interior ones. Entry 7 (Normal) is
// thus on row 11, entry 11 (Hidden) on row 15, and the All Levels line stands apart on row 17.
TEST_F(GlobalDeleteTest, ScreenLayout) {
    OpenBase({Away("Sysop", 1)});
    ConfigRecord& c = cfg();
    c.delete_levels[0] = 2;  // still deletes: shown YES
    // Numbers are right-aligned in five columns, so 365 must read as two blanks and three digits,
    // and 25 as three blanks and two digits. Both differ from what the SysOp row shows, which
    // proves that each row reads its own entry.
    c.delete_days[7] = 365;
    c.delete_calls[7] = 25;
    c.delete_all_levels = 1;
    c.delete_all_levels_days = 200;
    // Mask entries 0 to 7 are keys 1 to 8 and the letters follow, so entry 9 is key B. It is the
    // one key turned to NO here, while keys 1 and X keep their default YES.
    c.delete_key_mask[9] = 0;
    c.delete_credit_set = 1;
    // The lambda is queued between the keys and runs while the screen is open. After Run returns
    // the window is gone, so everything about its look has to be checked from here.
    Check([&] {
        ExpectCells({
            {0, 0, " GLOBAL DELETE SETTING ", 0x4F},
            {0, 23, "- All Records", 0x47},
            {0, 36, std::string(21, ' ') + "ESC ", 0x4F},
            {0, 61, "- Abort", 0x47},
            {0, 68, " ", 0x4F},
            {2, 37, "Allow Expiry Set Deletion:", 0x71},
            {2, 63, " NO", 0x07},
            {3, 37, "Allow Credit Set Deletion:", 0x71},
            {3, 63, "YES", 0x07},
            {3, 3, "Access           >Days  <Call", 0x1F},
            {4, 3, "SysOp    ", 0x17},
            {4, 14, "YES", 0x07},
            {4, 20, "  180", 0x07},
            {4, 27, " 9999", 0x07},
            {5, 3, "AsstSysOp", 0x17},
            {5, 14, " NO", 0x07},
            {11, 3, "Normal   ", 0x17},
            {11, 14, "YES", 0x07},
            {11, 20, "  365", 0x07},
            {11, 27, "   25", 0x07},
            {15, 3, "Hidden   ", 0x17},
            {17, 3, "All Levels", 0x17},
            {17, 14, "YES", 0x07},
            {17, 20, "  200", 0x07},
            {17, 28, "Exit", 0x07},
            {16, 30, " ", 0x1F},  // inside the level box
            {5, 36, " Allow Deletion for Keyed User ", 0x3B},
            {6, 36, " Key 1 ", 0x3F},
            {6, 46, " Key C ", 0x3F},
            {6, 43, "YES", 0x07},
            {15, 43, " NO", 0x07},  // key B
            {16, 63, "YES", 0x07},  // key X
            {20, 0, " ", 0x1F},
            {20, 1, "A", 0x1F},
            {20, 2, "ccess", 0x17},
            {20, 37, "C", 0x17},
            {20, 38, "R", 0x1F},
            {20, 53, "U", 0x1F},
            {20, 54, "nDelete", 0x17},
            {20, 64, "QUIT", 0x4F},  // the bar opens on QUIT
            {20, 68, " ", 0x1F},
        });
        // Separators on rows 1 and 19 join the border; the level box is single-line.
        EXPECT_EQ(At(kInTop + 1, kInLeft - 1, 1), "\xC3");
        // The bytes are code page 437 line glyphs: C4 is a horizontal line, C3 and B4 the tees on
        // the left and right border, DA and D9 the upper left and lower right corners.
        EXPECT_EQ(In(1, 0, 1), "\xC4");
        EXPECT_EQ(InAttr(19, 68), 0x74);
        EXPECT_EQ(At(kInTop + 19, kInLeft + 69, 1), "\xB4");
        EXPECT_EQ(In(2, 1, 1), "\xDA");
        EXPECT_EQ(In(18, 33, 1), "\xD9");
        EXPECT_EQ(InAttr(18, 33), 0x1F);
        // The window: rows 1 to 23, columns 4 to 74, border 0x74, inside 0x71.
        EXPECT_EQ(At(1, 4, 1), "\xDA");
        EXPECT_EQ(At(23, 74, 1), "\xD9");
        EXPECT_EQ(AttrAt(1, 4), 0x74);
        EXPECT_EQ(InAttr(10, 34), 0x71);
    });
    Run({});
    // The screen must close every window it opened before it returns.
    EXPECT_EQ(con.WindowCount(), 0);
}

// Thirteen bytes are the twelve level entries and the All Levels byte. Several hold values other
// than 0 and 1, so Esc has to put back a saved copy; rebuilding them from the YES and NO shown
// would turn the 7 into a 1.
TEST_F(GlobalDeleteTest, EscInTheLevelColumnPutsAllThirteenBytesBack) {
    OpenBase({Away("Sysop", 1)});
    ConfigRecord& c = cfg();
    const std::uint8_t levels[12] = {2, 0, 1, 0, 7, 1, 0, 1, 0, 0, 1, 2};
    std::memcpy(c.delete_levels, levels, sizeof levels);
    c.delete_all_levels = 2;
    Key(Char('A'));
    Key(kEnter);  // SysOp
    // Enter toggles in place and does not move on, so four steps down lead from entry 0 to entry
    // 4, and eight more to position 12, the All Levels line.
    for (int i = 0; i < 4; ++i) Key(kDown);
    Key(kEnter);  // Favored, a 7
    for (int i = 0; i < 8; ++i) Key(kDown);
    Key(kEnter);  // All Levels
    Check([&] {
        EXPECT_EQ(In(4, 14, 3), " NO");
        EXPECT_EQ(In(8, 14, 3), " NO");
        EXPECT_EQ(In(17, 14, 3), " NO");
        // The cell last toggled still carries the selection colour, as the column is still open at
        // this point.
        EXPECT_EQ(InAttr(17, 14), 0x4F);
        // The running bar item is marked without the selection bar.
        EXPECT_EQ(InAttr(20, 1), 0x1F);
        EXPECT_EQ(InAttr(20, 2), 0x17);
    });
    // Esc leaves only the level column and returns to the bar; the Q added by Run then leaves the
    // screen.
    Run({kEsc});
    EXPECT_EQ(std::memcmp(c.delete_levels, levels, sizeof levels), 0);
    EXPECT_EQ(c.delete_all_levels, 2);
    EXPECT_EQ(state.config.config_changed, 0);
    // Three toggles give three tones. Moving down and leaving with Esc add none.
    EXPECT_EQ(ToneCount(402), 3);
}

// A byte counts as YES when it is not zero, and a toggle writes only 0 or 1. The old value is
// therefore lost on the first press: All Levels goes 3, 0, 1 and does not come back to 3.
TEST_F(GlobalDeleteTest, ANonzeroLevelByteShowsYesAndTogglesToZero) {
    OpenBase({Away("Sysop", 1)});
    cfg().delete_levels[0] = 2;
    cfg().delete_all_levels = 3;
    cfg().delete_key_mask[0] = 2;
    Keys({Char('K'), kEnter, kCtrlEnter});  // key 1: YES -> NO
    Keys({Char('A'), kEnter});
    for (int i = 0; i < 12; ++i) Key(kDown);
    Keys({kEnter, kEnter, kCtrlEnter});  // All Levels 3 -> 0 -> 1, Exit
    Check([&] {
        EXPECT_EQ(In(4, 14, 3), " NO");
        EXPECT_EQ(In(17, 14, 3), "YES");
        EXPECT_EQ(In(17, 28, 4), "Exit");
        // Once the column is left, Exit is drawn in the plain value colour again.
        EXPECT_EQ(InAttr(17, 28), 0x07);
    });
    Run({});
    EXPECT_EQ(cfg().delete_levels[0], 0);
    EXPECT_EQ(cfg().delete_all_levels, 1);
    EXPECT_EQ(cfg().delete_key_mask[0], 0);
    EXPECT_EQ(state.config.config_changed, 1);
}

// The days are 16-bit, so 99999 does not fit and is held at 65535. Plain truncation would have
// stored 99999 - 65536 = 34463 instead.
TEST_F(GlobalDeleteTest, FiveNinesAreStoredAs65535AndShown) {
    OpenBase({Away("Sysop", 1)});
    Key(Char('S'));
    Type("99999");
    // A full five-digit entry already moves on to the next line. The cursor is therefore at
    // position 1 after the nines, and eleven steps down reach position 12.
    for (int i = 0; i < 11; ++i) Key(kDown);  // to the All Levels days
    Type("00042");
    Key(kCtrlEnter);
    Check([&] {
        EXPECT_EQ(In(4, 20, 5), "65535");
        EXPECT_EQ(In(5, 20, 5), "  180");
        EXPECT_EQ(In(17, 20, 5), "   42");
    });
    Key(Char('C'));
    // Stepping over the first line without typing must leave its default of 9999 alone, which is
    // checked below.
    Key(kDown);
    Type("12345");
    Key(kCtrlEnter);
    Run({});
    // The unary plus makes an int of the field, so the assertion takes a temporary and not a
    // reference into the record, and a one-byte field is printed as a number and not as a
    // character.
    EXPECT_EQ(+cfg().delete_days[0], 65535);
    EXPECT_EQ(+cfg().delete_days[1], 180);
    EXPECT_EQ(+cfg().delete_all_levels_days, 42);
    EXPECT_EQ(+cfg().delete_calls[0], 9999);
    EXPECT_EQ(+cfg().delete_calls[1], 12345);
    EXPECT_EQ(state.config.config_changed, 1);
    // One tone for each of the two columns left with Ctrl-Enter, not one for each of the three
    // numbers typed.
    EXPECT_EQ(ToneCount(402), 2);
}

// Which steps mark the configuration changed, and what the toggles do.
TEST(GlobalDeleteSettings, ConfigChangedOnlyByAKeptChange) {
    // One visit to the screen: the keys sent, without the closing Q, and the value config_changed
    // must have afterwards.
    struct Case {
        const char* what;
        std::vector<console::Key> keys;
        int changed;
    };
    const auto ch = [](char c) { return console::KeyForChar(c); };
    // Esc drops the change in every column, so it never marks the configuration. Accepting differs
    // between columns: Access left untouched stays at 0, but leaving Calls with Ctrl-Enter gives 1
    // even though no number was typed. The scans write user records and not settings, so they
    // leave the flag at 0 too.
    const std::vector<Case> cases = {
        {"Expiry toggle", {ch('E')}, 1},
        {"CRedit toggle", {ch('R')}, 1},
        {"Access left with Exit, nothing chosen", {ch('A'), kCtrlEnter}, 0},
        {"Access: a change, Esc", {ch('A'), kEnter, kEsc}, 0},
        {"Keys: a change, Exit", {ch('K'), kEnter, kCtrlEnter}, 1},
        {"Keys: a change, Esc", {ch('K'), kEnter, kEsc}, 0},
        {"Set Days left with Esc", {ch('S'), ch('1'), kEsc}, 0},
        {"Calls left with Enter, untouched", {ch('C'), kCtrlEnter}, 1},
        {"Delete answered No", {ch('D'), ch('N')}, 0},
        {"UnDelete run", {ch('U'), ch('Y'), kEnter}, 0},
        {"Esc on the bar", {kEsc}, 0},
    };
    // Each case gets its own terminal, state and user file, so a flag set by one case can't be
    // taken for the result of the next.
    for (const Case& c : cases) {
        console::ScriptedTerminal term;
        console::Console con{term};
        EditorState state{con};
        ConfigSetDefaults(state.config.record);
        state.config.record.delete_credit_set = 2;
        testsupport::TempDir dir;
        const UserRecord users[2] = {MakeUser("Sysop"), MakeUser("User")};
        const auto* p = reinterpret_cast<const unsigned char*>(users);
        // The Delete and UnDelete cases need an open user base, so the two records are written as
        // raw bytes and then opened in the order define, open, read header.
        testsupport::WriteFileBytes(dir / "USER.BBS", {p, p + sizeof users});
        state.files.DefineRecordFile(kUserSlot, dir.dir(), "USER.BBS", true);
        state.files.OpenRecordFile(kUserSlot, 2, 0);
        state.files.ReadHeader(kUserSlot);
        for (console::Key k : c.keys) term.PushKey(k);
        // Esc on the bar leaves the screen by itself. A Q after it would never be read and would
        // fail the check for pending keys.
        if (c.keys != std::vector<console::Key>{kEsc}) term.PushKey(ch('Q'));
        GlobalDeleteScreen(state);
        EXPECT_EQ(state.config.config_changed, c.changed) << c.what;
        // An empty queue shows that each key was taken where the case meant it, for example that
        // the UnDelete case really had a message for its Enter to close.
        EXPECT_EQ(term.PendingKeys(), 0) << c.what;
        if (std::string_view(c.what) == "Expiry toggle") {
            EXPECT_EQ(+state.config.record.delete_expiry_set, 1);
        }
        if (std::string_view(c.what) == "CRedit toggle") {
            EXPECT_EQ(+state.config.record.delete_credit_set, 0) << "2 shows YES and turns NO";
        }
    }
}

// Of the three users only record 1 may be marked: record 0 is spared although it has been away
// just as long, and record 2 called three days ago. UnDelete then takes the same mark off again.
TEST_F(GlobalDeleteTest, DeleteAndUnDeleteScanFromTheScreen) {
    OpenBase({Away("Sysop", 500), Away("Gone", 500), Away("Recent", 3)});
    Key(Char('D'));
    Check([&] {
        EXPECT_NE(ScreenRow(12).find("Process Deletions?"), std::string::npos) << ScreenRow(12);
        // The preview's count, below the question, before anything is written.
        EXPECT_NE(ScreenRow(15).find("1 user will be marked"), std::string::npos) << ScreenRow(15);
        EXPECT_EQ(+OnDisk(1).status_flags, 0);
        EXPECT_EQ(InAttr(20, 45), 0x1F) << "Delete is marked while it runs";
    });
    Key(Char('Y'));
    Check([&] {
        EXPECT_NE(ScreenRow(12).find("1 user marked for deletion"), std::string::npos)
            << ScreenRow(12);
    });
    // This closes the message with the count. The checks that follow see the file and the bar
    // after the scan is complete.
    Key(kEnter);
    Check([&] {
        EXPECT_EQ(+OnDisk(1).status_flags, kStatusDeleted);
        EXPECT_EQ(+OnDisk(2).status_flags, 0);
        EXPECT_EQ(+OnDisk(0).status_flags, 0);
        // The 536 tone belongs to a scan that ran to its end, once for each; a stopped scan sounds
        // 268 instead.
        EXPECT_EQ(ToneCount(536), 1);
        EXPECT_EQ(state.main_loop_code, kLoopGlobalDone);
        EXPECT_TRUE(state.records_changed);
        EXPECT_EQ(InAttr(20, 45), 0x4F) << "the bar opens on Delete again";
    });
    Key(Char('U'));
    Check([&] {
        EXPECT_NE(ScreenRow(12).find("Clear Deletions?"), std::string::npos);
        EXPECT_NE(ScreenRow(15).find("1 deletion mark will be cleared"), std::string::npos)
            << ScreenRow(15);
    });
    Key(Char('Y'));
    Check([&] {
        EXPECT_NE(ScreenRow(12).find("1 deletion mark cleared"), std::string::npos)
            << ScreenRow(12);
    });
    Run({kEnter});
    EXPECT_EQ(+OnDisk(1).status_flags, 0);
    EXPECT_EQ(ToneCount(536), 2);
}

// The scan goes through the file in order: record 1 is marked, record 2 can't be locked, and
// record 3 is not reached although it would qualify. Marks already written stay.
TEST_F(GlobalDeleteTest, AStoppedScanSaysSo) {
    OpenBase({Away("Sysop", 500), Away("Gone", 500), Away("Held", 500), Away("After", 500)});
    // The editor must be taking record locks, or the foreign lock on record 2 would not hold it
    // up.
    state.files.locking_enabled = 1;
    RecordLock lock(dir / "USER.BBS", 2);
    ASSERT_TRUE(lock.held());
    Keys({Char('D'), Char('Y')});
    Check([&] {
        EXPECT_NE(ScreenRow(18).find("Scan stopped: user file not fully processed!"),
                  std::string::npos)
            << ScreenRow(18);
        // The two windows are the settings window and the error box.
        EXPECT_EQ(con.WindowCount(), 2) << "the progress window is closed first";
    });
    Key(kEnter);
    // What was written before the stop is counted.
    Check([&] {
        EXPECT_NE(ScreenRow(12).find("1 user marked for deletion"), std::string::npos)
            << ScreenRow(12);
    });
    Run({kEnter});
    EXPECT_EQ(+OnDisk(1).status_flags, kStatusDeleted);
    EXPECT_EQ(+OnDisk(3).status_flags, 0);
    EXPECT_EQ(ToneCount(536), 0);
    EXPECT_EQ(ToneCount(268), 1);
    // The stop does not suppress the request code, since a record on disk has already changed.
    EXPECT_EQ(state.main_loop_code, kLoopGlobalDone);
}

// The refusal comes in place of the question, so the Enter only closes the error box. The file
// must stay the same byte for byte and no request code may be set.
TEST_F(GlobalDeleteTest, ShortRecordsRefuseDeleteBeforeAsking) {
    const auto bytes = OpenShortBase({MakeUser("Sysop"), Away("Gone", 500)});
    Key(Char('D'));
    Check([&] {
        EXPECT_NE(ScreenRow(18).find("Not possible: user records too short"), std::string::npos)
            << ScreenRow(18);
    });
    Run({kEnter});
    EXPECT_EQ(FileBytes(), bytes);
    EXPECT_EQ(state.main_loop_code, kLoopNothing);
}

// A toggle of the main menu after the scan in the same visit replaces the
// request code; the records-changed flag still makes the screens re-read.
TEST_F(GlobalDeleteTest, ScanFlagsRecordsChangedWhateverTheMenuDoesAfter) {
    OpenBase({Away("Sysop", 500), Away("Gone", 500)}, 1);
    InstallGlobalOperations(state);
    Type("GGDY");          // Global, Global Delete, Delete, Yes
    Key(kEnter);           // the count
    Key(Char('Q'));        // QUIT
    Key(console::kRight);  // Configuration
    Key(Char('H'));        // Hide PassWrd
    Keys({kEsc, kEsc});
    MainMenu(state);
    // The password toggle has overwritten the code left by the scan, so records_changed is the
    // only trace that the user file was written.
    EXPECT_EQ(state.main_loop_code, kLoopPasswordToggled);
    EXPECT_TRUE(state.records_changed);
    EXPECT_EQ(+OnDisk(1).status_flags, kStatusDeleted);
}

// --- The batch run's delete step --------------------------------------------

using GlobalBatchDeathTest = GlobalDeleteTest;

TEST_F(GlobalBatchDeathTest, AStoppedOrRefusedScanEndsTheRunBeforeThePack) {
    InstallGlobalOperations(state);
    // In batch mode nobody can answer an error box, so a scan that fails ends the process with
    // code 1 and a message on stderr.
    state.options.batch_mode = 1;
    int packed = 0;
    state.batch.pack_user_file = [&](EditorState&) { ++packed; };
    OpenBase({Away("Sysop", 500), Away("Gone", 500), Away("Held", 500)});
    state.files.locking_enabled = 1;
    RecordLock lock(dir / "USER.BBS", 2);
    ASSERT_TRUE(lock.held());
    // The block runs in a child process. If the scan came back in spite of the lock, the child
    // would go on to the pack and exit with 0, which does not match the expected code 1. The lock
    // belongs to an open file description, so it still stands against the child.
    EXPECT_EXIT(
        {
            state.batch.global_scan_delete(state);
            state.batch.pack_user_file(state);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "delete scan stopped");
    EXPECT_EQ(packed, 0);
}

// The records are refused for their length before any scan, and this too has to end the run with
// code 1.
TEST_F(GlobalBatchDeathTest, ShortRecordsEndTheRun) {
    InstallGlobalOperations(state);
    state.options.batch_mode = 1;
    OpenShortBase({MakeUser("Sysop"), Away("Gone", 500)});
    EXPECT_EXIT(state.batch.global_scan_delete(state), ::testing::ExitedWithCode(1),
                "records too short");
}

}  // namespace
}  // namespace globaltest
