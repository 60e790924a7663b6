// The ACCOUNT EXPIRY window: the kind and action lists, the date, minutes and
// demote-level values, and the bar that edits them in place.
#include "editor/screens/expiry_editor.h"

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "console/form.h"
#include "console/menu.h"
#include "editor/screens/key_widgets.h"
#include "editor/shell/colours.h"
#include "editor/shell/dialogs.h"
#include "editor/shell/exits.h"
#include "editor/shell/formatting.h"

namespace {

// --- Texts, positions and colours -------------------------------------------

constexpr console::Rect kWindow{4, 21, 20, 57};
// Padded to the full 35 columns of the interior, so it must be printed before the hint, which goes
// over its blanks at columns 23 to 33.
constexpr std::string_view kTitle = " ACCOUNT EXPIRY                    ";
constexpr std::string_view kHint = "ESC - Abort";
constexpr int kHintCol = 23;
constexpr int kLineRows[] = {1, 13};
constexpr int kLineLength = 35;
struct Box {
    int top, left, bottom, right;
};
// Corners as top, left, bottom, right. The first box encloses rows 3 to 5 and columns 2 to 9,
// exactly three list items of eight characters; the second does the same for rows 9 to 11. Longer
// items would overwrite the border.
constexpr std::array<Box, 3> kBoxes{{{2, 1, 6, 10}, {8, 1, 12, 10}, {2, 12, 12, 33}}};

// The two lists: rows at column 2, texts, hot letters (tags 1 to 3).
constexpr int kListCol = 2;
constexpr int kKindFirstRow = 3, kActionFirstRow = 9;
constexpr std::array<std::string_view, 3> kKindItems{" None   ", " Date   ", " Time   "};
constexpr std::array<char, 3> kKindHot{'N', 'D', 'T'};
constexpr std::array<std::string_view, 3> kActionItems{" None   ", " Demote ", " Hangup "};
constexpr std::array<char, 3> kActionHot{'N', 'D', 'H'};

// The values box: labels at column 13.
constexpr int kLabelCol = 13;
// These rows place both the labels and their values, so moving one here moves the pair.
constexpr int kKindRow = 3, kDateRow = 5, kTimeRow = 7, kActionRow = 9, kDemoteRow = 11;
constexpr std::array<std::pair<int, std::string_view>, 5> kLabels{{{kKindRow, "Expiry by  :"},
                                                                   {kDateRow, "Expiry Date:"},
                                                                   {kTimeRow, "Expiry Time:"},
                                                                   {kActionRow, "Action    :"},
                                                                   {kDemoteRow, "Demote to :"}}};
// Values start right after their label. "Expiry by  :" has 12 characters from column 13, which
// leaves 25 free; "Action    :" and "Demote to :" have 11, which leaves 24. Both kinds of value
// end at column 32, inside the border at 33.
constexpr int kValueCol = 25, kActionValueCol = 24;
// The texts are padded to one length so that a shorter value wipes a longer one; the action values
// below follow the same rule.
constexpr std::array<std::string_view, 3> kKindValues{"None    ", "Date    ", "Time    "};
constexpr std::array<std::string_view, 3> kActionValues{"None     ", "Demote   ", "HangUp   "};
constexpr const char* kMinutesFormat = "%8ld";
// One mask character for each of the eight cells that kMinutesFormat fills, so the entry field
// lies exactly over the printed number.
constexpr std::string_view kMinutesMask = "%%%%%%%%";
constexpr std::string_view kDatePartMask = "%%";
// The date starts at column 25 and its two-character parts sit at offsets 0, 3 and 6. The
// separators at columns 27 and 30 stay on screen between the fields.
constexpr std::array<int, 3> kDatePartCols{25, 28, 31};

constexpr console::Attr kBoxAttr = 0x71;
constexpr console::Attr kListHot = 0x79;

// The menu bar on row 14.
constexpr int kBarRow = 14;
constexpr int kBarLength = 35;
constexpr console::Attr kBarText = 0x17;
constexpr console::Attr kBarHot = 0x1F;
constexpr console::Attr kBarSelection = 0x4F;
// Each tag is the item's index in kBarItems plus 1. MarkBarItem and the loop that fills the bar
// both rely on this, so the two lists must keep the same order.
enum BarTag { kTagKind = 1, kTagAction, kTagDate, kTagTime, kTagPriv, kTagQuit };
struct BarItem {
    std::string_view text;
    int col;
    char hot;
    int hot_index;  // where the text shows its hot letter
};
constexpr std::array<BarItem, 6> kBarItems{{{"EXpiry", 1, 'X', 1},
                                            {"Action", 8, 'A', 0},
                                            {"Date", 15, 'D', 0},
                                            {"Time", 20, 'T', 0},
                                            {"Priv", 25, 'P', 0},
                                            {"Quit", 30, 'Q', 0}}};

// --- The values ---------------------------------------------------------------------

constexpr std::uint8_t kKindBits = kExpireByDate | kExpireByTime;
// The kind and action bits live in one flags byte. Each choice clears its own group through these
// masks and leaves the other group as it was.
constexpr std::uint8_t kActionBits = kExpireDemote | kExpireHangUp;

// List position (0 None, 1 Date, 2 Time); Date wins when both bits are set.
int KindOf(std::uint8_t flags) {
    return (flags & kExpireByDate) ? 1 : (flags & kExpireByTime) ? 2 : 0;
}
// List position (0 None, 1 Demote, 2 Hang up); Hang up wins when both are set.
int ActionOf(std::uint8_t flags) {
    return (flags & kExpireHangUp) ? 2 : (flags & kExpireDemote) ? 1 : 0;
}
// The reverse of KindOf and ActionOf: indexed by list position, giving the bit to set. Position 0
// adds nothing, so None simply leaves the group cleared.
constexpr std::array<std::uint8_t, 3> kKindFlag{0, kExpireByDate, kExpireByTime};
constexpr std::array<std::uint8_t, 3> kActionFlag{0, kExpireDemote, kExpireHangUp};

std::string MinutesText(std::int32_t minutes) {
    char text[24];
    std::snprintf(text, sizeof text, kMinutesFormat, static_cast<long>(minutes));
    return text;
}

// Edits the caller's values in place through `v_`: each sub-step changes the value, then redraws
// it from there, so the screen shows what is stored rather than what was typed. Since there is no
// working copy, Run keeps the entry values itself for Esc and for the final comparison. The window
// must be open before a Draw method runs.
class ExpiryWindow {
  public:
    ExpiryWindow(EditorState& state, ExpiryValues& values)
        : state_(state), con_(state.con), v_(values) {}

