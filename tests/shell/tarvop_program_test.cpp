// tarvop run as a program: the help text and its exit code before any screen
// output, and the unattended run's exit codes and "Exit %d" lines, printed
// after the terminal was put back.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/shell/options.h"
#include "shell_harness.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::RunProgram;

// The help text on standard output; before it, on standard error, the
// argument refused and why (nothing when the help was asked for).
TEST(TarvopProgram, HelpTextAndExitCodeOne) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"-?"}, ""},
        {{"/?"}, ""},
        {{"-x"}, "-x: no such switch"},
        {{"-X"}, "-X: no such switch"},
        {{"USER.BBS"}, "USER.BBS: not a switch (a switch begins with - or /)"},
        {{"-A", "x.ctl", "oops"}, "oops: not a switch (a switch begins with - or /)"},
        {{"-P", "-Z"}, "-Z: no such switch"},
        {{"-"}, "-: no switch letter after the - or /"},
    };
    testsupport::TempDir dir;
    for (const auto& [args, refused] : cases) {
        const auto r = RunProgram(TARVOP, args, dir.path());
        EXPECT_EQ(r.exit_code, 1) << args[0];
        EXPECT_EQ(r.out, HelpText()) << args[0];
        EXPECT_EQ(r.err, refused.empty() ? "" : "tarvop: " + refused + "\n") << args[0];
    }
    EXPECT_TRUE(fs::is_empty(dir.path())) << "nothing created";
}

// The batch run needs no keys; run from here it has no terminal at all, as
// under a scheduled job.
class TarvopBatchTest : public ::testing::Test {
  protected:
    testsupport::TempDir dir;
    void SetUp() override {
        setenv("TERM", "xterm", 1);
        setenv("LINES", "25", 1);
        setenv("COLUMNS", "80", 1);
        setenv("LANG", "C.UTF-8", 1);
    }
    testsupport::ProgramResult Run(std::vector<std::string> args) {
        args.push_back("-U" + dir.dir());
        args.push_back("-C" + (dir / "TARVO.CFG").string());
        return RunProgram(TARVOP, args, dir.path());
    }
    testsupport::ProgramResult RunOnTerminal(std::vector<std::string> args) {
        args.push_back("-U" + dir.dir());
        args.push_back("-C" + (dir / "TARVO.CFG").string());
        return testsupport::RunProgramOnTerminal(TARVOP, args, dir.path());
    }
    void Users(int count) {
        testsupport::WriteFileBytes(dir / "USER.BBS", shelltest::UserFile(count));
    }
};

// With no terminal at all (the runs here have none) nothing is drawn: the
// exit line is all a batch run writes.
void ExpectOnlyExitLine(const std::string& out, int code) {
    EXPECT_EQ(out, "Exit " + std::to_string(code) + "\n");
}

TEST_F(TarvopBatchTest, WithoutATerminalOnlyTheBatchRunStarts) {
    Users(4);
    const auto r = Run({});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("no terminal to read keys from"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "the screen is never set up";
    EXPECT_EQ(Run({"-P"}).exit_code, 0);
}

// The exit line, and on standard error the file and the cause.
TEST_F(TarvopBatchTest, MissingUserFileEndsWithOne) {
    const auto r = Run({"-P"});
    EXPECT_EQ(r.exit_code, 1);
    ExpectOnlyExitLine(r.out, 1);
    EXPECT_EQ(r.err, "tarvop: " + dir.dir() + "USER.BBS: No such file or directory\n");
    EXPECT_FALSE(fs::exists(dir / "USER.BBS"));
    // A mistyped -U.
    const auto typo = RunProgram(TARVOP, {"-P", "-U" + dir.dir() + "bsb"}, dir.path());
    EXPECT_EQ(typo.exit_code, 1);
    EXPECT_EQ(typo.err, "tarvop: " + dir.dir() + "bsb/USER.BBS: No such file or directory\n");
}

TEST_F(TarvopBatchTest, UnopenableUserFileEndsWithOne) {
    fs::create_directory(dir / "USER.BBS");
    const auto r = Run({"/p"});
    EXPECT_EQ(r.exit_code, 1);
    ExpectOnlyExitLine(r.out, 1);
    EXPECT_EQ(r.err, "tarvop: " + dir.dir() + "USER.BBS: Is a directory\n");
}

// A record of another version anywhere in the file, the middle included:
// the file is refused before the run touches it, naming the record.
TEST_F(TarvopBatchTest, RecordsOfTwoVersionsEndWithOneNamingTheRecord) {
    auto bytes = shelltest::UserFile(5);
    bytes[2 * 240 + offsetof(UserRecord, length_code)] = 23;  // a 460-byte record's byte
    testsupport::WriteFileBytes(dir / "USER.BBS", bytes);
    const auto r = Run({"-P", "-S1"});
    EXPECT_EQ(r.exit_code, 1);
    ExpectOnlyExitLine(r.out, 1);
    EXPECT_EQ(r.err, "tarvop: " + dir.dir() +
                         "USER.BBS: record 3 is of another version than the first record; the "
                         "file is not used\n");
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "USER.BBS"), bytes) << "not sorted, not packed";
}

TEST_F(TarvopBatchTest, TooLargeUserFileEndsWithTwo) {
    Users(8193);
    const auto r = Run({"-P"});
    EXPECT_EQ(r.exit_code, 2);
    ExpectOnlyExitLine(r.out, 2);
}

