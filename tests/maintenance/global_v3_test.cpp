// The global scans over a version 3 base: Global Delete selects by the row of
// each user's class equivalent (a Member user counts in Normal's row whatever
// the word at 140 says), the expiry's demote level is a class level, nothing
// past the shared fields is written; and the status line of the settings
// screens that names the classes of the level row under the bar.
#include <algorithm>

#include "editor/maintenance/global_delete.h"
#include "editor/maintenance/global_keys.h"
#include "editor/maintenance/global_scan.h"
#include "editor/maintenance/profiles.h"
#include "editor/widgets/level_grid.h"
#include "global_fixture.h"
#include "maintenance/v3_base.h"

namespace globaltest {
namespace {

using v3test::V3OnDisk;
using v3test::V3User;
using v3test::Word;

class GlobalV3Test : public GlobalTest {
  protected:
    std::vector<unsigned char> User(std::string_view name, int level, int stale, int days) {
        auto r = V3User(name, level, classes, stale);
        v3test::View(r).last_call.date = DaysAgo(days);
        return r;
    }
    const AccessClasses classes = v3test::MemberClasses();
};

TEST_F(GlobalV3Test, DeleteSelectsByClassEquivalentNotTheWordAt140) {
    std::fill(std::begin(cfg().delete_levels), std::end(cfg().delete_levels), 0);
    cfg().delete_levels[7] = 1;  // Normal: Normal (30), Member (35)
    const std::vector<std::vector<unsigned char>> users{
        User("Sysop", 100, -100, 900),
        User("Mary Member", 35, 10, 900),    // 140 says SysOp: still Normal's row
        User("Sam Sysop", 100, 2, 900),      // 140 says Normal: SysOp's row
        User("Norm Normal", 30, -100, 900),  //
        User("Recent Member", 35, -100, 3),  // not away long enough
    };
    v3test::OpenV3Base(state, dir, users, classes);
    int changed = 0;
    EXPECT_EQ(GlobalScan(state, kScanMarkDeletions, &changed), 1);
    EXPECT_EQ(changed, 2);
    for (int r = 0; r < 5; ++r) {
        const auto now = V3OnDisk(dir, r);
        auto expected = users[static_cast<std::size_t>(r)];
        if (r == 1 || r == 3) expected[164] |= kStatusDeleted;
        EXPECT_EQ(now, expected) << "record " << r;
    }
}

TEST_F(GlobalV3Test, ExpiryWritesTheLowestClassOfTheDemoteLevel) {
    std::fill(std::begin(cfg().expiry_levels), std::end(cfg().expiry_levels), 0);
    cfg().expiry_levels[7] = 1;
    cfg().expiry_flags = kExpireByDate | kExpireDemote;
    cfg().expiry_demote_level = 2;  // Normal: class Normal (30), not Member (35)
    v3test::OpenV3Base(state, dir,
                       {User("Sysop", 100, -100, 1), User("Mary Member", 35, -100, 1),
                        User("Wendy Worthy", 40, -100, 1)},
                       classes);
    EXPECT_EQ(GlobalScan(state, kScanExpiry), 1);
    EXPECT_EQ(Word(V3OnDisk(dir, 1), 180), 30);
    EXPECT_EQ(V3OnDisk(dir, 1)[190], kExpireByDate | kExpireDemote);
    EXPECT_EQ(Word(V3OnDisk(dir, 1), 404), 35) << "the level itself is not changed";
    EXPECT_EQ(Word(V3OnDisk(dir, 2), 180), 0) << "Worthy is not selected";
}

// --- The status line of the classes each level row covers ----------------------

std::string StatusLine(const console::Screen& screen) {
    std::string text;
    for (int c = 0; c < console::kScreenCols; ++c)
        text += static_cast<char>(screen.CharAt(console::kScreenRows - 1, c));
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST_F(GlobalV3Test, LevelGridsNameTheClassesOfTheRowUnderTheBar) {
    v3test::OpenV3Base(state, dir, {User("Sysop", 100, -100, 1)}, classes);
    con.screen().Put(24, 0, {'#', 0x07});  // what the line covers comes back
    // Global Delete's Access column, with its All Levels item.
    Key(Char('A'));
    Check([&] {
        EXPECT_EQ(StatusLine(con.screen()), "SysOp: Sysop (100)");
        EXPECT_EQ(con.screen().AttrAt(24, 0), 0x70);
    });
    for (int i = 0; i < 7; ++i) Key(console::kDown);
    Check([&] { EXPECT_EQ(StatusLine(con.screen()), "Normal: Normal (30), Member (35)"); });
    for (int i = 0; i < 5; ++i) Key(console::kDown);
    Check([&] { EXPECT_EQ(StatusLine(con.screen()), ""); });  // All Levels: no row
    Key(console::kEsc);
    Check([&] { EXPECT_EQ(StatusLine(con.screen()), "#"); });
    Key(Char('Q'));
    GlobalDeleteScreen(state);

    // The level grid of Global Key Setting; a row no class falls on.
    AccessClasses few;
    std::string error;
    ASSERT_EQ(few.Parse("Access Low\nLevel 0\nOldPriv 0\nEnd Access\n"
                        "Access Top\nLevel 100\nOldPriv 10\nEnd Access\n",
                        error),
              1);
    state.access_classes = few;
    Keys({Char('A'), console::kDown});
    Check([&] { EXPECT_EQ(StatusLine(con.screen()), "AsstSysOp: no class"); });
    Keys({console::kEsc, Char('Q')});
    GlobalKeyScreen(state);
    EXPECT_EQ(StatusLine(con.screen()), "#");
}

// The value columns (Set Days, Calls, Credit): the line follows the field
// being typed in, as the form moves from field to field.
TEST_F(GlobalV3Test, ValueColumnsNameTheClassesOfTheFieldTypedIn) {
    v3test::OpenV3Base(state, dir, {User("Sysop", 100, -100, 1)}, classes);
    con.screen().Put(24, 0, {'#', 0x07});
    Key(Char('S'));
    Check([&] {
        EXPECT_EQ(StatusLine(con.screen()), "SysOp: Sysop (100)");
        EXPECT_EQ(con.screen().AttrAt(24, 0), 0x70);
    });
    for (int i = 0; i < 7; ++i) Key(console::kDown);
    Check([&] { EXPECT_EQ(StatusLine(con.screen()), "Normal: Normal (30), Member (35)"); });
    Type("12345");  // five digits fill the field: the cursor moves on to the next row
    Check([&] { EXPECT_EQ(StatusLine(con.screen()), "Limited: Limited (20)"); });
    for (int i = 0; i < 8; ++i) Key(console::kUp);
    Check([&] { EXPECT_EQ(StatusLine(con.screen()), "SysOp: Sysop (100)"); });
    Key(console::kUp);  // from the first to the last: All Levels, no row
    Check([&] { EXPECT_EQ(StatusLine(con.screen()), ""); });
    Key(console::kCtrlEnter);
    Check([&] { EXPECT_EQ(StatusLine(con.screen()), "#"); });
    Keys({Char('C'), console::kDown});
    Check([&] { EXPECT_EQ(StatusLine(con.screen()), "AsstSysOp: AsstSysop (90)"); });
    Keys({console::kEsc, Char('Q')});
    GlobalDeleteScreen(state);
    EXPECT_EQ(cfg().delete_days[7], 12345);
    EXPECT_EQ(StatusLine(con.screen()), "#");
}

TEST_F(GlobalV3Test, ProfileAccessListNamesTheClassesToo) {
    v3test::OpenV3Base(state, dir, {User("Sysop", 100, -100, 1)}, classes);
    state.config.record.profiles[0].access = 2;  // Normal
    Key(Char('A'));
    Check([&] { EXPECT_EQ(StatusLine(con.screen()), "Normal: Normal (30), Member (35)"); });
    Keys({console::kEsc, Char('Q')});
    UpgradeProfileScreen(state);
}

// Five classes stand for Normal, more than the status line holds.
AccessClasses CrowdedNormal() {
    AccessClasses crowded;
    std::string error;
    EXPECT_EQ(crowded.Parse("Access Sysop\nLevel 100\nOldPriv 10\nEnd Access\n"
                            "Access Normal\nLevel 30\nOldPriv 2\nEnd Access\n"
                            "Access ModeratorAssistant\nLevel 31\nOldPriv 2\nEnd Access\n"
                            "Access RegionalCoordinator\nLevel 32\nOldPriv 2\nEnd Access\n"
                            "Access ExtraordinaryHelper\nLevel 33\nOldPriv 2\nEnd Access\n"
                            "Access TrustedMemberOfTheBoard\nLevel 34\nOldPriv 2\nEnd Access\n",
                            error),
              1)
        << error;
    return crowded;
}
constexpr int kNormalRow = 7;
constexpr std::string_view kCrowdedLine =
    "Normal: Normal (30), ModeratorAssistant (31), RegionalCoordinator (32), +2 more";

// The line names the classes that fit whole and counts the rest.
TEST(LevelRowClassesText, ClassesThatDoNotFitAreCounted) {
    const AccessClasses crowded = CrowdedNormal();
    const struct {
        std::size_t width;
        std::string_view text;
    } cases[] = {
        {200,
         "Normal: Normal (30), ModeratorAssistant (31), RegionalCoordinator (32), "
         "ExtraordinaryHelper (33), TrustedMemberOfTheBoard (34)"},
        {80, kCrowdedLine},
        {28, "Normal: Normal (30), +4 more"},
        {27, "Normal: +5 more"},
        {1, "Normal: +5 more"},  // the count at least
    };
    for (const auto& c : cases)
        EXPECT_EQ(LevelRowClassesText(crowded, kNormalRow, c.width), c.text) << c.width;
    EXPECT_EQ(LevelRowClassesText(crowded, 0, 80), "SysOp: Sysop (100)");
    EXPECT_EQ(LevelRowClassesText(crowded, 1, 80), "AsstSysOp: no class");
}

TEST_F(GlobalV3Test, ALongStatusLineCutsNoClassName) {
    const AccessClasses crowded = CrowdedNormal();
    v3test::OpenV3Base(state, dir, {V3User("Sysop", 100, crowded, -100)}, crowded);
    Key(Char('A'));
    for (int i = 0; i < kNormalRow; ++i) Key(console::kDown);
    Check([&] { EXPECT_EQ(StatusLine(con.screen()), kCrowdedLine); });
    Keys({console::kEsc, Char('Q')});
    GlobalDeleteScreen(state);
}

// The demote level of a profile's expiry stays a version 2 level (the
// settings file keeps one); on a version 3 base its picker names the classes
// each level gives.
TEST_F(GlobalV3Test, ProfileDemoteLevelPickerNamesTheClassesAndKeepsAVersion2Level) {
    v3test::OpenV3Base(state, dir, {User("Sysop", 100, -100, 1)}, classes);
    UpgradeProfile& p = state.config.record.profiles[0];
    p.expiry_flags = kExpireByDate | kExpireDemote;
    p.demote_level = 2;  // Normal
    con.screen().Put(24, 0, {'#', 0x07});
    Keys({Char('E'), Char('P')});
    Check([&] { EXPECT_EQ(StatusLine(con.screen()), "Normal: Normal (30), Member (35)"); });
    Key(console::kDown);
    Check([&] { EXPECT_EQ(StatusLine(con.screen()), "Limited: Limited (20)"); });
    Key(console::kEnter);
    Check([&] { EXPECT_EQ(StatusLine(con.screen()), "#"); });
    Keys({Char('Q'), Char('Q')});
    UpgradeProfileScreen(state);
    EXPECT_EQ(p.demote_level, 1) << "Limited as the version 2 level";
}

TEST_F(GlobalTest, NoStatusLineOnAVersion2Base) {
    OpenBase({Away("Sysop", 1)});
    const console::Screen before = con.screen();
    Key(Char('A'));
    Check([&] { EXPECT_EQ(con.screen().RowText(24), before.RowText(24)); });
    Keys({console::kEsc, Char('Q')});
    GlobalDeleteScreen(state);
}

}  // namespace
}  // namespace globaltest
