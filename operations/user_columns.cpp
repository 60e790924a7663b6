// The columns of the users table over the record's bytes: one table of the
// columns and the readers and writers of each kind, with the texts of every
// refusal in one block.
#include "operations/user_columns.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "codepage/cp437.h"
#include "userbase/descriptions.h"
#include "userbase/password.h"
#include "userbase/user_record.h"

namespace {

// The reasons a write is refused.
constexpr std::string_view kReadOnly = "read-only column";
// Given when the 240-byte layout has the field but this record ends before it. WriteUserColumn
// picks kVersion3Only instead when that layout lacks the field altogether.
constexpr std::string_view kNotHeld = "the record is too short to hold this field";
constexpr std::string_view kVersion3Only =
    "only version 3 records (460 bytes) have this field; this one is an older record";
// For records whose levels are class levels, where only the range is checked. Older records get
// kNotLevel, because there the level must also have a row in the access table.
constexpr std::string_view kNotLevel3 = "not a level (0 to 65535)";
constexpr std::string_view kNumberNeeded = "a whole number is needed";
constexpr std::string_view kTextNeeded = "a text is needed";
constexpr std::string_view kNotCp437 = "not representable in code page 437";
constexpr std::string_view kNotHelpLevel = "not a help level (2, 4, 6, 32)";
constexpr std::string_view kNotVideoMode = "not a video mode (0, 1, 2)";
constexpr std::string_view kNotProtocol = "not a protocol (0 to 127, 250 to 255)";
constexpr std::string_view kNotLevel = "not a level of the privilege table";
constexpr std::string_view kNotZeroOne = "0 or 1 is needed";
constexpr std::string_view kNotDate = "not a date YYYY-MM-DD from 1980 to 2107";
constexpr std::string_view kNotDateTime =
    "not a date and time YYYY-MM-DD HH:MM:SS (or YYYY-MM-DDTHH:MM:SS) from 1980 to 2107";
constexpr std::string_view kNotExpiresBy = "'date', 'time' or NULL is needed";
constexpr std::string_view kNotExpiryAction = "'demote', 'hangup' or NULL is needed";
constexpr std::string_view kNotKeys =
    "32 characters are needed, each the key's name (12345678ABCDEFGHIJKLMNOPQRSTUVWX) or '.'";
constexpr std::string_view kNameNeeded = "a user needs a name";
constexpr std::string_view kEdgeBlanks = "leading or trailing blanks are not allowed";
// The note of a time whose odd second the file cannot keep.
constexpr std::string_view kStoredAs = " -> stored as ";
// The note of a new password for a user whose password is a digest.
constexpr std::string_view kStoredAsDigest = "stored as its MD5 digest";

}  // namespace

namespace {

// The kCol constants are plain indexes into kUserColumns, so a row inserted or moved in the table
// would silently shift them. Comparing names at compile time stops the build instead. A constant
// is covered only once it is listed here.
consteval bool ColumnIdsFollowTheTable() {
    return kUserColumns[kColName].name == "name" && kUserColumns[kColCalls].name == "calls" &&
           kUserColumns[kColLevelName].name == "level_name" &&
           kUserColumns[kColKeys].name == "keys" &&
           kUserColumns[kColDescription].name == "description" &&
           kUserColumns[kColOnLine].name == "on_line" &&
           kUserColumns[kColLevelLabel].name == "level_label" &&
           kUserColumns[kColLastCallDateWord].name == "last_call_date_word" &&
           kUserColumns[kColLastCallTimeWord].name == "last_call_time_word" &&
           kUserColumns[kColExpiryDateWord].name == "expiry_date_word" &&
           kUserColumns[kColLevelEquivalent].name == "level_equivalent" &&
           kUserColumns[kColSex].name == "sex" &&
           kUserColumns[kColLastFilesCheck].name == "last_files_check";
}

// Puts the number together from its lowest byte up: the bytes 0x34 0x12 give 0x1234. The size may
// be at most 4, the width of the result, and the caller must know that the field lies inside the
// record; the column functions get that from PlaceOfColumn.
std::uint32_t ReadLittle(std::span<const unsigned char> record, std::size_t offset,
                         std::size_t size) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < size; ++i)
        v |= static_cast<std::uint32_t>(record[offset + i]) << (8 * i);
    return v;
}

// Stores the low `size` bytes and drops the rest without a word, so the range has to be checked
// before the call: 300 written to a one-byte field would be stored as 44.
void WriteLittle(std::span<unsigned char> record, std::size_t offset, std::size_t size,
                 std::uint32_t v) {
    for (std::size_t i = 0; i < size; ++i)
        record[offset + i] = static_cast<unsigned char>(v >> (8 * i));
}

