// Tests of Upgrade from profile: the month arithmetic, what a profile gives a
// user (on disk), and when Restore is offered and what it puts back.
#include "editor/screens/upgrade.h"

#include "editor/shell/formatting.h"
#include "maintenance/v3_base.h"
#include "screens_fixture_per_user.h"

namespace perusertest {
namespace {

using console::kEnter;
using console::kEsc;

// The window's interior starts at screen row 13, column 19.
constexpr int kTop = 13, kLeft = 19;
constexpr int kRestoreRow = kTop + 3, kRestoreCol = kLeft + 33;

TEST(AddMonthsTest, MovesTheDateAndKeepsTheTime) {
    struct Case {
        int y, m, d, months;
        int ey, em, ed;
    } cases[] = {
        {2026, 12, 5, 0, 2026, 12, 5},    // December plus 0: the same month
        {2026, 12, 5, 1, 2027, 1, 5},     // December plus 1: January of the next year
        {2026, 11, 30, 1, 2026, 12, 30},  // November plus 1
        {2026, 3, 15, 12, 2027, 3, 15},   // any month plus 12: the same month next year
        {2027, 1, 31, 1, 2027, 2, 28},    // no 31 February: the month's last day
        {2027, 1, 31, 13, 2028, 2, 29},   // a leap year's February
        {2026, 4, 30, 10, 2027, 2, 28},
        {2026, 1, 31, 2, 2026, 3, 31},   // a month that has the day keeps it
        {2026, 6, 10, -4, 2026, 6, 10},  // a negative count counts as 0
        {2107, 12, 1, 1, 2107, 12, 31},  // past the last date a stamp holds: that date
        {2100, 5, 5, 32767, 2107, 12, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d << " + " << c.months);
        const DateStamp from{PackDate(c.y, c.m, c.d), PackTime(13, 14, 16)};
        const DateStamp to = AddMonths(from, c.months);
        EXPECT_EQ(to.date, PackDate(c.ey, c.em, c.ed));
        EXPECT_EQ(to.time, from.time);
    }
}

class UpgradeTest : public PerUserTest {
  protected:
    UpgradeTest() { ConfigSetDefaults(state.config.record); }

