// The per-version layout tables, the readers and writers by field id, the
// password digest, the merge by the record's layout, the version 3 default
// record and the refusal of a file whose records disagree in version.
#include "userbase/record_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/temp_dir.h"
#include "userbase/access_classes.h"
#include "userbase/password.h"
#include "userbase/record_file.h"
#include "userbase/user_fields.h"

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// A record of the given length with its length byte, every other byte a
// pattern, so that a write shows exactly which bytes it changed.
std::vector<unsigned char> Record(int length) {
    std::vector<unsigned char> r(static_cast<std::size_t>(length));
    // The pattern runs from 0x30 to 0x6F and starts again every 64 bytes, so no byte is zero. A
    // written zero therefore shows up as a change, and a text field has no ending zero until a
    // writer puts one there.
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<unsigned char>(0x30 + i % 64);
    // Set after the fill, which would otherwise leave a pattern value here; the layout lookup goes
    // by this byte.
    r[kLengthCodeOffset] = LengthCodeFor(length);
    return r;
}

// The offsets at which two records differ.
std::vector<std::size_t> Changed(const std::vector<unsigned char>& a,
                                 const std::vector<unsigned char>& b) {
    std::vector<std::size_t> at;
    // The bound comes from the first record, so the second must be at least as long. Offsets come
    // out in ascending order, which lets callers compare the result with a plain list.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) at.push_back(i);
    return at;
}

// Builds the offsets from the first up to but not including the second, in the form Changed
// returns them: Range(140, 142) gives 140 and 141.
std::vector<std::size_t> Range(std::size_t from, std::size_t to) {
    std::vector<std::size_t> v;
    for (std::size_t i = from; i < to; ++i) v.push_back(i);
    return v;
}

}  // namespace

// Checks that the version follows the length byte and not the size of the buffer: one 240-byte
// buffer reads as version 1 or 2 depending on that byte alone.
TEST(RecordLayout, VersionFromTheLengthByte) {
    EXPECT_EQ(LayoutOfRecord(Record(180)).version, 1);
    EXPECT_EQ(LayoutOfRecord(Record(240)).version, 2);
    EXPECT_EQ(LayoutOfRecord(Record(460)).version, 3);
    auto odd = Record(240);
    odd[kLengthCodeOffset] = 9;  // 180 bytes, as the record length rule reads it
    EXPECT_EQ(LayoutOfRecord(odd).version, 1);
    odd[kLengthCodeOffset] = 15;  // a longer layout this suite does not know
    // An unknown code is not an error here; the lookup falls back to the version 2 layout.
    EXPECT_EQ(LayoutOfRecord(odd).version, 2);
    EXPECT_EQ(kRecordLayouts[0].fields.back().name, "debit");
    // The 240 table is the record struct's, field by field.
    ASSERT_EQ(kUserFields.size(), kLayout240.size());
    // The tables stand in version order, so index 1 is version 2.
    EXPECT_EQ(FindFieldByName(kRecordLayouts[1], "description_offset")->offset, 236u);
}

// One expected row: where a field id lies in the layout for a record length. When the offset is
// -1, width and type are not compared.
struct FieldCase {
    FieldId id;
    int length;
    long offset;  // -1: the version has no such field
    std::size_t width;
    FieldType type;
};

