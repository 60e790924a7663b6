// The user record as the columns of the users table: the column table (names,
// types, the bytes each column reads), reading a column from a record's bytes,
// writing a value into them with the reason of a refusal, and the list of the
// columns two versions of a user differ in. Each column names a field of the
// record layouts, so it reads the record's own version (a field the version
// lacks is NULL). Texts are code page 437 in the file and UTF-8 here. No SQL
// in this file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "operations/config_record.h"
#include "userbase/access_classes.h"
#include "userbase/record_layout.h"
#include "userbase/user_record.h"

// A column's value: NULL, an integer or a UTF-8 text.
using ColumnValue = std::variant<std::monostate, std::int64_t, std::string>;

enum class ColumnType { kInteger, kText };

// How a column reads and writes its bytes.
enum class ColumnKind {
    kRecordNumber,  // the physical record number
    kText,          // a NUL-terminated field, at most size - 1 characters
    kPassword,      // the password text; NULL when stored as a digest
    kUnsigned,      // a little-endian unsigned field of `size` bytes, min..max on write
    kSigned,        // a little-endian signed field of `size` bytes, min..max on write
    kHelpCode,      // help_level: the values of the help table
    kVideoCode,     // video_mode: the values of the video table
    kProtocolCode,  // protocol: 0 to 127 (external) and the values of the protocol table
    kLevel,         // a privilege level of the access table; any level 0-65535 on a
                    // version 3 record (access_level then keeps its equivalent at 140)
    kLevelName,     // the access table's name of access_level ("SysOp", "Normal", ...),
                    // on a version 3 record the class name
    kLevelLabel,    // the configurable description of access_level (of its
                    // equivalent's row on a version 3 record)
    kFlags,         // option bits: a write changes only the bits of `mask`
    kStatusBit,     // one bit of status_flags as 0/1
    kDate,          // a date word as YYYY-MM-DD, NULL when unset (0) or not a real date
    kDateTime,      // a date stamp as YYYY-MM-DD HH:MM:SS, NULL when its date is unset
                    // or the date or the time is not a real one
    kExpiresBy,     // expiry_flags 0x01/0x02 as 'date'/'time'
    kExpiryAction,  // expiry_flags 0x08/0x04 as 'hangup'/'demote'
    kKeys,          // the 32-character key string
    kDescription,   // the user's own description in USER.EXT
    kOnLine,        // the caller is on line on some task
};

struct UserColumn {
    std::string_view name;
    std::string_view meaning;  // one line for the list of columns
    ColumnType type;
    ColumnKind kind;
    // The field of the record layouts the column reads (kReserved: none),
    // and of its bytes `width` from `within` (width 0: the whole field).
    FieldId field;
    std::uint8_t within;
    std::uint8_t width;
    bool writable;
    std::int64_t min = 0;  // kUnsigned, kSigned: the values a write may give
    std::int64_t max = 0;
    std::uint32_t mask = 0;  // kFlags: the defined bits; kStatusBit: the bit
    int stamp = -1;          // a raw word of a date or stamp column: that column
};

// Column numbers, in the order of the table below.
enum UserColumnId : int {
    kColRecord,
    kColName,
    kColCity,
    kColAlias,
    kColPhone,
    kColPassword,
    kColLastreadNumber,
    kColCalls,
    kColNulls,
    kColMinutesToday,
    kColScreenWidth,
    kColScreenLength,
    kColCredit,
    kColDebit,
    kColLanguage,
    kColCompressor,
    kColHelpLevel,
    kColVideoMode,
    kColProtocol,
    kColAccessLevel,
    kColExpiryDemoteLevel,
    kColLevelName,
    kColFlags1,
    kColFlags2,
    kColDeleted,
    kColPermanent,
    kColExpiryDate,
    kColExpiryMinutes,
    kColExpiresBy,
    kColExpiryAction,
    kColLastCall,
    kColKeys,
    kColUploadKb,
    kColDownloadKb,
    kColDownloadKbToday,
    kColMessageArea,
    kColFileArea,
    kColDescription,
    kColDescriptionOffset,
    kColOnLine,
    kColLevelLabel,
    kColLastCallDateWord,
    kColLastCallTimeWord,
    kColExpiryDateWord,
    kColLevelEquivalent,
    kColUserGroup,
    kColBirthYear,
    kColBirthMonth,
    kColBirthDay,
    kColSex,
    kColDataPhone,
    kColMessagesPosted,
    kColMessagesRead,
    kColCallsToday,
    kColFirstCall,
    kColPasswordChanged,
    kColFilesUp,
    kColFilesDown,
    kColFilesDownToday,
    kColMinutesAddedToday,
    kColPointsCredited,
    kColPointsUsed,
    kColLastFilesCheck,
    kUserColumnCount,
};

