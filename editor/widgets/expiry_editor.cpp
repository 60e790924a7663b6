// The expiry editor window: the kind and action lists, the date, months,
// minutes and demote-level values, and the bar that edits them in place; and
// the layout of the ACCOUNT EXPIRY window.
#include "editor/widgets/expiry_editor.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "console/form.h"
#include "console/menu.h"
#include "editor/shell/colours.h"
#include "editor/shell/dialogs.h"
#include "editor/shell/exits.h"
#include "editor/shell/formatting.h"
#include "editor/widgets/key_widgets.h"
#include "editor/widgets/level_grid.h"
#include "userbase/record_layout.h"

namespace {

// --- The ACCOUNT EXPIRY window --------------------------------------------------

constexpr std::array<ExpiryListEntry, 3> kAccountKinds{{
    {3, " None   ", 'N', 0, "None    "},
    {4, " Date   ", 'D', kExpireByDate, "Date    "},
    {5, " Time   ", 'T', kExpireByTime, "Time    "},
}};
// Entry 0 has to be the one without a bit, because ActionOf returns 0 when no other entry matches.
// The last text of each entry is padded to nine characters, so a shorter value wipes what a longer
// one left.
constexpr std::array<ExpiryListEntry, 3> kAccountActions{{
    {9, " None   ", 'N', 0, "None     "},
    {10, " Demote ", 'D', kExpireDemote, "Demote   "},
    {11, " Hangup ", 'H', kExpireHangUp, "HangUp   "},
}};
constexpr std::array<ExpiryLabel, 5> kAccountLabels{{{3, 13, "Expiry by  :"},
                                                     {5, 13, "Expiry Date:"},
                                                     {7, 13, "Expiry Time:"},
                                                     {9, 13, "Action    :"},
                                                     {11, 13, "Demote to :"}}};
// The position in this array plus one is the tag the menu returns. No item leads to
// ExpiryStep::kMonths, since this layout has no place for a months value. Quit stands last, where
// Run opens the bar.
constexpr std::array<ExpiryBarItem, 6> kAccountBar{{{"EXpiry", 1, 'X', ExpiryStep::kKind},
                                                    {"Action", 8, 'A', ExpiryStep::kAction},
                                                    {"Date", 15, 'D', ExpiryStep::kDate},
                                                    {"Time", 20, 'T', ExpiryStep::kMinutes},
                                                    {"Priv", 25, 'P', ExpiryStep::kPriv},
                                                    {"Quit", 30, 'Q', ExpiryStep::kQuit}}};

// --- Shared texts and colours ---------------------------------------------------

constexpr std::string_view kHint = "ESC - Abort";
constexpr const char* kMinutesFormat = "%8ld";
constexpr const char* kMonthsFormat = "%8d";
constexpr std::string_view kEightDigits = "%%%%%%%%";
constexpr std::string_view kDatePartMask = "%%";
// Two digits and one separator: in the account window the three date fields start at columns 25,
// 28 and 31.
constexpr int kDatePartSpacing = 3;
constexpr long kMaxMonths = 32767;

constexpr console::Attr kBoxAttr = 0x71;
constexpr console::Attr kListHot = 0x79;
constexpr console::Attr kBarText = 0x17;
constexpr console::Attr kBarHot = 0x1F;
constexpr console::Attr kBarSelection = 0x4F;

// The key help: what each step of the bar does (in ExpiryStep order), the
// titles of the window, its lists and fields.
constexpr std::array<std::string_view, 7> kStepHelp{{
    "how the account expires",
    "what happens when it expires",
    "type the expiry date",
    "months from the upgrade's day",
    "minutes of use until it expires",
    "the level to demote to",
    "keep the values and leave",
}};
// Run picks a help line by the step's enum value, so a step added before kQuit without a text
// would read past the array. The check covers the number of lines, not their order.
static_assert(kStepHelp.size() == static_cast<std::size_t>(ExpiryStep::kQuit) + 1);
constexpr std::string_view kHelpTitle = "Expiry";
constexpr std::string_view kEscHelp = "abort: the values (not a date typed) as they were";
constexpr std::string_view kKindsTitle = "Expiry by";
constexpr std::string_view kActionsTitle = "Expiry action";
constexpr std::string_view kListEscHelp = "leave the choice as it was";
constexpr std::string_view kDateTitle = "Expiry date";
constexpr std::string_view kNumberTitle = "Expiry number";

// The list of the board's classes a version 3 demote level is picked from:
// "Name       level" lines, at most kClassRows of them around the current one.
constexpr int kClassRows = 21;
// With all 21 rows in use the window reaches from row 1 to 23 and from column 44 to 65, border
// included. Names take 11 of the 20 inner columns and levels the other 9.
constexpr int kClassTop = 1, kClassLeft = 44, kClassWidth = 20;
constexpr std::size_t kClassNameWidth = 11;
constexpr std::string_view kClassHelpTitle = "Demote to class";
constexpr std::string_view kClassEscHelp = "leave the level as it was";

// --- The values ------------------------------------------------------------------

// List position of the kind: the first entry whose bit is set, else None.
int KindOf(const ExpiryLayout& layout, std::uint8_t flags) {
    // The search goes upwards, so flags with both bits set show as Date in the account layout.
    // Entry 0 is left out because its flag of 0 could never match.
    for (std::size_t i = 1; i < layout.kinds.size(); ++i)
        if (flags & layout.kinds[i].flag) return static_cast<int>(i);
    return 0;
}
// List position of the action: the last entry whose bit is set (Hang up
// before Demote), else None.
int ActionOf(const ExpiryLayout& layout, std::uint8_t flags) {
    // The test comes before the decrement: with three entries the body sees 2 and then 1, and
    // entry 0 is left to the return below.
    for (std::size_t i = layout.actions.size(); i-- > 1;)
        if (flags & layout.actions[i].flag) return static_cast<int>(i);
    return 0;
}
// The union of a list's bits, which Choose uses as the mask of what that list governs.
std::uint8_t BitsOf(std::span<const ExpiryListEntry> list) {
    std::uint8_t bits = 0;
    for (const ExpiryListEntry& e : list) bits |= e.flag;
    return bits;
}

std::string Formatted(const char* format, long value) {
    char text[24];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Case is ignored and the first match counts: X in "EXpiry" gives 1. A letter that does not occur
// gives 0, still a valid index into a non-empty text. The casts are needed because toupper is
// undefined for negative char values.
int HotIndex(std::string_view text, char hot) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(text[i])) ==
            std::toupper(static_cast<unsigned char>(hot)))
            return static_cast<int>(i);
    }
    return 0;
}

