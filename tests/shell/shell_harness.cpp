// Fixture builders of the shell tests.
#include "shell_harness.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/temp_dir.h"

namespace shelltest {

std::string Cells(const console::Screen& screen, int row, int col, int n) {
    std::string out;
    for (int c = col; c < col + n; ++c) out += static_cast<char>(screen.CharAt(row, c));
    return out;
}

bool SameCells(const console::Screen& a, const console::Screen& b) {
    // Stops at the first difference. The cursor is not looked at, so a test that cares about it
    // compares it separately.
    for (int r = 0; r < console::kScreenRows; ++r) {
        for (int c = 0; c < console::kScreenCols; ++c) {
            if (!(a.Get(r, c) == b.Get(r, c))) return false;
        }
    }
    return true;
}

ChildResult RunInChild(const std::function<void()>& body) {
    testsupport::TempDir capture;
    const std::string out_path = (capture / "out").string();
    const std::string err_path = (capture / "err").string();
    // Empties the buffers before the fork; otherwise the child would inherit pending output and
    // write it a second time.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // 127 tells a failed redirection apart from the exit codes of the editor.
        if (!std::freopen(out_path.c_str(), "w", stdout) ||
            !std::freopen(err_path.c_str(), "w", stderr))
            _exit(127);
        body();
        std::fflush(nullptr);
        _exit(126);  // the editor always ends the process itself
    }
    ChildResult result;
    int status = 0;
    // A signal can interrupt the wait, so it is repeated until the child's status is there.
    while (waitpid(pid, &status, 0) < 0) {
    }
    // A child killed by a signal leaves the code at -1.
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    result.out = testsupport::ReadFileText(out_path);
    result.err = testsupport::ReadFileText(err_path);
    return result;
}

std::vector<unsigned char> UserFile(int count) {
    // Zeroed first, so record i starts at i * kUserRecordSize and the fields not set below stay
    // zero.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(count) * kUserRecordSize, 0);
    for (int i = 0; i < count; ++i) {
        UserRecord user{};
        SetField(user.name, "User " + std::to_string(i));
        user.length_code = LengthCodeFor(kUserRecordSize);
        std::memcpy(bytes.data() + static_cast<std::size_t>(i) * kUserRecordSize, &user,
                    sizeof user);
    }
    return bytes;
}

}  // namespace shelltest
