// The loadable extension in the programs sysops load it into: the stock
// sqlite3 shell (.load) and Python's sqlite3 module, over a sample base.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "operations/config_record.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "tools/samplebase/sample_base.h"

namespace {

using testsupport::RunProgram;
using testsupport::TempDir;
namespace fs = std::filesystem;

constexpr char kShell[] = "/usr/bin/sqlite3";
constexpr char kPython[] = "/usr/bin/python3";

// The module's path without ".so", as a sysop types it after .load.
std::string ModuleStem() {
    // The build's path must end in a suffix of exactly three characters, since three are cut
    // whatever they are. SQLite tries the platform's own suffix when the bare name does not open.
    std::string path = TARVO_SQLITE_MODULE;
    return path.substr(0, path.size() - 3);
}

// Each test gets its own temporary directory with a fresh base, so the shell's UPDATE in one test
// cannot reach the counts another test expects.
struct ExtensionTest : ::testing::Test {
    TempDir dir;
    void SetUp() override {
#ifdef TARVO_SANITIZED_MODULE
        GTEST_SKIP() << "the module of a sanitized build loads only into a sanitized program";
#endif
        std::string error;
        // Later expectations rest on these 30 users: numbered from 0 they end at record 29, which
        // Python's max(record) must show.
        const auto files = samplebase::BuildSampleBase(30, 1, dir.path().string());
        ASSERT_EQ(samplebase::WriteSampleBase(dir.path(), files, error), 1) << error;
    }
    std::string Create() const {
        return "CREATE VIRTUAL TABLE temp.users USING tarvo_users('" + dir.dir() + "')";
    }
};

TEST_F(ExtensionTest, TheSqliteShellLoadsItAndQueries) {
    if (!fs::exists(kShell)) GTEST_SKIP() << "no " << kShell << " (Debian package sqlite3)";
    // Each run is a new process with an empty in-memory database, so the module must be loaded and
    // the table created before any query. Only changes written to the base's files outlive a run.
    const auto r = RunProgram(kShell, {":memory:", ".load " + ModuleStem(), Create(),
                                       "SELECT count(*), sum(deleted) FROM users",
                                       "SELECT name, level_name FROM users WHERE record = 0",
                                       "SELECT has_key(keys, 'X') FROM users WHERE record = 0"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Of the 30 sample users only record 7 is deleted (n % 25 == 7).
    EXPECT_EQ(r.out, "30|1\nEero Lindqvist|SysOp\n1\n") << r.err;
    // An update from the shell writes (the default mode) and makes USER.BAK.
    const auto w = RunProgram(kShell, {":memory:", ".load " + ModuleStem(), Create(),
                                       "UPDATE users SET credit = 4321 WHERE record = 3",
                                       "SELECT credit FROM users WHERE record = 3"});
    EXPECT_EQ(w.exit_code, 0) << w.err;
    EXPECT_EQ(w.out, "4321\n");
    EXPECT_TRUE(fs::exists(dir / "USER.BAK"));
    // A refused value: the shell shows the table's message.
    const auto e = RunProgram(kShell, {":memory:", ".load " + ModuleStem(), Create(),
                                       "UPDATE users SET help_level = 5 WHERE record = 3"});
    // The shell gives up on the failing statement with a non-zero exit code, and the message is
    // looked for on its error stream, not in its output.
    EXPECT_NE(e.exit_code, 0);
    EXPECT_NE(e.err.find("record 3, column help_level: not a help level"), std::string::npos)
        << e.err;
}

// A table created without a settings file finds the editor's as the editor
// does: here the one in the user's settings directory.
TEST_F(ExtensionTest, ATableWithoutASettingsFileFindsTheEditors) {
    if (!fs::exists(kShell)) GTEST_SKIP() << "no " << kShell << " (Debian package sqlite3)";
    ConfigRecord r;
    ConfigSetDefaults(r);
    // All levels are switched on with a limit of 0 days, while the defaults select no level. The
    // preview's count therefore tells which settings the table has read.
    for (auto& level : r.delete_levels) level = 1;
    for (auto& days : r.delete_days) days = 0;
    r.delete_credit_set = r.delete_expiry_set = 1;
    // The settings file is written as the plain memory image of the struct, sizeof r bytes long.
    const auto* p = reinterpret_cast<const unsigned char*>(&r);
    fs::create_directories(dir / "xdg" / "tarvo");
    testsupport::WriteFileBytes(dir / "xdg" / "tarvo" / "TARVO.CFG", {p, p + sizeof r});
    const std::string count = "SELECT count(*) > 0 FROM global_delete_preview()";
    // Going through env sets XDG_CONFIG_HOME for the child alone; the test's own environment, and
    // so the other tests, stay as they were.
    const auto run = [&](const std::string& create) {
        return RunProgram("/usr/bin/env", {"XDG_CONFIG_HOME=" + dir.dir() + "xdg", kShell,
                                           ":memory:", ".load " + ModuleStem(), create, count});
    };
    const auto found = run(Create());
    EXPECT_EQ(found.exit_code, 0) << found.err;
    EXPECT_EQ(found.out, "1\n") << "the settings select users";
    // The control run: naming the same file outright must give the same answer as finding it.
    const auto named = run("CREATE VIRTUAL TABLE temp.users USING tarvo_users('" + dir.dir() +
                           "', '" + dir.dir() + "xdg/tarvo/TARVO.CFG')");
    EXPECT_EQ(named.out, found.out);
    // The same statement as in the first run now has no file to find there, so a change from 1 to
    // 0 can only come from the removed settings.
    fs::remove(dir / "xdg" / "tarvo" / "TARVO.CFG");
    const auto defaults = run(Create());
    EXPECT_EQ(defaults.out, "0\n") << "the defaults select no level";
}

TEST_F(ExtensionTest, PythonLoadsIt) {
    if (!fs::exists(kPython)) GTEST_SKIP() << "no " << kPython;
    const std::string script =
        "import sqlite3, sys\n"
        "c = sqlite3.connect(':memory:')\n"
        "if not hasattr(c, 'enable_load_extension'): sys.exit(77)\n"
        "c.enable_load_extension(True)\n"
        "c.load_extension(sys.argv[1])\n"
        "c.execute(sys.argv[2])\n"
        "print(c.execute('SELECT count(*), max(record) FROM users').fetchone())\n";
    // With -c, sys.argv[0] is "-c" itself, so the module is argv[1] and the CREATE statement
    // argv[2]. Python gets the full path, suffix included.
    const auto r = RunProgram(kPython, {"-c", script, TARVO_SQLITE_MODULE, Create()});
    // 77 is the script's own signal for a Python built without extension loading. It is tested
    // before the exit code is expected to be 0, or such a Python would fail the test instead of
    // skipping it.
    if (r.exit_code == 77) GTEST_SKIP() << "this Python's sqlite3 cannot load extensions";
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "(30, 29)\n") << r.err;
}

}  // namespace
