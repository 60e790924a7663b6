// The key legend box and the YES/NO and three-state key grids of the settings
// screens, and the plain box they and the per-user editors draw.
#include "editor/widgets/key_widgets.h"

#include <array>
#include <string>
#include <string_view>

#include "editor/shell/colours.h"
#include "editor/shell/dialogs.h"
#include "editor/shell/exits.h"

namespace {

// --- Texts, positions and colours -------------------------------------------

constexpr int kBoxTop = 4, kBoxBottom = 18;
// Between the two borders lie 31 cells, from column to column + 30, which is the width of one
// legend line. A change to either offset has to go with the line texts and kLegendBlankLength.
constexpr int kBoxLeftOffset = -1, kBoxRightOffset = 31;
constexpr int kLegendBorderType = 0;
constexpr console::Attr kLegendBoxAttr = 0x3B;
constexpr console::Attr kLegendTextAttr = 0x3F;
constexpr int kLegendFirstRow = 6;
// The keys run down the columns in bit order: 1 to 8, A and B are bits 0 to 9, C to M bits 10 to
// 20, N to X bits 21 to 31. The first column has one key fewer, so the last line starts blank.
// KeyLegendRow and KeyLegendOffset compute the same places.
constexpr std::array<std::string_view, 11> kLegendLines{
    " Key 1     Key C     Key N     ", " Key 2     Key D     Key O     ",
    " Key 3     Key E     Key P     ", " Key 4     Key F     Key Q     ",
    " Key 5     Key G     Key R     ", " Key 6     Key H     Key S     ",
    " Key 7     Key I     Key T     ", " Key 8     Key J     Key U     ",
    " Key A     Key K     Key V     ", " Key B     Key L     Key W     ",
    "           Key M     Key X     "};
// The legend lines take rows 6 to 16 and the bottom border row 18, so this is the last free row
// inside the box.
constexpr int kExitRow = 17;
constexpr int kLegendBlankLength = 31;
constexpr std::string_view kExitText = "Exit";
constexpr console::Attr kExitAttr = 0x07;
constexpr int kLegendExitOffset = 1;  // from the legend column
// The grid column is the legend column + 7, so -6 gives the legend column + 1: the menu's Exit
// item lies over the Exit that DrawKeyLegend printed.
constexpr int kGridExitOffset = -6;   // from the grid column
// The key items use their bit, 0 to 31, as tag, so the next number is free for Exit.
constexpr int kExitTag = 32;

// The key help of the grids.
constexpr std::string_view kGridHelpTitle = "Key grid";
constexpr std::string_view kGridEnterHelp = "switch the key under the bar";
constexpr std::string_view kGridEscHelp = "abort: the keys as they were";
constexpr std::string_view kGridExitHelp = "Exit: keep the keys";
constexpr std::array<console::KeyNote, 1> kYesNoNotes{{
    {"NO", "a user holding that key is left out"},
}};
constexpr std::array<console::KeyNote, 1> kTriStateNotes{{
    {"-, OFF, ON", "leave the user's key, clear it, set it"},
}};

constexpr console::Attr kGridAttr = 0x07;
constexpr console::Attr kGridBar = 0x4F;

// The first bit of each legend column and the column offset of its items.
constexpr int kSecondColumnBit = 10, kThirdColumnBit = 21;
constexpr int kColumnSpacing = 10;

using ItemText = std::string_view (*)(std::uint8_t value);
using NextValue = std::uint8_t (*)(std::uint8_t value);

// Both texts are three characters wide, so a redrawn item covers its old text whole.
std::string_view YesNoText(std::uint8_t value) {
    return value != 0 ? "YES" : " NO";
}
// A byte other than 0 and 1 shows YES and must still switch to NO.
std::uint8_t YesNoNext(std::uint8_t value) {
    return value == 0 ? 1 : 0;
}

std::string_view TriStateText(std::uint8_t value) {
    switch (value) {
        case kKeyClear:
            return "OFF";
        case kKeySet:
            return " ON";
        default:
            return " - ";
    }
}
std::uint8_t TriStateNext(std::uint8_t value) {
    // A byte above 2 takes the last branch and becomes 0, so a stray value joins the cycle at its
    // start.
    return value == kKeyLeave ? kKeyClear : value == kKeyClear ? kKeySet : kKeyLeave;
}

// The grid shared by both mask kinds: one item per key showing its value,
// each choice steps the value, sounds the setting tone and redraws the item.
int EditKeyGrid(EditorState& state, KeyMask mask, int column, ItemText text, NextValue next,
                std::span<const console::KeyNote> notes) {
    // The item handlers write straight into the mask, so the bytes that Esc puts back have to be
    // saved before the menu runs.
    const std::array<std::uint8_t, kKeyMaskSize> copy = [&] {
        std::array<std::uint8_t, kKeyMaskSize> c{};
        for (int i = 0; i < kKeyMaskSize; ++i) c[static_cast<std::size_t>(i)] = mask[i];
        return c;
    }();
    // Counts choices, not differences: a key switched from NO to YES and back gives 2, and Exit
    // then still reports a change.
    int choices = 0;
    console::Menu menu;
    menu.BeginInActiveWindow();
    menu.Help(kGridHelpTitle, console::KeyHelp(notes));
    menu.DescribeKey(console::kEnter, kGridEnterHelp);
    menu.DescribeKey(console::kEsc, kGridEscHelp);
    for (int bit = 0; bit < kKeyMaskSize; ++bit) {
        // The bit is captured by value because the loop variable is gone when the handler runs
        // inside GetOrExit. The other captures are references to locals and parameters that
        // outlive that call.
        menu.Item(KeyLegendRow(bit), column + KeyLegendOffset(bit), text(mask[bit]), 0, bit, 0,
                  [&, bit] {
                      mask[bit] = next(mask[bit]);
                      ++choices;
                      Tone(state, kSettingToneHz, kSettingToneMs);
                      menu.SetItemText(bit, text(mask[bit]));
                  });
    }
    menu.Item(kExitRow, column + kGridExitOffset, kExitText, '\n', kExitTag);
    menu.ItemHelp(kGridExitHelp);
    menu.End(0, console::kMenuTypeList, 0, 0, kGridAttr, kGridAttr, kGridAttr, kGridBar);
    GetOrExit(state, menu);
    // A failed menu ends the editor inside GetOrExit, so an end other than kChosen is Esc here and
    // the saved bytes go back.
    const bool kept = menu.LastEnd() == console::MenuEnd::kChosen;
    if (!kept) {
        for (int i = 0; i < kKeyMaskSize; ++i) mask[i] = copy[static_cast<std::size_t>(i)];
    }
    state.con.Print(kExitRow, column + kGridExitOffset, kExitAttr, kExitText);
    if (kept && choices > 0) {
        state.config.config_changed = 1;
        return 1;
    }
    return 0;
}

}  // namespace

