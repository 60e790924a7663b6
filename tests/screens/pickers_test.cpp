// Tests of the six field pickers: the first selection of each list, Esc, the
// same choice (nothing written or sounded), a new choice stored, redrawn and
// written, the external protocol entry and its limits, and the lower-panel rule;
// on a version 3 base the access list of the board's classes.
#include "editor/screens/pickers.h"

#include <functional>

#include "maintenance/v3_base.h"
#include "screens_fixture_per_user.h"

namespace perusertest {
namespace {

using console::kDown;
using console::kEnter;
using console::kEsc;
using console::kLeft;
using console::kRight;

// One row of this table drives a picker through the Esc, same-choice and new-choice tests alike.
// `pick` takes both states so that the six fit one signature, though only the protocol picker uses
// the PickerState.
struct PickerCase {
    const char* name;
    std::function<int(EditorState&, PickerState&)> pick;
    console::Rect window;
    std::function<void(UserRecord&)> setup;  // puts the field to its start value
    int first_row;                           // the list row the bar starts on
    // Counted from the inside of the edit window, unlike `window`, which holds screen cells.
    // Access at 7, 59 is therefore screen row 9, column 64.
    int field_row, field_col;                // where the edit window shows the field
    // Takes the record as an argument, so the same reader checks both the record in memory and the
    // one read back from disk.
    std::function<int(const UserRecord&)> field;
};

// The order matters: the new-choice test pairs its expected values with these rows by index, and
// other tests pick rows by number, such as 2 for the protocol.
const PickerCase kCases[] = {
    {"Access",
     [](EditorState& s, PickerState&) { return PickAccess(s); },
     {7, 9, 20, 39},
     [](UserRecord& u) { u.access_level = 4; },
     5,
     7,
     59,
     [](const UserRecord& u) { return int{u.access_level}; }},
    {"Lang",
     [](EditorState& s, PickerState&) { return PickLanguage(s); },
     {11, 16, 20, 27},
     [](UserRecord& u) { u.language = 3; },
     3,
     9,
     48,
     [](const UserRecord& u) { return int{u.language}; }},
    {"Tran",
     [](EditorState& s, PickerState& p) { return PickProtocol(s, p); },
     {12, 21, 20, 33},
     [](UserRecord& u) { u.protocol = 252; },
     3,
     13,
     11,
     [](const UserRecord& u) { return int{u.protocol}; }},
    {"Comp",
     [](EditorState& s, PickerState&) { return PickCompressor(s); },
     {3, 26, 20, 38},
     [](UserRecord& u) { u.compressor = 7; },
     7,
     14,
     11,
     [](const UserRecord& u) { return int{u.compressor}; }},
    {"Video",
     [](EditorState& s, PickerState&) { return PickVideo(s); },
     {16, 31, 20, 40},
     [](UserRecord& u) { u.video_mode = 1; },
     1,
     18,
     1,
     [](const UserRecord& u) { return int{u.video_mode}; }},
    {"Help",
     [](EditorState& s, PickerState&) { return PickHelp(s); },
     {15, 37, 20, 48},
     [](UserRecord& u) { u.help_level = 2; },
     1,
     18,
     10,
     [](const UserRecord& u) { return int{u.help_level}; }},
};

class PickerTest : public PerUserTest {
  protected:
    // The start value is set before the base is written, so file and memory agree when the picker
    // opens. The edit window must be open before the Print, which places the marks inside it.
    void Start(const PickerCase& c) {
        UserRecord user = MakeUser("Pat Picker");
        c.setup(user);
        OpenBase({MakeUser("Sysop"), user}, 1);
        OpenEditWindow();
        // Nine marks stand in for the field's text: they survive if the picker leaves the field
        // alone and vanish where it redraws.
        con.Print(c.field_row, c.field_col, colours::kField, "#########");
    }
    // Whether the selection bar lies on a list row of a picker window.
    bool BarOn(const console::Rect& window, int row) const {
        // List row 0 lies just inside the border, one row below and one column right of the
        // window's corner. Access has its corner at 7, 9, so its row 5 is tested at screen cell
        // 13, 10.
        return AttrAt(window.top + 1 + row, window.left + 1) == 0x4F;
    }
    // Lives as long as one test, so the external number left by one PickProtocol call is seen by
    // the next call in that test.
    PickerState pickers;
};

TEST_F(PickerTest, EachListStartsOnTheCurrentValueAndEscChangesNothing) {
    for (const PickerCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Start(c);
        const auto before = FileBytes();
        // Queued ahead of the key because the pick call runs to its end without returning here;
        // the check fires while the list is still open.
        Check([&] {
            EXPECT_TRUE(BarOn(c.window, c.first_row));
            EXPECT_EQ(AttrAt(c.window.top, c.window.left), 0x71);  // border
        });
        Key(kEsc);
        EXPECT_EQ(c.pick(state, pickers), 0);
        EXPECT_EQ(FileBytes(), before);
        EXPECT_EQ(EditAt(c.field_row, c.field_col, 9), "#########");
        // The one window left is the edit window, so the picker has closed its own.
        EXPECT_EQ(con.WindowCount(), 1);
        // Start opens the slot and the edit window again for the next case, so both are closed
        // here first.
        state.files.CloseRecordFile(kUserSlot);
        con.CloseWindow();
    }
    EXPECT_TRUE(term.Tones().empty());
}

TEST_F(PickerTest, SameChoiceWritesRedrawsAndSoundsNothing) {
    for (const PickerCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Start(c);
        const auto before = FileBytes();
        // The bar already lies on the current value, so Enter alone chooses the same one.
        Key(kEnter);
        EXPECT_EQ(c.pick(state, pickers), 0);
        EXPECT_EQ(FileBytes(), before);
        EXPECT_EQ(EditAt(c.field_row, c.field_col, 9), "#########");
        state.files.CloseRecordFile(kUserSlot);
        con.CloseWindow();
    }
    EXPECT_TRUE(term.Tones().empty());
}

TEST_F(PickerTest, NewChoiceIsStoredRedrawnAndWritten) {
    struct Expect {
        int value;
        // The trailing blanks count: they must have overwritten the marks. Only as many cells as
        // the text has are compared, so the widths may differ by field.
        std::string shown;
    };
    // One row down from the start of each list.
    const Expect expected[] = {
        {3, "Worthy   "}, {4, "Five    "}, {251, "SEAlink  "},
        {8, "8  ---   "}, {0, "TTY     "}, {4, "REGULAR "},
    };
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        const PickerCase& c = kCases[i];
        SCOPED_TRACE(c.name);
        Start(c);
        // Cleared per case, so the count of one below belongs to this picker alone.
        term.ClearTones();
        Keys({kDown, kEnter});
        EXPECT_EQ(c.pick(state, pickers), 1);
        EXPECT_EQ(c.field(state.current_record.user()), expected[i].value);
        EXPECT_EQ(c.field(OnDisk(1)), expected[i].value);
        EXPECT_EQ(EditAt(c.field_row, c.field_col, static_cast<int>(expected[i].shown.size())),
                  expected[i].shown);
        EXPECT_EQ(EditAttr(c.field_row, c.field_col), colours::kField);
        EXPECT_EQ(ToneCount(402), 1);
        state.files.CloseRecordFile(kUserSlot);
        con.CloseWindow();
    }
}

TEST_F(PickerTest, AccessShowsLabelsAndStoresTheTableValue) {
    SetField(state.config.record.access_labels[10], "Naughty");
    Start(kCases[0]);
    Check([&] {
        EXPECT_EQ(At(8 + 10, 10 + 13, 7), "Naughty");
        EXPECT_EQ(AttrAt(8 + 10, 10 + 13), 0x31);
        EXPECT_EQ(At(8 + 10, 10 + 1, 9), "Twit     ");
        EXPECT_EQ(con.screen().CharAt(8 + 10, 10 + 11), 0xB3);  // the divider
    });
    // The letter both finds the row and takes it; no Enter follows. The level stored is -2, from
    // the table, and not the row number 10.
    Key(Char('t'));
    EXPECT_EQ(PickAccess(state), 1);
    EXPECT_EQ(OnDisk(1).access_level, -2);
    EXPECT_EQ(EditAt(7, 59, 9), "Twit     ");
}

TEST_F(PickerTest, LanguageAboveSevenStartsOnRowZeroAndStoresZero) {
    Start(kCases[1]);
    // Changed in memory only, after Start has put 3 in the file. Row 0 stands for 0, which differs
    // from 9, so Enter without moving the bar still counts as a new choice and returns 1.
    state.current_record.user().language = 9;
    Check([&] { EXPECT_TRUE(BarOn(kCases[1].window, 0)); });
    Key(kEnter);
    EXPECT_EQ(PickLanguage(state), 1);
    EXPECT_EQ(OnDisk(1).language, 0);
    EXPECT_EQ(EditAt(9, 48, 8), "English ");
}

TEST_F(PickerTest, ExternalProtocolStepsWithinOneToSixteen) {
    const console::Rect w = kCases[2].window;
    Start(kCases[2]);
    // The number shown is the stored value plus one, so 19 reads as 20. It is beyond the limit for
    // stepping up, yet it is shown as it is and can be stepped down to 19, stored as 18.
    state.current_record.user().protocol = 19;  // external protocol 20
    Check([&] {
        EXPECT_TRUE(BarOn(w, 6));
        EXPECT_EQ(At(w.top + 1 + 6, w.left + 2, 9), "Extern 20");
    });
    Key(kRight);  // above the limit of 16: nothing
    Check([&] { EXPECT_EQ(At(w.top + 1 + 6, w.left + 2, 9), "Extern 20"); });
    Key(kLeft);
    Check([&] {
        EXPECT_EQ(At(w.top + 1 + 6, w.left + 2, 9), "Extern 19");
        EXPECT_EQ(AttrAt(w.top + 1 + 6, w.left + 2), 0x4F);
    });
    Key(kEnter);
    EXPECT_EQ(PickProtocol(state, pickers), 1);
    EXPECT_EQ(OnDisk(1).protocol, 18);
    EXPECT_EQ(pickers.external_protocol, 19);
    EXPECT_EQ(EditAt(13, 11, 9), "Extern 19");

    // From a table protocol the number is kept; '<' at 1 and keys off the
    // external entry do nothing; '>' and Right raise it up to 16.
    state.current_record.user().protocol = 255;
    pickers.external_protocol = 1;
    // The first two keys meet the bar on None and do nothing. Up wraps from the top row to the
    // external entry on row 6, where '<' stops at 1 and the last three keys count 2, 3, 4.
    Keys({Char('<'), kLeft, console::kUp, Char('<'), Char('>'), kRight, kRight});
    Check([&] { EXPECT_EQ(At(w.top + 1 + 6, w.left + 2, 9), "Extern 04"); });
    Keys({kDown, kLeft, kEnter});  // the bar back on None: Left does nothing
    EXPECT_EQ(PickProtocol(state, pickers), 0);
    // The number reached is kept although the choice ended on None and nothing was stored.
    EXPECT_EQ(pickers.external_protocol, 4);
    pickers.external_protocol = 16;
    Keys({console::kUp, kRight, Char('>'), kEnter});
    EXPECT_EQ(PickProtocol(state, pickers), 1);
    EXPECT_EQ(OnDisk(1).protocol, 15);
    // The stepping keys are hot keys only while the picker is open; left behind, they would still
    // act in whatever uses the console next.
    EXPECT_FALSE(con.HasHotKey(kLeft));
    EXPECT_FALSE(con.HasHotKey(Char('>')));
}

TEST_F(PickerTest, ShorterProtocolNameBlanksWhatALongerOneLeft) {
    // External protocols from 100 up are named in ten characters, one more
    // than the field: a table name chosen after one must not keep its last.
    Start(kCases[2]);
    state.current_record.user().protocol = 120;
    con.Print(13, 11, colours::kField, "Extern 121");
    Key(Char('Z'));
    EXPECT_EQ(PickProtocol(state, pickers), 1);
    EXPECT_EQ(EditAt(13, 11, 11), "Zmodem     ");
    // Column 20 is the tenth cell, just past the nine of the field. It must return to the window's
    // label colour as well as be blanked, or a stray block of field colour would remain.
    EXPECT_EQ(EditAttr(13, 20), colours::kLabel);
}

TEST_F(PickerTest, DescriptionsOnStoreAndWriteButLeaveThePanel) {
    state.config.record.descriptions = 1;
    // Index into kCases, then the value one row down: 252 becomes 251 and 7 becomes 8.
    const std::pair<int, int> cases[] = {{2, 251}, {3, 8}};  // Tran, Comp: one row down
    for (const auto& [i, value] : cases) {
        const PickerCase& c = kCases[i];
        SCOPED_TRACE(c.name);
        Start(c);
        Keys({kDown, kEnter});
        EXPECT_EQ(c.pick(state, pickers), 1);
        EXPECT_EQ(c.field(OnDisk(1)), value);
        // The marks are still there, although the new value has already reached the file.
        EXPECT_EQ(EditAt(c.field_row, c.field_col, 9), "#########");
        state.files.CloseRecordFile(kUserSlot);
        con.CloseWindow();
    }
    // Tones are not cleared between the cases, so two means one for each save.
    EXPECT_EQ(ToneCount(402), 2);
}

// --- The class list of a version 3 base ----------------------------------------

class ClassPickerTest : public PerUserTest {
  protected:
    void Start(int level, const AccessClasses& classes) {
        v3test::OpenV3Base(
            state, dir,
            {v3test::V3User("Sysop", 100, classes), v3test::V3User("Pat", level, classes)}, classes,
            1);
        OpenEditWindow();
        con.Print(7, 59, colours::kField, "#########");
    }
    std::uint16_t OnDiskWord(std::size_t offset) const {
        return v3test::Word(v3test::V3OnDisk(dir, 1), offset);
    }
    int PickClass() { return PickAccess(state); }
    const AccessClasses member = v3test::MemberClasses();
};

TEST_F(ClassPickerTest, ListsTheClassesWithLevelsAndSetsTheLevelWithItsEquivalent) {
    Start(37, member);  // in Member's class
    // Thirteen classes: the window grows up from row 20 to row 6.
    const int top = 6, left = 9;
    Check([&] {
        EXPECT_EQ(AttrAt(top, left), 0x71);
        EXPECT_EQ(At(top + 1, left + 2, 15), "Transient      ");
        EXPECT_EQ(At(top + 1 + 4, left + 2, 15), "Member         ");
        EXPECT_EQ(AttrAt(top + 1 + 4, left + 1), 0x4F) << "starts on the user's class";
        EXPECT_EQ(At(top + 1 + 4, left + 1 + 18, 8), "   35  M");
        EXPECT_EQ(AttrAt(top + 1 + 4, left + 1 + 18), 0x31);
        EXPECT_EQ(At(top + 1 + 12, left + 1 + 18, 8), "65535  H");
        EXPECT_EQ(con.screen().CharAt(top + 1, left + 1 + 16), 0xB3);  // the divider
    });
    Keys({kDown, kEnter});
    EXPECT_EQ(PickClass(), 1);
    EXPECT_EQ(OnDiskWord(404), 40);
    EXPECT_EQ(OnDiskWord(140), 3) << "Worthy's equivalent";
    EXPECT_EQ(EditAt(7, 59, 9), "Worthy   ");
    EXPECT_EQ(ToneCount(402), 1);

    // Normal by its hot letter; the record keeps every other byte.
    const auto before = v3test::V3OnDisk(dir, 1);
    Key(Char('n'));
    EXPECT_EQ(PickClass(), 1);
    auto after = v3test::V3OnDisk(dir, 1);
    EXPECT_EQ(v3test::Word(after, 404), 30);
    EXPECT_EQ(v3test::Word(after, 140), 2);
    for (std::size_t at : {140u, 141u, 404u, 405u}) after[at] = before[at];
    EXPECT_EQ(after, before);
}

TEST_F(ClassPickerTest, EscAndTheSameClassWriteNothing) {
    Start(35, member);
    const auto before = FileBytes();
    Key(kEsc);
    EXPECT_EQ(PickClass(), 0);
    Key(kEnter);  // Member again
    EXPECT_EQ(PickClass(), 0);
    EXPECT_EQ(FileBytes(), before);
    EXPECT_EQ(EditAt(7, 59, 9), "#########");
    EXPECT_TRUE(term.Tones().empty());
}

TEST_F(ClassPickerTest, ManyClassesArePagedAndEveryOneCanBeChosen) {
    std::string text;
    for (int i = 0; i < 25; ++i)
        text +=
            "Access C" + std::to_string(i) + "\nLevel " + std::to_string(i * 10) + "\nEnd Access\n";
    AccessClasses many;
    std::string error;
    ASSERT_EQ(many.Parse(text, error), 1) << error;
    Start(221, many);  // C22: the second page of 20, 5 classes and "(more)"
    Check([&] {
        EXPECT_EQ(At(14, 11, 3), "C20");
        EXPECT_EQ(AttrAt(14 + 2, 10), 0x4F);
        EXPECT_EQ(At(14 + 5, 11, 6), "(more)");
    });
    Key(Char('+'));
    Check([&] {  // back to the first page: from row 1 down to row 23
        EXPECT_EQ(At(2, 11, 3), "C0 ");
        EXPECT_EQ(At(2 + 19, 11, 3), "C19");
        EXPECT_EQ(At(2 + 20, 11, 6), "(more)");
    });
    Keys({kDown, kDown, kEnter});
    EXPECT_EQ(PickClass(), 1);
    EXPECT_EQ(OnDiskWord(404), 20);
    EXPECT_EQ(EditAt(7, 59, 9), "C2       ");
}

}  // namespace
}  // namespace perusertest
