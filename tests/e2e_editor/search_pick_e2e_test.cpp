// Runs the editor in a real terminal (tmux, 80 x 25) on a user base built by
// the test: from the edit screen a Name search shows the user it found, and an
// access level picked for that user reaches USER.BBS on disk.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "support/tmux_session.h"
#include "userbase/user_record.h"

namespace {

constexpr auto kTimeout = std::chrono::seconds(10);
constexpr auto kPoll = std::chrono::milliseconds(20);

using testsupport::HaveTmux;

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

    testsupport::TmuxSession tmux("searchpick", dir.path().string());
    tmux.Line(std::string("LANG=C.UTF-8 ") + TARVOP + " -U" + dir.dir() + " -C" + dir.dir() +
              "TARVO.CFG; echo EXIT=$?");
    ASSERT_TRUE(tmux.WaitForText("Name :Sysop Person")) << tmux.Capture();

    // Srch, Name, the text, Enter: the edit screen shows the user found.
    tmux.Type("S");
    ASSERT_TRUE(tmux.WaitForText("FindNext")) << tmux.Capture();
    tmux.Type("N");
    tmux.Line("smith");
    ASSERT_TRUE(tmux.WaitForText("Name :John Smith")) << tmux.Capture();
    EXPECT_EQ(tmux.Capture().find("FindNext"), std::string::npos);  // the search window closed

    // Access, then T for Twit: the screen shows it and the file holds -2.
    tmux.Type("A");
    ASSERT_TRUE(tmux.WaitForText("Disgrace")) << tmux.Capture();
    tmux.Type("t");
    ASSERT_TRUE(tmux.WaitForText("Access:Twit")) << tmux.Capture();
    const auto end = std::chrono::steady_clock::now() + kTimeout;
    while (LevelOnDisk(dir, 3) != -2 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(kPoll);
    }
    EXPECT_EQ(LevelOnDisk(dir, 3), -2);
    EXPECT_EQ(LevelOnDisk(dir, 0), 10);

    // Esc opens the main menu on QUIT; Q ends the editor with code 0.
    tmux.Keys("Escape");  // a lone Esc: the session pauses after it
    tmux.Type("Q");
    EXPECT_TRUE(tmux.WaitForText("EXIT=0")) << tmux.Capture();
}

}  // namespace
