// Tests of the account expiry editor: the kind and action bits, what Esc at
// the bar puts back (all but the date), the result, and what the window shows.
#include "editor/widgets/expiry_editor.h"

#include "screens/screens_fixture_per_user.h"

namespace perusertest {
namespace {

using console::kCtrlEnter;
using console::kEnter;
using console::kEsc;

// The window's interior starts at screen row 5, column 22.
constexpr int kTop = 5, kLeft = 22;

class ExpiryTest : public PerUserTest {
  protected:
    std::string In(int row, int col, int length) const {
        return At(kTop + row, kLeft + col, length);
    }
    console::Attr InAttr(int row, int col) const { return AttrAt(kTop + row, kLeft + col); }
    ExpiryValues values;
};

TEST_F(ExpiryTest, KindAndActionChoicesTouchOnlyTheirPairOfBits) {
    struct Case {
        const char* keys;
        std::uint8_t before, after;
    } cases[] = {
        {"XN", 0x37, 0x34},  // kind None clears both kind bits, 0x04 and 0x30 stay
        {"AN", 0x8D, 0x81},  // action None clears both action bits
        {"XT", 0x41, 0x42},  // Date -> Time
        {"XD", 0x03, 0x01},  // both kind bits -> Date alone
        {"AH", 0x24, 0x28},  // Demote -> Hang up
        {"AD", 0x0C, 0x04},  // both action bits -> Demote alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        values = {};
        values.flags = c.before;
        term.PushText(c.keys);
        Key(Char('Q'));
        EXPECT_EQ(EditExpiry(state, values), 1);
        EXPECT_EQ(values.flags, c.after);
    }
    EXPECT_EQ(con.WindowCount(), 0);
}

TEST_F(ExpiryTest, QuitWithoutChangesReturnsZero) {
    values = {-2, 500, {PackDate(1995, 6, 1), 0x1234}, 0x06};
    Key(kEnter);  // the bar starts on Quit
    EXPECT_EQ(EditExpiry(state, values), 0);
    // Choosing what is already set is no change either.
    term.PushText("XTADQ");
    EXPECT_EQ(EditExpiry(state, values), 0);
    EXPECT_EQ(values.flags, 0x06);
}

TEST_F(ExpiryTest, EscAtTheBarRestoresAllButTheDate) {
    values = {0, 60, {PackDate(1992, 3, 15), PackTime(10, 20, 30)}, 0x02};
    // Kind Date, action Hang up, level Normal, minutes 120: all put back by Esc.
    term.PushText("XDAHPN");
    Key(Char('T'));
    term.PushText("00000120");
    Keys({kEnter, kEsc});
    EXPECT_EQ(EditExpiry(state, values), 0);
    EXPECT_EQ(values.flags, 0x02);
    EXPECT_EQ(values.minutes, 60);
    EXPECT_EQ(values.demote_level, 0);

    // A date edited in the call stays edited, and the result says so.
    Key(Char('D'));
    term.PushText("20");
    Keys({kCtrlEnter, kEsc});
    EXPECT_EQ(EditExpiry(state, values), 1);
    EXPECT_EQ(values.date.date, PackDate(1992, 3, 20));
    EXPECT_EQ(values.date.time, PackTime(10, 20, 30));
}

TEST_F(ExpiryTest, TimeAndPrivAreKeptByQuit) {
    Key(Char('T'));
    term.PushText("00000120");
    Key(kEnter);
    term.PushText("PN");  // the level chooser: Normal
    Check([&] { EXPECT_EQ(In(11, 24, 9), "Normal   "); });
    Key(Char('Q'));
    EXPECT_EQ(EditExpiry(state, values), 1);
    EXPECT_EQ(values.minutes, 120);
    EXPECT_EQ(values.demote_level, 2);
}

TEST_F(ExpiryTest, WindowShowsTheValues) {
    values = {5, 0, {0, 0}, 0x00};
    Check([&] {
        EXPECT_EQ(In(0, 0, 35), " ACCOUNT EXPIRY        ESC - Abort ");
        EXPECT_EQ(InAttr(0, 0), colours::kTitle);
        EXPECT_EQ(InAttr(0, 23), colours::kTitleHint);
        EXPECT_EQ(In(3, 13, 20), "Expiry by  :None    ");
        EXPECT_EQ(In(5, 13, 20), "Expiry Date:  -  -  ");
        EXPECT_EQ(In(7, 13, 20), "Expiry Time:       0");
        EXPECT_EQ(In(9, 13, 20), "Action    :None     ");
        EXPECT_EQ(In(11, 13, 20), "Demote to :Favored  ");
        EXPECT_EQ(In(14, 0, 35), " EXpiry Action Date Time Priv Quit ");
        EXPECT_EQ(InAttr(14, 30), 0x4F);  // the bar starts on Quit
        EXPECT_EQ(InAttr(14, 2), 0x1F);   // hot letter X
        EXPECT_EQ(In(4, 2, 8), " Date   ");
        EXPECT_EQ(con.screen().CharAt(kTop + 2, kLeft + 1), 0xDA);  // box corner
    });
    Key(Char('X'));
    // While the kind list runs: the list on None, the bar item marked.
    Check([&] {
        EXPECT_EQ(InAttr(3, 2), 0x4F);
        EXPECT_EQ(InAttr(14, 1), 0x17);
        EXPECT_EQ(InAttr(14, 2), 0x1F);
    });
    Key(Char('D'));
    Check([&] {
        EXPECT_EQ(In(3, 25, 8), "Date    ");
        EXPECT_EQ(InAttr(4, 2), 0x71);  // the list drawn again without its bar
    });
    Key(kEsc);
    EXPECT_EQ(EditExpiry(state, values), 0);

    // Both kind bits read as Date, both action bits as HangUp.
    values = {5, 90, {PackDate(1999, 12, 31), 0}, 0x0F};
    Check([&] {
        EXPECT_EQ(In(3, 25, 8), "Date    ");
        EXPECT_EQ(In(5, 25, 8), "31-12-99");
        EXPECT_EQ(In(7, 25, 8), "      90");
        EXPECT_EQ(In(9, 24, 9), "HangUp   ");
    });
    Key(Char('Q'));
    EXPECT_EQ(EditExpiry(state, values), 0);
}

TEST_F(ExpiryTest, DateFollowsTheDateFormat) {
    state.config.record.date_format = 2;  // YY-MM-DD
    values.date = {PackDate(1992, 3, 15), 0};
    Key(Char('D'));
    Check([&] { EXPECT_EQ(In(5, 25, 8), "92-03-15"); });
    Keys({console::kTab, console::kTab});
    term.PushText("01");
    Keys({kCtrlEnter, Char('Q')});
    EXPECT_EQ(EditExpiry(state, values), 1);
    EXPECT_EQ(values.date.date, PackDate(1992, 3, 1));
}

TEST_F(ExpiryTest, UntouchedDateIsKeptWhateverItsCentury) {
    // Two digits name a year of 1980 to 2079; Date left without typing keeps
    // a date of 2086 (shown as 86) and reports no change.
    values.date = {PackDate(2086, 12, 3), 0};
    Keys({Char('D'), kCtrlEnter, Char('Q')});
    EXPECT_EQ(EditExpiry(state, values), 0);
    EXPECT_EQ(values.date.date, PackDate(2086, 12, 3));
}

TEST_F(ExpiryTest, TypedDateOfThe2000sIsStoredAsTyped) {
    values.date = {PackDate(1995, 1, 1), 0};
    term.PushText("D010127");
    Keys({kCtrlEnter, Char('Q')});
    EXPECT_EQ(EditExpiry(state, values), 1);
    EXPECT_EQ(values.date.date, PackDate(2027, 1, 1));
}

TEST_F(ExpiryTest, EditExpiryOfChangesTheRecordsFields) {
    UserRecord user = MakeUser("Exp User");
    user.expiry_flags = 0x41;
    term.PushText("XNQ");
    EXPECT_EQ(EditExpiryOf(state, user), 1);
    EXPECT_EQ(user.expiry_flags, 0x40);
}

}  // namespace
}  // namespace perusertest
