// The user record as the columns of the users table: the column table (names,
// types, the bytes each column reads), reading a column from a record's bytes,
// writing a value into them with the reason of a refusal, and the list of the
// columns two versions of a user differ in. Texts are code page 437 in the
// file and UTF-8 here. No SQL in this file.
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
#include "userbase/user_record.h"

// A column's value: NULL, an integer or a UTF-8 text.
using ColumnValue = std::variant<std::monostate, std::int64_t, std::string>;

enum class ColumnType { kInteger, kText };

// How a column reads and writes its bytes.
enum class ColumnKind {
    kRecordNumber,  // the physical record number
    kText,          // a NUL-terminated field, at most size - 1 characters
    kUnsigned,      // a little-endian unsigned field of `size` bytes, min..max on write
    kSigned,        // a little-endian signed field of `size` bytes, min..max on write
    kHelpCode,      // help_level: the values of the help table
    kVideoCode,     // video_mode: the values of the video table
    kProtocolCode,  // protocol: 0 to 127 (external) and the values of the protocol table
    kLevel,         // a privilege level of the access table
    kLevelName,     // the access table's name of access_level ("SysOp", "Normal", ...)
    kLevelLabel,    // the configurable description of access_level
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
    std::size_t offset;  // the bytes of the record the column needs
    std::size_t size;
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

#define AT(f) offsetof(UserRecord, f), sizeof(UserRecord::f)
constexpr std::array<UserColumn, kUserColumnCount> MakeColumns() {
    using C = UserColumn;
    constexpr auto I = ColumnType::kInteger;
    constexpr auto T = ColumnType::kText;
    using K = ColumnKind;
    // A new column goes at the end: scripts may read SELECT * by position.
    return {{
        C{"record", "the physical record number (0 is the first); also the rowid", I,
          K::kRecordNumber, 0, 0, false},
        C{"name", "the user's name, at most 35 characters", T, K::kText, AT(name), true},
        C{"city", "the city, at most 35 characters", T, K::kText, AT(city), true},
        C{"alias", "the alias, at most 20 characters", T, K::kText, AT(alias), true},
        C{"phone", "the phone number, at most 14 characters", T, K::kText, AT(phone), true},
        C{"password", "the password, at most 15 characters", T, K::kText, AT(password), true},
        C{"lastread_number", "the user's lastread number (a new user gets a free one)", I,
          K::kUnsigned, AT(lastread_number), false},
        C{"calls", "times called, 0 to 65535", I, K::kUnsigned, AT(calls), true, 0, 65535},
        C{"nulls", "nulls sent after a line end, 0 to 255", I, K::kUnsigned, AT(nulls), true, 0,
          255},
        C{"minutes_today", "minutes on line today, 0 to 65535", I, K::kUnsigned, AT(minutes_today),
          true, 0, 65535},
        C{"screen_width", "screen width, 0 to 255", I, K::kUnsigned, AT(screen_width), true, 0,
          255},
        C{"screen_length", "screen length, 0 to 255", I, K::kUnsigned, AT(screen_length), true, 0,
          255},
        C{"credit", "credit, 0 to 65535", I, K::kUnsigned, AT(credit), true, 0, 65535},
        C{"debit", "debit, 0 to 65535", I, K::kUnsigned, AT(debit), true, 0, 65535},
        C{"language", "language number, 0 to 7", I, K::kUnsigned, AT(language), true, 0,
          kLanguageCount - 1},
        C{"compressor", "compressor number, 0 to 15", I, K::kUnsigned, AT(compressor), true, 0,
          kCompressorCount - 1},
        C{"help_level", "help level code: 2, 4, 6 or 32", I, K::kHelpCode, AT(help_level), true},
        C{"video_mode", "video mode code: 0, 1 or 2", I, K::kVideoCode, AT(video_mode), true},
        C{"protocol", "protocol code: 0 to 127 external, 250 to 255", I, K::kProtocolCode,
          AT(protocol), true},
        C{"access_level", "privilege level, a value of the access table", I, K::kLevel,
          AT(access_level), true},
        C{"expiry_demote_level", "the level an expired account is demoted to", I, K::kLevel,
          AT(expiry_demote_level), true},
        C{"level_name", "the access level's name (SysOp, Normal, ...)", T, K::kLevelName,
          AT(access_level), false},
        C{"flags1", "option bits; a write changes only the defined ones", I, K::kFlags, AT(flags1),
          true, 0, 255, DefinedFlagBits(1)},
        C{"flags2", "more option bits; a write changes only the defined ones", I, K::kFlags,
          AT(flags2), true, 0, 65535, DefinedFlagBits(2)},
        C{"deleted", "1 when marked deleted (the pack removes the user)", I, K::kStatusBit,
          AT(status_flags), true, 0, 1, kStatusDeleted},
        C{"permanent", "1 when never deleted by Global Delete", I, K::kStatusBit, AT(status_flags),
          true, 0, 1, kStatusPermanent},
        C{"expiry_date", "expiry date YYYY-MM-DD; NULL when unset or not a real date", T, K::kDate,
          offsetof(UserRecord, expiry_date), 2, true},
        C{"expiry_minutes", "minutes left when the account expires by time", I, K::kSigned,
          AT(expiry_minutes), true, INT32_MIN, INT32_MAX},
        C{"expires_by", "'date', 'time' or NULL", T, K::kExpiresBy, AT(expiry_flags), true},
        C{"expiry_action", "'demote', 'hangup' or NULL", T, K::kExpiryAction, AT(expiry_flags),
          true},
        C{"last_call", "last call YYYY-MM-DD HH:MM:SS; NULL when unset or not a real one", T,
          K::kDateTime, AT(last_call), true},
        C{"keys", "the 32 keys, each its name or '.'", T, K::kKeys, AT(keys), true},
        C{"upload_kb", "kilobytes uploaded", I, K::kSigned, AT(upload_kb), true, INT32_MIN,
          INT32_MAX},
        C{"download_kb", "kilobytes downloaded", I, K::kSigned, AT(download_kb), true, INT32_MIN,
          INT32_MAX},
        C{"download_kb_today", "kilobytes downloaded today", I, K::kSigned, AT(download_kb_today),
          true, INT32_MIN, INT32_MAX},
        C{"message_area", "the last message area, at most 9 characters", T, K::kText,
          AT(message_area), true},
        C{"file_area", "the last file area, at most 9 characters", T, K::kText, AT(file_area),
          true},
        C{"description", "the user's own description in USER.EXT, NULL when none", T,
          K::kDescription, AT(description_offset), true},
        C{"description_offset", "where the description is in USER.EXT", I, K::kSigned,
          AT(description_offset), false},
        C{"on_line", "1 when the caller is on line on some task", I, K::kOnLine, 0, 0, false},
        C{"level_label", "the access level's description from the settings", T, K::kLevelLabel,
          AT(access_level), false},
        C{"last_call_date_word", "last_call's date word as stored", I, K::kUnsigned,
          offsetof(UserRecord, last_call), 2, false, 0, 0, 0, kColLastCall},
        C{"last_call_time_word", "last_call's time word as stored", I, K::kUnsigned,
          offsetof(UserRecord, last_call) + 2, 2, false, 0, 0, 0, kColLastCall},
        C{"expiry_date_word", "expiry_date's date word as stored", I, K::kUnsigned,
          offsetof(UserRecord, expiry_date), 2, false, 0, 0, 0, kColExpiryDate},
    }};
}
#undef AT

}  // namespace user_columns_detail

