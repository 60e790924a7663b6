// The terminal backend over ncursesw: shows the 80 x 25 screen at the
// terminal's top-left in colour, translates terminal keys to PC codes, sounds
// tones, and puts the terminal back on every way out (signals included).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "console/terminal.h"

namespace console {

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
    // terminal cannot be used. Only one may exist at a time.
    static std::unique_ptr<CursesTerminal> Open(const CursesOptions& options = {});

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

}  // namespace console
