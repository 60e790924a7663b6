// Who is on line now: the board keeps an ACTIVExx.BBS file in the user-file
// directory for every task that runs (xx the task number in hexadecimal) and
// the record of that task's caller in its LASTUSER file (LASTUSER.BBS for
// task 0, LASTUSxx.BBS otherwise).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "userbase/user_record.h"

struct CallerOnLine {
    int task = 0;
    std::string name;
    std::uint16_t lastread_number = 0;
};

// The callers of the tasks whose ACTIVE file exists in the directory (names
// found ignoring case) and whose LASTUSER file holds a record. One directory
// search, and one small read per active task; nothing else when no task runs.
std::vector<CallerOnLine> CallersOnLine(const std::string& directory);
// Whether the user is one of them (same name and lastread number).
bool IsOnLine(const std::vector<CallerOnLine>& callers, const UserRecord& user);
// The LASTUSER file of a task: "LASTUSER.BBS" for task 0, else "LASTUS%02x.BBS".
std::string LastUserFileName(int task);
