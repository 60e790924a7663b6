// The record window shared by the edit and browse screens: window, header
// line, status marks, level steps, the bar on the last row and hot keys.
#include "editor/screens/edit_window.h"

#include <array>
#include <cstdio>

#include "editor/shell/colours.h"
#include "editor/shell/formatting.h"
#include "editor/shell/index_order_names.h"
#include "userbase/online.h"

namespace {

using console::Attr;

// ---- Texts, positions and colours ------------------------------------------

constexpr console::Rect kRecordWindow{1, 4, 23, 74};

// The gap in "Record       of" is sized for the position. The word starts at column 47, so the
// blanks cover columns 53 to 59 and a five-wide number printed at 54 ends at 58. The count follows
// "of" at column 63. If a text here changes, those columns must move with it.
constexpr ScreenText kHeaderWords[] = {
    {0, 1, colours::kTitle, "Tarvo"},
    {0, 28, colours::kTitleHint, "Index"},
    {0, 47, colours::kTitleHint, "Record       of"},
};
constexpr Attr kMarkAttr = 0x0C;
constexpr int kMarkRow = 0;
constexpr int kPermanentCol = 8;
constexpr int kDeletedCol = 19;
constexpr int kOrderCol = 34;
constexpr int kPositionCol = 54;
constexpr int kCountCol = 63;
constexpr int kNumberWidth = 5;
constexpr std::string_view kPermanentText = "PERMANENT";
constexpr std::string_view kPermanentBlank = "         ";
constexpr std::string_view kDeletedText = "DELETED";
constexpr std::string_view kDeletedBlank = "       ";
// Seven characters, like DELETED and its blanks: the three share the cells from column 19, so each
// must fully cover whichever was there before.
constexpr std::string_view kOnLineText = "ON LINE";
constexpr std::string_view kBarEscHelp = "open the main menu";

}  // namespace

void DrawFullWidthLine(console::Console& con, int row) {
    con.HorizontalLine(row, 0, kRecordWidth, colours::kBorderType, colours::kTitle);
}


// The width is a minimum, not a limit: 123456 with width 5 comes back as six characters and takes
// one cell more on screen.
std::string Number(long value, int width) {
    char text[24];
    std::snprintf(text, sizeof text, "%*ld", width, value);
    return text;
}

// Text longer than `room` is cut. "Extern 100" in a room of 11 uses ten cells, so the fill blanks
// just the one at col + 10; a text that uses the whole room needs no fill.
void PrintInRoom(console::Console& con, int row, int col, std::string_view text, int room) {
    const std::string_view shown = text.substr(0, static_cast<std::size_t>(room));
    con.Print(row, col, colours::kField, shown);
    const int used = static_cast<int>(shown.size());
    if (used < room) con.Fill(row, col + used, row, col + room - 1, ' ', colours::kLabel);
}

int OpenRecordWindow(EditorState& state) {
    return state.con.OpenWindow(kRecordWindow.top, kRecordWindow.left, kRecordWindow.bottom,
                                kRecordWindow.right, colours::kBorderType, colours::kTitle,
                                colours::kLabel);
}

void DrawHeaderWords(console::Console& con) {
    PrintTexts(con, kHeaderWords);
}

void DrawOrderName(EditorState& state) {
    state.con.Print(kMarkRow, kOrderCol, kMarkAttr,
                    IndexOrderNameForCode(state.files.slot(kUserSlot).order_code));
}

void DrawPosition(EditorState& state) {
    state.con.Print(kMarkRow, kPositionCol, colours::kField,
                    Number(state.current_position, kNumberWidth));
}

void DrawRecordCount(EditorState& state) {
    state.con.Print(kMarkRow, kCountCol, colours::kField,
                    Number(state.files.slot(kUserSlot).record_count - 1, kNumberWidth));
}

void DrawPermanentMark(console::Console& con, std::uint16_t status_flags) {
    con.Print(kMarkRow, kPermanentCol, kMarkAttr,
              (status_flags & kStatusPermanent) ? kPermanentText : kPermanentBlank);
}

void DrawDeletedMark(console::Console& con, std::uint16_t status_flags, bool on_line) {
    // Deletion outranks presence: a deleted user who is on line falls through to the DELETED mark
    // below.
    if (on_line && !(status_flags & kStatusDeleted)) {
        con.Print(kMarkRow, kDeletedCol, colours::kTitle, kOnLineText);
        return;
    }
    con.Print(kMarkRow, kDeletedCol, kMarkAttr,
              (status_flags & kStatusDeleted) ? kDeletedText : kDeletedBlank);
}

