// Runs the kit demo in a real terminal (tmux, 80 x 25) and checks what it
// shows and reads: the double-line border, the coloured selection bar, an
// Alt+letter hot key, terminal keys under several terminal types, a lone Esc,
// the terminal as it was after the program ends normally, by a signal or by
// refusing a terminal it cannot use.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace {

using testsupport::HaveTmux;
using Tmux = testsupport::TmuxSession;

// One demo run in its own tmux server: the shell line records the terminal
// settings before and after the run and prints the exit status.
class DemoRun {
  public:
    // Starts the demo with extra arguments (and environment settings) and
    // waits for its first text. False when tmux is missing (the caller skips)
    // or the demo did not start. The shell traps Ctrl+C and Ctrl+\ so that
    // it goes on to record the settings after the demo ended by them.
    bool Start(const std::string& args, const std::string& first_text,
               const std::string& env = "") {
        if (!HaveTmux()) return false;
        tmux_ = std::make_unique<Tmux>("kitdemo", dir_.path().string());
        if (!tmux_->WaitForText("$")) return false;
        tmux_->Line(std::string("trap : INT QUIT; stty -g > before.txt; LANG=C.UTF-8 ") + env +
                    " " + KIT_DEMO + args + "; echo EXIT=$?; stty -g > after.txt; echo DO\"\"NE");
        return tmux_->WaitForText(first_text);
    }
    Tmux& tmux() { return *tmux_; }
    const testsupport::TempDir& dir() const { return dir_; }

    // Waits for the run to end; checks its exit status, that its screen is
    // gone (on a terminal with an alternate screen) and that the terminal
    // settings are as before.
    void ExpectEndedAndRestored(const std::string& exit_line, bool alternate_screen = true) {
        ASSERT_TRUE(tmux_->WaitForText("\nDONE")) << tmux_->Capture();
        std::string screen = tmux_->Capture();
        EXPECT_NE(screen.find(exit_line), std::string::npos) << screen;
        if (alternate_screen) {
            EXPECT_EQ(screen.find("╔"), std::string::npos) << "the demo's screen is still shown:\n"
                                                           << screen;
        }
        EXPECT_EQ(testsupport::ReadFileText(dir_ / "before.txt"),
                  testsupport::ReadFileText(dir_ / "after.txt"));
    }

  private:
    testsupport::TempDir dir_;
    std::unique_ptr<Tmux> tmux_;
};

