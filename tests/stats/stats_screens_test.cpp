// The six statistics displays through the scripted console: every window's
// texts, values, formats and colours as a table, the key that closes it, a
// base of record 0 alone, figures too wide for 32 bits, and the displays as
// the main menu runs them, kept until a pack discards their figures.
#include "editor/stats/stats_screens.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "editor/shell/main_menu.h"
#include "operations/v3_classes_fixture.h"
#include "stats_fixture.h"
#include "support/key_help_check.h"

namespace {

// A name and a number ("U7").
std::string Numbered(std::string name, int n) {
    name += std::to_string(n);
    return name;
}

using statstest::Shown;
using statstest::SmallBase;
using statstest::StatsTest;
using statstest::User;

constexpr console::Attr kHead = 0x3F;
constexpr console::Attr kText = 0x31;
const std::string kBlank(kBlankEntry);
const std::string kAnnabelle(statstest::kAnnabelleCut);

// A display's window: its corners and the cells of its line at row 1.
struct Frame {
    int top, left, bottom, right;
};
constexpr Frame kGlobalFrame{10, 16, 20, 64};
constexpr Frame kPercentFrame{8, 10, 20, 68};
constexpr Frame kTopTenFrame{6, 19, 20, 61};
constexpr Frame kBestFrame{6, 9, 20, 70};

class StatsScreensTest : public StatsTest {
  protected:
    // Runs a display, checks what it shows while it waits for its key, then
    // that the key closed it and put the screen back.
    void Run(const std::function<void()>& display, const Frame& frame,
             const std::vector<Shown>& table) {
        const console::Screen before = con.screen();
        term.PushCheck([&] {
            EXPECT_EQ(con.WindowCount(), 1);
            ExpectFrame(frame);
            ExpectShown(frame.top, frame.left, table);
        });
        term.PushKey(console::KeyForChar('x'));
        display();
        EXPECT_EQ(term.PendingKeys(), 0);
        EXPECT_EQ(con.WindowCount(), 0);
        for (int r = frame.top; r <= frame.bottom; ++r)
            EXPECT_EQ(con.screen().RowText(r), before.RowText(r)) << "row " << r;
    }
    // The border in 0x3F and the line at row 1 joined to it at both sides.
    void ExpectFrame(const Frame& f) const {
        EXPECT_EQ(term.CharAt(f.top, f.left), 0xDA);
        EXPECT_EQ(term.CharAt(f.bottom, f.right), 0xD9);
        EXPECT_EQ(term.AttrAt(f.top, f.left), kHead);
        EXPECT_EQ(term.AttrAt(f.bottom - 1, f.right - 1), kHead);  // the interior
        EXPECT_EQ(Cells(f.top + 2, f.left, 2), "\xC3\xC4");
        EXPECT_EQ(Cells(f.top + 2, f.right - 1, 2), "\xC4\xB4");
        EXPECT_EQ(term.AttrAt(f.top + 2, f.left + 1), kHead);
    }
};

TEST_F(StatsScreensTest, GlobalStatistics) {
    OpenBase(SmallBase());
    Run([&] { ShowGlobalStatistics(state, memory); }, kGlobalFrame,
        {
            {0, 2, "GLOBAL STATISTICS", kHead},
            {0, 25, "Total Records:     7", kText},
            {3, 2, "Total Calls:      600", kText},
            {3, 25, "Average Calls:    85", kText},
            {5, 2, "Total Uplds:    71050", kText},
            {5, 25, "Average Uplds: 10150", kText},
            {7, 2, "Total Dnlds:     7100", kText},
            {7, 25, "Average Dnlds:  1014", kText},
        });
}

TEST_F(StatsScreensTest, CallPercentages) {
    OpenBase(SmallBase());
    Run([&] { ShowCallPercentages(state, memory); }, kPercentFrame,
        {
            {0, 2, "CALL PERCENTAGES", kHead},
            {0, 34, "Total calls:      600", kText},
            {2, 2, "Level      Calls  Percent", kHead},
            {2, 30, "Level      Calls  Percent", kHead},
            {4, 2, "SysOp        300    50 %", kText},
            {5, 2, "AsstSysOp      0     0 %", kText},
            {9, 2, "Privil         0     0 %", kText},
            {4, 30, "Worthy         0     0 %", kText},
            {5, 30, "Normal       240    40 %", kText},
            {8, 30, "Twit          40     6 %", kText},
            {9, 30, "Hidden        20     3 %", kText},
        });
}

// On a version 3 base a user's calls count in the row of the class's
// equivalent (never the stale word at 140), and each row is named by its
// lowest class.
TEST_F(StatsScreensTest, CallPercentagesOfAVersion3BaseGoByClass) {
    const AccessClasses classes = v3test::MemberClasses();
    auto user = [&](std::string_view name, int level, int stale, int calls) {
        auto r = v3test::V3User(name, level, classes, stale);
        v3test::View(r).calls = static_cast<std::uint16_t>(calls);
        return r;
    };
    std::vector<unsigned char> bytes;
    for (const auto& r :
         {user("Sysop", 100, -100, 999), user("Mary Member", 35, 10, 100),
          user("Norm", 30, -100, 50), user("Sam", 100, 2, 150), user("Tim", 0, 2, 100)})
        bytes.insert(bytes.end(), r.begin(), r.end());
    testsupport::WriteFileBytes(dir / "USER.BBS", bytes);
    ASSERT_EQ(state.files.DefineRecordFile(kUserSlot, dir.dir(), "USER.BBS", true), 1);
    ReopenBase();
    state.access_classes = classes;
    Run([&] { ShowCallPercentages(state, memory); }, kPercentFrame,
        {
            {0, 34, "Total calls:      400", kText},
            {4, 2, "Sysop        150    37 %", kText},
            {5, 2, "AsstSysop      0     0 %", kText},
            {5, 30, "Normal       150    37 %", kText},
            {6, 30, "Limited        0     0 %", kText},
            {8, 30, "Transient    100    25 %", kText},
            {9, 30, "Hidden         0     0 %", kText},
        });
}

TEST_F(StatsScreensTest, BestTenUsers) {
    OpenBase(SmallBase());
    Run([&] { ShowBestTenUsers(state, memory); }, kBestFrame,
        {
            {0, 2, "TOP SYSTEM USERS", kHead},
            {2, 2, "No  Name                       Calls Upload Dnload Index", kHead},
            // Uploads above 65535 show whole; the index counted 65535.
            {3, 2, "01  " + kAnnabelle + "    120  70000    100   300", kText},
            {4, 2, "02  Ed Eel                       120   1000      0     4", kText},
            {5, 2, "03  " + kBlank + "      0      0      0     0", kText},
            {12, 2, "10  " + kBlank + "      0      0      0     0", kText},
        });
}

TEST_F(StatsScreensTest, TopTenLists) {
    OpenBase(SmallBase());
    struct Case {
        int list;
        std::vector<Shown> table;
    };
    const Case cases[] = {
        {0,
         {{0, 2, "TOP TEN CALLERS", kHead},
          {2, 2, "No  Name", kHead},
          {2, 34, "Calls", kHead},
          {3, 2, "01  Bob Baker                     300", kText},
          {4, 2, "02  " + kAnnabelle + "     120", kText},
          {5, 2, "03  Ed Eel                        120", kText},
          {7, 2, "05  Flo Fox                        20", kText},
          {8, 2, "06  " + kBlank + "       0", kText},
          {12, 2, "10  " + kBlank + "       0", kText}}},
        {1,
         {{0, 2, "TOP TEN UPLOADERS", kHead},
          {2, 2, "No  Name", kHead},
          {2, 34, "Value", kHead},
          {3, 2, "01  " + kAnnabelle + "   70000", kText},
          {5, 2, "03  Bob Baker                      50", kText},
          {6, 2, "04  " + kBlank + "       0", kText}}},
        {2,
         {{0, 2, "TOP TEN DNLOADERS", kHead},
          {2, 34, "Value", kHead},
          {3, 2, "01  Cy Chan                      5000", kText},
          {4, 2, "02  Bob Baker                    2000", kText},
          {5, 2, "03  " + kAnnabelle + "     100", kText}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("list " + std::to_string(c.list));
        Run([&] { ShowTopTen(state, memory, c.list); }, kTopTenFrame, c.table);
    }
}

TEST_F(StatsScreensTest, BaseOfRecordZeroAloneShowsZerosAndBlankEntries) {
    OpenBase({User("Sysop Person", 999, 5000, 5000, 10)});
    Run([&] { ShowGlobalStatistics(state, memory); }, kGlobalFrame,
        {
            {0, 25, "Total Records:     1", kText},
            {3, 2, "Total Calls:        0  Average Calls:     0", kText},
            {5, 2, "Total Uplds:        0  Average Uplds:     0", kText},
            {7, 2, "Total Dnlds:        0  Average Dnlds:     0", kText},
        });
    std::vector<Shown> blank_rows;
    for (int place = 1; place <= 10; ++place) {
        const std::string no = std::string(place < 10 ? "0" : "") + std::to_string(place);
        blank_rows.push_back({2 + place, 2, no + "  " + kBlank + "       0", kText});
    }
    Run([&] { ShowTopTen(state, memory, 0); }, kTopTenFrame, blank_rows);
    Run([&] { ShowBestTenUsers(state, memory); }, kBestFrame,
        {{3, 2, "01  " + kBlank + "      0      0      0     0", kText},
         {12, 2, "10  " + kBlank + "      0      0      0     0", kText}});
    Run([&] { ShowCallPercentages(state, memory); }, kPercentFrame,
        {{0, 34, "Total calls:        0", kText}, {4, 2, "SysOp          0     0 %", kText}});
}

TEST_F(StatsScreensTest, OneCallInThreeHundredIsZeroPercent) {
    OpenBase({User("Sysop", 0, 0, 0, 10), User("Clerk", 1, 0, 0, 7), User("Rest", 299, 0, 0, 2)});
    Run([&] { ShowCallPercentages(state, memory); }, kPercentFrame,
        {{6, 2, "Clerk          1     0 %", kText}, {5, 30, "Normal       299    99 %", kText}});
}

TEST_F(StatsScreensTest, FiguresPastThirtyTwoBitsStayRight) {
    // 800 Normal users and 200 SysOps with 65535 calls each: the Normal
    // level's calls times 100 pass the range of a signed 32-bit number.
    std::vector<UserRecord> users{User("Sysop", 0, 0, 0, 10)};
    for (int i = 0; i < 1000; ++i)
        users.push_back(User(Numbered("U", i), 65535, i < 3 ? 2000000000 : 0, 0, i < 800 ? 2 : 10));
    OpenBase(users);
    Run([&] { ShowCallPercentages(state, memory); }, kPercentFrame,
        {{0, 34, "Total calls: 65535000", kText},
         {4, 2, "SysOp      ", kText},
         {4, 13, "  13M", kText},
         {4, 21, " 20 %", kText},
         {5, 30, "Normal     ", kText},
         {5, 41, "  52M", kText},
         {5, 49, " 80 %", kText}});
    // The uploads sum to 6000000000: shown as the largest 32-bit value, the
    // average taken from the whole sum, both in megabytes.
    Run([&] { ShowGlobalStatistics(state, memory); }, kGlobalFrame,
        {{5, 2, "Total Uplds: 4194303M  Average Uplds: 5853M", kText}});
}

TEST_F(StatsScreensTest, FiguresAtTheLargestValueOfTheirTypeStayInTheirFields) {
    // Three users with the most calls, uploads and downloads a record holds:
    // every figure stays in its field (a wider unit where it must) and every
    // label beside it stays whole.
    constexpr std::int32_t kMost = std::numeric_limits<std::int32_t>::max();
    std::vector<UserRecord> users{User("Sysop", 0, 0, 0, 10)};
    for (int i = 0; i < 3; ++i) users.push_back(User(Numbered("Big ", i), 65535, kMost, kMost));
    OpenBase(users);
    struct Display {
        const char* name;
        std::function<void()> show;
        Frame frame;
        std::vector<Shown> table;
    };
    const std::vector<Display> displays = {
        {"global",
         [&] { ShowGlobalStatistics(state, memory); },
         kGlobalFrame,
         {{0, 25, "Total Records:     4", kText},
          {3, 2, "Total Calls:   196605  Average Calls: 49151", kText},
          {5, 2, "Total Uplds: 4194303M  Average Uplds: 1535G", kText},
          {7, 2, "Total Dnlds: 4194303M  Average Dnlds: 1535G", kText}}},
        {"percentages",
         [&] { ShowCallPercentages(state, memory); },
         kPercentFrame,
         {{0, 34, "Total calls:   196605", kText}, {5, 30, "Normal      196k   100 %", kText}}},
        {"callers",
         [&] { ShowTopTen(state, memory, 0); },
         kTopTenFrame,
         {{3, 2, "01  Big 0", kText}, {3, 31, "   65535", kText}}},
        {"uploaders",
         [&] { ShowTopTen(state, memory, 1); },
         kTopTenFrame,
         {{3, 31, "2097151M", kText}}},
        {"downloaders",
         [&] { ShowTopTen(state, memory, 2); },
         kTopTenFrame,
         {{3, 31, "2097151M", kText}}},
        {"best ten",
         [&] { ShowBestTenUsers(state, memory); },
         kBestFrame,
         {{2, 33, "Calls Upload Dnload Index", kHead},
          {3, 33, "65535  2047G  2047G   600", kText}}},
    };
    for (const Display& d : displays) {
        SCOPED_TRACE(d.name);
        Run(d.show, d.frame, d.table);
    }
}

TEST_F(StatsScreensTest, MenuRunsTheDisplaysAndThePackDiscardsTheirFigures) {
    std::vector<UserRecord> users = SmallBase();
    OpenBase(users);
    InstallStatistics(state);
    const std::vector<Shown> before{{0, 25, "Total Records:     7", kText},
                                    {3, 2, "Total Calls:      600", kText}};

    // Statistics, Global Statistics from the main menu; the key returns to
    // the pull-down, Esc twice leaves the menu.
    for (console::Key k : {console::KeyForChar('S'), console::KeyForChar('S')}) term.PushKey(k);
    term.PushCheck([&] { ExpectShown(kGlobalFrame.top, kGlobalFrame.left, before); });
    term.PushKeys({console::KeyForChar('x'), console::kEsc, console::kEsc});
    EXPECT_EQ(MainMenu(state), -1);
    EXPECT_EQ(term.PendingKeys(), 0);

    // Global Delete marks users deleted and a user is edited: the figures
    // stay those of the first request.
    for (int r : {3, 4}) users[static_cast<std::size_t>(r)].status_flags |= kStatusDeleted;
    users[2].calls = 500;
    for (int r : {2, 3, 4}) {
        RecordBuffer b;
        b.user() = users[static_cast<std::size_t>(r)];
        ASSERT_EQ(state.files.WriteRecord(kUserSlot, r, b), 1);
    }
    Run([&] { state.menu_actions.global_statistics(state); }, kGlobalFrame, before);

    // The pack writes the file without them and discards the statistics:
    // the next request counts the packed file.
    state.files.CloseRecordFile(kUserSlot);
    users.erase(users.begin() + 3, users.begin() + 5);
    testsupport::WriteFileBytes(dir / "USER.BBS", Bytes(users));
    ReopenBase();
    state.discard_statistics(state);
    Run([&] { state.menu_actions.global_statistics(state); }, kGlobalFrame,
        {{0, 25, "Total Records:     5", kText},
         {3, 2, "Total Calls:      760  Average Calls:   152", kText}});
    Run([&] { state.menu_actions.top_ten(state, 0); }, kTopTenFrame,
        {{3, 2, "01  Bob Baker                     500", kText},
         {7, 2, "05  " + kBlank + "       0", kText}});
}

}  // namespace

// F1 on a display shows its keys; the key that closes the help leaves the
// figures up, and the next key closes them.
TEST_F(StatsScreensTest, KeyHelpOverADisplay) {
    OpenBase(SmallBase());
    const console::Screen before = con.screen();
    testsupport::QueueKeyHelpCheck(term, {"Keys: Statistics", "Any other key", "close the figures"},
                                   console::KeyForChar('x'));
    term.PushCheck([&] { EXPECT_EQ(con.WindowCount(), 1) << "the figures are still up"; });
    term.PushKey(console::KeyForChar('x'));
    ShowGlobalStatistics(state, memory);
    EXPECT_EQ(term.PendingKeys(), 0);
    EXPECT_EQ(con.WindowCount(), 0);
    EXPECT_TRUE(con.screen() == before);
}