bool UserOnLine(EditorState& state, const UserRecord& user) {
    return IsOnLine(state.online.Callers(state.files.slot(kUserSlot).directory), user);
}

bool MayDelete(int position, const UserRecord& user) {
    return position != 0 && user.access_level != kSysopLevel;
}

// The table runs from SysOp at the front towards Hidden, so a step down raises the index. At the
// last entry i + 1 equals kAccessLevelCount and the level is handed back as it came.
int LevelStepDown(int level) {
    const int i = LevelIndex(level);
    return i + 1 < kAccessLevelCount ? kAccessTable[static_cast<std::size_t>(i + 1)].value : level;
}

int LevelStepUp(int level) {
    const int i = LevelIndex(level);
    return i - 1 >= 0 ? kAccessTable[static_cast<std::size_t>(i - 1)].value : level;
}

int ReadUserAt(EditorState& state, int position, RecordBuffer& out) {
    // The read goes to a scratch buffer of the same size, so a failure halfway cannot damage the
    // record the caller still shows.
    RecordBuffer scratch(static_cast<int>(out.size()));
    if (!state.files.ReadRecord(kUserSlot, position, scratch)) return 0;
    out = std::move(scratch);
    // The test is on the address of the buffer, not its contents: a copy of current_record passed
    // as `out` would not refresh the base. The base is taken from `out` because `scratch` has
    // already been moved from, and the physical record number is stored with it.
    if (&out == &state.current_record) {
        state.current_base = out;
        state.current_base_record = state.files.slot(kUserSlot).Physical(position);
    }
    return 1;
}

BarColours RecordBarColours(const EditorState& state) {
    if (state.options.alternate_colours)
        return {colours::kEditBarAlternate, colours::kEditBarHotAlternate};
    return {colours::kEditBar, colours::kEditBarHot};
}

void DrawBarItem(console::Console& con, const RecordBarItem& item, BarColours bar) {
    con.Print(kBarRow, item.col, bar.text, item.text);
    // The search is case-sensitive, so `hot` must be spelt as in the text. Without a match the
    // item keeps its plain colour, and substr is not called with npos.
    const std::size_t hot = item.text.find(item.hot);
    if (hot != std::string_view::npos)
        con.Print(kBarRow, item.col + static_cast<int>(hot), bar.hot, item.text.substr(hot, 1));
}

int RunRecordBar(console::Console& con, std::span<const RecordBarItem> items, int remembered,
                 int default_tag, BarColours bar, const std::vector<HotKeyEntry>& hot_keys,
                 console::MenuEnd& end, std::string_view help_title,
                 const console::KeyHelp& notes) {
    // With a default_tag of 8, a remembered 3 starts on item 3, while 0 or 9 starts on 8.
    const int initial_tag = remembered >= 1 && remembered <= default_tag ? remembered : default_tag;
    for (const HotKeyEntry& k : hot_keys) con.SetHotKey(k.key, k.action, console::kNoKey, k.help);
    console::Menu menu;
    menu.BeginInActiveWindow();
    menu.Help(help_title, notes);
    menu.DescribeKey(console::kEsc, kBarEscHelp);
    for (const RecordBarItem& item : items) {
        menu.Item(kBarRow, item.col, item.text, static_cast<unsigned char>(item.hot), item.tag);
        // This call names no tag, so it has to follow directly after the item it describes.
        menu.ItemHelp(item.help);
    }
    menu.End(initial_tag, console::kMenuTypeBar, 0, 0, bar.text, bar.hot, kBarUnavailable,
             kBarSelection);
    const int tag = menu.Get(con);
    // How the bar ended is read after Get, from the same menu object, as the tag alone does not
    // tell the caller.
    end = menu.LastEnd();
    con.ClearHotKeys();
    return tag;
}

void WithoutHotKeys(console::Console& con, const std::function<void()>& action) {
    // The saved set is local to this call, so an action may itself call WithoutHotKeys: the inner
    // call restores its own set before the outer one does.
    auto saved = con.SaveHotKeys();
    con.ClearHotKeys();
    action();
    con.RestoreHotKeys(std::move(saved));
}