// The same id can move and change type between versions. Bytes 140 and 141 hold the signed access
// level on 180 and 240, but the level equivalent on 460, where the access level is unsigned at
// 404. Code that used a fixed offset would change the wrong field.
TEST(RecordLayout, FieldsByVersion) {
    const FieldCase cases[] = {
        {FieldId::kAccessLevel, 180, 140, 2, FieldType::kSigned},
        {FieldId::kAccessLevel, 240, 140, 2, FieldType::kSigned},
        {FieldId::kAccessLevel, 460, 404, 2, FieldType::kUnsigned},
        {FieldId::kLevelEquivalent, 240, -1, 0, FieldType::kSigned},
        {FieldId::kLevelEquivalent, 460, 140, 2, FieldType::kSigned},
        {FieldId::kExpiryDemoteLevel, 180, -1, 0, FieldType::kSigned},
        {FieldId::kExpiryDemoteLevel, 240, 180, 2, FieldType::kSigned},
        {FieldId::kExpiryDemoteLevel, 460, 180, 2, FieldType::kUnsigned},
        {FieldId::kMessageArea, 240, 214, 10, FieldType::kText},
        {FieldId::kMessageArea, 460, 262, 64, FieldType::kText},
        {FieldId::kFileArea, 240, 224, 10, FieldType::kText},
        {FieldId::kFileArea, 460, 326, 64, FieldType::kText},
        {FieldId::kCallsToday, 240, -1, 0, FieldType::kUnsigned},
        {FieldId::kCallsToday, 460, 232, 2, FieldType::kUnsigned},
        {FieldId::kGroup, 460, 131, 2, FieldType::kUnsigned},
        {FieldId::kBirthYear, 460, 136, 2, FieldType::kUnsigned},
        {FieldId::kDataPhone, 460, 142, 19, FieldType::kText},
        {FieldId::kMessagesPosted, 460, 166, 4, FieldType::kUnsigned},
        {FieldId::kMessagesRead, 460, 170, 4, FieldType::kUnsigned},
        {FieldId::kSex, 460, 191, 1, FieldType::kUnsigned},
        {FieldId::kFirstCall, 460, 240, 4, FieldType::kStamp},
        {FieldId::kPasswordChanged, 460, 244, 4, FieldType::kStamp},
        {FieldId::kFilesUp, 460, 248, 4, FieldType::kUnsigned},
        {FieldId::kFilesDown, 460, 252, 4, FieldType::kUnsigned},
        {FieldId::kFilesDownToday, 460, 256, 4, FieldType::kSigned},
        {FieldId::kMinutesAddedToday, 460, 260, 2, FieldType::kUnsigned},
        {FieldId::kBirthDay, 460, 390, 1, FieldType::kUnsigned},
        {FieldId::kBirthMonth, 460, 391, 1, FieldType::kUnsigned},
        {FieldId::kPointsCredited, 460, 392, 4, FieldType::kUnsigned},
        {FieldId::kPointsUsed, 460, 396, 4, FieldType::kUnsigned},
        {FieldId::kLastFilesCheck, 460, 400, 4, FieldType::kStamp},
        {FieldId::kFirstCall, 240, -1, 0, FieldType::kStamp},
        {FieldId::kDescriptionOffset, 180, -1, 0, FieldType::kSigned},
        {FieldId::kDescriptionOffset, 460, 236, 4, FieldType::kSigned},
    };
    for (const FieldCase& c : cases) {
        const LayoutField* f = FindField(LayoutForLength(c.length), c.id);
        // Set before the first check, so that a failure names the field id and record length and
        // not just the shared line in the loop.
        SCOPED_TRACE(testing::Message() << "field " << int(c.id) << " on " << c.length);
        if (c.offset < 0) {
            EXPECT_EQ(f, nullptr);
            // Leaves before the pointer is used, since an absent field is reported as null.
            continue;
        }
        ASSERT_NE(f, nullptr);
        // Negative offsets have already left the loop body, so the cast cannot wrap.
        EXPECT_EQ(f->offset, static_cast<std::size_t>(c.offset));
        EXPECT_EQ(f->width, c.width);
        EXPECT_EQ(f->type, c.type);
    }
    // The fields version 3 adds, as a window or SQL columns list them.
    std::vector<std::string_view> added;
    // Names are gathered in table order, so the comparison below fixes their order as well as the
    // set.
    for (const LayoutField& f : kLayout460)
        if (AddedByVersion3(f.id)) added.push_back(f.name);
    // The access level and the two areas are missing from this list although version 3 moves them:
    // their ids exist in version 2 too.
    EXPECT_EQ(added,
              (std::vector<std::string_view>{
                  "group", "birth_year", "level_equivalent", "data_phone", "messages_posted",
                  "messages_read", "sex", "calls_today", "first_call", "password_changed",
                  "files_up", "files_down", "files_down_today", "minutes_added_today", "birth_day",
                  "birth_month", "points_credited", "points_used", "last_files_check"}));
    // Every field id a layout has appears once in it.
    for (const RecordLayout& layout : kRecordLayouts)
        for (const LayoutField& f : layout.fields)
            if (f.id != FieldId::kReserved) {
                // Comparing addresses is what finds duplicates: if two entries shared an id, the
                // lookup could return only one of them and the other would fail. Reserved entries
                // are skipped, so they may repeat.
                EXPECT_EQ(FindField(layout, f.id), &f) << f.name;
            }
}