// The cast to the field's own width brings the sign back: FF FF in two bytes is 65535 as read and
// -1 after the cast. A size other than 2 or 4 is taken as one byte.
std::int64_t ReadSigned(std::span<const unsigned char> record, std::size_t offset,
                        std::size_t size) {
    const std::uint32_t raw = ReadLittle(record, offset, size);
    if (size == 2) return static_cast<std::int16_t>(raw);
    if (size == 4) return static_cast<std::int32_t>(raw);
    return static_cast<std::int8_t>(raw);
}

// The text ends at its first zero byte or at the end of the field, whichever comes first, so a
// field filled to its last byte does not run on into the next one.
std::string FieldUtf8(std::span<const unsigned char> record, std::size_t offset, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(record.data() + offset);
    return cp437::Cp437ToUtf8({text, strnlen(text, size)});
}

std::string DateText(std::uint16_t date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", DateYear(date), DateMonth(date),
                  DateDay(date));
    return text;
}

std::string TimeText(std::uint16_t time) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", TimeHours(time), TimeMinutes(time),
                  TimeSeconds(time));
    return text;
}

// The value is compared at its full width, before the caller narrows it to a byte. Narrowed first,
// 258 would pass for code 2.
template <std::size_t N>
bool InCodeTable(const std::array<CodeLabel, N>& table, std::int64_t value) {
    return std::any_of(table.begin(), table.end(),
                       [value](const CodeLabel& c) { return c.value == value; });
}

// The century rule matters here because dates run to 2107: 2000 has a 29 February, 2100 has none.
bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month indexes the table, so it must be 1 to 12 already. RealDate and ParseIsoDate both test
// it before they call.
int DaysInMonth(int year, int month) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

// The result is a view into the caller's text and is valid only as long as that text is.
std::string_view TrimRightBlanks(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// The board's default classes, for a caller that names none.
const AccessClasses& ClassesOr(const AccessClasses* classes) {
    // Built on the first call and kept for the life of the program, so the reference handed out
    // stays valid after the return.
    static const AccessClasses defaults;
    return classes != nullptr ? *classes : defaults;
}

// Whether the record's levels are the board's class levels: a layout that
// keeps the level's version 2 equivalent beside the level (version 3).
bool LevelsAreClasses(std::span<const unsigned char> record) {
    // A record shorter than 240 bytes is judged by the 240-byte layout, the same choice
    // PlaceOfColumn makes for it.
    const int length = std::max(static_cast<int>(record.size()), kRecordLengthV2);
    return FindField(LayoutForLength(length), FieldId::kLevelEquivalent) != nullptr;
}

// A level field as the layout types it (signed before version 3).
std::int64_t LevelOf(std::span<const unsigned char> record, const ColumnPlace& at) {
    // The sign decides what the same bytes mean: a two-byte level of FF FF is -1 in a signed
    // layout and 65535 in an unsigned one.
    if (at.is_signed) return ReadSigned(record, at.offset, at.size);
    return ReadLittle(record, at.offset, at.size);
}

// The access table's name of the record's level, or with `label` the
// configuration's description of its row (the editor's defaults without
// one); blanks trimmed, NULL for a level with no row. On a record whose
// levels are class levels the name is the class's (the number when no class
// covers the level) and the row is that of the level's version 2 equivalent.
ColumnValue LevelNameValue(std::span<const unsigned char> record, const ColumnPlace& at,
                           const RowExtras& extras, bool label) {
    const int level = static_cast<int>(LevelOf(record, at));
    int row = AccessRow(level);
    // A class level is a number of the board's own and cannot be looked up in the access table
    // directly. The name therefore comes from the classes, before any row is needed, and the row
    // found above is replaced by the one of the equivalent level.
    if (LevelsAreClasses(record)) {
        const AccessClasses& classes = ClassesOr(extras.classes);
        if (!label) return cp437::Cp437ToUtf8(classes.LevelName(level));
        row = RecordSettingRow(record, classes);
    }
    // Must come before the cast below, which would turn a negative row into a huge index.
    if (row < 0) return std::monostate{};
    const auto index = static_cast<std::size_t>(row);
    if (!label) return cp437::Cp437ToUtf8(TrimRightBlanks(kAccessTable[index].label));
    // Declared outside the branch because `config` may point to it until the return. It is filled
    // only when the caller brings no configuration, which then happens for each label read.
    ConfigRecord defaults;
    const ConfigRecord* config = extras.config;
    if (config == nullptr) {
        ConfigSetDefaults(defaults);
        config = &defaults;
    }
    return cp437::Cp437ToUtf8(TrimRightBlanks(FieldText(config->access_labels[index])));
}

// Whether a date word names a real day of the packed range, and a time word
// a real time of day.
bool RealDate(std::uint16_t date) {
    if (!DateIsSet(date)) return false;
    // The packed word has room for month 0 or 13 to 15 and for days such as 30 February. The month
    // is tested first, since DaysInMonth uses it as an index.
    const int month = DateMonth(date), day = DateDay(date);
    return month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(DateYear(date), month);
}
// ReadUserColumn gives NULL for the whole stamp when either half fails, so a good date beside an
// impossible time is not shown in the combined column.
bool RealTime(std::uint16_t time) {
    return TimeHours(time) < 24 && TimeMinutes(time) < 60 && TimeSeconds(time) < 60;
}

// Digits of a fixed-form text at [at, at + n): the number, or -1.
int DigitsAt(std::string_view text, std::size_t at, std::size_t n) {
    // Does not check the length: the caller must know that at + n is within the text. A sign or a
    // blank is no digit, so "+5" gives -1 just as "x5" does.
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        v = v * 10 + (text[i] - '0');
    }
    return v;
}

