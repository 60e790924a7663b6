// The users table's columns read from built records (code page 437 texts,
// dates, keys, flags, descriptions, the caller on line, 180- and 460-byte
// records) and every writable column written and refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "codepage/cp437.h"
#include "operations/config_record.h"
#include "query_fixture.h"
#include "userbase/descriptions.h"

namespace querytest {
namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;
namespace fs = std::filesystem;

std::string Cp437(std::string_view utf8) {
    return cp437::Utf8ToCp437(utf8);
}

// Record 1 holds a value of every kind; record 0 is a plain sysop.
UserRecord Sample(UserRecord& u) {
    SetField(u.name, Cp437("Jyväskylä Ärrä"));
    // Byte 01 is a control character in ASCII but a visible sign in code page 437, so the city
    // column is expected to begin with ☺.
    SetField(u.city, "\x01 City");
    SetField(u.alias, "Al");
    SetField(u.phone, "555-1234");
    SetField(u.password, "Secret");
    u.calls = 65535;
    u.nulls = 3;
    u.minutes_today = 120;
    u.screen_width = 80;
    u.screen_length = 25;
    u.credit = 500;
    u.debit = 7;
    // A write allows languages 0 to 7 only. The 9 shows that reading gives the stored number
    // without applying that range.
    u.language = 9;
    u.compressor = 3;
    u.help_level = 32;
    u.video_mode = 1;
    u.protocol = 5;
    u.access_level = -2;
    u.expiry_demote_level = 1;
    // More bits are set than the columns may change. Writing 0 to both columns later clears 0x3F
    // here and 0x10 in flags2, and the other bits must remain.
    u.flags1 = 0xFF;
    u.flags2 = 0x1234;
    u.status_flags = kStatusDeleted | kStatusPermanent;
    u.expiry_date.date = PackDate(2024, 2, 29);
    u.expiry_date.time = 0x1111;
    u.expiry_minutes = -5;
    // The four low bits are set together, and the columns are expected to read 'date' and 'hangup'
    // from them. The write cases start from this value when they change one pair and check that
    // the other stays.
    u.expiry_flags = 0x0F;
    u.last_call.date = PackDate(2023, 7, 4);
    // The file holds seconds in steps of two, so an even number is used to read back exactly.
    u.last_call.time = PackTime(13, 45, 58);
    // Bits 0 and 8 are set. The first eight places of the keys text are the digits 1 to 8 and A
    // follows them, so the column shows '1' in the first place, 'A' in the ninth and dots
    // elsewhere.
    u.keys = 0x101;
    u.upload_kb = -1;
    u.download_kb = 2147483647;
    SetField(u.message_area, "MUUTA");
    SetField(u.file_area, "FILES");
    return u;
}

struct ColumnsTest : ::testing::Test {
    TempDir dir;

