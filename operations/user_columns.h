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
    kLevelName,     // the access label of access_level
    kFlags,         // option bits: a write changes only the bits of `mask`
    kStatusBit,     // one bit of status_flags as 0/1
    kDate,          // a date word as YYYY-MM-DD, NULL when no date is set
    kDateTime,      // a date stamp as YYYY-MM-DD HH:MM:SS, NULL when both words are 0
    kExpiresBy,     // expiry_flags 0x01/0x02 as 'date'/'time'
    kExpiryAction,  // expiry_flags 0x08/0x04 as 'hangup'/'demote'
    kKeys,          // the 32-character key string
    kDescription,   // the user's own description in USER.EXT
    kOnLine,        // the caller is on line on some task
};

struct UserColumn {
    std::string_view name;
    ColumnType type;
    ColumnKind kind;
    std::size_t offset;  // the bytes of the record the column needs
    std::size_t size;
    bool writable;
    std::int64_t min = 0;  // kUnsigned, kSigned: the values a write may give
    std::int64_t max = 0;
    std::uint32_t mask = 0;  // kFlags: the defined bits; kStatusBit: the bit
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
    return {{
        C{"record", I, K::kRecordNumber, 0, 0, false},
        C{"name", T, K::kText, AT(name), true},
        C{"city", T, K::kText, AT(city), true},
        C{"alias", T, K::kText, AT(alias), true},
        C{"phone", T, K::kText, AT(phone), true},
        C{"password", T, K::kText, AT(password), true},
        C{"lastread_number", I, K::kUnsigned, AT(lastread_number), false},
        C{"calls", I, K::kUnsigned, AT(calls), true, 0, 65535},
        C{"nulls", I, K::kUnsigned, AT(nulls), true, 0, 255},
        C{"minutes_today", I, K::kUnsigned, AT(minutes_today), true, 0, 65535},
        C{"screen_width", I, K::kUnsigned, AT(screen_width), true, 0, 255},
        C{"screen_length", I, K::kUnsigned, AT(screen_length), true, 0, 255},
        C{"credit", I, K::kUnsigned, AT(credit), true, 0, 65535},
        C{"debit", I, K::kUnsigned, AT(debit), true, 0, 65535},
        C{"language", I, K::kUnsigned, AT(language), true, 0, kLanguageCount - 1},
        C{"compressor", I, K::kUnsigned, AT(compressor), true, 0, kCompressorCount - 1},
        C{"help_level", I, K::kHelpCode, AT(help_level), true},
        C{"video_mode", I, K::kVideoCode, AT(video_mode), true},
        C{"protocol", I, K::kProtocolCode, AT(protocol), true},
        C{"access_level", I, K::kLevel, AT(access_level), true},
        C{"expiry_demote_level", I, K::kLevel, AT(expiry_demote_level), true},
        C{"level_name", T, K::kLevelName, AT(access_level), false},
        C{"flags1", I, K::kFlags, AT(flags1), true, 0, 255, DefinedFlagBits(1)},
        C{"flags2", I, K::kFlags, AT(flags2), true, 0, 65535, DefinedFlagBits(2)},
        C{"deleted", I, K::kStatusBit, AT(status_flags), true, 0, 1, kStatusDeleted},
        C{"permanent", I, K::kStatusBit, AT(status_flags), true, 0, 1, kStatusPermanent},
        C{"expiry_date", T, K::kDate, offsetof(UserRecord, expiry_date), 2, true},
        C{"expiry_minutes", I, K::kSigned, AT(expiry_minutes), true, INT32_MIN, INT32_MAX},
        C{"expires_by", T, K::kExpiresBy, AT(expiry_flags), true},
        C{"expiry_action", T, K::kExpiryAction, AT(expiry_flags), true},
        C{"last_call", T, K::kDateTime, AT(last_call), true},
        C{"keys", T, K::kKeys, AT(keys), true},
        C{"upload_kb", I, K::kSigned, AT(upload_kb), true, INT32_MIN, INT32_MAX},
        C{"download_kb", I, K::kSigned, AT(download_kb), true, INT32_MIN, INT32_MAX},
        C{"download_kb_today", I, K::kSigned, AT(download_kb_today), true, INT32_MIN, INT32_MAX},
        C{"message_area", T, K::kText, AT(message_area), true},
        C{"file_area", T, K::kText, AT(file_area), true},
        C{"description", T, K::kDescription, AT(description_offset), true},
        C{"description_offset", I, K::kSigned, AT(description_offset), false},
        C{"on_line", I, K::kOnLine, 0, 0, false},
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

// One column of a user that a change gives a new value.
struct ColumnChange {
    int column;
    ColumnValue before;  // NULL for a user being added
    ColumnValue after;
};

// The columns in which two versions of a user differ, in column order:
// every writable column and lastread_number. An empty `before` is a user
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
