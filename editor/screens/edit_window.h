// The record window that the edit and browse screens share: its place and
// colours, the header line (title, index order, record numbers, status marks),
// the menu bar on its last row with the screens' hot keys, and the run-long
// memory of both screens and the editors they open.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/menu.h"
#include "editor/screens/pickers.h"
#include "editor/screens/search.h"
#include "editor/screens/user_keys_flags.h"
#include "editor/shell/editor_state.h"
#include "editor/widgets/screen_text.h"
#include "operations/scan_rules.h"
#include "userbase/record_layout.h"

// What the record screens keep for the whole run: the search, the external
// protocol of the Tran picker, the flags window's last item and the browse
// screen's column layout. Created once by main, handed to both screens.
struct RecordScreensMemory {
    SearchState search;
    PickerState pickers;
    FlagsEditorState flags;
    int browse_layout = 0;  // 0, 1 or 2
};

// The three 2-character parts of a formatted date or time ("DD-MM-YY",
// "HH:MM:SS"), and the parts joined again by a separator.
std::array<std::string, 3> TextParts(const std::string& text);
std::string JoinParts(const std::array<std::string, 3>& parts, char separator);

// Right-aligned decimal in `width` characters (as "%5u" or "%6ld" show it).
std::string Number(long value, int width);

// Prints a value in the field colour where a value may be wider than its
// field (totals, external protocol names): it runs on over the blank cells
// after the field, up to `room` cells, and the rest of those cells is blanked
// in the label colour, so that nothing of a wider value shown before stays.
void PrintInRoom(console::Console& con, int row, int col, std::string_view text, int room);
// The cells of the edit screen's File Tran value up to the next label
// ("Extern 100" and above are ten characters, one more than the field).
inline constexpr int kEditProtocolRoom = 11;

// Opens the record window (screen rows 1 to 23, columns 4 to 74); 0 when it
// cannot be opened.
int OpenRecordWindow(EditorState& state);

// The record window's interior width, and the rows of the lines under the
// header and over the bar that both screens draw.
inline constexpr int kRecordWidth = 69;
inline constexpr int kHeaderLineRow = 1;
inline constexpr int kBarLineRow = 19;
// A line across the whole interior, joined to the border.
void DrawFullWidthLine(console::Console& con, int row);

// The header line: the fixed words ("Tarvo", "Index", "Record       of"),
// the index order's name, the current position, the record count - 1, and
// the PERMANENT and DELETED marks.
void DrawHeaderWords(console::Console& con);
void DrawOrderName(EditorState& state);
void DrawPosition(EditorState& state);
void DrawRecordCount(EditorState& state);
void DrawPermanentMark(console::Console& con, std::uint16_t status_flags);
// "DELETED" at 0,19 for a deleted user; else "ON LINE" in the title colour
// when the user is on line now (the board writes such a user back when the
// caller logs off); else blanks.
void DrawDeletedMark(console::Console& con, std::uint16_t status_flags, bool on_line = false);
// Whether the user is the caller on line on one of the board's tasks.
bool UserOnLine(EditorState& state, const UserRecord& user);

// The text shown when the sysop tries to delete record 0 or a SysOp.
inline constexpr std::string_view kSuicidalSysopText = "ERR 1001: Suicidal Sysop.";
inline constexpr int kSysopLevel = 10;
// Whether the user at a position may be marked deleted: not record 0 and
// not a SysOp (on a version 3 record, a level whose equivalent is SysOp).
bool MayDelete(const EditorState& state, int position, std::span<const unsigned char> record);
// The access level one step down ('<', towards Hidden) or up ('>', towards
// SysOp) the access table, or the level unchanged when there is no step.
int LevelStepDown(int level);
int LevelStepUp(int level);

// ---- Values whose place and meaning depend on the record's version --------

// Whether the record's levels are the board's class levels: LevelsAreClasses
// of userbase/access_classes.h.
// A level as the screens show it, 9 wide: the access table's label, or for
// class levels the class name (the number when no class covers it) padded or
// cut to 9.
std::string LevelText(const EditorState& state, std::span<const unsigned char> record, int level);
// The record's access level, shown so.
std::string UserLevelText(const EditorState& state, std::span<const unsigned char> record);
// The level one step away: -1 down, +1 up. On the access table as
// LevelStepDown/LevelStepUp; on class levels the next class below or above
// the user's class (a level below every class steps up to the lowest). The
// level unchanged when there is no step.
int SteppedLevel(const EditorState& state, std::span<const unsigned char> record, int direction);
// Sets the access level (SetUserLevel: on version 3 the level and its
// equivalent, as the board keeps them). 1 when written, 0 when it does not fit.
int ChangeUserLevel(EditorState& state, std::span<unsigned char> record, int level);

// The password as the screens show it, 15 wide: its text, or "(digest)".
inline constexpr std::string_view kDigestPasswordText = "(digest)";
std::string PasswordShown(std::span<const unsigned char> record);
// A message or file area's text (empty when the record has none), and the
// characters its field holds (9, or 63 on version 3).
std::string AreaText(std::span<const unsigned char> record, FieldId area);
int AreaLength(std::span<const unsigned char> record, FieldId area);

// Reads the record at an index position of the user file into `out`; `out`
// is left as it was when the read fails. 1 on success.
// Reading into current_record also keeps the copy that the next save
// compares with the file (current_base).
int ReadUserAt(EditorState& state, int position, RecordBuffer& out);

// ---- The menu bar on the window's last row --------------------------------

inline constexpr int kBarRow = 20;
inline constexpr console::Attr kBarUnavailable = 0x70;
inline constexpr console::Attr kBarSelection = 0x4F;

struct BarColours {
    console::Attr text;
    console::Attr hot;
};
// 0x71 / 0x79, or 0x1E / 0x1B with alternate colours.
BarColours RecordBarColours(const EditorState& state);

struct RecordBarItem {
    int tag;
    int col;
    std::string_view text;
    char hot;                    // its first occurrence in the text is drawn in the hot colour
    std::string_view help = {};  // what the item does, for the key help (F1)
};
// Draws one item's text in the bar colours, without the selection bar.
void DrawBarItem(console::Console& con, const RecordBarItem& item, BarColours colours);

// A screen's hot keys, installed while its bar waits and removed before an
// action runs.
struct HotKeyEntry {
    console::Key key;
    std::function<void()> action;
    std::string_view help = {};  // what the key does, for the key help (F1)
};
// Runs the bar (horizontal, in the active window) with the screen's hot keys
// installed, starting on the remembered choice (`default_tag`, the last tag,
// when the choice is outside 1 to it); every hot key is removed when it
// returns. The tag chosen or -1, with how it ended in `end`. F1 shows the
// key help titled `help_title`: `notes`, the items, the hot keys and the
// bar's own keys (Esc opens the main menu).
int RunRecordBar(console::Console& con, std::span<const RecordBarItem> items, int remembered,
                 int default_tag, BarColours colours, const std::vector<HotKeyEntry>& hot_keys,
                 console::MenuEnd& end, std::string_view help_title = {},
                 const console::KeyHelp& notes = {});
// Runs an action with every hot key taken away, and puts them back after.
void WithoutHotKeys(console::Console& con, const std::function<void()>& action);
