// The users table on a version 3 base (460-byte records): every column read
// and written where version 3 keeps it, levels named by the board's classes,
// digest passwords, the access file the table is given, and the fields
// version 3 adds refused on a version 2 record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "query_fixture.h"
#include "support/board_lookup.h"
#include "userbase/record_layout.h"

namespace querytest {
namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// Three classes: Member has no OldPriv, so its equivalent comes from its
// place (1 of 3: entry 4, Worthy = 3); a level below 10 has no class.
constexpr const char* kAccessCtl =
    "% test classes\r\n"
    "Access Guest\r\n  Level 10\r\n  Key G\r\n  OldPriv 0\r\nEnd Access\r\n"
    "Access Member\r\n  Level 35\r\n  Key M\r\nEnd Access\r\n"
    "Access Boss\r\n  Level 100\r\n  Key B\r\n  OldPriv 10\r\nEnd Access\r\n";

// Reads two bytes with the low byte first, so CF 07 gives 0x07CF, 1999. The index is not checked
// here; the caller must know that the file is long enough.
unsigned Word(const Bytes& file, std::size_t at) {
    return file[at] | (file[at + 1] << 8);
}
// Joins two words, the lower first. Word returns unsigned, so a high word of 0xFFFF can be shifted
// into the top bits and four FF bytes give 4294967295.
unsigned Long(const Bytes& file, std::size_t at) {
    return Word(file, at) | (Word(file, at + 2) << 16);
}

// Record 1 with a value in every field version 3 moves or adds.
Bytes SampleV3() {
    Bytes r = testsupport::V3Record("Vera Three", "V3");
    // Stores v low byte first in size bytes. Bytes past the fourth are set to 0, because shifting
    // a 32-bit value by 32 or more is undefined.
    auto put = [&](std::size_t at, std::size_t size, std::uint32_t v) {
        for (std::size_t i = 0; i < size; ++i)
            r[at + i] = i < 4 ? static_cast<unsigned char>(v >> (8 * i)) : 0;
    };
    // Copies the characters alone and adds no terminator; the bytes behind them stay as V3Record
    // left them.
    auto text = [&](std::size_t at, std::string_view s) {
        std::copy(s.begin(), s.end(), r.begin() + static_cast<std::ptrdiff_t>(at));
    };
    text(112, "Secret");
    put(131, 2, 7);     // group
    put(136, 2, 1970);  // year of birth
    put(140, 2, 3);     // the equivalent as stored
    text(142, "555-0199");
    put(166, 4, 1234);                       // messages posted
    put(170, 4, 56789);                      // messages read
    put(180, 2, 35);                         // demote level
    put(191, 1, 2);                          // sex
    std::fill_n(r.begin() + 214, 18, 0x5A);  // reserved: must not change
    put(232, 2, 4);                          // calls today
    put(240, 2, PackDate(2001, 2, 3));
    put(242, 2, PackTime(4, 5, 6));
    put(244, 2, PackDate(2020, 12, 31));
    put(246, 2, PackTime(23, 59, 58));
    put(248, 4, 11);
    put(252, 4, 22);
    // As 32 bits, -3 is 0xFFFFFFFD, stored as FD FF FF FF. The files_down_today column must read
    // it back as signed.
    put(256, 4, static_cast<std::uint32_t>(-3));
    put(260, 2, 15);
    text(262, "A message area of more than nine characters");
    text(326, "Files/Uploads/Today");
    // The day is kept before the month: 24 at 390 and 12 at 391, which the read test expects as
    // birth_day and birth_month.
    put(390, 1, 24);
    put(391, 1, 12);
    put(392, 4, 500);
    put(396, 4, 40);
    put(400, 2, PackDate(2022, 6, 1));
    put(404, 2, 35);  // Member
    return r;
}

// Gives each test a fresh directory with two version 3 records and the three test classes. Sysop
// is record 0 and the sample is record 1, so a field of the sample lies at 460 plus its offset in
// the record.
struct Version3Test : ::testing::Test {
    TempDir dir;
    void SetUp() override {
        Bytes sysop = testsupport::V3Record("Sysop");
        // Sets the low byte of the level word at 404, which is enough for 100, the level at which
        // the class Boss starts.
        sysop[404] = 100;
        WriteFileBytes(dir / "user.bbs", Join({sysop, SampleV3()}));
        // Found beside the user file ignoring case.
        WriteFileBytes(dir / "access.ctl", Bytes(kAccessCtl, kAccessCtl + std::strlen(kAccessCtl)));
    }
    // Reads the disk anew on each call, so a copy taken before a write can be compared with one
    // taken after it.
    Bytes File() const { return ReadFileBytes(dir / "user.bbs"); }
};

TEST_F(Version3Test, EveryColumnReadsWhereVersion3KeepsIt) {
    Connection c(dir.dir());
    ASSERT_TRUE(c.created()) << c.error();
    const std::vector<std::pair<std::string, std::string>> cases{
        {"password", "Secret"},
        {"access_level", "35"},
        {"level_name", "Member"},
        {"level_equivalent", "3"},
        {"expiry_demote_level", "35"},
        {"message_area", "A message area of more than nine characters"},
        {"file_area", "Files/Uploads/Today"},
        {"user_group", "7"},
        {"birth_year", "1970"},
        {"birth_month", "12"},
        {"birth_day", "24"},
        {"sex", "2"},
        {"data_phone", "555-0199"},
        {"messages_posted", "1234"},
        {"messages_read", "56789"},
        {"calls_today", "4"},
        {"first_call", "2001-02-03 04:05:06"},
        {"password_changed", "2020-12-31 23:59:58"},
        {"files_up", "11"},
        {"files_down", "22"},
        {"files_down_today", "-3"},
        {"minutes_added_today", "15"},
        {"points_credited", "500"},
        {"points_used", "40"},
        {"last_files_check", "2022-06-01 00:00:00"},
    };
    // One gives the result as text, so numbers and dates are compared as strings; the column name
    // tells which case failed.
    for (const auto& [column, value] : cases)
        EXPECT_EQ(c.One("SELECT " + column + " FROM users WHERE record = 1"), value) << column;
    EXPECT_EQ(c.One("SELECT level_name FROM users WHERE record = 0"), "Boss");
    // A constraint on a version 3 level is tested on the word at 404.
    EXPECT_EQ(c.One("SELECT group_concat(record) FROM users WHERE access_level >= 35"), "0,1");
    // Record 1 holds 3 as its stored equivalent at 140. A constraint tested on that word instead
    // of the level would count the record and give 1.
    EXPECT_EQ(c.One("SELECT count(*) FROM users WHERE access_level = 3"), "0");
}

TEST_F(Version3Test, WritesGoWhereVersion3KeepsThem) {
    const Bytes before = File();
    {
        // The connection lives only inside this block, so the bytes checked below are what the
        // file holds once it is gone.
        Connection c(dir.dir());
        ASSERT_TRUE(c.created()) << c.error();
        // Several values sit at the edge of their field: 63 characters of text, 65535 in a word,
        // 4294967295 in four bytes. 40000 is more than a signed word can hold, and
        // password_changed has a T between date and time.
        ASSERT_TRUE(
            c.Exec("UPDATE users SET access_level = 5, expiry_demote_level = 40000, "
                   "message_area = '" +
                   std::string(63, 'm') +
                   "', file_area = 'F', user_group = 65535, birth_year = 1999, "
                   "birth_month = 1, birth_day = 31, sex = 1, data_phone = '555-0000', "
                   "messages_posted = 4294967295, messages_read = 0, calls_today = 9, "
                   "first_call = '2010-01-01 10:00:00', "
                   "password_changed = '2011-02-02T11:11:12', files_up = 1, "
                   "files_down = 2, files_down_today = -1, minutes_added_today = 60, "
                   "points_credited = 7, points_used = 8, "
                   "last_files_check = NULL WHERE record = 1"))
            << c.error();
        // The lowest test class starts at 10, so level 5 has none: its name is the number itself
        // and its equivalent is -2.
        EXPECT_EQ(c.One("SELECT access_level, level_name, level_equivalent FROM users "
                        "WHERE record = 1"),
                  "5|5|-2")
            << "a level no class covers is taken";
        // Moves the Sysop from Boss to Member, the class without OldPriv, so that the equivalent
        // worked out from the place gets written too.
        ASSERT_TRUE(c.Exec("UPDATE users SET access_level = 35 WHERE record = 0")) << c.error();
    }
    const Bytes after = File();
    // This must stop the test on failure, since the checks below index into the second record
    // without looking at the size.
    ASSERT_EQ(after.size(), before.size());
    const std::size_t r = 460;
    EXPECT_EQ(Word(after, r + 404), 5u);
    // The statement named only access_level, yet the equivalent at 140 has to follow it. Word
    // gives 65534 here, which is -2 only when taken as a signed 16-bit value.
    EXPECT_EQ(static_cast<std::int16_t>(Word(after, r + 140)), -2);
    EXPECT_EQ(Word(after, 404), 35u);
    EXPECT_EQ(Word(after, 140), 3u) << "Member's equivalent by its place: Worthy";
    EXPECT_EQ(Word(after, r + 180), 40000u);
    // The 63 characters fill 262 to 324 of the record, and the zero at 325 ends them just before
    // file_area begins at 326.
    EXPECT_EQ(std::string(after.begin() + r + 262, after.begin() + r + 325), std::string(63, 'm'));
    EXPECT_EQ(after[r + 325], 0);
    EXPECT_EQ(after[r + 326], 'F');
    // The old value was longer, \"Files/Uploads/Today\". Without a zero after the F the rest of it
    // would still be read as part of the name.
    EXPECT_EQ(after[r + 327], 0);
    EXPECT_TRUE(
        std::equal(after.begin() + r + 214, after.begin() + r + 232, before.begin() + r + 214))
        << "bytes 214-231 are never written on a version 3 record";
    EXPECT_EQ(Word(after, r + 232), 9u);
    EXPECT_EQ(Word(after, r + 131), 65535u);
    EXPECT_EQ(Word(after, r + 136), 1999u);
    EXPECT_EQ(after[r + 391], 1);
    EXPECT_EQ(after[r + 390], 31);
    EXPECT_EQ(after[r + 191], 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&after[r + 142])), "555-0000");
    EXPECT_EQ(Long(after, r + 166), 4294967295u);
    EXPECT_EQ(Long(after, r + 170), 0u);
    // A date and time takes two words, the date first and the time two bytes after it.
    EXPECT_EQ(Word(after, r + 240), PackDate(2010, 1, 1));
    EXPECT_EQ(Word(after, r + 242), PackTime(10, 0, 0));
    EXPECT_EQ(Word(after, r + 244), PackDate(2011, 2, 2));
    EXPECT_EQ(Word(after, r + 246), PackTime(11, 11, 12));
    EXPECT_EQ(Long(after, r + 248), 1u);
    EXPECT_EQ(Long(after, r + 252), 2u);
    EXPECT_EQ(Long(after, r + 256), 0xFFFFFFFFu);
    EXPECT_EQ(Word(after, r + 260), 60u);
    EXPECT_EQ(Long(after, r + 392), 7u);
    EXPECT_EQ(Long(after, r + 396), 8u);
    // NULL for a date and time is stored as zero in both words, the date at 400 and the time at
    // 402.
    EXPECT_EQ(Long(after, r + 400), 0u);
}

