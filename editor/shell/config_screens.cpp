// The label, mouse speed, date format and backup copies screens: their
// windows, positions, masks and colours in the tables below, one entry form
// for every label table, the two small menus and the number of copies.
#include "editor/shell/config_screens.h"

#include <array>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/form.h"
#include "console/menu.h"
#include "editor/shell/colours.h"
#include "editor/shell/exits.h"
#include "editor/shell/formatting.h"
#include "editor/shell/mouse.h"
#include "userbase/backup.h"

namespace {

using console::Attr;

// --- Label screens ----------------------------------------------------------------

constexpr Attr kDialogAttr = 0x71;
// Fields at rest on the label screens and the backup screen take this colour; the form gets
// colours::kEditing for the one being typed in.
constexpr Attr kLabelFieldAttr = 0x31;
constexpr Attr kLevelNameAttr = 0x31;
constexpr Attr kKeyLetterAttr = 0x79;
// Repeated once for each character a label can hold, so the length of the mask is what limits the
// typing.
constexpr char kLabelMaskChar = '*';

// One field of a label form: where it stands and the slot it edits.
struct LabelField {
    int row, col;
    std::span<char> slot;  // the text takes all but the last byte (its NUL)
};

// Lays out the window's fixed texts and lines before the form runs.
using DrawLabelFrame = std::function<void(console::Console&)>;

// Everything that differs from one label screen to another. The frame may be empty, as it is for
// the language and compressor labels, and the fields are visited in the order they were pushed.
struct LabelScreen {
    console::Rect window;
    std::vector<LabelField> fields;
    DrawLabelFrame frame;
    std::string_view help_title;  // of the key help (F1)
};

// Takes the array by reference so that its full width N, terminator included, travels with the
// pointer; RunLabelScreen works out the mask length from it.
template <std::size_t N>
std::span<char> Slot(char (&slot)[N]) {
    return std::span<char>(slot, N);
}

// Runs any label table as one entry form. The spans point straight into the configuration record,
// so a finished form has already updated the settings in memory, and what remains is to mark them
// as unsaved; writing the file is left to ConfigSave. If the window cannot be opened, the record
// stays untouched.
void RunLabelScreen(EditorState& state, const LabelScreen& screen) {
    console::Console& con = state.con;
    if (!con.OpenWindow(screen.window.top, screen.window.left, screen.window.bottom,
                        screen.window.right, colours::kBorderType, kDialogAttr, kDialogAttr))
        return;
    con.HideCursor();
    // Calling an empty std::function throws, so a screen with no fixed texts has to be skipped
    // here.
    if (screen.frame) screen.frame(con);
    console::Form form(kLabelFieldAttr, colours::kEditing);
    form.Help(screen.help_title);
    std::vector<std::string> masks;
    // The form is handed a reference to each mask and reads later. Reserving the full count first
    // keeps the strings from moving while more are added; without it, growth could leave the
    // earlier fields with masks that no longer exist.
    masks.reserve(screen.fields.size());
    for (const LabelField& f : screen.fields) {
        // One position less than the slot, which leaves room for the NUL: a 16-byte slot gets a
        // mask of 15 characters. The parentheses matter, as they select the count-and-character
        // constructor of the string.
        masks.emplace_back(f.slot.size() - 1, kLabelMaskChar);
        form.Field(f.row, f.col, f.slot, masks.back(), console::kFieldUpdate);
    }
    const int result = form.Read(con);
    con.HideCursor();
    con.CloseWindow();
    // The window is already closed when an input error ends the run.
    if (result == console::kFormError) FatalExit(state, 1);
    // Completing the form counts as a change without the texts being compared; any other ending
    // leaves the flag as it was, so changes still pending from another screen are not forgotten.
    if (result == console::kFormDone) state.config.config_changed = 1;
}

// Access Labels: the level names beside their labels.
constexpr console::Rect kAccessWindow{7, 7, 20, 37};
constexpr int kAccessNameCol = 1, kAccessLineCol = 11, kAccessFieldCol = 13;

// Key Labels: four blocks of eight keys, each label with its key letter.
constexpr console::Rect kKeyWindow{2, 19, 22, 59};
// The trailing blanks paint the whole title line; the hint is then printed over them from column
// 27, so the title has to be drawn first.
constexpr std::string_view kKeyTitle = " SET KEY LABELS                        ";
constexpr std::string_view kKeyHint = "ESC - ABORT";
constexpr int kKeyHintCol = 27;
// Each line stands directly above a block row: blocks fill rows 2 to 9 and 11 to 18.
constexpr int kKeyLineRows[] = {1, 10};
constexpr int kKeyLineLength = 40;
constexpr int kKeyDividerCol = 19, kKeyDividerRow = 1, kKeyDividerLength = 19;
// first_bit is the index of the block's first key in both kKeyNames and key_labels; key first_bit
// + i stands on row first_row + i.
struct KeyBlock {
    int first_bit, first_row, field_col, letter_col;
};
// The order is upper left, lower left, upper right, lower right. KeyLabelsScreen pairs entry n
// with entry n + 2 as neighbours on the same rows, so reordering the table would break the path
// through the fields.
constexpr std::array<KeyBlock, 4> kKeyBlocks{{
    {0, 2, 1, 17},     // 1-8
    {8, 11, 1, 17},    // A-H
    {16, 2, 21, 37},   // I-P
    {24, 11, 21, 37},  // Q-X
}};
constexpr int kKeysPerBlock = 8;

// These two windows have no frame to draw: each label takes one row, starting at row 0.
constexpr console::Rect kLanguageWindow{11, 16, 20, 27};
constexpr console::Rect kCompWindow{3, 25, 20, 37};
constexpr int kListFieldCol = 1;

// --- Mouse Speed ----------------------------------------------------------------

constexpr console::Rect kMouseWindow{9, 8, 18, 37};
constexpr std::string_view kMouseTitle = " MOUSE SENSITIVITY          ";
constexpr int kMouseLineRows[] = {1, 6};
constexpr int kMouseLineLength = 29;
constexpr int kMousePanelTop = 2, kMousePanelBottom = 5, kMousePanelLeft = 1, kMousePanelRight = 26;
constexpr Attr kMousePanelAttr = 0x31;
constexpr int kMouseAxesRow = 3, kMouseAxesCol = 2;
constexpr std::string_view kMouseAxes = "Horizontal      Vertical";
constexpr int kMouseValueRow = 4, kMouseXCol = 5, kMouseYCol = 20;
constexpr int kMouseBarRow = 7;
// Drawn as plain text first; the menu items are then placed over its arrows and QUIT, so the
// columns in kMouseItems must match this string. The first ">" is at index 10, for example, and
// QUIT starts at 23.
constexpr std::string_view kMouseBarText = " < X Axis > < Y Axis > QUIT ";
constexpr Attr kMouseBarAttr = 0x17;
constexpr Attr kMouseBarHot = 0x1F;
constexpr Attr kMouseBarUnavailable = 0x10;
constexpr Attr kMouseBarSelection = 0x4F;
// Tags run upwards from 1 without gaps because tag - kXDown indexes kMouseHelp. Negative values
// are left free, since the menu returns one when it is aborted.
enum MouseTag { kXDown = 1, kXUp, kYDown, kYUp, kMouseQuit };
struct MouseItem {
    std::string_view text;
    int col;
    // For the arrows this is a letter that does not occur in the item's text, as "<" and ">" each
    // appear twice and could not tell the axes apart.
    char hot;
    int tag;
};
constexpr std::array<MouseItem, 5> kMouseItems{{{"<", 1, 'l', kXDown},
                                                {">", 10, 'r', kXUp},
                                                {"<", 12, 'd', kYDown},
                                                {">", 21, 'u', kYUp},
                                                {"Quit", 23, 'Q', kMouseQuit}}};
// Both limits can be reached; a step beyond either is ignored.
constexpr int kMouseMin = 0, kMouseMax = 100;
// What each item does, in MouseTag order from kXDown, for the key help.
constexpr std::array<std::string_view, 5> kMouseHelp{{
    "horizontal one down",
    "horizontal one up",
    "vertical one down",
    "vertical one up",
    "keep the speeds and leave",
}};
constexpr std::string_view kMouseHelpTitle = "Mouse speed";
constexpr std::string_view kMouseEscHelp = "abort: the speeds as they were";

// The key help titles of the label screens and of the date formats.
constexpr std::string_view kAccessHelpTitle = "Access labels";
constexpr std::string_view kKeyHelpTitle = "Key labels";
constexpr std::string_view kLanguageHelpTitle = "Language labels";
constexpr std::string_view kCompHelpTitle = "Compressor labels";
constexpr std::string_view kDateHelpTitle = "Date format";
constexpr std::string_view kDateEscHelp = "leave the format as it was";

// --- Date Format ------------------------------------------------------------------

constexpr console::Rect kDateWindow{10, 26, 14, 37};
// The position in this list is the value stored in date_format, so reordering it would change the
// meaning of settings files already saved.
constexpr std::array<std::string_view, 3> kDateFormats{"DD-MM-YY", "MM-DD-YY", "YY-MM-DD"};
constexpr Attr kDateText = 0x71, kDateHot = 0x79, kDateUnavailable = 0x70, kDateBar = 0x4F;
constexpr int kDateTextOffset = 1;

// --- Backup Copies ----------------------------------------------------------------

constexpr console::Rect kBackupWindow{9, 41, 13, 72};
constexpr std::string_view kBackupTitle = " BACKUP COPIES ";
constexpr int kBackupLabelRow = 1, kBackupLabelCol = 1;
constexpr std::string_view kBackupLabel = "Copies of USER.BAK kept:";
constexpr int kBackupFieldCol = 26;
constexpr std::string_view kBackupMask = "%%";
constexpr std::string_view kBackupHint = "1 to 99; also the lastread files";
constexpr int kBackupHintRow = 2;
constexpr std::string_view kBackupHelpTitle = "Backup copies";

// The fixed width lets a new value fully cover the old one: going from 100 to 99 prints "099",
// with no digit left behind. Values are expected not to be negative, as the cast would turn them
// into very large numbers.
std::string ThreeDigits(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%03u", static_cast<unsigned>(value));
    return text;
}

}  // namespace

