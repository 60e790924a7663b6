// Key widgets shared by the global settings and profile screens: the key
// legend box and the two 32-key grids (YES/NO and leave/OFF/ON) over the
// 32-byte key masks of the configuration. Includes no screen.
#pragma once

#include <cstdint>
#include <span>

#include "console/menu.h"
#include "editor/shell/editor_state.h"

inline constexpr int kKeyMaskSize = 32;
using KeyMask = std::span<std::uint8_t, kKeyMaskSize>;

// Values of a three-state key mask.
inline constexpr std::uint8_t kKeyLeave = 0;
inline constexpr std::uint8_t kKeyClear = 1;
inline constexpr std::uint8_t kKeySet = 2;

// The row (of the active window) and the offset from the legend column of key
// bit i in the legend and in every key grid or key display beside it: bits
// 0-9 in the first column (offset 0), 10-20 in the second (10), 21-31 in the
// third (20), rows from 6.
int KeyLegendRow(int bit);
int KeyLegendOffset(int bit);

// Opens a window (screen cells, corners inclusive) in the editor's border
// type; a window that cannot be opened ends the editor with FatalExit(1).
void OpenWindowOrExit(EditorState& state, const console::Rect& window, console::Attr border,
                      console::Attr interior);
// Runs a menu: the tag chosen or -1 after Esc; a menu that fails for another
// reason ends the editor with FatalExit(1).
int GetOrExit(EditorState& state, console::Menu& menu);

// A plain box in the active window (corners inclusive, interior positions) in
// the characters of a border type; it joins no line it touches.
void DrawBox(console::Console& con, int top, int left, int bottom, int right, int border_type,
             console::Attr attr);

// Draws the key legend box in the active window with its text starting at
// `column` (the box spans rows 4 to 18, columns column - 1 to column + 31).
// The caller writes the box's heading (row 5) itself.
void DrawKeyLegend(console::Console& con, int column);

// Edits a YES/NO key mask (one byte per key, nonzero YES) in place in a grid
// whose first item column is `column` (the legend column + 7). Esc puts all 32
// bytes back; Exit keeps them. Returns 1, with config_changed set, when the
// grid was left with Exit after at least one item was chosen; else 0 and
// config_changed untouched. Each choice sounds the setting tone.
int EditKeyYesNoGrid(EditorState& state, KeyMask mask, int column);

// The same for a three-state mask: " - " leave, "OFF" clear, " ON" set; a
// choice advances the byte 0 -> 1 -> 2 -> 0.
int EditKeyTriStateGrid(EditorState& state, KeyMask mask, int column);