// The columns, indexed by UserColumnId.
inline constexpr std::array<UserColumn, kUserColumnCount> kUserColumns =
    user_columns_detail::MakeColumns();

// The column of that name (exact, lower case), or -1.
int FindUserColumn(std::string_view name);

// Whether a record of `record_length` bytes holds the column (a 180-byte
// record ends before expiry_demote_level).
bool RecordHoldsColumn(int column, int record_length);

// What a column reads besides the record's bytes.
struct RowExtras {
    int record = 0;  // physical record number
    // The user's own description (code page 437), when it was looked up; a
    // null pointer reads as NULL.
    const std::optional<std::string>* description = nullptr;
    bool on_line = false;
    const ConfigRecord* config = nullptr;  // the access labels; null: the defaults
};

// The value of a column of the record (its bytes as the file holds them,
// record_length long). A column the record does not hold is NULL.
ColumnValue ReadUserColumn(int column, std::span<const unsigned char> record,
                           const RowExtras& extras);

// Writes a value given in SQL into the record (and the description, for that
// column). 1 when it was taken; 0 when it is refused, with the reason (for
// example "longer than 35 characters") in `reason` and nothing changed.
// Read-only columns are always refused here: the caller lets through a value
// equal to the one read.
int WriteUserColumn(int column, const ColumnValue& value, std::span<unsigned char> record,
                    std::optional<std::string>& description, std::string& reason);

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
// after, for a date that is no real one). An empty `before` is a user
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
