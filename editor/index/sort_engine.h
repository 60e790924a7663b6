// The sort engine: the key scan that copies the compared field of every record
// of a user file into its key column (and builds the map of lastread numbers
// in use), and the two algorithms that reorder the index with a comparison.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "editor/shell/editor_state.h"
#include "userbase/record_file.h"

// The key columns of SortKeyCache, by the field they hold.
enum SortKeyColumn {
    kNamesColumn = 0,        // name, 35 characters
    kCitiesColumn,           // city, 35 characters
    kPasswordsColumn,        // the password's kind (text 1, digest 2), then 15 characters
    kPhonesColumn,           // phone, 14 characters
    kLastCallsColumn,        // last_call, the date word and the time word
    kPrivilegesColumn,       // the access level: at 140, or at 404 on version 3 records
    kCallCountsColumn,       // calls
    kDownloadsColumn,        // download_kb
    kUploadsColumn,          // upload_kb
    kLastreadNumbersColumn,  // lastread_number
    kKeyColumnCount
};
static_assert(kKeyColumnCount <= kSortKeyColumns);

// What a key scan is asked to load: one bit per key column, and the map of
// lastread numbers in use.
inline constexpr unsigned SortRequestFor(SortKeyColumn column) {
    return 1u << column;
}
inline constexpr unsigned kSortRequestNames = SortRequestFor(kNamesColumn);
inline constexpr unsigned kSortRequestCities = SortRequestFor(kCitiesColumn);
inline constexpr unsigned kSortRequestPasswords = SortRequestFor(kPasswordsColumn);
inline constexpr unsigned kSortRequestPhones = SortRequestFor(kPhonesColumn);
inline constexpr unsigned kSortRequestLastCalls = SortRequestFor(kLastCallsColumn);
inline constexpr unsigned kSortRequestPrivileges = SortRequestFor(kPrivilegesColumn);
inline constexpr unsigned kSortRequestCallCounts = SortRequestFor(kCallCountsColumn);
inline constexpr unsigned kSortRequestDownloads = SortRequestFor(kDownloadsColumn);
inline constexpr unsigned kSortRequestUploads = SortRequestFor(kUploadsColumn);
inline constexpr unsigned kSortRequestLastreadNumbers = SortRequestFor(kLastreadNumbersColumn);
inline constexpr unsigned kSortRequestLastreadMap = 1u << kKeyColumnCount;

// Bytes per entry of each key column: strings keep their terminating zero.
inline constexpr int kPasswordEntryWidth = 17;
inline constexpr int kKeyEntryWidth[kKeyColumnCount] = {36, 36, kPasswordEntryWidth, 15, 4, 2, 2, 4,
                                                        4,  2};

// The key scan over the file of `slot`. Every request other than the
// lastread map alone releases every column first, so each sort reloads its
// keys. While the lastread map is not valid it is added to any non-empty
// request, cleared and rebuilt. Reads go by physical record number; the
// scan shows its progress window (the batch form with -P).
//
// 1 on success: the requested columns hold the keys of every record, and the
// order code is as before. An empty request (File Order) reads nothing and
// leaves the identity index of ResetIndexToIdentity: where File Order's sort
// starts, so it also gives 1.
// 0 on failure, with the current position back to 0 and records_changed set
// (positions now map to other records):
//  - no memory for a column: the index is reset as ResetIndexToIdentity does;
//  - no record buffer, no progress window, or a record that cannot be read:
//    the columns of this scan are released and the order code is 0 (records
//    taken in physical order), the index entries unchanged.
int LoadSortKeys(EditorState& state, int slot, unsigned request);

// Releases every key column.
void FreeSortKeys(RecordFile& file);

// The identity over every index entry, order code 1 (File Order), direction
// 0, every key column released and the lastread map marked invalid.
void ResetIndexToIdentity(RecordFile& file);

// A comparison of two index entries (record numbers): negative, 0 or
// positive; positive means the first must come after the second.
using EntryCompare = std::function<int(std::int16_t, std::int16_t)>;

// Shell sort with the gaps 1, 4, 13, 40, ... (the largest below the count
// first). Not stable: where equal entries end is fixed by the gaps.
void ShellSort(std::span<std::int16_t> entries, const EntryCompare& compare);
// Stable insertion sort: each entry is placed after the last one before it
// that does not compare greater, found by a binary search, and the block in
// between moves up in one piece.
void InsertionSort(std::span<std::int16_t> entries, const EntryCompare& compare);
