// The main menu through the scripted console, with stand-in operations: the
// toggles and their texts, the request codes, QUIT and Save Changes, the Index
// pull-down with and without -D, colours, and which operation each entry runs.
#include "editor/shell/main_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell_harness.h"
#include "support/key_help_check.h"
#include "support/temp_dir.h"

namespace {

using console::Key;
using console::KeyForChar;
using shelltest::Harness;

// The keys of a text, Esc written as '\x1b'.
void Type(Harness& h, std::string_view keys) {
    // Keys are only queued here; nothing runs until the test calls the menu, which reads them in
    // order together with any PushCheck queued between them. In a literal, \x takes as many hex
    // digits as follow, so "\x1bq" is Esc and q, but a digit or a letter from a to f straight
    // after \x1b would be read as part of the number.
    for (char c : keys) h.term.PushKey(c == '\x1b' ? console::kEsc : KeyForChar(c));
}

// Every operation records its name when it runs.
void RecordOperations(EditorState& state, std::vector<std::string>& log) {
    // A reference, so the assignments below reach the state the menu reads; a copy would leave its
    // entries without operations.
    MainMenuActions& a = state.menu_actions;
    // The log is held by reference and has to outlive each menu run that may call an operation.
    // The name is copied into the inner lambda, because the parameter is gone once rec returns.
    auto rec = [&log](std::string name) {
        return [&log, name](EditorState&) { log.push_back(name); };
    };
    a.append_new_record = rec("append");
    a.pack_user_file = rec("pack");
    a.global_statistics = rec("global statistics");
    a.call_percentages = rec("call percentages");
    a.best_ten_users = rec("best ten");
    // Three Statistics entries share this operation and differ only in the list number, so the
    // number goes into the log: "top ten 0" to "top ten 2".
    a.top_ten = [&log](EditorState&, int list) {
        log.push_back("top ten " + std::to_string(list));
    };
    a.global_delete = rec("global delete");
    a.global_expiry = rec("global expiry");
    a.key_setting = rec("key setting");
    a.credit_debit = rec("credit/debit");
    a.upgrade_profile = rec("upgrade profile");
    a.access_labels = rec("access labels");
    a.key_labels = rec("key labels");
    a.language_labels = rec("language labels");
    a.comp_labels = rec("comp labels");
    a.mouse_speed = rec("mouse speed");
    a.date_format = rec("date format");
    // One operation serves the whole Index pull-down; the logged order number tells which entry
    // was chosen.
    a.select_index_order = [&log](EditorState&, int order) {
        log.push_back("order " + std::to_string(order));
    };
}

TEST(MainMenu, EscOnTheBarGivesCodeZero) {
    Harness h;
    // A code other than the expected one is set first, so the check for kLoopNothing shows that
    // MainMenu clears what an earlier visit left. The end value starts as kChosen for the same
    // reason.
    h.state.main_loop_code = kLoopGlobalDone;
    Type(h, "\x1b");
    console::MenuEnd end = console::MenuEnd::kChosen;
    EXPECT_EQ(MainMenu(h.state, &end), -1);
    EXPECT_EQ(end, console::MenuEnd::kEscape);
    EXPECT_EQ(h.state.main_loop_code, kLoopNothing);
    // Leaving has to close every window the menu opened, the bar included.
    EXPECT_EQ(h.con.WindowCount(), 0);
}

TEST(MainMenu, ToggleSettingsAndTheirTexts) {
    // The setting is a pointer to member, so one loop body can read and check five different
    // fields. The code is what main_loop_code holds after the menu is left: 7 for the password, 8
    // for the descriptions, 0 where the main loop has nothing to do.
    struct Case {
        char hot;
        std::int16_t ConfigRecord::*setting;
        const char* on;
        const char* off;
        int code;
    };
    const std::vector<Case> cases = {
        {'U', &ConfigRecord::use_sound, "Use Sound     ON", "Use Sound    OFF", 0},
        {'H', &ConfigRecord::hide_password, "Hide PassWrd  ON", "Hide PassWrd OFF", 7},
        {'P', &ConfigRecord::pack_save, "Pack Save     ON", "Pack Save    OFF", 0},
        {'R', &ConfigRecord::custom_renum, "Custom Renum  ON", "Custom Renum OFF", 0},
        {'D', &ConfigRecord::descriptions, "Descriptions  ON", "Descriptions OFF", 8},
    };
    for (const Case& c : cases) {
        Harness h;
        // The starting value is read, not assumed, so the case holds whichever way the setting is
        // by default: the text must go from was to now, and the field from nonzero to 0 or from 0
        // to 1.
        const std::int16_t before = h.state.config.record.*c.setting;
        const std::string was = before ? c.on : c.off;
        const std::string now = before ? c.off : c.on;
        Type(h, "C");
        // The check sits between two keys, so it sees the screen after C has opened the pull-down
        // and before the hot letter is read.
        h.term.PushCheck([&] { EXPECT_TRUE(h.Showed(was)) << c.hot; });
        Type(h, std::string(1, c.hot));
        h.term.PushCheck([&] {
            EXPECT_TRUE(h.Showed(now)) << c.hot;
            EXPECT_FALSE(h.Showed(was)) << c.hot;
        });
        // A toggle leaves its pull-down open, so it takes two Escs: the first closes the
        // pull-down, the second leaves the bar.
        Type(h, "\x1b\x1b");
        EXPECT_EQ(MainMenu(h.state), -1);
        EXPECT_EQ(h.state.config.record.*c.setting, before ? 0 : 1) << c.hot;
        EXPECT_EQ(h.state.config.config_changed, 1) << c.hot;
        EXPECT_EQ(h.state.main_loop_code, c.code) << c.hot;
    }
}

TEST(MainMenu, HidePasswordTwiceStillAsksForTheRedraw) {
    Harness h;
    // Two flips bring the setting back to 1, yet the code stays: it records that a toggle
    // happened, not that the value differs at the end.
    Type(h, "CHH\x1b\x1b");
    EXPECT_EQ(MainMenu(h.state), -1);
    EXPECT_EQ(h.state.config.record.hide_password, 1);
    EXPECT_EQ(h.state.main_loop_code, kLoopPasswordToggled);
}

TEST(MainMenu, ToggleFlipsTheLowByteOnly) {
    Harness h;
    // The low byte is 0 and the high byte 1. Flipping only the low byte gives 0x0101, which is
    // still shown as ON; a plain logical not of the word would give 0 and fail here.
    h.state.config.record.pack_save = 0x0100;  // shown as ON: the word is nonzero
    Type(h, "C");
    h.term.PushCheck([&] { EXPECT_TRUE(h.Showed("Pack Save     ON")); });
    Type(h, "P\x1b\x1b");
    MainMenu(h.state);
    EXPECT_EQ(h.state.config.record.pack_save, 0x0101);
}

TEST(MainMenu, QuitClosesWithCodeTwo) {
    Harness h;
    Type(h, "q");
    // The tag of the chosen entry is returned, here 7 for QUIT, while the request to the main loop
    // travels separately in main_loop_code. The small q shows that the case of a hot letter does
    // not matter.
    EXPECT_EQ(MainMenu(h.state), 7);
    EXPECT_EQ(h.state.main_loop_code, kLoopQuit);
    // A fresh harness with no arrow key queued: Enter takes whatever entry the bar starts on.
    Harness enter;  // the bar starts on QUIT
    enter.term.PushKey(console::kEnter);
    EXPECT_EQ(MainMenu(enter.state), 7);
}

// Gives each test its own directory and harness, with the configuration file named inside that
// directory, so a save never touches a real one. The directory is declared before the harness and
// is therefore destroyed after it.
class MenuFileTest : public ::testing::Test {
  protected:
    testsupport::TempDir dir;
    Harness h;
    void SetUp() override { h.state.config.config_path = (dir / "TARVO.CFG").string(); }
    // The record as it lies in memory at the time of the call. Comparing a file with it demands a
    // byte for byte image of the record, so call it after the menu has run, not before.
    std::vector<unsigned char> RecordBytes() const {
        const auto* p = reinterpret_cast<const unsigned char*>(&h.state.config.record);
        return {p, p + sizeof(ConfigRecord)};
    }
};

TEST_F(MenuFileTest, QuitAsksOnlyAfterAChange) {
    bool asked = false;
    // Runs when the menu wants a key and none is left, which here means a question the script did
    // not expect. The flag records it, and the Esc lets the menu go on instead of waiting for
    // input.
    h.term.SetEmptyQueueHandler([&] {
        asked = true;
        return console::kEsc;
    });
    // Nothing has changed, so q alone must be enough; a question would need a second key and set
    // asked.
    Type(h, "q");
    EXPECT_EQ(OpenMainMenu(h.state), kLoopQuit);
    EXPECT_FALSE(asked);
    EXPECT_FALSE(std::filesystem::exists(dir / "TARVO.CFG"));

    // C opens the pull-down, U flips the sound, Esc goes back to the bar and q quits. This time
    // the question must appear, and the y queued after the check answers it.
    Type(h, "CU\x1bq");
    h.term.PushCheck([&] { EXPECT_TRUE(h.Showed("Save Configuration Changes?")); });
    Type(h, "y");
    EXPECT_EQ(OpenMainMenu(h.state), kLoopQuit);
    EXPECT_FALSE(asked);
    EXPECT_EQ(h.state.config.record.use_sound, 0);
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "TARVO.CFG"), RecordBytes());
    // Cleared by the save, so a later QUIT has nothing to ask about.
    EXPECT_EQ(h.state.config.config_changed, 0);
}