// Each write is followed by a look at the bytes or a read back. Refused writes must report why and
// leave the record as it was.
TEST(RecordLayout, ReadersAndWritersTouchOnlyTheirField) {
    auto r = Record(460);
    const auto before = r;
    EXPECT_EQ(WriteNumber(r, FieldId::kPointsUsed, 0x01020304), FieldWrite::kWritten);
    // The four bytes written, 1 to 4, all lie below the pattern's lowest value 0x30, so each must
    // show as changed.
    EXPECT_EQ(Changed(before, r), Range(396, 400));
    EXPECT_EQ(r[396], 0x04);  // little-endian
    EXPECT_EQ(ReadNumber(r, FieldId::kPointsUsed), 0x01020304);

    EXPECT_EQ(WriteNumber(r, FieldId::kFilesDownToday, -5), FieldWrite::kWritten);
    EXPECT_EQ(ReadNumber(r, FieldId::kFilesDownToday), -5);
    // The field is one byte wide, so 255 is its highest value; 256 is refused and not cut down to
    // 0.
    EXPECT_EQ(WriteNumber(r, FieldId::kSex, 256), FieldWrite::kOutOfRange);
    // Unsigned on version 3: -1 is refused although its two bytes would be the same as those of
    // 65535, which is accepted next.
    EXPECT_EQ(WriteNumber(r, FieldId::kAccessLevel, -1), FieldWrite::kOutOfRange);
    EXPECT_EQ(WriteNumber(r, FieldId::kAccessLevel, 65535), FieldWrite::kWritten);
    EXPECT_EQ(ReadNumber(r, FieldId::kAccessLevel), 65535);
    EXPECT_EQ(WriteNumber(r, FieldId::kName, 1), FieldWrite::kWrongType);
    EXPECT_EQ(WriteText(r, FieldId::kCalls, "1"), FieldWrite::kWrongType);

    const DateStamp stamp{PackDate(2024, 2, 29), PackTime(13, 45, 30)};
    EXPECT_EQ(WriteStamp(r, FieldId::kFirstCall, stamp), FieldWrite::kWritten);
    const auto read = ReadStamp(r, FieldId::kFirstCall);
    // Stops the test before the empty result of a failed read could be dereferenced.
    ASSERT_TRUE(read);
    EXPECT_EQ(read->date, stamp.date);
    EXPECT_EQ(read->time, stamp.time);

    auto v2 = Record(240);
    const auto v2_before = v2;
    EXPECT_EQ(WriteNumber(v2, FieldId::kFirstCall, 1), FieldWrite::kNoSuchField);
    EXPECT_EQ(WriteText(v2, FieldId::kDataPhone, "x"), FieldWrite::kNoSuchField);
    EXPECT_FALSE(ReadNumber(v2, FieldId::kCallsToday));
    // Compares the whole record, so a refused write that still changed a byte would fail here.
    EXPECT_EQ(v2, v2_before);
    EXPECT_EQ(WriteNumber(v2, FieldId::kAccessLevel, -2), FieldWrite::kWritten);
    EXPECT_EQ(ReadNumber(v2, FieldId::kAccessLevel), -2);
    // Signed on version 2, where two bytes end at 32767; the version 3 record above took 65535 in
    // the same field.
    EXPECT_EQ(WriteNumber(v2, FieldId::kAccessLevel, 40000), FieldWrite::kOutOfRange);

    // A span that ends before the field (a 460-byte length byte in a short buffer).
    std::vector<unsigned char> short_buffer(r.begin(), r.begin() + 300);
    // The length byte still selects the 460 layout, but the level at 404 lies past the 300 bytes
    // given. The reader returns nothing, and the writer reports the field as missing without going
    // past the end.
    EXPECT_FALSE(ReadNumber(short_buffer, FieldId::kAccessLevel));
    EXPECT_EQ(WriteNumber(short_buffer, FieldId::kAccessLevel, 1), FieldWrite::kNoSuchField);
}

