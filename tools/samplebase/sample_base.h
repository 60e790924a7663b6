// The deterministic sample user base: USER.BBS, USER.EXT, AREA.DAT with its
// lastread files and a few custom files (version 2), or a version 3 base with
// 460-byte records and ACCESS.CTL, built in memory from a seed and then
// written into a directory. The record numbers with fixed roles are listed here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace samplebase {

inline constexpr int kDefaultCount = 250;
inline constexpr int kMaxCount = 16384;
inline constexpr std::uint64_t kDefaultSeed = 1;

// Roles that do not depend on the seed (each applies when the record exists).
// Record 0 is the sysop: access 10, permanent, every key, a 165-character description.
inline constexpr int kSysopRecord = 0;
// Records 1 to 11 hold the other eleven access levels in table order (8, 7, ... -2, 11).
inline constexpr int kFirstLevelRecord = 1;
// Records 12, 13 and 14 hold the levels 9, -1 and 100, which are in no table row.
inline constexpr int kFirstOddLevelRecord = 12;
inline constexpr int kOddLevels[] = {9, -1, 100};
// Record 10 points at a description owned by record 11's lastread number;
// record 11 itself has no description.
inline constexpr int kForeignDescriptionRecord = 10;
inline constexpr int kForeignOwnerRecord = 11;
// Record 16 has never called: last_call zero, calls, uploads and downloads zero.
inline constexpr int kNeverCalledRecord = 16;
// Record 17 has the highest call count, 65535.
inline constexpr int kMostCallsRecord = 17;
// Records 20 to 31 carry every expiry kind (date, time, both bits) with every
// action (none, demote, hang up, both bits), kind-major in that order.
inline constexpr int kFirstExpiryRecord = 20;
// Lastread numbers run with the record number, one number left out after each
// of these records, and records 40 and 41 have theirs swapped.
inline constexpr int kGapAfter[] = {18, 90, 130, 191};
inline constexpr int kSwappedLastread = 40;
// The caller on line on task 0: LASTUSER.BBS holds a copy of this record
// (record 0 when the base is smaller).
inline constexpr int kOnlineRecord = 5;
// Custom files "<record>.BBS" are written for these records (32 is deleted).
inline constexpr int kCustomFileRecords[] = {5, 32, 120, 249};

// Status rules: deleted when n % 25 == 7, permanent when n == 0 or n % 40 == 13,
// deleted and permanent when n % 100 == 50.
constexpr bool SampleDeleted(int n) {
    return n % 25 == 7 || n % 100 == 50;
}
constexpr bool SamplePermanent(int n) {
    return n == 0 || n % 40 == 13 || n % 100 == 50;
}

// ---- Version 3 --------------------------------------------------------------
// The same users in 460-byte records: the areas at 262 and 326 (some longer
// than version 2 allows), the version 3 fields filled from a stream of their
// own, and the levels those of the board's classes. ACCESS.CTL holds the
// twelve default classes and Member, level 35 with no OldPriv, between Normal
// and Worthy (its equivalent is Normal by its place). No AREA.DAT: the board
// keeps its areas in files of its own.
inline constexpr int kSampleVersion2 = 2;
inline constexpr int kSampleVersion3 = 3;
inline constexpr int kMemberLevel = 35;
// The sysop's level: the Sysop class.
inline constexpr int kSysopLevelV3 = 100;
// Records 1 to 11 hold the class levels whose equivalents are the version 2
// levels records 1 to 11 hold in version 2; records 12 to 14 these levels
// between (or above) the classes' own.
inline constexpr int kOddLevelsV3[] = {45, 5, 1000};
// Members: the callers of Normal's class whose record number n has n % 9 == 4.
constexpr bool SampleMember(int n) {
    return n % 9 == 4;
}
// Passwords stored as digests (never the sysop's).
constexpr bool SampleDigestPassword(int n) {
    return n != 0 && (n % 16 == 9 || n % 10 == 4);
}

struct SampleFile {
    std::string relative_path;  // below the sample directory, '/' separated
    std::vector<std::uint8_t> bytes;
};

// Every file of the sample for `count` users. `area_root` is the absolute
// directory (without a trailing '/') whose subdirectories AREA.DAT names.
// Returns an empty list when a message path would not fit an AREA.DAT record.
// `version` is kSampleVersion2 or kSampleVersion3; version 2 bytes are those
// of every earlier sample.
std::vector<SampleFile> BuildSampleBase(int count, std::uint64_t seed, const std::string& area_root,
                                        int version = kSampleVersion2);
// The text of the version 3 sample's ACCESS.CTL (CR LF lines).
std::string SampleAccessControl();

// Creates `dir` and the subdirectories the files need and writes every file.
// Returns 1, or 0 with a message in `error`.
int WriteSampleBase(const std::filesystem::path& dir, std::span<const SampleFile> files,
                    std::string& error);

}  // namespace samplebase
