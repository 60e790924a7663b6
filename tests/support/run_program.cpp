// Child-process runner for the tests of the command-line programs.
#include "support/run_program.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "support/temp_dir.h"

namespace testsupport {

namespace {

std::vector<char*> Argv(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& working_dir, const Identity* identity) {
    TempDir capture;
    const std::string out_path = (capture / "stdout").string();
    const std::string err_path = (capture / "stderr").string();
    ProgramResult result;

    pid_t pid = fork();
    if (pid < 0) return result;
    if (pid == 0) {
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0) _exit(127);
        // A session of its own: the program has no controlling terminal, as
        // under a batch job, and cannot draw on the one running the tests.
        setsid();
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (identity != nullptr && !BecomeIdentity(*identity)) _exit(127);
        if (!working_dir.empty() && chdir(working_dir.c_str()) != 0) _exit(127);
        execv(program.c_str(), Argv(program, args).data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    result.out = ReadFileText(out_path);
    result.err = ReadFileText(err_path);
    return result;
}

ProgramResult RunProgramOnTerminal(const std::string& program, const std::vector<std::string>& args,
                                   const std::filesystem::path& working_dir) {
    TempDir capture;
    const std::string err_path = (capture / "stderr").string();
    ProgramResult result;
    struct winsize size {};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) return result;
    if (pid == 0) {
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0) _exit(127);
        dup2(err, 2);
        if (!working_dir.empty() && chdir(working_dir.c_str()) != 0) _exit(127);
        execv(program.c_str(), Argv(program, args).data());
        _exit(127);
    }
    // Everything the program sends to its terminal, until it closes it.
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        result.out.append(buffer, static_cast<std::size_t>(n));
    }
    close(master);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    result.err = ReadFileText(err_path);
    return result;
}

}  // namespace testsupport
