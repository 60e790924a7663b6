// tarvop on a real terminal in tmux: the light-shade background, creating a
// missing user file, leaving through the main menu's QUIT, and the exit line on
// the restored screen. Skipped when tmux is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "shell_harness.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;

using testsupport::HaveTmux;
using testsupport::ShellQuote;
using testsupport::TmuxSession;

// Waits for the file the shell writes with the exit code.
int WaitForExitCode(const fs::path& rc_file, int seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        std::string text = fs::exists(rc_file) ? testsupport::ReadFileText(rc_file) : "";
        if (!text.empty() && text.back() == '\n') return std::stoi(text);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

// The editor in the pane, then its exit code written to rc.txt.
std::string EditorCommand(const testsupport::TempDir& dir, const std::string& args) {
    return "sh -c " + ShellQuote(ShellQuote(TARVOP) + " -C" + ShellQuote(dir.dir() + "TARVO.CFG") +
                                 " " + args + "; echo $? > rc.txt; sleep 30");
}

TEST(TarvopTerminal, CreatesTheUserFileAndQuits) {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    testsupport::TempDir dir;
    TmuxSession tmux("tarvo_shell_create", dir.dir(), EditorCommand(dir, ""));
    ASSERT_TRUE(tmux.WaitForText("User file not found, create it? Y")) << tmux.Capture();
    EXPECT_NE(tmux.Capture().find("\u2591\u2591\u2591\u2591"), std::string::npos)
        << "light-shade background";
    tmux.Keys("y");
    ASSERT_TRUE(tmux.WaitForText("create it?", true)) << tmux.Capture();
    EXPECT_EQ(fs::file_size(dir / "USER.BBS"), 240u);
    tmux.Keys("Escape");
    ASSERT_TRUE(tmux.WaitForText("QUIT")) << tmux.Capture();
    tmux.Keys("q");
    EXPECT_EQ(WaitForExitCode(dir / "rc.txt"), 0) << tmux.Capture();
    EXPECT_FALSE(fs::exists(dir / "TARVO.CFG")) << "nothing changed, nothing asked";
}

TEST(TarvopTerminal, TooLargeUserFileShowsTheExitLine) {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir / "USER.BBS", shelltest::UserFile(8193));
    TmuxSession tmux("tarvo_shell_large", dir.dir(), EditorCommand(dir, ""));
    EXPECT_EQ(WaitForExitCode(dir / "rc.txt"), 2) << tmux.Capture();
    ASSERT_TRUE(tmux.WaitForText("Exit 2")) << tmux.Capture();
    EXPECT_EQ(tmux.Capture().find("\u2591"), std::string::npos) << "the screen is back";
}

}  // namespace