// Lets the sysop pick one of the classes: its level, or `level` unchanged
// after Esc. The list starts on the level's class.
int ChooseClassLevel(EditorState& state, const AccessClasses& classes, int level) {
    const std::vector<AccessClass>& all = classes.classes();
    if (all.empty()) return level;
    const AccessClass* current = classes.ClassOf(level);
    // The index comes from pointer arithmetic, which holds only while ClassOf returns an element
    // of this same vector. A level that belongs to no class starts on the first one.
    const int at = current != nullptr ? static_cast<int>(current - all.data()) : 0;
    const int count = static_cast<int>(all.size());
    const int rows = std::min(count, kClassRows);
    // Centres the current class as far as the ends allow. With 40 classes and at = 30, rows is 21
    // and 30 - 10 = 20 is cut to 19, so entries 19 to 39 are shown; at = 5 gives -5, raised to 0.
    const int first = std::clamp(at - rows / 2, 0, count - rows);
    const console::Rect window{kClassTop, kClassLeft, kClassTop + rows + 1,
                               kClassLeft + kClassWidth + 1};
    OpenWindowOrExit(state, window, colours::kMenuBorder, kBoxAttr);
    state.con.HideCursor();
    console::Menu menu;
    menu.BeginInActiveWindow();
    menu.Help(kClassHelpTitle);
    menu.DescribeKey(console::kEsc, kClassEscHelp);
    std::vector<std::string> lines;
    // With room for every line reserved, push_back never reallocates, so the text handed to
    // menu.Item stays at the same address until the menu has run.
    lines.reserve(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        const AccessClass& c = all[static_cast<std::size_t>(first + i)];
        lines.push_back(PadText(c.name, kClassNameWidth) +
                        PadText(std::to_string(c.level), kClassWidth - kClassNameWidth));
        // The tag is the position in the whole class list plus one, not the visible row. That is
        // why the start tag is at + 1 and the result is looked up with tag - 1, without first.
        menu.Item(i, 0, lines.back(), static_cast<unsigned char>(lines.back()[0]), first + i + 1);
    }
    menu.End(at + 1, console::kMenuTypeList, kClassWidth, 0, kBoxAttr, kListHot, kBoxAttr,
             kBarSelection);
    const int tag = GetOrExit(state, menu);
    state.con.CloseWindow();
    return tag < 1 ? level : all[static_cast<std::size_t>(tag - 1)].level;
}