// Row i holds the fixed name of level i from kAccessTable and, to the right of the line, its
// editable label; the names themselves cannot be changed here.
void AccessLabelsScreen(EditorState& state) {
    LabelScreen screen{kAccessWindow,
                       {},
                       [](console::Console& con) {
                           con.VerticalLine(0, kAccessLineCol, kAccessLevelCount,
                                            colours::kBorderType, kDialogAttr);
                           for (int i = 0; i < kAccessLevelCount; ++i)
                               con.Print(i, kAccessNameCol, kLevelNameAttr,
                                         kAccessTable[static_cast<std::size_t>(i)].label);
                       },
                       kAccessHelpTitle};
    for (int i = 0; i < kAccessLevelCount; ++i)
        screen.fields.push_back({i, kAccessFieldCol, Slot(state.config.record.access_labels[i])});
    RunLabelScreen(state, screen);
}

void KeyLabelsScreen(EditorState& state) {
    LabelScreen screen{
        kKeyWindow,
        {},
        [](console::Console& con) {
            con.Print(0, 0, colours::kTitle, kKeyTitle);
            con.Print(0, kKeyHintCol, colours::kTitleHint, kKeyHint);
            for (int row : kKeyLineRows)
                con.HorizontalLine(row, 0, kKeyLineLength, colours::kBorderType, kDialogAttr);
            con.VerticalLine(kKeyDividerRow, kKeyDividerCol, kKeyDividerLength,
                             colours::kBorderType, kDialogAttr);
            // Prints the letter beside each field. In the second block, i = 3 gives key index 11
            // on row 14.
            for (const KeyBlock& b : kKeyBlocks)
                for (int i = 0; i < kKeysPerBlock; ++i)
                    con.PrintChar(b.first_row + i, b.letter_col, kKeyLetterAttr,
                                  static_cast<std::uint8_t>(
                                      kKeyNames[static_cast<std::size_t>(b.first_bit + i)]));
        },
        kKeyHelpTitle};
    // Row by row, the left field then the right one; the upper blocks first.
    ConfigRecord& cfg = state.config.record;
    // The first pass joins blocks 0 and 2, the second blocks 1 and 3. The fields therefore edit
    // labels 0, 16, 1, 17 and so on to 7, 23, then 8, 24 up to 15, 31.
    for (int pair = 0; pair < 2; ++pair) {
        const KeyBlock& left = kKeyBlocks[static_cast<std::size_t>(pair)];
        const KeyBlock& right = kKeyBlocks[static_cast<std::size_t>(pair + 2)];
        for (int i = 0; i < kKeysPerBlock; ++i) {
            screen.fields.push_back(
                {left.first_row + i, left.field_col, Slot(cfg.key_labels[left.first_bit + i])});
            screen.fields.push_back(
                {right.first_row + i, right.field_col, Slot(cfg.key_labels[right.first_bit + i])});
        }
    }
    RunLabelScreen(state, screen);
}