    // Records 0 to 4: 0 a sysop; 1 the sample with a description; 2 a date
    // outside the calendar and an offset past USER.EXT; 3 an offset into
    // record 1's description; 4 a negative offset.
    void Build(int length = 240) {
        // The description is added before the records are built, because records 1 and 3 need the
        // offset it is given. The 11 is record 1's lastread number, which ties the text to that
        // user.
        DescriptionsFile ext(DescriptionVariant::kAddition);
        ASSERT_EQ(ext.OpenDescriptions(dir.dir()), 1);
        const std::int32_t offset = ext.AddDescription(Cp437("Pays by mail; ÄÖ"), 11);
        // A failed ASSERT in a helper returns from the helper only; the test that called Build
        // goes on, and the USER.BBS it needs has not been written.
        ASSERT_NE(offset, 0);
        ext.CloseDescriptions();
        std::vector<Bytes> records{
            MakeRecord(
                "Sysop", 10, [](UserRecord& u) { u.access_level = 10; }, length),
            MakeRecord(
                "", 11,
                [&](UserRecord& u) {
                    Sample(u);
                    u.description_offset = offset;
                },
                length),
            MakeRecord(
                "Odd Date", 12,
                [](UserRecord& u) {
                    // Month 13 with day 0 still packs into a word. The date column must then give
                    // NULL while expiry_date_word gives the packed number. Level 9, set next,
                    // likewise has no row in the privilege table.
                    u.expiry_date.date = PackDate(2010, 13, 0);
                    u.access_level = 9;
                    u.description_offset = 99999;
                },
                length),
            MakeRecord(
                "Foreign", 13, [&](UserRecord& u) { u.description_offset = offset; }, length),
            MakeRecord(
                "Negative", 14, [](UserRecord& u) { u.description_offset = -7; }, length),
        };
        WriteFileBytes(dir / "USER.BBS", Join(records));
        // Record 1's user is on line on task 3.
        WriteFileBytes(dir / "ACTIVE03.BBS", {});
        // Only the first 180 bytes are copied, so this works for the 180-byte records of
        // Build(180) as well as for longer ones. Together with the empty ACTIVE03.BBS it makes
        // on_line 1 for record 1 and 0 for the other four.
        WriteFileBytes(dir / "LASTUS03.BBS", Bytes(records[1].begin(), records[1].begin() + 180));
    }
};

struct Expected {
    std::string column;
    std::string value;  // as text, NULL for NULL
};

TEST_F(ColumnsTest, EveryColumnReadsTheRecordAsStored) {
    Build();
    Connection c(dir.dir());
    ASSERT_TRUE(c.created()) << c.error();
    const std::vector<Expected> cases{
        {"record", "1"},
        {"rowid", "1"},
        {"name", "Jyväskylä Ärrä"},
        {"city", "☺ City"},
        {"alias", "Al"},
        {"phone", "555-1234"},
        {"password", "Secret"},
        {"lastread_number", "11"},
        {"calls", "65535"},
        {"nulls", "3"},
        {"minutes_today", "120"},
        {"screen_width", "80"},
        {"screen_length", "25"},
        {"credit", "500"},
        {"debit", "7"},
        {"language", "9"},
        {"compressor", "3"},
        {"help_level", "32"},
        {"video_mode", "1"},
        {"protocol", "5"},
        {"access_level", "-2"},
        {"expiry_demote_level", "1"},
        {"level_name", "Twit"},
        {"flags1", "255"},
        {"flags2", "4660"},
        {"deleted", "1"},
        {"permanent", "1"},
        {"expiry_date", "2024-02-29"},
        {"expiry_minutes", "-5"},
        {"expires_by", "date"},
        {"expiry_action", "hangup"},
        {"last_call", "2023-07-04 13:45:58"},
        {"keys", "1.......A......................."},
        {"upload_kb", "-1"},
        {"download_kb", "2147483647"},
        {"download_kb_today", "0"},
        {"message_area", "MUUTA"},
        {"file_area", "FILES"},
        {"description", "Pays by mail; ÄÖ"},
        {"on_line", "1"},
        {"level_label", "Security Level"},
        {"last_call_date_word", std::to_string(PackDate(2023, 7, 4))},
        {"last_call_time_word", std::to_string(PackTime(13, 45, 58))},
        {"expiry_date_word", std::to_string(PackDate(2024, 2, 29))},
        // The fields version 3 adds are NULL on a version 2 record.
        {"level_equivalent", "NULL"},
        {"user_group", "NULL"},
        {"birth_year", "NULL"},
        {"birth_month", "NULL"},
        {"birth_day", "NULL"},
        {"sex", "NULL"},
        {"data_phone", "NULL"},
        {"messages_posted", "NULL"},
        {"messages_read", "NULL"},
        {"calls_today", "NULL"},
        {"first_call", "NULL"},
        {"password_changed", "NULL"},
        {"files_up", "NULL"},
        {"files_down", "NULL"},
        {"files_down_today", "NULL"},
        {"minutes_added_today", "NULL"},
        {"points_credited", "NULL"},
        {"points_used", "NULL"},
        {"last_files_check", "NULL"},
    };
    // One query for each column, so that a failure names the column and the remaining ones are
    // still checked.
    for (const Expected& e : cases)
        EXPECT_EQ(c.One("SELECT " + e.column + " FROM users WHERE record = 1"), e.value)
            << e.column;
    // The offset depends on where AddDescription placed the text, so the test asks only that it is
    // not 0.
    EXPECT_NE(c.One("SELECT description_offset FROM users WHERE record = 1"), "0");
    // Every column of the table has a case (the offset's value is the file's).
    for (const UserColumn& col : kUserColumns) {
        // This looks for the table's column among the cases above, so a column newly added to
        // kUserColumns fails the test until it gets an expected value.
        const bool listed = std::any_of(cases.begin(), cases.end(),
                                        [&](const Expected& e) { return e.column == col.name; });
        EXPECT_TRUE(listed || col.name == "description_offset") << col.name;
    }
}

TEST_F(ColumnsTest, OddValuesAndDamagedOffsets) {
    Build();
    Connection c(dir.dir());
    ASSERT_TRUE(c.created()) << c.error();
    const std::vector<std::pair<std::string, std::string>> cases{
        // A date outside the calendar is no date; its word stays readable.
        {"SELECT expiry_date, expiry_date_word FROM users WHERE record = 2",
         "NULL|" + std::to_string(PackDate(2010, 13, 0))},
        // No row of the privilege table: no label.
        {"SELECT level_name, level_label FROM users WHERE record = 2", "NULL|NULL"},
        // No date set, no expiry bits: NULL.
        {"SELECT expiry_date, expires_by, expiry_action, last_call FROM users WHERE record = 0",
         "NULL|NULL|NULL|NULL"},
        // Offsets past the file, into another user's text, negative: no description.
        {"SELECT description, description_offset FROM users WHERE record = 2", "NULL|99999"},
        {"SELECT description FROM users WHERE record = 3", "NULL"},
        {"SELECT description, description_offset FROM users WHERE record = 4", "NULL|-7"},
        {"SELECT group_concat(on_line) FROM users", "0,1,0,0,0"},
        {"SELECT count(*), min(record), max(rowid) FROM users", "5|0|4"},
    };
    // One joins the columns of the row with '|' and shows a missing value as NULL, so a single
    // string covers several columns.
    for (const auto& [sql, want] : cases) EXPECT_EQ(c.One(sql), want) << sql;
}

TEST_F(ColumnsTest, LevelNamesComeFromTheSettingsFile) {
    Build();
    ConfigRecord config;
    ConfigSetDefaults(config);
    // AccessRow turns the level into its row in the label table; -2 is the level of record 1. The
    // two blanks at the end of the label are expected to be gone when level_label is read.
    SetField(config.access_labels[AccessRow(-2)], Cp437("Naughty ÄÄ  "));
    // The settings file is the record's bytes as they lie in memory, so the whole struct is
    // written out.
    WriteFileBytes(dir / "TARVO.CFG",
                   Bytes(reinterpret_cast<unsigned char*>(&config),
                         reinterpret_cast<unsigned char*>(&config) + sizeof config));
    Connection c(dir.dir(), (dir / "TARVO.CFG").string());
    ASSERT_TRUE(c.created()) << c.error();
    // The description is the settings'; the name stays the access table's.
    EXPECT_EQ(c.One("SELECT level_label, level_name FROM users WHERE record = 1"),
              "Naughty ÄÄ|Twit");
    // A settings file named but missing is an error, not the defaults.
    Connection missing(dir.dir(), (dir / "NONE.CFG").string());
    EXPECT_FALSE(missing.created());
    EXPECT_NE(missing.error().find("NONE.CFG"), std::string::npos) << missing.error();
}

TEST_F(ColumnsTest, ShortRecordsHoldFewerColumnsAndLongerOnesKeepTheirBytes) {
    Build(180);
    fs::remove(dir / "ACTIVE03.BBS");  // writes of record 1 are committed here
    {
        Connection c(dir.dir());
        ASSERT_TRUE(c.created()) << c.error();
        // The first four columns lie within the first 180 bytes and keep their values. The others
        // lie past the end and read NULL; this includes description, although its text is still in
        // the descriptions file, because the record has no room for the offset.
        EXPECT_EQ(c.One("SELECT name, calls, access_level, deleted, expiry_demote_level, keys, "
                        "last_call, description, file_area FROM users WHERE record = 1"),
                  "Jyväskylä Ärrä|65535|-2|1|NULL|NULL|NULL|NULL|NULL");
        // The text handed to keys is well formed, 32 dots with one key switched on, so the refusal
        // can come only from the length of the record.
        EXPECT_FALSE(c.Exec("UPDATE users SET keys = with_key('" + std::string(32, '.') +
                            "', 'A') WHERE record = 1"));
        EXPECT_NE(c.error().find("column keys: the record is too short"), std::string::npos)
            << c.error();
        // Setting a column it does not hold to NULL changes nothing.
        EXPECT_TRUE(c.Exec("UPDATE users SET keys = NULL, calls = 1 WHERE record = 1"))
            << c.error();
        EXPECT_EQ(c.One("SELECT calls FROM users WHERE record = 1"), "1");
    }
    TempDir long_dir;
    std::vector<Bytes> records{MakeRecord("A", 0, {}, 460), MakeRecord("B", 1, {}, 460)};
    // The bytes past the layout get a running pattern, which wraps to 0 at 256. If the update
    // moved, cleared or cut the tail, the comparison below would show it; a tail of zeros could
    // hide that.
    for (std::size_t i = 240; i < 460; ++i) records[1][i] = static_cast<unsigned char>(i);
    WriteFileBytes(long_dir / "USER.BBS", Join(records));
    Connection c(long_dir.dir());
    ASSERT_TRUE(c.created()) << c.error();
    EXPECT_EQ(c.One("SELECT count(*), max(name) FROM users"), "2|B");
    // There is no BEGIN here, so the change is committed with the statement and the file can be
    // read back at once.
    ASSERT_TRUE(c.Exec("UPDATE users SET calls = 3 WHERE name = 'B'")) << c.error();
    const Bytes after = ReadFileBytes(long_dir / "USER.BBS");
    ASSERT_EQ(after.size(), 920u);
    // The second record starts at 460 and its tail at 460 + 240 = 700. The 220 bytes from there to
    // the end must equal the pattern written before the update.
    EXPECT_TRUE(std::equal(after.begin() + 460 + 240, after.end(), records[1].begin() + 240));
    // This compares one byte, the low half of the 16-bit calls on a little-endian machine, which
    // is enough for the value 3.
    EXPECT_EQ(after[460 + offsetof(UserRecord, calls)], 3);
}

struct WriteCase {
    std::string set;       // the SET clause
    std::string read;      // columns read back
    std::string expected;  // their values, or the end of the refusal's message
    bool refused = false;
};

TEST_F(ColumnsTest, EveryWritableColumnWrittenAndRefused) {
    Build();
    // The 32 key characters in the order of their places: eight digits, then the 24 letters A to
    // X. As a value for keys it switches every key on.
    const std::string k32 = "12345678ABCDEFGHIJKLMNOPQRSTUVWX";
    // Each case starts from the values Sample gave record 1. For flags1, 0xFF without its defined
    // bits 0x3F leaves 0xC0, or 192; for flags2, 0x1234 without 0x10 leaves 0x1224, or 4644. A
    // last_call ending in second 59 comes back as 58, since an odd second is rounded down.
    const std::vector<WriteCase> cases{
        {"name = 'Åke Öst'", "name", "Åke Öst"},
        {"name = '" + std::string(36, 'n') + "'", "", "column name: longer than 35 characters",
         true},
        {"name = ''", "", "column name: a user needs a name", true},
        {"name = '日本'", "", "column name: '日' (U+65E5) at character 1 has no code page 437 form",
         true},
        {"name = 5", "", "column name: a text is needed", true},
        {"name = 'sysop'", "", "column name: the name is taken by record 0", true},
        {"name = 'JYVÄSKYLÄ ÄRRÄ'", "name", "JYVÄSKYLÄ ÄRRÄ"},  // only its own name
        {"city = '" + std::string(35, 'c') + "'", "length(city)", "35"},
        {"city = x'ff41'", "", "column city: not valid UTF-8 text", true},
        {"alias = '" + std::string(21, 'a') + "'", "", "longer than 20 characters", true},
        {"phone = '555 12 34'", "phone", "555 12 34"},
        {"phone = '" + std::string(15, '5') + "'", "", "longer than 14 characters", true},
        {"password = 'pw'", "password", "pw"},
        {"calls = 0, nulls = 255, minutes_today = 65535", "calls, nulls, minutes_today",
         "0|255|65535"},
        {"calls = 65536", "", "column calls: out of range (0 to 65535)", true},
        {"calls = -1", "", "column calls: out of range (0 to 65535)", true},
        {"calls = 'many'", "", "column calls: a whole number is needed", true},
        {"calls = 1.5", "", "column calls: a whole number is needed", true},
        {"calls = 2.0", "calls", "2"},
        {"nulls = 256", "", "column nulls: out of range (0 to 255)", true},
        {"screen_width = 132, screen_length = 50", "screen_width, screen_length", "132|50"},
        {"credit = 65535, debit = 0", "credit, debit", "65535|0"},
        {"language = 7, compressor = 15", "language, compressor", "7|15"},
        {"language = 8", "", "column language: out of range (0 to 7)", true},
        {"compressor = 16", "", "column compressor: out of range (0 to 15)", true},
        {"help_level = 2, video_mode = 2", "help_level, video_mode", "2|2"},
        {"help_level = 3", "", "column help_level: not a help level (2, 4, 6, 32)", true},
        {"video_mode = 3", "", "column video_mode: not a video mode (0, 1, 2)", true},
        {"protocol = 0", "protocol", "0"},
        {"protocol = 250", "protocol", "250"},
        {"protocol = 128", "", "column protocol: not a protocol (0 to 127, 250 to 255)", true},
        {"protocol = 249", "", "not a protocol", true},
        {"access_level = 11, expiry_demote_level = -2",
         "access_level, expiry_demote_level, level_name", "11|-2|Hidden"},
        {"access_level = 9", "", "column access_level: not a level of the privilege table", true},
        {"access_level = -1", "", "not a level of the privilege table", true},
        {"expiry_demote_level = 100000", "", "column expiry_demote_level: not a level", true},
        // Only the defined bits change: flags1 keeps 0xC0, flags2 0x1224.
        {"flags1 = 0, flags2 = 0", "flags1, flags2", "192|4644"},
        {"flags1 = 256", "", "column flags1: out of range (0 to 255)", true},
        {"flags2 = -1", "", "column flags2: out of range (0 to 65535)", true},
        {"deleted = 0, permanent = 0", "deleted, permanent", "0|0"},
        {"deleted = 2", "", "column deleted: 0 or 1 is needed", true},
        {"expiry_date = '2107-12-31'", "expiry_date", "2107-12-31"},
        {"expiry_date = NULL", "expiry_date", "NULL"},
        {"expiry_date = '2023-02-29'", "", "column expiry_date: not a date", true},
        {"expiry_date = '1979-12-31'", "", "not a date", true},
        {"expiry_date = '2024-1-01'", "", "not a date", true},
        {"expiry_minutes = -2147483648", "expiry_minutes", "-2147483648"},
        {"expiry_minutes = 2147483648", "", "out of range", true},
        // The pairs of expiry bits are set one bit at a time, the other pair kept.
        {"expires_by = 'time'", "expires_by, expiry_action", "time|hangup"},
        {"expiry_action = 'demote'", "expires_by, expiry_action", "date|demote"},
        {"expires_by = NULL, expiry_action = NULL", "expires_by, expiry_action", "NULL|NULL"},
        {"expires_by = 'never'", "", "column expires_by: 'date', 'time' or NULL is needed", true},
        {"expiry_action = 'kick'", "", "'demote', 'hangup' or NULL is needed", true},
        {"last_call = '1980-01-01 00:00:00'", "last_call", "1980-01-01 00:00:00"},
        {"last_call = '2024-06-30 23:59:59'", "last_call", "2024-06-30 23:59:58"},
        {"last_call = NULL", "last_call", "NULL"},
        {"last_call = '2024-01-01 24:00:00'", "", "column last_call: not a date and time", true},
        {"last_call = '2024-01-01'", "", "not a date and time", true},
        {"keys = '" + k32 + "'", "keys", k32},
        {"keys = '1.......a.......................'", "keys", "1.......A......................."},
        {"keys = 'ABC'", "", "column keys: 32 characters are needed", true},
        {"keys = '1.......B.......................'", "", "32 characters are needed", true},
        {"upload_kb = 2147483647, download_kb = 0, download_kb_today = -3",
         "upload_kb, download_kb, download_kb_today", "2147483647|0|-3"},
        {"message_area = '123456789', file_area = 'F'", "message_area, file_area", "123456789|F"},
        {"file_area = '1234567890'", "", "column file_area: longer than 9 characters", true},
        {"description = 'Hello Ä'", "description", "Hello Ä"},
        {"description = ''", "description", "NULL"},
        {"description = '   '", "description", "NULL"},
        {"description = NULL", "description", "NULL"},
        {"description = '" + std::string(166, 'd') + "'", "", "column description: longer than 165",
         true},
        {"record = 5", "", "column record: read-only column", true},
        {"lastread_number = 1", "", "column lastread_number: read-only column", true},
        {"level_name = 'x'", "", "column level_name: read-only column", true},
        {"description_offset = 0", "", "column description_offset: read-only column", true},
        {"on_line = 0", "", "column on_line: read-only column", true},
        {"rowid = 7", "", "a user's record number cannot change", true},
        // A read-only column given its own value changes nothing.
        {"lastread_number = 11, level_name = 'Twit', calls = 9", "lastread_number, calls", "11|9"},
        {"last_call_date_word = 1", "", "column last_call_date_word: read-only column", true},
        // The file keeps seconds in steps of two; the ISO form with T is taken too.
        {"last_call = '2024-06-30T10:00:01'", "last_call", "2024-06-30 10:00:00"},
        {"last_call = '2024-06-30t10:00:00'", "", "not a date and time", true},
    };
    const Bytes before = ReadFileBytes(dir / "USER.BBS");
    for (const WriteCase& w : cases) {
        // A new connection for each case, so that the error text and the pending changes of one
        // case cannot be taken for those of the next.
        Connection c(dir.dir());
        ASSERT_TRUE(c.created()) << c.error();
        // The open transaction keeps the change pending, where it can be read and then rolled
        // back. Without it the UPDATE would be committed on its own, and the next case would start
        // from a changed record.
        ASSERT_TRUE(c.Exec("BEGIN"));
        const bool ran = c.Exec("UPDATE users SET " + w.set + " WHERE record = 1");
        if (w.refused) {
            EXPECT_FALSE(ran) << w.set;
            const std::string& e = c.error();
            EXPECT_TRUE(e.find(w.expected) != std::string::npos) << w.set << ": " << e;
            // An expected text that begins with "column" is the start of the message after the
            // record number, so it must stand right behind "record 1, ". The shorter texts are
            // fragments and may occur anywhere in the message.
            if (w.expected.find("column") == 0) {
                EXPECT_EQ(e.find("record 1, " + w.expected), 0u) << e;
            }
            // The refusal is recorded as the reason, and no part of the statement stays pending.
            EXPECT_EQ(c.users().pending().error, ChangeError::kRefused) << w.set;
            EXPECT_TRUE(c.users().pending().empty()) << w.set;
        } else {
            EXPECT_TRUE(ran) << w.set << ": " << c.error();
            // Reads in the transaction see the change.
            EXPECT_EQ(c.One("SELECT " + w.read + " FROM users WHERE record = 1"), w.expected)
                << w.set;
        }
        c.Exec("ROLLBACK");
    }
    // Every case was rolled back, so the file must be the same byte for byte. A difference means
    // that some write reached the file before a commit.
    EXPECT_EQ(ReadFileBytes(dir / "USER.BBS"), before);
}

// Text given in SQL: normalised before conversion, refused with the
// character and its place, control characters and padded names refused.
TEST_F(ColumnsTest, TextInputIsNormalisedAndRefusalsNameTheCharacter) {
    Build();
    // Record 3's name is stored padded, as an old editor may have left it.
    {
        Bytes file = ReadFileBytes(dir / "USER.BBS");
        const std::string padded = "Foreign  ";
        // The name is the first field, so record 3's name begins at 3 * 240 = 720. The extra byte
        // copied is the closing zero, which ends the name right after its two blanks.
        std::memcpy(file.data() + 3 * 240, padded.c_str(), padded.size() + 1);
        SetField(reinterpret_cast<UserRecord*>(file.data() + 2 * 240)->alias, "Odd ");
        WriteFileBytes(dir / "USER.BBS", file);
    }
    // The place named in a refusal counts characters, not bytes: in 'Köln €' the sign is character
    // 6, though it starts at the seventh byte because ö takes two. Blanks at the ends are ignored
    // when names are compared, so 'foreign' clashes with the padded name of record 3, while 'Odd
    // Fellow' differs from 'Odd ' by more than blanks.
    const std::vector<WriteCase> cases{
        // A decomposed é (e + U+0301) becomes the one character of the code page.
        {"city = 'Caf' || char(0x65, 0x301)", "city, hex(city)", "Café|436166C3A9"},
        {"city = 'Köln €'", "",
         "column city: '€' (U+20AC) at character 6 has no code page 437 form", true},
        {"city = 'tab\there'", "", "column city: a control character (TAB) at character 4", true},
        {"city = 'a' || char(10)", "", "column city: a control character (LF) at character 2",
         true},
        {"city = 'a' || char(0) || 'b'", "",
         "column city: a control character (NUL) at character 2", true},
        {"description = 'x' || char(27)", "", "column description: a control character (ESC)",
         true},
        {"name = 'Maria '", "", "column name: leading or trailing blanks are not allowed", true},
        {"name = ' Maria'", "", "column name: leading or trailing blanks are not allowed", true},
        {"alias = ' Al'", "", "column alias: leading or trailing blanks are not allowed", true},
        {"name = 'Maria Inside'", "name", "Maria Inside"},
        // The other user's stored name is 'Foreign  ': the same name without blanks.
        {"name = 'foreign'", "", "column name: the name is taken by record 3", true},
        {"alias = 'odd'", "", "column alias: differs only by blanks from the alias of record 2",
         true},
        {"alias = 'Odd Fellow'", "alias", "Odd Fellow"},
    };
    for (const WriteCase& w : cases) {
        Connection c(dir.dir());
        ASSERT_TRUE(c.created()) << c.error();
        ASSERT_TRUE(c.Exec("BEGIN"));
        const bool ran = c.Exec("UPDATE users SET " + w.set + " WHERE record = 1");
        if (w.refused) {
            EXPECT_FALSE(ran) << w.set;
            // Unlike the test above, each refusal here must begin with the full text, record
            // number and column included.
            EXPECT_EQ(c.error().find("record 1, " + w.expected), 0u) << w.set << ": " << c.error();
        } else {
            EXPECT_TRUE(ran) << w.set << ": " << c.error();
            EXPECT_EQ(c.One("SELECT " + w.read + " FROM users WHERE record = 1"), w.expected)
                << w.set;
        }
        c.Exec("ROLLBACK");
    }
    // An added user is checked the same way.
    Connection c(dir.dir());
    ASSERT_TRUE(c.created()) << c.error();
    // The name has blanks in front and would also match record 3's name without them; the message
    // expected is the one about the blanks.
    EXPECT_FALSE(c.Exec("INSERT INTO users (name) VALUES ('  Foreign')"));
    EXPECT_NE(c.error().find("leading or trailing blanks"), std::string::npos) << c.error();
}

// A stamp that is no real date and time reads NULL; its words stay readable,
// and a change that only its words show is not hidden from the preview.
TEST_F(ColumnsTest, StampsOutsideTheCalendarReadNullAndTheirWordsShowTheChange) {
    Build();
    Bytes file = ReadFileBytes(dir / "USER.BBS");
    // This points into the buffer of the file, so each change through it is part of the next
    // WriteFileBytes. The buffer must not be resized or reassigned while the pointer is in use.
    auto* u = reinterpret_cast<UserRecord*>(file.data() + 2 * 240);
    u->last_call.date = 0;
    u->last_call.time = PackTime(31, 33, 2);
    WriteFileBytes(dir / "USER.BBS", file);
    struct Stamp {
        std::uint16_t date, time;
        bool real;
    };
    // The false entries break one part of the stamp at a time: day, month, hour, minute, second,
    // or the whole date. In the entry with "| 30" the seconds field becomes 30, which in steps of
    // two means second 60, one step past the last real one.
    const std::vector<Stamp> stamps{
        {PackDate(2024, 2, 29), PackTime(23, 59, 58), true},
        {PackDate(2023, 2, 29), PackTime(10, 0, 0), false},  // no leap year
        {PackDate(2023, 4, 31), PackTime(10, 0, 0), false},
        {PackDate(2023, 0, 1), PackTime(10, 0, 0), false},
        {PackDate(2023, 1, 1), PackTime(24, 0, 0), false},
        {PackDate(2023, 1, 1), PackTime(10, 60, 0), false},
        {PackDate(2023, 1, 1), static_cast<std::uint16_t>(PackTime(10, 0, 0) | 30), false},
        {0, PackTime(10, 0, 0), false},
    };
    for (const Stamp& st : stamps) {
        u->last_call = {st.date, st.time};
        // The file is written before the connection is opened, so that the connection reads this
        // stamp and not the one before it.
        WriteFileBytes(dir / "USER.BBS", file);
        Connection c(dir.dir());
        ASSERT_TRUE(c.created()) << c.error();
        // Both words must come back as stored whether or not the stamp is real; IS NULL gives 0
        // for a real one and 1 for the others.
        const std::string got = c.One(
            "SELECT last_call IS NULL, last_call_date_word, last_call_time_word FROM users "
            "WHERE record = 2");
        EXPECT_EQ(got, std::string(st.real ? "0" : "1") + "|" + std::to_string(st.date) + "|" +
                           std::to_string(st.time));
    }
    // Clearing a stamp that already reads NULL changes bytes the column does
    // not show: the change lists the raw word.
    u->last_call = {0, PackTime(31, 33, 2)};
    WriteFileBytes(dir / "USER.BBS", file);
    Connection c(dir.dir());
    ASSERT_TRUE(c.created()) << c.error();
    ASSERT_TRUE(c.Exec("BEGIN"));
    // The column reads NULL both before and after, but the stored time is not zero and is cleared.
    // The date word was 0 already, so the list of changes holds just the time word, going to 0.
    // Comparing only last_call would show no change at all.
    ASSERT_TRUE(c.Exec("UPDATE users SET last_call = NULL WHERE record = 2")) << c.error();
    ASSERT_EQ(c.users().pending().size(), 1u);
    const auto changes = c.users().pending().changes().front().Changes();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].column, kColLastCallTimeWord);
    // The value must be built as a 64-bit integer to compare equal, since a ColumnValue may also
    // hold a text or nothing.
    EXPECT_EQ(changes[0].after, ColumnValue{std::int64_t{0}});
    c.Exec("ROLLBACK");
}