// One run of the window over the caller's values. Run loops from the bar through Step into one
// edit at a time, and the edits write straight into v_; Esc on the bar is undone from a copy made
// at the start. The object keeps references only, so state, layout and values have to outlive it.
class ExpiryWindow {
  public:
    ExpiryWindow(EditorState& state, const ExpiryLayout& layout, ExpiryValues& values)
        : state_(state), con_(state.con), l_(layout), v_(values) {}

    int Run();

  private:
    int DateFormat() const { return state_.config.record.date_format; }
    // A negative row marks a value the layout does not show, as months_value in the account
    // window.
    void Put(ExpiryPlace at, std::string_view text) {
        if (at.row >= 0) con_.Print(at.row, at.col, colours::kField, text);
    }
    void DrawFrame();
    void DrawLists();
    void DrawList(std::span<const ExpiryListEntry> list);
    void DrawValues();
    void MarkBarItem(const ExpiryBarItem& item);
    // A list run over the drawn one: the position chosen, or -1 after Esc.
    int ChooseFromList(std::span<const ExpiryListEntry> list, int current);
    void Choose(std::span<const ExpiryListEntry> list, int current);
    void EditDate();
    // One number field over a value: the number typed, or -1 after Esc.
    long EditNumber(ExpiryPlace at, const std::string& shown);
    void Step(ExpiryStep step);

    EditorState& state_;
    console::Console& con_;
    const ExpiryLayout& l_;
    ExpiryValues& v_;
};

// Labels and values come after the boxes because they lie inside the third one of the account
// layout, rows 3 to 11 from column 13. The lists are left to Run, which draws them before every
// turn of the bar.
void ExpiryWindow::DrawFrame() {
    for (int row : l_.line_rows) {
        con_.HorizontalLine(row, 0, l_.line_length, colours::kBorderType, colours::kMenu);
    }
    con_.Print(0, 0, colours::kTitle, l_.title);
    con_.Print(0, l_.hint_col, colours::kTitleHint, kHint);
    for (const ExpiryBox& b : l_.boxes) {
        DrawBox(con_, b.top, b.left, b.bottom, b.right, colours::kBorderType, kBoxAttr);
    }
    for (const ExpiryLabel& label : l_.labels)
        con_.Print(label.row, label.col, colours::kMenu, label.text);
    DrawValues();
    con_.Print(l_.bar_row, 0, colours::kTitle,
               std::string(static_cast<std::size_t>(l_.bar_length), ' '));
}

void ExpiryWindow::DrawLists() {
    DrawList(l_.kinds);
    DrawList(l_.actions);
}

// Draws the entries in the plain box colour, so calling it after a menu leaves none highlighted.
void ExpiryWindow::DrawList(std::span<const ExpiryListEntry> list) {
    for (const ExpiryListEntry& e : list) con_.Print(e.row, l_.list_col, kBoxAttr, e.text);
}

