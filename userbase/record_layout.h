// The user record's layout per format version, as data: one table of fields
// (id, name, offset, width, type) for each record length (180, 240, 460), the
// version read from a record's length byte, and readers and writers by field
// id over a record's bytes that say when the record's version has no such field.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "userbase/user_record.h"

// What a field holds, and so how the readers and writers treat its bytes.
enum class FieldType : std::uint8_t {
    kText,      // NUL-terminated text in a fixed array (at most width - 1 characters)
    kUnsigned,  // little-endian unsigned integer of 1, 2 or 4 bytes
    kSigned,    // little-endian two's-complement integer of 1, 2 or 4 bytes
    kDate,      // the packed date word
    kStamp,     // a date word followed by a time word (a DateStamp)
    kBytes,     // bytes with no meaning to the suite (reserved), kept as they are
};

// Every field any version has. A version lacks some of them (the readers
// then say so); reserved runs all have the id kReserved.
enum class FieldId : std::uint8_t {
    kName,
    kCity,
    kAlias,
    kPhone,
    kLastreadNumber,
    kPassword,
    kCalls,
    kHelpLevel,
    kGroup,  // v3
    kVideoMode,
    kNulls,
    kFlags1,
    kBirthYear,  // v3
    kFlags2,
    kAccessLevel,      // 140 signed before v3; 404 unsigned on v3
    kLevelEquivalent,  // v3: the version 2 equivalent of the level, at 140
    kDataPhone,        // v3
    kLengthCode,
    kMinutesToday,
    kStatusFlags,
    kMessagesPosted,  // v3
    kMessagesRead,    // v3
    kScreenWidth,
    kScreenLength,
    kCredit,
    kDebit,
    kExpiryDemoteLevel,  // a v2 level (signed) before v3; a v3 level number (unsigned) on v3
    kExpiryDate,
    kExpiryMinutes,
    kExpiryFlags,
    kSex,  // v3: 0 unknown, 1 male, 2 female
    kLastCall,
    kKeys,
    kLanguage,
    kProtocol,
    kUploadKb,
    kDownloadKb,
    kDownloadKbToday,
    kMessageArea,  // 214 (10 bytes) before v3; 262 (64 bytes) on v3
    kFileArea,     // 224 (10 bytes) before v3; 326 (64 bytes) on v3
    kCallsToday,   // v3, at 232 (inside what older records use as the file area)
    kCompressor,
    kDescriptionOffset,
    kFirstCall,          // v3
    kPasswordChanged,    // v3
    kFilesUp,            // v3
    kFilesDown,          // v3
    kFilesDownToday,     // v3
    kMinutesAddedToday,  // v3
    kBirthDay,           // v3
    kBirthMonth,         // v3
    kPointsCredited,     // v3
    kPointsUsed,         // v3
    kLastFilesCheck,     // v3
    kReserved,
};

struct LayoutField {
    FieldId id;
    std::string_view name;  // lower_snake, as the record struct and the SQL columns name it
    std::size_t offset;
    std::size_t width;
    FieldType type;
};

// The record lengths of the three versions and their length bytes (offset 161).
inline constexpr int kRecordLengthV1 = 180;
inline constexpr int kRecordLengthV2 = 240;
inline constexpr int kRecordLengthV3 = 460;
inline constexpr std::uint8_t kLengthCodeV1 = 0;
inline constexpr std::uint8_t kLengthCodeV2 = 12;
inline constexpr std::uint8_t kLengthCodeV3 = 23;
inline constexpr std::size_t kLengthCodeOffset = 161;

// Bit of flags1 (byte 135) that on a 460-byte record says the password is
// the MD5 digest of the password in lower case. On older records the bit has
// no meaning: the password reads as text there and the bit is never changed.
inline constexpr std::uint8_t kFlags1PasswordDigest = 0x40;
inline constexpr std::size_t kPasswordDigestBytes = 16;

#define LAYOUT_FIELD(id, f, type)                                                        \
    LayoutField {                                                                        \
        FieldId::id, #f, offsetof(UserRecord, f), sizeof(UserRecord::f), FieldType::type \
    }