    int Run();

  private:
    int DateFormat() const { return state_.config.record.date_format; }
    void DrawFrame();
    void DrawList(int first_row, const std::array<std::string_view, 3>& items);
    void DrawKind() {
        con_.Print(kKindRow, kValueCol, colours::kField, kKindValues[KindOf(v_.flags)]);
    }
    void DrawDate() {
        con_.Print(kDateRow, kValueCol, colours::kField, FormatDate(v_.date, DateFormat()));
    }
    void DrawMinutes() {
        con_.Print(kTimeRow, kValueCol, colours::kField, MinutesText(v_.minutes));
    }
    void DrawAction() {
        con_.Print(kActionRow, kActionValueCol, colours::kField, kActionValues[ActionOf(v_.flags)]);
    }
    void DrawDemote() {
        con_.Print(kDemoteRow, kActionValueCol, colours::kField, LevelName(v_.demote_level));
    }
    void MarkBarItem(int tag);
    // A list run over the drawn one: the position chosen, or -1 after Esc.
    int ChooseFromList(int first_row, const std::array<std::string_view, 3>& items,
                       const std::array<char, 3>& hot, int current);
    void ChooseKind();
    void ChooseAction();
    void EditDate();
    void EditMinutes();

    EditorState& state_;
    console::Console& con_;
    ExpiryValues& v_;
};

void ExpiryWindow::DrawFrame() {
    for (int row : kLineRows) {
        con_.HorizontalLine(row, 0, kLineLength, colours::kBorderType, colours::kMenu);
    }
    con_.Print(0, 0, colours::kTitle, kTitle);
    con_.Print(0, kHintCol, colours::kTitleHint, kHint);
    // Boxes come before the lists and labels, which are printed inside them.
    for (const Box& b : kBoxes) {
        DrawBox(con_, b.top, b.left, b.bottom, b.right, colours::kBorderType, kBoxAttr);
    }
    DrawList(kKindFirstRow, kKindItems);
    DrawList(kActionFirstRow, kActionItems);
    for (const auto& [row, text] : kLabels) con_.Print(row, kLabelCol, colours::kMenu, text);
    DrawKind();
    DrawDate();
    DrawMinutes();
    DrawAction();
    DrawDemote();
    // Clears the bar's whole row, as the items cover only part of its 35 columns.
    con_.Print(kBarRow, 0, colours::kTitle, std::string(kBarLength, ' '));
}

void ExpiryWindow::DrawList(int first_row, const std::array<std::string_view, 3>& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        con_.Print(first_row + static_cast<int>(i), kListCol, kBoxAttr, items[i]);
    }
}

