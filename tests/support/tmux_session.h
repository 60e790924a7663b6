// A program in a real terminal for end-to-end tests: one tmux server of its
// own per session, one 80 x 25 pane, keys sent by name, the pane read back as
// text (optionally with its colour escapes), and waits that poll the pane.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace testsupport {

bool HaveTmux();

// Quotes a text for the shell.
std::string ShellQuote(const std::string& text);

// Polls until the predicate holds (a file the program writes, say); false
// after the timeout.
bool Eventually(const std::function<bool()>& pred,
                std::chrono::milliseconds timeout = std::chrono::seconds(10));

class TmuxSession {
  public:
    // Starts the pane in `working_dir` running `command` (a shell when empty),
    // with LANG=C.UTF-8. `name` makes the server's socket name unique.
    TmuxSession(const std::string& name, const std::string& working_dir,
                const std::string& command = "");
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // Keys by tmux name ("Down", "M-x", "Enter"); a lone "Escape" is followed
    // by a pause so that the next key is not read as an Alt combination.
    void Keys(const std::string& keys);
    // Text typed literally.
    void Type(const std::string& text);
    // Text typed literally, then Enter.
    void Line(const std::string& text);
    void Resize(int cols, int rows);
    std::string Capture(bool escapes = false);
    // Polls the pane until the predicate holds; false after the timeout.
    bool WaitFor(const std::function<bool(const std::string&)>& pred, bool escapes = false,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Until the text shows (or, with `gone`, no longer shows).
    bool WaitForText(const std::string& text, bool gone = false);

  private:
    std::string Run(const std::string& arguments);

    std::string base_;
    std::string socket_path_;
};

}  // namespace testsupport
