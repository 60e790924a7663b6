// The six displays of the Statistics pull-down, each a window over the
// statistics record that waits for a key and closes, and the installer that
// puts them into the main menu with the record they share.
#pragma once

#include "editor/shell/editor_state.h"
#include "editor/stats/statistics.h"

// Each builds the statistics first (and shows nothing when that fails), opens
// its window (returning at once when it cannot), waits for a key and closes.
void ShowGlobalStatistics(EditorState& state, StatisticsMemory& memory);
void ShowCallPercentages(EditorState& state, StatisticsMemory& memory);
void ShowBestTenUsers(EditorState& state, StatisticsMemory& memory);
// list 0 callers, 1 uploaders, 2 downloaders; any other list shows nothing.
void ShowTopTen(EditorState& state, StatisticsMemory& memory, int list);

// Fills the Statistics entries of state.menu_actions and
// state.discard_statistics. The statistics they share belong to those
// actions and live as long as the state holds them.
void InstallStatistics(EditorState& state);