// The 240-byte layout (version 2), tied to the UserRecord struct. Its fields
// that end by byte 180 are the 180-byte layout.
inline constexpr std::array kLayout240{
    LAYOUT_FIELD(kName, name, kText),
    LAYOUT_FIELD(kCity, city, kText),
    LAYOUT_FIELD(kAlias, alias, kText),
    LAYOUT_FIELD(kPhone, phone, kText),
    LAYOUT_FIELD(kLastreadNumber, lastread_number, kUnsigned),
    LAYOUT_FIELD(kReserved, reserved_110, kBytes),
    LAYOUT_FIELD(kPassword, password, kText),
    LAYOUT_FIELD(kCalls, calls, kUnsigned),
    LAYOUT_FIELD(kHelpLevel, help_level, kUnsigned),
    LAYOUT_FIELD(kReserved, reserved_131, kBytes),
    LAYOUT_FIELD(kVideoMode, video_mode, kUnsigned),
    LAYOUT_FIELD(kNulls, nulls, kUnsigned),
    LAYOUT_FIELD(kFlags1, flags1, kUnsigned),
    LAYOUT_FIELD(kReserved, reserved_136, kBytes),
    LAYOUT_FIELD(kFlags2, flags2, kUnsigned),
    LAYOUT_FIELD(kAccessLevel, access_level, kSigned),
    LAYOUT_FIELD(kReserved, reserved_142, kBytes),
    LAYOUT_FIELD(kLengthCode, length_code, kUnsigned),
    LAYOUT_FIELD(kMinutesToday, minutes_today, kUnsigned),
    LAYOUT_FIELD(kStatusFlags, status_flags, kUnsigned),
    LAYOUT_FIELD(kReserved, reserved_166, kBytes),
    LAYOUT_FIELD(kScreenWidth, screen_width, kUnsigned),
    LAYOUT_FIELD(kScreenLength, screen_length, kUnsigned),
    LAYOUT_FIELD(kCredit, credit, kUnsigned),
    LAYOUT_FIELD(kDebit, debit, kUnsigned),
    LAYOUT_FIELD(kExpiryDemoteLevel, expiry_demote_level, kSigned),
    LAYOUT_FIELD(kExpiryDate, expiry_date, kStamp),
    LAYOUT_FIELD(kExpiryMinutes, expiry_minutes, kSigned),
    LAYOUT_FIELD(kExpiryFlags, expiry_flags, kUnsigned),
    LAYOUT_FIELD(kReserved, reserved_191, kBytes),
    LAYOUT_FIELD(kLastCall, last_call, kStamp),
    LAYOUT_FIELD(kKeys, keys, kUnsigned),
    LAYOUT_FIELD(kLanguage, language, kUnsigned),
    LAYOUT_FIELD(kProtocol, protocol, kUnsigned),
    LAYOUT_FIELD(kUploadKb, upload_kb, kSigned),
    LAYOUT_FIELD(kDownloadKb, download_kb, kSigned),
    LAYOUT_FIELD(kDownloadKbToday, download_kb_today, kSigned),
    LAYOUT_FIELD(kMessageArea, message_area, kText),
    LAYOUT_FIELD(kFileArea, file_area, kText),
    LAYOUT_FIELD(kCompressor, compressor, kUnsigned),
    LAYOUT_FIELD(kReserved, reserved_235, kBytes),
    LAYOUT_FIELD(kDescriptionOffset, description_offset, kSigned),
};
#undef LAYOUT_FIELD