// Version 3 keeps the areas at 262 and 326, 64 bytes each, so writes may touch 262 to 389 only.
// The version 2 places at 214 to 233 must keep their pattern.
TEST(RecordLayout, AreasOnVersion3NeverTouchTheOldAreaBytes) {
    auto r = Record(460);
    const auto before = r;
    const std::string long_name(70, 'M');
    EXPECT_EQ(WriteText(r, FieldId::kMessageArea, long_name), FieldWrite::kWritten);
    EXPECT_EQ(WriteText(r, FieldId::kFileArea, "files.dl"), FieldWrite::kWritten);
    for (std::size_t at : Changed(before, r)) EXPECT_TRUE(at >= 262 && at < 390) << at;
    EXPECT_EQ(ReadText(r, FieldId::kMessageArea), std::string(63, 'M'));  // 63 and a zero
    // The last byte of the field, 262 + 63, is kept for the ending zero even when the text is too
    // long.
    EXPECT_EQ(r[325], 0);
    EXPECT_EQ(ReadText(r, FieldId::kFileArea), "files.dl");

    auto v2 = Record(240);
    EXPECT_EQ(WriteText(v2, FieldId::kMessageArea, "general.msg"), FieldWrite::kWritten);
    // The field has 10 bytes, so 9 of the 11 characters fit and the zero lands at 214 + 9 = 223.
    EXPECT_EQ(ReadText(v2, FieldId::kMessageArea), "general.m");
    EXPECT_EQ(v2[223], 0);
}

// On version 3 one call has to keep two fields in step: the level itself at 404 and its class's
// equivalent at 140.
TEST(RecordLayout, SetUserLevelOnVersion3WritesTheLevelAndItsEquivalentOnly) {
    const AccessClasses classes;
    auto r = Record(460);
    const auto before = r;
    ASSERT_EQ(SetUserLevel(r, 35, classes), 1);  // Normal's class
    // Level 35 is stored as 0x23 and 0, the equivalent as 2 and 0. All are below the pattern's
    // range, so the four offsets are certain to appear.
    EXPECT_EQ(Changed(before, r), (std::vector<std::size_t>{140, 141, 404, 405}));
    EXPECT_EQ(UserLevel(r), 35);
    EXPECT_EQ(ReadNumber(r, FieldId::kLevelEquivalent), 2);
    // The settings row comes from the equivalent 2, not from the level 35.
    EXPECT_EQ(RecordSettingRow(r, classes), AccessRow(2));

    ASSERT_EQ(SetUserLevel(r, 65535, classes), 1);
    EXPECT_EQ(ReadNumber(r, FieldId::kLevelEquivalent), 11);
    // 70000 does not fit two unsigned bytes. The call returns 0 and the earlier level stays, as
    // the next line checks.
    EXPECT_EQ(SetUserLevel(r, 70000, classes), 0);
    EXPECT_EQ(UserLevel(r), 65535);

    auto v2 = Record(240);
    const auto v2_before = v2;
    ASSERT_EQ(SetUserLevel(v2, 8, classes), 1);
    EXPECT_EQ(Changed(v2_before, v2), Range(140, 142));
    EXPECT_EQ(UserLevel(v2), 8);
    // Version 2 has no equivalent field, so the level itself picks the row.
    EXPECT_EQ(RecordSettingRow(v2, classes), AccessRow(8));
}