void LanguageLabelsScreen(EditorState& state) {
    LabelScreen screen{kLanguageWindow, {}, {}, kLanguageHelpTitle};
    for (int i = 0; i < kLanguageCount; ++i)
        screen.fields.push_back({i, kListFieldCol, Slot(state.config.record.language_labels[i])});
    RunLabelScreen(state, screen);
}

void CompLabelsScreen(EditorState& state) {
    LabelScreen screen{kCompWindow, {}, {}, kCompHelpTitle};
    for (int i = 0; i < kCompressorCount; ++i)
        screen.fields.push_back({i, kListFieldCol, Slot(state.config.record.comp_labels[i])});
    RunLabelScreen(state, screen);
}

// Each step goes at once to the settings in memory and to the mouse, so the new speed can be felt
// while the menu is still open. Quit keeps the result, while Esc has to undo both. The settings
// file is not written here.
void MouseSpeedScreen(EditorState& state) {
    console::Console& con = state.con;
    if (!con.OpenWindow(kMouseWindow.top, kMouseWindow.left, kMouseWindow.bottom,
                        kMouseWindow.right, colours::kBorderType, colours::kMenuBorder,
                        colours::kMenu))
        return;
    con.HideCursor();
    con.Print(0, 0, colours::kTitle, kMouseTitle);
    for (int row : kMouseLineRows)
        con.HorizontalLine(row, 0, kMouseLineLength, colours::kBorderType, colours::kMenuBorder);
    con.Fill(kMousePanelTop, kMousePanelLeft, kMousePanelBottom, kMousePanelRight, ' ',
             kMousePanelAttr);
    con.Print(kMouseAxesRow, kMouseAxesCol, kMousePanelAttr, kMouseAxes);
    con.Print(kMouseBarRow, 0, kMouseBarAttr, kMouseBarText);

    ConfigRecord& cfg = state.config.record;
    // Esc puts back what the mouse reported and what the settings held: the
    // two differ when no mouse is present.
    const MouseSensitivity entry = GetMouseSensitivity();
    const std::int16_t entry_x = cfg.mouse_x, entry_y = cfg.mouse_y;
    // Stepping starts from what the mouse reports rather than from the settings, and these two
    // locals are what the panel shows.
    int x = entry.x, y = entry.y;
    // Captures x and y by reference, so calling it again after a step shows the new values.
    auto draw = [&] {
        con.Print(kMouseValueRow, kMouseXCol, colours::kField, ThreeDigits(x));
        con.Print(kMouseValueRow, kMouseYCol, colours::kField, ThreeDigits(y));
    };
    draw();

    console::Menu menu;
    // Item positions are relative to the window opened above, which must therefore still be the
    // active one.
    menu.BeginInActiveWindow();
    menu.Help(kMouseHelpTitle);
    menu.DescribeKey(console::kEsc, kMouseEscHelp);
    for (const MouseItem& item : kMouseItems) {
        menu.Item(kMouseBarRow, item.col, item.text, item.hot, item.tag);
        menu.ItemHelp(kMouseHelp[static_cast<std::size_t>(item.tag - kXDown)]);
    }
    menu.End(kMouseQuit, console::kMenuTypeRow, 0, 0, kMouseBarAttr, kMouseBarHot,
             kMouseBarUnavailable, kMouseBarSelection);
    bool changed = false;
    for (;;) {
        const int tag = menu.Get(con);
        // Tested before the tag, so that a failed read is not mistaken for Esc.
        if (menu.LastEnd() == console::MenuEnd::kError) FatalExit(state, 1);
        // A negative tag means the menu was aborted. Earlier steps have already taken effect, so
        // the mouse and the record are each put back from their own saved values, and nothing is
        // left to save.
        if (tag < 0) {
            SetMouseSensitivity(state, entry.x, entry.y);
            cfg.mouse_x = entry_x;
            cfg.mouse_y = entry_y;
            changed = false;
            break;
        }
        if (tag == kMouseQuit) break;
        // Binds to the local of the chosen axis, so the check and the step below serve both axes.
        int& value = tag == kXDown || tag == kXUp ? x : y;
        const int step = tag == kXUp || tag == kYUp ? 1 : -1;
        // At 100 a further step up would give 101, so the loop goes back to the menu with nothing
        // altered, redrawn or marked as changed.
        if (value + step < kMouseMin || value + step > kMouseMax) continue;
        value += step;
        (tag == kXDown || tag == kXUp ? cfg.mouse_x : cfg.mouse_y) =
            static_cast<std::int16_t>(value);
        SetMouseSensitivity(state, x, y);
        draw();
        changed = true;
    }
    con.CloseWindow();
    // The flag is set but not cleared here, so aborting does not drop unsaved changes made on
    // other screens.
    if (changed) state.config.config_changed = 1;
}

