// Who is on line now: the board keeps an ACTIVExx.BBS file in the user-file
// directory for every task that runs (xx the task number in hexadecimal) and
// the record of that task's caller in its LASTUSER file (LASTUSER.BBS for
// task 0, LASTUSxx.BBS otherwise).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "userbase/user_record.h"

// Whether any normal file matching ACTIVE*.BBS (any case) is in the
// directory: some task of the board is running.
bool BoardTaskActive(const std::string& directory);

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
// The callers on line as a screen asks for them each time it shows a user:
// the directory is listed again only when it changed (one stat otherwise),
// the LASTUSER record of each active task is read each time.
class OnLineWatch {
  public:
    std::vector<CallerOnLine> Callers(const std::string& directory);

  private:
    std::string directory_;
    bool listed_ = false;
    long long seconds_ = 0, nanoseconds_ = 0;  // the directory's change time when listed
    std::vector<int> tasks_;                   // tasks with an ACTIVE file then
};

// The LASTUSER file of a task: "LASTUSER.BBS" for task 0, else "LASTUS%02x.BBS".
std::string LastUserFileName(int task);
