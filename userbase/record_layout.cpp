// Field look-ups in the per-version layout tables, the little-endian readers
// and writers over a record's bytes, the password digest, and the check that
// records agree in version.
#include "userbase/record_layout.h"

#include <algorithm>
#include <cstring>

const RecordLayout& LayoutForLength(int record_length) {
    if (record_length == kRecordLengthV3) return kRecordLayouts[2];
    if (record_length < kRecordLengthV2) return kRecordLayouts[0];
    return kRecordLayouts[1];
}

int RecordLengthOf(std::span<const unsigned char> record) {
    if (record.size() <= kLengthCodeOffset) return kRecordLengthV2;
    return RecordLengthFromCode(record[kLengthCodeOffset]);
}

const RecordLayout& LayoutOfRecord(std::span<const unsigned char> record) {
    return LayoutForLength(RecordLengthOf(record));
}

const LayoutField* FindField(const RecordLayout& layout, FieldId id) {
    if (id == FieldId::kReserved) return nullptr;
    for (const LayoutField& f : layout.fields)
        if (f.id == id) return &f;
    return nullptr;
}

bool AddedByVersion3(FieldId id) {
    return FindField(kRecordLayouts[2], id) != nullptr &&
           FindField(kRecordLayouts[1], id) == nullptr;
}

const LayoutField* FindFieldByName(const RecordLayout& layout, std::string_view name) {
    for (const LayoutField& f : layout.fields)
        if (f.name == name) return &f;
    return nullptr;
}

namespace {

// The record's field with this id, when its bytes lie inside the span.
const LayoutField* FieldIn(std::span<const unsigned char> record, FieldId id) {
    const LayoutField* f = FindField(LayoutOfRecord(record), id);
    if (f == nullptr || f->offset + f->width > record.size()) return nullptr;
    return f;
}

bool IsNumber(FieldType type) {
    return type == FieldType::kUnsigned || type == FieldType::kSigned || type == FieldType::kDate ||
           type == FieldType::kStamp;
}

// Bytes of the field that hold the number: a date is the first word.
std::size_t NumberWidth(const LayoutField& f) {
    return f.type == FieldType::kDate ? 2 : f.width;
}

std::uint64_t LoadLittleEndian(const unsigned char* p, std::size_t width) {
    std::uint64_t v = 0;
    for (std::size_t i = width; i-- > 0;) v = (v << 8) | p[i];
    return v;
}

void StoreLittleEndian(unsigned char* p, std::size_t width, std::uint64_t v) {
    for (std::size_t i = 0; i < width; ++i, v >>= 8) p[i] = static_cast<unsigned char>(v & 0xFF);
}

}  // namespace

std::optional<std::int64_t> ReadNumber(std::span<const unsigned char> record, FieldId id) {
    const LayoutField* f = FieldIn(record, id);
    if (f == nullptr || !IsNumber(f->type)) return std::nullopt;
    const std::size_t width = NumberWidth(*f);
    const std::uint64_t raw = LoadLittleEndian(record.data() + f->offset, width);
    if (f->type == FieldType::kSigned) {
        const std::uint64_t sign = std::uint64_t{1} << (8 * width - 1);
        return static_cast<std::int64_t>(raw ^ sign) - static_cast<std::int64_t>(sign);
    }
    return static_cast<std::int64_t>(raw);
}

std::optional<DateStamp> ReadStamp(std::span<const unsigned char> record, FieldId id) {
    const LayoutField* f = FieldIn(record, id);
    if (f == nullptr || (f->type != FieldType::kStamp && f->type != FieldType::kDate))
        return std::nullopt;
    const unsigned char* p = record.data() + f->offset;
    DateStamp stamp{static_cast<std::uint16_t>(LoadLittleEndian(p, 2)), 0};
    if (f->type == FieldType::kStamp)
        stamp.time = static_cast<std::uint16_t>(LoadLittleEndian(p + 2, 2));
    return stamp;
}

