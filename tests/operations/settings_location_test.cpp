// The one search order for TARVO.CFG (named file, user's settings directory,
// editor's directory, then where a new one goes) and the editor's directory
// as the other programs find it from the layouts they are installed in.
#include "operations/settings_location.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteFileText;

// XDG_CONFIG_HOME pointed into the test's directory for its lifetime.
class SettingsLocationTest : public ::testing::Test {
  protected:
    // This member has to be declared before the two paths below: members are initialized in order
    // of declaration, and both paths are built from it.
    TempDir dir;
    // Empty means the variable was not set at all, which TearDown must tell apart from a variable
    // set to an empty text.
    std::optional<std::string> saved_xdg;
    std::string user_dir = dir.dir() + "xdg/tarvo/";
    std::string editor_dir = dir.dir() + "bin/";

    void SetUp() override {
        // The value is copied into a string before setenv runs, since the pointer from getenv may
        // no longer hold the old text afterwards.
        if (const char* x = std::getenv("XDG_CONFIG_HOME")) saved_xdg = x;
        setenv("XDG_CONFIG_HOME", (dir / "xdg").c_str(), 1);
        fs::create_directories(user_dir);
        fs::create_directories(editor_dir);
    }
    void TearDown() override {
        // The environment belongs to the whole process, so a test that left its own value behind
        // would point later tests at a deleted directory.
        if (saved_xdg)
            setenv("XDG_CONFIG_HOME", saved_xdg->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
};

TEST_F(SettingsLocationTest, OneOrderForEveryProgram) {
    struct Case {
        const char* what;
        bool in_user_dir, in_editor_dir, editor_dir_usable;
        std::string expected;
        bool found;
    };
    // This directory is not created, which makes the editor's directory unusable in the last case.
    // The new file's place then falls back to the user's directory, with found still false.
    const std::string missing_dir = dir.dir() + "no/such/";
    const Case cases[] = {
        {"only beside the editor", false, true, true, editor_dir + "TARVO.CFG", true},
        {"only in the user's directory", true, false, true, user_dir + "TARVO.CFG", true},
        {"both: the user's wins", true, true, true, user_dir + "TARVO.CFG", true},
        {"none, editor's directory writable", false, false, true, editor_dir + "TARVO.CFG", false},
        {"none, editor's directory unusable", false, false, false, user_dir + "TARVO.CFG", false},
    };
    for (const Case& c : cases) {
        // Clears what the previous case left behind. fs::remove just returns false when the file
        // does not exist, so the first case needs no exception.
        fs::remove(user_dir + "TARVO.CFG");
        fs::remove(editor_dir + "TARVO.CFG");
        if (c.in_user_dir) WriteFileText(user_dir + "TARVO.CFG", "u");
        if (c.in_editor_dir) WriteFileText(editor_dir + "TARVO.CFG", "e");
        const SettingsLocation where =
            LocateSettings("", c.editor_dir_usable ? editor_dir : missing_dir);
        EXPECT_EQ(where.path, c.expected) << c.what;
        EXPECT_EQ(where.found, c.found) << c.what;
    }
}

TEST_F(SettingsLocationTest, NamedFileIsTakenWholeAndOthersFoundIgnoringCase) {
    WriteFileText(user_dir + "TARVO.CFG", "u");
    const std::string named = dir.dir() + "etc/my.cfg";
    // The user's own file exists at this point and etc/ does not, yet the named path comes back
    // unchanged. Falling back to another file would hide a mistyped name.
    EXPECT_EQ(LocateSettings(named, editor_dir).path, named) << "a named file wins, even missing";
    EXPECT_FALSE(LocateSettings(named, editor_dir).found);
    // The user's directory is searched first, so its file must go before the editor's one can be
    // found. The path then returned has the spelling on disk, not the upper-case name searched
    // for.
    fs::remove(user_dir + "TARVO.CFG");
    WriteFileText(editor_dir + "Tarvo.Cfg", "e");
    const SettingsLocation where = LocateSettings("", editor_dir);
    EXPECT_EQ(where.path, editor_dir + "Tarvo.Cfg");
    EXPECT_TRUE(where.found);
}

// The layouts the programs come in: one bin/ for all, the build tree, and
// the extension installed in lib/tarvo/ beside bin/.
TEST_F(SettingsLocationTest, EditorDirectoryFromEachLayout) {
    const fs::path root = dir / "layouts";
    // Makes the file executable by its owner as well as present, so that it can pass for an
    // installed program.
    const auto program = [](const fs::path& p) {
        fs::create_directories(p.parent_path());
        WriteFileText(p, "#!/bin/sh\n");
        fs::permissions(p, fs::perms::owner_all);
    };
    program(root / "usr/bin/tarvop");
    program(root / "build/editor/tarvop");
    fs::create_directories(root / "usr/lib/tarvo");
    fs::create_directories(root / "build/query/tarvoq");
    fs::create_directories(root / "alone");
    const std::string r = root.string() + "/";
    EXPECT_EQ(EditorDirectoryFrom(r + "usr/bin/"), r + "usr/bin/");
    EXPECT_EQ(EditorDirectoryFrom(r + "usr/lib/tarvo/"), r + "usr/bin/");
    EXPECT_EQ(EditorDirectoryFrom(r + "build/query/tarvoq/"), r + "build/editor/");
    // The extension may be loaded from build/query/tarvoq/ or from build/query/ itself, and both
    // must lead to the same editor directory.
    EXPECT_EQ(EditorDirectoryFrom(r + "build/query/"), r + "build/editor/");
    EXPECT_EQ(EditorDirectoryFrom(r + "alone/"), r + "alone/") << "no editor: the program's own";
}

}  // namespace