namespace user_columns_detail {

// The option bits that the flag table defines, per field.
constexpr std::uint32_t DefinedFlagBits(int field) {
    std::uint32_t mask = 0;
    for (const FlagInfo& f : kFlagTable)
        if (f.field == field) mask |= f.mask;
    return mask;
}

// A whole field; part of one (its bytes [within, within + width)).
#define AT(id) FieldId::id, 0, 0
#define PART(id, within, width) FieldId::id, within, width
#define NO_FIELD FieldId::kReserved, 0, 0
constexpr std::array<UserColumn, kUserColumnCount> MakeColumns() {
    using C = UserColumn;
    constexpr auto I = ColumnType::kInteger;
    constexpr auto T = ColumnType::kText;
    using K = ColumnKind;
    // A new column goes at the end: scripts may read SELECT * by position.
    return {{
        C{"record", "the physical record number (0 is the first); also the rowid", I,
          K::kRecordNumber, NO_FIELD, false},
        C{"name", "the user's name, at most 35 characters", T, K::kText, AT(kName), true},
        C{"city", "the city, at most 35 characters", T, K::kText, AT(kCity), true},
        C{"alias", "the alias, at most 20 characters", T, K::kText, AT(kAlias), true},
        C{"phone", "the phone number, at most 14 characters", T, K::kText, AT(kPhone), true},
        C{"password", "the password, at most 15 characters; NULL when stored as a digest", T,
          K::kPassword, AT(kPassword), true},
        C{"lastread_number", "the user's lastread number (a new user gets a free one)", I,
          K::kUnsigned, AT(kLastreadNumber), false},
        C{"calls", "times called, 0 to 65535", I, K::kUnsigned, AT(kCalls), true, 0, 65535},
        C{"nulls", "nulls sent after a line end, 0 to 255", I, K::kUnsigned, AT(kNulls), true, 0,
          255},
        C{"minutes_today", "minutes on line today, 0 to 65535", I, K::kUnsigned, AT(kMinutesToday),
          true, 0, 65535},
        C{"screen_width", "screen width, 0 to 255", I, K::kUnsigned, AT(kScreenWidth), true, 0,
          255},
        C{"screen_length", "screen length, 0 to 255", I, K::kUnsigned, AT(kScreenLength), true, 0,
          255},
        C{"credit", "credit, 0 to 65535", I, K::kUnsigned, AT(kCredit), true, 0, 65535},
        C{"debit", "debit, 0 to 65535", I, K::kUnsigned, AT(kDebit), true, 0, 65535},
        C{"language", "language number, 0 to 7", I, K::kUnsigned, AT(kLanguage), true, 0,
          kLanguageCount - 1},
        C{"compressor", "compressor number, 0 to 15", I, K::kUnsigned, AT(kCompressor), true, 0,
          kCompressorCount - 1},
        C{"help_level", "help level code: 2, 4, 6 or 32", I, K::kHelpCode, AT(kHelpLevel), true},
        C{"video_mode", "video mode code: 0, 1 or 2", I, K::kVideoCode, AT(kVideoMode), true},
        C{"protocol", "protocol code: 0 to 127 external, 250 to 255", I, K::kProtocolCode,
          AT(kProtocol), true},
        C{"access_level", "privilege level: a value of the access table; version 3: 0 to 65535", I,
          K::kLevel, AT(kAccessLevel), true},
        C{"expiry_demote_level",
          "the level an expired account is demoted to (version 3: 0 to 65535)", I, K::kLevel,
          AT(kExpiryDemoteLevel), true},
        C{"level_name", "the access level's name (SysOp, Normal, ...; version 3: its class)", T,
          K::kLevelName, AT(kAccessLevel), false},
        C{"flags1", "option bits; a write changes only the defined ones", I, K::kFlags, AT(kFlags1),
          true, 0, 255, DefinedFlagBits(1)},
        C{"flags2", "more option bits; a write changes only the defined ones", I, K::kFlags,
          AT(kFlags2), true, 0, 65535, DefinedFlagBits(2)},
        C{"deleted", "1 when marked deleted (the pack removes the user)", I, K::kStatusBit,
          AT(kStatusFlags), true, 0, 1, kStatusDeleted},
        C{"permanent", "1 when never deleted by Global Delete", I, K::kStatusBit, AT(kStatusFlags),
          true, 0, 1, kStatusPermanent},
        C{"expiry_date", "expiry date YYYY-MM-DD; NULL when unset or not a real date", T, K::kDate,
          PART(kExpiryDate, 0, 2), true},
        C{"expiry_minutes", "minutes left when the account expires by time", I, K::kSigned,
          AT(kExpiryMinutes), true, INT32_MIN, INT32_MAX},
        C{"expires_by", "'date', 'time' or NULL", T, K::kExpiresBy, AT(kExpiryFlags), true},
        C{"expiry_action", "'demote', 'hangup' or NULL", T, K::kExpiryAction, AT(kExpiryFlags),
          true},
        C{"last_call", "last call YYYY-MM-DD HH:MM:SS; NULL when unset or not a real one", T,
          K::kDateTime, AT(kLastCall), true},
        C{"keys", "the 32 keys, each its name or '.'", T, K::kKeys, AT(kKeys), true},
        C{"upload_kb", "kilobytes uploaded", I, K::kSigned, AT(kUploadKb), true, INT32_MIN,
          INT32_MAX},
        C{"download_kb", "kilobytes downloaded", I, K::kSigned, AT(kDownloadKb), true, INT32_MIN,
          INT32_MAX},
        C{"download_kb_today", "kilobytes downloaded today", I, K::kSigned, AT(kDownloadKbToday),
          true, INT32_MIN, INT32_MAX},
        C{"message_area", "the last message area, at most 9 characters (version 3: 63)", T,
          K::kText, AT(kMessageArea), true},
        C{"file_area", "the last file area, at most 9 characters (version 3: 63)", T, K::kText,
          AT(kFileArea), true},
        C{"description", "the user's own description in USER.EXT, NULL when none", T,
          K::kDescription, AT(kDescriptionOffset), true},
        C{"description_offset", "where the description is in USER.EXT", I, K::kSigned,
          AT(kDescriptionOffset), false},
        C{"on_line", "1 when the caller is on line on some task", I, K::kOnLine, NO_FIELD, false},
        C{"level_label", "the access level's description from the settings", T, K::kLevelLabel,
          AT(kAccessLevel), false},
        C{"last_call_date_word", "last_call's date word as stored", I, K::kUnsigned,
          PART(kLastCall, 0, 2), false, 0, 0, 0, kColLastCall},
        C{"last_call_time_word", "last_call's time word as stored", I, K::kUnsigned,
          PART(kLastCall, 2, 2), false, 0, 0, 0, kColLastCall},
        C{"expiry_date_word", "expiry_date's date word as stored", I, K::kUnsigned,
          PART(kExpiryDate, 0, 2), false, 0, 0, 0, kColExpiryDate},
        // The fields version 3 adds: NULL on older records.
        C{"level_equivalent", "version 3: the level's version 2 equivalent as stored at 140", I,
          K::kSigned, AT(kLevelEquivalent), false},
        C{"user_group", "version 3: the user's group, 0 to 65535", I, K::kUnsigned, AT(kGroup),
          true, 0, 65535},
        C{"birth_year", "version 3: year of birth, 0 (unknown) to 65535", I, K::kUnsigned,
          AT(kBirthYear), true, 0, 65535},
        C{"birth_month", "version 3: month of birth, 0 (unknown) to 12", I, K::kUnsigned,
          AT(kBirthMonth), true, 0, 12},
        C{"birth_day", "version 3: day of birth, 0 (unknown) to 31", I, K::kUnsigned, AT(kBirthDay),
          true, 0, 31},
        C{"sex", "version 3: 0 unknown, 1 male, 2 female", I, K::kUnsigned, AT(kSex), true, 0, 2},
        C{"data_phone", "version 3: the data or business phone, at most 18 characters", T, K::kText,
          AT(kDataPhone), true},
        C{"messages_posted", "version 3: messages posted", I, K::kUnsigned, AT(kMessagesPosted),
          true, 0, UINT32_MAX},
        C{"messages_read", "version 3: messages read", I, K::kUnsigned, AT(kMessagesRead), true, 0,
          UINT32_MAX},
        C{"calls_today", "version 3: calls today, 0 to 65535", I, K::kUnsigned, AT(kCallsToday),
          true, 0, 65535},
        C{"first_call", "version 3: first call YYYY-MM-DD HH:MM:SS; NULL when unset", T,
          K::kDateTime, AT(kFirstCall), true},
        C{"password_changed", "version 3: last password change YYYY-MM-DD HH:MM:SS", T,
          K::kDateTime, AT(kPasswordChanged), true},
        C{"files_up", "version 3: files uploaded", I, K::kUnsigned, AT(kFilesUp), true, 0,
          UINT32_MAX},
        C{"files_down", "version 3: files downloaded", I, K::kUnsigned, AT(kFilesDown), true, 0,
          UINT32_MAX},
        C{"files_down_today", "version 3: files downloaded today", I, K::kSigned,
          AT(kFilesDownToday), true, INT32_MIN, INT32_MAX},
        C{"minutes_added_today", "version 3: minutes added today, 0 to 65535", I, K::kUnsigned,
          AT(kMinutesAddedToday), true, 0, 65535},
        C{"points_credited", "version 3: points credited", I, K::kUnsigned, AT(kPointsCredited),
          true, 0, UINT32_MAX},
        C{"points_used", "version 3: points used", I, K::kUnsigned, AT(kPointsUsed), true, 0,
          UINT32_MAX},
        C{"last_files_check", "version 3: last new-files check YYYY-MM-DD HH:MM:SS", T,
          K::kDateTime, AT(kLastFilesCheck), true},
    }};
}
#undef AT
#undef PART
#undef NO_FIELD

}  // namespace user_columns_detail

