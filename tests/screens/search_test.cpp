// Tests of the user search: the match rule, each search kind, FindNext after a
// match and after a failure, no wrap, the bar's preview and the entry.
#include "editor/screens/search.h"

#include "editor/shell/formatting.h"
#include "screens_fixture_per_user.h"

namespace perusertest {
namespace {

using console::kEnter;
using console::kEsc;
using console::kRight;

// Search window interior: screen row 17, column 18.
constexpr int kTop = 17, kLeft = 18;
// Progress window interior: screen row 12, column 27.
constexpr int kProgressTop = 12, kProgressLeft = 27;

TEST(SearchMatchTest, LettersIgnoreCaseOtherBytesMustBeEqual) {
    struct Case {
        std::string_view field, text;
        bool match;
    } cases[] = {
        {"John SMITH", "smith", true},   {"John SMITH", "john s", true},
        {"Smithers", "SMITH", true},     {"(02) 555-1234", "555", true},
        {"(02) 555-1234", "5-12", true}, {"Jo", "John", false},
        {"a[b", "A{B", false},            // only A to Z fold
        {"\x84rger", "\x8Erger", false},  // code page 437 a/A umlaut stay apart
        {"anything", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SearchMatches(c.field, c.text), c.match) << c.field << " / " << c.text;
    }
}

class SearchTest : public PerUserTest {
  protected:
    void SetUp() override {
        OpenBase({
            MakeUser("Sysop", "", "Here", "(02) 111-0000", "secret"),       // 0
            MakeUser("Ann Jones", "", "Perth", "(08) 222-1111", "ann"),     // 1
            MakeUser("Bob Brown", "Smithy", "Derby", "(03) 333-2222", ""),  // 2: alias
            MakeUser("John SMITH", "", "Perth", "(02) 555-1234", "pw"),     // 3
            MakeUser("Carol King", "", "Albany", "(09) 444-3333", ""),      // 4
        });
    }

    // Types a kind's hot letter and a text (replacing the old one), Enter.
    void Search(char kind, std::string_view text) {
        Key(Char(kind));
        term.PushText(text);
        Key(kEnter);
    }

