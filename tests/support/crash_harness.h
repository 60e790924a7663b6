// Crash tests: a program run as a traced child process that is killed
// (SIGKILL) on entering its n-th write-type system call, so that the test can
// look at the files it left, for every n from the first call to the last; or
// sent another signal there and let run on.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

struct TracedRun {
    bool killed = false;   // killed at the chosen call (it never happened)
    int exit_code = -1;    // when it ended by itself
    long write_calls = 0;  // write-type calls entered (the one killed at included)
    int term_signal = 0;   // the signal that ended it, when one did
};

// Whether this system lets a test trace its child processes; crash tests
// skip with a message where it does not.
bool WriteCallTracingAvailable();

// Runs the program with the arguments in the working directory, in a session
// of its own with standard input from /dev/null and its output discarded,
// counting the write-type system calls of it and of every process and thread
// it starts (writes, truncation, creation, renames, removals, links, flushes
// to disk, changes of permissions or owner). With kill_at > 0 the whole
// session is killed when the kill_at-th such call is entered.
TracedRun RunTraced(const std::string& program, const std::vector<std::string>& args,
                    const std::filesystem::path& working_dir, long kill_at = 0);

// The same run, with `signal` sent to the program (not a kill) as it enters
// its at-th write-type call, and then let run on to its end; its standard
// error goes to `err_path`.
TracedRun RunSignalledAt(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& working_dir, long at, int signal,
                         const std::filesystem::path& err_path);

// The same, with the signal sent as the program enters the at-th call of the
// one system call `call` (SYS_pread64, say) in place of a write-type one: for
// a step that writes nothing. write_calls then counts the calls of `call`.
TracedRun RunSignalledAtCall(const std::string& program, const std::vector<std::string>& args,
                             const std::filesystem::path& working_dir, long call, long at,
                             int signal, const std::filesystem::path& err_path);

// Counts the calls of an undisturbed run (after prepare()), then for every n
// from 1 to that count: prepare(), a run killed at call n, after_kill(n).
// Returns the count (0 when the undisturbed run did not end with code 0).
long KillAtEveryWriteCall(const std::string& program, const std::vector<std::string>& args,
                          const std::filesystem::path& working_dir,
                          const std::function<void()>& prepare,
                          const std::function<void(long n)>& after_kill);

}  // namespace testsupport