// The digest bit in flags1 decides how version 3 password bytes are read, and SetPassword follows
// the form the record already has.
TEST(RecordLayout, PasswordDigestAndText) {
    auto r = Record(460);
    r[offsetof(UserRecord, flags1)] = kFlags1PasswordDigest;
    EXPECT_TRUE(PasswordIsDigest(r));
    EXPECT_FALSE(PasswordText(r));
    // Text written over a digest would be taken for a digest later, so the plain text writer
    // refuses and SetPassword has to be used.
    EXPECT_EQ(WriteText(r, FieldId::kPassword, "plain"), FieldWrite::kWrongType);
    SetPassword(r, "Open SESAME");
    // printf %s 'open sesame' | md5sum
    const unsigned char expected[16] = {0x54, 0xef, 0x36, 0xec, 0x71, 0x20, 0x1f, 0xdf,
                                        0x9d, 0x14, 0x23, 0xfd, 0x26, 0xf9, 0x7f, 0x6b};
    // The expected digest is that of the lower-case text, so letter case is folded before hashing.
    // The 16 bytes fill 112 to 127.
    EXPECT_TRUE(std::equal(expected, expected + 16, r.begin() + 112));
    EXPECT_EQ(r[offsetof(UserRecord, flags1)], kFlags1PasswordDigest) << "the bit stays";

    auto text_user = Record(460);
    text_user[offsetof(UserRecord, flags1)] = 0;
    SetPassword(text_user, "Open Sesame");
    // A password kept as text is stored with its case unchanged, unlike one that is hashed.
    EXPECT_EQ(PasswordText(text_user), "Open Sesame");

    // The bit on a 240-byte record means nothing: the password is text, the bit kept.
    auto v2 = Record(240);
    v2[offsetof(UserRecord, flags1)] = kFlags1PasswordDigest | 0x01;
    EXPECT_FALSE(PasswordIsDigest(v2));
    SetPassword(v2, "a very long password indeed");
    // Cut to the first 15 characters.
    EXPECT_EQ(PasswordText(v2), "a very long pas");
    EXPECT_EQ(v2[offsetof(UserRecord, flags1)], kFlags1PasswordDigest | 0x01);
}

// A three-way merge: base is the record as first read, edited and disk are two later states of it.
// A side's change is found by comparing it with base.
TEST(RecordLayout, MergeOnVersion3GoesFieldByField) {
    // The edit changed the level and the points; the board meanwhile changed
    // calls today and the files uploaded: both sides survive.
    const auto base = Record(460);
    auto edited = base;
    auto disk = base;
    // WriteNumber changes the level alone and leaves the equivalent at 140 as it was, which keeps
    // the byte count at the end exact.
    WriteNumber(edited, FieldId::kAccessLevel, 90);
    WriteNumber(edited, FieldId::kPointsCredited, 7);
    WriteNumber(disk, FieldId::kCallsToday, 3);
    WriteNumber(disk, FieldId::kFilesUp, 12);
    std::vector<unsigned char> out(460);
    MergeEditedRecord(base, edited, disk, out);
    EXPECT_EQ(ReadNumber(out, FieldId::kAccessLevel), 90);
    EXPECT_EQ(ReadNumber(out, FieldId::kPointsCredited), 7);
    EXPECT_EQ(ReadNumber(out, FieldId::kCallsToday), 3);
    EXPECT_EQ(ReadNumber(out, FieldId::kFilesUp), 12);
    // The widths of level, points, calls and files, 12 bytes in all. A larger count would mean the
    // merge touched a field neither side changed.
    EXPECT_EQ(Changed(base, out).size(), 2u + 4u + 2u + 4u);
}

// ---- The record file --------------------------------------------------------

class VersionFile : public ::testing::Test {
  protected:
    // Returns -1 when the file cannot be opened, otherwise the header result: 1 for a usable file,
    // 0 for a refused one. The bytes are written first, so the header is read from them.
    int Open(const std::vector<unsigned char>& bytes) {
        WriteFileBytes(dir / "USER.BBS", bytes);
        files.DefineRecordFile(0, dir.dir(), "USER.BBS");
        if (!files.OpenRecordFile(0, 2, 0)) return -1;
        return files.ReadHeader(0);
    }
    // Joins whole records end to end. Tests make an odd record by changing its length byte
    // afterwards, which keeps every record at its place and the file size unchanged.
    static std::vector<unsigned char> File(std::initializer_list<int> lengths) {
        std::vector<unsigned char> bytes;
        for (int length : lengths) {
            const auto r = Record(length);
            bytes.insert(bytes.end(), r.begin(), r.end());
        }
        return bytes;
    }
    // Declared before the table, so it is destroyed after it.
    TempDir dir;
    RecordFileTable files;
};

