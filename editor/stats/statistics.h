// The statistics of the user base: the record that one pass over the user file
// fills (totals, calls per access level and four ten-place rankings), the
// ranking value of the best users, and the memory that keeps it for the run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "editor/shell/editor_state.h"
#include "userbase/user_record.h"

inline constexpr int kStatPlaces = 10;    // places of every ranking
inline constexpr int kStatNameSize = 26;  // 25 characters and the terminator
// What a name slot holds until a user takes the place.
inline constexpr std::string_view kBlankEntry = "       Blank Entry       ";
static_assert(kBlankEntry.size() == kStatNameSize - 1);

#pragma pack(push, 1)

// What the best-users ranking keeps of each user beside the name: the figures
// as the user record holds them (the uploads and downloads not clamped).
struct BestUserDetails {
    std::uint16_t calls;
    std::uint16_t zero;  // always 0: calls and these bits read as one 32-bit value
    std::uint32_t uploads;
    std::uint32_t downloads;
};

// The statistics record. Every ranking is ordered from its largest value
// (place 1) down; a place that no user reached holds the blank entry and 0.
struct StatisticsRecord {
    std::uint32_t total_calls;
    std::uint32_t total_uploads;
    std::uint32_t total_downloads;
    std::uint32_t level_calls[kAccessLevelCount];  // in access-table order
    char caller_names[kStatPlaces][kStatNameSize];
    char uploader_names[kStatPlaces][kStatNameSize];
    char downloader_names[kStatPlaces][kStatNameSize];
    char best_names[kStatPlaces][kStatNameSize];
    std::uint16_t caller_calls[kStatPlaces];
    std::uint32_t uploader_values[kStatPlaces];
    std::uint32_t downloader_values[kStatPlaces];
    std::uint16_t best_index[kStatPlaces];
    BestUserDetails best_details[kStatPlaces];
};

#pragma pack(pop)

static_assert(offsetof(BestUserDetails, calls) == 0);
static_assert(offsetof(BestUserDetails, zero) == 2);
static_assert(offsetof(BestUserDetails, uploads) == 4);
static_assert(offsetof(BestUserDetails, downloads) == 8);
static_assert(sizeof(BestUserDetails) == 12);

static_assert(offsetof(StatisticsRecord, total_calls) == 0);
static_assert(offsetof(StatisticsRecord, total_uploads) == 4);
static_assert(offsetof(StatisticsRecord, total_downloads) == 8);
static_assert(offsetof(StatisticsRecord, level_calls) == 12);
static_assert(offsetof(StatisticsRecord, caller_names) == 60);
static_assert(offsetof(StatisticsRecord, uploader_names) == 320);
static_assert(offsetof(StatisticsRecord, downloader_names) == 580);
static_assert(offsetof(StatisticsRecord, best_names) == 840);
static_assert(offsetof(StatisticsRecord, caller_calls) == 1100);
static_assert(offsetof(StatisticsRecord, uploader_values) == 1120);
static_assert(offsetof(StatisticsRecord, downloader_values) == 1160);
static_assert(offsetof(StatisticsRecord, best_index) == 1200);
static_assert(offsetof(StatisticsRecord, best_details) == 1220);
static_assert(sizeof(StatisticsRecord) == 1340);

// A built statistics record with what the displays need beside it. On a
// version 3 base a user's calls count in the row of the version 2 equivalent
// of the user's class. The
// totals are summed in 64 bits (the record holds them cut to 4294967295, the
// widest value their columns show); the averages are taken from these sums.
struct Statistics {
    StatisticsRecord record;
    std::uint64_t calls = 0;
    std::uint64_t uploads = 0;
    std::uint64_t downloads = 0;
    int record_count = 0;  // records in the file when it was built, record 0 included
    // The label of each row of level_calls, 9 columns: the access table's
    // label, or on a version 3 base the name of the row's lowest class (the
    // table's label when no class falls on the row).
    std::array<std::string, kAccessLevelCount> level_labels;
};

// The statistics of one run: nothing until the first request, then kept
// until discarded (by the pack, and when the editor ends).
struct StatisticsMemory {
    std::unique_ptr<Statistics> built;
};

// Fills a record as it is before the pass: every value 0, every name slot the
// blank entry.
void ClearStatisticsRecord(StatisticsRecord& record);

// The ranking value of the best users, 0 to 700: uploads weigh three times
// the calls and downloads count against them, each figure scaled by 65535
// (uploads and downloads taken as 0 to 65535).
std::int16_t UserIndex(const UserRecord& record);

// Makes the statistics of the user file in slot 0 available: 1 when they
// were built before or are built now, 0 when there is no memory for them.
// The pass runs over the records from 1 on in file order with its progress
// window (a window that cannot be opened ends the editor with FatalExit(1));
// a record that cannot be read ends it, and what was gathered stands. The
// file's order code and buffering are put back afterwards.
int BuildStatistics(EditorState& state, StatisticsMemory& memory);

// Releases the statistics; the next request builds them again.
void DiscardStatistics(StatisticsMemory& memory);