TEST_F(MenuFileTest, QuitAnsweredNoWritesNothing) {
    Type(h, "CP\x1bqn");
    // The n declines the save but does not cancel the QUIT.
    EXPECT_EQ(OpenMainMenu(h.state), kLoopQuit);
    EXPECT_FALSE(std::filesystem::exists(dir / "TARVO.CFG"));
    // The record still differs from what is on disk, so the mark has to stay.
    EXPECT_EQ(h.state.config.config_changed, 1);
}

TEST_F(MenuFileTest, SaveChangesWritesEvenWithoutAChange) {
    // No Esc follows: Save Changes closes the pull-down and the bar and returns its own tag, 53.
    Type(h, "CS");
    EXPECT_EQ(MainMenu(h.state), 53);
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "TARVO.CFG"), RecordBytes());

    Type(h, "CDS");  // a change, then Save Changes: nothing left to offer at QUIT
    EXPECT_EQ(MainMenu(h.state), 53);
    EXPECT_EQ(h.state.config.config_changed, 0);
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "TARVO.CFG"), RecordBytes());
    // RecordBytes reads memory, not the file. Together with the comparison above, this shows that
    // the flag D turned on is what reached the disk.
    EXPECT_EQ(RecordBytes()[1024], 1) << "descriptions on, saved";
}

