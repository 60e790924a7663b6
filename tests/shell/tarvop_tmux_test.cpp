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

namespace {

namespace fs = std::filesystem;

std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string Output(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
    return out;
}

bool HaveTmux() {
    return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

// One tmux server of its own per test, 80 x 25.
class Tmux {
  public:
    explicit Tmux(std::string name) : name_(std::move(name) + std::to_string(getpid())) {}
    ~Tmux() { std::system((Base() + " kill-server >/dev/null 2>&1").c_str()); }

    void Start(const std::string& shell_command) {
        std::system((Base() + " new-session -d -x 80 -y 25 " + Quote(shell_command)).c_str());
    }
    std::string Capture() { return Output(Base() + " capture-pane -p 2>/dev/null"); }
    void Keys(const std::string& keys) {
        std::system((Base() + " send-keys " + keys + " >/dev/null 2>&1").c_str());
        if (keys == "Escape") std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    // Polls the pane until the text shows (or, with `gone`, no longer shows);
    // false after the timeout.
    bool WaitFor(const std::string& text, bool gone = false, int seconds = 10) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if ((Capture().find(text) != std::string::npos) != gone) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

  private:
    std::string Base() const { return "tmux -L " + name_; }
    std::string name_;
};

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

std::string EditorCommand(const testsupport::TempDir& dir, const std::string& args) {
    return "cd " + Quote(dir.dir()) + " && LANG=C.UTF-8 " + Quote(TARVOP) + " -C" +
           Quote(dir.dir() + "TARVO.CFG") + " " + args + "; echo $? > rc.txt; sleep 30";
}

TEST(TarvopTerminal, CreatesTheUserFileAndQuits) {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    testsupport::TempDir dir;
    Tmux tmux("tarvo_shell_create");
    tmux.Start(EditorCommand(dir, ""));
    ASSERT_TRUE(tmux.WaitFor("User file not found, create it? Y")) << tmux.Capture();
    EXPECT_NE(tmux.Capture().find("\u2591\u2591\u2591\u2591"), std::string::npos)
        << "light-shade background";
    tmux.Keys("y");
    ASSERT_TRUE(tmux.WaitFor("create it?", true)) << tmux.Capture();
    EXPECT_EQ(fs::file_size(dir / "USER.BBS"), 240u);
    tmux.Keys("Escape");
    ASSERT_TRUE(tmux.WaitFor("QUIT")) << tmux.Capture();
    tmux.Keys("q");
    EXPECT_EQ(WaitForExitCode(dir / "rc.txt"), 0) << tmux.Capture();
    EXPECT_FALSE(fs::exists(dir / "TARVO.CFG")) << "nothing changed, nothing asked";
}

TEST(TarvopTerminal, TooLargeUserFileShowsTheExitLine) {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir / "USER.BBS", shelltest::UserFile(8193));
    Tmux tmux("tarvo_shell_large");
    tmux.Start(EditorCommand(dir, ""));
    EXPECT_EQ(WaitForExitCode(dir / "rc.txt"), 2) << tmux.Capture();
    ASSERT_TRUE(tmux.WaitFor("Exit 2")) << tmux.Capture();
    EXPECT_EQ(tmux.Capture().find("\u2591"), std::string::npos) << "the screen is back";
}

}  // namespace
