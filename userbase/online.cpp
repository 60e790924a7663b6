// The callers on line, from the board's ACTIVE and LASTUSER files.
#include "userbase/online.h"

#include <cstdio>

#include "userbase/shared_file.h"

namespace {

constexpr char kActivePattern[] = "ACTIVE*.BBS";
constexpr std::size_t kActivePrefix = 6;  // "ACTIVE"

// The task of an ACTIVE file name: two hexadecimal digits before ".BBS".
int TaskOfActiveName(const std::string& name) {
    if (name.size() != kActivePrefix + 2 + 4) return -1;
    int task = 0;
    for (std::size_t i = kActivePrefix; i < kActivePrefix + 2; ++i) {
        const char c = name[i];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return -1;
        task = task * 16 + digit;
    }
    return task;
}

}  // namespace

std::string LastUserFileName(int task) {
    if (task == 0) return "LASTUSER.BBS";
    char name[16];
    std::snprintf(name, sizeof name, "LASTUS%02x.BBS", static_cast<unsigned>(task) & 0xFFu);
    return name;
}

std::vector<CallerOnLine> CallersOnLine(const std::string& directory) {
    std::vector<CallerOnLine> callers;
    FileSearch search;
    FindEntry entry;
    for (int found = search.FindFirst(directory + kActivePattern, 0, entry); found == 0;
         found = search.FindNext(entry)) {
        const int task = TaskOfActiveName(entry.name);
        if (task < 0) continue;
        FilePtr last = SharedOpen(directory + LastUserFileName(task), "rb");
        if (!last) continue;
        UserRecord user{};
        if (std::fread(&user, 1, offsetof(UserRecord, lastread_number) + 2, last.get()) !=
            offsetof(UserRecord, lastread_number) + 2)
            continue;
        user.name[sizeof user.name - 1] = '\0';
        callers.push_back({task, std::string(FieldText(user.name)), user.lastread_number});
    }
    return callers;
}

bool IsOnLine(const std::vector<CallerOnLine>& callers, const UserRecord& user) {
    for (const CallerOnLine& c : callers)
        if (c.lastread_number == user.lastread_number && c.name == FieldText(user.name))
            return true;
    return false;
}