// A real calendar date of the packed range from "YYYY-MM-DD" at the start of
// the text: the date word, or 0.
std::uint16_t ParseIsoDate(std::string_view text) {
    // The length is tested first so that the fixed positions can be read. What follows the tenth
    // character is not looked at; each caller checks the total length it expects.
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') return 0;
    const int year = DigitsAt(text, 0, 4), month = DigitsAt(text, 5, 2), day = DigitsAt(text, 8, 2);
    // A part that was not all digits is -1 and fails the lower bounds here. The day's upper limit
    // has to wait for a valid month: 2023-02-29 passes this line and fails the next, 29 being more
    // than 28. Since month and day are at least 1, no accepted date packs to the 0 that means
    // refusal.
    if (year < 1980 || year > 2107 || month < 1 || month > 12 || day < 1) return 0;
    if (day > DaysInMonth(year, month)) return 0;
    return PackDate(year, month, day);
}

// An empty text counts as having no blanks, which lets an alias be emptied; an empty name is
// refused before this test.
bool HasEdgeBlanks(std::string_view text) {
    return !text.empty() && (text.front() == ' ' || text.back() == ' ');
}

// Returns 0, the failure result of the writers, so that a refusal is a single return statement.
// The reason is copied, so a message put together on the spot may be passed.
int Refuse(std::string& reason, std::string_view why) {
    reason = std::string(why);
    return 0;
}

// The integer of a value, when it is one.
const std::int64_t* IntegerOf(const ColumnValue& value) {
    return std::get_if<std::int64_t>(&value);
}

int WriteText(const UserColumn& c, const ColumnPlace& at, const ColumnValue& value,
              std::span<unsigned char> record, std::string& reason) {
    const auto* text = std::get_if<std::string>(&value);
    // NULL ends here too: a text field of the record is emptied with an empty text, not with NULL.
    if (text == nullptr) return Refuse(reason, kTextNeeded);
    std::string bytes;
    // Converted before it is measured, because the limit counts bytes of code page 437. An
    // accented e takes two bytes in UTF-8 but one in the field.
    if (!cp437::Utf8ToCp437Exact(*text, bytes)) return Refuse(reason, kNotCp437);
    // One byte is kept back for the closing zero, so a field of 25 bytes takes 24 characters.
    if (bytes.size() > at.size - 1)
        return Refuse(reason, "longer than " + std::to_string(at.size - 1) + " characters");
    if (c.field == FieldId::kName && bytes.empty()) return Refuse(reason, kNameNeeded);
    // A name or alias padded with blanks looks like another user's on every
    // screen and list, and the board does not find it when the caller logs in.
    if ((c.field == FieldId::kName || c.field == FieldId::kAlias) && HasEdgeBlanks(bytes))
        return Refuse(reason, kEdgeBlanks);
    // Comes after the checks, so the length limit of the field holds for this password too.
    // SetPassword stores it in the form the record already uses; the plain copy below would put
    // readable text where a digest is expected.
    if (c.kind == ColumnKind::kPassword && PasswordIsDigest(record)) {
        SetPassword(record, bytes);
        return 1;
    }
    // The whole field is zeroed first. Without that, "Ann" written over "Jonathan" would read back
    // as "Annathan".
    std::fill_n(record.begin() + static_cast<std::ptrdiff_t>(at.offset), at.size, 0);
    std::memcpy(record.data() + at.offset, bytes.data(), bytes.size());
    return 1;
}

int WriteNumber(const UserColumn& c, const ColumnPlace& at, std::int64_t v,
                std::span<unsigned char> record, std::string& reason) {
    // The limits come from the column table and have to fit the width of the field, because
    // WriteLittle cuts off whatever is too high.
    if (v < c.min || v > c.max)
        return Refuse(reason, "out of range (" + std::to_string(c.min) + " to " +
                                  std::to_string(c.max) + ")");
    // A negative number goes through its two's complement: -2 is stored as FE FF in a two-byte
    // field, and ReadSigned turns that back into -2.
    WriteLittle(record, at.offset, at.size, static_cast<std::uint32_t>(v));
    return 1;
}

