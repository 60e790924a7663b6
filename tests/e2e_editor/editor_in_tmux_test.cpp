// Runs the real editor in a real terminal (tmux, 80 x 25) on a sample user
// base: the edit screen on record 0, Down, a name edited and found in USER.BBS
// on disk, F10 and Ctrl+J for Ctrl+Enter, the browse screen, -V and -G, and
// the way out through Esc and QUIT
// with exit code 0 and the terminal as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace {

using Tmux = testsupport::TmuxSession;

constexpr std::size_t kRecordSize = 240;
using testsupport::Eventually;

// The name field of a record of a user file.
std::string NameOnDisk(const std::filesystem::path& file, int record) {
    const auto bytes = testsupport::ReadFileBytes(file);
    const std::size_t at = static_cast<std::size_t>(record) * kRecordSize;
    if (bytes.size() < at + kRecordSize) return {};
    const char* name = reinterpret_cast<const char*>(bytes.data() + at);
    return std::string(name, strnlen(name, 36));
}

class EditorInTmux : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testsupport::HaveTmux())
            GTEST_SKIP() << "tmux is not installed: end-to-end test skipped";
        demo = dir.path() / "demo";
        const auto made = testsupport::RunProgram(MKUSERBASE, {demo.string()});
        ASSERT_EQ(made.exit_code, 0) << made.err;
        user_file = demo / "USER.BBS";
        ASSERT_EQ(NameOnDisk(user_file, 0), "Eero Lindqvist");
    }
    // The shell line that runs the editor between two records of the
    // terminal settings.
    std::string EditorLine(const std::string& extra) const {
        using testsupport::ShellQuote;
        return "stty -g > before.txt; " + ShellQuote(TARVOP) + " " +
               ShellQuote("-U" + demo.string() + "/") + " " +
               ShellQuote("-C" + demo.string() + "/TARVO.CFG") + extra +
               "; echo EXIT=$?; stty -g > after.txt; echo DO\"\"NE";
    }
    // Esc on the screen's bar opens the main menu; QUIT leaves the editor.
    void Quit(Tmux& tmux) {
        tmux.Keys("Escape");  // a lone Esc: the session pauses after it
        ASSERT_TRUE(tmux.WaitForText("Configuration")) << tmux.Capture();
        tmux.Type("Q");
        ASSERT_TRUE(tmux.WaitForText("\nDONE")) << tmux.Capture();
        const std::string screen = tmux.Capture();
        EXPECT_NE(screen.find("EXIT=0"), std::string::npos) << screen;
        EXPECT_EQ(screen.find("Record "), std::string::npos) << "the editor's screen is left:\n"
                                                             << screen;
        EXPECT_EQ(testsupport::ReadFileText(dir / "before.txt"),
                  testsupport::ReadFileText(dir / "after.txt"));
    }

    testsupport::TempDir dir;
    std::filesystem::path demo;
    std::filesystem::path user_file;
};

TEST_F(EditorInTmux, EditsANameAndBrowses) {
    Tmux tmux("tarvoedit", dir.path().string());
    ASSERT_TRUE(tmux.WaitForText("$")) << tmux.Capture();
    tmux.Line(EditorLine(""));
    ASSERT_TRUE(tmux.WaitForText("Eero Lindqvist")) << tmux.Capture();
    EXPECT_NE(tmux.Capture().find("BROWSE"), std::string::npos);

    const std::string second = NameOnDisk(user_file, 1);
    ASSERT_FALSE(second.empty());
    tmux.Keys("Down");
    ASSERT_TRUE(tmux.WaitForText(second)) << tmux.Capture();

    // Edit: clear the name field, type a new name, end the form with Ctrl+Enter.
    tmux.Type("E");
    for (int i = 0; i < 36; ++i) tmux.Keys("DC");
    tmux.Type("Zed Tester");
    tmux.Keys("C-j");
    ASSERT_TRUE(tmux.WaitForText("Zed Tester")) << tmux.Capture();
    EXPECT_TRUE(Eventually([&] { return NameOnDisk(user_file, 1) == "Zed Tester"; }))
        << NameOnDisk(user_file, 1);
    EXPECT_EQ(NameOnDisk(user_file, 0), "Eero Lindqvist");

    tmux.Type("B");
    ASSERT_TRUE(tmux.WaitForText("Privilege  Calls")) << tmux.Capture();
    EXPECT_NE(tmux.Capture().find("Zed Tester"), std::string::npos) << tmux.Capture();
    Quit(tmux);
}

// The keys of a record of a user file (offset 196, 32 bits).
std::uint32_t KeysOnDisk(const std::filesystem::path& file, int record) {
    const auto bytes = testsupport::ReadFileBytes(file);
    const std::size_t at = static_cast<std::size_t>(record) * kRecordSize + 196;
    std::uint32_t keys = 0;
    if (bytes.size() >= at + sizeof keys) std::memcpy(&keys, bytes.data() + at, sizeof keys);
    return keys;
}