std::optional<std::string> ReadText(std::span<const unsigned char> record, FieldId id) {
    const LayoutField* f = FieldIn(record, id);
    if (f == nullptr || f->type != FieldType::kText) return std::nullopt;
    if (id == FieldId::kPassword && PasswordIsDigest(record)) return std::nullopt;
    const char* p = reinterpret_cast<const char*>(record.data() + f->offset);
    return std::string(p, strnlen(p, f->width));
}

std::optional<std::span<const unsigned char>> FieldBytes(std::span<const unsigned char> record,
                                                         FieldId id) {
    const LayoutField* f = FieldIn(record, id);
    if (f == nullptr) return std::nullopt;
    return record.subspan(f->offset, f->width);
}

FieldWrite WriteNumber(std::span<unsigned char> record, FieldId id, std::int64_t value) {
    const LayoutField* f = FieldIn(record, id);
    if (f == nullptr) return FieldWrite::kNoSuchField;
    if (!IsNumber(f->type)) return FieldWrite::kWrongType;
    const std::size_t width = NumberWidth(*f);
    const std::int64_t span = std::int64_t{1} << (8 * width);
    const std::int64_t low = f->type == FieldType::kSigned ? -(span / 2) : 0;
    const std::int64_t high = f->type == FieldType::kSigned ? span / 2 - 1 : span - 1;
    if (value < low || value > high) return FieldWrite::kOutOfRange;
    StoreLittleEndian(record.data() + f->offset, width, static_cast<std::uint64_t>(value));
    return FieldWrite::kWritten;
}

FieldWrite WriteStamp(std::span<unsigned char> record, FieldId id, DateStamp stamp) {
    const LayoutField* f = FieldIn(record, id);
    if (f == nullptr) return FieldWrite::kNoSuchField;
    if (f->type != FieldType::kStamp && f->type != FieldType::kDate) return FieldWrite::kWrongType;
    unsigned char* p = record.data() + f->offset;
    StoreLittleEndian(p, 2, stamp.date);
    if (f->type == FieldType::kStamp) StoreLittleEndian(p + 2, 2, stamp.time);
    return FieldWrite::kWritten;
}

FieldWrite WriteText(std::span<unsigned char> record, FieldId id, std::string_view text) {
    const LayoutField* f = FieldIn(record, id);
    if (f == nullptr) return FieldWrite::kNoSuchField;
    // A digest is not text: SetPassword stores a new password for such a user.
    if (f->type != FieldType::kText || (id == FieldId::kPassword && PasswordIsDigest(record)))
        return FieldWrite::kWrongType;
    const std::size_t n = std::min(text.size(), f->width - 1);
    unsigned char* p = record.data() + f->offset;
    std::memcpy(p, text.data(), n);
    std::fill(p + n, p + f->width, 0);
    return FieldWrite::kWritten;
}

bool PasswordIsDigest(std::span<const unsigned char> record) {
    return record.size() >= static_cast<std::size_t>(kRecordLengthV3) &&
           LayoutOfRecord(record).version == 3 &&
           (record[offsetof(UserRecord, flags1)] & kFlags1PasswordDigest) != 0;
}

long FirstRecordOfOtherVersion(std::span<const unsigned char> records, int record_length) {
    if (record_length <= static_cast<int>(kLengthCodeOffset)) return -1;
    // One bit per length byte below 32 that names another version: a single
    // test per record (the check runs on every record a pass reads).
    std::uint32_t other = 0;
    for (const std::uint8_t code : {kLengthCodeV1, kLengthCodeV2, kLengthCodeV3})
        if (IsOtherVersionCode(code, record_length)) other |= std::uint32_t{1} << code;
    const auto step = static_cast<std::size_t>(record_length);
    const std::size_t whole = records.size() / step;
    for (std::size_t i = 0, at = kLengthCodeOffset; i < whole; ++i, at += step) {
        const unsigned char code = records[at];
        if (code < 32 && ((other >> code) & 1u) != 0) return static_cast<long>(i);
    }
    return -1;
}
