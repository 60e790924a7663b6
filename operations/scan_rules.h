// The rules of the global operations, with no screen: which users each mode
// of the global scan selects and what it writes into their records, the
// keyed-user test, the day count and the purge log line. The editor's scan and
// the query tool's previews run this very code. On a version 3 record a
// per-level setting applies through the version 2 equivalent of the user's class.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <span>
#include <string>
#include <string_view>

#include "operations/config_record.h"
#include "userbase/access_classes.h"
#include "userbase/record_layout.h"
#include "userbase/user_record.h"

// The scan's modes.
enum GlobalScanMode {
    kScanClearDeletions = 0,
    kScanMarkDeletions = 1,
    kScanCreditDebit = 2,
    kScanExpiry = 3,
    kScanKeys = 4,
};
inline constexpr int kScanModeCount = 5;

// 1 unless the user holds a key whose mask byte is 0; a user holding no key
// always passes.
int KeyMaskAllows(std::uint32_t keys, std::span<const std::uint8_t, kKeyCount> mask);

// Count of days from 1 January of year 1 (day 1) for a valid Gregorian date,
// applied as it stands to whatever the fields hold (unsigned, 16-bit month
// term): 1 March 1992 is 727258, month 0 day 0 of 1980 is 723439.
std::uint32_t DayNumber(unsigned year, unsigned month, unsigned day);
// DayNumber of a packed date word.
std::uint32_t DayNumberOf(std::uint16_t date);

// Days since the last call as the delete test counts them: the difference of
// the day numbers taken as a 16-bit unsigned number; a last call after today
// counts as 0 days.
std::uint16_t DaysAway(std::uint32_t today, std::uint16_t last_call_date);

// What a rule sees of the pass it runs in.
struct ScanPass {
    const ConfigRecord& config;
    std::uint32_t today;             // DayNumber of today's date
    std::FILE* purge_log = nullptr;  // open only in a batch delete scan with a log
    // The classes of the base (its ACCESS.CTL); null stands for the board's
    // default classes. Only version 3 records consult them.
    const AccessClasses* classes = nullptr;
};

// The classes a pass works with: its own, or the board's defaults.
const AccessClasses& PassClasses(const ScanPass& pass);

// One mode of the scan: its record rule and what the pass needs.
struct ScanRule {
    // Tests and changes one record, given as its bytes: the whole record of
    // the file's length, never shorter than kUserRecordSize (a shorter record
    // is widened with zeros by the caller). 1 when it changed the record,
    // which the engine then writes back, 0 to leave it unwritten.
    int (*apply)(const ScanPass& pass, std::span<unsigned char> record);
    // Called after a changed record was written successfully (may be null).
    void (*written)(const ScanPass& pass, std::span<const unsigned char> record);
    // The shortest record the rule can work on: rules that read the expiry
    // flags, the last call or the keys need the 200-byte form.
    int min_record_length;
    std::string_view batch_text;  // the pass's name in the batch window
};

// The rules of the five modes, indexed by mode.
extern const std::array<ScanRule, kScanModeCount> kScanRules;

// The row of kAccessTable whose per-level settings apply to a record: the row
// of its level, or on a version 3 record the row of its class's equivalent.
int SettingRow(const ScanPass& pass, std::span<const unsigned char> record);

// The level that a setting naming the version 2 level `v2_level` gives a
// record: that level itself on older records; on a version 3 record the level
// of the lowest class whose equivalent it is. When no class has that
// equivalent, the highest class whose equivalent ranks below it (a setting
// never gives more than it names), else the lowest class.
int LevelForSetting(std::span<const unsigned char> record, int v2_level,
                    const AccessClasses& classes);

// The level name of the purge log, 9 columns: the access
// table's label of the record's row, or on a version 3 record its class name
// padded or cut to 9 (the number when no class covers the level).
std::string RecordLevelLabel(std::span<const unsigned char> record, const AccessClasses& classes);

// Appends the purge log line of a deleted user at the given local time:
// "  DD Mon HH:MM:SS TRV  Deleting <name, 25> (<level, 9> %4u days)" CR LF.
void WritePurgeLine(std::FILE* log, std::span<const unsigned char> record, std::uint16_t days,
                    const std::tm& now, const AccessClasses& classes);
