// The configuration screens through the scripted console: what each label
// form keeps after Esc and after a normal end, the mouse speed limits and its
// Esc, and the date format list.
#include "editor/shell/config_screens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "shell_harness.h"

namespace {

using console::Key;
using console::KeyForChar;
using shelltest::Harness;

// What the shared label tests need to know of one screen. The slot is a function because each test
// makes its own record to look it up in. A slot holds width characters and a NUL after them. A
// field's place on the screen is the interior's corner plus row and col: for the access labels 8 +
// 0 and 8 + 13, so row 8, column 21.
struct LabelCase {
    const char* name;
    std::function<void(EditorState&)> screen;
    std::function<char*(ConfigRecord&)> slot;  // the slot of the first field
    int width;                                 // characters of a slot
    int top, left;                             // the window's interior on the screen
    int row, col;                              // the first field in the window
};

const std::vector<LabelCase>& LabelCases() {
    static const std::vector<LabelCase> cases = {
        {"language", LanguageLabelsScreen, [](ConfigRecord& r) { return r.language_labels[0]; }, 8,
         12, 17, 0, 1},
        {"comp", CompLabelsScreen, [](ConfigRecord& r) { return r.comp_labels[0]; }, 9, 4, 26, 0,
         1},
        {"access", AccessLabelsScreen, [](ConfigRecord& r) { return r.access_labels[0]; }, 15, 8, 8,
         0, 13},
        {"key", KeyLabelsScreen, [](ConfigRecord& r) { return r.key_labels[0]; }, 15, 3, 20, 2, 1},
    };
    return cases;
}

// Typing overwrites from the first cell and leaves the rest of the old text, so a test that wants
// an empty field sends one Del for each cell first. This relies on the cursor standing on the
// first cell.
void Clear(Harness& h, int width) {
    for (int i = 0; i < width; ++i) h.term.PushKey(console::kDel);
}

// Two fields are changed: the first is already left by Tab, the second is still being edited when
// Esc comes. Both must go back, and comparing the whole record also catches a write to any other
// setting.
TEST(LabelScreens, EscKeepsEverySlot) {
    for (const LabelCase& c : LabelCases()) {
        SCOPED_TRACE(c.name);
        Harness h;
        const ConfigRecord before = h.state.config.record;
        Clear(h, c.width);
        h.term.PushText("Zz");
        h.term.PushKeys({console::kTab});
        h.term.PushText("Yy");
        h.term.PushKey(console::kEsc);
        c.screen(h.state);
        EXPECT_EQ(std::memcmp(&h.state.config.record, &before, sizeof before), 0);
        EXPECT_EQ(h.state.config.config_changed, 0);
        EXPECT_EQ(h.con.WindowCount(), 0);
        EXPECT_FALSE(h.con.CursorVisible());
    }
}

TEST(LabelScreens, NormalEndStoresTheSlotsWidthTerminated) {
    for (const LabelCase& c : LabelCases()) {
        SCOPED_TRACE(c.name);
        Harness h;
        // Keys and checks are only queued here; they run once the screen is called and reads its
        // input. Each check therefore sees the display as the keys queued before it have left it.
        h.term.PushCheck([&] {
            const char* slot = c.slot(h.state.config.record);
            const std::string shown(slot, strnlen(slot, static_cast<std::size_t>(c.width)));
            EXPECT_EQ(h.Text(c.top + c.row, c.left + c.col, c.width), shown);
            EXPECT_EQ(h.AttrAt(c.top + c.row, c.left + c.col), 0x0B);  // being edited
        });
        Clear(h, c.width);
        // A text as wide as the field: every character is kept, the NUL after it.
        const std::string full =
            std::string("Abc-1.2 xyzw!?#@").substr(0, static_cast<std::size_t>(c.width));
        // For a width of 8 the text is "Abc-1.2 " with its closing blank, for 9 it ends in x, and
        // for 15 only the @ is cut off.
        h.term.PushText(full);
        // No Tab has been sent, yet the first field is no longer in the editing colour: filling
        // its last cell moves the form on by itself.
        h.term.PushCheck([&] {
            EXPECT_EQ(h.AttrAt(c.top + c.row, c.left + c.col), 0x31);  // the form's field colour
        });
        h.term.PushKey(console::kCtrlEnter);
        c.screen(h.state);
        const char* slot = c.slot(h.state.config.record);
        // Comparing width + 1 bytes takes in the terminator, so a text that fills the slot must
        // not push the NUL out.
        EXPECT_EQ(std::string(slot, static_cast<std::size_t>(c.width) + 1), full + '\0');
        EXPECT_EQ(h.state.config.config_changed, 1);
        EXPECT_EQ(h.con.WindowCount(), 0);

        // A shorter text fills the field with blanks.
        h.state.config.config_changed = 0;
        // The second visit uses the same harness, so the field opens on the full text stored above
        // and the slot pointer still points into the same record.
        Clear(h, c.width);
        h.term.PushText("Ab");
        h.term.PushKey(console::kCtrlEnter);
        c.screen(h.state);
        EXPECT_EQ(std::string(slot, static_cast<std::size_t>(c.width) + 1),
                  "Ab" + std::string(static_cast<std::size_t>(c.width) - 2, ' ') + '\0');
        EXPECT_EQ(h.state.config.config_changed, 1);
    }
}

TEST(LabelScreens, FramesAndFieldOrder) {
    Harness h;
    // Access Labels: the level names beside the line.
    h.term.PushCheck([&] {
        EXPECT_EQ(h.Text(8, 9, 9), "SysOp    ");
        EXPECT_EQ(h.AttrAt(8, 9), 0x31);
        EXPECT_EQ(h.Text(19, 9, 9), "Hidden   ");
        // The line joins the border above and below.
        EXPECT_EQ(static_cast<unsigned char>(h.Text(7, 19, 1)[0]), 0xC2);
        // Without the cast, a signed char would make 0xC1 read as -63 and the comparison would
        // fail.
        EXPECT_EQ(static_cast<unsigned char>(h.Text(20, 19, 1)[0]), 0xC1);
        EXPECT_EQ(h.Text(8, 21, 15), "Security Level ");
    });
    h.term.PushKey(console::kEsc);
    AccessLabelsScreen(h.state);

    // Key Labels: the second field is key I, beside the first, not key 2.
    h.term.PushCheck([&] {
        EXPECT_EQ(h.Text(3, 20, 39), " SET KEY LABELS            ESC - ABORT ");
        EXPECT_EQ(h.AttrAt(3, 47), 0x1E);
        EXPECT_EQ(h.Text(5, 37, 1), "1");
        EXPECT_EQ(h.AttrAt(5, 37), 0x79);
        EXPECT_EQ(h.Text(5, 57, 1), "I");
        EXPECT_EQ(h.Text(21, 57, 1), "X");
    });
    h.term.PushKey(console::kTab);
    h.term.PushText("Q");
    h.term.PushKey(console::kTab);
    h.term.PushText("W");
    h.term.PushKey(console::kCtrlEnter);
    KeyLabelsScreen(h.state);
    EXPECT_EQ(FieldText(h.state.config.record.key_labels[16]), "Qser Key Number");
    EXPECT_EQ(FieldText(h.state.config.record.key_labels[1]), "Wser Key Number");
    EXPECT_EQ(FieldText(h.state.config.record.key_labels[0]), "User Key Number");
}

// ---- Mouse Speed -----------------------------------------------------------

constexpr int kMouseTop = 10, kMouseLeft = 9;

std::string MouseValues(const Harness& h) {
    return h.Text(kMouseTop + 4, kMouseLeft + 5, 3) + "/" +
           h.Text(kMouseTop + 4, kMouseLeft + 20, 3);
}

TEST(MouseSpeed, StepsStopAtTheLimits) {
    struct Case {
        char key;
        int x, y;
        const char* shown;
    } cases[] = {{'l', 0, 50, "000/050"},
                 {'r', 100, 50, "100/050"},
                 {'d', 50, 0, "050/000"},
                 {'u', 50, 100, "050/100"}};
    // Each run starts from 50/50 and each key moves one axis by one: l and r lower and raise x, d
    // and u lower and raise y. The other axis must stay at 50.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Harness h;
        // 50 steps reach the limit; the 51st does nothing.
        for (int i = 0; i < 51; ++i) h.term.PushKey(KeyForChar(c.key));
        h.term.PushCheck([&] { EXPECT_EQ(MouseValues(h), c.shown); });
        h.term.PushKey(KeyForChar('Q'));
        MouseSpeedScreen(h.state);
        // The unary plus gives the macro a promoted copy of the value instead of a reference to
        // the record's field.
        EXPECT_EQ(+h.state.config.record.mouse_x, c.x);
        EXPECT_EQ(+h.state.config.record.mouse_y, c.y);
        EXPECT_EQ(h.state.config.config_changed, 1);
        EXPECT_EQ(h.con.WindowCount(), 0);
    }
}

