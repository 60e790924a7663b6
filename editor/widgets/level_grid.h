// The YES/NO column grids of the global settings screens: the twelve access
// levels of a per-level setting, or any column of byte-valued YES/NO items,
// edited in place with Esc putting every byte back; on a version 3 base the
// status line of the classes each level row covers. Includes no screen.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/key_help.h"
#include "editor/shell/editor_state.h"

// "YES" for a nonzero value, " NO" for 0: what the scans and operations test.
std::string_view YesNoText(int value);
// The value a YES/NO toggle gives: 1 for 0, else 0.
constexpr int ToggledYesNo(int value) {
    return value == 0 ? 1 : 0;
}

// One YES/NO item of a grid: where it shows and the byte it stands for.
struct YesNoItem {
    int row;
    int col;
    std::uint8_t* value;
};

// Edits the bytes as a menu of YES/NO items (attribute 0x07, selection bar
// 0x4F) with "Exit" (Ctrl+Enter) at exit_row, exit_col. Choosing an item
// toggles its byte with the setting tone; the menu opens on the item chosen
// last in this call, the first at the start. Esc puts every byte back; Exit
// keeps them. "Exit" is redrawn in 0x07 on leaving. Returns 1, with
// config_changed set, when Exit was chosen after at least one change; else 0.
// The key help lists `notes` (what YES means there) before the keys.
// `on_highlight` runs with the tag of the item under the bar each time the
// bar rests (the items' tags are 0 up; Exit's is their count).
int EditYesNoItems(EditorState& state, std::span<const YesNoItem> items, int exit_row, int exit_col,
                   std::span<const console::KeyNote> notes = {},
                   const std::function<void(int tag)>& on_highlight = {});

// On a version 3 base, the status line of a per-level setting: the screen's
// last row names the classes whose equivalent is the row of kAccessTable under
// the bar ("Normal: Normal (30), Member (35)"; "Privil: no class" when none
// is). It saves the row's cells while it lives and puts them back when it
// ends. On any other base it shows nothing.
class LevelRowStatus {
  public:
    explicit LevelRowStatus(EditorState& state);
    ~LevelRowStatus();
    LevelRowStatus(const LevelRowStatus&) = delete;
    LevelRowStatus& operator=(const LevelRowStatus&) = delete;

    // Shows the classes of a row (0 to 11); any other value blanks the line.
    void Show(int row);
    // Whether the base's levels are classes, so that the line is shown.
    bool active() const { return active_; }

  private:
    EditorState& state_;
    bool active_;
    std::vector<console::Cell> saved_;
};

// The status line's text for a row of kAccessTable, at most `width`
// characters: classes that do not fit are counted at its end ("+2 more").
std::string LevelRowClassesText(const AccessClasses& classes, int row, std::size_t width);

// The row of the first access level (SysOp) in every per-level column; the
// twelve levels stand on rows 4 to 15 in access-table order.
inline constexpr int kFirstLevelRow = 4;

// Draws the twelve level bytes of a per-level setting as YES/NO in the
// settings' value colour (0x07) at rows 4 to 15 of `column`.
void DrawLevelColumn(console::Console& con, std::span<const std::uint8_t, kAccessLevelCount> levels,
                     int column);

// EditYesNoItems over items whose first twelve are the levels in access-table
// order (tags 0 to 11), with the classes' status line for the one under the bar.
int EditLevelItems(EditorState& state, std::span<const YesNoItem> items, int exit_row, int exit_col,
                   std::span<const console::KeyNote> notes = {});

// The twelve level bytes (access-table order) at rows 4 to 15 of `column`,
// with "Exit" at row 17, column - 1, and the classes' status line.
int EditLevelGrid(EditorState& state, std::span<std::uint8_t, kAccessLevelCount> levels,
                  int column);