// The bar item of the running sub-step, shown without the selection bar.
void ExpiryWindow::MarkBarItem(int tag) {
    // Expects a tag from 1 to 6. Run handles the negative result of Esc before it calls this.
    const BarItem& item = kBarItems[static_cast<std::size_t>(tag - 1)];
    con_.Print(kBarRow, item.col, kBarText, item.text);
    con_.PrintChar(kBarRow, item.col + item.hot_index, kBarHot,
                   static_cast<std::uint8_t>(item.text[static_cast<std::size_t>(item.hot_index)]));
}

// Positions count from 0 but menu tags from 1, so the two are shifted on the way in and out. With
// Date current (position 1) the list starts on tag 2; picking Time gives tag 3 and returns 2.
int ExpiryWindow::ChooseFromList(int first_row, const std::array<std::string_view, 3>& items,
                                 const std::array<char, 3>& hot, int current) {
    console::Menu list;
    list.BeginInActiveWindow();
    for (std::size_t i = 0; i < items.size(); ++i) {
        list.Item(first_row + static_cast<int>(i), kListCol, items[i], hot[i],
                  static_cast<int>(i) + 1);
    }
    list.End(current + 1, console::kMenuTypeList, 0, 0, kBoxAttr, kListHot, kBoxAttr,
             kBarSelection);
    const int tag = GetOrExit(state_, list);
    // Redrawn after Esc as well, to remove the selection bar and the hot letter colours that the
    // menu left in the box.
    DrawList(first_row, items);
    return tag < 0 ? -1 : tag - 1;
}

void ExpiryWindow::ChooseKind() {
    const int kind = ChooseFromList(kKindFirstRow, kKindItems, kKindHot, KindOf(v_.flags));
    if (kind < 0) return;
    // If the flags hold Date and Demote, choosing Time drops the Date bit, sets the Time bit and
    // keeps Demote. The stored date and minutes are not touched by a change of kind. The cast is
    // needed because `~` and `|` work on int.
    v_.flags = static_cast<std::uint8_t>((v_.flags & ~kKindBits) | kKindFlag[kind]);
    DrawKind();
}

void ExpiryWindow::ChooseAction() {
    const int action =
        ChooseFromList(kActionFirstRow, kActionItems, kActionHot, ActionOf(v_.flags));
    if (action < 0) return;
    v_.flags = static_cast<std::uint8_t>((v_.flags & ~kActionBits) | kActionFlag[action]);
    DrawAction();
}

// Splits the shown date into three fields and joins them again with dashes. Formatting and parsing
// use the same DateFormat(), so the parts keep their order whatever the setting.
void ExpiryWindow::EditDate() {
    const std::string shown = FormatDate(v_.date, DateFormat());
    std::array<std::string, 3> parts;
    console::Form form(colours::kField, colours::kEditing);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Takes offsets 0, 3 and 6, so a shown date of 12-31-99 yields 12, 31 and 99. FormatDate
        // must return at least six characters, since substr throws when its start lies beyond the
        // end.
        parts[i] = shown.substr(i * 3, 2);
        form.Field(kDateRow, kDatePartCols[i], parts[i], kDatePartMask, console::kFieldUpdate);
    }
    // Copied before Read, because the form's fields are bound to `parts` and typing changes them.
    const auto shown_parts = parts;
    const int result = form.Read(con_);
    con_.HideCursor();
    if (result == console::kFormError) FatalExit(state_, 1);
    // An untouched date keeps its word: the parser reads two-digit years
    // below 80 as 1980, so parsing the shown text of a later date changes it.
    if (result == console::kFormDone && parts != shown_parts)
        ParseDate(parts[0] + "-" + parts[1] + "-" + parts[2], v_.date, DateFormat());
    DrawDate();
}

