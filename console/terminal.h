// The backend interface: what shows the Screen and supplies keys, time and
// tones. The terminal backend (ncursesw) and the scripted one (tests)
// implement it; nothing above the kit talks to a backend except to create it.
#pragma once

#include "console/keys.h"
#include "console/screen.h"

namespace console {

class Terminal {
  public:
    virtual ~Terminal() = default;

    // Shows the screen model and its cursor; only what changed since the last
    // call needs to be sent.
    virtual void Present(const Screen& screen) = 0;
    // Waits for a key and returns its PC code.
    virtual Key ReadKey() = 0;
    // True when a key can be read without waiting.
    virtual bool KeyWaiting() = 0;
    // Discards keys typed ahead.
    virtual void FlushInput() = 0;
    // Waits the given number of milliseconds.
    virtual void Sleep(int milliseconds) = 0;
    // Time of day in hundredths of a second since midnight (0..8639999).
    virtual long Hundredths() = 0;
    // Sounds a tone and returns when its duration has passed (frequency 0 is
    // a silent pause of the same length).
    virtual void Tone(int frequency, int duration_ms) = 0;
    // Whether the terminal shows colours (false: a monochrome display).
    virtual bool HasColours() const = 0;
};

}  // namespace console