// The columns, indexed by UserColumnId.
inline constexpr std::array<UserColumn, kUserColumnCount> kUserColumns =
    user_columns_detail::MakeColumns();

// The column of that name (exact, lower case), or -1.
int FindUserColumn(std::string_view name);

// Where a column's bytes are in a record of `record_length` bytes, by the
// layout of that length: offset, size and whether the field is signed.
struct ColumnPlace {
    std::size_t offset = 0;
    std::size_t size = 0;
    bool is_signed = false;
};
// The place of a column's bytes, or nullopt when a record of that length
// does not hold its field (a 180-byte record ends before
// expiry_demote_level; only 460-byte records have the fields version 3
// adds). A record shorter than 240 bytes holds the fields of the 240-byte
// layout that end within it; the record number and on_line need no bytes.
std::optional<ColumnPlace> PlaceOfColumn(int column, std::size_t record_length);
// Whether a record of `record_length` bytes holds the column.
bool RecordHoldsColumn(int column, int record_length);

// What a column reads besides the record's bytes.
struct RowExtras {
    int record = 0;  // physical record number
    // The user's own description (code page 437), when it was looked up; a
    // null pointer reads as NULL.
    const std::optional<std::string>* description = nullptr;
    bool on_line = false;
    const ConfigRecord* config = nullptr;  // the access labels; null: the defaults
    // The board's classes naming a version 3 level; null: the default classes.
    const AccessClasses* classes = nullptr;
};

