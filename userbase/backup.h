// The backup copies of a file: the newest written whole, flushed and renamed
// into place, the older generations moved on by one rename each.
#pragma once

#include <string>

inline constexpr char kUserBackupName[] = "USER.BAK";
// Copies kept unless a setting says otherwise: the backup itself
// (generation 0) and four older ones.
inline constexpr int kBackupGenerations = 5;
// The most generations a setting may ask for (two digits in the name).
inline constexpr int kMaxBackupGenerations = 99;

// The generations a setting asks for: 0 (not set) reads as the default,
// anything else is kept between 1 and kMaxBackupGenerations.
int BackupGenerationsFrom(long setting);

// The path of a generation of a backup: 0 is the backup itself; 1 on are the
// older ones, named with the generation number after the first and last
// letters of a three-letter extension ("USER.BAK": "USER.BK1" to "USER.BK4",
// "base.SQB": "base.SB1"); another name gets ".BK1"...
std::string BackupGenerationPath(const std::string& backup_path, int generation);

// 1 when both files exist and hold the same bytes (the first found ignoring
// case): a backup of the first would take no copy.
int FilesEqual(const std::string& a, const std::string& b);

// The work name under which a new copy is written before it is renamed into
// place; one left by a run that was killed is removed by the next backup.
std::string BackupWorkPath(const std::string& backup_path);

// Takes a new backup of the file at `backup_path`, keeping `generations`
// copies. A work file left by an interrupted run is removed first. When the
// file equals the newest backup byte for byte no copy is taken (nothing
// moves) and 1 is returned. Otherwise the copy is written whole beside it
// under the work name and flushed to disk; then the generations move on (the
// last kept one is dropped, each by one rename), any older generation beyond
// `generations` is removed, the copy is renamed to `backup_path` and the
// directory flushed. Every generation gets the source file's permissions (and
// its owner where allowed). 1 when the new copy is in place (or was not
// needed). 0 when it is not: the work file is removed, and when the copy
// itself could not be written every generation is left as it was (a rename
// that fails stops the moving there, so no generation overwrites one that was
// not moved on).
int WriteBackupCopy(const std::string& source_path, const std::string& backup_path,
                    int generations = kBackupGenerations);
