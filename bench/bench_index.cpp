// The index orders on an 8192-record sample user base through the scripted
// console: each order chosen as from the Index menu, key scan included, from
// file order and, for the stable orders, from keys in reverse order; and the
// key scan alone against a plain read() of the same file; each on the same
// users widened to version 3 too.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_dir.h"
#include "console/console.h"
#include "console/scripted_terminal.h"
#include "editor/index/index_orders.h"
#include "editor/shell/index_order_names.h"
#include "editor/shell/startup.h"
#include "ratio_reporter.h"
#include "sample_dir.h"
#include "tools/samplebase/sample_base.h"

namespace {

constexpr int kRecords = 8192;
constexpr int kStableOrders[] = {3, 6, 7, 8, 9};

// The sample base of a record length: 240, or 460 (the same users, version 3).
const std::filesystem::path& Directory(int length = kUserRecordSize) {
    static const std::filesystem::path v2 =
        SampleBaseDirectory("tarvo-bench-index", kRecords, kUserRecordSize);
    static const std::filesystem::path v3 =
        SampleBaseDirectory("tarvo-bench-index", kRecords, kRecordLengthV3);
    return length == kRecordLengthV3 ? v3 : v2;
}

// The editor's state with the sample's user file open in slot 0, as start-up
// leaves it (with -D, so that LastRead Pointer is offered).
struct Editor {
    explicit Editor(int length) {
        state.options.user_path = Directory(length).string() + "/";
        state.options.config_path = state.options.user_path + "TARVO.CFG";
        state.options.lastread_debug = 1;
        PrepareState(state);
        OpenUserBase(state);
    }
    ~Editor() { state.files.CloseRecordFile(kUserSlot); }
    RecordFile& file() { return state.files.slot(kUserSlot); }

    console::ScriptedTerminal terminal;
    console::Console con{terminal};
    EditorState state{con};
};

bool Sorted(Editor& e, int order, int reverse) {
    RecordFile& f = e.file();
    if (f.order_code != order + 1 || f.index[0] != 0) return false;
    const EntryCompare compare = IndexOrderCompare(f, order, reverse);
    for (int i = 1; i + 1 < f.record_count; ++i)
        if (compare(f.index[static_cast<std::size_t>(i)],
                    f.index[static_cast<std::size_t>(i + 1)]) > 0)
            return false;
    return true;
}

// One order chosen from the menu, key scan and title included. The index
// starts in file order, or with `worst` in the order's reverse (the stable
// orders' worst case: every entry moves past all those before it). The
// order code is cleared first so that no shortcut applies.
void BM_Order(benchmark::State& state, int order, bool worst, int length) {
    Editor e(length);
    for (auto _ : state) {
        state.PauseTiming();
        ResetIndexToIdentity(e.file());
        if (worst) {
            e.state.direction_switch = 1;
            SelectIndexOrder(e.state, order);
        }
        e.file().order_code = 0;
        e.state.direction_switch = 0;
        state.ResumeTiming();
        SelectIndexOrder(e.state, order);
    }
    if (!Sorted(e, order, 0)) state.SkipWithError("the index is not in order");
}

void RegisterOrders() {
    for (const int length : {kUserRecordSize, kRecordLengthV3}) {
        const std::string v = length == kRecordLengthV3 ? "V3" : "";
        for (int order = 0; order < kIndexOrderCount; ++order) {
            const std::string name = "BM_Order" + v + "/" + std::to_string(order);
            benchmark::RegisterBenchmark(name.c_str(), BM_Order, order, false, length)
                ->Unit(benchmark::kMillisecond);
        }
        for (int order : kStableOrders) {
            const std::string name = "BM_OrderFromReverse" + v + "/" + std::to_string(order);
            benchmark::RegisterBenchmark(name.c_str(), BM_Order, order, true, length)
                ->Unit(benchmark::kMillisecond);
        }
    }
}

// The key scan of a name sort with the lastread map still to build: every
// record read through the record layer with its progress window.
void KeyScan(benchmark::State& state, int length) {
    Editor e(length);
    for (auto _ : state) {
        e.file().lastreadMapValid = 0;
        if (!LoadSortKeys(e.state, kUserSlot, kSortRequestNames))
            state.SkipWithError("scan failed");
    }
}
void BM_KeyScan(benchmark::State& state) {
    KeyScan(state, kUserRecordSize);
}
void BM_KeyScanV3(benchmark::State& state) {
    KeyScan(state, kRecordLengthV3);
}
BENCHMARK(BM_KeyScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyScanV3)->Unit(benchmark::kMillisecond);

// The natural limit of the scan: the same file read with read() in 16384-byte
// pieces from its start.
void PlainReadOfTheFile(benchmark::State& state, int length) {
    const std::string path = (Directory(length) / "USER.BBS").string();
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<char> buffer(16384);
    long sum = 0;
    for (auto _ : state) {
        ::lseek(fd, 0, SEEK_SET);
        ssize_t got;
        while ((got = ::read(fd, buffer.data(), buffer.size())) > 0) sum += got;
    }
    ::close(fd);
    if (sum % (static_cast<long>(kRecords) * length) != 0)
        state.SkipWithError("the file is not of 8192 records");
    benchmark::DoNotOptimize(sum);
}
void BM_PlainReadOfTheFile(benchmark::State& state) {
    PlainReadOfTheFile(state, kUserRecordSize);
}
void BM_PlainReadOfTheFileV3(benchmark::State& state) {
    PlainReadOfTheFile(state, kRecordLengthV3);
}
BENCHMARK(BM_PlainReadOfTheFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadOfTheFileV3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    RegisterOrders();
    RatioReporter reporter;
    RunBenchmarks(argc, argv, reporter);
    for (const std::string v : {"", "V3"}) {
        std::printf("%sIndex orders on %d records, key scan included (target under 10 ms each):\n",
                    v.empty() ? "" : "v3: ", kRecords);
        for (int order = 0; order < kIndexOrderCount; ++order) {
            const std::string_view name = kIndexOrderNames[static_cast<std::size_t>(order)].text;
            std::printf("  %2d %.*s %7.3f ms", order, static_cast<int>(name.size()), name.data(),
                        reporter.Time("BM_Order" + v + "/" + std::to_string(order)));
            const std::string worst = "BM_OrderFromReverse" + v + "/" + std::to_string(order);
            if (reporter.Time(worst) > 0)
                std::printf("   from keys in reverse order %7.3f ms", reporter.Time(worst));
            std::printf("\n");
        }
    }
    reporter.PrintRatio("Key scan / read() of the same file (bound 1.5x)", "BM_KeyScan",
                        "BM_PlainReadOfTheFile");
    reporter.PrintRatio("v3: key scan / read() of the same file (bound 1.5x)", "BM_KeyScanV3",
                        "BM_PlainReadOfTheFileV3");
    std::filesystem::remove_all(Directory(kUserRecordSize));
    std::filesystem::remove_all(Directory(kRecordLengthV3));
}
