// The statistics pass on user bases built in the tests: totals and calls per
// level, the rankings (ties, zeros, the tenth place), the ranking value of the
// best users, the progress window, what the pass leaves of the file's state,
// a pass cut short by a record it cannot read, and the record kept until
// discarded.
#include "editor/stats/statistics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "stats_fixture.h"

namespace {

// A name and a number ("U7").
std::string Numbered(std::string name, int n) {
    name += std::to_string(n);
    return name;
}

using statstest::Deleted;
using statstest::SmallBase;
using statstest::StatsTest;
using statstest::User;

std::vector<std::string> Names(const char (&names)[kStatPlaces][kStatNameSize]) {
    std::vector<std::string> out;
    for (const auto& n : names) out.emplace_back(FieldText(n));
    return out;
}

TEST(UserIndex, WeighsCallsUploadsAndDownloadsEachTruncated) {
    struct Case {
        int calls;
        std::int32_t up, down;
        int index;
    };
    const Case cases[] = {
        {0, 0, 5000, 0},             // downloads only: below 0, shown as 0
        {0, 0, 0, 0},                //
        {65535, 65535, 0, 700},      // the largest index
        {65535, 1000000, 0, 700},    // uploads above 65535 count as 65535
        {65535, 65535, 65535, 600},  //
        {100, 150, 0, 0},            // each term truncated on its own: 0 + 0, not 85000 / 65535
        {1000, 5000, 2000, 6 - 3 + 22},
        {65535, -100000, 0, 400},  // damaged negative uploads count as 0
        {65535, 0, -100000, 400},  // and negative downloads as 0
        {65535, 0, -2000000000, 400},
        {0, 65535, 3000000, 200},  // downloads above 65535 count as 65535
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UserIndex(User("U", c.calls, c.up, c.down)), c.index)
            << c.calls << " calls, " << c.up << " up, " << c.down << " down";
    }
}

TEST_F(StatsTest, PassSumsFromRecordOneWithDeletedUsersAndOddLevels) {
    OpenBase(SmallBase());
    ASSERT_EQ(BuildStatistics(state, memory), 1);
    const Statistics& s = *memory.built;
    const StatisticsRecord& r = s.record;
    EXPECT_EQ(s.record_count, 7);
    EXPECT_EQ(r.total_calls, 600u);
    EXPECT_EQ(r.total_uploads, 71050u);
    EXPECT_EQ(r.total_downloads, 7100u);
    EXPECT_EQ(s.calls, 600u);

    std::uint32_t levels[kAccessLevelCount] = {};
    levels[0] = 300;  // SysOp: Bob (the sysop in record 0 is left out)
    levels[7] = 240;  // Normal: Annabelle and Ed
    levels[10] = 40;  // Twit: Cy, deleted but counted
    levels[11] = 20;  // Hidden: Flo's level 100 and Di's 9 are in no row
    for (int i = 0; i < kAccessLevelCount; ++i)
        EXPECT_EQ(r.level_calls[i], levels[i]) << "access row " << i;

    const std::string blank(kBlankEntry);
    using V = std::vector<std::string>;
    EXPECT_EQ(Names(r.caller_names),
              (V{"Bob Baker", std::string(statstest::kAnnabelleCut), "Ed Eel", "Cy Chan", "Flo Fox",
                 blank, blank, blank, blank, blank}));
    EXPECT_EQ(r.caller_calls[1], 120);
    EXPECT_EQ(r.caller_calls[4], 20);
    EXPECT_EQ(r.caller_calls[5], 0);
    EXPECT_EQ(Names(r.uploader_names)[0], statstest::kAnnabelleCut);
    EXPECT_EQ(r.uploader_values[0], 70000u);
    EXPECT_EQ(Names(r.uploader_names)[2], "Bob Baker");
    EXPECT_EQ(Names(r.uploader_names)[3], blank);
    EXPECT_EQ(Names(r.downloader_names)[0], "Cy Chan");
    EXPECT_EQ(r.downloader_values[1], 2000u);

    // The best users: an index of 0 never enters; the details are unclamped.
    EXPECT_EQ(Names(r.best_names), (V{std::string(statstest::kAnnabelleCut), "Ed Eel", blank, blank,
                                      blank, blank, blank, blank, blank, blank}));
    EXPECT_EQ(r.best_index[0], 300);
    EXPECT_EQ(r.best_index[1], 4);
    EXPECT_EQ(r.best_details[0].calls, 120);
    EXPECT_EQ(r.best_details[0].zero, 0);
    EXPECT_EQ(r.best_details[0].uploads, 70000u);
    EXPECT_EQ(r.best_details[0].downloads, 100u);
    EXPECT_EQ(r.best_details[2].uploads, 0u);
}