// Most values lie just past a limit, such as 65536 for a level or 64 characters where 63 fit. Each
// must fail with a message naming its column.
TEST_F(Version3Test, RefusalsNameTheVersion3Limits) {
    Connection c(dir.dir());
    ASSERT_TRUE(c.created()) << c.error();
    const std::vector<std::pair<std::string, std::string>> cases{
        {"access_level = 65536", "column access_level: not a level (0 to 65535)"},
        {"access_level = -1", "column access_level: not a level (0 to 65535)"},
        {"expiry_demote_level = 70000", "column expiry_demote_level: not a level (0 to 65535)"},
        {"message_area = '" + std::string(64, 'x') + "'",
         "column message_area: longer than 63 characters"},
        {"level_equivalent = 2", "column level_equivalent: read-only column"},
        {"sex = 3", "column sex: out of range (0 to 2)"},
        {"birth_month = 13", "column birth_month: out of range (0 to 12)"},
        {"data_phone = '" + std::string(19, '1') + "'",
         "column data_phone: longer than 18 characters"},
        {"first_call = '2010-02-30 00:00:00'", "column first_call: not a date and time"},
    };
    const Bytes before = File();
    for (const auto& [set, message] : cases) {
        EXPECT_FALSE(c.Exec("UPDATE users SET " + set + " WHERE record = 1")) << set;
        EXPECT_NE(c.error().find(message), std::string::npos) << set << ": " << c.error();
    }
    // One comparison after the loop covers all the cases: had any refused statement changed a
    // byte, it would show here.
    EXPECT_EQ(File(), before);
}

