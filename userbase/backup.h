// The copy of the user file taken before a bulk change (USER.BAK beside it).
#pragma once

#include <string>

inline constexpr char kUserBackupName[] = "USER.BAK";

// Copies the file whole to `backup_path`: written beside it under a work
// name, flushed to disk and renamed into place, replacing an earlier copy.
// 1 when the copy is in place; 0 when it is not (the work file is removed
// and an earlier copy is left as it was).
int WriteBackupCopy(const std::string& source_path, const std::string& backup_path);
