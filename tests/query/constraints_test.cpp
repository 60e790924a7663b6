// Comparisons the users table tests on the records' bytes before a row
// reaches SQLite: every shape gives the rows SQLite's own test gives (a CAST
// keeps a comparison away from the table, with the column's affinity), on
// full and short records and on the unwritten changes of a transaction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "query_fixture.h"

namespace querytest {
namespace {

using testsupport::TempDir;
using testsupport::WriteFileBytes;

std::vector<Bytes> Users(int length) {
    std::vector<Bytes> users;
    const int calls[] = {0, 5, 10, 11, 300, 65535};
    const int levels[] = {10, -2, 2, 2, 0, 11};
    for (int i = 0; i < 6; ++i) {
        users.push_back(MakeRecord(
            "User " + std::to_string(i), i,
            [&](UserRecord& u) {
                u.calls = static_cast<std::uint16_t>(calls[i]);
                u.access_level = static_cast<std::int16_t>(levels[i]);
                u.status_flags = static_cast<std::uint16_t>(i % 3);
                u.credit = static_cast<std::uint16_t>(i * 100);
                u.upload_kb = i == 4 ? -7 : i * 1000;
            },
            length));
    }
    return users;
}

// A condition written as the table sees it and as only SQLite can test it.
struct Shape {
    const char* pushed;
    const char* plain;
};
constexpr Shape kShapes[] = {
    {"calls > 10", "CAST(calls AS INTEGER) > 10"},
    {"calls >= 10", "CAST(calls AS INTEGER) >= 10"},
    {"calls < 11", "CAST(calls AS INTEGER) < 11"},
    {"calls <= 0", "CAST(calls AS INTEGER) <= 0"},
    {"calls = 65535", "CAST(calls AS INTEGER) = 65535"},
    {"10 < calls", "10 < CAST(calls AS INTEGER)"},
    {"access_level = -2", "CAST(access_level AS INTEGER) = -2"},
    {"access_level > 2 AND calls < 400",
     "CAST(access_level AS INTEGER) > 2 AND CAST(calls AS INTEGER) < 400"},
    {"deleted = 1", "CAST(deleted AS INTEGER) = 1"},
    {"permanent >= 1", "CAST(permanent AS INTEGER) >= 1"},
    {"credit > 150", "CAST(credit AS INTEGER) > 150"},
    {"upload_kb < 0", "CAST(upload_kb AS INTEGER) < 0"},
    {"calls > '10'", "CAST(calls AS INTEGER) > '10'"},  // a text value: SQLite's comparison rules
    {"calls > 10.5", "CAST(calls AS INTEGER) > 10.5"},  // a real value
    {"calls > (SELECT 10)", "CAST(calls AS INTEGER) > (SELECT 10)"},  // a value known only when run
    {"calls > NULL", "CAST(calls AS INTEGER) > NULL"},
    {"calls = 300 OR access_level = 11",
     "CAST(calls AS INTEGER) = 300 OR CAST(access_level AS INTEGER) = 11"},
    // The record number narrows the rows the cursor visits.
    {"record > 2", "CAST(record AS INTEGER) > 2"},
    {"record >= 2 AND record < 4", "CAST(record AS INTEGER) >= 2 AND CAST(record AS INTEGER) < 4"},
    {"record <= 0", "CAST(record AS INTEGER) <= 0"},
    {"record <= 5", "CAST(record AS INTEGER) <= 5"},
    {"record < -1", "CAST(record AS INTEGER) < -1"},
    {"record >= -9223372036854775808", "CAST(record AS INTEGER) >= -9223372036854775808"},
    {"record > 9223372036854775807", "CAST(record AS INTEGER) > 9223372036854775807"},
    {"record <= 9223372036854775807 AND record > 4",
     "CAST(record AS INTEGER) <= 9223372036854775807 AND CAST(record AS INTEGER) > 4"},
    {"record >= 100", "CAST(record AS INTEGER) >= 100"},
    {"record > 3 AND record < 2", "CAST(record AS INTEGER) > 3 AND CAST(record AS INTEGER) < 2"},
    {"record > 0 AND calls > 10", "CAST(record AS INTEGER) > 0 AND CAST(calls AS INTEGER) > 10"},
    {"record = 3 AND record > 1", "CAST(record AS INTEGER) = 3 AND CAST(record AS INTEGER) > 1"},
    {"record > 2.5", "CAST(record AS INTEGER) > 2.5"},
    {"record < '3'", "CAST(record AS INTEGER) < '3'"},
    {"record > (SELECT 3)", "CAST(record AS INTEGER) > (SELECT 3)"},
};

TEST(Constraints, EveryShapeGivesTheRowsSqlitesOwnTestGives) {
    for (int length : {240, 180}) {
        TempDir dir;
        WriteFileBytes(dir / "USER.BBS", Join(Users(length)));
        Connection c(dir.dir());
        ASSERT_TRUE(c.created()) << c.error();
        for (const Shape& s : kShapes) {
            const std::string pushed = std::string("SELECT record FROM users WHERE ") + s.pushed;
            const std::string plain = std::string("SELECT record FROM users WHERE ") + s.plain;
            EXPECT_EQ(c.Rows(pushed), c.Rows(plain)) << length << "-byte records: " << s.pushed;
        }
        // The shapes are not all empty or all full: the test can tell them apart.
        EXPECT_EQ(c.Rows("SELECT count(*) FROM users WHERE calls > 10"),
                  std::vector<std::string>{"3"});
    }
}

TEST(Constraints, AnUnwrittenChangeIsWhatTheComparisonSees) {
    TempDir dir;
    WriteFileBytes(dir / "USER.BBS", Join(Users(240)));
    UserBaseOptions options;
    options.mode = QueryMode::kPreview;
    Connection c(dir.dir(), {}, options);
    ASSERT_TRUE(c.Exec("BEGIN; UPDATE users SET calls = 0 WHERE record = 5")) << c.error();
    EXPECT_EQ(c.Rows("SELECT record FROM users WHERE calls > 10"),
              (std::vector<std::string>{"3", "4"}));
    EXPECT_EQ(c.Rows("SELECT record FROM users WHERE calls = 0"),
              (std::vector<std::string>{"0", "5"}));
    // A user inserted but not written is a row past the file's records.
    ASSERT_TRUE(c.Exec("INSERT INTO users (name) VALUES ('New User')")) << c.error();
    EXPECT_EQ(c.Rows("SELECT record FROM users WHERE record >= 5"),
              (std::vector<std::string>{"5", "6"}));
    EXPECT_EQ(c.Rows("SELECT record FROM users WHERE record > 5 AND record <= 6"),
              (std::vector<std::string>{"6"}));
    ASSERT_TRUE(c.Exec("ROLLBACK")) << c.error();
}

}  // namespace
}  // namespace querytest
