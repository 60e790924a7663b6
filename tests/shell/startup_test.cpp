// Start-up, the batch run, the main loop and the exits on the scripted
// console: opening, creating or refusing the user file with the right exit
// codes and "Exit %d" lines, the background or the saved screen, -G, the
// monochrome mapping, and where the configuration file is looked for.
#include "editor/shell/startup.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include "editor/shell/config.h"
#include "editor/shell/exits.h"
#include "shell_harness.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace {

namespace fs = std::filesystem;
using shelltest::ChildResult;
using shelltest::Harness;
using shelltest::RunInChild;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// A user directory and a program directory (with a program file for the
// locking probe) in a fresh temporary directory.
class StartupTest : public ::testing::Test {
  protected:
    // Declared before the harness, so it is made first and removed last: the directory outlives
    // the state that holds paths into it.
    testsupport::TempDir dir;
    Harness h;
    std::vector<std::string> log;  // what the stand-in screens and steps saw

    void SetUp() override {
        fs::create_directory(dir / "users");
        fs::create_directory(dir / "bin");
        testsupport::WriteFileText(dir / "bin" / "tarvop", std::string(600, 'x'));
        // The directory part of this path is also where TARVO.CFG is looked for, so tests that
        // need settings beside the program put them in dir/bin.
        h.state.program_path = (dir / "bin" / "tarvop").string();
        h.state.options.user_path = dir.dir() + "users/";
        h.state.screens.edit = [this](EditorState& s) {
            log.push_back("edit");
            s.main_loop_code = kLoopQuit;
        };
        h.state.screens.browse = [this](EditorState& s) {
            log.push_back("browse");
            s.main_loop_code = kLoopQuit;
        };
    }
    fs::path UserFile() const { return dir / "users" / "USER.BBS"; }
    // Inside the fixture the plain name UserFile is the path above; the qualified one builds the
    // bytes. WriteUsers(3) gives a file of 720 bytes.
    void WriteUsers(int count) { WriteFileBytes(UserFile(), shelltest::UserFile(count)); }
    // Start-up up to the main loop, in this process.
    void StartInProcess() {
        // The order matters: the settings are read first, the screen must stand before the user
        // base can ask or complain, and the start position is clamped to a record count known only
        // once the file is open. A start-up that fails here would end the test program itself, so
        // use this only with a user file that opens.
        PrepareState(h.state);
        SetUpScreen(h.state);
        OpenUserBase(h.state);
        ApplyStartPosition(h.state);
    }
    ChildResult Run() {
        // RunEditor ends its process, hence the child. The child works on its own copy of the
        // harness: keys it takes and options it changes are still as before in the parent, while
        // files it writes are really changed. What a test wants to know from inside must come back
        // through Say or the exit code.
        return RunInChild([this] { RunEditor(h.state); });
    }
    // A step that tells the parent (through standard error) what it saw.
    void Say(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }
};

TEST_F(StartupTest, MissingUserFileYesCreatesOneDefaultRecord) {
    // The check stands in the script ahead of the key, so it sees the screen while the question is
    // still waiting for its answer.
    h.term.PushCheck([&] {
        if (h.Showed("User file not found, create it?") && h.Showed("Version 2.01"))
            Say("asked over the about box");
    });
    h.term.PushKey(console::KeyForChar('y'));
    h.state.screens.edit = [&](EditorState& s) {
        Say("edit screen at " + std::to_string(s.current_position));
        s.main_loop_code = kLoopQuit;
    };
    const ChildResult r = Run();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "") << "no exit line at a normal end";
    EXPECT_NE(r.err.find("asked over the about box"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("edit screen at 0"), std::string::npos) << r.err;

    const auto bytes = ReadFileBytes(UserFile());
    ASSERT_EQ(bytes.size(), 240u);
    UserRecord user;
    std::memcpy(&user, bytes.data(), sizeof user);
    EXPECT_STREQ(user.name, "Record created by Tarvo");
    // The code is the record length divided by 20: 240 gives 12, as 180 gives 9 in the test of
    // short records.
    EXPECT_EQ(user.length_code, 12);
    EXPECT_EQ(user.help_level, 6);
    EXPECT_EQ(user.protocol, 255);
    EXPECT_EQ(user.screen_width, 80);
    EXPECT_EQ(user.screen_length, 25);
    EXPECT_EQ(user.flags2, 0x80);
    EXPECT_STREQ(user.message_area, "1");
    EXPECT_STREQ(user.file_area, "1");
    EXPECT_NE(user.last_call.date, 0);
    // Everything else zero: compare with the record the library builds.
    RecordFileTable files;
    files.DefineRecordFile(0, "", "X", false);
    // No file is opened on this slot, so nothing sets its record length; it has to be given by
    // hand before the default record is built to that size.
    files.slot(0).record_length = 240;
    RecordBuffer expected(240);
    files.BuildDefaultRecord(0, expected);
    // The call time was set when the child made its record and cannot be predicted here, so it is
    // copied over. After that the two records must agree in the whole 240 bytes.
    expected.user().last_call = user.last_call;
    EXPECT_EQ(std::memcmp(expected.bytes().data(), bytes.data(), 240), 0);
}

