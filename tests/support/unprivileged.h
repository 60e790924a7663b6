// Running part of a test as an ordinary user. The tests run as root, to whom
// every directory is writable, so whatever depends on access rights is
// checked in a child process that has become the user "nobody".
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace testsupport {

struct Identity {
    uid_t uid;
    gid_t gid;
};

// The user to run as: nobody when the tests run as root, the process's own
// user when they do not (it has ordinary rights already); nullopt when root
// has no nobody to become. Tests that need it skip with a message then.
std::optional<Identity> UnprivilegedIdentity();

// Makes this process the user (groups, group, then user). False on failure.
bool BecomeIdentity(const Identity& identity);

// Runs `work` in a forked child as the user and gives the text it returned,
// or nullopt when the child could not become the user or did not finish.
std::optional<std::string> RunAs(const Identity& identity,
                                 const std::function<std::string()>& work);

}  // namespace testsupport