TEST_F(VersionFile, RecordsOfAnotherVersionAreRefused) {
    // The expected header result and the zero-based number of the odd record, or -1 when there is
    // none.
    struct Case {
        std::vector<unsigned char> bytes;
        int header;
        long other;
    };
    auto v3_then_v2 = File({460, 460});
    v3_then_v2[460 + kLengthCodeOffset] = kLengthCodeV2;
    auto v2_then_v3 = File({240, 240, 240});
    // The third record starts at 2 * 240 = 480.
    v2_then_v3[480 + kLengthCodeOffset] = kLengthCodeV3;
    auto unknown_byte = File({460, 460});
    unknown_byte[460 + kLengthCodeOffset] = 0x20;  // names no version: not a version of its own
    auto v1_codes = File({240, 240});              // 480 bytes read as 180-byte records ...
    v1_codes[kLengthCodeOffset] = 9;               // ... by the first record's 9; a 0 agrees
    // Read as version 1, the second record starts at 180, so its length byte is looked for there.
    // The 480 bytes hold two such records with 120 left over.
    v1_codes[180 + kLengthCodeOffset] = 0;
    const Case cases[] = {
        {File({460, 460, 460}), 1, -1}, {v3_then_v2, 0, 1}, {v2_then_v3, 0, 2},
        {unknown_byte, 1, -1},          {v1_codes, 1, -1},
    };
    for (const Case& c : cases) {
        // A new table for each case, so an odd record noted for one file cannot carry over to the
        // next.
        RecordFileTable fresh;
        WriteFileBytes(dir / "USER.BBS", c.bytes);
        fresh.DefineRecordFile(0, dir.dir(), "USER.BBS");
        ASSERT_EQ(fresh.OpenRecordFile(0, 2, 0), 1);
        EXPECT_EQ(fresh.ReadHeader(0), c.header);
        EXPECT_EQ(fresh.slot(0).other_version_record, c.other);
        // Every record looked at: the same answer where the odd one is last.
        EXPECT_EQ(fresh.ReadHeader(0, RecordFileTable::kCheckEveryRecord), c.header);
        EXPECT_EQ(fresh.slot(0).other_version_record, c.other);
    }
    // A file of many blocks whose one odd record sits in a later block.
    constexpr int kMany = 400;  // 184000 bytes: three blocks of whole records
    std::vector<unsigned char> many;
    for (int i = 0; i < kMany; ++i) {
        const auto r = Record(460);
        many.insert(many.end(), r.begin(), r.end());
    }
    // Record 301 starts at 301 * 460 = 138460, away from both ends of the file.
    many[static_cast<std::size_t>(301) * 460 + kLengthCodeOffset] = kLengthCodeV2;
    EXPECT_EQ(Open(many), 1) << "the ends agree";
    // The plain header check compares the first and last record and accepted this file; only the
    // full check reaches record 301.
    EXPECT_EQ(files.ReadHeader(0, RecordFileTable::kCheckEveryRecord), 0);
    EXPECT_EQ(files.slot(0).other_version_record, 301);
    RecordFile refused;
    refused.directory = "/bbs/";
    refused.file_name = "USER.BBS";
    EXPECT_EQ(OtherVersionMessage(refused), "");
    // The stored number counts from 0 and the message from 1, so 1 is shown as record 2.
    refused.other_version_record = 1;
    EXPECT_EQ(OtherVersionMessage(refused),
              "/bbs/USER.BBS: record 2 is of another version than the first record; the file "
              "is not used");
}

