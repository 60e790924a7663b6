// The twelve index orders: their comparisons over the key columns, their
// titles and algorithms, the selection from the Index menu and the sort step
// of the batch run.
#pragma once

#include "editor/index/sort_engine.h"
#include "editor/shell/editor_state.h"

inline constexpr int kIndexOrderCount = 12;
inline constexpr int kLastReadOrder = 11;  // offered only with -D

// The key columns order `order` compares (0 for File Order).
unsigned SortRequestForOrder(int order);
// The comparison of order `order` over the key columns of `file`, with
// every non-zero result flipped when `reverse` is set. The columns must stay
// loaded while it is used.
EntryCompare IndexOrderCompare(const RecordFile& file, int order, int reverse);
// Sorts index entries 1 to count - 1 of `file` by order `order` with its
// algorithm (entry 0 never moves).
void SortIndex(RecordFile& file, int order, int reverse);

// The Index menu's order entry: scans the keys (unless the two name orders
// can share the names loaded before), sorts with the title box shown, puts
// the position back to 0 and asks the screens to show the new order. Does
// nothing for an order outside the menu, or when the order and direction are
// already in force.
void SelectIndexOrder(EditorState& state, int order);
// The sort step of the batch run: the same with the direction given, the
// scan always made, the title in the batch status window.
void ApplyIndexOrder(EditorState& state, int order, int reverse);

// Plugs the selection into the Index menu and the sort step into the batch run.
void InstallIndexOrders(EditorState& state);
