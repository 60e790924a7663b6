// The callers on line, from the board's ACTIVE and LASTUSER files.
#include "userbase/online.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>

#include "userbase/shared_file.h"

namespace {

constexpr char kActivePattern[] = "ACTIVE*.BBS";
constexpr std::size_t kActivePrefix = 6;  // "ACTIVE"
constexpr long long kSettledSeconds = 2;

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

bool BoardTaskActive(const std::string& directory) {
    FileSearch search;
    FindEntry entry;
    return search.FindFirst(directory + kActivePattern, 0, entry) == 0;
}

std::string LastUserFileName(int task) {
    if (task == 0) return "LASTUSER.BBS";
    char name[16];
    std::snprintf(name, sizeof name, "LASTUS%02x.BBS", static_cast<unsigned>(task) & 0xFFu);
    return name;
}

// The tasks whose ACTIVE file is in the directory.
std::vector<int> ActiveTasks(const std::string& directory) {
    std::vector<int> tasks;
    FileSearch search;
    FindEntry entry;
    for (int found = search.FindFirst(directory + kActivePattern, 0, entry); found == 0;
         found = search.FindNext(entry)) {
        const int task = TaskOfActiveName(entry.name);
        if (task >= 0) tasks.push_back(task);
    }
    return tasks;
}

// The callers in the LASTUSER files of the tasks.
std::vector<CallerOnLine> CallersOf(const std::string& directory, const std::vector<int>& tasks) {
    constexpr std::size_t kNeeded = offsetof(UserRecord, lastread_number) + 2;
    std::vector<CallerOnLine> callers;
    for (int task : tasks) {
        FilePtr last = SharedOpen(directory + LastUserFileName(task), "rb");
        if (!last) continue;
        UserRecord user{};
        if (std::fread(&user, 1, kNeeded, last.get()) != kNeeded) continue;
        user.name[sizeof user.name - 1] = '\0';
        callers.push_back({task, std::string(FieldText(user.name)), user.lastread_number});
    }
    return callers;
}

std::vector<CallerOnLine> CallersOnLine(const std::string& directory) {
    return CallersOf(directory, ActiveTasks(directory));
}

std::vector<CallerOnLine> OnLineWatch::Callers(const std::string& directory) {
    struct stat st {};
    const std::string dir = directory.empty() ? std::string(".") : directory;
    if (::stat(dir.c_str(), &st) != 0) {
        listed_ = false;
        return {};
    }
    const long long seconds = st.st_mtim.tv_sec, nanoseconds = st.st_mtim.tv_nsec;
    const bool same =
        listed_ && directory == directory_ && seconds == seconds_ && nanoseconds == nanoseconds_;
    // A change time is kept in coarse steps: a file made just after a listing
    // can leave it as it was, so a directory changed in the last seconds is
    // listed again each time.
    const bool settled = seconds + kSettledSeconds <= static_cast<long long>(std::time(nullptr));
    if (!same || !settled) {
        tasks_ = ActiveTasks(directory);
        directory_ = directory;
        seconds_ = seconds;
        nanoseconds_ = nanoseconds;
        listed_ = true;
    }
    if (tasks_.empty()) return {};
    return CallersOf(directory, tasks_);
}

bool IsOnLine(const std::vector<CallerOnLine>& callers, const UserRecord& user) {
    for (const CallerOnLine& c : callers)
        if (c.lastread_number == user.lastread_number && c.name == FieldText(user.name))
            return true;
    return false;
}
