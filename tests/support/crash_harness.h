// Crash tests: a program run as a traced child process that is killed
// (SIGKILL) on entering its n-th write-type system call, so that the test can
// look at the files it left, for every n from the first call to the last.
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

// Counts the calls of an undisturbed run (after prepare()), then for every n
// from 1 to that count: prepare(), a run killed at call n, after_kill(n).
// Returns the count (0 when the undisturbed run did not end with code 0).
long KillAtEveryWriteCall(const std::string& program, const std::vector<std::string>& args,
                          const std::filesystem::path& working_dir,
                          const std::function<void()>& prepare,
                          const std::function<void(long n)>& after_kill);

}  // namespace testsupport
