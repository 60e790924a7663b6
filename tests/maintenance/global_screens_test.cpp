// Tests of the Global Expiry, Key Setting and Credit/Debit screens on the
// scripted console: each layout, the level grids' Esc rule, the exclusive Set
// Only filters, the value columns, the expiry editor's change reaching the
// save prompt, the refusals before a scan, and a scan from each screen.
#include <cstring>

#include "editor/maintenance/global_credit.h"
#include "editor/maintenance/global_expiry.h"
#include "editor/maintenance/global_keys.h"
#include "editor/maintenance/global_scan.h"
#include "editor/shell/main_menu.h"
#include "global_fixture.h"

namespace globaltest {
namespace {

using console::kCtrlEnter;
using console::kDown;
using console::kEnter;
using console::kEsc;

class GlobalScreensTest : public GlobalTest {
  protected:
    // The console is scripted: keys and checks are queued first and consumed while the screen
    // runs. What a test queued before this call therefore comes ahead of the keys given here.
    void Run(void (*screen)(EditorState&), std::initializer_list<console::Key> keys) {
        Keys(keys);
        // The closing Q lets the screen return; without it the screen would still be waiting for
        // input when the script ends.
        Key(Char('Q'));
        screen(state);
        // A screen has to close each window it opened, whatever path the keys took through it.
        EXPECT_EQ(con.WindowCount(), 0);
    }
};

TEST_F(GlobalScreensTest, GlobalExpiryLayout) {
    OpenBase({MakeUser("Sysop")});
    ConfigRecord& c = cfg();
    // Index 7 is Normal's row. The grid starts at screen row 4, so its YES is expected at row 11.
    c.expiry_levels[7] = 1;
    c.expiry_credit_only = 2;  // any nonzero value filters
    c.expiry_flags = kExpireByDate | kExpireDemote;
    // Shown day first with a two-digit year, as 30-06-27.
    c.expiry_date.date = PackDate(2027, 6, 30);
    // This is a level code of the user record, not a grid row: 8 is AsstSysOp, who stands in row 1
    // of the grid.
    c.expiry_demote_level = 8;
    // Key C. The first key column holds indexes 0 to 9, so index 10 opens the second one, back at
    // screen row 6.
    c.expiry_key_mask[10] = 0;
    // Runs when the script reaches it, with the screen still open. After Run returns the windows
    // are closed and there is nothing left to compare.
    Check([&] {
        // Each entry gives row, column, text and colour attribute, so a text in the right place
        // but the wrong colour fails too.
        ExpectCells({
            {0, 0, " GLOBAL EXPIRY SETTING ", 0x4F},
            {0, 23, "- All Records", 0x47},
            {0, 57, "ESC ", 0x4F},
            {0, 61, "- Abort", 0x47},
            {2, 37, "Set only Credit Accounts :", 0x71},
            {2, 63, "YES", 0x07},
            {3, 37, "Overwrite existing Expiry:", 0x71},
            {3, 63, " NO", 0x07},
            {3, 3, "Access", 0x1F},
            {4, 3, "SysOp    ", 0x17},
            {4, 13, " NO", 0x07},
            {11, 13, "YES", 0x07},
            {17, 12, "Exit", 0x07},
            {16, 16, " ", 0x1F},
            {6, 19, "Expiry:", 0x71},
            {6, 26, "Date    ", 0x07},
            {8, 19, "Value :", 0x71},
            {8, 26, "30-06-27", 0x07},
            {10, 19, "Action:", 0x71},
            {10, 26, "Demote  ", 0x07},
            {12, 19, "Demote:", 0x71},
            {12, 26, "AsstSysOp", 0x07},
            {5, 36, " Allow Setting for Keyed User  ", 0x3B},
            {6, 43, "YES", 0x07},
            {6, 53, " NO", 0x07},  // key C
            {20, 1, "A", 0x1F},
            {20, 10, "E", 0x1F},
            {20, 11, "xpiry", 0x17},
            {20, 19, "C", 0x1F},
            {20, 20, "redit Only", 0x17},
            {20, 33, "O", 0x1F},
            {20, 45, "K", 0x1F},
            {20, 53, "P", 0x1F},
            {20, 64, "QUIT", 0x4F},
        });
        EXPECT_EQ(In(2, 17, 1), "\xBF");
        EXPECT_EQ(In(18, 17, 1), "\xD9");
    });
    Run(GlobalExpiryScreen, {});
}

TEST_F(GlobalScreensTest, GlobalKeySettingLayout) {
    OpenBase({MakeUser("Sysop")});
    ConfigRecord& c = cfg();
    // Index 0 is the top of the grid, so YES is expected at screen row 4 and NO in the row below.
    c.keyset_levels[0] = 1;
    c.keyset_expiry_only = 1;
    // The mask has three states: 1 switches a key off, 2 switches it on, and 0 leaves it as it is
    // and shows a dash.
    c.keyset_mask[0] = 1;
    // Index 8 is key A, in the first key column at screen row 14, that is 6 + 8.
    c.keyset_mask[8] = 2;
    Check([&] {
        ExpectCells({
            {0, 0, " GLOBAL KEY SETTING ", 0x4F},
            {0, 20, "- All Records", 0x47},
            {0, 61, "- Abort", 0x47},
            {2, 34, "Set only Expiry Accounts :", 0x71},
            {2, 60, "YES", 0x07},
            {3, 34, "Set only Credit Accounts :", 0x71},
            {3, 60, " NO", 0x07},
            {3, 3, "Access", 0x1F},
            {4, 13, "YES", 0x07},
            {5, 13, " NO", 0x07},
            {17, 12, "Exit", 0x07},
            {5, 33, " Key Setting Mask              ", 0x3B},
            {6, 33, " Key 1 ", 0x3F},
            {6, 40, "OFF", 0x07},
            {7, 40, " - ", 0x07},
            {14, 40, " ON", 0x07},  // key A
            {16, 60, " - ", 0x07},  // key X
            {20, 10, "E", 0x1F},
            {20, 11, "xpiry Set Only", 0x17},
            {20, 28, "C", 0x1F},
            {20, 46, "K", 0x1F},
            {20, 53, "P", 0x1F},
            {20, 64, "QUIT", 0x4F},
        });
    });
    Run(GlobalKeyScreen, {});
}

TEST_F(GlobalScreensTest, GlobalCreditDebitLayout) {
    OpenBase({MakeUser("Sysop")});
    ConfigRecord& c = cfg();
    // Credit and Debit have separate level bytes and values. Setting different rows, 7 and 2,
    // shows that neither column reads the other's data.
    c.credit_levels[7] = 1;
    c.credit_values[7] = 250;
    c.debit_levels[2] = 1;
    c.debit_values[2] = 12;
    Check([&] {
        ExpectCells({
            {0, 0, " GLOBAL CREDIT/DEBIT SETTING ", 0x4F},
            {0, 29, "- All Records", 0x47},
            {0, 61, "- Abort", 0x47},
            {2, 37, "Set only Expiry Accounts :", 0x71},
            {2, 63, " NO", 0x07},
            {3, 3, "Access       Credit     Debit", 0x1F},
            {11, 13, "YES", 0x07},
            {11, 17, "  250", 0x07},
            {11, 23, " NO", 0x07},
            {11, 27, "    0", 0x07},
            {6, 23, "YES", 0x07},
            {6, 27, "   12", 0x07},
            {17, 12, "Exit", 0x07},
            {17, 22, "Exit", 0x07},
            {5, 36, " Allow Setting for Keyed User  ", 0x3B},
            {20, 1, "Cdt ", 0x17},
            {20, 5, "A", 0x1F},
            {20, 13, "C", 0x1F},
            {20, 21, "D", 0x17},
            {20, 22, "B", 0x1F},
            {20, 33, "D", 0x1F},
            {20, 40, "E", 0x1F},
            {20, 48, "K", 0x1F},
            {20, 54, "P", 0x1F},
            {20, 64, "QUIT", 0x4F},
        });
        EXPECT_EQ(In(18, 33, 1), "\xD9");
    });
    Run(GlobalCreditScreen, {});
}

TEST_F(GlobalScreensTest, LevelGridEscPutsTheBytesBackExitKeepsThem) {
    OpenBase({MakeUser("Sysop")});
    // The 2 matters: it shows as YES like a 1, but Esc has to bring back the byte itself, which a
    // grid that stored only YES and NO could not do.
    const std::uint8_t levels[12] = {1, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(cfg().debit_levels, levels, sizeof levels);
    // Opens the Debit grid and switches off row 0, then row 2 after two steps down.
    Keys({Char('B'), kEnter, kDown, kDown, kEnter});
    Check([&] {
        EXPECT_EQ(In(4, 23, 3), " NO");
        EXPECT_EQ(In(6, 23, 3), " NO");  // the 2 is switched off
        EXPECT_EQ(InAttr(20, 22), 0x1F) << "DBt Access marked while it runs";
    });
    Key(kEsc);
    Check([&] {
        EXPECT_EQ(In(4, 23, 3), "YES");
        EXPECT_EQ(In(6, 23, 3), "YES");
        EXPECT_EQ(In(17, 22, 4), "Exit");
    });
    // The same with Exit, in the Credit column.
    Run(GlobalCreditScreen, {Char('A'), kEnter, kCtrlEnter});
    // Compares raw bytes, not the display, so a 2 that came back as a 1 would be caught here.
    EXPECT_EQ(std::memcmp(cfg().debit_levels, levels, sizeof levels), 0);
    EXPECT_EQ(cfg().credit_levels[0], 1);
    // The flag comes from the Credit grid, the one that was left with its change.
    EXPECT_EQ(state.config.config_changed, 1);
    // One tone for each of the three Enter presses that switched a row: two in Debit, one in
    // Credit.
    EXPECT_EQ(ToneCount(402), 3);
}

TEST_F(GlobalScreensTest, SetOnlyFiltersExcludeEachOther) {
    OpenBase({MakeUser("Sysop")});
    // Both filters on is a state the keys cannot produce, so it is put straight into the settings.
    // The screen must cope with it until a key resolves it.
    cfg().keyset_expiry_only = 1;
    cfg().keyset_credit_only = 1;  // as a file may hold them
    const auto shows = [&](const char* expiry, const char* credit) {
        // The two strings are captured by value because the check runs later, inside the screen,
        // when the parameters of this lambda are gone. References to them would dangle.
        Check([&, expiry, credit] {
            EXPECT_EQ(In(2, 60, 3), expiry);
            EXPECT_EQ(In(3, 60, 3), credit);
        });
    };
    Key(Char('E'));  // off: Credit Set Only stays
    shows(" NO", "YES");
    Key(Char('E'));  // on: Credit Set Only goes
    shows("YES", " NO");
    Key(Char('C'));  // on: Expiry Set Only goes
    shows(" NO", "YES");
    // Switching a filter off does not bring the other one back.
    Key(Char('C'));  // off
    shows(" NO", " NO");
    // The key presses and checks queued above are played only now, in one run of the screen.
    Run(GlobalKeyScreen, {});
    EXPECT_EQ(+cfg().keyset_expiry_only, 0);
    EXPECT_EQ(+cfg().keyset_credit_only, 0);
    EXPECT_EQ(state.config.config_changed, 1);
}

TEST_F(GlobalScreensTest, CreditValuesTakeFiveDigitsAndEscKeepsThem) {
    OpenBase({MakeUser("Sysop")});
    cfg().debit_values[0] = 77;
    Key(Char('D'));
    // Typed over the 77 and then given up with Esc: the old value must return, with no change
    // flagged and no tone.
    Type("12");
    Key(kEsc);
    Check([&] {
        EXPECT_EQ(In(4, 27, 5), "   77");
        EXPECT_EQ(state.config.config_changed, 0);
        EXPECT_EQ(ToneCount(402), 0);
    });
    Key(Char('C'));
    // Seven steps down from row 0 reach Normal, at screen row 11.
    for (int i = 0; i < 7; ++i) Key(kDown);
    // Five digits fit the field but not the 16-bit value, so the input is held at 65535. Plain
    // truncation would store 34463.
    Type("99999");
    Key(kCtrlEnter);
    Check([&] {
        EXPECT_EQ(state.config.config_changed, 1);
        EXPECT_EQ(In(11, 17, 5), "65535");
    });
    Run(GlobalCreditScreen, {});
    EXPECT_EQ(+cfg().debit_values[0], 77);
    EXPECT_EQ(+cfg().credit_values[7], 65535);
    // The row above the edited one stays at 0, so the steps down did not leave a value behind.
    EXPECT_EQ(+cfg().credit_values[6], 0);
}

// Decided: the demote value is cleared over the width of a level name.
TEST_F(GlobalScreensTest, ExpiryChangeShownAndDemoteClearedWhole) {
    OpenBase({MakeUser("Sysop")});
    cfg().expiry_flags = kExpireDemote;
    // AsstSysOp is nine characters long, one more than the other values. A clear of eight columns
    // would leave its last letter on the screen.
    cfg().expiry_demote_level = 8;  // AsstSysOp
    // Expiry, then in the expiry editor Action -> None and EXpiry -> Time, Quit.
    Keys({Char('E'), Char('A'), Char('N'), Char('X'), Char('T'), Char('Q')});
    Check([&] {
        EXPECT_EQ(In(6, 26, 8), "Time    ");
        // With the kind changed to Time the value field shows minutes, and none have been set yet.
        EXPECT_EQ(In(8, 26, 8), "       0");
        EXPECT_EQ(In(10, 26, 8), "None    ");
        EXPECT_EQ(In(12, 26, 9), std::string(9, ' '));
        EXPECT_EQ(state.config.config_changed, 1);
    });
    Run(GlobalExpiryScreen, {});
    // Tested for equality, so the demote bit must be gone and not merely hidden from view.
    EXPECT_EQ(cfg().expiry_flags, kExpireByTime);
}

TEST_F(GlobalScreensTest, ExpiryKindChangeBringsTheSavePromptAtQuit) {
    OpenBase({MakeUser("Sysop")});
    InstallGlobalOperations(state);
    // Points the settings file into the test's own directory, away from any real one.
    state.config.config_path = (dir / "TARVO.CFG").string();
    // Global, Global Expiry; Expiry, EXpiry, Date, Quit; QUIT the screen,
    // then close the pull-down and QUIT the editor.
    Type("GE");
    // The change is made inside the expiry editor, two levels below the menu, and its flag has to
    // travel up to the prompt at quit.
    Keys({Char('E'), Char('X'), Char('D'), Char('Q'), Char('Q'), kEsc, Char('Q')});
    Check([&] {
        EXPECT_NE(ScreenRow(12).find("Save Configuration Changes?"), std::string::npos)
            << ScreenRow(12);
    });
    // Declining the save still quits.
    Key(Char('N'));
    EXPECT_EQ(OpenMainMenu(state), kLoopQuit);
    // The answer N skips the write to the file but does not undo the change in memory.
    EXPECT_EQ(cfg().expiry_flags, kExpireByDate);
}

TEST_F(GlobalScreensTest, ExpiryByDateWithoutADateIsRefused) {
    OpenBase({MakeUser("Sysop"), MakeUser("User")});
    // Selects all levels, so the users would qualify and only the missing date can be what stops
    // the scan.
    std::memset(cfg().expiry_levels, 1, sizeof cfg().expiry_levels);
    cfg().expiry_flags = kExpireByDate;
    const auto before = FileBytes();
    Key(Char('P'));
    Check([&] {
        EXPECT_NE(ScreenRow(18).find("Set the expiry date first"), std::string::npos)
            << ScreenRow(18);
    });
    // Enter dismisses the message, then the Q added by Run leaves the screen.
    Run(GlobalExpiryScreen, {kEnter});
    EXPECT_EQ(FileBytes(), before);
    // A refused scan must not tell the main loop that a global operation was done.
    EXPECT_EQ(state.main_loop_code, kLoopNothing);
}

TEST_F(GlobalScreensTest, ExpiryAndKeysRefusedOnShortRecords) {
    const auto before = OpenShortBase({MakeUser("Sysop"), MakeUser("User")});
    // Both screens write fields that lie beyond the end of a 180-byte record, so each has to
    // refuse before it asks or scans.
    for (void (*screen)(EditorState&) : {GlobalExpiryScreen, GlobalKeyScreen}) {
        Key(Char('P'));
        Check([&] {
            EXPECT_NE(ScreenRow(18).find("Not possible: user records too short"), std::string::npos)
                << ScreenRow(18);
        });
        Run(screen, {kEnter});
    }
    EXPECT_EQ(FileBytes(), before);
}

TEST_F(GlobalScreensTest, ProcessRunsTheScanOfEachScreen) {
    UserRecord keyed = MakeUser("Keyed");
    keyed.keys = 1;
    UserRecord normal = MakeUser("Normal");
    // Bits 0 and 2. The mask below switches only the first key off, so 5 has to become 4 while the
    // other user's 1 becomes 0.
    normal.keys = 1 | 4;
    OpenBase({MakeUser("Sysop"), normal, keyed});
    ConfigRecord& c = cfg();
    c.credit_levels[7] = 1;
    c.credit_values[7] = 300;
    c.keyset_levels[7] = 1;
    c.keyset_mask[0] = 1;
    c.expiry_levels[7] = 1;
    // By time, so there is no date to be set first; the hang-up bit has to reach the user record
    // together with the kind.
    c.expiry_flags = kExpireByTime | kExpireHangUp;
    c.expiry_minutes = 90;
    struct Step {
        void (*screen)(EditorState&);
        const char* band;  // the preview's count below the question
        // Gets records 1 and 2 as read back from the disk, in the order in which they were
        // written.
        void (*check)(const UserRecord& normal, const UserRecord& keyed);
        const char* count;  // only the users whose bytes change count
    };
    // The three scans run one after another over the same file, so each check looks only at the
    // fields its own screen writes.
    const Step steps[] = {
        {GlobalCreditScreen, "2 users will be changed",
         [](const UserRecord& n, const UserRecord& k) {
             EXPECT_EQ(+n.credit, 300);
             EXPECT_EQ(+k.credit, 300);
         },
         "2 users changed"},
        {GlobalExpiryScreen, "2 users will be changed",
         [](const UserRecord& n, const UserRecord&) {
             EXPECT_EQ(n.expiry_flags, kExpireByTime | kExpireHangUp);
             EXPECT_EQ(+n.expiry_minutes, 90);
         },
         "2 users changed"},
        {GlobalKeyScreen, "2 users will be changed",
         [](const UserRecord& n, const UserRecord& k) {
             EXPECT_EQ(+n.keys, 4u);
             EXPECT_EQ(+k.keys, 0u);
         },
         "2 users changed"},
    };
    int done = 0;
    for (const Step& s : steps) {
        // Both marks are left set by the step before; without the reset the later steps would pass
        // even if their scan reported nothing.
        state.main_loop_code = kLoopNothing;
        state.records_changed = false;
        Key(Char('P'));
        // Placed between P and Y, so the count is seen while the question is still open and before
        // anything is written.
        Check([&] {
            EXPECT_NE(ScreenRow(12).find("Process Settings?"), std::string::npos);
            EXPECT_NE(ScreenRow(15).find(s.band), std::string::npos) << ScreenRow(15);
        });
        Key(Char('Y'));
        Check([&] { EXPECT_NE(ScreenRow(12).find(s.count), std::string::npos) << ScreenRow(12); });
        // Enter closes the message with the result.
        Run(s.screen, {kEnter});
        s.check(OnDisk(1), OnDisk(2));
        // The tone count adds up over the steps, so it must be 1, 2 and then 3: one tone for each
        // finished scan.
        EXPECT_EQ(ToneCount(536), ++done);
        EXPECT_EQ(state.main_loop_code, kLoopGlobalDone);
        EXPECT_TRUE(state.records_changed);
    }
    EXPECT_EQ(+OnDisk(0).credit, 0) << "record 0 is never visited";
    // Running a scan changes users, not settings, so no save prompt may follow from it.
    EXPECT_EQ(state.config.config_changed, 0);
}

}  // namespace
}  // namespace globaltest
