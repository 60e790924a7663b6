// Runs the editor in a real terminal (tmux, 80 x 25) on a user base built by
// the test: from the edit screen a Name search shows the user it found, and an
// access level picked for that user reaches USER.BBS on disk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "userbase/user_record.h"

namespace {

constexpr auto kTimeout = std::chrono::seconds(10);
constexpr auto kPoll = std::chrono::milliseconds(20);
constexpr auto kAfterLoneEsc = std::chrono::milliseconds(150);

std::string Run(const std::string& command) {
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

bool HaveTmux() {
    return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

// A tmux server of this test's own with one 80 x 25 pane running a shell.
class Tmux {
  public:
    explicit Tmux(const std::string& dir)
        : base_("tmux -L searchpick" + std::to_string(getpid()) + " ") {
        Run(base_ + "new-session -d -x 80 -y 25 -c '" + dir +
            "' \"env LANG=C.UTF-8 PS1='$ ' sh\" 2>&1");
    }
    ~Tmux() { Run(base_ + "kill-server 2>/dev/null"); }

    void Keys(const std::string& keys) { Run(base_ + "send-keys " + keys); }
    void Text(const std::string& text) { Run(base_ + "send-keys -l '" + text + "'"); }
    void Line(const std::string& text) {
        Text(text);
        Keys("Enter");
    }
    std::string Capture() { return Run(base_ + "capture-pane -p"); }
    bool WaitFor(const std::function<bool(const std::string&)>& pred) {
        const auto end = std::chrono::steady_clock::now() + kTimeout;
        while (std::chrono::steady_clock::now() < end) {
            if (pred(Capture())) return true;
            std::this_thread::sleep_for(kPoll);
        }
        return false;
    }
    bool WaitForText(const std::string& text) {
        return WaitFor([&](const std::string& s) { return s.find(text) != std::string::npos; });
    }

  private:
    std::string base_;
};

UserRecord User(std::string_view name, std::int16_t level) {
    UserRecord u;
    std::memset(&u, 0, sizeof u);
    SetField(u.name, name);
    SetField(u.message_area, "1");
    SetField(u.file_area, "1");
    u.length_code = LengthCodeFor(kUserRecordSize);
    u.access_level = level;
    u.help_level = 6;
    u.protocol = 255;
    u.screen_width = 80;
    u.screen_length = 25;
    u.lastread_number = 0;
    return u;
}

std::int16_t LevelOnDisk(const testsupport::TempDir& dir, int record) {
    const auto bytes = testsupport::ReadFileBytes(dir / "USER.BBS");
    UserRecord u;
    std::memcpy(&u, bytes.data() + static_cast<std::size_t>(record) * sizeof u, sizeof u);
    return u.access_level;
}

TEST(SearchPickE2eTest, SearchANameThenPickAnAccessLevelWrittenToDisk) {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    testsupport::TempDir dir;
    std::vector<UserRecord> users{User("Sysop Person", 10), User("Ann Jones", 2),
                                  User("Bob Brown", 2), User("John Smith", 2)};
    for (int i = 0; i < static_cast<int>(users.size()); ++i) {
        users[static_cast<std::size_t>(i)].lastread_number = static_cast<std::uint16_t>(i);
    }
    std::vector<unsigned char> bytes(users.size() * sizeof(UserRecord));
    std::memcpy(bytes.data(), users.data(), bytes.size());
    testsupport::WriteFileBytes(dir / "USER.BBS", bytes);

    Tmux tmux(dir.path().string());
    tmux.Line(std::string("LANG=C.UTF-8 ") + TARVOP + " -U" + dir.dir() + " -C" + dir.dir() +
              "TARVO.CFG; echo EXIT=$?");
    ASSERT_TRUE(tmux.WaitForText("Name :Sysop Person")) << tmux.Capture();

    // Srch, Name, the text, Enter: the edit screen shows the user found.
    tmux.Text("S");
    ASSERT_TRUE(tmux.WaitForText("FindNext")) << tmux.Capture();
    tmux.Text("N");
    tmux.Line("smith");
    ASSERT_TRUE(tmux.WaitForText("Name :John Smith")) << tmux.Capture();
    EXPECT_EQ(tmux.Capture().find("FindNext"), std::string::npos);  // the search window closed

    // Access, then T for Twit: the screen shows it and the file holds -2.
    tmux.Text("A");
    ASSERT_TRUE(tmux.WaitForText("Disgrace")) << tmux.Capture();
    tmux.Text("t");
    ASSERT_TRUE(tmux.WaitForText("Access:Twit")) << tmux.Capture();
    const auto end = std::chrono::steady_clock::now() + kTimeout;
    while (LevelOnDisk(dir, 3) != -2 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(kPoll);
    }
    EXPECT_EQ(LevelOnDisk(dir, 3), -2);
    EXPECT_EQ(LevelOnDisk(dir, 0), 10);

    // Esc opens the main menu on QUIT; Q ends the editor with code 0.
    tmux.Keys("Escape");
    std::this_thread::sleep_for(kAfterLoneEsc);
    tmux.Text("Q");
    EXPECT_TRUE(tmux.WaitForText("EXIT=0")) << tmux.Capture();
}

}  // namespace