TEST_F(StartupTest, MissingUserFileNoEndsWithZero) {
    h.term.PushKey(console::KeyForChar('n'));
    const ChildResult r = Run();
    // Declining the question counts as a normal end: code 0, no exit line, and no file left
    // behind.
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(UserFile()));
}

TEST_F(StartupTest, UnopenableUserFileIsDenied) {
    fs::create_directory(UserFile());  // exists, but cannot be opened as a file
    h.term.PushCheck([&] {
        if (h.Showed("Access to user base denied!")) Say("denied shown");
    });
    // Taken before the child starts, on the scripted terminal's own clock. No key is queued, so
    // the denial box stays up for its full time, and restore_terminal, called on the way out,
    // measures it. The division drops the rest: 9000 to 9999 ms read as 9 s.
    const long start = h.term.NowMs();
    const ChildResult r = RunInChild([&] {
        h.state.restore_terminal = [&] {
            Say("waited " + std::to_string((h.term.NowMs() - start) / 1000) + " s");
        };
        RunEditor(h.state);
    });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "Exit 1\n");
    EXPECT_NE(r.err.find("denied shown"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("waited 9 s"), std::string::npos) << r.err;
}

TEST_F(StartupTest, UnreadableUserFileIsDenied) {
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root; the directory case covers it";
    WriteUsers(1);
    // Taking away the file's rights does not hinder the clean-up, since removing a file needs
    // write access to its directory, not to the file.
    fs::permissions(UserFile(), fs::perms::none);
    h.term.PushKey(console::kEnter);
    const ChildResult r = Run();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "Exit 1\n");
}

// Below the create question, the full path of the file it would make: as
// wide as the question, or the screen for a long path, cut at the front when
// even that is too narrow.
TEST_F(StartupTest, CreateQuestionShowsTheFullPath) {
    const std::string deep = std::string(30, 'd') + "/" + std::string(30, 'e') + "/";
    fs::create_directories(dir / "users" / deep);
    struct Case {
        std::string user_path;
        std::string shown;
        int col;  // where the path starts on screen row 23
    };
    const std::string full = dir.dir() + "users/USER.BBS";
    const std::string long_path = dir.dir() + "users/" + deep + "USER.BBS";
    // The path has columns 1 to 78 at most. The deep part is 62 characters, "users/" 6 and
    // "USER.BBS" 8, together 76, so the temporary directory must add at least 3 to overflow. The
    // shown form is then three dots and the last 75 characters, exactly 78 wide.
    ASSERT_GT(long_path.size(), 78u) << "the temporary directory is too short for the case";
    const Case cases[] = {
        {dir.dir() + "users/", full, 9},
        // A path with dots in it is shown as the file it names.
        {dir.dir() + "users/./../users/", full, 9},
        {dir.dir() + "users/" + deep, "..." + long_path.substr(long_path.size() - 75), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user_path);
        // The parent's copy of a script is never used up by the child, so a shared harness would
        // still hold the previous case's check and key in front of the new ones.
        Harness q;
        q.state.program_path = h.state.program_path;
        q.state.options.user_path = c.user_path;
        q.term.PushCheck([&] {
            if (q.Showed("User file not found, create it?") &&
                q.ShownText(23, c.col, static_cast<int>(c.shown.size())) == c.shown)
                Say("path shown");
        });
        q.term.PushKey(console::KeyForChar('n'));
        const ChildResult r = RunInChild([&] { RunEditor(q.state); });
        EXPECT_EQ(r.exit_code, 0);
        // Compared whole, so this also proves that answering no leaves no exit note on standard
        // error.
        EXPECT_EQ(r.err, "path shown\n");
    }
}

