// Entry forms: the accepted set of every mask character, the three modes,
// movement between fields, how a form ends, and what the buffers receive.
#include "console/form.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "kit_fixture.h"

namespace {

using namespace console;
using kittest::Kit;

constexpr Attr kField = 0x07, kEditing = 0x0B;

TEST(Masks, AcceptedSets) {
    // For each mask character: bytes it must accept and bytes it must refuse.
    struct Case {
        char mask;
        const char* accepts;
        const char* refuses;
    };
    const Case cases[] = {
        {'?', "aZ9 *?;\"~\x80\xE9", "\x01\x1F\x7F"},
        {'*', "aZ9 .,;!~", "\x01\x7F\x80\xE9"},
        {'%', "0123456789 ", "a.-+"},
        {'#', "0123456789", " a.-"},
        {'9', "0123456789.+-", " a,/"},
        {'T', "0123456789()- ", "a+./"},
        {'A', "azAZ ", "09-_"},
        {'L', "azAZ ", "09-"},
        {'M', "azAZ ", "09-"},
        {'U', "azAZ ", "09-"},
        {'P', "azAZ09 ", "-_.*"},
        {'X', "azAZ09 ", "-_."},
        {'H', "0123456789abcdefABCDEF", "gG x-"},
        {'D', "0123456789-/", " a.+"},
        {'Y', "YyNn", "es0 aX"},
        {'F', "aZ09 -_.!~\x80", "*?;,=+<>|/[]\""},
        {'W', "aZ09 -_.*?", ";,=+<>|/[]\""},
        {'Q', "", "aZ09 "},  // not a mask character: accepts nothing
    };
    for (const Case& c : cases) {
        for (const char* p = c.accepts; *p; ++p) {
            EXPECT_TRUE(MaskAccepts(c.mask, static_cast<std::uint8_t>(*p)))
                << c.mask << " should accept 0x" << std::hex << int(std::uint8_t(*p));
        }
        for (const char* p = c.refuses; *p; ++p) {
            EXPECT_FALSE(MaskAccepts(c.mask, static_cast<std::uint8_t>(*p)))
                << c.mask << " should refuse 0x" << std::hex << int(std::uint8_t(*p));
        }
    }
}

struct FormFixture : ::testing::Test {
    Kit k;
    void SetUp() override { ASSERT_TRUE(k.con.OpenWindow(2, 2, 10, 60, 0, 0x1B, 0x1B)); }
    // The text shown at an interior position.
    std::string Shown(int row, int col, int n) const { return k.Text(3 + row, 3 + col, n); }
};

TEST_F(FormFixture, ModesAndPadding) {
    char name[11] = "Old name";                              // update: shown and typed over
    std::array<char, 6> code{'1', '2', '3', '4', '5', 'Z'};  // new: starts blank
    std::string phone = "555-1234";                          // replace: first character clears it
    Form form(kField, kEditing);
    ASSERT_EQ(form.Field(0, 0, name, "??????????", kFieldUpdate), 1);
    ASSERT_EQ(form.Field(1, 0, std::span<char>(code.data(), 5), "%%%%%", kFieldNew), 1);
    ASSERT_EQ(form.Field(2, 0, phone, "TTTTTTTTTTTTTT", kFieldReplace), 1);
    k.term.PushCheck([&] {
        EXPECT_EQ(Shown(0, 0, 10), "Old name  ");
        EXPECT_EQ(Shown(1, 0, 5), "     ");
        EXPECT_EQ(Shown(2, 0, 14), "555-1234      ");
        EXPECT_EQ(k.term.AttrAt(3, 3), kEditing);  // the field being edited
        EXPECT_EQ(k.term.AttrAt(4, 3), kField);
        EXPECT_TRUE(k.term.Shown().cursor_visible);
        EXPECT_EQ(k.term.Shown().cursor_row, 3);
        EXPECT_EQ(k.term.Shown().cursor_col, 3);
    });
    k.term.PushText("New");
    k.term.PushKey(kEnter);
    k.term.PushText("42");
    k.term.PushKey(kEnter);
    k.term.PushText("9");
    k.term.PushKey(kEnter);
    EXPECT_EQ(form.Read(k.con), kFormDone);
    EXPECT_STREQ(name, "New name  ");                  // padded to 10, NUL after
    EXPECT_EQ(std::string(code.data(), 6), "42   Z");  // no room for a NUL: none written
    EXPECT_EQ(phone, "9             ");
    EXPECT_EQ(k.AttrAt(3, 3), kField);    // at rest again
    EXPECT_FALSE(k.con.CursorVisible());  // put back as it was
}

TEST_F(FormFixture, ReplaceModeKeepsTheTextAfterAnEditingKey) {
    std::string a = "12345";
    std::string b = "abc";
    Form form(kField, kEditing);
    form.Field(0, 0, a, "%%%%%", kFieldReplace);
    form.Field(0, 10, b, "??????", kFieldReplace);
    k.term.PushKeys({kRight, KeyForChar('9'), kTab, kEnd, KeyForChar('d'), kCtrlEnter});
    EXPECT_EQ(form.Read(k.con), kFormDone);
    EXPECT_EQ(a, "19345");
    EXPECT_EQ(b, "abcd  ");

    // Coming back into a replace field at its last position: the first
    // character typed goes to the field's start, so its start's mask decides.
    Kit m;
    ASSERT_TRUE(m.con.OpenWindow(2, 2, 10, 60, 0, 0x1B, 0x1B));
    std::string c = "7x";
    std::string d = "1";
    Form mixed(kField, kEditing);
    mixed.Field(0, 0, c, "#A", kFieldReplace);
    mixed.Field(0, 5, d, "#", kFieldUpdate);
    m.term.PushKeys({kTab, kLeft, KeyForChar('q'), KeyForChar('5'), kCtrlEnter});
    EXPECT_EQ(mixed.Read(m.con), kFormDone);
    EXPECT_EQ(c, "5 ");
}

TEST_F(FormFixture, EscLeavesTheBuffersAsTheyWere) {
    char name[8] = "Smith";
    std::string city = "Oslo";
    Form form(kField, kEditing);
    form.Field(0, 0, name, "???????", kFieldUpdate);
    form.Field(1, 0, city, "????????", kFieldNew);
    k.term.PushText("Jones");
    k.term.PushKey(kEnter);
    k.term.PushText("Bergen");
    k.term.PushKey(kEsc);
    EXPECT_EQ(form.Read(k.con), kFormAborted);
    EXPECT_STREQ(name, "Smith");
    EXPECT_EQ(city, "Oslo");
    EXPECT_EQ(Shown(0, 0, 7), "Smith  ");  // the field shows the buffer again
}

TEST_F(FormFixture, MovementAndHowTheFormEnds) {
    std::string f1, f2, f3;
    auto make = [&](Form& form) {
        f1 = "aa";
        f2 = "bb";
        f3 = "cc";
        form.Field(0, 0, f1, "??", kFieldUpdate);
        form.Field(0, 5, f2, "??", kFieldUpdate);
        form.Field(0, 10, f3, "??", kFieldUpdate);
    };
    {
        // Enter moves on; Enter on the last field ends.
        Form form(kField, kEditing);
        make(form);
        k.term.PushKeys({kEnter, KeyForChar('X'), kEnter, KeyForChar('Y'), kEnter});
        EXPECT_EQ(form.Read(k.con), kFormDone);
        EXPECT_EQ(f1 + f2 + f3, "aaXbYc");
    }
    {
        // Up from the first wraps to the last; Shift-Tab goes back; Down and
        // Tab go on; typing past a field's end carries into the next field.
        Form form(kField, kEditing);
        make(form);
        k.term.PushKeys({kUp, KeyForChar('3'), kShiftTab, KeyForChar('2'), kShiftTab});
        k.term.PushText("1112");
        k.term.PushKey(kCtrlEnter);
        EXPECT_EQ(form.Read(k.con), kFormDone);
        EXPECT_EQ(f1 + f2 + f3, "11123c");
    }
    {
        // Left at a field's start and Right at its end cross to the neighbour.
        Form form(kField, kEditing);
        make(form);
        k.term.PushKeys({kTab, kLeft, KeyForChar('z'), kRight, kRight, KeyForChar('q'), kEnter});
        EXPECT_EQ(form.Read(k.con), kFormDone);
        EXPECT_EQ(f1 + f2 + f3, "azbbqc");
    }
    for (Key end : {kCtrlEnter, KeyForChar('\n'), kF10}) {
        // Ctrl+Enter, Ctrl+J as a terminal sends it, and F10 end the form
        // from any field and keep what was typed.
        Form form(kField, kEditing);
        make(form);
        k.term.PushKeys({KeyForChar('Q'), end});
        EXPECT_EQ(form.Read(k.con), kFormDone) << std::hex << end;
        EXPECT_EQ(f1, "Qa") << std::hex << end;
    }
}

// The focus hook hears of the first field at the start and of every move to
// another field, whatever key made it, and of nothing else.
TEST_F(FormFixture, TheFocusHookHearsEveryMoveToAnotherField) {
    std::string f1 = "aa", f2 = "bb", f3 = "cc";
    Form form(kField, kEditing);
    form.Field(0, 0, f1, "??", kFieldUpdate);
    form.Field(0, 5, f2, "??", kFieldUpdate);
    form.Field(0, 10, f3, "??", kFieldUpdate);
    std::vector<int> heard;
    form.OnFieldFocus([&](int field) { heard.push_back(field); });
    // Up wraps to the last; Shift-Tab goes back; typing past the end carries
    // on; Left at a field's start and Right at its end cross; Home and Right
    // inside a field stay; Down from the last wraps; Enter moves on and ends
    // on the last field.
    k.term.PushKeys({kUp, kShiftTab});
    k.term.PushText("xy");
    k.term.PushKeys({kLeft, kHome, kRight, kRight, kDown, kEnter, kEnter, kEnter});
    EXPECT_EQ(form.Read(k.con), kFormDone);
    EXPECT_EQ(heard, (std::vector<int>{0, 2, 1, 2, 1, 2, 0, 1, 2}));
    EXPECT_EQ(f1 + f2 + f3, "aaxycc");
}

TEST_F(FormFixture, RejectedKeysCaseMasksAndEditingKeys) {
    std::string digits = "";
    std::string upper, lower, proper;
    Form form(kField, kEditing);
    form.Field(0, 0, digits, "%%%%", kFieldNew);
    form.Field(1, 0, upper, "UUUU", kFieldNew);
    form.Field(2, 0, lower, "LLLL", kFieldNew);
    form.Field(3, 0, proper, "MMMMMMMMMMM", kFieldNew);
    k.term.PushText("1x-2");  // x and - are refused: "12"
    k.term.PushKeys({kBackspace, KeyForChar('7'), kTab});
    k.term.PushText("abCd");  // carries on into the next field when full
    k.term.PushText("WxYz");
    k.term.PushText("jOHN sMITH");
    k.term.PushKeys({kHome, kDel, kIns, KeyForChar('p'), kCtrlEnter});
    EXPECT_EQ(form.Read(k.con), kFormDone);
    EXPECT_EQ(digits, "17  ");
    EXPECT_EQ(upper, "ABCD");
    EXPECT_EQ(lower, "wxyz");
    EXPECT_EQ(proper, "Pohn Smith ");
}

TEST_F(FormFixture, HotKeysRunDuringAForm) {
    std::string text;
    int pressed = 0;
    k.con.SetHotKey(kF1, [&] { ++pressed; });
    Form form(kField, kEditing);
    form.Field(0, 0, text, "???", kFieldNew);
    k.term.PushKeys({KeyForChar('a'), kF1, KeyForChar('b'), kEnter});
    EXPECT_EQ(form.Read(k.con), kFormDone);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(text, "ab ");
}

TEST_F(FormFixture, Errors) {
    char small[3] = "ab";
    Form form(kField, kEditing);
    EXPECT_EQ(form.Field(0, 0, std::span<char>(small, 2), "???", kFieldUpdate), 0);  // too short
    EXPECT_EQ(form.Field(0, 0, std::span<char>(small, 2), "", kFieldUpdate), 0);
    EXPECT_EQ(form.Read(k.con), kFormError);  // no field
    std::string far;
    Form off(kField, kEditing);
    off.Field(20, 0, far, "??", kFieldNew);  // below the interior
    EXPECT_EQ(off.Read(k.con), kFormError);
}

}  // namespace