TEST(Cp437Text, OnlyWellFormedUtf8OfTheCodePageConverts) {
    struct Case {
        std::string utf8;
        bool converts;
        std::string bytes;
    };
    const std::vector<Case> cases{
        {"Åke ☺ ░▒▓ αß", true,
         "\x8F"
         "ke \x01 \xB0\xB1\xB2 \xE0\xE1"},
        {std::string("a\0b", 3), false, ""},  // U+0000 has no byte: it would end the field
        {"\xC0\x80", false, ""},              // an overlong NUL
        {"\xED\xA0\x80", false, ""},          // a surrogate
        {"\xE2\x82", false, ""},              // cut short
        {"\xF4\x90\x80\x80", false, ""},      // past U+10FFFF
        {"€", false, ""},                     // not in the code page
    };
    // The exact conversion returns 0 for malformed UTF-8 and also for a well-formed character
    // without a place in the code page, such as €. The output is compared only after a success, so
    // nothing is required of it after a refusal.
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(cp437::Utf8ToCp437Exact(c.utf8, out), c.converts ? 1 : 0) << c.utf8;
        if (c.converts) {
            EXPECT_EQ(out, c.bytes);
        }
    }
    // A text is shown as an SQL literal, with quotes around it and an inner quote doubled; numbers
    // and NULL stand bare, so the text 'NULL' and a missing value look different.
    EXPECT_EQ(ColumnValueText(ColumnValue{std::string("O'Brien")}), "'O''Brien'");
    EXPECT_EQ(ColumnValueText(ColumnValue{std::int64_t{-2}}), "-2");
    EXPECT_EQ(ColumnValueText(ColumnValue{}), "NULL");
}

}  // namespace
}  // namespace querytest
