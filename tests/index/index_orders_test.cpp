// The twelve index orders: each comparison's rule, record 0 and the sorted
// rest in every order and direction, the stable orders' ties, the two
// shortcuts of the selection, the batch sort step, and the scan's window.
#include "editor/index/index_orders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "index_fixture.h"

namespace indextest {
namespace {

using Setter = std::function<void(UserRecord&)>;

// The setter holds the view and not a copy of the text, so the text must outlive it. The string
// literals of the case table do.
Setter Name(std::string_view text) {
    return [text](UserRecord& u) { SetField(u.name, text); };
}
Setter City(std::string_view text) {
    return [text](UserRecord& u) { SetField(u.city, text); };
}
Setter Password(std::string_view text) {
    return [text](UserRecord& u) { SetField(u.password, text); };
}
Setter Phone(std::string_view text) {
    return [text](UserRecord& u) { SetField(u.phone, text); };
}
// The two values are packed as Date and Time below build them.
Setter LastCall(std::uint16_t date, std::uint16_t time) {
    return [date, time](UserRecord& u) { u.last_call = {date, time}; };
}
// A negative level keeps its bits in the 16-bit field: -2 is stored as FFFE hex, which is 65534
// when it is compared as unsigned.
Setter Level(int level) {
    return [level](UserRecord& u) { u.access_level = static_cast<std::int16_t>(level); };
}
// The parameter is an int so that a case can give 40000, which fits the unsigned field but would
// be negative in a signed 16-bit comparison.
Setter Calls(int calls) {
    return [calls](UserRecord& u) { u.calls = static_cast<std::uint16_t>(calls); };
}
// The totals are signed 32-bit values: a case may give -1, or 70000, which no 16-bit key could
// hold.
Setter Down(std::int32_t kb) {
    return [kb](UserRecord& u) { u.download_kb = kb; };
}
Setter Up(std::int32_t kb) {
    return [kb](UserRecord& u) { u.upload_kb = kb; };
}
Setter Lastread(int number) {
    return [number](UserRecord& u) { u.lastread_number = static_cast<std::uint16_t>(number); };
}
// The DOS date format: years since 1980 from bit 9, the month from bit 5, the day below.
// Date(2020, 1, 2) is 40 * 512 + 32 + 2 = 20514, so a later date is also a larger number.
constexpr std::uint16_t Date(int y, int m, int d) {
    return static_cast<std::uint16_t>((y - 1980) << 9 | m << 5 | d);
}
// The DOS time format with its low five bits, the seconds, left at 0. Time(23, 0) is 47104, above
// the signed 16-bit range, so these values order rightly only as unsigned.
constexpr std::uint16_t Time(int h, int m) {
    return static_cast<std::uint16_t>(h << 11 | m << 5);
}

// Brings a comparison's result down to -1, 0 or 1, so that the tests rest on its sign and not on
// its size.
int Sign(int v) {
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

// Each case writes its own base of three users, loads the keys of its order and compares records 1
// and 2 directly. No sort takes part, so a failure here points to a comparison's rule.
TEST_F(IndexTest, EachComparisonInBothDirections) {
    struct Case {
        int order;
        Setter first, second;
        int normal;  // sign of compare(first, second) in the Normal direction
    };
    // Folding goes to lower case: '[' (5B hex) lies between Z and a, so "[x" before "ax" and "Zx"
    // after "[x" both hold only when Z counts as z. Calls and the two totals put the larger value
    // first in Normal, while Lastread puts the smaller first, so 40000 against 2 gives 1 there and
    // -1 under Calls.
    const std::vector<Case> cases = {
        {0, Name("x"), Name("y"), -1},  // record 1 before record 2
        // Last Name: the last words decide, the whole names break a tie; a
        // one-word name is its own last word.
        {1, Name("John Smith"), Name("Ann Brown"), 1},
        {1, Name("Ann Lee"), Name("bob lee"), -1},
        {1, Name("Zed"), Name("Ann Lee"), 1},
        {1, Name("Zed"), Name("bob lee"), 1},
        {1, Name("Anne Smith"), Name("John Smith"), -1},
        {1, Name("Carl"), Name("Bob Zorn"), -1},
        {1, Name("Carl"), Name("Dave Able"), 1},
        {1, Name("Anne Zulu"), Name("Carl"), 1},
        {1, Name("Smith"), Name("John Smith"), 1},
        {1, Name("smith"), Name("Anne SMITH"), 1},
        {1, Name("Smith"), Name("SMITH"), 0},
        // Folding takes A to Z only.
        {2, Name("Smith"), Name("SMITH"), 0},
        {2, Name("[x"), Name("ax"), -1},
        {2, Name("Zx"), Name("[x"), 1},
        {2, Name("\x8E"), Name("\x84"), 1},
        {2, Name("Ann"), Name("Anna"), -1},
        {3, City("Oulu"), City("OULU"), 0},
        {3, City("Espoo"), City("oulu"), -1},
        {4, Password("Secret"), Password("SECRET"), 0},
        {4, Password("b"), Password("A"), 1},
        // Lastcall: the later first, by date and then by time.
        {5, LastCall(Date(2020, 1, 2), Time(1, 0)), LastCall(Date(2020, 1, 1), Time(23, 0)), -1},
        {5, LastCall(Date(2020, 1, 1), Time(9, 0)), LastCall(Date(2020, 1, 1), Time(10, 0)), 1},
        {5, LastCall(Date(2020, 1, 1), Time(9, 0)), LastCall(Date(2020, 1, 1), Time(9, 0)), 0},
        // Privilege as unsigned: a Twit (-2) counts above a SysOp.
        {6, Level(-2), Level(10), -1},
        {6, Level(0), Level(10), 1},
        {7, Calls(40000), Calls(3), -1},
        {7, Calls(3), Calls(3), 0},
        {8, Down(-1), Down(5), 1},
        {8, Down(70000), Down(5), -1},
        {9, Up(-1), Up(5), 1},
        {9, Up(5), Up(7), 1},
        // Telephone keeps case: AB before ab.
        {10, Phone("AB"), Phone("ab"), -1},
        {10, Phone("555-12"), Phone("555-123"), -1},
        {11, Lastread(40000), Lastread(2), 1},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // Record 0 is never sorted, so it stays a plain user, and the two setters change records 1
        // and 2.
        std::vector<UserRecord> users = {MakeUser("Sysop", 10), MakeUser("a"), MakeUser("b")};
        c.first(users[1]);
        c.second(users[2]);
        OpenBase(users);
        // The comparisons work on the key columns in memory and not on the records, so the columns
        // this order needs are loaded first.
        ASSERT_EQ(LoadSortKeys(state, kUserSlot, SortRequestForOrder(c.order)), 1);
        // The arguments are record numbers, not index positions.
        EXPECT_EQ(Sign(IndexOrderCompare(File(), c.order, 0)(1, 2)), c.normal)
            << "case " << i << ", order " << c.order;
        // Reverse must negate the sign exactly. A tie stays 0, which the stable orders rely on to
        // keep equal users in place in both directions.
        EXPECT_EQ(Sign(IndexOrderCompare(File(), c.order, 1)(1, 2)), -c.normal)
            << "case " << i << ", order " << c.order << " in Reverse";
    }
}

// Names with and without blanks sorted by Last Name: a one-word name stands
// where its word does, and every pair of the result is in order, not only
// neighbours (a rule that is no order leaves one-word names scattered).
TEST_F(IndexTest, LastNameOrdersNamesWithAndWithoutBlanks) {
    // The folded last words run able, able, carl, lee, lee, smith, smith, smith, zed, zulu. Within
    // smith the whole names decide: "anne smith", "john smith", then "smith", because s comes
    // after j.
    const std::vector<std::string> sorted = {"able",    "Dave Able",  "Carl",       "Ann Lee",
                                             "bob lee", "Anne Smith", "John Smith", "Smith",
                                             "Zed",     "Anne Zulu"};
    std::vector<UserRecord> users = {MakeUser("Sysop", 10)};
    for (const char* name : {"Anne Zulu", "Carl", "Smith", "Dave Able", "bob lee", "Zed",
                             "John Smith", "able", "Ann Lee", "Anne Smith"})
        users.push_back(MakeUser(name));
    OpenBase(users);
    for (int reverse : {0, 1}) {
        SCOPED_TRACE(reverse ? "Reverse" : "Normal");
        // SelectIndexOrder takes the direction from this switch, so it is set before the call. The
        // second pass asks for the same order again and is sorted only because the direction
        // differs.
        state.direction_switch = reverse;
        SelectIndexOrder(state, 1);
        // Record 0 keeps position 0 in both directions, so only the names after it are turned
        // round.
        std::vector<std::string> expected = {"Sysop"};
        if (reverse)
            expected.insert(expected.end(), sorted.rbegin(), sorted.rend());
        else
            expected.insert(expected.end(), sorted.begin(), sorted.end());
        EXPECT_EQ(NamesInOrder(), expected);
        const EntryCompare compare = IndexOrderCompare(File(), 1, reverse);
        const std::vector<int> entries = Entries();
        // Position 0 is left out, as record 0 need not fit the order. The ten names all differ
        // after folding, so each of the 45 pairs must compare strictly below 0.
        for (std::size_t i = 1; i < entries.size(); ++i)
            for (std::size_t j = i + 1; j < entries.size(); ++j)
                EXPECT_LT(compare(static_cast<std::int16_t>(entries[i]),
                                  static_cast<std::int16_t>(entries[j])),
                          0)
                    << expected[i] << " before " << expected[j];
    }
}

// Users with few distinct values in every key, so that every order has ties.
std::vector<UserRecord> MixedUsers(int count, unsigned seed) {
    // The generator is reduced with % and not through a standard distribution, whose results may
    // differ between libraries. The numbers drawn from a given seed are therefore the same
    // everywhere.
    std::mt19937 random(seed);
    // "Ann" and "ann", like "SMITH" and "Smith" below, differ only in case and so tie wherever the
    // keys are folded.
    const char* first[] = {"Ann", "bob", "Cid", "ann"};
    const char* last[] = {"Lee", "SMITH", "Smith", "Ames"};
    // -2 is among the levels so that the unsigned rule of Privilege matters in the sorts too.
    const int levels[] = {-2, 0, 2, 5, 10, 11};
    std::vector<UserRecord> users;
    for (int i = 0; i < count; ++i) {
        const auto pick = [&](int n) {
            return static_cast<int>(random() % static_cast<unsigned>(n));
        };
        // Records 3, 10, 17 and so on get a one-word name, which mixes names with and without a
        // blank in the Last Name sort.
        UserRecord u = MakeUser(i % 7 == 3 ? std::string(last[pick(4)])
                                           : std::string(first[pick(4)]) + " " + last[pick(4)]);
        // Both spellings fold to the same key, so all users tie by City and a stable sort must
        // leave the previous order untouched.
        SetField(u.city, i % 2 ? "Oulu" : "OULU");
        SetField(u.password, first[pick(4)]);
        // These two differ under Telephone, which keeps case, so that order has two groups.
        SetField(u.phone, pick(2) ? "ab" : "AB");
        u.last_call = {Date(2020, 1, 1 + pick(3)), Time(pick(2), 0)};
        u.access_level = static_cast<std::int16_t>(levels[pick(6)]);
        // The values are 0, 30000 and 60000; the last is above the signed 16-bit range.
        u.calls = static_cast<std::uint16_t>(pick(3) * 30000);
        u.download_kb = pick(3) - 1;
        // The values are -100000, 0 and 100000: both signs, and too large for 16 bits.
        u.upload_kb = pick(3) * 100000 - 100000;
        u.lastread_number = static_cast<std::uint16_t>(pick(3) * 30000);
        users.push_back(u);
    }
    return users;
}

// The expected result of File Order in Reverse, built without any sort: for a count of 4 it is 0 3
// 2 1.
std::vector<int> FileOrderReversed(int count) {
    std::vector<int> v{0};
    for (int r = count - 1; r >= 1; --r) v.push_back(r);
    return v;
}

// The result is checked by its properties, not against a fixed list, because the order of ties
// depends on the sort used.
TEST_F(IndexTest, EveryOrderAndDirectionSortsAllButRecordZero) {
    constexpr int kCount = 60;
    OpenBase(MixedUsers(kCount, 11));
    // Order 11 exists only with this option on, and the loop below runs through every order.
    state.options.lastread_debug = 1;
    for (int order = 0; order < kIndexOrderCount; ++order) {
        // Reverse comes first because File Order Normal is in force once the base is open.
        // Choosing it first would sort nothing, and the check for one more title would fail.
        for (int reverse : {1, 0}) {
            state.direction_switch = reverse;
            const std::size_t titles = term.RowsWith("Indexing by").size();
            SelectIndexOrder(state, order);
            SCOPED_TRACE("order " + std::to_string(order) + (reverse ? " Reverse" : " Normal"));
            // The code is one above the order's number, since code 0 stands for a file that is not
            // indexed.
            EXPECT_EQ(File().order_code, order + 1);
            EXPECT_EQ(File().direction, reverse);
            EXPECT_EQ(term.RowsWith("Indexing by").size(), titles + 1);
            const std::vector<int> entries = Entries();
            EXPECT_EQ(entries[0], 0);
            // The sorted copy must equal 0 to 59, which shows that no record was lost or entered
            // twice.
            std::vector<int> sorted = entries;
            std::sort(sorted.begin(), sorted.end());
            std::vector<int> all(kCount);
            std::iota(all.begin(), all.end(), 0);
            EXPECT_EQ(sorted, all) << "a permutation";
            const EntryCompare compare = IndexOrderCompare(File(), order, reverse);
            // Neighbours are compared from position 1 on, and 0 is allowed because ties are
            // frequent in this base.
            for (int i = 1; i + 1 < kCount; ++i)
                EXPECT_LE(
                    compare(static_cast<std::int16_t>(entries[static_cast<std::size_t>(i)]),
                            static_cast<std::int16_t>(entries[static_cast<std::size_t>(i + 1)])),
                    0)
                    << "at position " << i;
            // File Order has no ties, so its reverse can be checked entry by entry.
            if (order == 0 && reverse) {
                EXPECT_EQ(entries, FileOrderReversed(kCount));
            }
        }
    }
}

// Each round first sorts by Last Name, notes every record's position, then sorts by the order
// under test and looks at the neighbours whose keys are equal.
TEST_F(IndexTest, StableOrdersKeepThePreviousOrderAmongEqualKeys) {
    constexpr int kCount = 80;
    OpenBase(MixedUsers(kCount, 5));
    for (int order : {3, 6, 7, 8, 9}) {
        for (int reverse : {0, 1}) {
            SCOPED_TRACE("order " + std::to_string(order) + (reverse ? " Reverse" : " Normal"));
            // The starting order is set anew in each round. As it differs from file order, a sort
            // that fell back to record numbers among ties would be caught.
            state.direction_switch = 0;
            SelectIndexOrder(state, 1);
            ASSERT_EQ(File().order_code, 2);
            // The inverse of the index: rank[record] is the record's position. With entries 0 7 3,
            // rank[7] is 1 and rank[3] is 2.
            std::vector<int> rank(kCount);
            for (int i = 0; i < kCount; ++i)
                rank[static_cast<std::size_t>(File().index[static_cast<std::size_t>(i)])] = i;
            state.direction_switch = reverse;
            SelectIndexOrder(state, order);
            const EntryCompare compare = IndexOrderCompare(File(), order, reverse);
            int ties = 0;
            for (int i = 1; i + 1 < kCount; ++i) {
                const std::int16_t a = File().index[static_cast<std::size_t>(i)];
                const std::int16_t b = File().index[static_cast<std::size_t>(i + 1)];
                // Equal keys stand together after a sort, so checking neighbours covers every tied
                // group.
                if (compare(a, b) != 0) continue;
                ++ties;
                // The same rule holds in Reverse: the groups change places, but the users within a
                // group do not.
                EXPECT_LT(rank[static_cast<std::size_t>(a)], rank[static_cast<std::size_t>(b)])
                    << "records " << a << " and " << b;
            }
            // Guards against a test that checks nothing. The 79 sorted users form at most six
            // groups under any of these orders, so at least 73 neighbouring pairs tie.
            EXPECT_GT(ties, 10);
        }
    }
}

// With record 0 alone there is nothing to sort, yet the order chosen is still recorded as in
// force.
TEST_F(IndexTest, AFileOfOneRecordStaysAsItIs) {
    OpenBase({MakeUser("Sysop", 10)});
    state.options.lastread_debug = 1;
    for (int order = 0; order < kIndexOrderCount; ++order) {
        for (int reverse : {1, 0}) {
            state.direction_switch = reverse;
            SelectIndexOrder(state, order);
            EXPECT_EQ(File().order_code, order + 1);
            EXPECT_EQ(Entries(), std::vector<int>{0});
            // The entry after the last record keeps its own number, so the sort did not reach past
            // the record count.
            EXPECT_EQ(File().index[1], 1);
        }
    }
}

TEST_F(IndexTest, TheOrderInForceIsNotSortedAgainUnlessTheDirectionDiffers) {
    OpenBase(MixedUsers(20, 3));
    SelectIndexOrder(state, 0);
    EXPECT_TRUE(term.RowsWith("Indexing by").empty()) << "File Order Normal is in force at start";
    EXPECT_EQ(state.main_loop_code, kLoopNothing);

    SelectIndexOrder(state, 7);
    const std::vector<int> by_calls = Entries();
    // These four fields are set to values that a sort would change, so that their staying the same
    // proves the second choice did nothing.
    state.main_loop_code = kLoopNothing;
    state.current_position = 5;
    state.records_changed = false;
    state.upgrade_undo.present = true;
    // The seek count shows whether the file was read, which the index entries alone could not
    // tell.
    const long seeks = File().seek_count;
    SelectIndexOrder(state, 7);
    EXPECT_EQ(File().seek_count, seeks);
    EXPECT_TRUE(state.upgrade_undo.present) << "nothing moved";
    EXPECT_EQ(state.main_loop_code, kLoopNothing);
    EXPECT_EQ(state.current_position, 5);
    EXPECT_FALSE(state.records_changed);
    // This is the title of the first sort by calls.
    EXPECT_EQ(term.RowsWith("Indexing by").size(), 1u);

    // Only the direction changes now, and that is enough for a full sort with a new key scan.
    state.direction_switch = 1;
    SelectIndexOrder(state, 7);
    EXPECT_GT(File().seek_count, seeks);
    EXPECT_EQ(state.main_loop_code, kLoopIndexOrdered);
    EXPECT_EQ(state.current_position, 0);
    EXPECT_TRUE(state.records_changed);
    EXPECT_FALSE(state.upgrade_undo.present) << "a sort drops the Restore of Upgd";
    EXPECT_EQ(File().direction, 1);
    EXPECT_NE(Entries(), by_calls);
}

TEST_F(IndexTest, NameOrdersShareTheNamesUntilARecordIsAppended) {
    OpenBase({MakeUser("Sysop", 10), MakeUser("Bob Ames"), MakeUser("Ann Zorn")});
    SelectIndexOrder(state, 1);
    // Ames comes before Zorn. This order equals the file order, so the First Name sort below has
    // to move entries.
    EXPECT_EQ(NamesInOrder(), (std::vector<std::string>{"Sysop", "Bob Ames", "Ann Zorn"}));
    // Renamed on disk: First Name sorts by the names loaded for Last Name.
    WriteBase({MakeUser("Sysop", 10), MakeUser("Zak Ames"), MakeUser("Ann Zorn")});
    // Taken after NamesInOrder, because its reads go through the record layer too and must not
    // blur the comparison.
    const long seeks = File().seek_count;
    SelectIndexOrder(state, 2);
    EXPECT_EQ(File().seek_count, seeks) << "no scan";
    EXPECT_EQ(File().order_code, 3);
    EXPECT_EQ(Entries(), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(NamesInOrder(), (std::vector<std::string>{"Sysop", "Ann Zorn", "Zak Ames"}))
        << "Bob Ames, as loaded, comes after Ann Zorn";

    // A record appended at the end of the index: the names no longer cover
    // every record, so Last Name scans again.
    RecordBuffer added;
    state.files.BuildDefaultRecord(kUserSlot, added);
    SetField(added.user().name, "Cy Baker");
    ASSERT_EQ(state.files.AppendRecord(kUserSlot, added), 1);
    // The three old records hold entries 0 to 2, so the new one, record 3, takes entry 3.
    File().index[3] = 3;
    SelectIndexOrder(state, 1);
    EXPECT_GT(File().seek_count, seeks);
    // The new scan also brings in the renamed user: Ames, Baker, Zorn by last word, with Zak where
    // Bob was.
    EXPECT_EQ(NamesInOrder(),
              (std::vector<std::string>{"Sysop", "Zak Ames", "Cy Baker", "Ann Zorn"}));
}

// ApplyIndexOrder takes the direction as an argument and sorts without asking what is in force,
// unlike SelectIndexOrder.
TEST_F(IndexTest, BatchSortStepGivesTheDirectionAndShowsTheBatchWindow) {
    OpenBase(MixedUsers(12, 9));
    state.options.batch_mode = 1;
    state.current_position = 4;
    // -S1R: File Order in Reverse.
    ApplyIndexOrder(state, 0, 1);
    EXPECT_EQ(Entries(), FileOrderReversed(12));
    EXPECT_EQ(File().order_code, 1);
    EXPECT_EQ(File().direction, 1);
    // The argument is also stored in the switch, so the editor state agrees with the file's
    // direction.
    EXPECT_EQ(state.direction_switch, 1);
    EXPECT_EQ(state.current_position, 4) << "the batch run has no screen to redisplay";
    const auto shown = term.RowsWith("Indexing by");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].substr(10, 11), "Batch Mode:");
    // The title is 25 characters and nine blanks, which fill the 34 cells of the window's text.
    EXPECT_EQ(shown[0].substr(27, 34), "Indexing by - File Order " + std::string(9, ' '));

    // Again, with the same order and direction: the batch step always sorts
    // and always scans.
    const long seeks = File().seek_count;
    ApplyIndexOrder(state, 7, 0);
    EXPECT_GT(File().seek_count, seeks);
    const auto scans = term.RowsWith("Sort Scan");
    ASSERT_FALSE(scans.empty());
    EXPECT_EQ(scans.back().substr(27, 28), "  Sort Scan - Reading Record");
    // With 12 records the counter stops at 10, as records 11 and 12 do not reach the next step of
    // five.
    EXPECT_EQ(scans.back().substr(56, 5), "   10") << "the counter of the last fifth record";
    ApplyIndexOrder(state, 7, 0);
    // One title for File Order and one for each of the two equal requests by calls.
    EXPECT_EQ(term.RowsWith("Indexing by").size(), 3u);

    // LastRead Pointer exists only with -D.
    const std::vector<int> before = Entries();
    ApplyIndexOrder(state, 11, 0);
    // The option is off here, so the request is passed over: code 8, order 7, stays in force and
    // no entry moves.
    EXPECT_EQ(File().order_code, 8);
    EXPECT_EQ(Entries(), before);
}

TEST_F(IndexTest, TheScanWindowCountsEveryFifthRecordAndCloses) {
    OpenBase(MixedUsers(7, 1));
    SelectIndexOrder(state, 3);
    const auto scans = term.RowsWith("Scanning Record");
    ASSERT_FALSE(scans.empty());
    // The byte B3 is the vertical frame line in code page 437. The blank after it also ends the
    // hex escape, which would otherwise take in any hex digits that follow. The 27 cells from
    // column 26 are the whole width of the window.
    EXPECT_EQ(scans.front().substr(26, 27), "\xB3 Scanning Record       1 \xB3");
    // The counter shows record 1 at the start, then each fifth one, so 5 is the last of the seven
    // records to appear.
    EXPECT_EQ(scans.back().substr(28, 23), "Scanning Record       5");
    EXPECT_EQ(term.RowsWith("Indexing by").back().substr(22, 35),
              "\xB3        Indexing by City         \xB3");
    // The screen is presented once more before row 12 is read, so that the terminal shows what the
    // closed windows left behind.
    state.con.Refresh();
    EXPECT_EQ(term.RowText(12).find("Scanning"), std::string::npos);
    EXPECT_EQ(term.RowText(12).find("Indexing"), std::string::npos);
}

}  // namespace
}  // namespace indextest