// A field holding a right-aligned number takes a digit typed first as a new
// number; a cursor or editing key first keeps the number for editing; Ctrl+Y
// clears any field.
TEST_F(FormFixture, NumberFieldsAndClearing) {
    constexpr Key kDigit3 = 0x0433, kDigit5 = 0x0635, kDigit6 = 0x0736;
    struct Case {
        const char* shown;
        const char* mask;
        std::vector<Key> keys;  // Ctrl+Enter follows
        const char* stored;
    };
    const Case cases[] = {
        {"  180", "%%%%%", {kDigit3, kDigit6, kDigit5}, "365  "},  // not 36580
        {"  180", "%%%%%", {kHome, kDigit3}, "3 180"},             // Home first: edited
        {"  180", "%%%%%", {kRight, kRight, kDigit3}, "  380"},
        {"  180", "%%%%%", {kEnd, kDigit5}, "  185"},
        {"  180", "%%%%%", {kDel, kDigit5}, "5180 "},
        {"  180", "%%%%%", {KeyForChar('x'), kDigit5}, "5    "},  // refused: still a number
        {"12345", "#####", {kDigit6}, "6    "},                   // a full field is one too
        {"    0", "%%%%", {kDigit5}, "5   "},
        {"  -  ", "%%%%%", {kDigit5}, "5 -  "},  // no number: typed over
        {"1 2  ", "%%%%%", {kDigit5}, "5 2  "},
        {"  180", "?????", {kDigit5}, "5 180"},  // a text field is never a number
        {"  180", "%%%%%", {kCtrlY, kDigit5}, "5    "},
        {"Old name", "??????????", {kCtrlY}, "          "},
        {"Old name", "??????????", {kEnd, kCtrlY, KeyForChar('N')}, "N         "},
    };
    for (const Case& c : cases) {
        Kit m;
        ASSERT_TRUE(m.con.OpenWindow(2, 2, 10, 60, 0, 0x1B, 0x1B));
        std::string text = c.shown;
        Form form(kField, kEditing);
        ASSERT_EQ(form.Field(0, 0, text, c.mask, kFieldUpdate), 1);
        for (Key key : c.keys) m.term.PushKey(key);
        m.term.PushKey(kCtrlEnter);
        EXPECT_EQ(form.Read(m.con), kFormDone);
        EXPECT_EQ(text, c.stored) << "shown '" << c.shown << "' mask " << c.mask;
    }
}

// The second number field of a form is a number again when it is entered.
TEST_F(FormFixture, EachNumberFieldIsReplacedWhenEntered) {
    std::string a = "   12", b = "  180";
    Form form(kField, kEditing);
    form.Field(0, 0, a, "%%%%%", kFieldUpdate);
    form.Field(1, 0, b, "%%%%%", kFieldUpdate);
    k.term.PushText("7");
    k.term.PushKey(kEnter);
    k.term.PushText("365");
    k.term.PushKey(kEnter);
    EXPECT_EQ(form.Read(k.con), kFormDone);
    EXPECT_EQ(a, "7    ");
    EXPECT_EQ(b, "365  ");
}
