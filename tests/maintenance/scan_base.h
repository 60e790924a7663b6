// A user base whose users differ in every field the global scans test (level,
// days away, calls, credit, expiry, keys, deletion marks), and settings for
// each scan mode that select some of them and leave others: the base on
// which a preview of a scan is compared with the editor's scan itself.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "global_fixture.h"
#include "operations/scan_rules.h"

namespace globaltest {

// The values follow from the index alone, so every call with the same count gives the same users.
// The differing periods mix the traits: user 0 is -3 days away, user 1 is 34 and user 19 is 0,
// while the calls run from 0 to 24.
inline std::vector<UserRecord> VariedUsers(int count = 64) {
    constexpr int kLevels[] = {2, 2, 1, 3, 0, 5, -2, 9, 10, 2, 11, 4};
    std::vector<UserRecord> users;
    for (int i = 0; i < count; ++i) {
        UserRecord u = Away("User " + std::to_string(i), (i * 37) % 700 - 3, (i * 7) % 25);
        u.access_level = static_cast<std::int16_t>(kLevels[i % 12]);
        // User 0 gets a credit of 0 here, so the first user with credit is user 3, with 30.
        if (i % 3 == 0) u.credit = static_cast<std::uint16_t>(10 * i);
        if (i % 4 == 1) u.debit = 5;
        // The | binds tighter than the ?:, so user 10 expires by date, and user 15 by time with
        // demotion.
        if (i % 5 == 0)
            u.expiry_flags = (i % 10 == 0) ? kExpireByDate : kExpireByTime | kExpireDemote;
        // This assignment replaces the whole key set, so it must come before the |= below. No user
        // gets both groups: i % 6 == 2 needs an even index and i % 4 == 1 an odd one.
        if (i % 6 == 2) u.keys = 1u << 9;              // key B
        if (i % 4 == 1) u.keys |= 1u << 0 | 1u << 31;  // keys 1 and X
        if (i % 7 == 0) u.status_flags |= kStatusDeleted;
        // User 0 is both deleted and permanent. The next index to meet both tests is 77, beyond
        // the default count of 64.
        if (i % 11 == 0) u.status_flags |= kStatusPermanent;
        users.push_back(u);
    }
    return users;
}

// One setting of one mode; the settings start from the editor's defaults.
struct ScanCase {
    // The settings member is a plain function pointer, so the lambdas given for it can't capture
    // anything.
    const char* what;
    int mode;
    void (*settings)(ConfigRecord&);
};

// Taking the array by reference keeps its size, so sizeof covers every level. With a pointer
// parameter it would be the size of the pointer.
inline void EveryLevel(std::uint8_t (&levels)[kAccessLevelCount]) {
    std::memset(levels, 1, sizeof levels);
}

// The table is built on the first call and then shared, so the returned reference stays valid
// between calls.
inline const std::vector<ScanCase>& ScanCases() {
    static const std::vector<ScanCase> cases{
        {"clear deletions", kScanClearDeletions, [](ConfigRecord&) {}},
        {"delete every level after 180 days", kScanMarkDeletions,
         [](ConfigRecord& c) { EveryLevel(c.delete_levels); }},
        {"delete Normal and Limited, few calls or past the overall limit", kScanMarkDeletions,
         [](ConfigRecord& c) {
             // These arrays are indexed by place in the level list and not by access_level: Normal
             // is level 2 in a user record but element 7 here, and Limited is level 1 but element
             // 8.
             c.delete_levels[7] = c.delete_levels[8] = 1;
             c.delete_days[7] = 30;
             c.delete_calls[7] = c.delete_calls[8] = 10;
             c.delete_all_levels = 1;
             c.delete_all_levels_days = 400;
         }},
        {"delete with expiry and credit allowed, key B protected", kScanMarkDeletions,
         [](ConfigRecord& c) {
             EveryLevel(c.delete_levels);
             c.delete_expiry_set = c.delete_credit_set = 1;
             // Mask elements use the key's bit number, so element 9 stands for key B, which
             // VariedUsers sets as bit 9.
             c.delete_key_mask[9] = 0;
         }},
        {"credit for Normal, debit for Hidden", kScanCreditDebit,
         [](ConfigRecord& c) {
             c.credit_levels[7] = 1;
             c.credit_values[7] = 500;
             c.debit_levels[11] = 1;
             c.debit_values[11] = 7;
         }},
        {"credit for every level with expiry, key X excluded", kScanCreditDebit,
         [](ConfigRecord& c) {
             EveryLevel(c.credit_levels);
             // The values are wider than a byte, as the 500 above shows, so they are filled
             // element by element and not with memset.
             std::fill(std::begin(c.credit_values), std::end(c.credit_values), 100);
             c.credit_expiry_only = 1;
             c.credit_key_mask[31] = 0;
         }},
        {"expiry for Normal and Worthy, none overwritten", kScanExpiry,
         [](ConfigRecord& c) {
             c.expiry_levels[6] = c.expiry_levels[7] = 1;
             c.expiry_flags = kExpireByDate | kExpireHangUp;
             c.expiry_date.date = PackDate(2027, 6, 30);
             c.expiry_minutes = 90;
             c.expiry_demote_level = 1;
         }},
        {"expiry for users with credit, overwriting, key B excluded", kScanExpiry,
         [](ConfigRecord& c) {
             EveryLevel(c.expiry_levels);
             c.expiry_flags = kExpireByTime | kExpireDemote;
             c.expiry_minutes = 600;
             c.expiry_credit_only = c.expiry_overwrite = 1;
             c.expiry_key_mask[9] = 0;
         }},
        {"keys: set A, clear B for every level with expiry", kScanKeys,
         [](ConfigRecord& c) {
             EveryLevel(c.keyset_levels);
             // In this mask 2 sets a key and 1 clears it. User 20 has both an expiry and key B, so
             // it gives the clearing something to act on.
             c.keyset_mask[8] = 2;
             c.keyset_mask[9] = 1;
             c.keyset_expiry_only = 1;
         }},
        {"keys: clear 1 for Normal with credit", kScanKeys,
         [](ConfigRecord& c) {
             // User 9 fits this case: level 2, credit 90, and keys 1 and X held.
             c.keyset_levels[7] = 1;
             c.keyset_mask[0] = 1;
             c.keyset_credit_only = 1;
         }},
    };
    return cases;
}

}  // namespace globaltest
