// The scripted backend for tests: a queue of keys (with type-ahead keys,
// pauses and checks), a virtual clock that advances while the program waits,
// the tones sounded, and the last screen shown as UTF-8 rows and attributes.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal.h"

namespace console {

struct ToneRecord {
    int frequency = 0;
    int duration_ms = 0;
    long start_ms = 0;  // virtual clock when it started
    friend bool operator==(const ToneRecord&, const ToneRecord&) = default;
};

class ScriptedTerminal : public Terminal {
  public:
    // The clock starts at 12:00:00.00 of a day.
    ScriptedTerminal();

    // --- The script, consumed in order.
    // Keys the program will read.
    void PushKey(Key key);
    void PushKeys(std::initializer_list<Key> keys);
    // Each byte of the text as the key KeyForChar gives.
    void PushText(std::string_view text);
    // A key already typed before the program asks: FlushInput discards it.
    void PushTypeAhead(Key key);
    // The next key arrives only after this much virtual time from the moment
    // the program first waits for it (KeyWaiting is false until then; a
    // blocking read advances the clock to it).
    void PushDelay(int milliseconds);
    // Runs when the program reaches this point of the script (at a key read or
    // KeyWaiting), after the screen was shown: a test looks at the screen here.
    void PushCheck(std::function<void()> check);
    // Keys (not pauses or checks) still queued.
    int PendingKeys() const;

    // A blocking read with nothing left in the script calls this; its key is
    // returned. The default prints the screen to stderr and aborts the
    // process, which fails the running test instead of hanging it.
    void SetEmptyQueueHandler(std::function<Key()> handler) { on_empty_ = std::move(handler); }

    // --- The virtual clock (milliseconds since its start).
    long NowMs() const { return now_ms_; }
    void AdvanceClock(int milliseconds) { now_ms_ += milliseconds; }
    // Sets the time of day the clock shows now.
    void SetTimeOfDay(long hundredths);

    // --- What the program did.
    const std::vector<ToneRecord>& Tones() const { return tones_; }
    void ClearTones() { tones_.clear(); }
    // The screen as last shown (Present), and its rows as UTF-8 text.
    const Screen& Shown() const { return shown_; }
    std::string RowText(int row) const { return shown_.RowText(row); }
    Attr AttrAt(int row, int col) const { return shown_.AttrAt(row, col); }
    std::uint8_t CharAt(int row, int col) const { return shown_.CharAt(row, col); }
    // Rows top..bottom joined by '\n', for failure messages.
    std::string Dump(int top = 0, int bottom = kScreenRows - 1) const;
    int PresentCount() const { return presents_; }
    int FlushCount() const { return flushes_; }
    void SetColours(bool colours) { colours_ = colours; }

    // --- Terminal.
    void Present(const Screen& screen) override;
    Key ReadKey() override;
    bool KeyWaiting() override;
    void FlushInput() override;
    void Sleep(int milliseconds) override { now_ms_ += milliseconds; }
    long Hundredths() override;
    void Tone(int frequency, int duration_ms) override;
    bool HasColours() const override { return colours_; }

  private:
    struct Entry {
        enum Kind { kKey, kDelay, kCheck } kind = kKey;
        Key key = kNoKey;
        bool ahead = false;
        int delay_ms = 0;
        long due_ms = -1;  // set when the program first waits on a delay
        std::function<void()> check;
    };
    // Runs checks and settles due delays at the head; true when a key is next
    // and has arrived. With `block`, waits out a delay by advancing the clock.
    bool Settle(bool block);

    std::deque<Entry> script_;
    std::function<Key()> on_empty_;
    Screen shown_;
    std::vector<ToneRecord> tones_;
    long now_ms_ = 0;
    long day_offset_hundredths_ = 0;
    int presents_ = 0;
    int flushes_ = 0;
    bool colours_ = true;
};

}  // namespace console
