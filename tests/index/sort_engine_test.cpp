// The sort engine: the gaps and tie order of the Shell sort, the insertion
// sort against the plain exchange loop, and the key scan's requests, its
// lastread map and its failures.
#include "editor/index/sort_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <random>
#include <vector>

#include "index_fixture.h"

namespace indextest {
namespace {

std::vector<std::int16_t> Iota(int n) {
    std::vector<std::int16_t> v(static_cast<std::size_t>(n));
    std::iota(v.begin(), v.end(), static_cast<std::int16_t>(0));
    return v;
}

TEST(ShellSortTest, GapsFallFromTheLargestBelowTheCount) {
    // On sorted entries nothing moves, so each comparison shows its gap.
    struct Case {
        int n;
        std::vector<int> gaps;  // of every comparison, in order
    };
    const std::vector<Case> cases = {
        {2, {1}},
        {14,
         [] {
             std::vector<int> g{13};
             g.insert(g.end(), 10, 4);
             g.insert(g.end(), 13, 1);
             return g;
         }()},
    };
    for (const Case& c : cases) {
        auto entries = Iota(c.n);
        std::vector<int> gaps;
        ShellSort(entries, [&](std::int16_t a, std::int16_t b) {
            gaps.push_back(b - a);
            return a < b ? -1 : a > b ? 1 : 0;
        });
        EXPECT_EQ(gaps, c.gaps) << "n = " << c.n;
        EXPECT_EQ(entries, Iota(c.n));
    }
}

TEST(ShellSortTest, EqualKeysEndWhereTheGapsLeaveThem) {
    // Keys B A B A A of entries 0 to 4: gap 4 moves entry 4 to the front,
    // gap 1 then moves entry 3 before entry 2. A stable sort would give
    // 1 3 4 0 2.
    const std::vector<char> keys = {'B', 'A', 'B', 'A', 'A'};
    auto entries = Iota(5);
    ShellSort(entries, [&](std::int16_t a, std::int16_t b) {
        return keys[static_cast<std::size_t>(a)] - keys[static_cast<std::size_t>(b)];
    });
    EXPECT_EQ(entries, (std::vector<std::int16_t>{4, 1, 3, 2, 0}));
}

// The insertion sort as an exchange with the left-hand neighbour.
void ExchangeInsertionSort(std::vector<std::int16_t>& v, const EntryCompare& compare) {
    for (std::size_t i = 1; i < v.size(); ++i)
        for (std::size_t j = i; j > 0 && compare(v[j - 1], v[j]) > 0; --j)
            std::swap(v[j - 1], v[j]);
}

TEST(InsertionSortTest, SameOrderAsTheExchangeLoopWithManyTies) {
    std::mt19937 random(7);
    for (int distinct : {1, 3, 50}) {
        for (int sign : {1, -1}) {
            std::vector<int> keys(600);
            for (int& k : keys) k = static_cast<int>(random() % static_cast<unsigned>(distinct));
            auto entries = Iota(600);
            std::shuffle(entries.begin(), entries.end(), random);
            const EntryCompare compare = [&](std::int16_t a, std::int16_t b) {
                const int x = keys[static_cast<std::size_t>(a)];
                const int y = keys[static_cast<std::size_t>(b)];
                return sign * (x < y ? -1 : x > y ? 1 : 0);
            };
            auto expected = entries;
            ExchangeInsertionSort(expected, compare);
            InsertionSort(entries, compare);
            EXPECT_EQ(entries, expected) << distinct << " keys, sign " << sign;
        }
    }
}

TEST(InsertionSortTest, ComparisonsGrowAsNLogN) {
    // Keys in reverse order, the exchange loop's worst case (n^2 / 2).
    auto entries = Iota(4096);
    long comparisons = 0;
    InsertionSort(entries, [&](std::int16_t a, std::int16_t b) {
        ++comparisons;
        return b - a;
    });
    EXPECT_EQ(entries.front(), 4095);
    EXPECT_EQ(entries.back(), 0);
    EXPECT_LT(comparisons, 4096L * 14) << "the exchange loop makes about 8.4 million";
}

// ---- The key scan ---------------------------------------------------------------

class KeyScanTest : public IndexTest {
  protected:
    // Five users: names, cities and lastread numbers set.
    std::vector<UserRecord> FiveUsers(int lastread_base = 0) {
        std::vector<UserRecord> users;
        const char* names[] = {"Sysop", "Eve Young", "Ann Lee", "Bob Lee", "Cid Ames"};
        for (int i = 0; i < 5; ++i) {
            users.push_back(MakeUser(names[i]));
            SetField(users.back().city, std::string("City ") + static_cast<char>('E' - i));
            users.back().lastread_number = static_cast<std::uint16_t>(lastread_base + i);
        }
        return users;
    }
    std::string Key(int column, int record) {
        return reinterpret_cast<const char*>(File().sort_keys->Entry(column, record));
    }
    std::vector<int> MarkedLastreads() {
        std::vector<int> marked;
        for (int n = 0; n < static_cast<int>(kLastreadMapBytes * 8); ++n)
            if (File().LastreadMarked(n)) marked.push_back(n);
        return marked;
    }
};

TEST_F(KeyScanTest, EmptyRequestReadsNothingAndStartsFromTheIdentity) {
    OpenBase(FiveUsers());
    File().index[1] = 4;
    File().index[4] = 1;
    File().order_code = 5;
    File().direction = 1;
    const long seeks = File().seek_count;
    EXPECT_EQ(LoadSortKeys(state, kUserSlot, 0), 1);
    EXPECT_EQ(File().seek_count, seeks);
    EXPECT_EQ(Entries(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(File().index[kIndexEntries - 1], kIndexEntries - 1);
    EXPECT_EQ(File().order_code, 1);
    EXPECT_EQ(File().direction, 0);
    EXPECT_EQ(File().lastreadMapValid, 0);
}

TEST_F(KeyScanTest, ColumnsAreReloadedAndTheMapBuiltOnce) {
    auto users = FiveUsers();
    users[3].lastread_number = 9000;  // past the map: left out
    users[4].lastread_number = 8207;  // its last bit
    OpenBase(users);
    File().order_code = 4;
    ASSERT_EQ(LoadSortKeys(state, kUserSlot, kSortRequestNames), 1);
    EXPECT_EQ(Key(kNamesColumn, 2), "Ann Lee");
    EXPECT_EQ(File().order_code, 4) << "the order code is put back";
    EXPECT_EQ(File().lastreadMapValid, 1);
    EXPECT_EQ(MarkedLastreads(), (std::vector<int>{0, 1, 2, 8207}));

    // The file changes: the next scan reads it again for its own column and
    // releases the names, but the map stays as built.
    auto changed = FiveUsers(100);
    SetField(changed[2].city, "Oulu");
    WriteBase(changed);
    ASSERT_EQ(LoadSortKeys(state, kUserSlot, kSortRequestCities), 1);
    EXPECT_EQ(Key(kCitiesColumn, 2), "Oulu");
    EXPECT_FALSE(File().sort_keys->Present(kNamesColumn));
    EXPECT_EQ(MarkedLastreads(), (std::vector<int>{0, 1, 2, 8207}));

    // The map alone, while valid, reads nothing and keeps the columns.
    const long seeks = File().seek_count;
    ASSERT_EQ(LoadSortKeys(state, kUserSlot, kSortRequestLastreadMap), 1);
    EXPECT_EQ(File().seek_count, seeks);
    EXPECT_TRUE(File().sort_keys->Present(kCitiesColumn));
}

TEST_F(KeyScanTest, AMapMarkedInvalidHoldsOnlyTheNumbersNowInTheFile) {
    OpenBase(FiveUsers());
    ASSERT_EQ(LoadSortKeys(state, kUserSlot, kSortRequestNames), 1);
    // As after a pack that renumbered the users.
    WriteBase(FiveUsers(10));
    File().lastreadMapValid = 0;
    ASSERT_EQ(LoadSortKeys(state, kUserSlot, kSortRequestLastreadMap), 1);
    EXPECT_EQ(MarkedLastreads(), (std::vector<int>{10, 11, 12, 13, 14}));
    EXPECT_TRUE(File().sort_keys->Present(kNamesColumn)) << "the map alone keeps the columns";
    EXPECT_EQ(state.files.AllocLastreadNumber(kUserSlot), 0);
}

TEST_F(KeyScanTest, FieldsPastShortRecordsReadAsZero) {
    // 180-byte records (length code 0): the last call and the totals lie
    // past them, where the next record's name begins.
    std::vector<unsigned char> bytes;
    for (int i = 0; i < 3; ++i) {
        UserRecord u = MakeUser("Abcdefghijklmnopqrstuvwxyz " + std::to_string(i));
        u.length_code = 0;
        const auto* p = reinterpret_cast<const unsigned char*>(&u);
        bytes.insert(bytes.end(), p, p + 180);
    }
    testsupport::WriteFileBytes(dir / "USER.BBS", bytes);
    ASSERT_EQ(state.files.DefineRecordFile(kUserSlot, dir.dir(), "USER.BBS", true), 1);
    ASSERT_EQ(state.files.OpenRecordFile(kUserSlot, 2, 0), 1);
    ASSERT_EQ(state.files.ReadHeader(kUserSlot), 1);
    ASSERT_EQ(File().record_length, 180);
    ASSERT_EQ(LoadSortKeys(state, kUserSlot, kSortRequestLastCalls | kSortRequestDownloads), 1);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(std::memcmp(File().sort_keys->Entry(kLastCallsColumn, r), "\0\0\0\0", 4), 0) << r;
        EXPECT_EQ(std::memcmp(File().sort_keys->Entry(kDownloadsColumn, r), "\0\0\0\0", 4), 0) << r;
    }
}

TEST_F(KeyScanTest, AReadErrorLeavesTheFileUnindexedWithItsEntries) {
    OpenBase(FiveUsers());
    SelectIndexOrder(state, 1);
    const std::vector<int> sorted = Entries();
    ASSERT_EQ(sorted, (std::vector<int>{0, 4, 2, 3, 1}));
    state.current_position = 3;
    state.records_changed = false;
    state.main_loop_code = kLoopNothing;
    // The last record is cut off behind the editor's back.
    std::filesystem::resize_file(dir / "USER.BBS", 4 * sizeof(UserRecord) + 10);

    state.direction_switch = 1;
    SelectIndexOrder(state, 3);
    EXPECT_EQ(File().order_code, 0);
    EXPECT_EQ(Entries(), sorted);
    EXPECT_EQ(state.current_position, 0);
    EXPECT_TRUE(state.records_changed);
    EXPECT_EQ(state.main_loop_code, kLoopNothing) << "no sort was made";
    EXPECT_FALSE(File().sort_keys->Present(kCitiesColumn));
    EXPECT_EQ(File().buffering, 0);
    EXPECT_EQ(NamesInOrder(4),
              (std::vector<std::string>{"Sysop", "Eve Young", "Ann Lee", "Bob Lee"}))
        << "records in physical order";

    // The file is whole again: the next choice scans and sorts.
    WriteBase(FiveUsers());
    SelectIndexOrder(state, 3);
    EXPECT_EQ(File().order_code, 4);
    EXPECT_EQ(NamesInOrder(),
              (std::vector<std::string>{"Sysop", "Eve Young", "Ann Lee", "Bob Lee", "Cid Ames"}))
        << "City E down to City A in reverse";
}

}  // namespace
}  // namespace indextest