// A terminal sends Ctrl+Enter as Enter: F10 and Ctrl+J end a form and close
// the keys window, keeping what was changed.
TEST_F(EditorInTmux, F10AndCtrlJSaveWhatCtrlEnterSaves) {
    Tmux tmux("tarvof10", dir.path().string());
    ASSERT_TRUE(tmux.WaitForText("$")) << tmux.Capture();
    tmux.Line(EditorLine(" -G1"));
    ASSERT_TRUE(tmux.WaitForText("Record     1 of")) << tmux.Capture();

    tmux.Type("E");
    for (int i = 0; i < 36; ++i) tmux.Keys("DC");
    tmux.Type("Fen Tester");
    tmux.Keys("F10");
    EXPECT_TRUE(Eventually([&] { return NameOnDisk(user_file, 1) == "Fen Tester"; }))
        << NameOnDisk(user_file, 1) << "\n"
        << tmux.Capture();

    const std::uint32_t keys = KeysOnDisk(user_file, 1);
    for (const char* close : {"F10", "C-j"}) {
        SCOPED_TRACE(close);
        const std::uint32_t before = KeysOnDisk(user_file, 1);
        tmux.Type("K");
        ASSERT_TRUE(tmux.WaitForText("SET USER KEYS")) << tmux.Capture();
        tmux.Type("X");
        tmux.Keys(close);
        ASSERT_TRUE(tmux.WaitForText("SET USER KEYS", true)) << tmux.Capture();
        EXPECT_TRUE(Eventually([&] { return KeysOnDisk(user_file, 1) == (before ^ 0x80000000u); }))
            << std::hex << KeysOnDisk(user_file, 1);
    }
    EXPECT_EQ(KeysOnDisk(user_file, 1), keys);  // X twice: as it was
    Quit(tmux);
}

TEST_F(EditorInTmux, StartsOnTheBrowseScreenAtTheGivenRecord) {
    Tmux tmux("tarvobrowse", dir.path().string());
    ASSERT_TRUE(tmux.WaitForText("$")) << tmux.Capture();
    tmux.Line(EditorLine(" -V -G5"));
    ASSERT_TRUE(tmux.WaitForText("Privilege  Calls")) << tmux.Capture();
    const std::string fifth = NameOnDisk(user_file, 5);
    EXPECT_NE(tmux.Capture().find("Record     5 of"), std::string::npos) << tmux.Capture();
    // EDIT: the edit screen on the highlighted user.
    tmux.Type("E");
    ASSERT_TRUE(tmux.WaitForText("PassWord:")) << tmux.Capture();
    EXPECT_NE(tmux.Capture().find(fifth), std::string::npos) << tmux.Capture();
    Quit(tmux);
}

}  // namespace

namespace {

// The sample's caller on line (record 5, in LASTUSER.BBS) is marked once the
// board's task 0 runs; without its ACTIVE file the record stays unmarked.
TEST_F(EditorInTmux, TheCallerOnLineIsMarked) {
    Tmux tmux("tarvoonline", dir.path().string());
    ASSERT_TRUE(tmux.WaitForText("$")) << tmux.Capture();
    tmux.Line(EditorLine(" -G4"));
    ASSERT_TRUE(tmux.WaitForText("Record     4 of")) << tmux.Capture();
    testsupport::WriteFileBytes(demo / "ACTIVE00.BBS", {});
    tmux.Keys("Down");
    ASSERT_TRUE(tmux.WaitForText("Record     5 of")) << tmux.Capture();
    ASSERT_TRUE(tmux.WaitForText("ON LINE")) << tmux.Capture();
    EXPECT_NE(tmux.Capture().find(NameOnDisk(user_file, 5)), std::string::npos);
    tmux.Keys("Up");
    ASSERT_TRUE(tmux.WaitForText("ON LINE", /*gone=*/true)) << tmux.Capture();
    Quit(tmux);
}

}  // namespace

namespace {

// F1 on the edit screen, its field entry, the main menu and the browse
// screen in a real terminal: the help lists keys of the place's tables, and
// the key that closes it (one the place would act on) leaves the pane and
// USER.BBS as they were.
TEST_F(EditorInTmux, F1ShowsTheKeysAndChangesNothing) {
    Tmux tmux("tarvokeyhelp", dir.path().string());
    ASSERT_TRUE(tmux.WaitForText("$")) << tmux.Capture();
    tmux.Line(EditorLine(" -G2"));
    ASSERT_TRUE(tmux.WaitForText("Record     2 of")) << tmux.Capture();
    const auto bytes = testsupport::ReadFileBytes(user_file);

    const struct {
        const char* go;  // tmux key names to the place ("" for none)
        const char* ready;
        const char* title;
        std::vector<std::string> wanted;
        const char* close;  // typed
        const char* leave;  // tmux key names after the help ("" for none)
    } places[] = {
        {"",
         "BROWSE",
         "Keys: Edit screen",
         {"Alt+1..8, A..X", "switch that user key", "Up, -"},
         "x",
         ""},
        {"E",
         "BROWSE",
         "Keys: Edit the fields",
         {"Enter through every field, or Up to the last field", "Ctrl+Y"},
         "q",
         "Escape"},
        {"Escape", "Configuration", "Keys: Main menu", {"leave the editor"}, "q", "Escape"},
        {"B",
         "Privilege  Calls",
         "Keys: Browse screen",
         {"a PERMANENT user", "the caller on line now", "has a description"},
         "d",
         ""},
    };
    for (const auto& p : places) {
        SCOPED_TRACE(p.title);
        if (*p.go) tmux.Keys(p.go);
        ASSERT_TRUE(tmux.WaitForText(p.ready)) << tmux.Capture();
        const std::string before = tmux.Capture();
        tmux.Keys("F1");
        ASSERT_TRUE(tmux.WaitForText(p.title)) << tmux.Capture();
        const std::string help = tmux.Capture();
        for (const std::string& w : p.wanted) EXPECT_NE(help.find(w), std::string::npos) << help;
        tmux.Type(p.close);
        ASSERT_TRUE(tmux.WaitForText(p.title, /*gone=*/true)) << tmux.Capture();
        EXPECT_EQ(tmux.Capture(), before);
        EXPECT_EQ(testsupport::ReadFileBytes(user_file), bytes);
        if (*p.leave) tmux.Keys(p.leave);
    }
    Quit(tmux);
    EXPECT_EQ(testsupport::ReadFileBytes(user_file), bytes);
}

}  // namespace