// Save Changes says where it saved, with the full path, for about two
// seconds; a relative -C name is shown as the file it is.
TEST_F(MenuFileTest, SaveChangesSaysWhereForAWhile) {
    // The current directory belongs to the whole process, so it is kept here and put back below;
    // otherwise later tests would run inside a temporary directory. The checks in between are
    // EXPECTs, which do not leave the test early and skip the way back.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    h.state.config.config_path = "TARVO.CFG";
    const std::string note = "Settings saved to " + (dir / "TARVO.CFG").string();
    Type(h, "CS");
    // Filled in by the queued check while the note is on the screen. The times come from the
    // terminal's clock.
    long shown_at = -1;
    h.term.PushCheck([&] {
        EXPECT_TRUE(h.Showed(note)) << note;
        shown_at = h.term.NowMs();
    });
    EXPECT_EQ(MainMenu(h.state), 53);
    // No key came: the note went by itself after its time.
    EXPECT_FALSE(h.Shows("Settings saved"));
    // Two seconds give or take half a second. No key is queued after the check, so only the
    // passing of time can have ended the note.
    EXPECT_GE(h.term.NowMs() - shown_at, 1500);
    EXPECT_LE(h.term.NowMs() - shown_at, 2500);
    std::filesystem::current_path(previous);
    // Reads through the full path, so it works although the current directory is already restored.
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "TARVO.CFG"), RecordBytes());
    // A save that fails says only that.
    h.state.config.config_path = (dir / "no such dir" / "TARVO.CFG").string();
    Type(h, "CS");
    h.term.PushCheck([&] { EXPECT_FALSE(h.Showed("Settings saved")); });
    EXPECT_EQ(MainMenu(h.state), 53);
}