// Whatever ends the start-up, the note on standard error names the user file
// and what is wrong with it; "Exit %d" stays as it is.
TEST_F(StartupTest, FailuresNameTheFileAndTheCause) {
    const std::string users = dir.dir() + "users/";
    struct Case {
        const char* what;
        // Runs in the parent after the loop has reset the directory and the options, so a case
        // only has to state what differs from an empty users directory in an interactive run.
        std::function<void(EditorState&)> arrange;
        int code;
        std::string note;
    };
    const std::vector<Case> cases = {
        {"batch run, no user file", [](EditorState& s) { s.options.batch_mode = 1; }, 1,
         "tarvop: " + users + "USER.BBS: No such file or directory\n"},
        {"batch run, a mistyped directory",
         [&](EditorState& s) {
             s.options.batch_mode = 1;
             // This directory is never made, so opening the file fails on the missing directory,
             // and the note has to show the path as it was typed.
             s.options.user_path = dir.dir() + "usres/";
         },
         1, "tarvop: " + dir.dir() + "usres/USER.BBS: No such file or directory\n"},
        {"a directory in its place", [&](EditorState&) { fs::create_directory(UserFile()); }, 1,
         "tarvop: " + users + "USER.BBS: Is a directory\n"},
        {"created where there is no directory",
         [&](EditorState& s) {
             // Here the run is interactive: the file is missing, so the create question comes and
             // gets a yes. Creating then fails because the directory is missing too, and the note
             // gives that cause.
             s.options.user_path = dir.dir() + "usres/";
             h.term.PushKey(console::KeyForChar('y'));
         },
         1, "tarvop: " + dir.dir() + "usres/USER.BBS: No such file or directory\n"},
        {"too many records",
         [&](EditorState& s) {
             WriteUsers(8193);
             s.options.batch_mode = 1;
         },
         2,
         "tarvop: " + users + "USER.BBS: 8193 records, more than the 8192 the editor can hold\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Files and options arranged for one case stay in the parent for the next. Removing the
        // whole directory also clears the one that a case puts in place of USER.BBS.
        fs::remove_all(dir / "users");
        fs::create_directory(dir / "users");
        h.state.options.batch_mode = 0;
        h.state.options.user_path = users;
        c.arrange(h.state);
        const ChildResult r = Run();
        EXPECT_EQ(r.exit_code, c.code);
        EXPECT_EQ(r.out, "Exit " + std::to_string(c.code) + "\n");
        EXPECT_EQ(r.err, c.note);
    }
}

// A file whose records disagree in version: the denial box, below it why,
// and the exit note naming the file and the record.
TEST_F(StartupTest, RecordsOfTwoVersionsAreDeniedSayingWhy) {
    auto bytes = shelltest::UserFile(4);
    // The offset of 240 reaches into the second record, index 1. The message counts from 1 and so
    // calls it record 2.
    bytes[240 + offsetof(UserRecord, length_code)] = 0;  // a 180-byte record's byte
    WriteFileBytes(UserFile(), bytes);
    const std::string why =
        "record 2 is of another version than the first record; the file is "
        "not used";
    h.term.PushCheck([&] {
        if (h.Showed("Access to user base denied!") &&
            h.ShownText(23, 1, static_cast<int>(why.size())) == why)
            Say("denied saying why");
    });
    h.term.PushKey(console::kEnter);
    const ChildResult r = Run();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "Exit 1\n");
    // The check speaks while the box is on the screen and the note is printed at the exit, so the
    // order of the two lines is fixed.
    EXPECT_EQ(r.err, "denied saying why\ntarvop: " + dir.dir() + "users/USER.BBS: " + why + "\n");
    EXPECT_EQ(ReadFileBytes(UserFile()), bytes);
}

// A user file that ends in part of a record opens, and says so: in an error
// box, or in a batch run in a note at its end.
TEST_F(StartupTest, APartialLastRecordIsReported) {
    auto bytes = shelltest::UserFile(3);
    // Three records are 720 bytes, so the file becomes 820 bytes: three whole records and a rest
    // of 100, the number both messages must give.
    bytes.resize(bytes.size() + 100, 'x');
    WriteFileBytes(UserFile(), bytes);
    h.term.PushCheck([&] {
        if (h.Showed("USER.BBS: 100 bytes past the last whole record")) Say("told");
    });
    h.term.PushKey(console::kEnter);
    // Reached only once the error box is done with; the incomplete record must not be counted.
    h.state.screens.edit = [&](EditorState& s) {
        Say("records " + std::to_string(s.files.slot(kUserSlot).record_count));
        s.main_loop_code = kLoopQuit;
    };
    ChildResult r = Run();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "told\nrecords 3\n");

    // A new harness, because the parent's copy of the first one still holds its check and key. The
    // batch run gets no key at all and so must report without stopping.
    Harness batch;
    batch.state.program_path = h.state.program_path;
    batch.state.options.user_path = h.state.options.user_path;
    batch.state.options.batch_mode = 1;
    r = RunInChild([&] { RunEditor(batch.state); });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err,
              "tarvop: USER.BBS: 100 bytes past the last whole record; a pack keeps them at its "
              "end\n");
    // Opening and reporting must leave the odd 100 bytes in place; the comparison covers them as
    // well as the records.
    EXPECT_EQ(ReadFileBytes(UserFile()), bytes);

    WriteUsers(3);  // whole records: nothing said
    Harness whole;
    whole.state.program_path = h.state.program_path;
    whole.state.options.user_path = h.state.options.user_path;
    whole.state.options.batch_mode = 1;
    r = RunInChild([&] { RunEditor(whole.state); });
    EXPECT_EQ(r.err, "");
}

TEST_F(StartupTest, TooManyRecordsEndWithCodeTwo) {
    for (int batch : {0, 1}) {
        WriteUsers(8193);
        h.state.options.batch_mode = batch;
        const ChildResult r = Run();
        EXPECT_EQ(r.exit_code, 2) << batch;
        EXPECT_EQ(r.out, "Exit 2\n") << batch;
        EXPECT_EQ(log.size(), 0u);
    }
}