int WriteDateTime(const ColumnPlace& at, const std::string* text, std::span<unsigned char> record,
                  std::string& reason) {
    // No text means NULL here, as WriteUserColumn has already refused numbers. Four zero bytes
    // clear the date word and the time word together, and the column then reads NULL.
    if (text == nullptr) {
        WriteLittle(record, at.offset, 4, 0);
        return 1;
    }
    const std::uint16_t date = ParseIsoDate(*text);
    // The order of the tests matters: ParseIsoDate vouches for ten characters only, so the length
    // must be known to be 19 before positions 10, 13 and 16 are read.
    if (date == 0 || text->size() != 19 || ((*text)[10] != ' ' && (*text)[10] != 'T') ||
        (*text)[13] != ':' || (*text)[16] != ':')
        return Refuse(reason, kNotDateTime);
    const int hours = DigitsAt(*text, 11, 2), minutes = DigitsAt(*text, 14, 2),
              seconds = DigitsAt(*text, 17, 2);
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59)
        return Refuse(reason, kNotDateTime);
    // The file keeps the seconds in steps of two: an odd second is stored one less.
    WriteLittle(record, at.offset, 2, date);
    // The time word follows the date word, the order in which ReadUserColumn takes the stamp
    // apart.
    WriteLittle(record, at.offset + 2, 2, PackTime(hours, minutes, seconds));
    return 1;
}

// Sets the expiry bits of one pair (0x01/0x02 or 0x04/0x08) to `bit` or none.
void SetExpiryPair(std::span<unsigned char> record, std::size_t offset, unsigned pair,
                   unsigned bit) {
    // Clearing the pair first keeps both of its bits from being set at once, while the other pair
    // in the same byte stays as it was: 0x05 with pair 0x03 and bit 0x02 becomes 0x06.
    record[offset] = static_cast<unsigned char>((record[offset] & ~pair) | bit);
}

int WriteKeys(const ColumnPlace& at, const std::string* text, std::span<unsigned char> record,
              std::string& reason) {
    std::uint32_t keys = 0;
    // Parsed into a local first, so a refused text leaves the record's keys alone. NULL is refused
    // as well; a user without keys is written as 32 dots.
    if (text == nullptr || !ParseKeysText(*text, keys)) return Refuse(reason, kNotKeys);
    WriteLittle(record, at.offset, 4, keys);
    return 1;
}

// A level: on a record of class levels any level 0-65535, access_level
// written as the board does (with its equivalent at 140); before, a level of
// the access table.
int WriteLevel(const UserColumn& c, const ColumnPlace& at, std::int64_t level,
               std::span<unsigned char> record, std::string& reason, const AccessClasses* classes) {
    if (LevelsAreClasses(record)) {
        if (level < 0 || level > kHiddenLevel) return Refuse(reason, kNotLevel3);
        // Only this field has an equivalent stored with it. Writing the level's bytes alone would
        // leave the equivalent of the old level behind, so SetUserLevel does both.
        if (c.field == FieldId::kAccessLevel) {
            if (!SetUserLevel(record, static_cast<int>(level), ClassesOr(classes)))
                return Refuse(reason, kNotLevel3);
            return 1;
        }
        WriteLittle(record, at.offset, at.size, static_cast<std::uint32_t>(level));
        return 1;
    }
    // The range is tested before the cast to int, which could otherwise fold a large number onto a
    // real level: 4294967306 would become 10.
    if (level < -32768 || level > 32767 || AccessRow(static_cast<int>(level)) < 0)
        return Refuse(reason, kNotLevel);
    WriteLittle(record, at.offset, at.size, static_cast<std::uint32_t>(level));
    return 1;
}

// Whether a column's bytes differ between two records of one length.
bool ColumnBytesDiffer(int column, std::span<const unsigned char> a,
                       std::span<const unsigned char> b) {
    const std::optional<ColumnPlace> at = PlaceOfColumn(column, a.size());
    // False here means that there is nothing to compare, not that the values are equal.
    // DiffUserRows therefore checks that the lengths match before it skips a column on this
    // answer.
    if (!at || a.size() != b.size()) return false;
    const auto from = static_cast<std::ptrdiff_t>(at->offset);
    const auto to = static_cast<std::ptrdiff_t>(at->offset + at->size);
    return !std::equal(a.begin() + from, a.begin() + to, b.begin() + from);
}

// Whether a column's value is a function of its own bytes alone (and of
// the record number, the same on both sides of a change): not the password
// (a digest is told by other bytes), the level names (the classes and the
// level equivalent) or the description (another file).
bool ReadsOnlyItsBytes(ColumnKind kind) {
    // A new kind whose value depends on anything besides its own bytes must be added here, or
    // DiffUserRows would pass over its changes.
    return kind != ColumnKind::kPassword && kind != ColumnKind::kLevelName &&
           kind != ColumnKind::kLevelLabel && kind != ColumnKind::kDescription &&
           kind != ColumnKind::kOnLine;
}

}  // namespace