// The 460-byte layout (version 3). Unchanged meanings keep the names of the
// 240-byte layout.
inline constexpr auto kLayout460 = std::to_array<LayoutField>({
    {FieldId::kName, "name", 0, 36, FieldType::kText},
    {FieldId::kCity, "city", 36, 36, FieldType::kText},
    {FieldId::kAlias, "alias", 72, 21, FieldType::kText},
    {FieldId::kPhone, "phone", 93, 15, FieldType::kText},
    {FieldId::kLastreadNumber, "lastread_number", 108, 2, FieldType::kUnsigned},
    {FieldId::kReserved, "reserved_110", 110, 2, FieldType::kBytes},
    {FieldId::kPassword, "password", 112, 16, FieldType::kText},
    {FieldId::kCalls, "calls", 128, 2, FieldType::kUnsigned},
    {FieldId::kHelpLevel, "help_level", 130, 1, FieldType::kUnsigned},
    {FieldId::kGroup, "group", 131, 2, FieldType::kUnsigned},
    {FieldId::kVideoMode, "video_mode", 133, 1, FieldType::kUnsigned},
    {FieldId::kNulls, "nulls", 134, 1, FieldType::kUnsigned},
    {FieldId::kFlags1, "flags1", 135, 1, FieldType::kUnsigned},
    {FieldId::kBirthYear, "birth_year", 136, 2, FieldType::kUnsigned},
    {FieldId::kFlags2, "flags2", 138, 2, FieldType::kUnsigned},
    {FieldId::kLevelEquivalent, "level_equivalent", 140, 2, FieldType::kSigned},
    {FieldId::kDataPhone, "data_phone", 142, 19, FieldType::kText},
    {FieldId::kLengthCode, "length_code", 161, 1, FieldType::kUnsigned},
    {FieldId::kMinutesToday, "minutes_today", 162, 2, FieldType::kUnsigned},
    {FieldId::kStatusFlags, "status_flags", 164, 2, FieldType::kUnsigned},
    {FieldId::kMessagesPosted, "messages_posted", 166, 4, FieldType::kUnsigned},
    {FieldId::kMessagesRead, "messages_read", 170, 4, FieldType::kUnsigned},
    {FieldId::kScreenWidth, "screen_width", 174, 1, FieldType::kUnsigned},
    {FieldId::kScreenLength, "screen_length", 175, 1, FieldType::kUnsigned},
    {FieldId::kCredit, "credit", 176, 2, FieldType::kUnsigned},
    {FieldId::kDebit, "debit", 178, 2, FieldType::kUnsigned},
    {FieldId::kExpiryDemoteLevel, "expiry_demote_level", 180, 2, FieldType::kUnsigned},
    {FieldId::kExpiryDate, "expiry_date", 182, 4, FieldType::kStamp},
    {FieldId::kExpiryMinutes, "expiry_minutes", 186, 4, FieldType::kSigned},
    {FieldId::kExpiryFlags, "expiry_flags", 190, 1, FieldType::kUnsigned},
    {FieldId::kSex, "sex", 191, 1, FieldType::kUnsigned},
    {FieldId::kLastCall, "last_call", 192, 4, FieldType::kStamp},
    {FieldId::kKeys, "keys", 196, 4, FieldType::kUnsigned},
    {FieldId::kLanguage, "language", 200, 1, FieldType::kUnsigned},
    {FieldId::kProtocol, "protocol", 201, 1, FieldType::kUnsigned},
    {FieldId::kUploadKb, "upload_kb", 202, 4, FieldType::kSigned},
    {FieldId::kDownloadKb, "download_kb", 206, 4, FieldType::kSigned},
    {FieldId::kDownloadKbToday, "download_kb_today", 210, 4, FieldType::kSigned},
    {FieldId::kReserved, "reserved_214", 214, 18, FieldType::kBytes},
    {FieldId::kCallsToday, "calls_today", 232, 2, FieldType::kUnsigned},
    {FieldId::kCompressor, "compressor", 234, 1, FieldType::kUnsigned},
    {FieldId::kReserved, "reserved_235", 235, 1, FieldType::kBytes},
    {FieldId::kDescriptionOffset, "description_offset", 236, 4, FieldType::kSigned},
    {FieldId::kFirstCall, "first_call", 240, 4, FieldType::kStamp},
    {FieldId::kPasswordChanged, "password_changed", 244, 4, FieldType::kStamp},
    {FieldId::kFilesUp, "files_up", 248, 4, FieldType::kUnsigned},
    {FieldId::kFilesDown, "files_down", 252, 4, FieldType::kUnsigned},
    {FieldId::kFilesDownToday, "files_down_today", 256, 4, FieldType::kSigned},
    {FieldId::kMinutesAddedToday, "minutes_added_today", 260, 2, FieldType::kUnsigned},
    {FieldId::kMessageArea, "message_area", 262, 64, FieldType::kText},
    {FieldId::kFileArea, "file_area", 326, 64, FieldType::kText},
    {FieldId::kBirthDay, "birth_day", 390, 1, FieldType::kUnsigned},
    {FieldId::kBirthMonth, "birth_month", 391, 1, FieldType::kUnsigned},
    {FieldId::kPointsCredited, "points_credited", 392, 4, FieldType::kUnsigned},
    {FieldId::kPointsUsed, "points_used", 396, 4, FieldType::kUnsigned},
    {FieldId::kLastFilesCheck, "last_files_check", 400, 4, FieldType::kStamp},
    {FieldId::kAccessLevel, "access_level", 404, 2, FieldType::kUnsigned},
    {FieldId::kReserved, "reserved_406", 406, 54, FieldType::kBytes},
});

// One version's layout: its number (1, 2, 3), record length and fields in
// offset order, covering the record without gap or overlap.
struct RecordLayout {
    int version;
    int record_length;
    std::span<const LayoutField> fields;
};

// The fields of kLayout240 that end by byte 180.
consteval std::size_t Layout180FieldCount() {
    std::size_t n = 0;
    while (n < kLayout240.size() && kLayout240[n].offset + kLayout240[n].width <= 180) ++n;
    return n;
}
inline constexpr RecordLayout kRecordLayouts[] = {
    {1, kRecordLengthV1, std::span<const LayoutField>(kLayout240.data(), Layout180FieldCount())},
    {2, kRecordLengthV2, kLayout240},
    {3, kRecordLengthV3, kLayout460},
};

