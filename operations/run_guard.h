// What keeps an applied run whole when nobody watches it: the stop signals
// (SIGINT, SIGTERM, SIGHUP) caught as a flag for the length of a write phase,
// and the run lock on a user base that lets one applied run write at a time.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

// The exit status of a run that a signal stopped part-way.
inline constexpr int kStoppedExitStatus = 7;
// How long an applied run waits for another one's run lock by default.
inline constexpr int kRunLockWaitSeconds = 10;
// The lock file in the journal directory.
inline constexpr std::string_view kRunLockName = "RUN.LCK";

// While one lives, SIGINT, SIGTERM and SIGHUP only set a flag that the write
// loops look at after each record (or block); the actions in force before
// (the terminal backend's, or the default) are put back when it goes. A
// signal ignored by whoever started the program (nohup) stays ignored. One
// made inside another keeps the flag the outer one set.
class StopSignals {
  public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
};

// Whether a stop signal came since the outermost StopSignals in force was made.
bool StopRequested();
// The signal that asked to stop, or 0.
int StopSignal();
// "SIGINT", "SIGTERM", "SIGHUP" (or "signal N").
std::string StopSignalName(int signal);

// Who holds a user base's run lock, as its lock file says.
struct RunLockHolder {
    std::string program;
    long pid = 0;
    std::string run;  // the journal run id, once the holder has one
};

// The run lock: an fcntl write lock on TARVO.JNL/RUN.LCK, which holds the
// holder's program, process id and run id, and which the holder removes as
// it lets go. The lock goes with the process, so a run killed outright
// leaves no lock behind (only the file, which the next run takes over).
class RunLock {
  public:
    enum Result { kHeld, kBusy, kNoLockFile };

    RunLock() = default;
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    // Takes the lock of the user directory (ending in '/' or empty), trying
    // again until `wait` has passed. kHeld when it is ours; kBusy when
    // another run kept it (holder() says which); kNoLockFile when the lock
    // file cannot be made (a directory the run could not journal in either).
    Result Take(const std::string& user_dir, const std::string& user_file_path,
                std::string_view program, std::chrono::milliseconds wait);
    // Writes the journal run id into the lock file, for a run that waits.
    void SetRun(std::string_view id);
    void Release();

    bool held() const { return fd_ >= 0; }
    const RunLockHolder& holder() const { return holder_; }

  private:
    void WriteHolder();

    int fd_ = -1;
    std::string path_;
    bool made_directory_ = false;
    RunLockHolder holder_;
};

// "tarvoq run 20270103-182233-1a2b (process 4242)" for a refusal.
std::string RunLockHolderText(const RunLockHolder& holder);
