// The per-record rules of the global scan's modes, and the table through which
// the scan finds them: clearing and setting deletion marks (with the purge log
// line of each user marked in a batch run), setting credit and debit, giving
// an expiry, setting and clearing keys; the keyed-user test, the day count and
// the log line. A rule works on the record's bytes, so that a version 3
// record is judged by its level at 404 through its class's equivalent.
#include "operations/scan_rules.h"

#include <algorithm>
#include <bit>
#include <ctime>
#include <string>

#include "userbase/record_layout.h"

namespace {

constexpr std::array<std::string_view, 12> kMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Rules that read the expiry flags, the last call or the keys need records
// that hold them.
constexpr int kAnyRecord = 0;
constexpr int kFullRecord = 200;

constexpr std::uint8_t kExpiryKinds = kExpireByDate | kExpireByTime;

// The first bytes of every record the rules see hold the fields of the
// 240-byte layout that all versions share at the same places (the callers
// never pass fewer than kUserRecordSize bytes).
UserRecord& User(std::span<unsigned char> record) {
    return *reinterpret_cast<UserRecord*>(record.data());
}
const UserRecord& User(std::span<const unsigned char> record) {
    return *reinterpret_cast<const UserRecord*>(record.data());
}

std::size_t Row(const ScanPass& pass, std::span<const unsigned char> record) {
    return static_cast<std::size_t>(SettingRow(pass, record));
}

int ClearDeletion(const ScanPass&, std::span<unsigned char> record) {
    UserRecord& user = User(record);
    if ((user.status_flags & kStatusDeleted) == 0) return 0;
    user.status_flags = static_cast<std::uint16_t>(user.status_flags & ~kStatusDeleted);
    return 1;
}

// The delete test, in its order: not deleted or permanent already; an expiry
// or a credit only where allowed; no excluded key; a level that may be
// deleted; away longer than the level's days, and either fewer calls than its
// minimum or away longer than the overall limit.
int MarkDeletion(const ScanPass& pass, std::span<unsigned char> record) {
    UserRecord& user = User(record);
    const ConfigRecord& c = pass.config;
    if (user.status_flags & (kStatusDeleted | kStatusPermanent)) return 0;
    if ((user.expiry_flags & kExpiryKinds) != 0 && c.delete_expiry_set == 0) return 0;
    if (user.credit != 0 && c.delete_credit_set == 0) return 0;
    if (!KeyMaskAllows(user.keys, c.delete_key_mask)) return 0;
    const std::size_t e = Row(pass, record);
    if (c.delete_levels[e] == 0) return 0;
    const std::uint16_t days = DaysAway(pass.today, user.last_call.date);
    if (days <= c.delete_days[e]) return 0;
    const bool few_calls = user.calls < c.delete_calls[e];
    const bool past_overall = c.delete_all_levels != 0 && days > c.delete_all_levels_days;
    if (!few_calls && !past_overall) return 0;
    user.status_flags = static_cast<std::uint16_t>(user.status_flags | kStatusDeleted);
    return 1;
}

void LogDeletion(const ScanPass& pass, std::span<const unsigned char> record) {
    if (pass.purge_log == nullptr) return;
    const UserRecord& user = User(record);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    WritePurgeLine(pass.purge_log, record, DaysAway(pass.today, user.last_call.date), local,
                   PassClasses(pass));
}

// Credit and debit replace the user's values for the levels selected.
int SetCreditDebit(const ScanPass& pass, std::span<unsigned char> record) {
    UserRecord& user = User(record);
    const ConfigRecord& c = pass.config;
    if (c.credit_expiry_only != 0 && (user.expiry_flags & kExpiryKinds) == 0) return 0;
    if (!KeyMaskAllows(user.keys, c.credit_key_mask)) return 0;
    const std::size_t e = Row(pass, record);
    int set = 0;
    if (c.credit_levels[e] != 0) {
        user.credit = c.credit_values[e];
        set = 1;
    }
    if (c.debit_levels[e] != 0) {
        user.debit = c.debit_values[e];
        set = 1;
    }
    return set;
}

// The configured expiry, copied whole, for users with credit where asked, no
// excluded key, no expiry of their own unless it may be overwritten, and a
// selected level. The demote level is a version 2 level in the settings; a
// version 3 record gets the class it stands for.
int SetExpiry(const ScanPass& pass, std::span<unsigned char> record) {
    UserRecord& user = User(record);
    const ConfigRecord& c = pass.config;
    if (c.expiry_credit_only != 0 && user.credit == 0) return 0;
    if (!KeyMaskAllows(user.keys, c.expiry_key_mask)) return 0;
    if ((user.expiry_flags & kExpiryKinds) != 0 && c.expiry_overwrite == 0) return 0;
    if (c.expiry_levels[Row(pass, record)] == 0) return 0;
    user.expiry_flags = c.expiry_flags;
    user.expiry_date = c.expiry_date;
    user.expiry_minutes = c.expiry_minutes;
    WriteNumber(record, FieldId::kExpiryDemoteLevel,
                LevelForSetting(record, c.expiry_demote_level, PassClasses(pass)));
    return 1;
}

// The key mask applied: 1 clears a key, 2 sets it. The user's own keys never
// exclude the user; the record is written whenever the mask asks anything.
int SetKeys(const ScanPass& pass, std::span<unsigned char> record) {
    UserRecord& user = User(record);
    const ConfigRecord& c = pass.config;
    if (c.keyset_expiry_only != 0 && (user.expiry_flags & kExpiryKinds) == 0) return 0;
    if (c.keyset_credit_only != 0 && user.credit == 0) return 0;
    if (c.keyset_levels[Row(pass, record)] == 0) return 0;
    int asked = 0;
    for (int i = 0; i < kKeyCount; ++i) {
        const std::uint32_t bit = 1u << i;
        switch (c.keyset_mask[i]) {
            case 1:
                user.keys &= ~bit;
                asked = 1;
                break;
            case 2:
                user.keys |= bit;
                asked = 1;
                break;
            default:
                break;
        }
    }
    return asked;
}

}  // namespace