// The value of a column of the record (its bytes as the file holds them,
// record_length long). A column the record does not hold is NULL.
ColumnValue ReadUserColumn(int column, std::span<const unsigned char> record,
                           const RowExtras& extras);

// Writes a value given in SQL into the record (and the description, for that
// column). 1 when it was taken; 0 when it is refused, with the reason (for
// example "longer than 35 characters") in `reason` and nothing changed.
// Read-only columns are always refused here: the caller lets through a value
// equal to the one read. `classes` give the equivalent that access_level
// keeps at 140 on a version 3 record (null: the default classes). A new
// password for a user whose password is a digest is stored as the digest.
int WriteUserColumn(int column, const ColumnValue& value, std::span<unsigned char> record,
                    std::optional<std::string>& description, std::string& reason,
                    const AccessClasses* classes = nullptr);

// After a write of `given` into the record: what the file keeps otherwise
// than given, as a note for the preview ("10:00:01 -> stored as 10:00:00"
// for the odd second of a time), or empty.
std::string StoredAsNote(int column, const ColumnValue& given,
                         std::span<const unsigned char> record);

// One column of a user that a change gives a new value.
struct ColumnChange {
    int column;
    ColumnValue before;  // NULL for a user being added
    ColumnValue after;
};

// The columns in which two versions of a user differ, in column order:
// every writable column and lastread_number, and the raw words of a date or
// stamp whose bytes changed while its column reads the same (NULL before and
// after, for a date that is no real one); a password stored as a digest
// whose digest changed is listed NULL to NULL. An empty `before` is a user
// being added (every column the new record holds counts, from NULL).
std::vector<ColumnChange> DiffUserRows(std::span<const unsigned char> before,
                                       const std::optional<std::string>& before_description,
                                       std::span<const unsigned char> after,
                                       const std::optional<std::string>& after_description,
                                       int record);

// The value as SQL text for a message or a preview line: NULL, the number,
// or the text in single quotes.
std::string ColumnValueText(const ColumnValue& value);

// The record's bytes as a UserRecord; a short record is padded with zeros.
UserRecord UserOf(std::span<const unsigned char> bytes);

// The bit of a key named by its character (either case), or -1.
int KeyBit(char name);
// The keys of a 32-character key string (each character the key's name or
// '.'): 1 and the bits in `keys`, or 0 when the text is not of that form.
int ParseKeysText(std::string_view text, std::uint32_t& keys);

// Whether two names are the same user name: equal ignoring the case of the
// letters A to Z.
bool SameUserName(std::string_view a, std::string_view b);