TEST_F(MenuFileTest, SaveThatFailsSaysSoAndKeepsTheChange) {
    // Named by -C: a directory that is not there is not made.
    h.state.config.config_path = (dir / "no such dir" / "TARVO.CFG").string();
    // The path is set in both places, as it would be after a -C switch: the options tell that the
    // user named it, the configuration says where to write.
    h.state.options.config_path = h.state.config.config_path;
    Type(h, "CPS");
    h.term.PushCheck([&] { EXPECT_TRUE(h.Showed("Configuration not saved!")); });
    EXPECT_EQ(MainMenu(h.state), 53);
    // A failed save must not clear the mark, or the change would be lost at QUIT without a
    // question.
    EXPECT_EQ(h.state.config.config_changed, 1);
    // An ASSERT, because back() on an empty list is undefined; the test has to stop here if no
    // tone was sounded.
    ASSERT_FALSE(h.term.Tones().empty());
    EXPECT_EQ(h.term.Tones().back().frequency, 268);
}

TEST(MainMenu, IndexPullDownOffersLastReadOnlyWithDebug) {
    // The debug switch adds one entry at the end, which makes the window one row taller and moves
    // the last choice from tag 81, order 10 to tag 82, order 11.
    for (int debug : {0, 1}) {
        Harness h;
        std::vector<std::string> log;
        RecordOperations(h.state, log);
        h.state.options.lastread_debug = debug;
        Type(h, "I");
        h.term.PushCheck([&] {
            EXPECT_EQ(h.Showed("LR Pointer"), debug == 1);
            EXPECT_TRUE(h.Showed("Telephone"));
            // The window's bottom border: row 18, or 19 with -D.
            EXPECT_EQ(h.term.CharAt(debug ? 19 : 18, 57), 0xC0) << debug;
        });
        // End goes to the last entry without counting rows, so the same keys serve both sizes of
        // the pull-down.
        h.term.PushKeys({console::kEnd, console::kEnter});
        EXPECT_EQ(MainMenu(h.state), debug ? 82 : 81);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0], debug ? "order 11" : "order 10");
    }
}

TEST(MainMenu, DirectionEntryFlipsWithoutChangingTheConfiguration) {
    Harness h;
    Type(h, "I");
    h.term.PushCheck([&] { EXPECT_TRUE(h.Showed("Normal ")); });
    // The entry's hot letter follows its text: N while it reads Normal, then R once it reads
    // Reverse. The same entry is flipped three times in all, which leaves the switch at 1.
    Type(h, "N");
    h.term.PushCheck([&] {
        EXPECT_TRUE(h.Showed("Reverse"));
        EXPECT_EQ(h.state.direction_switch, 1);
    });
    Type(h, "R");
    h.term.PushCheck([&] { EXPECT_EQ(h.state.direction_switch, 0); });
    Type(h, "N\x1b\x1b");
    EXPECT_EQ(MainMenu(h.state), -1);
    EXPECT_EQ(h.state.direction_switch, 1);
    // The direction lives in the editor state and not in the configuration record, so QUIT must
    // not offer to save it.
    EXPECT_EQ(h.state.config.config_changed, 0);
    EXPECT_EQ(h.state.main_loop_code, 0);

    Harness again;  // a new visit shows the switch as it stands
    again.state.direction_switch = 1;
    Type(again, "I");
    again.term.PushCheck([&] { EXPECT_TRUE(again.Showed("Reverse")); });
    Type(again, "\x1b\x1b");
    MainMenu(again.state);
}