static_assert(ColumnIdsFollowTheTable());

// Names are matched exactly, case included. The -1 must be caught by the caller, because the
// functions that take a column number index the table with it unchecked.
int FindUserColumn(std::string_view name) {
    for (std::size_t i = 0; i < kUserColumns.size(); ++i)
        if (kUserColumns[i].name == name) return static_cast<int>(i);
    return -1;
}

namespace {

// Every column's place in the 240-byte layout and in the 460-byte one,
// looked up once: a pass over the table reads columns of every row.
struct LayoutPlaces {
    // An empty entry means that the layout does not have the column's field.
    std::array<std::optional<ColumnPlace>, kUserColumnCount> places;
};

LayoutPlaces PlacesIn(const RecordLayout& layout) {
    LayoutPlaces out;
    for (std::size_t i = 0; i < kUserColumns.size(); ++i) {
        const UserColumn& c = kUserColumns[i];
        // These two take their values from RowExtras, not from the record. They get a blank place
        // instead of none, since ReadUserColumn returns NULL for a column without a place before
        // it looks at the kind.
        if (c.kind == ColumnKind::kRecordNumber || c.kind == ColumnKind::kOnLine) {
            out.places[i] = ColumnPlace{};
            continue;
        }
        const LayoutField* f = FindField(layout, c.field);
        if (f == nullptr) continue;
        // A column may cover just part of a field: with the field at 100, `within` 2 and width 2,
        // it is bytes 102 and 103. Width 0 takes the field's whole width. The sign always comes
        // from the field.
        out.places[i] = ColumnPlace{f->offset + c.within, c.width != 0 ? c.width : f->width,
                                    f->type == FieldType::kSigned};
    }
    return out;
}

}  // namespace

// Reading, writing and comparing all get their offsets here, so this is the one place where a
// column is checked against the record's real length. The column number itself must be valid.
std::optional<ColumnPlace> PlaceOfColumn(int column, std::size_t record_length) {
    static const LayoutPlaces v2 = PlacesIn(LayoutForLength(kRecordLengthV2));
    static const LayoutPlaces v3 = PlacesIn(LayoutForLength(kRecordLengthV3));
    // A record shorter than 240 bytes is read by the 240-byte layout, cut.
    const LayoutPlaces& layout =
        record_length == static_cast<std::size_t>(kRecordLengthV3) ? v3 : v2;
    const std::optional<ColumnPlace>& at = layout.places[static_cast<std::size_t>(column)];
    // A field that the end of the record cuts through counts as not held: four bytes at 198 end at
    // 202 and are refused in a record of 200.
    if (!at || at->offset + at->size > record_length) return std::nullopt;
    return at;
}

bool RecordHoldsColumn(int column, int record_length) {
    // A negative length is raised to 0 first; converted as it is, it would become a huge size and
    // every field would seem to fit.
    return PlaceOfColumn(column, static_cast<std::size_t>(std::max(record_length, 0))).has_value();
}

