// tmux driving for the end-to-end tests.
#include "support/tmux_session.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace testsupport {

namespace {

constexpr auto kPoll = std::chrono::milliseconds(20);
constexpr auto kAfterLoneEsc = std::chrono::milliseconds(150);

// Only standard output is returned; the command's exit status is dropped, so a command that fails
// or cannot start gives whatever it printed, often an empty string.
std::string Output(const std::string& command) {
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

}  // namespace

bool HaveTmux() {
    return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

bool Eventually(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(kPoll);
    }
    // One last check after the deadline catches a condition that came true during the final sleep,
    // and means even a zero timeout tests the predicate once.
    return pred();
}

std::string ShellQuote(const std::string& text) {
    std::string out = "'";
    // A single quote cannot stand inside single quotes, so each one closes the quoting, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

TmuxSession::TmuxSession(const std::string& name, const std::string& working_dir,
                         const std::string& command) {
    static std::atomic<int> serial{0};
    // The process id keeps test processes running side by side apart, the serial the sessions
    // within one process.
    base_ = "tmux -L " + name + std::to_string(getpid()) + "_" + std::to_string(serial++) + " ";
    const std::string program =
        command.empty() ? "env LANG=C.UTF-8 PS1='$ ' sh" : "env LANG=C.UTF-8 " + command;
    // The program is quoted as a whole so that tmux gets it as one argument, spaces included.
    Run("new-session -d -x 80 -y 25 -c " + ShellQuote(working_dir) + " " + ShellQuote(program));
    // Asked while the server is up, since the destructor needs the path after the server is gone.
    socket_path_ = Run("display-message -p '#{socket_path}'");
    while (!socket_path_.empty() && socket_path_.back() == '\n') socket_path_.pop_back();
}

TmuxSession::~TmuxSession() {
    Run("kill-server");
    // The server leaves its socket behind; a test run leaves nothing.
    if (!socket_path_.empty()) std::remove(socket_path_.c_str());
}

std::string TmuxSession::Run(const std::string& arguments) {
    return Output(base_ + arguments + " 2>/dev/null");
}

void TmuxSession::Keys(const std::string& keys) {
    // The keys go unquoted, so "Down Down" sends two keys.
    Run("send-keys " + keys);
    if (keys == "Escape") std::this_thread::sleep_for(kAfterLoneEsc);
}

void TmuxSession::Type(const std::string& text) {
    // With -l the word Enter is typed as five letters, not pressed as a key.
    Run("send-keys -l " + ShellQuote(text));
}

void TmuxSession::Line(const std::string& text) {
    Type(text);
    Keys("Enter");
}

void TmuxSession::Resize(int cols, int rows) {
    Run("resize-window -x " + std::to_string(cols) + " -y " + std::to_string(rows));
}

std::string TmuxSession::Capture(bool escapes) {
    return Run(std::string("capture-pane -p") + (escapes ? " -e" : ""));
}

bool TmuxSession::WaitFor(const std::function<bool(const std::string&)>& pred, bool escapes,
                          std::chrono::milliseconds timeout) {
    // Each poll captures the pane afresh.
    return Eventually([&] { return pred(Capture(escapes)); }, timeout);
}

bool TmuxSession::WaitForText(const std::string& text, bool gone) {
    return WaitFor(
        [&](const std::string& s) { return (s.find(text) != std::string::npos) != gone; });
}

}  // namespace testsupport
