// The Index menu on the record screens through the scripted console: the
// browse screen listed in the order chosen and in File Order reversed, and
// the edit screen reading again after a visit that sorted or failed to scan,
// so that its next change is written to the user it shows.
#include <gtest/gtest.h>

#include <filesystem>

#include "editor/screens/browse_screen.h"
#include "editor/screens/edit_screen.h"
#include "index_fixture.h"

namespace indextest {
namespace {

using console::kEsc;
console::Key Ch(char c) {
    return console::KeyForChar(c);
}

// The screen cells of the header's order name and position, of the edit
// screen's name and of the browse screen's first name column.
constexpr int kHeaderRow = 2, kOrderCol = 39, kPositionCol = 59;
constexpr int kEditNameRow = 4, kEditNameCol = 12;
constexpr int kBrowseFirstRow = 5, kBrowseNameCol = 7, kHighlightCol = 5;

std::vector<UserRecord> Users() {
    return {MakeUser("Sysop Person", 5), MakeUser("John Smith"),
            MakeUser("Ann Jones"),       MakeUser("Zed"),
            MakeUser("Bob Brown"),       MakeUser("Anne Smith")};
}

class IndexScreensTest : public IndexTest {
  protected:
    std::vector<std::string> BrowseNames(int rows) {
        std::vector<std::string> names;
        for (int r = 0; r < rows; ++r) {
            std::string cell = Cells(kBrowseFirstRow + r, kBrowseNameCol, 25);
            names.push_back(cell.substr(0, cell.find_last_not_of(' ') + 1));
        }
        return names;
    }
    std::string EditName() { return Cells(kEditNameRow, kEditNameCol, 12); }
    void Keys(std::initializer_list<console::Key> keys) { term.PushKeys(keys); }
    void Check(std::function<void()> check) { term.PushCheck(std::move(check)); }
};

TEST_F(IndexScreensTest, BrowseListsTheOrderChosenAndFileOrderReversed) {
    OpenBase(Users());
    state.current_position = 3;
    Keys({kEsc, Ch('I'), Ch('2')});
    Check([this] {
        EXPECT_EQ(BrowseNames(6),
                  (std::vector<std::string>{"Sysop Person", "Bob Brown", "Ann Jones", "Anne Smith",
                                            "John Smith", "Zed"}))
            << term.Dump();
        EXPECT_EQ(Cells(kHeaderRow, kOrderCol, 11), "2nd Name   ");
        EXPECT_EQ(Cells(kHeaderRow, kPositionCol, 5), "    0");
        EXPECT_EQ(term.CharAt(kBrowseFirstRow, kHighlightCol), 16) << "highlight on the first row";
        const auto titles = term.RowsWith("Indexing by Last Name");
        ASSERT_EQ(titles.size(), 1u);
        EXPECT_EQ(titles[0].substr(22, 35), "\xB3     Indexing by Last Name       \xB3");
    });
    // The direction entry flips to Reverse and stays in the menu; File Order
    // then gives record 0 and the last record down to record 1.
    Keys({kEsc, Ch('I'), Ch('N')});
    Check([this] { EXPECT_NE(term.RowText(5).find("Reverse"), std::string::npos) << term.Dump(); });
    Keys({Ch('F')});
    Check([this] {
        EXPECT_EQ(BrowseNames(6),
                  (std::vector<std::string>{"Sysop Person", "Anne Smith", "Bob Brown", "Zed",
                                            "Ann Jones", "John Smith"}))
            << term.Dump();
        EXPECT_EQ(Cells(kHeaderRow, kOrderCol, 11), "File Order ");
        EXPECT_EQ(state.direction_switch, 1);
        EXPECT_EQ(File().direction, 1);
    });
    Keys({Ch('E')});
    BrowseScreen(state, memory);
    EXPECT_EQ(state.main_loop_code, kLoopToEdit);
    EXPECT_FALSE(state.records_changed);
}

TEST_F(IndexScreensTest, SortAndToggleInOneVisitThenAChangeWritesTheUserShown) {
    const std::vector<UserRecord> users = Users();
    OpenBase(users);
    state.current_position = 2;  // Ann Jones, in File Order
    // An operation of the Global menu that sorts (it leaves the menu open,
    // as the global scans do); the visit ends with Hide PassWrd's code.
    state.menu_actions.global_delete = [](EditorState& s) { SelectIndexOrder(s, 1); };
    Keys({kEsc, Ch('G'), Ch('G'), kEsc, Ch('C'), Ch('H'), kEsc, kEsc});
    Check([this] {
        EXPECT_EQ(state.main_loop_code, kLoopPasswordToggled);
        EXPECT_EQ(EditName(), "Sysop Person") << term.Dump();
        EXPECT_EQ(Cells(kHeaderRow, kOrderCol, 11), "2nd Name   ");
    });
    // One level up for the user shown, then the screen is left.
    Keys({Ch('>'), Ch('B')});
    EditScreen(state, memory);

    const auto bytes = testsupport::ReadFileBytes(dir / "USER.BBS");
    ASSERT_EQ(bytes.size(), users.size() * sizeof(UserRecord));
    for (std::size_t r = 0; r < users.size(); ++r) {
        UserRecord expected = users[r];
        if (r == 0) expected.access_level = static_cast<std::int16_t>(LevelStepUp(5));
        EXPECT_EQ(std::memcmp(bytes.data() + r * sizeof(UserRecord), &expected, sizeof expected), 0)
            << "record " << r;
    }
    EXPECT_NE(LevelStepUp(5), 5);
}

TEST_F(IndexScreensTest, BrowseRefillsAfterASortFollowedByAToggle) {
    OpenBase(Users());
    state.menu_actions.global_delete = [](EditorState& s) { SelectIndexOrder(s, 1); };
    Keys({kEsc, Ch('G'), Ch('G'), kEsc, Ch('C'), Ch('H'), kEsc, kEsc});
    Check([this] {
        EXPECT_EQ(state.main_loop_code, kLoopPasswordToggled);
        EXPECT_EQ(BrowseNames(3),
                  (std::vector<std::string>{"Sysop Person", "Bob Brown", "Ann Jones"}))
            << term.Dump();
        EXPECT_EQ(Cells(kHeaderRow, kOrderCol, 11), "2nd Name   ");
    });
    Keys({Ch('E')});
    BrowseScreen(state, memory);
}

TEST_F(IndexScreensTest, AFailedScanShowsTheUserAtPositionZeroUnindexed) {
    OpenBase(Users());
    SelectIndexOrder(state, 1);
    state.current_position = 2;  // Ann Jones
    state.records_changed = false;
    std::filesystem::resize_file(dir / "USER.BBS", 5 * sizeof(UserRecord));
    // Location scans (the name orders would share the names loaded).
    Keys({kEsc, Ch('I'), Ch('L')});
    Check([this] {
        EXPECT_EQ(EditName(), "Sysop Person") << term.Dump();
        EXPECT_EQ(Cells(kHeaderRow, kOrderCol, 11), "None       ");
        EXPECT_EQ(Cells(kHeaderRow, kPositionCol, 5), "    0");
        EXPECT_TRUE(term.RowsWith("Indexing by").size() == 1) << "only the first sort's title";
    });
    // Down one: physical record 1.
    Keys({console::kDown});
    Check([this] { EXPECT_EQ(EditName(), "John Smith  "); });
    Keys({Ch('B')});
    EditScreen(state, memory);
    EXPECT_FALSE(state.records_changed);
}

}  // namespace
}  // namespace indextest
