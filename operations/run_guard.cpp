// The stop signals caught as one flag around a write phase, and the run lock
// of a user base: an fcntl lock on the journal directory's lock file, waited
// for up to a limit, with the holder written into the file.
#include "operations/run_guard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "operations/journal.h"
#include "userbase/shared_file.h"

namespace {

constexpr std::array<int, 3> kStopSignals = {SIGINT, SIGTERM, SIGHUP};
constexpr auto kLockPoll = std::chrono::milliseconds(50);

// The one flag a handler may touch: the signal that came, or 0.
volatile std::sig_atomic_t g_stop_signal = 0;

void CatchStop(int signal) {
    g_stop_signal = signal;
}

// The actions saved by the StopSignals in force, one set a guard: a nested
// guard saves the outer one's handler and puts it back.
struct SavedActions {
    std::array<struct sigaction, kStopSignals.size()> actions{};
};
std::vector<SavedActions> g_saved;

}  // namespace

StopSignals::StopSignals() {
    // A guard inside another (a step of the batch run) keeps a signal the
    // outer one caught before it: the run is still to stop.
    if (g_saved.empty()) g_stop_signal = 0;
    SavedActions saved;
    struct sigaction catching {};
    catching.sa_handler = CatchStop;
    sigemptyset(&catching.sa_mask);
    catching.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        sigaction(kStopSignals[i], nullptr, &saved.actions[i]);
        if (saved.actions[i].sa_handler == SIG_IGN) continue;
        sigaction(kStopSignals[i], &catching, nullptr);
    }
    g_saved.push_back(saved);
}

StopSignals::~StopSignals() {
    const SavedActions saved = g_saved.back();
    g_saved.pop_back();
    for (std::size_t i = 0; i < kStopSignals.size(); ++i)
        sigaction(kStopSignals[i], &saved.actions[i], nullptr);
}

bool StopRequested() {
    return g_stop_signal != 0;
}

int StopSignal() {
    return g_stop_signal;
}

std::string StopSignalName(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "signal " + std::to_string(signal);
    }
}

namespace {

int TryLock(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_SETLK, &lock) == 0 ? 1 : 0;
}

RunLockHolder ReadHolder(int fd) {
    RunLockHolder holder;
    std::string text(512, '\0');
    const ssize_t n = ::pread(fd, text.data(), text.size(), 0);
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_object()) {
        holder.program = j.value("program", std::string());
        holder.pid = j.value("pid", 0L);
        holder.run = j.value("run", std::string());
    }
    // The lock itself names the process, whatever the file says.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK) holder.pid = lock.l_pid;
    return holder;
}

}  // namespace

RunLock::~RunLock() {
    Release();
}

RunLock::Result RunLock::Take(const std::string& user_dir, const std::string& user_file_path,
                              std::string_view program, std::chrono::milliseconds wait) {
    Release();
    const std::string dir = JournalDirectory(user_dir);
    const std::string path = dir + std::string(kRunLockName);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        struct stat st {};
        const bool had_dir = ::stat(dir.c_str(), &st) == 0;
        if (!EnsureJournalDirectory(user_dir, user_file_path)) return kNoLockFile;
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            // The holder before took the directory away as it left.
            if (errno == ENOENT) continue;
            return kNoLockFile;
        }
        if (TryLock(fd)) {
            // The holder before removes the file as it lets go: the lock
            // counts only on the file the name still stands for.
            struct stat mine {
            }, named{};
            if (::fstat(fd, &mine) == 0 && ::stat(path.c_str(), &named) == 0 &&
                mine.st_ino == named.st_ino && mine.st_dev == named.st_dev) {
                TakeOverAccess(fd, user_file_path);
                // A file left by a run killed outright names that run.
                if (mine.st_size > 0 && ::ftruncate(fd, 0) != 0) {
                }
                fd_ = fd;
                path_ = path;
                made_directory_ = !had_dir;
                holder_ = {std::string(program), static_cast<long>(::getpid()), {}};
                WriteHolder();
                return kHeld;
            }
            ::close(fd);
            continue;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            holder_ = ReadHolder(fd);
            ::close(fd);
            return kBusy;
        }
        ::close(fd);
        std::this_thread::sleep_for(kLockPoll);
    }
}

void RunLock::SetRun(std::string_view id) {
    if (fd_ < 0) return;
    holder_.run = std::string(id);
    WriteHolder();
}

void RunLock::WriteHolder() {
    const std::string text =
        nlohmann::json{{"program", holder_.program}, {"pid", holder_.pid}, {"run", holder_.run}}
            .dump() +
        "\n";
    // The text only grows (the run id comes later): no truncation needed.
    if (::pwrite(fd_, text.data(), text.size(), 0) < 0) return;
}

void RunLock::Release() {
    if (fd_ < 0) return;
    // The file goes while the lock is still ours, so that a run leaves
    // nothing behind; a run waiting on it opens the name again.
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
    // A journal directory the lock alone made goes too, when still empty.
    if (made_directory_) ::rmdir(path_.substr(0, path_.size() - kRunLockName.size()).c_str());
    made_directory_ = false;
}

std::string RunLockHolderText(const RunLockHolder& holder) {
    std::string text = holder.program.empty() ? std::string("another program") : holder.program;
    if (!holder.run.empty()) text += " run " + holder.run;
    if (holder.pid > 0) text += " (process " + std::to_string(holder.pid) + ")";
    return text;
}