// The plain header check lets this file through, so each way of reading has to refuse the odd
// record by itself.
TEST_F(VersionFile, ARecordOfAnotherVersionInsideIsRefusedWhenRead) {
    auto bytes = File({460, 460, 460, 460});
    bytes[460 + kLengthCodeOffset] = kLengthCodeV2;  // a version 2 program wrote record 1
    ASSERT_EQ(Open(bytes), 1) << "first and last agree";
    RecordBuffer r(460);
    EXPECT_EQ(files.ReadRecord(0, 0, r), 1);
    EXPECT_EQ(files.ReadRecord(0, 1, r), 0);
    EXPECT_EQ(files.slot(0).other_version_record, 1);
    EXPECT_EQ(files.ReadRecordNow(0, 1, r), 0);
    std::vector<unsigned char> block(4 * 460);
    // One odd record refuses the whole block, even though records 0, 2 and 3 are of the right
    // version.
    EXPECT_EQ(files.ReadPhysicalRecords(0, 0, 4, block), 0);
    // A view of the whole file holds the odd record in its middle.
    files.slot(0).other_version_record = -1;
    files.SetBuffering(0, 1);
    EXPECT_TRUE(files.ViewPhysicalRecords(0, 0, 4).empty());
    EXPECT_EQ(files.slot(0).other_version_record, 1);
    // Records 2 and 3 lie after the odd one, so the refusal belongs to the range asked for and not
    // to the whole file.
    EXPECT_EQ(files.ViewPhysicalRecords(0, 2, 2).size(), 2u * 460u) << "past it the view serves";
    // Looked for at open: the header names it before anything is read.
    RecordFileTable checked;
    checked.DefineRecordFile(0, dir.dir(), "USER.BBS");
    ASSERT_EQ(checked.OpenRecordFile(0, 1, 0), 1);
    EXPECT_EQ(checked.ReadHeader(0, RecordFileTable::kCheckEveryRecord), 0);
    EXPECT_EQ(checked.slot(0).other_version_record, 1);

    // A run that changes every record changes none from the odd one on.
    std::vector<int> places;
    int given = 0;
    const int result = files.UpdateRecordRun(
        0, 0, 4, block,
        [&](std::span<unsigned char> run, std::vector<int>& changed) {
            // Counts the records really handed over, which may be fewer than the four asked for.
            given = static_cast<int>(run.size() / 460);
            for (int i = 0; i < given; ++i) {
                run[static_cast<std::size_t>(i) * 460] = 'X';
                changed.push_back(i);
            }
        },
        places);
    // A result of 0 does not mean that nothing was written: record 0 came before the odd one and
    // its change is in the file, as the checks below show.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(given, 1);
    const auto on_disk = ReadFileBytes(dir / "USER.BBS");
    EXPECT_EQ(on_disk[0], 'X');
    // Every record begins with the pattern's first byte 0x30, so an 'X' here or at 920 would show
    // that the run went on past record 0.
    EXPECT_EQ(on_disk[460], bytes[460]);
    EXPECT_EQ(on_disk[920], bytes[920]);
}

TEST_F(VersionFile, DefaultRecordOnVersion3) {
    // The one record in the file sets the version, and the default record is then built to that
    // length.
    ASSERT_EQ(Open(File({460})), 1);
    RecordBuffer r;
    files.BuildDefaultRecord(0, r);
    // Checked before the byte ranges below are walked, since they reach up to offset 234.
    ASSERT_EQ(r.size(), 460u);
    const auto bytes = r.bytes();
    EXPECT_EQ(bytes[kLengthCodeOffset], kLengthCodeV3);
    EXPECT_EQ(ReadText(bytes, FieldId::kMessageArea), "1");
    EXPECT_EQ(ReadText(bytes, FieldId::kFileArea), "1");
    // The version 2 area places are zero on version 3, while the "1" stands in the longer fields
    // at 262 and 326.
    EXPECT_TRUE(
        std::all_of(bytes.begin() + 214, bytes.begin() + 234, [](auto b) { return b == 0; }));
    EXPECT_EQ(UserLevel(bytes), 10);  // Demoted: the class of version 2's Disgrace
    EXPECT_EQ(ReadNumber(bytes, FieldId::kLevelEquivalent), 0);
    EXPECT_EQ(ReadText(bytes, FieldId::kName), "Record created by Tarvo");
    EXPECT_EQ(bytes[offsetof(UserRecord, help_level)], 6);

    AccessClasses custom;
    std::string error;
    ASSERT_EQ(custom.Parse("Access Low\nLevel 5\nOldPriv 0\nEnd Access\n", error), 1) << error;
    // With classes passed in, the level comes from the class whose OldPriv is 0, here 5 in place
    // of the built-in 10.
    files.BuildDefaultRecord(0, r, &custom);
    EXPECT_EQ(UserLevel(r.bytes()), 5);
    ASSERT_EQ(files.AppendRecord(0, r), 1);
    // The original record and the appended one, 2 * 460 bytes.
    EXPECT_EQ(ReadFileBytes(dir / "USER.BBS").size(), 920u);
}