TEST_F(Version3Test, ADigestPasswordReadsNullAndANewOneIsDigested) {
    Bytes file = File();
    // Byte 135 of record 1 holds the flag. Setting it makes the password field count as a digest,
    // though its bytes still spell \"Secret\", so the column must read NULL.
    file[460 + 135] |= kFlags1PasswordDigest;
    WriteFileBytes(dir / "user.bbs", file);
    {
        Connection c(dir.dir());
        ASSERT_TRUE(c.created()) << c.error();
        EXPECT_EQ(c.One("SELECT password IS NULL FROM users WHERE record = 1"), "1");
        ASSERT_TRUE(c.Exec("UPDATE users SET password = 'NewPass' WHERE record = 1")) << c.error();
        const auto changes = c.users().pending().changes();
        ASSERT_EQ(changes.size(), 1u);
        // The column reads NULL before and after the update, so comparing the two visible values
        // would miss this change; it must be listed all the same.
        ASSERT_EQ(changes[0].Changes().size(), 1u) << "the new digest is listed";
        EXPECT_EQ(changes[0].Changes()[0].column, kColPassword);
        EXPECT_EQ(changes[0].notes.at(kColPassword), "stored as its MD5 digest");
        EXPECT_EQ(c.One("SELECT password IS NULL FROM users WHERE record = 1"), "1");
    }
    const Bytes after = File();
    // MD5("newpass"): the lower-case form of what was given.
    const unsigned char md5[16] = {0xe6, 0x05, 0x3e, 0xb8, 0xd3, 0x5e, 0x02, 0xae,
                                   0x40, 0xbe, 0xee, 0xac, 0xef, 0x20, 0x3c, 0x1a};
    // The 16 bytes of the digest start at 112, the same place where a plain password is kept.
    EXPECT_TRUE(std::equal(md5, md5 + 16, after.begin() + 460 + 112));
    EXPECT_NE(after[460 + 135] & kFlags1PasswordDigest, 0) << "the bit stays";
}