    SearchState search;
};

TEST_F(SearchTest, NameFindsAliasThenNameFindNextThenFailsAndNoWrap) {
    Search('N', "smith");
    ASSERT_EQ(SearchUsers(state, search), 1);
    EXPECT_EQ(state.current_position, 2);  // "Smithy" as alias comes first
    EXPECT_EQ(search.next_start, 3);
    EXPECT_EQ(search.last_searched_kind, kSearchName);
    EXPECT_EQ(ToneCount(536), 1);

    Key(Char('F'));
    ASSERT_EQ(SearchUsers(state, search), 1);
    EXPECT_EQ(state.current_position, 3);
    EXPECT_EQ(search.next_start, 4);

    // The next FindNext scans 4 to the end and fails; it does not wrap to 2.
    Key(Char('F'));
    Check([&] { EXPECT_EQ(At(kProgressTop, kProgressLeft + 1, 24), "     Search Failed      "); });
    Key(kEnter);  // ends the wait after "Search Failed"
    EXPECT_EQ(SearchUsers(state, search), 0);
    EXPECT_EQ(state.current_position, 3);
    EXPECT_EQ(search.next_start, 5);
    EXPECT_EQ(ToneCount(268), 1);
    EXPECT_FALSE(FindNextAvailable(search, 5));

    // Now FindNext is unavailable: its letter does nothing and the bar opens
    // on the last kind chosen (Name); a new search starts from 0 again.
    Check([&] {
        EXPECT_EQ(AttrAt(kTop, kLeft + 32), colours::kMenuUnavailable);
        EXPECT_EQ(AttrAt(kTop, kLeft + 7), 0x4F);  // the bar on Name
    });
    Key(Char('F'));
    Key(kEnter);  // Name, the text kept
    Key(kEnter);
    ASSERT_EQ(SearchUsers(state, search), 1);
    EXPECT_EQ(state.current_position, 2);
}

TEST_F(SearchTest, PhoneWithBlanksAroundTheTextFindsTheSameUser) {
    for (std::string_view text : {"555", " 555 "}) {
        SearchState fresh;
        Search('P', text);
        ASSERT_EQ(SearchUsers(state, fresh), 1) << '"' << text << '"';
        EXPECT_EQ(state.current_position, 3);
        EXPECT_EQ(fresh.last_searched_kind, kSearchPhone);
    }
}

TEST_F(SearchTest, CityAndPasswordSearchTheirOwnField) {
    Search('C', "perth");
    ASSERT_EQ(SearchUsers(state, search), 1);
    EXPECT_EQ(state.current_position, 1);
    Search('W', "PW");
    ASSERT_EQ(SearchUsers(state, search), 1);
    EXPECT_EQ(state.current_position, 3);  // "pw"; "secret" and "ann" do not contain it
    Search('C', "Smith");                  // a name is not a city
    Key(kEnter);
    EXPECT_EQ(SearchUsers(state, search), 0);
}

TEST_F(SearchTest, FindNextAfterAMatchStartsOnePastIt) {
    std::vector<UserRecord> users;
    for (int i = 0; i < 14; ++i) users.push_back(MakeUser(i == 10 || i == 12 ? "Kim" : "Lee"));
    state.files.CloseRecordFile(kUserSlot);
    OpenBase(users);
    Search('N', "kim");
    ASSERT_EQ(SearchUsers(state, search), 1);
    EXPECT_EQ(state.current_position, 10);
    EXPECT_EQ(search.next_start, 11);
    Key(Char('F'));
    ASSERT_EQ(SearchUsers(state, search), 1);
    EXPECT_EQ(state.current_position, 12);
}

TEST_F(SearchTest, BlankTextOrEscEndsWithoutScanningOrMessage) {
    // An all-blank text: the entry ends, nothing is scanned or sounded.
    Key(Char('N'));
    term.PushText("   ");
    Key(kEnter);
    EXPECT_EQ(SearchUsers(state, search), 0);
    EXPECT_TRUE(term.Tones().empty());
    EXPECT_EQ(search.last_searched_kind, kSearchNone);

    // Esc in the entry keeps the old text; Esc at the bar restores the choice.
    search.text = PadText("ann", kSearchTextLength);
    Key(Char('C'));
    term.PushText("xyz");
    Key(kEsc);
    EXPECT_EQ(SearchUsers(state, search), 0);
    EXPECT_EQ(search.text, PadText("ann", kSearchTextLength));
    EXPECT_EQ(search.remembered_choice, kSearchCity);
    Keys({kRight, kEsc});
    EXPECT_EQ(SearchUsers(state, search), 0);
    EXPECT_EQ(search.remembered_choice, kSearchCity);
    EXPECT_TRUE(term.Tones().empty());
    EXPECT_EQ(con.WindowCount(), 0);
}

TEST_F(SearchTest, EntryReplacesTheOldTextUnlessTheCursorMovesFirst) {
    Search('N', "john");
    ASSERT_EQ(SearchUsers(state, search), 1);
    // A cursor key first keeps "john" for editing: End, then typing appends.
    Keys({Char('N'), console::kEnd});
    term.PushText(" s");
    Key(kEnter);
    ASSERT_EQ(SearchUsers(state, search), 1);
    EXPECT_EQ(search.text, PadText("john s", kSearchTextLength));
    EXPECT_EQ(state.current_position, 3);
}

TEST_F(SearchTest, BarPreviewsTheTextToEachKindsWidth) {
    search.text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789";  // 35 characters
    search.last_searched_kind = kSearchName;
    Check([&] {
        EXPECT_EQ(At(kTop, kLeft + 23, 8), "PassWord");
        EXPECT_EQ(At(kTop + 2, kLeft + 1, 5), "Text:");
        EXPECT_EQ(AttrAt(kTop + 2, kLeft + 1), colours::kLabel);
        EXPECT_EQ(At(kTop + 2, kLeft + 7, 35), search.text);  // Name: all 35
    });
    Keys({kRight, kRight});  // City, Phone
    Check([&] {
        EXPECT_EQ(At(kTop + 2, kLeft + 7, 35), "ABCDEFGHIJKLMN" + std::string(21, ' '));
        EXPECT_EQ(AttrAt(kTop + 2, kLeft + 7), colours::kSearchField);
        EXPECT_EQ(AttrAt(kTop + 2, kLeft + 21), colours::kMenu);
    });
    Key(kRight);  // PassWord
    Check([&] {
        EXPECT_EQ(At(kTop + 2, kLeft + 7, 35), "ABCDEFGHIJKLMNO" + std::string(20, ' '));
        EXPECT_EQ(AttrAt(kTop + 2, kLeft + 22), colours::kMenu);
    });
    Key(kEsc);
    EXPECT_EQ(SearchUsers(state, search), 0);
}

TEST_F(SearchTest, ScanRestoresTheBufferingOfTheUserFile) {
    ASSERT_EQ(state.files.slot(kUserSlot).order_code, 1);
    ASSERT_EQ(state.files.slot(kUserSlot).buffering, 0);
    Search('N', "carol");
    ASSERT_EQ(SearchUsers(state, search), 1);
    EXPECT_EQ(state.current_position, 4);
    EXPECT_EQ(state.files.slot(kUserSlot).buffering, 0);
}

}  // namespace
}  // namespace perusertest
