// The editor's settings file TARVO.CFG: the 2050-byte ConfigRecord with its
// eight upgrade profiles, the defaults, and reading (with the conversion of the
// previous 1110-byte format) and writing it. No screen code here.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "userbase/shared_file.h"
#include "userbase/user_record.h"

static_assert(std::endian::native == std::endian::little,
              "TARVO.CFG is little-endian and is mapped directly");

inline constexpr int kConfigVersion = 201;
inline constexpr int kOldConfigVersion = 200;
inline constexpr std::size_t kConfigSize = 2050;
inline constexpr std::size_t kOldConfigSize = 1110;
inline constexpr int kProfileCount = 8;
inline constexpr int kKeyCount = 32;

#pragma pack(push, 1)

struct UpgradeProfile {
    char title[34];
    std::int16_t access;  // -9: no change of access level
    std::uint8_t set_credit;
    std::uint8_t set_expiry;
    std::uint16_t credit;
    std::uint8_t expiry_flags;
    std::uint8_t reserved_41;
    DateStamp expiry_date;
    std::int16_t rel_months;
    std::int32_t expiry_minutes;
    std::int16_t demote_level;
    std::uint8_t key_mask[kKeyCount];
};

struct ConfigRecord {
    char header_text[57];
    std::uint8_t reserved_57[21];
    std::uint16_t version;
    char key_labels[kKeyCount][16];
    char language_labels[kLanguageCount][9];
    char comp_labels[kCompressorCount][10];
    char access_labels[kAccessLevelCount][16];
    std::int16_t use_sound;
    std::int16_t hide_password;
    std::int16_t pack_save;
    std::int16_t custom_renum;
    std::int16_t descriptions;
    std::int16_t mouse_x;
    std::int16_t mouse_y;
    std::int16_t date_format;  // 0 DD-MM-YY, 1 MM-DD-YY, 2 YY-MM-DD
    std::uint8_t delete_levels[kAccessLevelCount];
    std::uint16_t delete_days[kAccessLevelCount];
    std::uint16_t delete_calls[kAccessLevelCount];
    std::uint8_t delete_all_levels;
    std::uint8_t reserved_1093;
    std::uint16_t delete_all_levels_days;
    std::uint8_t delete_key_mask[kKeyCount];
    std::int16_t delete_expiry_set;
    std::int16_t delete_credit_set;
    std::uint8_t expiry_levels[kAccessLevelCount];
    std::uint8_t expiry_flags;
    std::uint8_t reserved_1145;
    DateStamp expiry_date;
    std::int32_t expiry_minutes;
    std::int16_t expiry_demote_level;
    std::uint8_t expiry_key_mask[kKeyCount];
    std::int16_t expiry_credit_only;
    std::int16_t expiry_overwrite;
    std::uint8_t keyset_levels[kAccessLevelCount];
    std::uint8_t keyset_mask[kKeyCount];  // 0 leave, 1 clear, 2 set
    std::int16_t keyset_expiry_only;
    std::int16_t keyset_credit_only;
    std::uint8_t credit_levels[kAccessLevelCount];
    std::uint16_t credit_values[kAccessLevelCount];
    std::uint8_t debit_levels[kAccessLevelCount];
    std::uint16_t debit_values[kAccessLevelCount];
    std::uint8_t credit_key_mask[kKeyCount];
    std::int16_t credit_expiry_only;
    std::int16_t current_profile;
    UpgradeProfile profiles[kProfileCount];
    // Copies of a file kept by a backup (USER.BAK and the older ones):
    // 1 to 99; 0, as every file written before the setting existed holds,
    // reads as 5 (userbase/backup.h, BackupGenerationsFrom).
    std::uint8_t backup_generations;
    std::uint8_t reserved_2037[13];
};

#pragma pack(pop)

static_assert(offsetof(UpgradeProfile, title) == 0);
static_assert(offsetof(UpgradeProfile, access) == 34);
static_assert(offsetof(UpgradeProfile, set_credit) == 36);
static_assert(offsetof(UpgradeProfile, set_expiry) == 37);
static_assert(offsetof(UpgradeProfile, credit) == 38);
static_assert(offsetof(UpgradeProfile, expiry_flags) == 40);
static_assert(offsetof(UpgradeProfile, reserved_41) == 41);
static_assert(offsetof(UpgradeProfile, expiry_date) == 42);
static_assert(offsetof(UpgradeProfile, rel_months) == 46);
static_assert(offsetof(UpgradeProfile, expiry_minutes) == 48);
static_assert(offsetof(UpgradeProfile, demote_level) == 52);
static_assert(offsetof(UpgradeProfile, key_mask) == 54);
static_assert(sizeof(UpgradeProfile) == 86);

