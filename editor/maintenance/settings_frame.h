// The frame shared by the global settings screens: the window with its title
// line, separators, level box and level names, the menu bar row and the bar
// loop that redraws the values before every pass; and the pieces their
// actions share (YES/NO toggles, columns of five-digit values, running a
// scan from a screen).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "console/console.h"
#include "console/key_help.h"
#include "editor/maintenance/counts.h"
#include "editor/shell/editor_state.h"
#include "editor/widgets/screen_text.h"
#include "operations/config_record.h"

// An item of a screen's menu bar. `marks`: while its sub-step runs the item
// is redrawn in the bar's text colour with its hot letter.
struct BarItem {
    std::string_view text;
    int col;
    char hot;
    int tag;
    bool marks;
    std::string_view help = {};  // what the item does, for the key help (F1)
};

struct SettingsLayout {
    std::string_view title;             // row 0, alert colour
    int all_records_col;                // "- All Records" on the title line
    int level_box_right;                // the level box spans rows 2 to 18, columns 1 to this
    int legend_col;                     // the key legend's column
    std::span<const ScreenText> texts;  // the screen's own fixed texts
    std::span<const BarItem> bar;
    int quit_tag;  // the item that leaves; the bar opens on it
    // What the screen's columns and marks mean, listed in its key help
    // before the keys.
    std::span<const console::KeyNote> help_notes = {};
};

// Opens the window and draws the frame and the fixed texts, then runs the
// bar: `draw_values` before every pass, `act` with the tag chosen (the item
// marked while it runs when it marks). Returns when QUIT or Esc is chosen,
// after closing the window; at once when the window cannot be opened.
void RunSettingsScreen(EditorState& state, const SettingsLayout& layout,
                       const std::function<void()>& draw_values,
                       const std::function<void(int tag)>& act);

// The colour of the values of the settings screens.
inline constexpr console::Attr kSettingValueAttr = 0x07;

// Draws a "%5u" value.
void PrintValue(console::Console& con, int row, int col, unsigned value);

// A YES/NO setting switched from the bar: 1 when it was 0, else 0; the
// setting tone; config_changed.
void ToggleSetting(EditorState& state, std::int16_t& setting);

// A five-digit value field ("%%%%%", pre-filled "%5u") of a column edit.
struct ValueField {
    int row;
    int col;
    std::uint16_t value;
};
// Reads the fields as one form. Left other than with Esc: the setting tone,
// config_changed, and each field's number stored into its value (above 65535
// as 65535); after Esc the values stay. Returns 1 when the values were taken.
// On a version 3 base the status line names the classes of the level row of
// the field being typed in (rows 4 to 15; any other row blanks it).
int EditValueFields(EditorState& state, std::span<ValueField> fields);
// The same for a column of twelve per-level values at rows 4 to 15. (The
// value arrays of the configuration sit at even offsets of a record that
// starts its object, so a span over one is aligned.)
int EditLevelValues(EditorState& state, std::span<std::uint16_t, kAccessLevelCount> values,
                    int col);

// A scan run from a settings screen: refused with an error box on a file
// whose records are too short for the mode; otherwise asks `question`, with
// the preview's count of the users it will change below it (`preview_text`),
// and on
// Yes writes USER.BAK and runs the scan, then sounds the done tone, or shows
// that the scan stopped, and says how many users it changed (the count and
// `count_text`); asks the screens to re-read the current record. Returns 1
// when the scan ran to the end.
int ProcessFromScreen(EditorState& state, int mode, std::string_view question,
                      const CountText& count_text = kUsersChanged,
                      const CountText& preview_text = kUsersWillChange);
// The question of the three Process items.
inline constexpr std::string_view kProcessQuestion = "Process Settings?";

// The 32 bytes of a key mask beside the key legend, each at its key's row and
// legend column offset from `column`: "YES"/" NO", or with `tri_state`
// " - "/"OFF"/" ON".
void DrawKeyMask(console::Console& con, std::span<const std::uint8_t, kKeyCount> mask, int column,
                 bool tri_state = false);