const AccessClasses& PassClasses(const ScanPass& pass) {
    static const AccessClasses kDefaults;
    return pass.classes != nullptr ? *pass.classes : kDefaults;
}

int SettingRow(const ScanPass& pass, std::span<const unsigned char> record) {
    return RecordSettingRow(record, PassClasses(pass));
}

int LevelForSetting(std::span<const unsigned char> record, int v2_level,
                    const AccessClasses& classes) {
    if (!LevelsAreClasses(record)) return v2_level;
    if (const std::optional<int> level = classes.LowestWithEquivalent(v2_level)) return *level;
    const std::vector<AccessClass>& all = classes.classes();
    for (auto c = all.rbegin(); c != all.rend(); ++c)
        if (classes.Equivalent(c->level) < v2_level) return c->level;
    return all.empty() ? 0 : all.front().level;
}

std::string RecordLevelLabel(std::span<const unsigned char> record, const AccessClasses& classes) {
    if (!LevelsAreClasses(record))
        return std::string(
            kAccessTable[static_cast<std::size_t>(RecordSettingRow(record, classes))].label);
    return classes.LevelLabel(UserLevel(record));
}

int KeyMaskAllows(std::uint32_t keys, std::span<const std::uint8_t, kKeyCount> mask) {
    // Only the keys the user holds are looked at, lowest first.
    for (; keys != 0; keys &= keys - 1) {
        if (mask[static_cast<std::size_t>(std::countr_zero(keys))] == 0) return 0;
    }
    return 1;
}

std::uint32_t DayNumber(unsigned year, unsigned month, unsigned day) {
    const auto m =
        static_cast<std::uint16_t>(static_cast<std::uint16_t>(month * 3057u - 3007u) / 100u);
    std::uint32_t n = m + day;
    if (month > 2) {
        const bool leap = year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
        n -= leap ? 1 : 2;
    }
    const std::uint32_t y = year - 1;
    return 365u * y + y / 4 - y / 100 + y / 400 + n;
}

std::uint32_t DayNumberOf(std::uint16_t date) {
    return DayNumber(1980u + date / 512u, (date / 32u) % 16u, date % 32u);
}

std::uint16_t DaysAway(std::uint32_t today, std::uint16_t last_call_date) {
    const std::uint32_t then = DayNumberOf(last_call_date);
    // A last call after today (clocks that differ, a date typed in) would wrap
    // to some 65 000 days and make the user look long gone.
    if (then > today) return 0;
    return static_cast<std::uint16_t>(today - then);
}

void WritePurgeLine(std::FILE* log, std::span<const unsigned char> record, std::uint16_t days,
                    const std::tm& now, const AccessClasses& classes) {
    const std::string name(FieldText(User(record).name));
    const std::string level = RecordLevelLabel(record, classes);
    const int month = now.tm_mon >= 0 && now.tm_mon < 12 ? now.tm_mon : 0;
    std::fprintf(log, "  %2.2d %3.3s %2.2d:%2.2d:%2.2d TRV  Deleting %-25.25s (%.*s %4u days)\r\n",
                 now.tm_mday, kMonthNames[static_cast<std::size_t>(month)].data(), now.tm_hour,
                 now.tm_min, now.tm_sec, name.c_str(), static_cast<int>(level.size()), level.data(),
                 static_cast<unsigned>(days));
}

const std::array<ScanRule, kScanModeCount> kScanRules{{
    {ClearDeletion, nullptr, kAnyRecord, "Delete Scan - Writing Record"},
    {MarkDeletion, LogDeletion, kFullRecord, "Delete Scan - Writing Record"},
    {SetCreditDebit, nullptr, kAnyRecord, "Credit Scan - Writing Record"},
    {SetExpiry, nullptr, kFullRecord, "Expiry Scan - Writing Record"},
    {SetKeys, nullptr, kFullRecord, "Key Scan - Writing Record"},
}};
