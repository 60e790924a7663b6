// What the signal and run lock tests share: another process that holds a
// base's run lock until the test lets it go, and a text file read whole.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "operations/run_guard.h"

namespace signaltest {

// A child process holding the run lock of the user directory as `program`
// with the run id; killed when the holder goes. pid() is -1 when it failed.
class LockHoldingProcess {
  public:
    LockHoldingProcess(const std::string& user_dir, const std::string& program,
                       const std::string& run) {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            RunLock lock;
            if (lock.Take(user_dir, user_dir + "USER.BBS", program, std::chrono::seconds(0)) !=
                RunLock::kHeld)
                _exit(1);
            lock.SetRun(run);
            if (write(ready[1], "x", 1) != 1) _exit(1);
            pause();
            _exit(0);
        }
        char c = 0;
        if (pid_ < 0 || read(ready[0], &c, 1) != 1) Stop();
        close(ready[0]);
        close(ready[1]);
    }
    ~LockHoldingProcess() { Stop(); }
    LockHoldingProcess(const LockHoldingProcess&) = delete;
    LockHoldingProcess& operator=(const LockHoldingProcess&) = delete;

    pid_t pid() const { return pid_; }
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
};

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace signaltest