int KeyLegendRow(int bit) {
    // Bit 25, for example, is in the third column: 25 - 21 = 4, the fifth line, so row 10, where
    // the legend shows Key R.
    const int line = bit < kSecondColumnBit  ? bit
                     : bit < kThirdColumnBit ? bit - kSecondColumnBit
                                             : bit - kThirdColumnBit;
    return kLegendFirstRow + line;
}

int KeyLegendOffset(int bit) {
    return bit < kSecondColumnBit ? 0 : bit < kThirdColumnBit ? kColumnSpacing : 2 * kColumnSpacing;
}

void OpenWindowOrExit(EditorState& state, const console::Rect& window, console::Attr border,
                      console::Attr interior) {
    if (!state.con.OpenWindow(window.top, window.left, window.bottom, window.right,
                              colours::kBorderType, border, interior)) {
        FatalExit(state, 1);
    }
}

int GetOrExit(EditorState& state, console::Menu& menu) {
    const int tag = menu.Get(state.con);
    // LastEnd speaks of the run just made, so it is asked after Get; it tells a failure from Esc.
    if (menu.LastEnd() == console::MenuEnd::kError) FatalExit(state, 1);
    return tag;
}

void DrawBox(console::Console& con, int top, int left, int bottom, int right, int border_type,
             console::Attr attr) {
    const console::BorderChars& b = console::BorderSet(border_type);
    // The cells between the corners, so that the horizontal lines do not overwrite them. For the
    // legend box, column - 1 to column + 31 gives 31.
    const int inner = right - left - 1;
    con.PrintChar(top, left, attr, b.top_left);
    con.PrintChar(top, left + 1, attr, b.top, inner);
    con.PrintChar(top, right, attr, b.top_right);
    for (int row = top + 1; row < bottom; ++row) {
        con.PrintChar(row, left, attr, b.left);
        con.PrintChar(row, right, attr, b.right);
    }
    con.PrintChar(bottom, left, attr, b.bottom_left);
    con.PrintChar(bottom, left + 1, attr, b.bottom, inner);
    con.PrintChar(bottom, right, attr, b.bottom_right);
}

void DrawKeyLegend(console::Console& con, int column) {
    DrawBox(con, kBoxTop, column + kBoxLeftOffset, kBoxBottom, column + kBoxRightOffset,
            kLegendBorderType, kLegendBoxAttr);
    for (std::size_t i = 0; i < kLegendLines.size(); ++i) {
        con.Print(kLegendFirstRow + static_cast<int>(i), column, kLegendTextAttr, kLegendLines[i]);
    }
    // Fills the Exit row with the legend's text attribute first; Exit then goes on top in its own
    // attribute, so the order of the two prints matters.
    con.Print(kExitRow, column, kLegendTextAttr, std::string(kLegendBlankLength, ' '));
    con.Print(kExitRow, column + kLegendExitOffset, kExitAttr, kExitText);
}

int EditKeyYesNoGrid(EditorState& state, KeyMask mask, int column) {
    // A byte that is not chosen keeps its value on Exit, even one such as 5 that shows YES; a
    // chosen one becomes 0 or 1.
    return EditKeyGrid(state, mask, column, YesNoText, YesNoNext, kYesNoNotes);
}

int EditKeyTriStateGrid(EditorState& state, KeyMask mask, int column) {
    return EditKeyGrid(state, mask, column, TriStateText, TriStateNext, kTriStateNotes);
}
