// The YES/NO column grids of the global settings screens: the twelve access
// levels of a per-level setting, or any column of byte-valued YES/NO items,
// edited in place with Esc putting every byte back. Includes no screen.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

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
int EditYesNoItems(EditorState& state, std::span<const YesNoItem> items, int exit_row, int exit_col,
                   std::span<const console::KeyNote> notes = {});

// The row of the first access level (SysOp) in every per-level column; the
// twelve levels stand on rows 4 to 15 in access-table order.
inline constexpr int kFirstLevelRow = 4;

// Draws the twelve level bytes of a per-level setting as YES/NO in the
// settings' value colour (0x07) at rows 4 to 15 of `column`.
void DrawLevelColumn(console::Console& con, std::span<const std::uint8_t, kAccessLevelCount> levels,
                     int column);

// The twelve level bytes (access-table order) at rows 4 to 15 of `column`,
// with "Exit" at row 17, column - 1.
int EditLevelGrid(EditorState& state, std::span<std::uint8_t, kAccessLevelCount> levels,
                  int column);