    UpgradeProfile& Profile(int k) { return state.config.record.profiles[k]; }
    void Run() {
        UpgradeFromProfile(state);
        EXPECT_EQ(con.WindowCount(), 1);  // the edit window, active again
    }
    void OpenAt(const std::vector<UserRecord>& users, int position) {
        OpenBase(users, position);
        OpenEditWindow();
    }
    // Puts the users back in the file in file order and shows the one at
    // `position`, for the next case of a table.
    void Reset(const std::vector<UserRecord>& users, int position) {
        auto& index = state.files.slot(kUserSlot).index;
        for (std::size_t i = 0; i < index.size(); ++i) index[i] = static_cast<std::int16_t>(i);
        RecordBuffer buffer(state.files.slot(kUserSlot).record_length);
        for (std::size_t i = 0; i < users.size(); ++i) {
            buffer.user() = users[i];
            ASSERT_EQ(state.files.WriteRecord(kUserSlot, static_cast<int>(i), buffer), 1);
        }
        state.upgrade_undo.Clear();
        MoveTo(position);
    }
    // Moves the edit screen to another position, as its keys do.
    void MoveTo(int position) {
        state.current_position = position;
        ASSERT_EQ(ReadUserAt(state, position, state.current_record), 1);
    }
    static bool Same(const UserRecord& a, const UserRecord& b) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
    std::vector<UserRecord> Users() {
        std::vector<UserRecord> users;
        for (int i = 0; i < 4; ++i) {
            UserRecord u = MakeUser("User " + std::to_string(i));
            u.lastread_number = static_cast<std::uint16_t>(10 + i);
            u.access_level = 2;
            u.credit = 100;
            u.keys = 0x00000006;
            u.expiry_flags = 0x02;
            u.expiry_minutes = 30;
            u.expiry_demote_level = -2;
            u.expiry_date = {PackDate(1999, 1, 2), PackTime(1, 2, 4)};
            users.push_back(u);
        }
        return users;
    }
};

TEST_F(UpgradeTest, ProfileChangesOnlyItsFieldsOnDisk) {
    auto users = Users();
    users[1].reserved_142[3] = 0x5A;  // reserved bytes travel unchanged
    users[1].reserved_191 = 0xA5;
    OpenAt(users, 1);
    UpgradeProfile& p = Profile(1);
    p.set_expiry = 1;
    p.expiry_flags = kExpireByDate | kExpireDemote | 0x10;
    p.expiry_date = {PackDate(2030, 6, 1), 0x1234};
    p.demote_level = 1;
    p.expiry_minutes = 77;
    p.access = 5;
    p.set_credit = 1;
    p.credit = 500;
    p.key_mask[0] = 2;   // set
    p.key_mask[1] = 1;   // clear
    p.key_mask[31] = 2;  // set
    p.key_mask[2] = 0;   // leave
    Key(Char('2'));
    Run();

    UserRecord expected = users[1];
    expected.expiry_flags = kExpireByDate | kExpireDemote | 0x10;
    expected.expiry_date = {PackDate(2030, 6, 1), 0x1234};
    expected.expiry_demote_level = 1;
    expected.expiry_minutes = 77;
    expected.access_level = 5;
    expected.credit = 500;
    expected.keys = 0x80000005;
    const UserRecord on_disk = OnDisk(1);
    EXPECT_EQ(std::memcmp(&on_disk, &expected, sizeof expected), 0);
    EXPECT_EQ(std::memcmp(&state.current_record.user(), &expected, sizeof expected), 0);
    EXPECT_TRUE(Same(OnDisk(2), users[2]));
    EXPECT_EQ(+state.config.record.current_profile, 1);
    EXPECT_EQ(state.config.config_changed, 0);  // choosing a profile is no setting
    EXPECT_EQ(EditAt(7, 59, 9), "Favored  ");   // the edit screen redrawn
    EXPECT_EQ(ToneCount(402), 1);
}

TEST_F(UpgradeTest, ExpiryCopiedWhateverTheKindAndRelativeDateCountsFromToday) {
    struct Case {
        std::uint8_t profile_flags;
        std::int16_t months;
        std::uint8_t user_flags;
        bool relative;
    } cases[] = {
        {0x00, 0, 0x00, false},  // kind None still copies date, level and minutes
        {0x02 | 0x08, 0, 0x0A, false},
        {0x80 | 0x04, 0, 0x05, true},  // Date Rel: by date from today
        {0x80 | 0x02, 12, 0x03, true},
        {0x80, -3, 0x01, true},  // negative months count as 0
    };
    const auto users = Users();
    OpenAt(users, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.profile_flags));
        Reset(users, 0);
        UpgradeProfile& p = Profile(0);
        p.set_expiry = 1;
        p.expiry_flags = c.profile_flags;
        p.rel_months = c.months;
        p.expiry_date = {PackDate(2031, 2, 3), PackTime(4, 5, 6)};
        p.demote_level = 7;
        p.expiry_minutes = 900;
        DateStamp before{};
        DateStampNow(before);
        Key(Char('1'));
        Run();
        DateStamp after{};
        DateStampNow(after);
        const UserRecord u = OnDisk(0);
        EXPECT_EQ(+u.expiry_flags, c.user_flags);
        EXPECT_EQ(+u.expiry_demote_level, 7);
        EXPECT_EQ(+u.expiry_minutes, 900);
        if (c.relative) {
            const std::uint16_t d = u.expiry_date.date;
            EXPECT_TRUE(d == AddMonths(before, c.months).date ||
                        d == AddMonths(after, c.months).date);
        } else {
            EXPECT_EQ(+u.expiry_date.date, PackDate(2031, 2, 3));
            EXPECT_EQ(+u.expiry_date.time, PackTime(4, 5, 6));
        }
    }
}

TEST_F(UpgradeTest, EmptyProfileStillWritesTheRecordAndOffersRestore) {
    const auto users = Users();
    OpenAt(users, 2);
    // The file holds something else for the record: the write puts the
    // user shown back over it.
    state.current_record.user().calls = 4321;
    Key(Char('3'));
    Run();
    EXPECT_EQ(+OnDisk(2).calls, 4321);
    UserRecord expected = users[2];
    expected.calls = 4321;
    EXPECT_EQ(std::memcmp(&state.current_record.user(), &expected, sizeof expected), 0);
    EXPECT_TRUE(RestoreAvailable(state, 2));
}

TEST_F(UpgradeTest, RestoreOnlyForTheUpgradedUserAndOnlyOnce) {
    const auto users = Users();
    OpenAt(users, 1);
    Profile(4).access = 10;
    Profile(4).set_credit = 1;
    Profile(4).credit = 9;
    Profile(4).key_mask[5] = 2;
    Key(Char('5'));
    Run();
    EXPECT_EQ(+OnDisk(1).access_level, 10);

    // Another user: Restore is shown unavailable and R does nothing.
    MoveTo(2);
    Check([&] {
        EXPECT_EQ(At(kRestoreRow, kRestoreCol, 7), "Restore");
        EXPECT_EQ(AttrAt(kRestoreRow, kRestoreCol), 0x47);
    });
    Keys({Char('R'), kEsc});
    Run();
    EXPECT_TRUE(Same(OnDisk(2), users[2]));

    // Back at the upgraded user: Restore puts the seven values back.
    MoveTo(1);
    Check([&] { EXPECT_EQ(AttrAt(kRestoreRow, kRestoreCol + 1), 0x4B); });
    Key(Char('R'));
    state.records_changed = false;
    Run();
    EXPECT_TRUE(Same(OnDisk(1), users[1]));
    EXPECT_TRUE(state.records_changed);
    EXPECT_EQ(+state.config.record.current_profile, 4);  // Restore leaves it

    // Restored once: not offered again.
    EXPECT_FALSE(RestoreAvailable(state, 1));
    Check([&] { EXPECT_EQ(AttrAt(kRestoreRow, kRestoreCol), 0x47); });
    Keys({Char('R'), kEsc});
    Run();
}

