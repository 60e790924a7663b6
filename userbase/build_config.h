// Capacities of the two builds of the user base library. The editor links the
// full build; the command-line tools link the tool build (USERBASE_TOOL_BUILD).
#pragma once

#include <cstddef>

#ifdef USERBASE_TOOL_BUILD
inline constexpr bool kToolBuild = true;
inline constexpr int kSlotCount = 2;
inline constexpr int kIndexEntries = 16384;
inline constexpr int kSortKeyColumns = 9;
inline constexpr std::size_t kLastreadMapBytes = 2050;
#else
inline constexpr bool kToolBuild = false;
inline constexpr int kSlotCount = 3;
inline constexpr int kIndexEntries = 8192;
inline constexpr int kSortKeyColumns = 11;
inline constexpr std::size_t kLastreadMapBytes = 1026;
#endif
