// The backend of a run with no terminal at all (a scheduled job): the screen
// model is kept but shown nowhere, no key ever arrives, and waits and tones
// take no time; the clock moves on by what they would have taken.
#pragma once

#include "console/terminal.h"

namespace console {

class NullTerminal : public Terminal {
  public:
    // The clock starts at the real time of day.
    NullTerminal();

    void Present(const Screen&) override {}
    // Esc: the answer that declines or leaves whatever asks.
    Key ReadKey() override { return kEsc; }
    bool KeyWaiting() override { return false; }
    void FlushInput() override {}
    void Sleep(int milliseconds) override { elapsed_ms_ += milliseconds; }
    long Hundredths() override;
    void Tone(int, int duration_ms) override { elapsed_ms_ += duration_ms; }
    bool HasColours() const override { return true; }

  private:
    long start_hundredths_ = 0;
    long elapsed_ms_ = 0;
};

}  // namespace console
