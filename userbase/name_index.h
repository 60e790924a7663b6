// The board's name index beside the user file (USER.IDX): one 8-byte entry per
// record in record order, the board's hash of the name and of the alias. Its
// hash, its path, and reading, patching, appending and replacing it whole.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr int kNameIndexEntryBytes = 8;
// The record length of a version 3 base, which always has an index.
inline constexpr int kNameIndexedRecordLength = 460;

struct NameIndexEntry {
    std::uint32_t name_hash = 0;
    std::uint32_t alias_hash = 0;
    bool operator==(const NameIndexEntry&) const = default;
};

// The board's hash of a text field: the bytes up to the terminating zero or
// the field's width, A-Z folded to a-z; an empty text gives 0.
std::uint32_t BoardNameHash(std::span<const unsigned char> field);

// The two texts an entry is made from, as the record holds them.
std::span<const unsigned char> RecordNameField(std::span<const unsigned char> record);
std::span<const unsigned char> RecordAliasField(std::span<const unsigned char> record);
// Whether two fields hold the same text (the bytes up to the zero or the width).
bool SameFieldText(std::span<const unsigned char> a, std::span<const unsigned char> b);
// The entry the board's rule gives a record.
NameIndexEntry NameIndexEntryOf(std::span<const unsigned char> record);

// The index's path for a user file's path: the extension replaced by .IDX,
// each letter in the case of the extension's letter at its place (a name
// without one takes the case of its other letters): USER.BBS -> USER.IDX,
// user.bbs -> user.idx. An existing index in another case is found as the
// suite finds every file (ignoring case when the exact name is absent).
std::string NameIndexPath(const std::string& user_file_path);

// Whether a base keeps an index: a version 3 base (its records' length) or
// one whose index file exists.
bool BaseHasNameIndex(const std::string& user_file_path, int record_length);

// Reads the whole index. 1 when it was read and its length is a whole number
// of entries; 0 when it is missing, unreadable or of another length.
int ReadNameIndex(const std::string& index_path, std::vector<NameIndexEntry>& entries);
// The entries the board's rule gives the records of a file image (its whole
// records, record_length bytes each).
std::vector<NameIndexEntry> NameIndexEntriesOf(std::span<const unsigned char> records,
                                               int record_length);

// Reads the entries of `entries.size()` records from `first` on from an open
// index; 1 when all were read.
int ReadNameIndexEntries(int fd, int first, std::span<NameIndexEntry> entries);
// Writes entries at their records' places in an open index, with one write
// (in place, or an append when `first` is the entry count). 1 when all were
// written.
int WriteNameIndexEntries(int fd, int first, std::span<const NameIndexEntry> entries);
// The entries an open index holds: its length in bytes / 8, or -1 when the
// length cannot be had or is not a whole number of entries.
long NameIndexEntryCount(int fd);

// Replaces the index whole: written under a work name beside it, flushed to
// disk, renamed over the old one, with the user file's access. 1 when it is
// in place; 0 (the work file removed, the old index untouched) when not.
int WriteNameIndexFile(const std::string& index_path, std::span<const NameIndexEntry> entries,
                       const std::string& user_file_path);
// Removes the index (in any case of its name) and flushes the directory, so
// that an index of the old order cannot outlive a change of the user file.
// 1 when no index is left.
int RemoveNameIndex(const std::string& index_path);