// Each table covers its record without gap or overlap.
consteval bool LayoutCoversItsRecord(const RecordLayout& layout) {
    std::size_t next = 0;
    for (const LayoutField& f : layout.fields) {
        if (f.offset != next || f.width == 0) return false;
        next += f.width;
    }
    return next == static_cast<std::size_t>(layout.record_length);
}
static_assert(LayoutCoversItsRecord(kRecordLayouts[0]));
static_assert(LayoutCoversItsRecord(kRecordLayouts[1]));
static_assert(LayoutCoversItsRecord(kRecordLayouts[2]));

// The layout of a record length: 460 is version 3; less than 240 (180, the
// oldest records) is version 1; any other length (240, or a longer layout
// this suite does not know) reads by version 2, the bytes past 240 kept as
// they are.
const RecordLayout& LayoutForLength(int record_length);
// The layout of a record, from its length byte (offset 161; see
// RecordLengthFromCode). A span too short to hold the length byte reads as
// version 2.
const RecordLayout& LayoutOfRecord(std::span<const unsigned char> record);
// The record length that a record's own length byte gives.
int RecordLengthOf(std::span<const unsigned char> record);

// The field of a layout with this id, or null when the version has none
// (kReserved is never found).
const LayoutField* FindField(const RecordLayout& layout, FieldId id);
// Whether a field is one that version 3 adds: in the 460-byte layout and not
// in the 240-byte one (the level's version 2 equivalent is one of them). The
// fields a version 3 window or SQL columns list, absent on older records.
bool AddedByVersion3(FieldId id);
// The field of a layout with this name, or null.
const LayoutField* FindFieldByName(const RecordLayout& layout, std::string_view name);

// ---- Readers and writers by field id ------------------------------------
// Each takes the record's layout from its length byte. A field the record's
// version lacks, or that lies past the end of the span, reads as nullopt and
// is not written.

// A number field (unsigned, signed, date; a stamp as its 32-bit word, date
// in the low half). Text and byte fields read as nullopt.
std::optional<std::int64_t> ReadNumber(std::span<const unsigned char> record, FieldId id);
// A stamp or date field as a DateStamp (a date field has time 0).
std::optional<DateStamp> ReadStamp(std::span<const unsigned char> record, FieldId id);
// A text field up to its terminator (or its whole width). The password of a
// record whose password is a digest reads as nullopt: see PasswordText
// (userbase/password.h).
std::optional<std::string> ReadText(std::span<const unsigned char> record, FieldId id);
// The raw bytes of any field the record has.
std::optional<std::span<const unsigned char>> FieldBytes(std::span<const unsigned char> record,
                                                         FieldId id);

enum class FieldWrite {
    kWritten,
    kNoSuchField,  // the record's version has no such field (or the span ends before it)
    kOutOfRange,   // the value does not fit the field's type and width (nothing written)
    kWrongType,    // a number for a text field, or text for a number
};
// Writes a number field (unsigned, signed, date; a stamp as its 32-bit word).
FieldWrite WriteNumber(std::span<unsigned char> record, FieldId id, std::int64_t value);
// Writes a stamp or date field (a date field takes the date word only).
FieldWrite WriteStamp(std::span<unsigned char> record, FieldId id, DateStamp stamp);
// Writes a text field: cut to width - 1 characters, the rest zero-filled.
// Writing the password this way stores text; see SetPassword (password.h) for a record
// whose password is a digest.
FieldWrite WriteText(std::span<unsigned char> record, FieldId id, std::string_view text);

// ---- Passwords -------------------------------------------------------------

// Whether the record's password is stored as a digest: a 460-byte record with
// bit 0x40 of flags1 set. The bit on an older record means nothing. (The
// digest itself and a new password: userbase/password.h.)
bool PasswordIsDigest(std::span<const unsigned char> record);

// ---- Records that agree in version -----------------------------------------

// The place of the first record of a run of whole records (record_length
// bytes each) that is of another version: whose length byte names one of the
// three versions (0, 12, 23) and a record length other than record_length. A
// length byte that names none of them says nothing of the record's version
// and is passed over, as is a trailing partial record. -1 when there is none.
long FirstRecordOfOtherVersion(std::span<const unsigned char> records, int record_length);
// Whether a length byte names a version whose record length is not record_length.
constexpr bool IsOtherVersionCode(std::uint8_t code, int record_length) {
    return (code == kLengthCodeV1 || code == kLengthCodeV2 || code == kLengthCodeV3) &&
           RecordLengthFromCode(code) != record_length;
}