ColumnValue ReadUserColumn(int column, std::span<const unsigned char> record,
                           const RowExtras& extras) {
    const UserColumn& c = kUserColumns[static_cast<std::size_t>(column)];
    const std::optional<ColumnPlace> place = PlaceOfColumn(column, record.size());
    // A field the record does not hold reads as NULL, so rows of different record lengths can be
    // read through the same columns.
    if (!place) return std::monostate{};
    const ColumnPlace& at = *place;
    switch (c.kind) {
        case ColumnKind::kRecordNumber:
            return std::int64_t{extras.record};
        case ColumnKind::kText:
            return FieldUtf8(record, at.offset, at.size);
        case ColumnKind::kPassword:
            // A digest is not text to show, so it reads NULL. DiffUserRows has to compare the
            // bytes to notice that one was replaced.
            if (PasswordIsDigest(record)) return std::monostate{};
            return FieldUtf8(record, at.offset, at.size);
        case ColumnKind::kUnsigned:
        case ColumnKind::kHelpCode:
        case ColumnKind::kVideoCode:
        case ColumnKind::kProtocolCode:
        case ColumnKind::kFlags:
            // Codes are given as stored, even those that WriteUserColumn would refuse, so an odd
            // value in the file stays visible.
            return std::int64_t{ReadLittle(record, at.offset, at.size)};
        case ColumnKind::kSigned:
            return ReadSigned(record, at.offset, at.size);
        case ColumnKind::kLevel:
            return LevelOf(record, at);
        case ColumnKind::kLevelName:
        case ColumnKind::kLevelLabel:
            return LevelNameValue(record, at, extras, c.kind == ColumnKind::kLevelLabel);
        case ColumnKind::kStatusBit:
            return std::int64_t{(ReadLittle(record, at.offset, at.size) & c.mask) != 0 ? 1 : 0};
        case ColumnKind::kDate: {
            const auto date = static_cast<std::uint16_t>(ReadLittle(record, at.offset, 2));
            if (!RealDate(date)) return std::monostate{};
            return DateText(date);
        }
        case ColumnKind::kDateTime: {
            const auto date = static_cast<std::uint16_t>(ReadLittle(record, at.offset, 2));
            const auto time = static_cast<std::uint16_t>(ReadLittle(record, at.offset + 2, 2));
            if (!RealDate(date) || !RealTime(time)) return std::monostate{};
            return DateText(date) + " " + TimeText(time);
        }
        case ColumnKind::kExpiresBy: {
            const unsigned flags = record[at.offset];
            // With both bits of the pair set the date wins, and below the hang-up wins over the
            // demotion. Writing either column leaves at most one bit of its pair.
            if (flags & kExpireByDate) return std::string("date");
            if (flags & kExpireByTime) return std::string("time");
            return std::monostate{};
        }
        case ColumnKind::kExpiryAction: {
            const unsigned flags = record[at.offset];
            if (flags & kExpireHangUp) return std::string("hangup");
            if (flags & kExpireDemote) return std::string("demote");
            return std::monostate{};
        }
        case ColumnKind::kKeys:
            return KeysText(ReadLittle(record, at.offset, 4));
        case ColumnKind::kDescription:
            // No pointer means that the caller supplied no description, an empty optional that the
            // user has none. Both read as NULL.
            if (extras.description == nullptr || !extras.description->has_value())
                return std::monostate{};
            return cp437::Cp437ToUtf8(**extras.description);
        case ColumnKind::kOnLine:
            return std::int64_t{extras.on_line ? 1 : 0};
    }
    return std::monostate{};
}