TEST_F(TarvopBatchTest, UsableUserFileEndsWithZero) {
    Users(4);
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"-P"}, {"-p", "-B", "-R"}, {"-P", "-S5r", "-Lpurge.log", "-G2", "-V"}}) {
        const auto r = Run(args);
        EXPECT_EQ(r.exit_code, 0) << args.back();
        EXPECT_EQ(r.out, "") << args.back();
        // Nothing to mark, nothing to pack: the log still says so.
        EXPECT_NE(r.err.find("0 users marked; pack removed 0 records, kept 4"), std::string::npos)
            << r.err;
    }
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "USER.BBS"), shelltest::UserFile(4));
    EXPECT_FALSE(fs::exists(dir / "TARVO.CFG")) << "nothing to save";
}

// -C naming a file that is no settings file: a damaged TARVO.CFG is removed
// and the defaults are used; any other file is kept byte for byte and the
// editor does not start, so that a mistyped -C never costs the file.
TEST_F(TarvopBatchTest, ASettingsFileOfAnotherNameThatIsNoneIsKept) {
    Users(2);
    const std::vector<unsigned char> users = testsupport::ReadFileBytes(dir / "USER.BBS");
    const auto r = RunProgram(TARVOP, {"-P", "-U" + dir.dir(), "-C" + (dir / "USER.BBS").string()},
                              dir.path());
    EXPECT_EQ(r.exit_code, 1);
    ExpectOnlyExitLine(r.out, 1);
    EXPECT_NE(r.err.find("480 bytes, not a settings file of this program"), std::string::npos)
        << r.err;
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "USER.BBS"), users);

    testsupport::WriteFileBytes(dir / "TARVO.CFG", std::vector<unsigned char>(1200, 0));
    const auto own = Run({"-P"});
    EXPECT_EQ(own.exit_code, 0) << own.err;
    EXPECT_FALSE(fs::exists(dir / "TARVO.CFG")) << "a damaged settings file is removed";
}

// The values of -U, -C and -L as the next argument, run from another
// directory: the user file of -U is the one packed, nothing is refused.
TEST_F(TarvopBatchTest, SeparatedSwitchValuesAreTaken) {
    Users(4);
    fs::create_directory(dir / "elsewhere");
    const std::string cfg = (dir / "TARVO.CFG").string();
    const std::vector<std::vector<std::string>> cases = {
        {"-P", "-U", dir.dir(), "-C", cfg, "-L", (dir / "purge.log").string()},
        {"/p", "-u", dir.dir(), "/c", cfg},
        {"-P", "-U" + dir.dir(), "-C" + cfg},
    };
    for (const auto& args : cases) {
        const auto r = RunProgram(TARVOP, args, dir / "elsewhere");
        EXPECT_EQ(r.exit_code, 0) << args[1] << " " << r.err;
        EXPECT_NE(r.err.find("pack removed 0 records, kept 4: nothing to pack"), std::string::npos)
            << r.err;
    }
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

// A terminal the editor cannot use is refused before anything is drawn, with
// a line that names the cause and what to do about it.
TEST_F(TarvopBatchTest, UnusableTerminalIsNamedWithItsRemedy) {
    Users(4);
    struct Case {
        const char* term;  // null: TERM unset
        std::string message;
    };
    const Case cases[] = {
        {nullptr,
         "tarvop: TERM is not set; set it to your terminal type (for example "
         "xterm-256color)\n"},
        {"",
         "tarvop: TERM is not set; set it to your terminal type (for example "
         "xterm-256color)\n"},
        {"nonesuch-term",
         "tarvop: the terminal type \"nonesuch-term\" is not known to terminfo; set TERM to your "
         "terminal type (for example xterm-256color), or install its description (Debian "
         "package ncurses-term)\n"},
        {"dumb",
         "tarvop: the terminal type \"dumb\" cannot place the cursor; run the program in a "
         "full-screen terminal and set TERM to its type (for example xterm-256color)\n"},
    };
    for (const Case& c : cases) {
        if (c.term != nullptr)
            setenv("TERM", c.term, 1);
        else
            unsetenv("TERM");
        const auto r = RunOnTerminal({});
        EXPECT_EQ(r.exit_code, 1) << (c.term ? c.term : "(unset)");
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "") << "nothing drawn";
    }
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "USER.BBS"), shelltest::UserFile(4));
}

// A window below 80 x 25 shows its size and what is needed in place of the
// screen; the unattended run still does its work.
TEST_F(TarvopBatchTest, SmallWindowShowsItsSize) {
    Users(4);
    setenv("LINES", "24", 1);
    const auto r = RunOnTerminal({"-P"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("Terminal too small: 80 x 24, 80 x 25 needed; enlarge the window"),
              std::string::npos)
        << r.out;
}

// A batch run with no terminal at all (a scheduled job) draws nothing, so
// whatever TERM says, unset, unknown or a terminal without cursor
// addressing, it does its work and writes nothing.
TEST_F(TarvopBatchTest, WithoutATerminalTermDoesNotStopTheBatchRun) {
    Users(4);
    for (const char* term : {static_cast<const char*>(nullptr), "", "nonesuch-term", "dumb"}) {
        if (term != nullptr)
            setenv("TERM", term, 1);
        else
            unsetenv("TERM");
        const auto r = Run({"-P"});
        EXPECT_EQ(r.exit_code, 0) << (term ? term : "(unset)") << r.err;
        EXPECT_EQ(r.out, "") << "nothing drawn";
    }
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "USER.BBS"), shelltest::UserFile(4));
}

// Nor does a window size below 80 x 25: there is no window.
TEST_F(TarvopBatchTest, WithoutATerminalTheWindowSizeDoesNotMatter) {
    Users(4);
    setenv("LINES", "24", 1);
    const auto r = Run({"-P"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "") << "nothing drawn";
}

}  // namespace