static_assert(offsetof(ConfigRecord, header_text) == 0);
static_assert(offsetof(ConfigRecord, reserved_57) == 57);
static_assert(offsetof(ConfigRecord, version) == 78);
static_assert(offsetof(ConfigRecord, key_labels) == 80);
static_assert(offsetof(ConfigRecord, language_labels) == 592);
static_assert(offsetof(ConfigRecord, comp_labels) == 664);
static_assert(offsetof(ConfigRecord, access_labels) == 824);
static_assert(offsetof(ConfigRecord, use_sound) == 1016);
static_assert(offsetof(ConfigRecord, hide_password) == 1018);
static_assert(offsetof(ConfigRecord, pack_save) == 1020);
static_assert(offsetof(ConfigRecord, custom_renum) == 1022);
static_assert(offsetof(ConfigRecord, descriptions) == 1024);
static_assert(offsetof(ConfigRecord, mouse_x) == 1026);
static_assert(offsetof(ConfigRecord, mouse_y) == 1028);
static_assert(offsetof(ConfigRecord, date_format) == 1030);
static_assert(offsetof(ConfigRecord, delete_levels) == 1032);
static_assert(offsetof(ConfigRecord, delete_days) == 1044);
static_assert(offsetof(ConfigRecord, delete_calls) == 1068);
static_assert(offsetof(ConfigRecord, delete_all_levels) == 1092);
static_assert(offsetof(ConfigRecord, reserved_1093) == 1093);
static_assert(offsetof(ConfigRecord, delete_all_levels_days) == 1094);
static_assert(offsetof(ConfigRecord, delete_key_mask) == 1096);
static_assert(offsetof(ConfigRecord, delete_expiry_set) == 1128);
static_assert(offsetof(ConfigRecord, delete_credit_set) == 1130);
static_assert(offsetof(ConfigRecord, expiry_levels) == 1132);
static_assert(offsetof(ConfigRecord, expiry_flags) == 1144);
static_assert(offsetof(ConfigRecord, reserved_1145) == 1145);
static_assert(offsetof(ConfigRecord, expiry_date) == 1146);
static_assert(offsetof(ConfigRecord, expiry_minutes) == 1150);
static_assert(offsetof(ConfigRecord, expiry_demote_level) == 1154);
static_assert(offsetof(ConfigRecord, expiry_key_mask) == 1156);
static_assert(offsetof(ConfigRecord, expiry_credit_only) == 1188);
static_assert(offsetof(ConfigRecord, expiry_overwrite) == 1190);
static_assert(offsetof(ConfigRecord, keyset_levels) == 1192);
static_assert(offsetof(ConfigRecord, keyset_mask) == 1204);
static_assert(offsetof(ConfigRecord, keyset_expiry_only) == 1236);
static_assert(offsetof(ConfigRecord, keyset_credit_only) == 1238);
static_assert(offsetof(ConfigRecord, credit_levels) == 1240);
static_assert(offsetof(ConfigRecord, credit_values) == 1252);
static_assert(offsetof(ConfigRecord, debit_levels) == 1276);
static_assert(offsetof(ConfigRecord, debit_values) == 1288);
static_assert(offsetof(ConfigRecord, credit_key_mask) == 1312);
static_assert(offsetof(ConfigRecord, credit_expiry_only) == 1344);
static_assert(offsetof(ConfigRecord, current_profile) == 1346);
static_assert(offsetof(ConfigRecord, profiles) == 1348);
static_assert(offsetof(ConfigRecord, backup_generations) == 2036);
static_assert(offsetof(ConfigRecord, reserved_2037) == 2037);
static_assert(sizeof(ConfigRecord) == kConfigSize);

// The text header at the start of the file: CR LF, the title line, CR LF CR LF.
inline constexpr std::string_view kConfigHeaderText =
    "\r\nTarvo v2.01  User base editor configuration file  \r\n\r\n";
static_assert(kConfigHeaderText.size() == 56, "the header is 56 characters and a NUL");

inline constexpr std::string_view kConfigFileName = "TARVO.CFG";

// The in-memory settings of one run: the record, whether a screen changed it
// since the last save attempt, and the file it is read from and written to.
struct Configuration {
    ConfigRecord record{};
    int config_changed = 0;
    std::string config_path;
};

// Zeroes the record and fills in every default.
void ConfigSetDefaults(ConfigRecord& record);

enum class ConfigFileState {
    kMissing,    // absent, not a regular file, or unreadable; the record is left
    kLoaded,     // a 201 file of 2050 bytes or more was read into the record
    kConverted,  // a 200 file was read, converted into the record and deleted
    kDiscarded,  // a file of the wrong size or version was deleted; record left
};

// Reads the file at path into the record, converting and deleting as the
// file's size and version require. Shows nothing.
ConfigFileState ReadConfigFile(const std::string& path, ConfigRecord& record);
// Reads the file as ReadConfigFile does but removes nothing (kConverted and
// kDiscarded then say what ReadConfigFile would do): for programs that only
// read the settings, beside an editor that may be running.
// With `problem`, a file that is not taken is described there for the
// sysop ("TARVO.CFG: 1200 bytes, not a settings file of this program").
ConfigFileState PeekConfigFile(const std::string& path, ConfigRecord& record,
                               std::string* problem = nullptr);
// Puts a terminator in the last byte of every text slot (the four label
// tables, the profile titles): what a record read or written holds there.
void TerminateTextSlots(ConfigRecord& record);

// The name of the new file that a save writes beside the settings file, in
// the same directory, before it is renamed over the old one.
inline constexpr std::string_view kConfigTempName = "TARVO.$$$";

// A save in progress: the new file being written and the file it replaces.
struct NewConfigFile {
    FilePtr stream;
    std::string temp_path;    // TARVO.$$$ beside the settings file
    std::string target_path;  // the settings file as it is named on disk
    explicit operator bool() const { return stream != nullptr; }
};

// Creates TARVO.$$$ beside the file at path (an existing file found under its
// name ignoring case, or reached through a link, is the one to be replaced).
// With make_directory a missing directory is created first (mode 0700).
// Empty when the new file cannot be created, or when the existing file is
// not writable (a file the sysop made read-only stays as it is).
NewConfigFile CreateConfigFile(const std::string& path, bool make_directory = false);
// Writes the record as the whole new file, flushes it to disk and renames it
// over the old one: 1 when all of that succeeded. On any failure the new file
// is removed and the old one is left as it was; 0.
int WriteConfigRecord(NewConfigFile file, const ConfigRecord& record);

// Fills a defaulted record with the fields that the previous format carries.
void ConvertOldConfig(std::span<const unsigned char, kOldConfigSize> old_file,
                      ConfigRecord& record);