// Checks go from the general to the particular: writable, held by the record, right type, then the
// rules of the kind. Returns 1 when the value was taken and 0 with `reason` filled when it was
// refused. A description goes to `description`, not into the record, and the caller has to store
// it.
int WriteUserColumn(int column, const ColumnValue& value, std::span<unsigned char> record,
                    std::optional<std::string>& description, std::string& reason,
                    const AccessClasses* classes) {
    const UserColumn& c = kUserColumns[static_cast<std::size_t>(column)];
    if (!c.writable) return Refuse(reason, kReadOnly);
    const std::optional<ColumnPlace> place = PlaceOfColumn(column, record.size());
    if (!place) {
        // Tells the two causes of a missing place apart: a field unknown to the 240-byte layout,
        // or one that it has but a shorter record does not reach.
        const bool added_by_version3 =
            FindField(LayoutForLength(kRecordLengthV2), c.field) == nullptr;
        return Refuse(reason, added_by_version3 ? kVersion3Only : kNotHeld);
    }
    const ColumnPlace& at = *place;
    const std::int64_t* number = IntegerOf(value);
    const auto* text = std::get_if<std::string>(&value);
    const bool is_null = std::holds_alternative<std::monostate>(value);
    // NULL is refused here for integer columns, which is what allows the cases below to use
    // *number untested. A kind that does so must have the integer type in the column table.
    if (c.type == ColumnType::kInteger && number == nullptr) return Refuse(reason, kNumberNeeded);
    // NULL gets past this line for text columns, so each text case has to deal with it before it
    // uses *text.
    if (c.type == ColumnType::kText && number != nullptr) return Refuse(reason, kTextNeeded);
    switch (c.kind) {
        case ColumnKind::kText:
        case ColumnKind::kPassword:
            return WriteText(c, at, value, record, reason);
        case ColumnKind::kUnsigned:
        case ColumnKind::kSigned:
            return WriteNumber(c, at, *number, record, reason);
        case ColumnKind::kHelpCode:
            if (!InCodeTable(kHelpTable, *number)) return Refuse(reason, kNotHelpLevel);
            record[at.offset] = static_cast<unsigned char>(*number);
            return 1;
        case ColumnKind::kVideoCode:
            if (!InCodeTable(kVideoTable, *number)) return Refuse(reason, kNotVideoMode);
            record[at.offset] = static_cast<unsigned char>(*number);
            return 1;
        case ColumnKind::kProtocolCode:
            // Numbers up to 127 are accepted without a table entry; above that only the codes
            // listed in the table are, so 128 is refused.
            if (!(*number >= 0 && *number <= 127) && !InCodeTable(kProtocolTable, *number))
                return Refuse(reason, kNotProtocol);
            record[at.offset] = static_cast<unsigned char>(*number);
            return 1;
        case ColumnKind::kLevel:
            return WriteLevel(c, at, *number, record, reason, classes);
        case ColumnKind::kFlags: {
            // WriteNumber is called for its refusal alone: the number is out of range, so it fills
            // in the reason and writes nothing.
            if (*number < c.min || *number > c.max)
                return WriteNumber(c, at, *number, record, reason);
            const std::uint32_t old = ReadLittle(record, at.offset, at.size);
            const auto wanted = static_cast<std::uint32_t>(*number);
            // Only bits inside the mask are taken from the new value; the others keep what the
            // record had. With old 0x81, mask 0x0F and a given 0x16 the result is 0x86.
            WriteLittle(record, at.offset, at.size, (old & ~c.mask) | (wanted & c.mask));
            return 1;
        }
        case ColumnKind::kStatusBit: {
            if (*number != 0 && *number != 1) return Refuse(reason, kNotZeroOne);
            const std::uint32_t old = ReadLittle(record, at.offset, at.size);
            // The flags share their bytes with other flags, so the old value is read back and only
            // the masked bit changes.
            WriteLittle(record, at.offset, at.size, *number ? old | c.mask : old & ~c.mask);
            return 1;
        }
        case ColumnKind::kDate: {
            if (is_null) {
                WriteLittle(record, at.offset, 2, 0);
                return 1;
            }
            const std::uint16_t date = ParseIsoDate(*text);
            // The length test catches what ParseIsoDate does not look at, such as a time of day
            // after the date.
            if (date == 0 || text->size() != 10) return Refuse(reason, kNotDate);
            WriteLittle(record, at.offset, 2, date);
            return 1;
        }
        case ColumnKind::kDateTime:
            return WriteDateTime(at, text, record, reason);
        case ColumnKind::kExpiresBy: {
            const unsigned pair = kExpireByDate | kExpireByTime;
            if (is_null)
                SetExpiryPair(record, at.offset, pair, 0);
            else if (*text == "date")
                SetExpiryPair(record, at.offset, pair, kExpireByDate);
            else if (*text == "time")
                SetExpiryPair(record, at.offset, pair, kExpireByTime);
            else
                return Refuse(reason, kNotExpiresBy);
            return 1;
        }
        case ColumnKind::kExpiryAction: {
            const unsigned pair = kExpireDemote | kExpireHangUp;
            if (is_null)
                SetExpiryPair(record, at.offset, pair, 0);
            else if (*text == "demote")
                SetExpiryPair(record, at.offset, pair, kExpireDemote);
            else if (*text == "hangup")
                SetExpiryPair(record, at.offset, pair, kExpireHangUp);
            else
                return Refuse(reason, kNotExpiryAction);
            return 1;
        }
        case ColumnKind::kKeys:
            return WriteKeys(at, text, record, reason);
        case ColumnKind::kDescription: {
            if (is_null) {
                description.reset();
                return 1;
            }
            std::string bytes;
            if (!cp437::Utf8ToCp437Exact(*text, bytes)) return Refuse(reason, kNotCp437);
            // Measured after the conversion, so the limit counts characters as the code page
            // stores them.
            if (bytes.size() > static_cast<std::size_t>(kMaxDescriptionLength))
                return Refuse(
                    reason, "longer than " + std::to_string(kMaxDescriptionLength) + " characters");
            // A blank text removes the description, as the storing rule does.
            if (IsBlankText(bytes))
                description.reset();
            else
                description = std::move(bytes);
            return 1;
        }
        // Listed by name in place of a default label, so that a compiler can warn when a new kind
        // has no case here.
        case ColumnKind::kRecordNumber:
        case ColumnKind::kLevelName:
        case ColumnKind::kLevelLabel:
        case ColumnKind::kOnLine:
            break;
    }
    return Refuse(reason, kReadOnly);
}

