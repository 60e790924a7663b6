// The lastread files of the message areas that the board's AREA.DAT lists:
// finding them, naming their backups, and clearing the entries of removed
// users so that a reused lastread number starts unread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "userbase/record_file.h"

// A lastread file of an area, as it is named on disk, and the size of one
// user's entry in it (2 for LASTREAD.BBS, 4 for a Squish .SQL file).
struct LastreadFile {
    std::string path;
    int entry_size = 0;
};

// Lists, in AREA.DAT order and each once, the lastread files that exist of
// every type-1 and type-2 area of AREA.DAT in the slot's directory. 1 when
// AREA.DAT was found and carries its signature; 0 when there is none (or it
// is not one): the list is then empty and no lastread file is the pack's.
int ListLastreadFiles(const RecordFile& user_file, std::vector<LastreadFile>& files);

// Where the backup of a lastread file is kept, beside it: LASTREAD.BAK for
// LASTREAD.BBS, "name.SQB" for a Squish "name.SQL".
std::string LastreadBackupPath(const std::string& lastread_path);

// Writes zero into the entry of each lastread number in every listed file
// (ListLastreadFiles). Reports nothing; a file that cannot be opened is
// skipped.
void ClearLastreadEntries(std::span<const LastreadFile> files,
                          std::span<const std::uint16_t> numbers);
// The same walk and clearing in one: AREA.DAT of the slot's directory.
void ClearLastreadEntries(const RecordFile& user_file, std::span<const std::uint16_t> numbers);
