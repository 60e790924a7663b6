// Tests of the global scan's rules on version 3 records: each mode selects by
// the row of the user's class equivalent (never the stale word at 140), the
// expiry's demote level becomes a class level, and a setting's version 2 level
// maps to the lowest class of its equivalent.
#include <algorithm>
#include <cstring>

#include "operations/scan_rules.h"
#include "operations/v3_classes_fixture.h"
#include "userbase/record_layout.h"

namespace v3test {
namespace {

constexpr std::uint32_t kToday = 739000;
constexpr std::size_t kNormalRow = 7, kSysOpRow = 0;

// Days before kToday as a date word: DayNumberOf runs forward from 1980.
std::uint16_t DateDaysBefore(int days) {
    for (std::uint16_t d = PackDate(2020, 1, 1);; ++d)
        if (DayNumberOf(d) + static_cast<std::uint32_t>(days) == kToday) return d;
}

// Only the Normal row selected in every mode; the expiry demotes to Limited.
ConfigRecord NormalRowConfig() {
    ConfigRecord c{};
    ConfigSetDefaults(c);
    std::memset(c.delete_levels, 0, sizeof c.delete_levels);
    c.delete_levels[kNormalRow] = 1;
    c.delete_days[kNormalRow] = 30;
    c.delete_calls[kNormalRow] = 10;
    c.credit_levels[kNormalRow] = 1;
    c.credit_values[kNormalRow] = 777;
    c.expiry_levels[kNormalRow] = 1;
    c.expiry_flags = kExpireByDate | kExpireDemote;
    c.expiry_demote_level = 1;  // Limited
    c.keyset_levels[kNormalRow] = 1;
    c.keyset_mask[8] = 2;
    return c;
}

struct SelectCase {
    const char* what;
    int level;
    int stale;  // the word at 140 as a board may have left it
    bool selected;
};

// Member (35) and Normal (30) fall on the Normal row whatever 140 says; Sysop
// (100) and Worthy (40) do not, even with 2 (Normal) left at 140.
const SelectCase kSelectCases[] = {
    {"Member, 140 says SysOp", 35, 10, true},
    {"Normal, 140 says Hidden", 30, 11, true},
    {"Member with 140 in step", 35, -100, true},
    {"Sysop, 140 says Normal", 100, 2, false},
    {"Worthy, 140 says Normal", 40, 2, false},
    {"a level below Normal's class: Limited 29", 29, 2, false},
};

TEST(V3ScanRules, EveryModeSelectsByTheClassEquivalentsRow) {
    const AccessClasses classes = MemberClasses();
    const ConfigRecord config = NormalRowConfig();
    const ScanPass pass{config, kToday, nullptr, &classes};
    for (int mode : {kScanMarkDeletions, kScanCreditDebit, kScanExpiry, kScanKeys}) {
        for (const SelectCase& c : kSelectCases) {
            std::vector<unsigned char> r = V3User("Some One", c.level, classes, c.stale);
            View(r).last_call.date = DateDaysBefore(100);
            const auto before = r;
            const int changed = kScanRules[static_cast<std::size_t>(mode)].apply(pass, r);
            EXPECT_EQ(changed, c.selected ? 1 : 0) << "mode " << mode << ": " << c.what;
            if (!c.selected) {
                EXPECT_EQ(r, before) << "mode " << mode << ": " << c.what;
            }
            // Nothing a rule writes lands past the shared fields but the
            // demote level; the level words stay as they were.
            EXPECT_EQ(Word(r, 404), c.level) << c.what;
            EXPECT_TRUE(std::equal(r.begin() + 240, r.end(), before.begin() + 240)) << c.what;
        }
    }
}

TEST(V3ScanRules, NullClassesMeanTheDefaults) {
    const ConfigRecord config = NormalRowConfig();
    const ScanPass pass{config, kToday};
    // Without Member the default classes put 35 in Normal's class: Normal row.
    std::vector<unsigned char> r = V3User("Some One", 35, AccessClasses{}, 10);
    View(r).last_call.date = DateDaysBefore(100);
    EXPECT_EQ(SettingRow(pass, r), static_cast<int>(kNormalRow));
    EXPECT_EQ(kScanRules[kScanMarkDeletions].apply(pass, r), 1);
    EXPECT_EQ(View(r).status_flags & kStatusDeleted, kStatusDeleted);
}

TEST(V3ScanRules, ExpiryDemoteLevelIsTheLowestClassOfTheEquivalent) {
    const AccessClasses classes = MemberClasses();
    ConfigRecord config = NormalRowConfig();
    const ScanPass pass{config, kToday, nullptr, &classes};
    struct Case {
        int v2_demote;
        int expected;
    };
    // Normal gives 30, never Member 35; Twit gives Transient 0; Hidden 65535.
    for (const Case c : {Case{1, 20}, Case{2, 30}, Case{-2, 0}, Case{10, 100}, Case{11, 65535}}) {
        config.expiry_demote_level = static_cast<std::int16_t>(c.v2_demote);
        std::vector<unsigned char> r = V3User("Some One", 35, classes);
        ASSERT_EQ(kScanRules[kScanExpiry].apply(pass, r), 1);
        EXPECT_EQ(Word(r, 180), c.expected) << c.v2_demote;
    }
    // On a version 2 record the setting is written as it stands.
    UserRecord v2{};
    v2.length_code = LengthCodeFor(kUserRecordSize);
    v2.access_level = 2;
    config.expiry_demote_level = 1;
    ASSERT_EQ(
        kScanRules[kScanExpiry].apply(pass, {reinterpret_cast<unsigned char*>(&v2), sizeof v2}), 1);
    EXPECT_EQ(v2.expiry_demote_level, 1);
}

TEST(V3ScanRules, ASettingWithNoClassOfItsEquivalentTakesTheClassBelow) {
    AccessClasses classes;
    std::string error;
    ASSERT_EQ(classes.Parse("Access Low\nLevel 5\nOldPriv 0\nEnd Access\n"
                            "Access Mid\nLevel 50\nOldPriv 2\nEnd Access\n"
                            "Access Top\nLevel 90\nOldPriv 10\nEnd Access\n",
                            error),
              1)
        << error;
    const std::vector<unsigned char> r = V3User("Some One", 50, classes);
    EXPECT_EQ(LevelForSetting(r, 2, classes), 50);
    EXPECT_EQ(LevelForSetting(r, 4, classes), 50);  // Privil: none, Mid (Normal) below it
    EXPECT_EQ(LevelForSetting(r, 8, classes), 50);  // AsstSysOp: the same
    EXPECT_EQ(LevelForSetting(r, 11, classes), 90);
    EXPECT_EQ(LevelForSetting(r, -2, classes), 5);  // nothing below Twit: the lowest class
    std::vector<unsigned char> v2(kUserRecordSize, 0);
    v2[161] = LengthCodeFor(kUserRecordSize);
    EXPECT_EQ(LevelForSetting(v2, 4, classes), 4);
}

}  // namespace
}  // namespace v3test