TEST_F(StartupTest, EightThousandOneHundredNinetyTwoRecordsAreTaken) {
    // The largest count the editor accepts, 1966080 bytes of records; one more ends with code 2.
    WriteUsers(8192);
    const ChildResult r = RunInChild([&] {
        h.state.screens.edit = [&](EditorState& s) {
            Say("records " + std::to_string(s.files.slot(0).record_count));
            s.main_loop_code = kLoopQuit;
        };
        RunEditor(h.state);
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.err.find("records 8192"), std::string::npos);
}

TEST_F(StartupTest, BatchRunWithoutAUserFileAsksNothing) {
    h.state.options.batch_mode = 1;
    const ChildResult r = Run();  // a question would find no key and abort
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "Exit 1\n");
    EXPECT_FALSE(fs::exists(UserFile()));
}

TEST_F(StartupTest, BatchRunStepsInOrderUnderTheAboutBox) {
    WriteUsers(3);
    h.state.options.batch_mode = 1;
    // The step below reports order 4 for this 5: the option counts from 1 and the order handed to
    // the step from 0.
    h.state.options.sort_method = 5;
    h.state.options.sort_reverse = 1;
    h.state.options.start_position = 2;  // no part in a batch run
    h.state.batch.apply_index_order = [&](EditorState& s, int order, int reverse) {
        Say("sort " + std::to_string(order) + " " + std::to_string(reverse) + " at " +
            std::to_string(s.current_position));
    };
    // In code page 437 the characters 0xDA and 0xC0 are the top left and bottom left corners of a
    // single-line frame. Finding them in column 8 of rows 2 and 17 fixes the left edge and the
    // height of the box. This reads the screen model, not what the terminal was last shown.
    h.state.batch.global_scan_delete = [&](EditorState&) {
        // The about window at offset -1: rows 2 to 17.
        if (h.Shows("Version 2.01") && h.con.screen().CharAt(2, 8) == 0xDA &&
            h.con.screen().CharAt(17, 8) == 0xC0)
            Say("scan under the about box");
    };
    h.state.batch.pack_user_file = [&](EditorState&) { Say("pack"); };
    const ChildResult r = Run();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "sort 4 1 at 0\nscan under the about box\npack\n");
}

TEST_F(StartupTest, BatchRunWithoutStepsOpensShowsAndEnds) {
    WriteUsers(3);
    // None of the batch steps is set here, so the run has to get past them to a normal end by
    // itself.
    h.state.options.batch_mode = 1;
    const ChildResult r = Run();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(ReadFileBytes(UserFile()), shelltest::UserFile(3)) << "the file is untouched";
}

TEST_F(StartupTest, StartPositionIsClampedToTheFile) {
    struct Case {
        int start, position;
    };
    // Ten records have positions 0 to 9: -1 is raised to 0, then 0, 3 and 9 stand, and 10 and 50
    // are both lowered to 9.
    for (const Case& c :
         {Case{-1, 0}, Case{0, 0}, Case{3, 3}, Case{9, 9}, Case{10, 9}, Case{50, 9}}) {
        Harness fresh;
        fresh.state.program_path = h.state.program_path;
        fresh.state.options.user_path = h.state.options.user_path;
        fresh.state.options.start_position = c.start;
        WriteUsers(10);
        // The same four steps as StartInProcess, spelled out because that one works on the
        // fixture's harness and each case here needs a fresh state.
        PrepareState(fresh.state);
        SetUpScreen(fresh.state);
        OpenUserBase(fresh.state);
        ApplyStartPosition(fresh.state);
        EXPECT_EQ(fresh.state.current_position, c.position) << c.start;
    }
}

TEST_F(StartupTest, RecordBufferFollowsTheFileButHoldsAtLeast240) {
    std::vector<unsigned char> file(3 * 180, 0);
    // Only the first record gets the code; the other two keep 0 there and still count. The length
    // has to come from this byte: 540 bytes are three records of 180, but at 240 they would be two
    // and a rest of 60.
    file[161] = 9;  // length code of 180-byte records
    WriteFileBytes(UserFile(), file);
    StartInProcess();
    EXPECT_EQ(h.state.files.slot(0).record_length, 180);
    EXPECT_EQ(h.state.files.slot(0).record_count, 3);
    EXPECT_EQ(h.state.current_record.size(), 240u);
    EXPECT_EQ(h.state.files.slot(0).open_mode, 2);
}