TEST_F(UpgradeTest, RestoreNeverReachesAnotherUserAfterRenumbering) {
    // After a sort another user stands at the upgraded position; after a pack
    // another user sits in the upgraded record. Neither may get the values.
    const auto users = Users();
    OpenAt(users, 1);
    for (const bool sorted : {true, false}) {
        SCOPED_TRACE(sorted ? "sorted" : "packed");
        Reset(users, 1);
        Profile(0).access = 10;
        Key(Char('1'));
        Run();
        if (sorted) {
            std::swap(state.files.slot(kUserSlot).index[1], state.files.slot(kUserSlot).index[2]);
        } else {
            state.current_record.user() = users[2];
            ASSERT_EQ(state.files.WriteRecord(kUserSlot, 1, state.current_record), 1);
        }
        MoveTo(1);
        EXPECT_FALSE(RestoreAvailable(state, 1));
        Keys({Char('R'), kEsc});
        const UserRecord shown = state.current_record.user();
        Run();
        EXPECT_EQ(std::memcmp(&state.current_record.user(), &shown, sizeof shown), 0);
    }
}

TEST_F(UpgradeTest, WindowShowsTheTitleUnderTheBar) {
    OpenAt(Users(), 0);
    state.config.record.current_profile = 9;  // out of range: profile 1
    SetField(Profile(1).title, "Gold");
    Check([&] {
        EXPECT_EQ(At(kTop, kLeft, 41), " UPGRADE         Enter=UpGrade ESC=Abort ");
        EXPECT_EQ(AttrAt(kTop, kLeft + 17), 0x4B);
        EXPECT_EQ(At(kTop + 3, kLeft + 1, 15), "Select Profile:");
        EXPECT_EQ(AttrAt(kTop + 3, kLeft + 1), 0x4E);
        EXPECT_EQ(AttrAt(kTop + 3, kLeft + 17), 0x3F);  // the bar on profile 1
        EXPECT_EQ(At(kTop + 5, kLeft + 7, 33), PadText("User Profile 1", 33));
        EXPECT_EQ(AttrAt(kTop + 5, kLeft + 7), 0x07);
    });
    Key(console::kRight);
    Check([&] { EXPECT_EQ(At(kTop + 5, kLeft + 7, 33), PadText("Gold", 33)); });
    Key(console::kEnd);  // Restore: unavailable, so the bar stays on 8
    Check([&] { EXPECT_EQ(At(kTop + 5, kLeft + 7, 33), PadText("User Profile 8", 33)); });
    Key(kEsc);
    Run();
    EXPECT_EQ(+state.config.record.current_profile, 0);
    EXPECT_FALSE(state.upgrade_undo.present);
    EXPECT_EQ(ToneCount(402), 0);
}

// A version 3 user gets the lowest class of each level the profile names: its
// level at 404 with the equivalent at 140, the demote level a class level; and
// Restore puts both level words back.
TEST_F(UpgradeTest, Version3UserGetsTheLowestClassOfTheProfilesLevels) {
    const AccessClasses classes = v3test::MemberClasses();
    auto user = v3test::V3User("Vera Three", 100, classes);
    user[300] = 0x77;  // in the message area: kept
    v3test::OpenV3Base(state, dir, {v3test::V3User("Sysop", 100, classes), user}, classes, 1);
    OpenEditWindow();
    UpgradeProfile& p = Profile(0);
    p.set_expiry = 1;
    p.expiry_flags = kExpireByDate | kExpireDemote;
    p.demote_level = 1;  // Limited: class Limited (20)
    p.access = 2;        // Normal: class Normal (30), not Member (35)
    Key(Char('1'));
    Run();
    auto on_disk = v3test::V3OnDisk(dir, 1);
    EXPECT_EQ(v3test::Word(on_disk, 404), 30);
    EXPECT_EQ(v3test::Word(on_disk, 140), 2);
    EXPECT_EQ(v3test::Word(on_disk, 180), 20);
    EXPECT_EQ(on_disk[300], 0x77);

    Key(Char('r'));
    Run();
    on_disk = v3test::V3OnDisk(dir, 1);
    EXPECT_EQ(v3test::Word(on_disk, 404), 100);
    EXPECT_EQ(v3test::Word(on_disk, 140), 10);
    EXPECT_EQ(on_disk, user);
}

}  // namespace
}  // namespace perusertest