TEST_F(StatsTest, RankingKeepsTheTenLargestWithTheEarlierRecordFirstOnATie) {
    const int calls[] = {5, 3, 9, 0, 5, 12, 1, 7, 2, 11, 4, 8};
    std::vector<UserRecord> users{User("Sysop", 60000, 0, 0, 10)};
    for (int i = 0; i < 12; ++i) users.push_back(User(Numbered("U", i + 1), calls[i], 0, 0));
    OpenBase(users);
    ASSERT_EQ(BuildStatistics(state, memory), 1);
    const StatisticsRecord& r = memory.built->record;
    using V = std::vector<std::string>;
    EXPECT_EQ(Names(r.caller_names), (V{"U6", "U10", "U3", "U12", "U8", "U1", "U5", "U11", "U2",
                                        "U9"}));  // U7 (1 call) fell off; U4 (0) never entered
    const std::uint16_t values[] = {12, 11, 9, 8, 7, 5, 5, 4, 3, 2};
    for (int p = 0; p < kStatPlaces; ++p) EXPECT_EQ(r.caller_calls[p], values[p]) << p;
}

TEST_F(StatsTest, PassReadsInFileOrderAndPutsTheFileStateBack) {
    OpenBase(SmallBase());
    RecordFile& f = state.files.slot(kUserSlot);
    // An index order in force: positions run backwards through records 1 to 6.
    for (int i = 1; i < 7; ++i)
        f.index[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(7 - i);
    const std::vector<std::int16_t> index = f.index;
    f.order_code = 8;
    f.direction = 1;
    ASSERT_EQ(f.buffering, 0);

    ASSERT_EQ(BuildStatistics(state, memory), 1);
    // The tie of Annabelle (record 1) and Ed (record 5) goes by the file.
    EXPECT_EQ(FieldText(memory.built->record.caller_names[1]), statstest::kAnnabelleCut);
    EXPECT_EQ(FieldText(memory.built->record.caller_names[2]), "Ed Eel");
    EXPECT_EQ(f.order_code, 8);
    EXPECT_EQ(f.direction, 1);
    EXPECT_EQ(f.buffering, 0);
    EXPECT_EQ(f.index, index);
    EXPECT_EQ(con.WindowCount(), 0);
}

TEST_F(StatsTest, ProgressWindowCountsEveryFifthRecord) {
    std::vector<UserRecord> users;
    for (int i = 0; i < 12; ++i) users.push_back(User(Numbered("U", i), i, 0, 0));
    OpenBase(users);
    ASSERT_EQ(BuildStatistics(state, memory), 1);
    // The last screen shown holds the window as it closed: record 10 reached.
    EXPECT_EQ(Cells(12, 28, 23), "Scanning Record      10");
    EXPECT_EQ(term.AttrAt(12, 28), 0x4F);
    EXPECT_EQ(term.AttrAt(12, 47), 0x4F);
    EXPECT_EQ(term.CharAt(11, 26), 0xDA);  // top-left corner at row 11, column 26
    EXPECT_EQ(term.CharAt(13, 52), 0xD9);  // bottom-right at row 13, column 52
    EXPECT_EQ(term.AttrAt(11, 26), 0x4F);
    EXPECT_EQ(con.WindowCount(), 0);
}

TEST_F(StatsTest, RecordThatCannotBeReadEndsThePassAndTheFiguresStand) {
    OpenBase(SmallBase());
    // The file loses its tail behind the editor's back: record 3 is cut short.
    std::filesystem::resize_file(dir / "USER.BBS", 3 * sizeof(UserRecord) + 100);
    ASSERT_EQ(BuildStatistics(state, memory), 1);
    const Statistics& s = *memory.built;
    EXPECT_EQ(s.record.total_calls, 420u);  // records 1 and 2
    EXPECT_EQ(s.record.total_downloads, 2100u);
    EXPECT_EQ(s.record_count, 7);
    EXPECT_EQ(FieldText(s.record.caller_names[2]), kBlankEntry);
}

TEST_F(StatsTest, RecordIsKeptUntilDiscarded) {
    OpenBase(SmallBase());
    ASSERT_EQ(BuildStatistics(state, memory), 1);
    const Statistics* first = memory.built.get();

    RecordBuffer bob;
    bob.user() = User("Bob Baker", 500, 50, 2000, 10);
    ASSERT_EQ(state.files.WriteRecord(kUserSlot, 2, bob), 1);
    ASSERT_EQ(BuildStatistics(state, memory), 1);
    EXPECT_EQ(memory.built.get(), first);
    EXPECT_EQ(memory.built->record.total_calls, 600u);

    DiscardStatistics(memory);
    EXPECT_EQ(memory.built, nullptr);
    ASSERT_EQ(BuildStatistics(state, memory), 1);
    EXPECT_EQ(memory.built->record.total_calls, 800u);
}

TEST_F(StatsTest, TotalsPastThirtyTwoBitsShowTheLargestValue) {
    std::vector<UserRecord> users{User("Sysop", 0, 0, 0, 10)};
    for (int i = 0; i < 3; ++i)
        users.push_back(User("Big " + std::to_string(i), 1, 2000000000, 1500000000));
    OpenBase(users);
    ASSERT_EQ(BuildStatistics(state, memory), 1);
    const Statistics& s = *memory.built;
    EXPECT_EQ(s.uploads, 6000000000u);
    EXPECT_EQ(s.record.total_uploads, 4294967295u);
    EXPECT_EQ(s.downloads, 4500000000u);
    EXPECT_EQ(s.record.total_downloads, 4294967295u);
    EXPECT_EQ(s.record.total_calls, 3u);
}

}  // namespace