TEST_F(StartupTest, SlotsAreDefinedInTheUserDirectory) {
    // Only slot 0 takes this name. Slots 1 and 2 keep their fixed names, yet lie in the same user
    // directory.
    h.state.options.user_file_name = "users.dat";
    WriteFileBytes(dir / "users" / "users.dat", shelltest::UserFile(2));
    StartInProcess();
    EXPECT_EQ(h.state.files.slot(0).Path(), dir.dir() + "users/users.dat");
    EXPECT_EQ(h.state.files.slot(1).Path(), dir.dir() + "users/USER.PRG");
    EXPECT_EQ(h.state.files.slot(2).Path(), dir.dir() + "users/USER.$$$");
    EXPECT_EQ(h.state.files.slot(0).order_code, 1) << "with an index";
    EXPECT_EQ(h.state.files.slot(1).order_code, 0);
    EXPECT_EQ(h.state.files.locking_enabled, 1) << "locks work on the program file";
}

TEST_F(StartupTest, BackgroundOfLightShade) {
    WriteUsers(1);
    StartInProcess();
    const console::Screen& s = h.con.screen();
    EXPECT_EQ(s.CharAt(0, 0), ' ');
    EXPECT_EQ(s.AttrAt(0, 0), 0x00);
    for (int r = 1; r <= 23; ++r) {
        for (int c = 1; c <= 78; ++c) {
            // The fill, 0xB0 being the light shade of code page 437, covers rows 1 to 23 and
            // columns 1 to 78, so the outermost rows and columns of the 25 by 80 screen stay out
            // of it. ASSERT stops at the first wrong cell instead of reporting up to 1794 of them.
            ASSERT_EQ(s.CharAt(r, c), 0xB0) << r << "," << c;
            ASSERT_EQ(s.AttrAt(r, c), 0x7F) << r << "," << c;
        }
    }
    // The background is itself a window and stays open; without a background the count is 0.
    EXPECT_EQ(h.con.WindowCount(), 1);
    EXPECT_FALSE(h.con.Mono());
}

TEST_F(StartupTest, MonochromeFromTheSwitchOrTheTerminal) {
    for (int how : {0, 1}) {
        Harness m;
        m.state.program_path = h.state.program_path;
        m.state.options.user_path = h.state.options.user_path;
        if (how == 0) m.state.options.mono_attributes = 1;  // -M
        if (how == 1) m.term.SetColours(false);
        WriteUsers(1);
        PrepareState(m.state);
        SetUpScreen(m.state);
        // Holds for the second way too, where no switch was given: what the terminal says about
        // colours is written back into the option, so later code can ask the option alone.
        EXPECT_EQ(m.state.options.mono_attributes, 1);
        EXPECT_TRUE(m.con.Mono());
        EXPECT_EQ(m.con.screen().AttrAt(5, 5), 0x70) << "0x7F in monochrome";
    }
}

TEST_F(StartupTest, NoBackgroundClearsAndPutsTheScreenBack) {
    WriteUsers(1);
    h.state.options.no_background = 1;
    // What the terminal showed before the editor started.
    h.con.screen().Put(0, 0, {'Z', 0x1E});
    // Two opposite corners and a cursor away from its home position, so that a restore which
    // misses an edge or forgets the cursor is noticed.
    h.con.screen().Put(24, 79, {'Q', 0x2F});
    h.con.screen().cursor_row = 12;
    h.con.screen().cursor_col = 34;
    // A copy, not a reference: the editor goes on drawing into the same screen object, and this
    // must keep the state from before the start.
    const console::Screen before = h.con.screen();
    h.state.screens.edit = [&](EditorState& s) {
        const console::Screen& now = s.con.screen();
        if (now.CharAt(0, 0) == ' ' && now.AttrAt(0, 0) == 0x07 && now.CharAt(24, 79) == ' ' &&
            s.con.WindowCount() == 0)
            Say("cleared");
        s.main_loop_code = kLoopQuit;
    };
    const ChildResult r = RunInChild([&] {
        // Called after the editor has put the saved screen back, so the model can be compared
        // here. SameCells leaves the cursor out, which is why its place and visibility are checked
        // separately.
        h.state.restore_terminal = [&] {
            const console::Screen& now = h.con.screen();
            if (shelltest::SameCells(now, before) && now.cursor_row == 12 && now.cursor_col == 34 &&
                now.cursor_visible)
                Say("screen back");
        };
        RunEditor(h.state);
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "cleared\nscreen back\n");
}

TEST_F(StartupTest, MainLoopSwitchesScreensOnFourAndFive) {
    WriteUsers(2);
    for (int browse_default : {0, 1}) {
        int visits = 0;
        h.state.options.browse_default = browse_default;
        auto screen = [&](const char* name) {
            // The name is captured by value because the outer lambda's parameter is gone when the
            // screen is called; the visit counter is shared by both screens through its reference.
            return [&, name](EditorState& s) {
                Say(name);
                const int codes[] = {kLoopGlobalDone, kLoopToBrowse, kLoopToEdit, kLoopQuit};
                // Traced from the edit screen: the first code stays in edit, the second goes to
                // browse, the third back to edit, and the fourth quits. From browse, the second
                // code changes nothing and the third leads to edit. A fifth visit would read past
                // the table, so the last code has to be the one that ends the loop.
                s.main_loop_code = codes[visits++];
            };
        };
        h.state.screens.edit = screen("edit");
        h.state.screens.browse = screen("browse");
        const ChildResult r = Run();
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err,
                  browse_default ? "browse\nbrowse\nbrowse\nedit\n" : "edit\nedit\nbrowse\nedit\n");
    }
}