void ExpiryWindow::EditMinutes() {
    std::string text = MinutesText(v_.minutes);
    console::Form form(colours::kField, colours::kEditing);
    form.Field(kTimeRow, kValueCol, text, kMinutesMask, console::kFieldUpdate);
    const int result = form.Read(con_);
    con_.HideCursor();
    if (result == console::kFormError) FatalExit(state_, 1);
    // The value is taken over just when the form was completed; any other ending that returns here
    // leaves it alone. The redraw then replaces the typed text with the right-aligned number, so
    // 90 appears with six blanks before it.
    if (result == console::kFormDone) v_.minutes = static_cast<std::int32_t>(ReadNumber(text));
    DrawMinutes();
}

int ExpiryWindow::Run() {
    const std::int16_t entry_demote = v_.demote_level;
    const std::int32_t entry_minutes = v_.minutes;
    const std::uint8_t entry_flags = v_.flags;
    // The date is kept as text, not as its stored word, because it is used solely for the
    // comparison at the end and not to put the date back.
    const std::string entry_date = FormatDate(v_.date, DateFormat());

    OpenWindowOrExit(state_, kWindow, colours::kMenuBorder, colours::kMenu);
    con_.HideCursor();
    DrawFrame();

    console::Menu bar;
    bar.BeginInActiveWindow();
    for (std::size_t i = 0; i < kBarItems.size(); ++i) {
        bar.Item(kBarRow, kBarItems[i].col, kBarItems[i].text, kBarItems[i].hot,
                 static_cast<int>(i) + 1);
    }
    // The bar starts on Quit, so accepting the first selection leaves without a change.
    bar.End(kTagQuit, console::kMenuTypeRow, 0, 0, kBarText, kBarHot, kBarText, kBarSelection);

    // The bar is built once and run again after each sub-step. Tag 0 belongs to no item and just
    // lets the loop start; Quit passes through the switch's default and ends the loop at its
    // condition.
    for (int tag = 0; tag != kTagQuit;) {
        tag = GetOrExit(state_, bar);
        if (tag < 0) {
            // Esc: everything back but the date.
            v_.demote_level = entry_demote;
            v_.flags = entry_flags;
            v_.minutes = entry_minutes;
            break;
        }
        // Must come before the sub-step, so the bar shows which item is being worked on while a
        // list or form has the keys.
        MarkBarItem(tag);
        switch (tag) {
            case kTagKind:
                ChooseKind();
                break;
            case kTagAction:
                ChooseAction();
                break;
            case kTagDate:
                EditDate();
                break;
            case kTagTime:
                EditMinutes();
                break;
            case kTagPriv:
                v_.demote_level = static_cast<std::int16_t>(ChooseLevel(state_, v_.demote_level));
                DrawDemote();
                break;
            default:
                break;
        }
    }
    con_.CloseWindow();

    // Compares end values with entry values, so a change that is later undone by hand counts as
    // none. After Esc the other three match again and the date alone can still make the result 1.
    // Two dates that are shown alike count as equal.
    return v_.demote_level != entry_demote || v_.minutes != entry_minutes ||
                   v_.flags != entry_flags || FormatDate(v_.date, DateFormat()) != entry_date
               ? 1
               : 0;
}

}  // namespace

// The window object holds references to both arguments and lives for this one call. `values` is
// already updated when the result comes back, so 1 tells the caller that there is something to
// save.
int EditExpiry(EditorState& state, ExpiryValues& values) {
    return ExpiryWindow(state, values).Run();
}
