// The tracer of the crash tests, over ptrace: every system call of the child
// stops it twice (entry and exit); at the entry of the chosen write-type call
// the session is killed before the call runs.
#include "support/crash_harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <set>

namespace testsupport {
namespace {

// System calls that change a file or the file system.
const std::set<long>& WriteTypeCalls() {
    static const std::set<long> calls = {
        SYS_write,     SYS_pwrite64,        SYS_writev,    SYS_pwritev,   SYS_pwritev2,
        SYS_sendfile,  SYS_copy_file_range, SYS_splice,    SYS_ftruncate, SYS_truncate,
        SYS_fallocate, SYS_renameat,        SYS_renameat2, SYS_unlinkat,  SYS_mkdirat,
        SYS_linkat,    SYS_symlinkat,       SYS_fsync,     SYS_fdatasync, SYS_sync_file_range,
        SYS_fchmod,    SYS_fchmodat,        SYS_fchown,    SYS_fchownat,
#ifdef SYS_rename
        SYS_rename,    SYS_unlink,          SYS_rmdir,     SYS_mkdir,     SYS_link,
        SYS_symlink,   SYS_chmod,           SYS_chown,     SYS_lchown,    SYS_creat,
#endif
    };
    return calls;
}

// An open changes the file system only when it creates or truncates.
bool IsWriteType(const __ptrace_syscall_info& info) {
    const long nr = static_cast<long>(info.entry.nr);
    const auto changes = [](unsigned long long flags) {
        return (flags & (O_CREAT | O_TRUNC)) != 0;
    };
#ifdef SYS_open
    if (nr == SYS_open) return changes(info.entry.args[1]);
#endif
    if (nr == SYS_openat) return changes(info.entry.args[2]);
    return WriteTypeCalls().count(nr) != 0;
}

constexpr int kOptions = PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACECLONE |
                         PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK | PTRACE_O_TRACEEXEC;

[[noreturn]] void StartChild(const std::string& program, const std::vector<std::string>& args,
                             const std::filesystem::path& working_dir,
                             const std::filesystem::path& err_path) {
    const int null_in = open("/dev/null", O_RDONLY);
    const int null_out = open("/dev/null", O_WRONLY);
    const int err =
        err_path.empty() ? null_out : open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (null_in < 0 || null_out < 0 || err < 0) _exit(127);
    setsid();
    dup2(null_in, 0);
    dup2(null_out, 1);
    dup2(err, 2);
    if (!working_dir.empty() && chdir(working_dir.c_str()) != 0) _exit(127);
    // The leak checker of a sanitizer build stops the process with a tracer
    // of its own, which cannot attach to a traced process.
    const char* asan = getenv("ASAN_OPTIONS");
    const std::string options = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
    raise(SIGSTOP);
    execv(program.c_str(), argv.data());
    _exit(127);
}

}  // namespace

bool WriteCallTracingAvailable() {
    const TracedRun run = RunTraced("/bin/true", {}, {});
    return run.exit_code == 0;
}

namespace {

// What a traced run does at the chosen call: kill the session, or send a
// signal and go on.
struct AtCall {
    long at = 0;
    int signal = SIGKILL;
    std::filesystem::path err_path;
    long only_call = -1;  // the system call counted, or -1: the write-type ones
};

TracedRun Trace(const std::string& program, const std::vector<std::string>& args,
                const std::filesystem::path& working_dir, const AtCall& at_call) {
    const long kill_at = at_call.at;
    TracedRun run;
    const pid_t child = fork();
    if (child < 0) return run;
    if (child == 0) StartChild(program, args, working_dir, at_call.err_path);

    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return run;
    if (ptrace(PTRACE_SETOPTIONS, child, nullptr, kOptions) != 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return run;
    }
    ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);
    for (;;) {
        const pid_t tid = waitpid(-1, &status, __WALL);
        if (tid < 0) {
            if (errno == EINTR) continue;
            break;  // no traced process left
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (tid == child && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
            if (tid == child && WIFSIGNALED(status)) run.term_signal = WTERMSIG(status);
            continue;
        }
        if (!WIFSTOPPED(status)) continue;
        const int sig = WSTOPSIG(status);
        int deliver = 0;
        if (sig == (SIGTRAP | 0x80)) {
            __ptrace_syscall_info info{};
            const long got = ptrace(PTRACE_GET_SYSCALL_INFO, tid, sizeof info, &info);
            const auto counted = [&] {
                return at_call.only_call < 0
                           ? IsWriteType(info)
                           : static_cast<long>(info.entry.nr) == at_call.only_call;
            };
            if (got > 0 && info.op == PTRACE_SYSCALL_INFO_ENTRY && counted() &&
                ++run.write_calls == kill_at) {
                if (at_call.signal != SIGKILL) {
                    // Pending as the call goes on; delivered when it returns.
                    kill(child, at_call.signal);
                } else {
                    run.killed = true;
                    kill(-child, SIGKILL);
                    kill(child, SIGKILL);
                    continue;  // left stopped: the kill ends it there
                }
            }
        } else if (sig != SIGTRAP && sig != SIGSTOP) {
            deliver = sig;  // a signal of the program's own
        }
        ptrace(PTRACE_SYSCALL, tid, nullptr, deliver);
    }
    return run;
}

}  // namespace

TracedRun RunTraced(const std::string& program, const std::vector<std::string>& args,
                    const std::filesystem::path& working_dir, long kill_at) {
    return Trace(program, args, working_dir, {kill_at, SIGKILL, {}});
}

TracedRun RunSignalledAt(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& working_dir, long at, int signal,
                         const std::filesystem::path& err_path) {
    return Trace(program, args, working_dir, {at, signal, err_path});
}

TracedRun RunSignalledAtCall(const std::string& program, const std::vector<std::string>& args,
                             const std::filesystem::path& working_dir, long call, long at,
                             int signal, const std::filesystem::path& err_path) {
    return Trace(program, args, working_dir, {at, signal, err_path, call});
}

long KillAtEveryWriteCall(const std::string& program, const std::vector<std::string>& args,
                          const std::filesystem::path& working_dir,
                          const std::function<void()>& prepare,
                          const std::function<void(long n)>& after_kill) {
    prepare();
    const TracedRun whole = RunTraced(program, args, working_dir);
    if (whole.exit_code != 0) return 0;
    for (long n = 1; n <= whole.write_calls; ++n) {
        prepare();
        RunTraced(program, args, working_dir, n);
        after_kill(n);
    }
    return whole.write_calls;
}

}  // namespace testsupport