// The record says 80/20 but the screen shows the 50/50 of the mouse service. Leaving without a
// change must therefore not store what is shown, or the saved settings would be lost.
TEST(MouseSpeed, QuitWithoutChangeAndEscAfterChangesKeepTheSettings) {
    Harness h;
    h.state.config.record.mouse_x = 80;
    h.state.config.record.mouse_y = 20;
    h.term.PushCheck([&] {
        EXPECT_EQ(h.Text(kMouseTop, kMouseLeft, 28), " MOUSE SENSITIVITY          ");
        EXPECT_EQ(h.Text(kMouseTop + 3, kMouseLeft + 2, 24), "Horizontal      Vertical");
        EXPECT_EQ(h.AttrAt(kMouseTop + 3, kMouseLeft + 2), 0x31);
        EXPECT_EQ(h.Text(kMouseTop + 7, kMouseLeft, 28), " < X Axis > < Y Axis > Quit ");
        EXPECT_EQ(h.AttrAt(kMouseTop + 7, kMouseLeft + 23), 0x4F);  // opens on Quit
        EXPECT_EQ(MouseValues(h), "050/050");  // what the mouse service reports
    });
    h.term.PushKey(console::kEnter);
    MouseSpeedScreen(h.state);
    EXPECT_EQ(h.state.config.config_changed, 0);
    EXPECT_EQ(+h.state.config.record.mouse_x, 80);
    EXPECT_EQ(+h.state.config.record.mouse_y, 20);

    // Two steps right and two down from 50/50 give 052/048, so this visit starts again from the
    // service's values and not from the record's 80/20.
    h.term.PushText("rrdd");
    h.term.PushCheck([&] { EXPECT_EQ(MouseValues(h), "052/048"); });
    h.term.PushKey(console::kEsc);
    MouseSpeedScreen(h.state);
    EXPECT_EQ(h.state.config.config_changed, 0);
    EXPECT_EQ(+h.state.config.record.mouse_x, 80);
    EXPECT_EQ(+h.state.config.record.mouse_y, 20);
}