// Redraws every value from v_, whichever step ran. Kind and action are worked out from the flags
// each time and not stored anywhere else.
void ExpiryWindow::DrawValues() {
    Put(l_.kind_value, l_.kinds[static_cast<std::size_t>(KindOf(l_, v_.flags))].value);
    Put(l_.date_value, FormatDate(v_.date, DateFormat()));
    Put(l_.months_value, Formatted(kMonthsFormat, v_.rel_months));
    Put(l_.minutes_value, Formatted(kMinutesFormat, v_.minutes));
    Put(l_.action_value, l_.actions[static_cast<std::size_t>(ActionOf(l_, v_.flags))].value);
    Put(l_.demote_value, v_.classes != nullptr ? v_.classes->LevelLabel(v_.demote_level)
                                               : std::string(LevelName(v_.demote_level)));
}

// The bar item of the running sub-step, shown without the selection bar.
void ExpiryWindow::MarkBarItem(const ExpiryBarItem& item) {
    const int hot = HotIndex(item.text, item.hot);
    con_.Print(l_.bar_row, item.col, kBarText, item.text);
    // The hot letter is printed over the item: for EXpiry at column 1 it lands on column 2.
    con_.PrintChar(l_.bar_row, item.col + hot, kBarHot,
                   static_cast<std::uint8_t>(item.text[static_cast<std::size_t>(hot)]));
}

int ExpiryWindow::ChooseFromList(std::span<const ExpiryListEntry> list, int current) {
    console::Menu menu;
    menu.BeginInActiveWindow();
    // The title is told by the address of the list, so callers have to pass the layout's own kinds
    // and not a copy of the entries.
    menu.Help(list.data() == l_.kinds.data() ? kKindsTitle : kActionsTitle);
    menu.DescribeKey(console::kEsc, kListEscHelp);
    for (std::size_t i = 0; i < list.size(); ++i) {
        menu.Item(list[i].row, l_.list_col, list[i].text, list[i].hot, static_cast<int>(i) + 1);
    }
    menu.End(current + 1, console::kMenuTypeList, 0, 0, kBoxAttr, kListHot, kBoxAttr,
             kBarSelection);
    const int tag = GetOrExit(state_, menu);
    DrawList(list);
    return tag < 0 ? -1 : tag - 1;
}

// A kind or an action chosen from its list: its bits cleared, the chosen
// entry's bit set; the other bits of the flags stay.
void ExpiryWindow::Choose(std::span<const ExpiryListEntry> list, int current) {
    const int chosen = ChooseFromList(list, current);
    if (chosen < 0) return;
    // With Date and Demote set, choosing Time clears the Date and Time bits, sets Time and keeps
    // Demote. Choosing None only clears, as its flag is 0. The complement works in int, hence the
    // cast back.
    v_.flags = static_cast<std::uint8_t>((v_.flags & ~BitsOf(list)) |
                                         list[static_cast<std::size_t>(chosen)].flag);
    DrawValues();
}

void ExpiryWindow::EditDate() {
    const std::string shown = FormatDate(v_.date, DateFormat());
    std::array<std::string, 3> parts;
    console::Form form(colours::kField, colours::kEditing);
    form.Help(kDateTitle);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The shown date is cut into two-character parts at offsets 0, 3 and 6, so the format has
        // to keep that shape. The fields edit these strings directly, and parts has to outlive
        // form.Read.
        parts[i] = shown.substr(i * 3, 2);
        form.Field(l_.date_value.row, l_.date_value.col + kDatePartSpacing * static_cast<int>(i),
                   parts[i], kDatePartMask, console::kFieldUpdate);
    }
    // Copied after the parts are filled and before the form runs: it tells an edited date from one
    // merely confirmed.
    const auto shown_parts = parts;
    const int result = form.Read(con_);
    con_.HideCursor();
    if (result == console::kFormError) FatalExit(state_, 1);
    // An untouched date keeps its word: the parser reads two-digit years
    // below 80 as 1980, so parsing the shown text of a later date changes it.
    if (result == console::kFormDone && parts != shown_parts)
        ParseDate(parts[0] + "-" + parts[1] + "-" + parts[2], v_.date, DateFormat());
    // Draws from v_.date, which replaces characters typed before an Esc with the stored date.
    DrawValues();
}

