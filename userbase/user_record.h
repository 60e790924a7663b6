// The board's user record (one record of USER.BBS), the packed DOS date and
// time stamp, and the code tables that give meaning to the record's numbers.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

static_assert(std::endian::native == std::endian::little,
              "the board's files are little-endian and are mapped directly");

#pragma pack(push, 1)

// A date word and a time word in the packed layout of the DOS file system.
struct DateStamp {
    std::uint16_t date;  // bits 0-4 day, 5-8 month, 9-15 year - 1980
    std::uint16_t time;  // bits 0-4 seconds / 2, 5-10 minutes, 11-15 hours
};

struct UserRecord {
    char name[36];
    char city[36];
    char alias[21];
    char phone[15];
    std::uint16_t lastread_number;
    std::uint8_t reserved_110[2];
    char password[16];
    std::uint16_t calls;
    std::uint8_t help_level;
    std::uint8_t reserved_131[2];
    std::uint8_t video_mode;
    std::uint8_t nulls;
    std::uint8_t flags1;
    std::uint8_t reserved_136[2];
    std::uint16_t flags2;
    std::int16_t access_level;
    std::uint8_t reserved_142[19];
    std::uint8_t length_code;
    std::uint16_t minutes_today;
    std::uint16_t status_flags;
    std::uint8_t reserved_166[8];
    std::uint8_t screen_width;
    std::uint8_t screen_length;
    std::uint16_t credit;
    std::uint16_t debit;
    std::int16_t expiry_demote_level;
    DateStamp expiry_date;
    std::int32_t expiry_minutes;
    std::uint8_t expiry_flags;
    std::uint8_t reserved_191;
    DateStamp last_call;
    std::uint32_t keys;
    std::uint8_t language;
    std::uint8_t protocol;
    std::int32_t upload_kb;
    std::int32_t download_kb;
    std::int32_t download_kb_today;
    char message_area[10];
    char file_area[10];
    std::uint8_t compressor;
    std::uint8_t reserved_235;
    std::int32_t description_offset;
};

#pragma pack(pop)

static_assert(sizeof(DateStamp) == 4);
static_assert(offsetof(DateStamp, date) == 0);
static_assert(offsetof(DateStamp, time) == 2);

static_assert(offsetof(UserRecord, name) == 0);
static_assert(offsetof(UserRecord, city) == 36);
static_assert(offsetof(UserRecord, alias) == 72);
static_assert(offsetof(UserRecord, phone) == 93);
static_assert(offsetof(UserRecord, lastread_number) == 108);
static_assert(offsetof(UserRecord, reserved_110) == 110);
static_assert(offsetof(UserRecord, password) == 112);
static_assert(offsetof(UserRecord, calls) == 128);
static_assert(offsetof(UserRecord, help_level) == 130);
static_assert(offsetof(UserRecord, reserved_131) == 131);
static_assert(offsetof(UserRecord, video_mode) == 133);
static_assert(offsetof(UserRecord, nulls) == 134);
static_assert(offsetof(UserRecord, flags1) == 135);
static_assert(offsetof(UserRecord, reserved_136) == 136);
static_assert(offsetof(UserRecord, flags2) == 138);
static_assert(offsetof(UserRecord, access_level) == 140);
static_assert(offsetof(UserRecord, reserved_142) == 142);
static_assert(offsetof(UserRecord, length_code) == 161);
static_assert(offsetof(UserRecord, minutes_today) == 162);
static_assert(offsetof(UserRecord, status_flags) == 164);
static_assert(offsetof(UserRecord, reserved_166) == 166);
static_assert(offsetof(UserRecord, screen_width) == 174);
static_assert(offsetof(UserRecord, screen_length) == 175);
static_assert(offsetof(UserRecord, credit) == 176);
static_assert(offsetof(UserRecord, debit) == 178);
static_assert(offsetof(UserRecord, expiry_demote_level) == 180);
static_assert(offsetof(UserRecord, expiry_date) == 182);
static_assert(offsetof(UserRecord, expiry_minutes) == 186);
static_assert(offsetof(UserRecord, expiry_flags) == 190);
static_assert(offsetof(UserRecord, reserved_191) == 191);
static_assert(offsetof(UserRecord, last_call) == 192);
static_assert(offsetof(UserRecord, keys) == 196);
static_assert(offsetof(UserRecord, language) == 200);
static_assert(offsetof(UserRecord, protocol) == 201);
static_assert(offsetof(UserRecord, upload_kb) == 202);
static_assert(offsetof(UserRecord, download_kb) == 206);
static_assert(offsetof(UserRecord, download_kb_today) == 210);
static_assert(offsetof(UserRecord, message_area) == 214);
static_assert(offsetof(UserRecord, file_area) == 224);
static_assert(offsetof(UserRecord, compressor) == 234);
static_assert(offsetof(UserRecord, reserved_235) == 235);
static_assert(offsetof(UserRecord, description_offset) == 236);
static_assert(sizeof(UserRecord) == 240);