TEST_F(StartupTest, ExitsCloseTheFilesAndReleaseTheStatistics) {
    WriteUsers(1);
    const ChildResult r = RunInChild([&] {
        StartInProcess();
        // Asking the slot from inside the hook shows the order: the files are closed before the
        // statistics are let go, and the terminal is restored after both.
        h.state.discard_statistics = [&](EditorState& s) {
            Say(s.files.slot(0).IsOpen() ? "statistics released, file open"
                                         : "statistics released, file closed");
        };
        h.state.restore_terminal = [&] { Say("terminal restored"); };
        FatalExit(h.state, 2);
    });
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "Exit 2\n");
    EXPECT_EQ(r.err, "statistics released, file closed\nterminal restored\n");
}

// ---- Where the configuration comes from ------------------------------------------

std::vector<unsigned char> ConfigBytes(int date_format) {
    ConfigRecord r;
    ConfigSetDefaults(r);
    // The date format serves as a mark: files written with different values let a test tell which
    // one was read or saved.
    r.date_format = static_cast<std::int16_t>(date_format);
    // The settings file is the record's memory image, so its bytes can be written and compared
    // directly.
    const auto* p = reinterpret_cast<const unsigned char*>(&r);
    return {p, p + sizeof r};
}

TEST_F(StartupTest, ConfigurationSitsInTheProgramDirectory) {
    WriteUsers(1);
    WriteFileBytes(dir / "bin" / "TARVO.CFG", ConfigBytes(2));
    WriteFileBytes(dir / "TARVO.CFG", ConfigBytes(1));  // a file beside, not used
    StartInProcess();
    EXPECT_EQ(h.state.config.config_path, dir.dir() + "bin/TARVO.CFG");
    EXPECT_EQ(h.state.config.record.date_format, 2);
}

TEST_F(StartupTest, ConfigurationNamedByTheSwitch) {
    WriteUsers(1);
    fs::create_directory(dir / "etc");
    WriteFileBytes(dir / "bin" / "TARVO.CFG", ConfigBytes(2));
    WriteFileBytes(dir / "etc" / "my.cfg", ConfigBytes(1));
    // The named file holds 1 and the one beside the program 2, so the value read shows that the
    // switch wins.
    h.state.options.config_path = (dir / "etc" / "my.cfg").string();
    StartInProcess();
    EXPECT_EQ(h.state.config.record.date_format, 1);
}

TEST_F(StartupTest, PreviousFormatIsConvertedAndWrittenAtStartUp) {
    WriteUsers(1);
    // A file of the older layout: 1110 bytes, with the version as a 16-bit number, low byte first,
    // at offset 78. The value 200 fits in the low byte, and the high byte stays 0.
    std::vector<unsigned char> old(1110, 0);
    old[78] = 200;
    old[1016] = 0;   // use_sound off
    old[1030] = 77;  // first delete-days entry
    WriteFileBytes(dir / "bin" / "TARVO.CFG", old);
    StartInProcess();
    const auto bytes = ReadFileBytes(dir / "bin" / "TARVO.CFG");
    ASSERT_EQ(bytes.size(), 2050u);
    EXPECT_EQ(bytes[78] | (bytes[79] << 8), 201);
    // The delete-days entries lie 14 bytes further on in the new layout, from 1030 to 1044, while
    // use_sound stays at 1016. A plain copy of the old bytes would fail here.
    EXPECT_EQ(bytes[1044], 77);
    EXPECT_EQ(bytes[1016], 0);
    // The old file holds only zeros around here, so 9999 can only have been supplied by the
    // conversion.
    EXPECT_EQ(bytes[1068] | (bytes[1069] << 8), 9999);
    // The converted settings are already on the disk, so nothing is left to offer for saving.
    EXPECT_EQ(h.state.config.config_changed, 0);
    EXPECT_EQ(std::memcmp(bytes.data(), &h.state.config.record, 2050), 0);
}

