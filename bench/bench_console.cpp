// Console kit benchmarks: the CPU time to handle one key in an open pull-down
// and repaint (scripted backend), against a plain copy of the screen; and
// the bytes the terminal backend writes for a one-item highlight move,
// against a full repaint of the same screen.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <memory>

#include "console/console.h"
#include "console/curses_terminal.h"
#include "console/menu.h"
#include "console/scripted_terminal.h"

namespace {

using namespace console;

constexpr int kKeysPerRun = 1000;

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// A bar with one pull-down of fifteen items, as the configuration menu has.
void BuildMenu(Menu& menu) {
    menu.Begin(2, 4, 4, 74, 0, 0x71, 0x17);
    menu.Item(0, 1, "File", 'F', 1);
    menu.Item(0, 38, "Configuration", 'C', 5, kItemHasPullDown);
    menu.Begin(4, 41, 20, 60, 0, 0x71, 0x71);
    const char* texts[] = {"UpGrade Profile",  "Access Labels",    "Key Labels",
                           "Language Labels",  "Comp. Labels",     "Mouse Speed",
                           "Date Format",      "Use Sound     ON", "Hide PassWrd OFF",
                           "Pack Save     ON", "Custom Renum OFF", "Descriptions ON",
                           "Save Changes"};
    const int rows[] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 14};
    for (int i = 0; i < 13; ++i) menu.Item(rows[i], 0, texts[i], texts[i][0], 41 + i);
    menu.End(41, kMenuTypePullDown, 18, 1, 0x71, 0x79, 0x70, 0x4F);
    menu.Item(0, 64, "QUIT", 'Q', 7);
    menu.End(5, kMenuTypeBar, 0, 0, 0x17, 0x1F, 0x10, 0x4F);
}

void QueueRun(ScriptedTerminal& term) {
    term.PushKey(KeyForChar('c'));
    for (int i = 0; i < kKeysPerRun; ++i) term.PushKey(i % 3 == 2 ? kUp : kDown);
    term.PushKeys({kEsc, kEsc});
}

void BM_PullDownKey(benchmark::State& state) {
    ScriptedTerminal term;
    Console con(term);
    con.OpenWindow(0, 0, 24, 79, 5, 0x00, 0x7F, 0xB0);
    Menu menu;
    BuildMenu(menu);
    for (auto _ : state) {
        QueueRun(term);
        benchmark::DoNotOptimize(menu.Get(con));
    }
    state.counters["per_key"] =
        benchmark::Counter(kKeysPerRun + 3, benchmark::Counter::kIsIterationInvariantRate |
                                                benchmark::Counter::kInvert);
}
BENCHMARK(BM_PullDownKey)->Unit(benchmark::kMillisecond);

void BM_ScreenCopy(benchmark::State& state) {
    Screen a, b;
    a.Put(3, 3, Cell{'x', 0x1F});
    for (auto _ : state) {
        b = a;
        benchmark::DoNotOptimize(b);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ScreenCopy);

// CPU microseconds per key, and per screen copy, measured here for the ratio.
void ReportKeyFigure() {
    ScriptedTerminal term;
    Console con(term);
    con.OpenWindow(0, 0, 24, 79, 5, 0x00, 0x7F, 0xB0);
    Menu menu;
    BuildMenu(menu);
    constexpr int kRuns = 50;
    double t0 = CpuSeconds();
    for (int r = 0; r < kRuns; ++r) {
        QueueRun(term);
        menu.Get(con);
    }
    double per_key_us = (CpuSeconds() - t0) / (kRuns * (kKeysPerRun + 3.0)) * 1e6;
    Screen a, b;
    constexpr int kCopies = 200000;
    t0 = CpuSeconds();
    for (int i = 0; i < kCopies; ++i) {
        a.Put(0, i % 80, Cell{static_cast<std::uint8_t>(i), 0x07});
        b = a;
        benchmark::DoNotOptimize(b);
    }
    double copy_us = (CpuSeconds() - t0) / kCopies * 1e6;
    std::printf(
        "pull-down key + repaint: %.2f us CPU per key (target < 100 us); "
        "%.1f x a plain screen copy (%.3f us)\n",
        per_key_us, per_key_us / copy_us, copy_us);
}

// Shows through the curses terminal, takes its keys from a queue (Esc when
// empty) and, at the third read, notes the bytes of the Present just made
// (the highlight move) and of a full repaint of the same screen.
class ProbeTerminal : public Terminal {
  public:
    explicit ProbeTerminal(CursesTerminal& curses) : curses_(curses) {}
    std::deque<Key> keys;
    long move_bytes = -1;
    long full_bytes = -1;

    void Present(const Screen& screen) override {
        long before = curses_.BytesWritten();
        curses_.Present(screen);
        last_bytes_ = curses_.BytesWritten() - before;
        last_ = screen;
    }
    Key ReadKey() override {
        if (++reads_ == 3) {
            move_bytes = last_bytes_;
            curses_.Invalidate();
            Present(last_);
            full_bytes = last_bytes_;
        }
        if (keys.empty()) return kEsc;
        Key k = keys.front();
        keys.pop_front();
        return k;
    }
    bool KeyWaiting() override { return !keys.empty(); }
    void FlushInput() override {}
    void Sleep(int) override {}
    long Hundredths() override { return 0; }
    void Tone(int, int) override {}
    bool HasColours() const override { return curses_.HasColours(); }

  private:
    CursesTerminal& curses_;
    Screen last_;
    long last_bytes_ = 0;
    int reads_ = 0;
};

void ReportBytesFigure() {
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    std::FILE* out = std::tmpfile();
    std::FILE* in = std::fopen("/dev/null", "r");
    if (!out || !in) return;
    CursesOptions options;
    options.out = out;
    options.in = in;
    options.term = "xterm-256color";
    options.handle_signals = false;
    auto curses = CursesTerminal::Open(options);
    if (!curses) {
        std::printf("highlight move bytes: terminal backend not available\n");
        return;
    }
    ProbeTerminal probe(*curses);
    Console con(probe);
    con.OpenWindow(0, 0, 24, 79, 5, 0x00, 0x7F, 0xB0);
    Menu menu;
    BuildMenu(menu);
    probe.keys = {KeyForChar('c'), kDown};  // open the pull-down, move the bar one item
    menu.Get(con);
    curses->Restore();
    std::fclose(in);
    std::fclose(out);
    if (probe.move_bytes < 0 || probe.full_bytes <= 0) {
        std::printf("highlight move bytes: not measured\n");
        return;
    }
    std::printf("highlight move: %ld bytes; full repaint: %ld bytes; ratio %.3f (target < 0.1)\n",
                probe.move_bytes, probe.full_bytes,
                static_cast<double>(probe.move_bytes) / probe.full_bytes);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ReportKeyFigure();
    ReportBytesFigure();
    return 0;
}
