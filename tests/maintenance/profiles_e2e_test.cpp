// Runs the editor in a real terminal (tmux, 80 x 25): profile 2 is edited on
// the upgrade profiles screen, given to a user with Upgd (USER.BBS changes),
// taken back with Restore, and kept in TARVO.CFG at the end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "operations/config_record.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"
#include "userbase/user_record.h"

namespace {

// Builds a record from zeroed memory, so bytes that no line here sets have a fixed value too. The
// whole-record memcmp calls below depend on that. Each user starts with credit 40, which differs
// from the 500 the profile gives.
UserRecord User(std::string_view name, std::int16_t level, std::uint16_t lastread) {
    UserRecord u;
    std::memset(&u, 0, sizeof u);
    SetField(u.name, name);
    u.length_code = LengthCodeFor(kUserRecordSize);
    u.access_level = level;
    u.help_level = 6;
    u.protocol = 255;
    u.screen_width = 80;
    u.screen_length = 25;
    u.lastread_number = lastread;
    u.credit = 40;
    return u;
}

// Reads the file anew on every call, so a polling caller sees the latest write. The index counts
// from zero: record 1 is the second user, one record size into the file. The file must hold at
// least record + 1 records, as the copy checks no length.
UserRecord OnDisk(const testsupport::TempDir& dir, int record) {
    const auto bytes = testsupport::ReadFileBytes(dir / "USER.BBS");
    UserRecord u;
    std::memcpy(&u, bytes.data() + static_cast<std::size_t>(record) * sizeof u, sizeof u);
    return u;
}

// Polls the file until the condition holds (the write follows the redraw).
bool WaitForDisk(const std::function<bool()>& holds) {
    // The condition is tested before the deadline, so one that already holds returns at once.
    // Otherwise it is tried about every 20 ms and false comes back after ten seconds. The steady
    // clock keeps that limit unaffected by changes to the system time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!holds()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(ProfilesE2eTest, EditAProfileApplyItWithUpgdAndRestore) {
    if (!testsupport::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    testsupport::TempDir dir;
    const std::vector<UserRecord> users{User("Sysop Person", 10, 0), User("Ann Jones", 2, 1),
                                        User("Bob Brown", 2, 2)};
    std::vector<unsigned char> bytes(users.size() * sizeof(UserRecord));
    std::memcpy(bytes.data(), users.data(), bytes.size());
    testsupport::WriteFileBytes(dir / "USER.BBS", bytes);

    testsupport::TmuxSession tmux("profiles", dir.path().string());
    // The shell prints the editor's exit status once the editor ends. The typed command contains
    // EXIT=$? and not EXIT=0, so its own echo can't satisfy the wait at the end of the test.
    tmux.Line(std::string("LANG=C.UTF-8 ") + TARVOP + " -U" + dir.dir() + " -C" + dir.dir() +
              "TARVO.CFG; echo EXIT=$?");
    ASSERT_TRUE(tmux.WaitForText("Name :Sysop Person")) << tmux.Capture();

    // Configuration -> UpGrade Profile, profile 2: title, access, credit.
    tmux.Keys("Escape");
    tmux.Type("C");
    ASSERT_TRUE(tmux.WaitForText("UpGrade Profile")) << tmux.Capture();
    tmux.Type("G");
    ASSERT_TRUE(tmux.WaitForText("UPGRADE PROFILE CONFIGURATION")) << tmux.Capture();
    tmux.Type("+");
    ASSERT_TRUE(tmux.WaitForText("Profile     2 of")) << tmux.Capture();
    tmux.Type("T");
    // The title starts as "User Profile 2", which is 14 characters, so 14 deletions empty it
    // before the new text is typed.
    for (int i = 0; i < 14; ++i) tmux.Keys("DC");  // Del
    tmux.Line("Gold members");
    ASSERT_TRUE(tmux.WaitForText("Profile Title:     Gold members")) << tmux.Capture();
    tmux.Type("A");
    tmux.Type("f");  // Favored
    ASSERT_TRUE(tmux.WaitForText("Access:Favored")) << tmux.Capture();
    tmux.Type("C");
    tmux.Line("000500");
    tmux.Type("S");  // CdtSet
    ASSERT_TRUE(tmux.WaitForText("Set Credit:  YES")) << tmux.Capture();
    ASSERT_TRUE(tmux.WaitForText("Credit:      500")) << tmux.Capture();
    tmux.Type("Q");
    ASSERT_TRUE(tmux.WaitForText("UPGRADE PROFILE CONFIGURATION", true)) << tmux.Capture();
    tmux.Keys("Escape");
    tmux.Keys("Escape");
    ASSERT_TRUE(tmux.WaitForText("UpGrade Profile", true)) << tmux.Capture();

    // The second user, Upgd, profile 2: the screen and USER.BBS show it.
    tmux.Keys("Down");
    ASSERT_TRUE(tmux.WaitForText("Name :Ann Jones")) << tmux.Capture();
    tmux.Type("U");
    ASSERT_TRUE(tmux.WaitForText("Select Profile:")) << tmux.Capture();
    // It opens on the profile last shown.
    ASSERT_TRUE(tmux.WaitForText("Title:Gold members")) << tmux.Capture();
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitForText("Access:Favored")) << tmux.Capture();
    // Favored is level 5; Ann Jones started at level 2 with credit 40. Both values must have
    // reached the file before the full comparison below reads it.
    EXPECT_TRUE(WaitForDisk([&] {
        const UserRecord u = OnDisk(dir, 1);
        return u.access_level == 5 && u.credit == 500;
    })) << "USER.BBS has level "
        << OnDisk(dir, 1).access_level;
    // Start from the record as first written and replace just the two edited values. Comparing all
    // bytes then also catches a change to a field that no other check names.
    UserRecord expected = users[1];
    expected.access_level = 5;
    expected.credit = 500;
    UserRecord now = OnDisk(dir, 1);
    EXPECT_EQ(std::memcmp(&now, &expected, sizeof now), 0) << "only the profile's fields change";

    // Restore puts the user back, on the screen and on disk.
    tmux.Type("U");
    ASSERT_TRUE(tmux.WaitForText("Select Profile:")) << tmux.Capture();
    tmux.Type("R");
    ASSERT_TRUE(tmux.WaitForText("Access:Normal")) << tmux.Capture();
    // The whole record has to match the one first written, so level 2 and credit 40 must both be
    // back.
    EXPECT_TRUE(WaitForDisk([&] {
        const UserRecord u = OnDisk(dir, 1);
        return std::memcmp(&u, &users[1], sizeof u) == 0;
    }));
    // The neighbouring record must still have its first contents. An update written at the wrong
    // offset could leave record 1 right and damage this one.
    EXPECT_TRUE(WaitForDisk([&] {
        const UserRecord u = OnDisk(dir, 2);
        return std::memcmp(&u, &users[2], sizeof u) == 0;
    }));

    // QUIT offers to save the changed profiles; the file keeps them.
    tmux.Keys("Escape");
    tmux.Type("Q");
    ASSERT_TRUE(tmux.WaitForText("Save Configuration Changes?")) << tmux.Capture();
    tmux.Type("y");
    ASSERT_TRUE(tmux.WaitForText("EXIT=0")) << tmux.Capture();
    const auto cfg = testsupport::ReadFileBytes(dir / "TARVO.CFG");
    // The size has to be right before the copy, which reads a full record from the buffer. ASSERT
    // ends the test here if it isn't.
    ASSERT_EQ(cfg.size(), kConfigSize);
    ConfigRecord record;
    std::memcpy(&record, cfg.data(), sizeof record);
    // The array counts from zero, so profile 2 on the screen is element 1. The saved
    // current_profile below is 1 for the same reason.
    const UpgradeProfile& p = record.profiles[1];
    EXPECT_EQ(FieldText(p.title), "Gold members                     ");
    // The unary plus yields a temporary promoted to int, so a failure prints a number even where
    // the field is of a character type.
    EXPECT_EQ(+p.access, 5);
    EXPECT_EQ(+p.set_credit, 1);
    EXPECT_EQ(+p.credit, 500);
    EXPECT_EQ(+record.current_profile, 1);
}

}  // namespace