std::vector<ColumnChange> DiffUserRows(std::span<const unsigned char> before,
                                       const std::optional<std::string>& before_description,
                                       std::span<const unsigned char> after,
                                       const std::optional<std::string>& after_description,
                                       int record) {
    std::vector<ColumnChange> changes;
    // An empty `before` stands for a record that did not exist. Without two records of one length
    // the byte comparison cannot be used, and the columns are compared by value.
    const bool same_length = !before.empty() && before.size() == after.size();
    RowExtras old_extras{record, &before_description, false, nullptr};
    RowExtras new_extras{record, &after_description, false, nullptr};
    // Looks only at what is already in the list, so a stamp column must stand before its raw words
    // in the column table.
    const auto changed = [&](int col) {
        return std::any_of(changes.begin(), changes.end(),
                           [col](const ColumnChange& ch) { return ch.column == col; });
    };
    for (int col = 0; col < kUserColumnCount; ++col) {
        const UserColumn& c = kUserColumns[static_cast<std::size_t>(col)];
        const bool stamp_word = c.stamp >= 0;
        // Read-only columns are left out, as most of them only show other columns in another form.
        // The last-read number and the raw words of stamps are kept.
        if (!c.writable && col != kColLastreadNumber && !stamp_word) continue;
        // A raw word is listed only when its stamp reads the same on both
        // sides (NULL for a date that is no real one) but its bytes differ.
        if (stamp_word && changed(c.stamp)) continue;
        // Most columns read nothing but their own bytes: where those are the
        // same, so is the value, and the column is not read at all.
        if (same_length && ReadsOnlyItsBytes(c.kind) && !ColumnBytesDiffer(col, before, after))
            continue;
        // For a new record the old value is NULL throughout, so only columns that now have a value
        // are listed.
        ColumnValue was = before.empty() ? ColumnValue{} : ReadUserColumn(col, before, old_extras);
        ColumnValue now = ReadUserColumn(col, after, new_extras);
        // A digest reads NULL: a new one shows as a change of NULL to NULL.
        const bool new_digest = c.kind == ColumnKind::kPassword && !before.empty() &&
                                std::holds_alternative<std::monostate>(was) &&
                                std::holds_alternative<std::monostate>(now) &&
                                ColumnBytesDiffer(col, before, after);
        if (was != now || new_digest) changes.push_back({col, std::move(was), std::move(now)});
    }
    // Keeps column order: the raw words come after the columns they belong to.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const ColumnChange& a, const ColumnChange& b) {
                         // A raw word sorts under the number of its stamp: word column 40 with
                         // stamp 12 comes before column 13. Two words of one stamp have equal
                         // keys, and the stable sort keeps them in table order.
                         const auto place = [](int col) {
                             const int stamp = kUserColumns[static_cast<std::size_t>(col)].stamp;
                             return stamp >= 0 ? stamp : col;
                         };
                         return place(a.column) < place(b.column);
                     });
    return changes;
}

// Writes the value as an SQL literal. A quote inside a text is doubled, so O'Brien becomes
// 'O''Brien' and an empty text stays distinct from NULL.
std::string ColumnValueText(const ColumnValue& value) {
    if (const auto* n = std::get_if<std::int64_t>(&value)) return std::to_string(*n);
    if (const auto* t = std::get_if<std::string>(&value)) {
        std::string quoted = "'";
        for (char ch : *t) {
            quoted += ch;
            if (ch == '\'') quoted += '\'';
        }
        return quoted + "'";
    }
    return "NULL";
}

UserRecord UserOf(std::span<const unsigned char> bytes) {
    UserRecord user{};
    // Copies no more than both sides hold: a short record leaves zeros in the remaining fields,
    // and a longer one loses its tail. Copying also spares the bytes from having to be aligned as
    // a UserRecord.
    std::memcpy(&user, bytes.data(), std::min(bytes.size(), sizeof user));
    return user;
}

// The position in kKeyNames is the bit number in the key word. Small letters count as capitals; a
// character that names no key gives -1.
int KeyBit(char name) {
    const char upper = name >= 'a' && name <= 'z' ? static_cast<char>(name - 'a' + 'A') : name;
    const std::size_t at = kKeyNames.find(upper);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

int ParseKeysText(std::string_view text, std::uint32_t& keys) {
    if (text.size() != kKeyNames.size()) return 0;
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A name counts only in its own position, so the key named second is refused in first
        // place. The dots keep the positions, and `keys` is set only once the whole text has been
        // accepted.
        if (KeyBit(text[i]) == static_cast<int>(i))
            bits |= 1u << i;
        else if (text[i] != '.')
            return 0;
    }
    keys = bits;
    return 1;
}

// Only the letters a to z are folded, whatever the locale; other characters, accented letters
// included, must match byte for byte.
bool SameUserName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char ch) {
            return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch;
        };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

// Meant to be called after the write: it reads the value back from the record and compares it with
// what was given, so it needs no rounding rule of its own.
std::string StoredAsNote(int column, const ColumnValue& given,
                         std::span<const unsigned char> record) {
    const UserColumn& c = kUserColumns[static_cast<std::size_t>(column)];
    const auto* text = std::get_if<std::string>(&given);
    if (c.kind == ColumnKind::kPassword && text != nullptr && PasswordIsDigest(record))
        return std::string(kStoredAsDigest);
    if (c.kind != ColumnKind::kDateTime || text == nullptr || text->size() != 19) return {};
    const ColumnValue stored = ReadUserColumn(column, record, RowExtras{});
    const auto* now = std::get_if<std::string>(&stored);
    // Only the part from position 11 is compared, so a 'T' between date and time makes no
    // difference. Given 2024-05-01T10:20:31, the note is "10:20:31 -> stored as 10:20:30"; an even
    // second gives no note.
    if (now == nullptr || now->substr(11) == text->substr(11)) return {};
    return text->substr(11) + std::string(kStoredAs) + now->substr(11);
}
