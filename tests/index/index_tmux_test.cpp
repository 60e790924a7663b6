// The editor in a real terminal (tmux, 80 x 25): Index, Last Name from the
// browse screen lists the users in last-name order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/tmux_session.h"
#include "userbase/user_record.h"

namespace {

// Builds a record without the fixture of the other index tests, as this test drives the program
// only through its file and its keys.
UserRecord User(std::string_view name, std::int16_t level, int lastread) {
    UserRecord u;
    // The record goes to disk as raw bytes, so every byte that no line below sets must have a
    // defined value.
    std::memset(&u, 0, sizeof u);
    SetField(u.name, name);
    SetField(u.message_area, "1");
    SetField(u.file_area, "1");
    // The editor works out the record length from this code, so it must match the size of the
    // structure written.
    u.length_code = LengthCodeFor(kUserRecordSize);
    u.access_level = level;
    u.help_level = 6;
    u.protocol = 255;
    u.screen_width = 80;
    u.screen_length = 25;
    u.lastread_number = static_cast<std::uint16_t>(lastread);
    return u;
}

TEST(IndexTmuxTest, LastNameOrdersTheBrowseScreen) {
    if (!testsupport::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    testsupport::TempDir dir;
    const std::vector<std::string> names = {"Sysop Person", "John Smith", "Ann Jones",
                                            "Carl Young",   "Bob Brown",  "Anne Smith"};
    std::vector<UserRecord> users;
    // Record 0 alone gets level 10, and the lastread numbers 0 to 5 are distinct.
    for (std::size_t i = 0; i < names.size(); ++i)
        users.push_back(User(names[i], i == 0 ? 10 : 2, static_cast<int>(i)));
    std::vector<unsigned char> bytes(users.size() * sizeof(UserRecord));
    std::memcpy(bytes.data(), users.data(), bytes.size());
    // The base must be on disk before the program starts and opens it.
    testsupport::WriteFileBytes(dir / "USER.BBS", bytes);

    testsupport::TmuxSession tmux("indexorder", dir.path().string());
    // The shell prints the exit status after the program ends. The typed command holds "EXIT=$?",
    // so it cannot be mistaken for the "EXIT=0" awaited at the end.
    tmux.Line(std::string("LANG=C.UTF-8 ") + TARVOP + " -U" + dir.dir() + " -C" + dir.dir() +
              "TARVO.CFG; echo EXIT=$?");
    // The program draws at its own pace, so the test waits for each new screen's text before it
    // sends the next key.
    ASSERT_TRUE(tmux.WaitForText("Name :Sysop Person")) << tmux.Capture();
    tmux.Type("B");
    ASSERT_TRUE(tmux.WaitForText("Privilege")) << tmux.Capture();
    tmux.Keys("Escape");
    tmux.Type("I");
    ASSERT_TRUE(tmux.WaitForText("2nd Name")) << tmux.Capture();
    tmux.Type("2");
    // The header names the order and the pull-down is gone.
    ASSERT_TRUE(tmux.WaitFor([](const std::string& pane) {
        // The open menu already shows "2nd Name", so that text alone would end the wait too early.
        // The header's wording must be there and the menu's neighbouring entry gone.
        return pane.find("Index 2nd Name") != std::string::npos &&
               pane.find("1st Name") == std::string::npos;
    })) << tmux.Capture();

    // The first rows of the page, top down.
    const std::string pane = tmux.Capture();
    // Record 0 first, then Brown, Jones, Smith, Smith, Young, with Anne before John.
    const std::vector<std::string> expected = {"Sysop Person", "Bob Brown",  "Ann Jones",
                                               "Anne Smith",   "John Smith", "Carl Young"};
    std::size_t at = 0;
    for (const std::string& name : expected) {
        // Each search starts where the last name ended, so a name that stands too high on the page
        // is not found.
        const std::size_t found = pane.find(name, at);
        ASSERT_NE(found, std::string::npos) << name << " after offset " << at << "\n" << pane;
        at = found + name.size();
    }
    tmux.Keys("Escape");
    tmux.Type("Q");
    EXPECT_TRUE(tmux.WaitForText("EXIT=0")) << tmux.Capture();
}

}  // namespace
