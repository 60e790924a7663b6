// The terminal backend over ncursesw: shows the 80 x 25 screen at the
// terminal's top-left in colour, translates terminal keys to PC codes, sounds
// tones, and puts the terminal back on every way out (signals included).
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "console/terminal.h"

namespace console {

// Why a terminal cannot be used.
enum class TerminalProblem {
    kNone,
    kNoType,              // TERM is unset or empty (and no type was given)
    kUnknownType,         // terminfo has no description of the type
    kNoCursorAddressing,  // the type cannot place the cursor (dumb, a printer)
    kAlreadyOpen,         // this process shows a backend already
};

struct CursesOptions {
    // Streams of the terminal; null means the process's terminal
    // (standard output and standard input).
    std::FILE* out = nullptr;
    std::FILE* in = nullptr;
    // Terminal type; empty means $TERM.
    std::string term;
    // Catch SIGINT, SIGTERM, SIGHUP and crash signals to restore the terminal
    // before the process ends (only one backend at a time can do this).
    bool handle_signals = true;
};

class CursesTerminal : public Terminal {
  public:
    ~CursesTerminal() override;
    CursesTerminal(const CursesTerminal&) = delete;
    CursesTerminal& operator=(const CursesTerminal&) = delete;

    // Starts curses mode (a UTF-8 locale is set up first); null when the
    // terminal cannot be used, with the cause in `problem` when given. Only
    // one may exist at a time.
    static std::unique_ptr<CursesTerminal> Open(const CursesOptions& options = {},
                                                TerminalProblem* problem = nullptr);

    // Leaves curses mode and puts the terminal back (also done by the
    // destructor, at exit and on the caught signals). Idempotent.
    void Restore();

    // Bytes written to the output stream so far (counted when the backend
    // was opened on its own `out` stream; 0 otherwise).
    long BytesWritten() const;
    // Forgets what the terminal shows so that the next Present repaints all.
    void Invalidate();

    void Present(const Screen& screen) override;
    Key ReadKey() override;
    bool KeyWaiting() override;
    void FlushInput() override;
    void Sleep(int milliseconds) override;
    long Hundredths() override;
    void Tone(int frequency, int duration_ms) override;
    bool HasColours() const override;

    struct State;  // curses and terminal state, defined in the source

  private:
    explicit CursesTerminal(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// The terminal type that Open uses: the option's, else $TERM (may be empty).
std::string TerminalType(const CursesOptions& options);

// What to tell the user about a problem: its cause and the remedy, in one
// line without the program's name (for example "TERM is not set; set it to
// your terminal type (for example xterm-256color)").
std::string TerminalProblemText(TerminalProblem problem, std::string_view term);

// The line shown in place of the screen while the terminal has fewer than
// 80 columns or 25 rows, naming its size.
std::string TooSmallText(int width, int height);

}  // namespace console
