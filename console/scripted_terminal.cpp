// The scripted backend: replays a key script against a virtual clock and keeps
// what the program showed and sounded, for tests.
#include "console/scripted_terminal.h"

#include <cstdio>
#include <cstdlib>

namespace console {

namespace {
constexpr long kNoonHundredths = 12L * 3600 * 100;
constexpr long kDayHundredths = 24L * 3600 * 100;
}  // namespace

ScriptedTerminal::ScriptedTerminal() : day_offset_hundredths_(kNoonHundredths) {}

void ScriptedTerminal::PushKey(Key key) {
    Entry e;
    e.key = key;
    script_.push_back(std::move(e));
}

void ScriptedTerminal::PushKeys(std::initializer_list<Key> keys) {
    for (Key k : keys) PushKey(k);
}

void ScriptedTerminal::PushText(std::string_view text) {
    for (char c : text) PushKey(KeyForChar(c));
}

void ScriptedTerminal::PushTypeAhead(Key key) {
    Entry e;
    e.key = key;
    e.ahead = true;
    script_.push_back(e);
}

void ScriptedTerminal::PushDelay(int milliseconds) {
    Entry e;
    e.kind = Entry::kDelay;
    e.delay_ms = milliseconds;
    script_.push_back(e);
}

void ScriptedTerminal::PushCheck(std::function<void()> check) {
    Entry e;
    e.kind = Entry::kCheck;
    e.check = std::move(check);
    script_.push_back(std::move(e));
}

// Type-ahead keys count too, as do keys still held back behind a delay.
int ScriptedTerminal::PendingKeys() const {
    int n = 0;
    for (const Entry& e : script_) n += e.kind == Entry::kKey ? 1 : 0;
    return n;
}

void ScriptedTerminal::SetTimeOfDay(long hundredths) {
    long now = (now_ms_ / 10) % kDayHundredths;
    // The remainder can be negative, so a day is added before the second one. Setting 0 at 5000 ms
    // gives now = 500 and an offset of 8639500, which Hundredths adds back to reach 0.
    day_offset_hundredths_ =
        ((hundredths - now) % kDayHundredths + kDayHundredths) % kDayHundredths;
}

std::string ScriptedTerminal::Dump(int top, int bottom) const {
    std::string out;
    for (int r = top; r <= bottom; ++r) {
        out += shown_.RowText(r);
        out += '\n';
    }
    return out;
}

void ScriptedTerminal::Present(const Screen& screen) {
    shown_ = screen;
    ++presents_;
}

// ReadKey and KeyWaiting both go through here, so checks run and delays start at whichever comes
// first. With block set, false means the script has run out.
bool ScriptedTerminal::Settle(bool block) {
    while (!script_.empty()) {
        Entry& e = script_.front();
        if (e.kind == Entry::kCheck) {
            // The check is moved out and its entry removed before the call, which leaves the check
            // free to change the script or read keys without running itself again.
            auto check = std::move(e.check);
            script_.pop_front();
            if (check) check();
            continue;
        }
        if (e.kind == Entry::kDelay) {
            // The due time is fixed once, so repeated polls don't push it back: a 500 ms delay
            // first met at 1000 stays due at 1500, however the clock gets there.
            if (e.due_ms < 0) e.due_ms = now_ms_ + e.delay_ms;
            if (now_ms_ < e.due_ms) {
                if (!block) return false;
                now_ms_ = e.due_ms;
            }
            script_.pop_front();
            continue;
        }
        return true;
    }
    return false;
}

Key ScriptedTerminal::ReadKey() {
    if (!Settle(true)) {
        if (on_empty_) return on_empty_();
        std::fprintf(stderr,
                     "ScriptedTerminal: the program read a key but the script is empty.\n"
                     "Screen as last shown:\n%s",
                     Dump().c_str());
        std::abort();
    }
    // Settle returned true, so the head is a key that has arrived.
    Key k = script_.front().key;
    script_.pop_front();
    return k;
}

bool ScriptedTerminal::KeyWaiting() {
    return Settle(false);
}

void ScriptedTerminal::FlushInput() {
    ++flushes_;
    // Only keys typed before now: the leading type-ahead keys (checks stay).
    for (auto it = script_.begin(); it != script_.end();) {
        if (it->kind == Entry::kCheck) {
            ++it;
        } else if (it->kind == Entry::kKey && it->ahead) {
            it = script_.erase(it);
        } else {
            // An ordinary key or a delay ends the flush, and type-ahead keys behind it survive.
            // Checks are stepped over without being run.
            break;
        }
    }
}

long ScriptedTerminal::Hundredths() {
    return (now_ms_ / 10 + day_offset_hundredths_) % kDayHundredths;
}

void ScriptedTerminal::Tone(int frequency, int duration_ms) {
    // The start is taken before the clock moves: tones of 100 and 200 ms from 0 start at 0 and
    // 100.
    tones_.push_back(ToneRecord{frequency, duration_ms, now_ms_});
    // A zero or negative duration is recorded but never turns the clock back.
    if (duration_ms > 0) now_ms_ += duration_ms;
}

}  // namespace console