// Offers the formats as a list whose tags are the stored values. Unlike the other screens here, it
// ends the run when its window cannot be opened.
void DateFormatScreen(EditorState& state) {
    console::Console& con = state.con;
    if (!con.OpenWindow(kDateWindow.top, kDateWindow.left, kDateWindow.bottom, kDateWindow.right,
                        colours::kBorderType, kDialogAttr, kDialogAttr))
        FatalExit(state, 1);
    con.HideCursor();
    // A reference into the record: assigning to it changes the setting itself.
    std::int16_t& format = state.config.record.date_format;
    // Reading the settings file does not check this number, so one outside 0 to 2 is possible. It
    // becomes 0 before the menu receives it as a tag; a stored 7, for instance, is treated as
    // DD-MM-YY.
    if (format < 0 || format >= static_cast<int>(kDateFormats.size())) format = 0;

    console::Menu menu;
    menu.BeginInActiveWindow();
    menu.Help(kDateHelpTitle);
    menu.DescribeKey(console::kEsc, kDateEscHelp);
    // Row, tag and list index are the same number, so the menu's answer can be stored without
    // translation.
    for (std::size_t i = 0; i < kDateFormats.size(); ++i)
        menu.Item(static_cast<int>(i), 0, kDateFormats[i], 0, static_cast<int>(i));
    menu.End(format, console::kMenuTypeList, con.InteriorWidth(), kDateTextOffset, kDateText,
             kDateHot, kDateUnavailable, kDateBar);
    const int chosen = menu.Get(con);
    if (menu.LastEnd() == console::MenuEnd::kError) FatalExit(state, 1);
    con.CloseWindow();
    // Esc gives a negative number, and picking the format already in force changes nothing;
    // neither marks the settings nor signals the main loop.
    if (chosen < 0 || chosen == format) return;
    format = static_cast<std::int16_t>(chosen);
    state.config.config_changed = 1;
    // Tells the main loop that the format is a different one; set after the new value is stored.
    state.main_loop_code = kLoopDateFormatChanged;
}

