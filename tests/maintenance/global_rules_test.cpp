// Tests of the credit/debit, expiry and key rules of the global scan, one case
// a row in the order of their tests, and of these scans over a file: deleted
// users processed, record 0 never touched.
#include <cstring>

#include "editor/maintenance/global_scan.h"
#include "global_fixture.h"

namespace globaltest {
namespace {

// A row is a set of differences: user and config alter the records from BaseUser and BaseConfig,
// and expected alters a copy of the user as already altered.
struct RuleCase {
    const char* what;
    // Index into kScanRules, which picks the rule to apply.
    int mode;
    void (*user)(UserRecord&);
    void (*config)(ConfigRecord&);
    // The record as the rule should leave it; null: unchanged and not written.
    void (*expected)(UserRecord&);
};

// Shared by the settings and the expected record, so the two can't drift apart.
constexpr std::uint16_t kDate = PackDate(2027, 6, 30);

// Every level selected, no filter; the expiry to give is "date, then demote to
// Limited"; the key mask clears key 1 and sets key A.
ConfigRecord BaseConfig() {
    ConfigRecord c{};
    // The defaults come first, as they would otherwise overwrite the selections made below.
    ConfigSetDefaults(c);
    std::memset(c.expiry_levels, 1, sizeof c.expiry_levels);
    std::memset(c.keyset_levels, 1, sizeof c.keyset_levels);
    c.expiry_flags = kExpireByDate | kExpireDemote;
    c.expiry_date.date = kDate;
    // Time, minutes and demote level are all nonzero. A rule that copied only the flags and the
    // date would leave a difference in the record.
    c.expiry_date.time = 0x1234;
    c.expiry_minutes = 600;
    c.expiry_demote_level = 1;
    // A mask entry of 0 leaves the key as it is, 1 clears it and 2 sets it. Entry n stands for bit
    // n of the user's keys, so entry 8 is bit 0x100.
    c.keyset_mask[0] = 1;
    c.keyset_mask[8] = 2;
    // Only entry 7, the level of the base user, is chosen for credit and debit, so a row turns
    // them off by clearing that one entry.
    c.credit_levels[7] = 1;
    c.credit_values[7] = 500;
    c.debit_levels[7] = 1;
    c.debit_values[7] = 20;
    return c;
}

UserRecord BaseUser() {
    UserRecord u = MakeUser("Test User");  // Normal
    // Both amounts differ from the 500 and 20 in the settings, so a value that was not written
    // shows. A nonzero credit also lets the user pass the Credit Only filters.
    u.credit = 100;
    u.debit = 7;
    // Holding key 1 serves two kinds of row: it makes the user subject to a key filter at NO, and
    // it gives the key rule something to clear.
    u.keys = 0x1;  // key 1
    return u;
}

// These values repeat the expiry settings of BaseConfig and must be changed together with them.
// The minutes are expected too, although this expiry goes by date.
void GivesExpiry(UserRecord& u) {
    u.expiry_flags = kExpireByDate | kExpireDemote;
    u.expiry_date.date = kDate;
    u.expiry_date.time = 0x1234;
    u.expiry_minutes = 600;
    u.expiry_demote_level = 1;
}
void SetsKeys(UserRecord& u) {
    // For the base user 0x1 becomes 0 and then 0x100. Other bits stay as they were.
    u.keys = (u.keys & ~1u) | (1u << 8);
}

// An empty expected function is not the same as a null one. Empty means that the rule reports a
// write even though the bytes come out equal, as for a key already held; null means that it must
// report none.
const RuleCase kRuleCases[] = {
    // --- mode 3, expiry
    {"expiry: selected user", kScanExpiry, [](UserRecord&) {}, [](ConfigRecord&) {}, GivesExpiry},
    {"expiry: Credit Only, credit 0", kScanExpiry, [](UserRecord& u) { u.credit = 0; },
     [](ConfigRecord& c) { c.expiry_credit_only = 1; }, nullptr},
    {"expiry: Credit Only, credit set", kScanExpiry, [](UserRecord&) {},
     [](ConfigRecord& c) { c.expiry_credit_only = 1; }, GivesExpiry},
    {"expiry: key 1 held, at NO", kScanExpiry, [](UserRecord&) {},
     [](ConfigRecord& c) { c.expiry_key_mask[0] = 0; }, nullptr},
    {"expiry: key 1 at NO, no key held", kScanExpiry, [](UserRecord& u) { u.keys = 0; },
     [](ConfigRecord& c) { c.expiry_key_mask[0] = 0; }, GivesExpiry},
    {"expiry: own expiry by date, Overwrite off", kScanExpiry,
     [](UserRecord& u) { u.expiry_flags = kExpireByDate; }, [](ConfigRecord&) {}, nullptr},
    {"expiry: own expiry by time, Overwrite on", kScanExpiry,
     [](UserRecord& u) { u.expiry_flags = kExpireByTime; },
     [](ConfigRecord& c) { c.expiry_overwrite = 1; }, GivesExpiry},
    {"expiry: only an action bit, Overwrite off", kScanExpiry,
     [](UserRecord& u) { u.expiry_flags = kExpireHangUp; }, [](ConfigRecord&) {}, GivesExpiry},
    {"expiry: level at NO", kScanExpiry, [](UserRecord&) {},
     [](ConfigRecord& c) { c.expiry_levels[7] = 0; }, nullptr},
    {"expiry: level outside the table is Hidden", kScanExpiry,
     [](UserRecord& u) { u.access_level = 55; },
     [](ConfigRecord& c) {
         // With every other entry at 0, only the last one can select the user. Level 55 must
         // therefore be looked up as entry 11.
         std::memset(c.expiry_levels, 0, sizeof c.expiry_levels);
         c.expiry_levels[11] = 1;
     },
     GivesExpiry},
    {"expiry: kind and action None remove an expiry", kScanExpiry,
     [](UserRecord& u) {
         // The result is expected to be 0, so the 0x80 bit has to go as well: the flags are
         // replaced as a whole and not masked bit by bit.
         u.expiry_flags = kExpireByDate | kExpireHangUp | 0x80;
         u.expiry_date.date = kDate;
     },
     [](ConfigRecord& c) {
         // The user has an expiry of its own, so without Overwrite the rule would leave the record
         // alone and nothing would be removed.
         c.expiry_overwrite = 1;
         c.expiry_flags = 0;
         c.expiry_date = {};
         c.expiry_minutes = 0;
         c.expiry_demote_level = 0;
     },
     [](UserRecord& u) {
         u.expiry_flags = 0;
         u.expiry_date = {};
         u.expiry_minutes = 0;
         u.expiry_demote_level = 0;
     }},
    // --- mode 4, keys
    {"keys: OFF clears a held key, ON sets one", kScanKeys, [](UserRecord&) {},
     [](ConfigRecord&) {}, SetsKeys},
    {"keys: the user's keys never exclude", kScanKeys, [](UserRecord& u) { u.keys = 0xFFFFFFFFu; },
     [](ConfigRecord& c) { std::memset(c.expiry_key_mask, 0, sizeof c.expiry_key_mask); },
     [](UserRecord& u) { u.keys = 0xFFFFFFFEu; }},
    {"keys: ON for a key already held is written unchanged", kScanKeys,
     [](UserRecord& u) { u.keys = 1u << 8; }, [](ConfigRecord& c) { c.keyset_mask[0] = 0; },
     [](UserRecord&) {}},
    {"keys: all ' - ' writes nothing", kScanKeys, [](UserRecord&) {},
     [](ConfigRecord& c) { std::memset(c.keyset_mask, 0, sizeof c.keyset_mask); }, nullptr},
    {"keys: Expiry Only, no expiry", kScanKeys,
     [](UserRecord& u) { u.expiry_flags = kExpireDemote; },
     [](ConfigRecord& c) { c.keyset_expiry_only = 1; }, nullptr},
    {"keys: Expiry Only, expiry by time", kScanKeys,
     [](UserRecord& u) { u.expiry_flags = kExpireByTime; },
     [](ConfigRecord& c) { c.keyset_expiry_only = 1; }, SetsKeys},
    {"keys: Credit Only, credit 0", kScanKeys, [](UserRecord& u) { u.credit = 0; },
     [](ConfigRecord& c) { c.keyset_credit_only = 1; }, nullptr},
    {"keys: Credit Only, credit set", kScanKeys, [](UserRecord&) {},
     [](ConfigRecord& c) { c.keyset_credit_only = 1; }, SetsKeys},
    {"keys: level at NO", kScanKeys, [](UserRecord&) {},
     [](ConfigRecord& c) { c.keyset_levels[7] = 0; }, nullptr},
    // --- mode 2, credit and debit
    {"credit: both set, replacing", kScanCreditDebit, [](UserRecord&) {}, [](ConfigRecord&) {},
     [](UserRecord& u) {
         // The amounts are replaced and not added to: a credit of 100 becomes 500, not 600.
         u.credit = 500;
         u.debit = 20;
     }},
    {"credit: level at YES with value 0 sets 0", kScanCreditDebit, [](UserRecord&) {},
     [](ConfigRecord& c) {
         // The level entry alone decides whether a value is written, so a 0 is a value like any
         // other and takes the credit from 100 to 0. With the debit level off, the debit keeps its
         // 7.
         c.credit_values[7] = 0;
         c.debit_levels[7] = 0;
     },
     [](UserRecord& u) { u.credit = 0; }},
    {"credit: only the debit", kScanCreditDebit, [](UserRecord&) {},
     [](ConfigRecord& c) { c.credit_levels[7] = 0; }, [](UserRecord& u) { u.debit = 20; }},
    {"credit: both levels at NO", kScanCreditDebit, [](UserRecord&) {},
     [](ConfigRecord& c) {
         // Both have to be off for the record to be left unwritten; either one alone still causes
         // a write, as the row before shows.
         c.credit_levels[7] = 0;
         c.debit_levels[7] = 0;
     },
     nullptr},
    {"credit: Expiry Only, only an action bit", kScanCreditDebit,
     [](UserRecord& u) { u.expiry_flags = kExpireHangUp; },
     [](ConfigRecord& c) { c.credit_expiry_only = 1; }, nullptr},
    {"credit: Expiry Only, expiry by date", kScanCreditDebit,
     [](UserRecord& u) { u.expiry_flags = kExpireByDate; },
     [](ConfigRecord& c) { c.credit_expiry_only = 1; },
     [](UserRecord& u) {
         u.credit = 500;
         u.debit = 20;
     }},
    {"credit: key 1 held, at NO", kScanCreditDebit, [](UserRecord&) {},
     [](ConfigRecord& c) { c.credit_key_mask[0] = 0; }, nullptr},
};

// The rules are called directly on the bytes of a record, with no file or screen, and return 1
// when the record has to be written.
TEST(GlobalRules, EachModeChangesExactlyWhatItsSettingsSelect) {
    for (const RuleCase& c : kRuleCases) {
        ConfigRecord config = BaseConfig();
        c.config(config);
        UserRecord user = BaseUser();
        c.user(user);
        // Copied after the case has altered the user, so that whatever expected does not touch
        // must come out of the rule as it went in.
        UserRecord expected = user;
        if (c.expected != nullptr) c.expected(expected);
        const ScanPass pass{config, 739000};
        EXPECT_EQ(kScanRules[static_cast<std::size_t>(c.mode)].apply(
                      pass, {reinterpret_cast<unsigned char*>(&user), sizeof user}),
                  c.expected != nullptr ? 1 : 0)
            << c.what;
        // Comparing the whole record also catches a write to a field the mode has no business
        // with.
        EXPECT_EQ(std::memcmp(&user, &expected, sizeof user), 0) << c.what;
    }
}

class GlobalRuleScanTest : public GlobalTest {};

// Deleted users are processed by these modes; record 0 never is.
TEST_F(GlobalRuleScanTest, DeletedUsersProcessedRecordZeroUntouched) {
    // Apart from the deleted mark it equals its neighbours, so the mark is the only thing that
    // could make a scan treat it differently.
    UserRecord deleted = BaseUser();
    deleted.status_flags = kStatusDeleted;
    OpenBase({BaseUser(), deleted, BaseUser()});
    // Record 0 holds the same user as record 2 and would qualify in each mode. Only its position
    // in the file keeps it unchanged.
    const auto record0 = OnDisk(0);
    cfg() = BaseConfig();
    for (int mode : {kScanCreditDebit, kScanExpiry, kScanKeys}) {
        EXPECT_EQ(GlobalScan(state, mode), 1) << mode;
    }
    for (int r : {1, 2}) {
        // The three scans run one after another on the same file, so their effects add up in one
        // expected record. For record 1 it starts from the deleted user, which means the mark
        // itself must survive.
        UserRecord expected = r == 1 ? deleted : BaseUser();
        expected.credit = 500;
        expected.debit = 20;
        GivesExpiry(expected);
        SetsKeys(expected);
        const UserRecord got = OnDisk(r);
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << r;
    }
    const UserRecord now0 = OnDisk(0);
    EXPECT_EQ(std::memcmp(&now0, &record0, sizeof now0), 0);
}

// Credit and debit lie inside the short record; expiry and keys do not.
TEST_F(GlobalRuleScanTest, OnShortRecordsOnlyCreditDebitRuns) {
    // Two records of 180 bytes each. Both refused modes must return 0 and leave the file as it was
    // before the credit scan is allowed to write.
    const auto bytes = OpenShortBase({MakeUser("Short"), MakeUser("Short")});
    cfg() = BaseConfig();
    EXPECT_EQ(GlobalScan(state, kScanExpiry), 0);
    EXPECT_EQ(GlobalScan(state, kScanKeys), 0);
    EXPECT_EQ(FileBytes(), bytes);
    EXPECT_EQ(GlobalScan(state, kScanCreditDebit), 1);
    const auto after = FileBytes();
    // Still two short records: the write must not stretch them to the current length.
    ASSERT_EQ(after.size(), 360u);
    std::uint16_t credit = 0;
    // Record 1 starts at byte 180, and the credit has the same offset in it as in a full record.
    // Copying the two bytes avoids a read at an address that may not be aligned.
    std::memcpy(&credit, after.data() + 180 + offsetof(UserRecord, credit), 2);
    EXPECT_EQ(credit, 500);
}

}  // namespace
}  // namespace globaltest