long ExpiryWindow::EditNumber(ExpiryPlace at, const std::string& shown) {
    std::string text = shown;
    console::Form form(colours::kField, colours::kEditing);
    form.Help(kNumberTitle);
    form.Field(at.row, at.col, text, kEightDigits, console::kFieldUpdate);
    const int result = form.Read(con_);
    con_.HideCursor();
    if (result == console::kFormError) FatalExit(state_, 1);
    // Negative input becomes 0, which keeps -1 free to mean Esc.
    return result == console::kFormDone ? std::max(ReadNumber(text), 0L) : -1;
}

void ExpiryWindow::Step(ExpiryStep step) {
    switch (step) {
        case ExpiryStep::kKind:
            Choose(l_.kinds, KindOf(l_, v_.flags));
            break;
        case ExpiryStep::kAction:
            Choose(l_.actions, ActionOf(l_, v_.flags));
            break;
        case ExpiryStep::kDate:
            EditDate();
            break;
        case ExpiryStep::kMonths: {
            // The field takes eight digits; the value is 16 bits.
            const long months =
                EditNumber(l_.months_value, Formatted(kMonthsFormat, v_.rel_months));
            // A typed 99999999 is cut to 32767 before the cast, which would otherwise change the
            // number.
            if (months >= 0)
                v_.rel_months = static_cast<std::int16_t>(std::min(months, kMaxMonths));
            break;
        }
        case ExpiryStep::kMinutes: {
            const long minutes =
                EditNumber(l_.minutes_value, Formatted(kMinutesFormat, v_.minutes));
            // Eight digits stay below the 32-bit limit of 2147483647, so no cap is needed here.
            if (minutes >= 0) v_.minutes = static_cast<std::int32_t>(minutes);
            break;
        }
        case ExpiryStep::kPriv:
            if (v_.classes != nullptr) {
                v_.demote_level = ChooseClassLevel(state_, *v_.classes, v_.demote_level);
            } else {
                // A version 2 level kept in the settings (a profile's, Global
                // Expiry's): on a version 3 base the status line names the
                // classes the level under the bar gives.
                LevelRowStatus status(state_);
                // The callback holds status by reference, which is valid as ChooseLevel runs it
                // while status is still in scope.
                v_.demote_level =
                    ChooseLevel(state_, v_.demote_level, [&status](int row) { status.Show(row); });
            }
            break;
        // Run leaves its loop on this step before calling Step; the case completes the switch.
        case ExpiryStep::kQuit:
            break;
    }
    // The number and level steps do not draw their results themselves, so they depend on this
    // call, which also wipes digits typed before an Esc.
    DrawValues();
}