TEST(MainMenu, EachEntryRunsItsOperation) {
    // Entries that return a tag close everything, so their keys end there; the others leave their
    // pull-down open and need two Escs to get out. In the Index rows the tag is 71 plus the order:
    // I1 gives order 2 and tag 73.
    struct Case {
        std::string keys;
        std::string operation;
        int tag;  // what MainMenu returns (-1 when the pull-down stays open)
    };
    const std::vector<Case> cases = {
        {"FA", "append", 31},
        {"FP", "pack", 32},
        {"SS\x1b\x1b", "global statistics", -1},
        {"SP\x1b\x1b", "call percentages", -1},
        {"SB\x1b\x1b", "best ten", -1},
        {"SC\x1b\x1b", "top ten 0", -1},
        {"SU\x1b\x1b", "top ten 1", -1},
        {"SD\x1b\x1b", "top ten 2", -1},
        {"GG\x1b\x1b", "global delete", -1},
        {"GE\x1b\x1b", "global expiry", -1},
        {"GK\x1b\x1b", "key setting", -1},
        {"GC\x1b\x1b", "credit/debit", -1},
        {"CG\x1b\x1b", "upgrade profile", -1},
        {"CA\x1b\x1b", "access labels", -1},
        {"CK\x1b\x1b", "key labels", -1},
        {"CL\x1b\x1b", "language labels", -1},
        {"CC\x1b\x1b", "comp labels", -1},
        {"CM\x1b\x1b", "mouse speed", -1},
        {"CF\x1b\x1b", "date format", -1},
        {"IF", "order 0", 71},
        {"I2", "order 1", 72},
        {"I1", "order 2", 73},
        {"IL", "order 3", 74},
        {"IW", "order 4", 75},
        {"ID", "order 5", 76},
        {"IP", "order 6", 77},
        {"IC", "order 7", 78},
        {"IK", "order 8", 79},
        {"IU", "order 9", 80},
        {"IT", "order 10", 81},
    };
    for (const Case& c : cases) {
        Harness h;
        std::vector<std::string> log;
        RecordOperations(h.state, log);
        Type(h, c.keys);
        EXPECT_EQ(MainMenu(h.state), c.tag) << c.operation;
        // The whole log is compared, so an operation run twice or a second one run by mistake
        // fails too.
        EXPECT_EQ(log, std::vector<std::string>{c.operation});
        // No key may be left over: an entry that closed its pull-down too early would leave an Esc
        // in the queue.
        EXPECT_EQ(h.term.PendingKeys(), 0) << c.operation;
        EXPECT_EQ(h.con.WindowCount(), 0);
    }
}

TEST(MainMenu, StatisticsReturnToTheirPullDown) {
    Harness h;
    // Stands for an operation with a full display of its own. It closes the window it opened,
    // after which the pull-down beneath must be there again and still take keys.
    h.state.menu_actions.global_statistics = [](EditorState& s) {
        s.con.OpenWindow(5, 5, 20, 70, 0, 0x1F, 0x1F);  // a display, closed again
        s.con.CloseWindow();
    };
    Type(h, "SS");
    h.term.PushCheck([&] { EXPECT_TRUE(h.Showed("Top Ten Dnloaders")); });
    Type(h, "\x1b\x1b");
    EXPECT_EQ(MainMenu(h.state), -1);
}

TEST(MainMenu, LeftAndRightKeepOpeningThePullDownsPastAbout) {
    Harness h;
    std::vector<std::string> log;
    RecordOperations(h.state, log);
    // File, Right onto About (no pull-down), Right: Statistics opens.
    Type(h, "F");
    // About has nothing to open, but the menu must remember that pull-downs were open, so the
    // second Right opens Statistics without Enter.
    h.term.PushKeys({console::kRight, console::kRight});
    h.term.PushCheck([&] { EXPECT_TRUE(h.Showed("Top Ten Dnloaders")) << h.term.Dump(); });
    h.term.PushKey(console::kEnter);
    // And back: Left onto About, Left: File opens; Enter appends and closes.
    h.term.PushKeys({console::kLeft, console::kLeft});
    h.term.PushCheck([&] { EXPECT_TRUE(h.Showed("Pack User File")) << h.term.Dump(); });
    // The first Enter ran a statistic and left its pull-down open, so the arrows went on working;
    // this one appends, which ends the menu with tag 31.
    h.term.PushKey(console::kEnter);
    EXPECT_EQ(MainMenu(h.state), 31);
    EXPECT_EQ(log, (std::vector<std::string>{"global statistics", "append"}));
}

TEST(MainMenu, FileHelpSaysWhatThePackKeeps) {
    Harness h;
    Type(h, "F");
    // Queued after F, so the help is asked for while the File pull-down is open.
    testsupport::QueueKeyHelpCheck(h.term,
                                   {"remove the users marked deleted; permanent ones are kept",
                                    "add a new user at the end of the file"});
    Type(h, "\x1b\x1b");
    EXPECT_EQ(MainMenu(h.state), -1);
}

