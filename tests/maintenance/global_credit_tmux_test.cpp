// The editor in a real terminal (tmux, 80 x 25): Global -> Credit/Debit, a
// credit set for one level and processed reaches the users of that level in
// USER.BBS and no one else, and the count of users changed is said.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "global_fixture.h"
#include "support/tmux_session.h"

namespace {

UserRecord User(std::string_view name, std::int16_t level) {
    UserRecord u = globaltest::MakeUser(name);
    u.access_level = level;
    return u;
}

std::vector<std::uint16_t> Credits(const testsupport::TempDir& dir) {
    const auto bytes = testsupport::ReadFileBytes(dir / "USER.BBS");
    std::vector<std::uint16_t> credits;
    for (std::size_t at = 0; at + sizeof(UserRecord) <= bytes.size(); at += sizeof(UserRecord)) {
        UserRecord u;
        std::memcpy(&u, bytes.data() + at, sizeof u);
        credits.push_back(u.credit);
    }
    return credits;
}

TEST(GlobalCreditTmux, CreditOfOneLevelReachesItsUsers) {
    if (!testsupport::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    testsupport::TempDir dir;
    std::vector<UserRecord> users{User("Sysop Person", 10), User("Ann Jones", 2),
                                  User("Bob Brown", -2), User("John Smith", 2)};
    for (std::size_t i = 0; i < users.size(); ++i)
        users[i].lastread_number = static_cast<std::uint16_t>(i);
    std::vector<unsigned char> bytes(users.size() * sizeof(UserRecord));
    std::memcpy(bytes.data(), users.data(), bytes.size());
    testsupport::WriteFileBytes(dir / "USER.BBS", bytes);

    testsupport::TmuxSession tmux("globalcredit", dir.path().string());
    tmux.Line(std::string("LANG=C.UTF-8 ") + TARVOP + " -U" + dir.dir() + " -C" + dir.dir() +
              "TARVO.CFG; echo EXIT=$?");
    ASSERT_TRUE(tmux.WaitForText("Name :Sysop Person")) << tmux.Capture();

    tmux.Keys("Escape");
    tmux.Type("G");
    ASSERT_TRUE(tmux.WaitForText("Credit/Debit")) << tmux.Capture();
    tmux.Type("C");
    ASSERT_TRUE(tmux.WaitForText("GLOBAL CREDIT/DEBIT SETTING")) << tmux.Capture();

    // Cdt Access: Normal (the eighth level) to YES, Exit.
    tmux.Type("A");
    for (int i = 0; i < 7; ++i) tmux.Keys("Down");
    tmux.Keys("Enter");
    tmux.Keys("C-j");
    // Credit: 250 for Normal.
    tmux.Type("C");
    for (int i = 0; i < 7; ++i) tmux.Keys("Down");
    tmux.Type("00250");
    tmux.Keys("C-j");
    ASSERT_TRUE(tmux.WaitFor([](const std::string& pane) {
        return pane.find("Normal    YES   250") != std::string::npos;
    })) << tmux.Capture();

    tmux.Type("P");
    ASSERT_TRUE(tmux.WaitForText("Process Settings?")) << tmux.Capture();
    tmux.Type("Y");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Credits(dir) != std::vector<std::uint16_t>{0, 250, 0, 250} &&
           std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(Credits(dir), (std::vector<std::uint16_t>{0, 250, 0, 250}));
    // The count is said for a moment, then the screen takes keys again.
    ASSERT_TRUE(tmux.WaitForText("2 users changed")) << tmux.Capture();
    ASSERT_TRUE(tmux.WaitForText("2 users changed", true)) << tmux.Capture();

    // Leave the screen and the editor without saving the settings.
    tmux.Type("Q");
    ASSERT_TRUE(tmux.WaitForText("GLOBAL CREDIT/DEBIT SETTING", true)) << tmux.Capture();
    tmux.Keys("Escape");
    tmux.Type("Q");
    ASSERT_TRUE(tmux.WaitForText("Save Configuration Changes?")) << tmux.Capture();
    tmux.Type("N");
    EXPECT_TRUE(tmux.WaitForText("EXIT=0")) << tmux.Capture();
}

}  // namespace
