// The backup copies of a file: the newest written whole, flushed and renamed
// into place, the older generations moved on by one rename each.
#pragma once

#include <string>

inline constexpr char kUserBackupName[] = "USER.BAK";
// Copies kept: the backup itself (generation 0) and four older ones.
inline constexpr int kBackupGenerations = 5;

// The path of a generation of a backup: 0 is the backup itself; 1 to 4 are
// the older ones, named with the digit in place of the extension's last
// letters ("USER.BAK": "USER.BK1" to "USER.BK4"; another name gets ".BK1"...).
std::string BackupGenerationPath(const std::string& backup_path, int generation);

// Takes a new backup of the file at `backup_path`. The copy is written whole
// beside it under a work name and flushed to disk; then the generations move
// on (4 is dropped, 3 becomes 4, ... the backup itself becomes 1, each by one
// rename), the copy is renamed to `backup_path` and the directory flushed.
// Every generation gets the source file's permissions (and its owner where
// allowed). 1 when the new copy is in place. 0 when it is not: the work file
// is removed, and when the copy itself could not be written every generation
// is left as it was (a rename that fails stops the moving there, so no
// generation overwrites one that was not moved on).
int WriteBackupCopy(const std::string& source_path, const std::string& backup_path);
