// Dropping root in a child process for the tests of access-dependent rules.
#include "support/unprivileged.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// Runs work under an ordinary user's ids in a forked child and brings its text back through a
// pipe. RunAs has the child switch ids with BecomeIdentity before the work starts, so the parent
// keeps its own rights. The child's exit status decides whether the collected text is returned.
std::optional<Identity> UnprivilegedIdentity() {
    if (::geteuid() != 0) return Identity{::geteuid(), ::getegid()};
    const struct passwd* pw = ::getpwnam("nobody");
    if (pw == nullptr || pw->pw_uid == 0) return std::nullopt;
    return Identity{pw->pw_uid, pw->pw_gid};
}

bool BecomeIdentity(const Identity& identity) {
    if (::geteuid() == identity.uid) return true;
    // The user id goes last, since giving up root also gives up the right to change the groups.
    return ::setgroups(0, nullptr) == 0 && ::setgid(identity.gid) == 0 &&
           ::setuid(identity.uid) == 0;
}

std::optional<std::string> RunAs(const Identity& identity,
                                 const std::function<std::string()>& work) {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        ::close(fds[0]);
        if (!BecomeIdentity(identity)) _exit(2);
        const std::string text = work();
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0) _exit(3);
            done += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[512];
    // Reads to end of file before waiting: a child with more text than the pipe holds would
    // otherwise block in write and never exit.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

}  // namespace testsupport
