// Tests of the global scan: the day count and the keyed-user test, the delete
// test in its order, the engine over a real file (record 0, physical order,
// what is written, a stopped scan, short records) and the purge log line.
#include "editor/maintenance/global_scan.h"

#include <chrono>
#include <cstring>

#include "global_fixture.h"
#include "operations/v3_classes_fixture.h"

namespace globaltest {
namespace {

// Day numbers of valid dates against the calendar of the standard library
// (day 1 is 1 January of year 1), and the formula applied to what a zero
// date word holds.
TEST(DayNumber, CountsDaysFromTheFirstOfJanuaryOfYearOne) {
    using namespace std::chrono;
    // sys_days counts from 1 January 1970 as day 0, so this offset turns its count into a day
    // number: 1 January of year 1 is -719162 there and comes out as 1.
    constexpr int kEpochDayNumber = 719163;  // DayNumber of 1 January 1970
    // The dates sit where a leap rule can go wrong: 29 February and the 1 March after it, 1900,
    // which has no leap day although it divides by 4, and 2000, which has one because it divides
    // by 400.
    const year_month_day dates[] = {
        1992y / March / 1,     1992y / February / 29, 1980y / January / 1, 2000y / February / 29,
        2000y / March / 1,     1900y / February / 28, 1900y / March / 1,   2026y / December / 31,
        2107y / December / 31, 1y / January / 1,      2001y / January / 1};
    for (const auto& d : dates) {
        const auto expected =
            static_cast<std::uint32_t>(sys_days{d}.time_since_epoch().count() + kEpochDayNumber);
        EXPECT_EQ(
            DayNumber(static_cast<unsigned>(int{d.year()}), unsigned{d.month()}, unsigned{d.day()}),
            expected)
            << int{d.year()} << "-" << unsigned{d.month()} << "-" << unsigned{d.day()};
    }
    // A literal checks the sum without the library: 719163 for 1 January 1970, plus 8035 for 22
    // years with 5 leap days, plus 60 for January and February 1992.
    EXPECT_EQ(DayNumber(1992, 3, 1), 727258u);
    // A zero word names no calendar date, so this pins what the formula yields: 1 January 1980 is
    // 722815 and the zero word comes out 624 days above it. The zero-date cases further down
    // depend on this number.
    EXPECT_EQ(DayNumberOf(0), 723439u);  // month 0, day 0 of 1980
    EXPECT_EQ(DayNumberOf(PackDate(1992, 3, 1)), 727258u);
}

// A last call ahead of today is held at 0. An unsigned difference left to wrap would be huge and
// make such a user look long gone.
TEST(DaysAway, LastCallAfterTodayCountsAsNoDays) {
    const std::uint32_t today = DayNumber(2026, 12, 20);
    EXPECT_EQ(DaysAway(today, PackDate(2026, 12, 20)), 0);
    EXPECT_EQ(DaysAway(today, PackDate(2026, 12, 19)), 1);
    EXPECT_EQ(DaysAway(today, PackDate(2026, 12, 21)), 0);
    EXPECT_EQ(DaysAway(today, PackDate(2107, 12, 31)), 0);
    // Today is day 739970 here, so a user with a zero date counts as 16531 days away.
    EXPECT_EQ(DaysAway(today, 0), today - 723439u);  // never called
}

// Bit i of the user's keys is tested against mask[i], so a 0 in the mask matters only to users who
// hold that key.
TEST(KeyMaskAllows, OnlyAHeldKeyAtNoExcludes) {
    std::array<std::uint8_t, kKeyCount> mask{};
    mask.fill(1);
    EXPECT_EQ(KeyMaskAllows(0xFFFFFFFFu, mask), 1);
    mask[9] = 0;  // key B
    EXPECT_EQ(KeyMaskAllows(0, mask), 1);
    EXPECT_EQ(KeyMaskAllows(1u << 9, mask), 0);
    // The mirror case: a user with all keys except B passes although B is at NO.
    EXPECT_EQ(KeyMaskAllows(~(1u << 9), mask), 1);
    // The last mask entry belongs to the top bit of the key word, which is why the shifts use an
    // unsigned 1.
    mask[31] = 0;
    EXPECT_EQ(KeyMaskAllows(1u << 31, mask), 0);
    // With the whole mask at NO a user without keys still passes, since there is no held key to
    // exclude him.
    mask.fill(0);
    EXPECT_EQ(KeyMaskAllows(0, mask), 1);
}

// --- The delete test, one case a row -----------------------------------------

struct DeleteCase {
    // Printed when a row fails, as the loop over the table gives no other hint of which row it
    // was.
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*user)(UserRecord&);
    // Runs after the defaults are set and Normal's row is switched on, so a row may overrule both.
    void (*config)(ConfigRecord&);
    // Serves twice: as the expected return value of the rule and as the sign that the deleted bit
    // must have been set.
    int marked;
};

// A fixed day (24 April 2024) keeps the table independent of the clock. It lies late enough after
// 1980 for the 1000-day rows to have a packed date.
constexpr std::uint32_t kToday = 739000;

// A Normal user with no expiry, credit or key, away 181 days, 50 calls; Normal
// may be deleted after 180 days with fewer than 9999 calls.
UserRecord BaseUser() {
    UserRecord u = MakeUser("Test User");
    // 50 is below the default limit of 9999 but above the limit of 10 that some rows set, so in
    // those rows the level's own calls test fails unless the row lowers the calls.
    u.calls = 50;
    return u;
}
// Finds the date by trying packed words upward and comparing day numbers, so no inverse of the
// formula is needed. The loop has no other end than a match: the wanted day must lie in the range
// a packed date can hold.
void AwayDays(UserRecord& u, int days) {
    // A date word whose day number is kToday - days.
    for (std::uint16_t d = PackDate(1980, 1, 1);; ++d) {
        // Words with month 0, a month above 12 or day 0 also yield day numbers, and one of them
        // could match before a real date does.
        if (DateMonth(d) < 1 || DateMonth(d) > 12 || DateDay(d) < 1) continue;
        // A negative count works through unsigned wraparound: for -1 the subtraction gives 739001,
        // the day after kToday.
        if (DayNumberOf(d) == kToday - static_cast<std::uint32_t>(days)) {
            u.last_call.date = d;
            return;
        }
    }
}

// Each row gives the change to the user, the change to the settings and the expected result. The
// first two show that the day limit is exclusive: 181 is over 180 and marks, 180 is not.
const DeleteCase kDeleteCases[] = {
    {"away one day over the limit", [](UserRecord& u) { AwayDays(u, 181); }, [](ConfigRecord&) {},
     1},
    {"away exactly the limit", [](UserRecord& u) { AwayDays(u, 180); }, [](ConfigRecord&) {}, 0},
    {"calls below the limit",
     [](UserRecord& u) {
         AwayDays(u, 181);
         // The calls limit is exclusive too: 9 is fewer than 10 and marks, while 10 in the next
         // row does not.
         u.calls = 9;
     },
     [](ConfigRecord& c) { c.delete_calls[7] = 10; }, 1},
    {"calls at the limit",
     [](UserRecord& u) {
         AwayDays(u, 181);
         u.calls = 10;
     },
     [](ConfigRecord& c) { c.delete_calls[7] = 10; }, 0},
    {"All Levels: over its limit", [](UserRecord& u) { AwayDays(u, 366); },
     [](ConfigRecord& c) {
         // The user's 50 calls fail the level's limit of 10, so the mark in this row can come only
         // from All Levels, whose 365 days are exceeded by 366.
         c.delete_calls[7] = 10;
         c.delete_all_levels = 1;
         c.delete_all_levels_days = 365;
     },
     1},
    {"All Levels: at its limit", [](UserRecord& u) { AwayDays(u, 365); },
     [](ConfigRecord& c) {
         // Again the calls fail the level's own test, and 365 days are not more than 365, so
         // neither way marks the user.
         c.delete_calls[7] = 10;
         c.delete_all_levels = 1;
         c.delete_all_levels_days = 365;
     },
     0},
    {"All Levels: over its limit but not over the level's days",
     [](UserRecord& u) { AwayDays(u, 380); },
     [](ConfigRecord& c) {
         c.delete_calls[7] = 10;
         // 380 days are over the 365 of All Levels but not over these 400. All Levels lifts the
         // calls limit, not the level's day limit.
         c.delete_days[7] = 400;
         c.delete_all_levels = 1;
         c.delete_all_levels_days = 365;
     },
     0},
    {"All Levels at NO: over its limit counts for nothing", [](UserRecord& u) { AwayDays(u, 366); },
     [](ConfigRecord& c) {
         c.delete_calls[7] = 10;
         // The day count of All Levels stays set, which shows that the switch alone turns it off.
         c.delete_all_levels = 0;
         c.delete_all_levels_days = 365;
     },
     0},
    {"key B held, B at NO",
     [](UserRecord& u) {
         AwayDays(u, 181);
         // Bit 9 is key B, the same index that the settings of this row put at NO.
         u.keys = 1u << 9;
     },
     [](ConfigRecord& c) { c.delete_key_mask[9] = 0; }, 0},
    {"every key held, every key at YES",
     [](UserRecord& u) {
         AwayDays(u, 181);
         u.keys = 0xFFFFFFFFu;
     },
     [](ConfigRecord&) {}, 1},
    {"expiry by date, not allowed",
     [](UserRecord& u) {
         AwayDays(u, 181);
         u.expiry_flags = kExpireByDate;
     },
     [](ConfigRecord&) {}, 0},
    {"expiry by date, allowed",
     [](UserRecord& u) {
         AwayDays(u, 181);
         u.expiry_flags = kExpireByDate;
     },
     [](ConfigRecord& c) { c.delete_expiry_set = 1; }, 1},
    {"expiry by time, not allowed",
     [](UserRecord& u) {
         AwayDays(u, 181);
         u.expiry_flags = kExpireByTime;
     },
     [](ConfigRecord&) {}, 0},
    {"expiry by time, allowed",
     [](UserRecord& u) {
         AwayDays(u, 181);
         u.expiry_flags = kExpireByTime;
     },
     [](ConfigRecord& c) { c.delete_expiry_set = 1; }, 1},
    {"only an action bit is no expiry",
     [](UserRecord& u) {
         AwayDays(u, 181);
         // These bits say what happens at expiry, not when. Without a date or time kind the
         // account counts as one without expiry, so no permission is needed.
         u.expiry_flags = kExpireDemote | kExpireHangUp;
     },
     [](ConfigRecord&) {}, 1},
    {"credit, not allowed",
     [](UserRecord& u) {
         AwayDays(u, 181);
         u.credit = 5;
     },
     [](ConfigRecord&) {}, 0},
    {"credit, allowed",
     [](UserRecord& u) {
         AwayDays(u, 181);
         u.credit = 5;
     },
     [](ConfigRecord& c) { c.delete_credit_set = 1; }, 1},
    {"level byte 2 deletes", [](UserRecord& u) { AwayDays(u, 181); },
     [](ConfigRecord& c) { c.delete_levels[7] = 2; }, 1},
    {"level at NO", [](UserRecord& u) { AwayDays(u, 1000); },
     [](ConfigRecord& c) { c.delete_levels[7] = 0; }, 0},
    {"level outside the table counts as Hidden",
     [](UserRecord& u) {
         AwayDays(u, 181);
         // Hidden is row 11, the last of the table, and an unknown level must not index past it.
         u.access_level = 99;
     },
     [](ConfigRecord& c) {
         // Normal's row is switched off so that only row 11 can bring about the mark.
         c.delete_levels[7] = 0;
         c.delete_levels[11] = 1;
     },
     1},
    {"permanent",
     [](UserRecord& u) {
         AwayDays(u, 1000);
         u.status_flags = kStatusPermanent;
     },
     [](ConfigRecord&) {}, 0},
    {"already deleted",
     [](UserRecord& u) {
         AwayDays(u, 1000);
         // The rule reports no change for a user who already has the bit, so he is neither counted
         // nor written again.
         u.status_flags = kStatusDeleted;
     },
     [](ConfigRecord&) {}, 0},
    {"last call tomorrow", [](UserRecord& u) { AwayDays(u, -1); },
     [](ConfigRecord& c) { c.delete_days[7] = 0; }, 0},
    {"never called (zero date)", [](UserRecord& u) { u.last_call.date = 0; }, [](ConfigRecord&) {},
     1},
};

TEST(DeleteRule, MarksExactlyTheUsersTheSettingsSelect) {
    const ScanRule& rule = kScanRules[kScanMarkDeletions];
    for (const DeleteCase& c : kDeleteCases) {
        ConfigRecord config{};
        ConfigSetDefaults(config);
        // Set between the defaults and the row's own change: rows that put this byte to 0 or 2
        // must have the last word.
        config.delete_levels[7] = 1;  // Normal
        c.config(config);
        UserRecord user = BaseUser();
        c.user(user);
        // Taken after the row has shaped the user, so the later comparison shows only what the
        // rule itself did.
        const UserRecord before = user;
        const ScanPass pass{config, kToday};
        // The rule works on raw record bytes, not on a UserRecord, because the engine also feeds
        // it records of another length.
        EXPECT_EQ(rule.apply(pass, {reinterpret_cast<unsigned char*>(&user), sizeof user}),
                  c.marked)
            << c.what;
        UserRecord expected = before;
        if (c.marked) expected.status_flags |= kStatusDeleted;
        // The whole record is compared, so a rule that touched any byte besides the deleted bit
        // would fail here.
        EXPECT_EQ(std::memcmp(&user, &expected, sizeof user), 0) << c.what;
    }
}

// --- The engine over a file -------------------------------------------------

class GlobalScanTest : public GlobalTest {
  protected:
    // Switches Normal's row on; the users made by Away are at that level and would otherwise not
    // be selected.
    GlobalScanTest() { cfg().delete_levels[7] = 1; }
    // Only 10 days away, so the delete settings would not pick this user: clearing the mark cannot
    // depend on them.
    UserRecord Deleted(std::string_view name) {
        UserRecord u = Away(name, 10);
        u.status_flags = kStatusDeleted;
        return u;
    }
    // The file as it was written, with the deleted bit of some records changed.
    std::vector<unsigned char> WithDeleted(std::vector<unsigned char> bytes,
                                           std::initializer_list<std::pair<int, bool>> marks) {
        for (const auto& [record, on] : marks) {
            auto& flags =
                bytes[static_cast<std::size_t>(record) * 240 + offsetof(UserRecord, status_flags)];
            // Bit 0 is the deleted bit. The other flags of the byte are kept, as the scan has to
            // keep them.
            flags = static_cast<unsigned char>(on ? flags | 1 : flags & ~1);
        }
        return bytes;
    }
};

TEST_F(GlobalScanTest, DeleteMarksFromRecordOneOnAndLeavesRecordZero) {
    // Sysop has been away as long as Gone and would qualify, so only his place as record 0
    // protects him.
    OpenBase({Away("Sysop", 500), Away("Gone", 500), Away("Recent", 3), Away("Also Gone", 200)});
    const auto before = FileBytes();
    EXPECT_EQ(GlobalScan(state, kScanMarkDeletions), 1);
    EXPECT_EQ(FileBytes(), WithDeleted(before, {{1, true}, {3, true}}));
    EXPECT_TRUE(state.records_changed);
    EXPECT_EQ(con.WindowCount(), 0) << "the progress window is closed";
}

TEST_F(GlobalScanTest, UnDeleteClearsEveryMarkButRecordZero) {
    OpenBase({Deleted("Sysop"), Deleted("Marked"), Away("Kept", 3), Deleted("By Hand")});
    const auto before = FileBytes();
    EXPECT_EQ(GlobalScan(state, kScanClearDeletions), 1);
    EXPECT_EQ(FileBytes(), WithDeleted(before, {{1, false}, {3, false}}));
}

TEST_F(GlobalScanTest, ReadsInPhysicalOrderAndPutsOrderAndBufferingBack) {
    OpenBase({Deleted("Zero"), Deleted("One"), Deleted("Two"), Deleted("Three")});
    RecordFile& f = state.files.slot(kUserSlot);
    // Reverses the index to 3, 2, 1, 0, so that a scan going through it would hit other records
    // than a physical one.
    for (int i = 0; i < 4; ++i)
        f.index[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(3 - i);
    f.order_code = 5;
    const auto before = FileBytes();
    EXPECT_EQ(GlobalScan(state, kScanClearDeletions), 1);
    // Through the index, logical 1 to 3 would have been physical 2, 1 and 0.
    EXPECT_EQ(FileBytes(), WithDeleted(before, {{1, false}, {2, false}, {3, false}}));
    // The scan changes order and buffering for its own run; a caller that was browsing by index
    // must find its order again.
    EXPECT_EQ(f.order_code, 5);
    EXPECT_EQ(f.buffering, 0);
    EXPECT_EQ(f.index[0], 3);
}

TEST_F(GlobalScanTest, WritesOnlyTheRecordsItChanges) {
    OpenBase({Away("Sysop", 500), Away("Gone", 500), Away("Recent", 3), Away("Also Gone", 200)});
    // With locking on, a write to the record held below fails. The return value of 1 therefore
    // proves that the scan never tried to write it.
    state.files.locking_enabled = 1;
    RecordLock lock(dir / "USER.BBS", 2);  // the record that does not qualify
    ASSERT_TRUE(lock.held());
    EXPECT_EQ(GlobalScan(state, kScanMarkDeletions), 1);
    // The unary plus turns the field into an int, so the macro gets a plain value, prints it as a
    // number and binds no reference to the record member.
    EXPECT_EQ(+OnDisk(3).status_flags, kStatusDeleted);
}

TEST_F(GlobalScanTest, AFailedWriteStopsTheScanThere) {
    OpenBase({Away("Sysop", 500), Away("Gone", 500), Away("Held", 500), Away("After", 500)});
    state.files.locking_enabled = 1;
    RecordLock lock(dir / "USER.BBS", 2);
    ASSERT_TRUE(lock.held());
    EXPECT_EQ(GlobalScan(state, kScanMarkDeletions), 0);
    // What was written before the failure stays: there is no rollback.
    EXPECT_EQ(+OnDisk(1).status_flags, kStatusDeleted);
    EXPECT_EQ(+OnDisk(2).status_flags, 0);
    EXPECT_EQ(+OnDisk(3).status_flags, 0) << "nothing after the failure";
    // The clean-up has to run on the failing path as well, for the order code as for the progress
    // window.
    EXPECT_EQ(state.files.slot(kUserSlot).order_code, 1);
    EXPECT_EQ(con.WindowCount(), 0);
}

// A batch scan logs each user it marks, but not one whose write failed.
TEST_F(GlobalScanTest, BatchScanLogsOnlyTheRecordsWritten) {
    OpenBase({Away("Sysop", 500), Away("Logged", 400), Away("Held", 500), Away("After", 500)});
    state.options.batch_mode = 1;
    state.options.log_path = (dir / "PURGE.LOG").string();
    state.files.locking_enabled = 1;
    RecordLock lock(dir / "USER.BBS", 2);
    ASSERT_TRUE(lock.held());
    EXPECT_EQ(GlobalScan(state, kScanMarkDeletions), 0);
    const std::string log = testsupport::ReadFileText(dir / "PURGE.LOG");
    // 23 bytes of time stamp and tag plus 58 bytes for one entry, line end included. A second
    // entry, for Held or After, would change the size.
    ASSERT_EQ(log.size(), 23u + 58u) << log;
    // The first 23 bytes hold the time of the run, so the comparison starts behind them.
    EXPECT_EQ(log.substr(23), "Deleting Logged                    (Normal     400 days)\r\n");
    EXPECT_TRUE(state.exit_notes.empty());
}

// Records of the older 180-byte form hold no expiry, last call or keys: the
// delete scan refuses them, UnDelete works.
TEST_F(GlobalScanTest, ShortRecordsRefuseDeleteButNotUnDelete) {
    UserRecord marked = Away("Short", 500);
    marked.status_flags = kStatusDeleted;
    const auto bytes = OpenShortBase({marked, marked, marked});

    EXPECT_EQ(ScanModeFits(state, kScanMarkDeletions), 0);
    // The scan itself refuses, even if a caller has not asked ScanModeFits first.
    EXPECT_EQ(GlobalScan(state, kScanMarkDeletions), 0);
    EXPECT_EQ(FileBytes(), bytes);
    EXPECT_EQ(ScanModeFits(state, kScanClearDeletions), 1);
    EXPECT_EQ(GlobalScan(state, kScanClearDeletions), 1);
    const auto after = FileBytes();
    EXPECT_EQ(after[offsetof(UserRecord, status_flags)], kStatusDeleted) << "record 0";
    // Records are 180 bytes apart here, so record 1 starts at 180 and record 2 at 360.
    EXPECT_EQ(after[180 + offsetof(UserRecord, status_flags)], 0);
    EXPECT_EQ(after[360 + offsetof(UserRecord, status_flags)], 0);
}

// --- The purge log line -------------------------------------------------------

std::string LogLine(std::span<const unsigned char> record, std::uint16_t days, const std::tm& when,
                    const AccessClasses& classes = {}) {
    testsupport::TempDir dir;
    const auto path = dir / "purge.log";
    // Binary mode keeps the line end exactly as written on platforms that translate text files.
    FilePtr log(std::fopen(path.c_str(), "wb"));
    WritePurgeLine(log.get(), record, days, when, classes);
    // Closing the file flushes it; read back earlier, the line could still be in the stream's
    // buffer.
    log.reset();
    return testsupport::ReadFileText(path);
}
std::string LogLine(const UserRecord& user, std::uint16_t days, const std::tm& when) {
    return LogLine({reinterpret_cast<const unsigned char*>(&user), sizeof user}, days, when);
}

TEST(PurgeLog, LineByteForByte) {
    std::tm when{};
    // tm_mon counts from 0, so 2 prints as Mar and the 11 further down as Dec.
    when.tm_mday = 5;
    when.tm_mon = 2;
    when.tm_hour = 14;
    when.tm_min = 7;
    when.tm_sec = 9;
    UserRecord user = MakeUser("Johannes Sebastian Bachmann-Weber");  // 33 characters
    // The name is cut to 25 columns and the level padded to 9.
    EXPECT_EQ(
        LogLine(user, 400, when),
        "  05 Mar 14:07:09 TRV  Deleting Johannes Sebastian Bachma (Normal     400 days)\r\n");
    user = MakeUser("Al");
    user.access_level = 99;  // not in the table: Hidden
    when.tm_mon = 11;
    when.tm_mday = 31;
    when.tm_hour = 0;
    // The day count is padded to 4 columns but not cut: 400 gets one blank in front, while 65535
    // makes the line one byte longer.
    EXPECT_EQ(
        LogLine(user, 65535, when),
        "  31 Dec 00:07:09 TRV  Deleting Al                        (Hidden    65535 days)\r\n");

    // A version 3 user is named by its class, padded or cut to 9 columns,
    // whatever the word at 140 says.
    const AccessClasses classes = v3test::MemberClasses();
    when.tm_mday = 5;
    EXPECT_EQ(
        LogLine(v3test::V3User("Mary Member", 35, classes, 10), 400, when, classes),
        "  05 Dec 00:07:09 TRV  Deleting Mary Member               (Member     400 days)\r\n");
    AccessClasses long_name;
    std::string error;
    // The only class starts at Level 0, and the user's level of 7 still resolves to it. Its name
    // is cut to VeryLongC, with a blank kept before the days.
    ASSERT_EQ(long_name.Parse("Access VeryLongClassName\nLevel 0\nEnd Access\n", error), 1);
    EXPECT_EQ(
        LogLine(v3test::V3User("Bo", 7, long_name), 400, when, long_name),
        "  05 Dec 00:07:09 TRV  Deleting Bo                        (VeryLongC  400 days)\r\n");
}

}  // namespace
}  // namespace globaltest