// Edits the count as text in a local string, unlike the label screens, so the setting is untouched
// until the typed number has been read and compared.
void BackupCopiesScreen(EditorState& state) {
    console::Console& con = state.con;
    if (!con.OpenWindow(kBackupWindow.top, kBackupWindow.left, kBackupWindow.bottom,
                        kBackupWindow.right, colours::kBorderType, kDialogAttr, kDialogAttr))
        return;
    con.HideCursor();
    con.Print(0, 0, colours::kTitle, kBackupTitle);
    con.Print(kBackupLabelRow, kBackupLabelCol, kDialogAttr, kBackupLabel);
    con.Print(kBackupHintRow, kBackupLabelCol, kDialogAttr, kBackupHint);
    std::uint8_t& setting = state.config.record.backup_generations;
    // The number in force, which may differ from the raw stored byte; it is what the field starts
    // with and what the typed number is compared to.
    const int shown = BackupGenerationsFrom(setting);
    char text[8];
    // Padded to two characters, the width of the mask: 5 becomes " 5".
    std::snprintf(text, sizeof text, "%2d", shown);
    std::string field = text;
    console::Form form(kLabelFieldAttr, colours::kEditing);
    form.Help(kBackupHelpTitle);
    form.Field(kBackupLabelRow, kBackupFieldCol, field, kBackupMask, console::kFieldUpdate);
    const int result = form.Read(con);
    con.HideCursor();
    con.CloseWindow();
    if (result == console::kFormError) FatalExit(state, 1);
    if (result != console::kFormDone) return;
    // A blank or 0 keeps the number shown; more than 99 cannot be typed.
    const long typed = ReadNumber(field);
    // With 5 shown, typing 0 gives 5 again and the next line returns; typing 12 passes it through
    // BackupGenerationsFrom, the same conversion used for the stored value, so like is compared
    // with like.
    const int copies = typed <= 0 ? shown : BackupGenerationsFrom(typed);
    if (copies == shown) return;  // the number in force stays as it is stored
    setting = static_cast<std::uint8_t>(copies);
    state.config.config_changed = 1;
}