#define START_DEMO(run, ...)                                                               \
    do {                                                                                   \
        if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed: end-to-end test skipped"; \
        ASSERT_TRUE((run).Start(__VA_ARGS__)) << (run).tmux().Capture();                   \
    } while (0)

TEST(KitDemoInTmux, ShowsReadsAndRestores) {
    DemoRun run;
    START_DEMO(run, "", "Gamma");
    Tmux& tmux = run.tmux();
    std::string screen = tmux.Capture();
    EXPECT_NE(screen.find("╔══════════════ Kit Demo ═══════════════╗"), std::string::npos)
        << screen;
    EXPECT_NE(screen.find("║ Colours: yes"), std::string::npos) << screen;
    EXPECT_NE(screen.find("╚═══════════════════════════════════════╝"), std::string::npos);
    // The selection bar: red background (41) on the first item.
    std::string coloured = tmux.Capture(true);
    EXPECT_NE(coloured.find("41m Alpha      "), std::string::npos) << coloured;

    tmux.Keys("M-x");
    EXPECT_TRUE(tmux.WaitForText("Alt-X pressed")) << tmux.Capture();
    tmux.Keys("Down");
    EXPECT_TRUE(tmux.WaitFor(
        [](const std::string& s) { return s.find("41m Beta       ") != std::string::npos; }, true))
        << tmux.Capture(true);
    tmux.Keys("Enter");
    EXPECT_TRUE(tmux.WaitForText("Chose Beta")) << tmux.Capture();

    tmux.Keys("Escape");  // a lone Esc: the session pauses after it
    EXPECT_TRUE(tmux.WaitForText("Esc read - press a key")) << tmux.Capture();
    tmux.Keys("q");
    run.ExpectEndedAndRestored("EXIT=0");
}

TEST(KitDemoInTmux, SignalsRestoreTheTerminal) {
    // How the signal comes (a key typed, or kill with a signal number) and the
    // exit status of a process ended by it (128 + the signal).
    struct Case {
        const char* key;
        int signal;
        const char* exit_line;
    };
    const Case cases[] = {
        {nullptr, SIGTERM, "EXIT=143"},
        {nullptr, SIGHUP, "EXIT=129"},
        {"C-c", 0, "EXIT=130"},
        {"C-\\\\", 0, "EXIT=131"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exit_line);
        DemoRun run;
        START_DEMO(run, " demo.pid", "Gamma");
        if (c.key != nullptr) {
            run.tmux().Keys(c.key);
        } else {
            std::string pid = testsupport::ReadFileText(run.dir() / "demo.pid");
            ASSERT_FALSE(pid.empty());
            ASSERT_EQ(kill(std::stoi(pid), c.signal), 0);
        }
        run.ExpectEndedAndRestored(c.exit_line);
    }
}

TEST(KitDemoInTmux, EightColourTerminalShowsColours) {
    // 8 colours and 64 colour pairs, as on the Linux console.
    DemoRun run;
    START_DEMO(run, "", "Gamma", "TERM=screen");
    std::string screen = run.tmux().Capture();
    EXPECT_NE(screen.find("║ Colours: yes"), std::string::npos) << screen;
    std::string coloured = run.tmux().Capture(true);
    EXPECT_NE(coloured.find("41m Alpha      "), std::string::npos) << coloured;
    run.tmux().Keys("Escape");
    EXPECT_TRUE(run.tmux().WaitForText("Esc read - press a key")) << run.tmux().Capture();
    run.tmux().Keys("q");
    run.ExpectEndedAndRestored("EXIT=0");
}

TEST(KitDemoInTmux, TerminalKeysReadAsPcCodes) {
    // tmux key names (or literal text after -l) and the codes they must read as.
    struct Case {
        const char* keys;
        const char* code;
    };
    const Case cases[] = {
        {"Up", "0x4800"},      {"Down", "0x5000"},    {"Left", "0x4B00"},  {"Right", "0x4D00"},
        {"Home", "0x4700"},    {"End", "0x4F00"},     {"PPage", "0x4900"}, {"NPage", "0x5100"},
        {"DC", "0x5300"},      {"IC", "0x5200"},      {"Tab", "0x0F09"},   {"BTab", "0x0F00"},
        {"Enter", "0x1C0D"},   {"KPEnter", "0x1C0D"}, {"C-j", "0x1C0A"},   {"BSpace", "0x0E08"},
        {"M-a", "0x1E00"},     {"M-X", "0x2D00"},     {"M-5", "0x7C00"},   {"-l -", "0x4A2D"},
        {"-l +", "0x4E2B"},    {"KP-", "0x4A2D"},     {"KP+", "0x4E2B"},   {"S-Up", "0x4800"},
        {"C-Right", "0x4D00"}, {"-l W", "0x1157"},    {"-l é", "0x0082"},  {"F1", "0x3B00"},
        {"Escape", "0x011B"},  {"-l x", "0x2D78"},
    };
    // The pane's own terminal type, and two whose terminfo names keys only as
    // extended capabilities (grey minus and plus, Shift-Tab, modified arrows).
    // The Linux console type has no keypad mode (tmux then sends its keypad
    // Enter as a line feed: that row is left out) and no alternate screen
    // (the last screen stays when the demo ends without closing it).
    struct Term {
        const char* env;
        bool keypad_and_alternate_screen;
    };
    const Term terms[] = {{"", true}, {"TERM=xterm-256color", true}, {"TERM=linux", false}};
    for (const Term& term : terms) {
        SCOPED_TRACE(term.env);
        DemoRun run;
        START_DEMO(run, " --keys", "Keys:", term.env);
        Tmux& tmux = run.tmux();
        int n = 0;
        for (const Case& c : cases) {
            if (!term.keypad_and_alternate_screen && std::string(c.keys) == "KPEnter") continue;
            ++n;
            tmux.Keys(c.keys);
            if (!tmux.WaitForText("Key " + std::to_string(n) + ":")) {
                // A key that read as nothing shifts every later line: stop here.
                ADD_FAILURE() << c.keys << " read as no key";
                break;
            }
            std::string screen = tmux.Capture();
            std::string want = "Key " + std::to_string(n) + ": " + c.code;
            EXPECT_NE(screen.find(want), std::string::npos) << c.keys << "\n" << screen;
        }
        tmux.Keys("q");
        run.ExpectEndedAndRestored("EXIT=0", term.keypad_and_alternate_screen);
    }
}

TEST(KitDemoInTmux, UnusableTerminalIsRefusedCleanly) {
    // No cursor addressing, an unknown type, no type at all: the demo's
    // message and exit code, nothing drawn, the terminal as it was.
    for (const char* env : {"TERM=dumb", "TERM=nonesuch", "TERM="}) {
        SCOPED_TRACE(env);
        DemoRun run;
        START_DEMO(run, "", "EXIT=", env);
        run.ExpectEndedAndRestored("EXIT=2");
        std::string screen = run.tmux().Capture();
        EXPECT_NE(screen.find("kit_demo: cannot use this terminal"), std::string::npos) << screen;
        EXPECT_EQ(screen.find("░"), std::string::npos) << screen;
    }
}

TEST(KitDemoInTmux, SmallTerminalShowsAMessageUntilItGrows) {
    DemoRun run;
    START_DEMO(run, " --keys", "Keys:");
    Tmux& tmux = run.tmux();
    tmux.Resize(70, 20);
    EXPECT_TRUE(tmux.WaitForText("Terminal too small: 70 x 20, 80 x 25 needed; enlarge the window"))
        << tmux.Capture();
    tmux.Resize(80, 25);
    EXPECT_TRUE(tmux.WaitFor([](const std::string& s) {
        return s.find("Keys:") != std::string::npos && s.find("too small") == std::string::npos;
    })) << tmux.Capture();
    EXPECT_NE(tmux.Capture().find("╚═══════════════════════════════════════╝"), std::string::npos);
    tmux.Keys("q");
    run.ExpectEndedAndRestored("EXIT=0");
}

}  // namespace