// A converted file that cannot be written (here: a disk that takes only 1000
// bytes more) leaves the old file gone, so the converted settings must still
// be offered for saving at QUIT.
TEST_F(StartupTest, ConvertedSettingsThatCannotBeWrittenStayUnsaved) {
    WriteUsers(1);
    std::vector<unsigned char> old(1110, 0);
    old[78] = 200;
    WriteFileBytes(dir / "bin" / "TARVO.CFG", old);
    const ChildResult r = RunInChild([this] {
        // By default, passing the file size limit kills the process with this signal. With it
        // ignored, the write fails with an error instead, which is what a full disk looks like to
        // the editor. The limit of 1000 bytes cuts off the 2050 of the new file and applies to the
        // child alone.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        PrepareState(h.state);
        Say(h.Showed("Configuration not saved!") ? "told" : "silent");
        Say("changed " + std::to_string(h.state.config.config_changed));
        // _exit does not flush the C streams, so this is done first. It is used so that the child
        // does not run the test program's own exit handlers and destructors.
        std::fflush(nullptr);
        _exit(0);
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "told\nchanged 1\n");
}

// The disk takes only 1000 bytes more: the save fails, says so, and the
// settings saved before are still there, whole.
TEST_F(StartupTest, SaveOnAFullDiskKeepsTheOldConfiguration) {
    WriteUsers(1);
    WriteFileBytes(dir / "bin" / "TARVO.CFG", ConfigBytes(2));
    const ChildResult r = RunInChild([this] {
        // The settings are read before the limit is set, so only the save below meets it. In the
        // conversion test the limit comes first, because there PrepareState itself does the
        // writing.
        PrepareState(h.state);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        h.state.config.record.date_format = 1;
        h.state.config.config_changed = 1;
        Say("saved " + std::to_string(ConfigSave(h.state)));
        Say(h.Showed("Configuration not saved!") ? "told" : "silent");
        Say("changed " + std::to_string(h.state.config.config_changed));
        std::fflush(nullptr);
        _exit(0);
    });
    EXPECT_EQ(r.err, "saved 0\ntold\nchanged 1\n");
    // The failed save must leave the old bytes complete, and the check after it wants no
    // half-written TARVO.$$$ left beside them.
    EXPECT_EQ(ReadFileBytes(dir / "bin" / "TARVO.CFG"), ConfigBytes(2));
    EXPECT_FALSE(fs::exists(dir / "bin" / "TARVO.$$$"));
}

// Installed where its user cannot write (as in /usr/bin), the editor keeps
// its settings in the user's settings directory, made on the first save; a
// program directory that holds the file keeps being used.
TEST_F(StartupTest, ConfigurationOfAProgramInADirectoryThatCannotBeWritten) {
    const auto user = testsupport::UnprivilegedIdentity();
    if (!user) GTEST_SKIP() << "running as root with no user nobody to check access rights as";
    WriteUsers(1);
    // When the tests run as root, the child becomes another user, who must be able to reach the
    // directories and write in them.
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(dir / "users", fs::perms::all);
    fs::permissions(UserFile(), fs::perms::all);
    fs::create_directory(dir / "home");
    fs::permissions(dir / "home", fs::perms::all);
    // An ordinary user owns bin and could write there, so that right is taken away. As root
    // nothing needs to be done: bin belongs to root, and the child runs as somebody else.
    if (::geteuid() != 0)
        fs::permissions(dir / "bin", fs::perms::owner_write, fs::perm_options::remove);
    struct Case {
        const char* xdg;  // XDG_CONFIG_HOME below dir, or null for unset
        std::string expected;
    };
    const Case cases[] = {
        {nullptr, dir.dir() + "home/.config/tarvo/TARVO.CFG"},
        {"xdg", dir.dir() + "xdg/tarvo/TARVO.CFG"},
    };
    for (const Case& c : cases) {
        const ChildResult r = RunInChild([&] {
            // Must come before PrepareState, so that access is judged by the rights of this user.
            // It happens in the child only; the parent keeps the rights it needs to inspect the
            // results. If the change fails, nothing is printed and the comparison below fails.
            if (!testsupport::BecomeIdentity(*user)) _exit(3);
            setenv("HOME", (dir / "home").c_str(), 1);
            if (c.xdg != nullptr)
                setenv("XDG_CONFIG_HOME", (dir / "home" / c.xdg).c_str(), 1);
            else
                unsetenv("XDG_CONFIG_HOME");
            PrepareState(h.state);
            Say(h.state.config.config_path);
            // The settings directory does not exist yet, so this save has to make it; the path
            // above was chosen before there was anything in it.
            Say("saved " + std::to_string(ConfigSave(h.state)));
            std::fflush(nullptr);
            _exit(0);
        });
        const std::string expected =
            c.xdg == nullptr ? c.expected : dir.dir() + "home/" + c.xdg + "/tarvo/TARVO.CFG";
        EXPECT_EQ(r.err, expected + "\nsaved 1\n");
        EXPECT_EQ(fs::file_size(expected), 2050u);
        // The mask keeps the plain access bits, and these must be exactly those of the owner: mode
        // 0700.
        EXPECT_EQ(fs::status(fs::path(expected).parent_path()).permissions() & fs::perms::all,
                  fs::perms::owner_all);
        EXPECT_FALSE(fs::exists(dir / "bin" / "TARVO.CFG"));
    }
    // A TARVO.CFG that is already beside the program is the one used when
    // the user's settings directory holds none; one there wins over it.
    WriteFileBytes(dir / "bin" / "TARVO.CFG", ConfigBytes(2));
    const auto start = [&] {
        return RunInChild([&] {
            if (!testsupport::BecomeIdentity(*user)) _exit(3);
            setenv("HOME", (dir / "home").c_str(), 1);
            unsetenv("XDG_CONFIG_HOME");
            PrepareState(h.state);
            Say(h.state.config.config_path + " " +
                std::to_string(h.state.config.record.date_format));
            std::fflush(nullptr);
            _exit(0);
        });
    };
    const fs::path in_home = dir / "home" / ".config" / "tarvo" / "TARVO.CFG";
    WriteFileBytes(in_home, ConfigBytes(1));
    // The parent wrote this file, possibly as root, so it is opened to the user the child becomes.
    fs::permissions(in_home, fs::perms::all);
    EXPECT_EQ(start().err, in_home.string() + " 1\n");
    fs::remove(in_home);
    // With the file in the home directory gone, the same start must fall back to the one beside
    // the program, told apart by its 2.
    EXPECT_EQ(start().err, dir.dir() + "bin/TARVO.CFG 2\n");
    // Without write access to bin, the file in it could not be removed when the temporary
    // directory is cleaned up.
    if (::geteuid() != 0) fs::permissions(dir / "bin", fs::perms::owner_all);
}

// A save writes to the file read: the one in the user's settings directory
// wins over the one beside the program, which stays as it was.
TEST_F(StartupTest, SaveWritesWhereTheSettingsWereRead) {
    WriteUsers(1);
    const fs::path in_user_dir = dir / "xdg" / "tarvo" / "TARVO.CFG";
    fs::create_directories(in_user_dir.parent_path());
    WriteFileBytes(in_user_dir, ConfigBytes(1));
    WriteFileBytes(dir / "bin" / "TARVO.CFG", ConfigBytes(2));
    const ChildResult r = RunInChild([&] {
        setenv("XDG_CONFIG_HOME", (dir / "xdg").c_str(), 1);
        PrepareState(h.state);
        Say(h.state.config.config_path + " " + std::to_string(h.state.config.record.date_format));
        // A value that neither file holds, so the comparisons below show exactly which of the two
        // was written.
        h.state.config.record.date_format = 0;
        Say("saved " + std::to_string(ConfigSave(h.state)));
        std::fflush(nullptr);
        _exit(0);
    });
    EXPECT_EQ(r.err, in_user_dir.string() + " 1\nsaved 1\n");
    EXPECT_EQ(ReadFileBytes(in_user_dir), ConfigBytes(0));
    EXPECT_EQ(ReadFileBytes(dir / "bin" / "TARVO.CFG"), ConfigBytes(2));
}

TEST_F(StartupTest, NoConfigurationKeepsTheDefaultsAndWritesNothing) {
    WriteUsers(1);
    StartInProcess();
    // The harness has already filled in the defaults, so this shows that a start without a file
    // does not disturb them.
    EXPECT_EQ(h.state.config.record.version, 201);
    EXPECT_EQ(h.state.config.record.use_sound, 1);
    EXPECT_FALSE(fs::exists(dir / "bin" / "TARVO.CFG"));
}

TEST(ProgramDir, FromTheProgramPath) {
    // The result keeps its final slash, so a file name can be added directly. A bare program name
    // gives an empty string, not "./".
    EXPECT_EQ(ProgramDirOf("/usr/local/bin/tarvop"), "/usr/local/bin/");
    EXPECT_EQ(ProgramDirOf("tarvop"), "");
    EXPECT_EQ(ProgramDirOf("/tarvop"), "/");
    // The running program is this test program, so its directory and name put together must give
    // its path again. The check depends on the program being called shell_tests.
    EXPECT_EQ(ProgramDirOf(ReadProgramPath()) + "shell_tests", ReadProgramPath());
}

}  // namespace

TEST(ExitNotes, PrintedOnStandardErrorAfterTheTerminalIsBack) {
    for (int code : {0, 1}) {
        shelltest::Harness h;
        const ChildResult r = RunInChild([&] {
            h.state.exit_notes.push_back("first note");
            h.state.exit_notes.push_back("second note");
            h.state.batch_summary = {"sorted by City", "3 users marked"};
            // Writes to the same stream as the notes, so the one comparison below also proves that
            // the terminal is restored first.
            h.state.restore_terminal = [] { std::fputs("restored\n", stderr); };
            // NormalExit does not return, so FatalExit is reached only with code 1. Both ways out
            // must print the same notes.
            if (code == 0) NormalExit(h.state);
            FatalExit(h.state, code);
        });
        EXPECT_EQ(r.exit_code, code);
        // The batch run's summary comes last, on one line.
        EXPECT_EQ(r.err,
                  "restored\ntarvop: first note\ntarvop: second note\n"
                  "tarvop: sorted by City; 3 users marked\n");
    }
}