int ExpiryWindow::Run() {
    // Taken before any edit, this copy serves both the restore after Esc and the comparison at the
    // end.
    const ExpiryValues entry = v_;
    const std::string entry_date = FormatDate(v_.date, DateFormat());

    OpenWindowOrExit(state_, l_.window, colours::kMenuBorder, colours::kMenu);
    con_.HideCursor();
    DrawFrame();

    console::Menu bar;
    bar.BeginInActiveWindow();
    bar.Help(kHelpTitle);
    bar.DescribeKey(console::kEsc, kEscHelp);
    for (std::size_t i = 0; i < l_.bar.size(); ++i) {
        bar.Item(l_.bar_row, l_.bar[i].col, l_.bar[i].text, l_.bar[i].hot, static_cast<int>(i) + 1);
        bar.ItemHelp(kStepHelp[static_cast<std::size_t>(l_.bar[i].step)]);
    }
    // The first argument is the tag to start on; the item count is the tag of the last item, Quit
    // in the account bar.
    bar.End(static_cast<int>(l_.bar.size()), console::kMenuTypeRow, 0, 0, kBarText, kBarHot,
            kBarText, kBarSelection);

    for (;;) {
        DrawLists();
        const int tag = GetOrExit(state_, bar);
        if (tag < 0) {
            // Esc: everything back but the date.
            v_.demote_level = entry.demote_level;
            v_.flags = entry.flags;
            v_.minutes = entry.minutes;
            v_.rel_months = entry.rel_months;
            break;
        }
        const ExpiryBarItem& item = l_.bar[static_cast<std::size_t>(tag - 1)];
        if (item.step == ExpiryStep::kQuit) break;
        // Marked before the step runs, so the bar still shows which value is being edited while a
        // list or field has the keys.
        MarkBarItem(item);
        Step(item.step);
    }
    con_.CloseWindow();

    // Esc puts back four of the five values, so after a date was typed it can still report 1. The
    // date counts as changed when its shown text differs, not its stored word.
    return v_.demote_level != entry.demote_level || v_.minutes != entry.minutes ||
                   v_.flags != entry.flags || v_.rel_months != entry.rel_months ||
                   FormatDate(v_.date, DateFormat()) != entry_date
               ? 1
               : 0;
}

}  // namespace

// The border leaves 15 rows and 35 columns inside: both lengths are 35 and the bar takes the last
// row, 14. A layout that hides a value with row -1 must also leave its step off the bar, or the
// edit field would open at that row.
const ExpiryLayout kAccountExpiryLayout{
    .window = {4, 21, 20, 57},
    .title = " ACCOUNT EXPIRY                    ",
    .hint_col = 23,
    .line_rows = {1, 13},
    .line_length = 35,
    .boxes = {{2, 1, 6, 10}, {8, 1, 12, 10}, {2, 12, 12, 33}},
    .list_col = 2,
    .kinds = kAccountKinds,
    .actions = kAccountActions,
    .labels = kAccountLabels,
    .kind_value = {3, 25},
    .date_value = {5, 25},
    .months_value = {-1, -1},
    .minutes_value = {7, 25},
    .action_value = {9, 24},
    .demote_value = {11, 24},
    .bar_row = 14,
    .bar_length = 35,
    .bar = kAccountBar,
};

// The window object lives for this one call. The values are edited through a reference, so they
// hold the result whatever is returned.
int EditExpiryIn(EditorState& state, const ExpiryLayout& layout, ExpiryValues& values) {
    return ExpiryWindow(state, layout, values).Run();
}

int EditExpiry(EditorState& state, ExpiryValues& values) {
    return EditExpiryIn(state, kAccountExpiryLayout, values);
}

// The span has to cover a whole user record, since its bytes are accessed as a UserRecord. The
// edit works on a copy of the fields; rel_months is neither loaded nor stored, as the account
// window does not show it.
int EditUserExpiry(EditorState& state, std::span<unsigned char> record,
                   const AccessClasses* classes) {
    UserRecord& user = *reinterpret_cast<UserRecord*>(record.data());
    ExpiryValues values;
    // The level is read and written by field id, unlike the three plain members, and starts at 0
    // when no number comes back.
    values.demote_level =
        static_cast<int>(ReadNumber(record, FieldId::kExpiryDemoteLevel).value_or(0));
    values.minutes = user.expiry_minutes;
    values.date = user.expiry_date;
    values.flags = user.expiry_flags;
    // Null makes the Priv step open the level grid; otherwise it lists these classes.
    values.classes = classes;
    const int changed = EditExpiry(state, values);
    // Written back without looking at changed: after Esc these are the entry values again, except
    // for a date typed before it, which is kept.
    WriteNumber(record, FieldId::kExpiryDemoteLevel, values.demote_level);
    user.expiry_minutes = values.minutes;
    user.expiry_date = values.date;
    user.expiry_flags = values.flags;
    return changed;
}