// ---- Date Format -------------------------------------------------------------

TEST(DateFormat, ChoosesAndResetsTheFormat) {
    // A format other than the one in force sets both config_changed and the loop code; Esc or
    // choosing the same one sets neither. The first case is special: 7 is replaced by 0 even on
    // Esc, and still does not count as a change.
    struct Case {
        int before;
        std::vector<Key> keys;
        int selected_row;  // where the bar opens
        int after;
        int changed;
        int loop_code;
    } cases[] = {
        {7, {console::kEsc}, 0, 0, 0, kLoopNothing},    // out of range: DD-MM-YY, stored as 0
        {1, {console::kEnter}, 1, 1, 0, kLoopNothing},  // the format in force: nothing
        {0, {console::kDown, console::kEnter}, 0, 1, 1, kLoopDateFormatChanged},
        {1, {console::kDown, console::kEnter}, 1, 2, 1, kLoopDateFormatChanged},
        {2, {console::kUp, console::kEsc}, 2, 2, 0, kLoopNothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        Harness h;
        h.state.config.record.date_format = static_cast<std::int16_t>(c.before);
        h.term.PushCheck([&] {
            EXPECT_EQ(h.Text(11, 27, 10), " DD-MM-YY ");
            EXPECT_EQ(h.Text(13, 27, 10), " YY-MM-DD ");
            for (int row = 0; row < 3; ++row)
                EXPECT_EQ(h.AttrAt(11 + row, 27), row == c.selected_row ? 0x4F : 0x71) << row;
        });
        for (Key k : c.keys) h.term.PushKey(k);
        DateFormatScreen(h.state);
        EXPECT_EQ(+h.state.config.record.date_format, c.after);
        EXPECT_EQ(h.state.config.config_changed, c.changed);
        EXPECT_EQ(h.state.main_loop_code, c.loop_code);
        EXPECT_EQ(h.con.WindowCount(), 0);
    }
}

}  // namespace

namespace {

// The number of backup copies: shown as the number in force (5 for a file
// that never set it), stored only when a new one is typed.
TEST(BackupCopies, StoresANewNumberOnly) {
    struct Case {
        const char* what;
        std::string typed;  // after clearing the field; empty: the field as shown
        Key end;
        int stored;
        int changed;
    };
    const std::vector<Case> cases = {
        {"a new number", "3", console::kEnter, 3, 1},
        {"one copy", "1", console::kEnter, 1, 1},
        {"Esc", "3", console::kEsc, 0, 0},
        {"the number shown", "", console::kEnter, 0, 0},
        {"0 keeps the number", "0", console::kEnter, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        // The row is copied while the window is open, since it is closed by the time of the
        // assertions. If the check never ran, the string would stay empty and the search below
        // would fail.
        std::string shown;
        h.term.PushCheck([&] { shown = h.term.RowText(11); });
        if (!c.typed.empty()) {
            Clear(h, 2);
            h.term.PushText(c.typed);
        }
        h.term.PushKey(c.end);
        BackupCopiesScreen(h.state);
        EXPECT_NE(shown.find("Copies of USER.BAK kept:  5"), std::string::npos) << shown;
        EXPECT_EQ(+h.state.config.record.backup_generations, c.stored);
        EXPECT_EQ(h.state.config.config_changed, c.changed);
        EXPECT_EQ(h.con.WindowCount(), 0);
    }
}

}  // namespace
