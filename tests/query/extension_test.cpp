// The loadable extension in the programs sysops load it into: the stock
// sqlite3 shell (.load) and Python's sqlite3 module, over a sample base.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
    std::string path = TARVO_SQLITE_MODULE;
    return path.substr(0, path.size() - 3);
}

struct ExtensionTest : ::testing::Test {
    TempDir dir;
    void SetUp() override {
#ifdef TARVO_SANITIZED_MODULE
        GTEST_SKIP() << "the module of a sanitized build loads only into a sanitized program";
#endif
        std::string error;
        const auto files = samplebase::BuildSampleBase(30, 1, dir.path().string());
        ASSERT_EQ(samplebase::WriteSampleBase(dir.path(), files, error), 1) << error;
    }
    std::string Create() const {
        return "CREATE VIRTUAL TABLE temp.users USING tarvo_users('" + dir.dir() + "')";
    }
};

TEST_F(ExtensionTest, TheSqliteShellLoadsItAndQueries) {
    if (!fs::exists(kShell)) GTEST_SKIP() << "no " << kShell << " (Debian package sqlite3)";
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
    EXPECT_NE(e.exit_code, 0);
    EXPECT_NE(e.err.find("record 3, column help_level: not a help level"), std::string::npos)
        << e.err;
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
    const auto r = RunProgram(kPython, {"-c", script, TARVO_SQLITE_MODULE, Create()});
    if (r.exit_code == 77) GTEST_SKIP() << "this Python's sqlite3 cannot load extensions";
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "(30, 29)\n") << r.err;
}

}  // namespace