// The record size of the common case, and the least a record buffer holds.
inline constexpr int kUserRecordSize = 240;

// Record length from a first record's length code: 20 bytes a unit, 0 meaning 180.
constexpr int RecordLengthFromCode(std::uint8_t length_code) {
    return length_code == 0 ? 180 : 20 * length_code;
}
// The length code stored for a record length (180 is stored as 0).
constexpr std::uint8_t LengthCodeFor(int record_length) {
    return record_length == 180 ? 0 : static_cast<std::uint8_t>(record_length / 20);
}

// status_flags
inline constexpr std::uint16_t kStatusDeleted = 0x0001;
inline constexpr std::uint16_t kStatusPermanent = 0x0002;

// expiry_flags
inline constexpr std::uint8_t kExpireByDate = 0x01;
inline constexpr std::uint8_t kExpireByTime = 0x02;
inline constexpr std::uint8_t kExpireDemote = 0x04;
inline constexpr std::uint8_t kExpireHangUp = 0x08;

// flags2 bit set in the editor's default record: clear screen.
inline constexpr std::uint16_t kFlags2ClearScreen = 0x80;

// ---- Dates -----------------------------------------------------------------

constexpr int DateDay(std::uint16_t date) {
    return date & 0x1F;
}
constexpr int DateMonth(std::uint16_t date) {
    return (date >> 5) & 0x0F;
}
constexpr int DateYear(std::uint16_t date) {
    return 1980 + (date >> 9);
}
constexpr bool DateIsSet(std::uint16_t date) {
    return date != 0;
}
constexpr std::uint16_t PackDate(int year, int month, int day) {
    return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
constexpr int TimeHours(std::uint16_t time) {
    return time >> 11;
}
constexpr int TimeMinutes(std::uint16_t time) {
    return (time >> 5) & 0x3F;
}
constexpr int TimeSeconds(std::uint16_t time) {
    return (time & 0x1F) * 2;
}
constexpr std::uint16_t PackTime(int hours, int minutes, int seconds) {
    return static_cast<std::uint16_t>((hours << 11) | (minutes << 5) | (seconds / 2));
}

// Fills both words from the current local time.
void DateStampNow(DateStamp& stamp);

// ---- Code tables -----------------------------------------------------------

struct CodeLabel {
    std::string_view label;
    int value;
};

// The twelve access levels in the editor's order; every per-level setting has
// one element per row of this table.
inline constexpr int kAccessLevelCount = 12;
inline constexpr std::array<CodeLabel, kAccessLevelCount> kAccessTable{{
    {"SysOp    ", 10},
    {"AsstSysOp", 8},
    {"Clerk    ", 7},
    {"Extra    ", 6},
    {"Favored  ", 5},
    {"Privil   ", 4},
    {"Worthy   ", 3},
    {"Normal   ", 2},
    {"Limited  ", 1},
    {"Disgrace ", 0},
    {"Twit     ", -2},
    {"Hidden   ", 11},
}};

// Row of a level in kAccessTable, or -1 when it matches none.
int AccessRow(int level);
// Row used for per-level settings: a level outside the table counts as Hidden.
int AccessSettingRow(int level);
// The 9-character label, or 9 blanks for a level outside the table.
std::string_view AccessLabel(int level);
// The one-letter label ("S", "A", ... "H"), or a blank outside the table.
char AccessLetter(int level);

inline constexpr std::array<CodeLabel, 4> kHelpTable{{
    {"HOTFLASH", 32},
    {"EXPERT  ", 2},
    {"REGULAR ", 4},
    {"NOVICE  ", 6},
}};
inline constexpr std::array<CodeLabel, 3> kVideoTable{{
    {"AVATAR  ", 2},
    {"ANSI    ", 1},
    {"TTY     ", 0},
}};
inline constexpr std::array<CodeLabel, 6> kProtocolTable{{
    {"None     ", 255},
    {"Xmodem   ", 254},
    {"Telink   ", 253},
    {"1K-Xmodem", 252},
    {"SEAlink  ", 251},
    {"Zmodem   ", 250},
}};

// Labels of the fixed tables; 8 (help, video) or 9 (protocol) blanks when unknown.
std::string_view HelpLabel(int value);
std::string_view VideoLabel(int value);
// "Extern %02d" with value+1 for 0 to 127, the table label, or 9 blanks.
std::string ProtocolLabel(int value);

// Default labels of the configurable tables (the editor keeps its own copies).
inline constexpr int kLanguageCount = 8;
inline constexpr std::array<std::string_view, kLanguageCount> kDefaultLanguageLabels{
    "English ", "Two     ", "Three   ", "Four    ", "Five    ", "Six     ", "Seven   ", "Eight   "};
inline constexpr int kCompressorCount = 16;
inline constexpr std::array<std::string_view, kCompressorCount> kDefaultCompressorLabels{
    "None     ", "1  ARC   ", "2  PAK   ", "3  ZIP   ", "4  LH113 ", "5  LZH   ",
    "6  ZOO   ", "7  ARJ   ", "8  ---   ", "9  ---   ", "10 ---   ", "11 ---   ",
    "12 ---   ", "13 ---   ", "14 ---   ", "15 ---   "};
// A language above 7 or a compressor above 15 is shown as entry 0.
constexpr int LanguageRow(int value) {
    return value >= 0 && value < kLanguageCount ? value : 0;
}
constexpr int CompressorRow(int value) {
    return value >= 0 && value < kCompressorCount ? value : 0;
}

// Bit i of `keys` is the key named by character i of this string.
inline constexpr std::string_view kKeyNames = "12345678ABCDEFGHIJKLMNOPQRSTUVWX";
// The 32-character key string with '.' for every key not set.
std::string KeysText(std::uint32_t keys);

// The user option flags as the editor shows them.
struct FlagInfo {
    int field;                     // 1 for flags1, 2 for flags2
    std::uint16_t mask;            // the bit in that field
    std::string_view short_label;  // edit screen
    std::string_view long_label;   // flag editor
    bool inverted;                 // the bit stores the opposite of what the label asks
};
inline constexpr std::array<FlagInfo, 12> kFlagTable{{
    {1, 0x01, "Hot K:", "Hot Keys ", false},
    {1, 0x02, "ChAvl:", "Chat Aval", true},
    {1, 0x04, "FScnR:", "FS Reader", false},
    {1, 0x08, "Nerd:", "Nerd User", false},
    {1, 0x10, "Ulstd:", "User List", true},
    {1, 0x20, "Tabs :", "Use Tabs ", false},
    {2, 0x01, "BadLg:", "Bad LogOn", false},
    {2, 0x02, "IBMch:", "IBM Chars", false},
    {2, 0x08, "MaxEd:", "FS Editor", true},
    {2, 0x10, "More :", "More Prmt", false},
    {2, 0x40, "UsdMx:", "Used Max ", false},
    {2, 0x80, "Cls:", "Clr Scrn ", false},
}};
// Whether the flag reads YES (the label's question answered yes) for a user.
bool FlagShownYes(const UserRecord& user, const FlagInfo& flag);
// Sets or clears the stored bit so that the flag reads YES (yes) or NO.
void SetFlagShown(UserRecord& user, const FlagInfo& flag, bool yes);

// Copies text into a fixed NUL-terminated array, cut to fit, rest zero-filled.
template <std::size_t N>
void SetField(char (&field)[N], std::string_view text) {
    std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    for (std::size_t i = 0; i < N; ++i) field[i] = i < n ? text[i] : '\0';
}
// The text of a fixed array up to its terminator (or its whole width).
template <std::size_t N>
std::string_view FieldText(const char (&field)[N]) {
    std::size_t n = 0;
    while (n < N && field[n] != '\0') ++n;
    return {field, n};
}