TEST_F(Version3Test, TheAccessFileIsTheOneNamedOrTheOneBesideOrTheDefaults) {
    // The third argument names the file; '' for the settings finds them as usual.
    auto level_name = [&](const std::string& args) {
        // Each call uses a new in-memory database, so no table made with other arguments can
        // affect the result.
        sqlite3* db = nullptr;
        sqlite3_open(":memory:", &db);
        EXPECT_EQ(RegisterUsersModule(db), SQLITE_OK);
        char* message = nullptr;
        std::string result;
        // args is appended after the quoted directory and so must be empty or begin with a comma.
        // A failure comes back as text starting with \"error: \", which lets the checks below
        // search it.
        if (sqlite3_exec(db,
                         ("CREATE VIRTUAL TABLE temp.users USING tarvo_users('" + dir.dir() + "'" +
                          args + ")")
                             .c_str(),
                         nullptr, nullptr, &message) != SQLITE_OK) {
            result = std::string("error: ") + (message ? message : "");
        } else {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, "SELECT level_name FROM users WHERE record = 1", -1, &st,
                               nullptr);
            if (sqlite3_step(st) == SQLITE_ROW)
                result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            // The name was copied into result first, because SQLite's text pointer ends with the
            // statement. The statement must be finalized before the close, or sqlite3_close
            // refuses with SQLITE_BUSY.
            sqlite3_finalize(st);
        }
        sqlite3_free(message);
        sqlite3_close(db);
        return result;
    };
    TempDir other;
    const std::string custom = "Access Thirty\nLevel 30\nEnd Access\n";
    WriteFileBytes(other / "ACCESS.CTL", Bytes(custom.begin(), custom.end()));
    const std::string bad =
        "Access Twice\nLevel 30\nEnd Access\nAccess Again\nLevel 30\n"
        "End Access\n";
    WriteFileBytes(other / "BAD.CTL", Bytes(bad.begin(), bad.end()));
    EXPECT_EQ(level_name(""), "Member");
    // Level 35 falls to Thirty, which starts at 30, so the named file wins over the access.ctl
    // beside the user file, which would give Member.
    EXPECT_EQ(level_name(", '', '" + (other / "ACCESS.CTL").string() + "'"), "Thirty");
    const std::string missing = (other / "NONE.CTL").string();
    // A named file that does not exist is an error giving its path; neither the file beside nor
    // the defaults step in.
    EXPECT_NE(level_name(", '', '" + missing + "'").find(missing), std::string::npos);
    EXPECT_NE(level_name(", '', '" + (other / "BAD.CTL").string() + "'").find("line 4"),
              std::string::npos)
        << level_name(", '', '" + (other / "BAD.CTL").string() + "'");
    std::filesystem::remove(dir / "access.ctl");
    EXPECT_EQ(level_name(""), "Normal") << "the board's default classes: 35 is Normal's";
}

// On a version 2 record the fields version 3 adds read NULL (see the columns
// test) and a value for one is refused with the reason; NULL changes nothing.
TEST(Version3Columns, AVersion2RecordRefusesThem) {
    TempDir dir;
    WriteFileBytes(dir / "USER.BBS", Join({MakeRecord("Sysop", 0), MakeRecord("Two", 1)}));
    Connection c(dir.dir());
    ASSERT_TRUE(c.created()) << c.error();
    // points_used = 0 is among them to show that even a zero counts as a value and is refused.
    for (const std::string set :
         {"sex = 1", "first_call = '2001-01-01 00:00:00'", "data_phone = 'x'", "points_used = 0"}) {
        EXPECT_FALSE(c.Exec("UPDATE users SET " + set + " WHERE record = 1")) << set;
        EXPECT_NE(c.error().find("only version 3 records (460 bytes) have this field"),
                  std::string::npos)
            << c.error();
    }
    // The NULL for sex must not hold up the rest of the statement: calls still becomes 2.
    EXPECT_TRUE(c.Exec("UPDATE users SET sex = NULL, calls = 2 WHERE record = 1")) << c.error();
    EXPECT_EQ(c.One("SELECT calls, sex FROM users WHERE record = 1"), "2|NULL");
}

}  // namespace
}  // namespace querytest