TEST(MainMenu, EntriesWithoutAnOperationDoNothing) {
    Harness h;  // no operation plugged in
    Type(h, "GG\x1b\x1b");
    EXPECT_EQ(MainMenu(h.state), -1);
    // The same harness is used for three visits. Even with nothing to run, an entry ends the visit
    // just as it would with an operation: GG stays open, FA and IT return their tags.
    Type(h, "FA");
    EXPECT_EQ(MainMenu(h.state), 31);
    Type(h, "IT");
    EXPECT_EQ(MainMenu(h.state), 81);
}

TEST(MainMenu, AboutShowsTheBoxUntilAKey) {
    Harness h;
    Type(h, "A");
    h.term.PushCheck([&] {
        EXPECT_TRUE(h.Showed("Version 2.01"));
        EXPECT_EQ(h.term.AttrAt(6, 8), 0x3F) << "top edge at row 6";
        EXPECT_EQ(h.term.CharAt(21, 8), 0xC0) << "bottom edge at row 21";
        EXPECT_NE(h.term.RowText(20).find("F1 - keys"), std::string::npos)
            << "on the last interior row";
    });
    // The key only closes the box. About has no pull-down, so a single Esc then leaves the bar.
    Type(h, "x");
    h.term.PushCheck([&] { EXPECT_FALSE(h.Showed("Version 2.01")); });
    Type(h, "\x1b");
    EXPECT_EQ(MainMenu(h.state), -1);
}

TEST(MainMenu, BarAndPullDownColours) {
    struct Case {
        int alternate;
        console::Attr border, text, hot;
    };
    // Only the bar's interior depends on the switch: 0x17 and 0x71 are the same two colours with
    // text and background exchanged. The border and everything checked in the pull-down stay the
    // same in both rounds.
    for (const Case& c : {Case{0, 0x71, 0x17, 0x1F}, Case{1, 0x71, 0x71, 0x79}}) {
        Harness h;
        h.state.options.alternate_colours = c.alternate;
        // Queued before any key, so it sees the bar as first drawn, with QUIT selected.
        h.term.PushCheck([&] {
            EXPECT_EQ(h.term.AttrAt(2, 4), c.border);
            EXPECT_EQ(h.term.AttrAt(3, 5), c.text) << "interior";
            EXPECT_EQ(h.term.CharAt(3, 6), 'F');
            EXPECT_EQ(h.term.AttrAt(3, 6), c.hot);
            EXPECT_EQ(h.term.AttrAt(3, 7), c.text);
            EXPECT_EQ(h.term.CharAt(3, 69), 'Q');
            EXPECT_EQ(h.term.AttrAt(3, 70), 0x4F) << "QUIT under the bar";
            EXPECT_FALSE(h.term.Shown().cursor_visible);
        });
        Type(h, "C");
        h.term.PushCheck([&] {
            EXPECT_EQ(h.term.AttrAt(4, 41), 0x71);
            EXPECT_EQ(h.term.AttrAt(5, 42), 0x4F) << "first entry under the bar";
            // The interior runs from column 42 to 59, between borders at 41 and 60, and the
            // selection fills all of it, not just the text.
            EXPECT_EQ(h.term.AttrAt(5, 59), 0x4F) << "bar as wide as the window";
            EXPECT_EQ(h.term.CharAt(6, 43), 'A');
            EXPECT_EQ(h.term.AttrAt(6, 43), 0x79);
            EXPECT_EQ(h.term.AttrAt(6, 44), 0x71);
            // Interior rows count from 0 at screen row 5, so 8 and 14 are screen rows 13 and 19. A
            // separator has to join both side borders, hence the different characters at columns
            // 41 and 60.
            for (int row : {13, 19}) {  // separators on interior rows 8 and 14
                EXPECT_EQ(h.term.CharAt(row, 41), 0xC3) << row;
                EXPECT_EQ(h.term.CharAt(row, 50), 0xC4) << row;
                EXPECT_EQ(h.term.CharAt(row, 60), 0xB4) << row;
                EXPECT_EQ(h.term.AttrAt(row, 50), 0x71) << row;
            }
        });
        Type(h, "\x1b\x1b");
        MainMenu(h.state);
    }
}

}  // namespace
