// BuildStatistics over an 8192-record user file (progress window on the
// scripted console, the record discarded before each pass) against a plain
// read() loop over the same bytes: on figures scattered as on a real board,
// and on figures rising with the record number, where every record takes
// place 1 of three rankings (the most insertion work a pass can do). The
// pass's record reads alone are timed too, to tell the layer's share. The
// scattered pass runs on the same users widened to version 3 too.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_dir.h"
#include "console/console.h"
#include "console/scripted_terminal.h"
#include "editor/stats/statistics.h"
#include "operations/config_record.h"
#include "plain_read.h"
#include "ratio_reporter.h"
#include "v3_image.h"

namespace {

constexpr int kRecords = 8192;

const std::filesystem::path& Directory() {
    static const std::filesystem::path dir = [] {
        auto d = BenchDirectory("tarvo-bench-stats");
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

// USER.BBS of one kind: figures rising with the record number (every record
// enters the rankings at place 1), or scattered as on a real board.
std::string WriteBase(bool rising) {
    const std::string name = rising ? "RISING.BBS" : "USER.BBS";
    std::ofstream out(Directory() / name, std::ios::binary | std::ios::trunc);
    RecordBuffer r;
    UserRecord& u = r.user();
    u.length_code = 12;
    std::uint32_t seed = 1;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int i = 0; i < kRecords; ++i) {
        SetField(u.name, "User " + std::to_string(i));
        u.access_level = static_cast<std::int16_t>(i % 12);
        if (rising) {
            u.calls = static_cast<std::uint16_t>(i * 8);
            u.upload_kb = i * 100;
            u.download_kb = i * 10;
        } else {
            u.calls = static_cast<std::uint16_t>(next() >> 20);
            u.upload_kb = static_cast<std::int32_t>(next() >> 12);
            u.download_kb = static_cast<std::int32_t>(next() >> 12);
        }
        out.write(reinterpret_cast<const char*>(r.bytes().data()), kUserRecordSize);
    }
    return name;
}

// USER.BBS widened to version 3, as V3USER.BBS.
std::string WriteV3Base() {
    const std::string v2 = WriteBase(false);
    std::ifstream in(Directory() / v2, std::ios::binary);
    const std::vector<unsigned char> image{std::istreambuf_iterator<char>(in),
                                           std::istreambuf_iterator<char>()};
    const std::vector<unsigned char> v3 = V3Image(image, kUserRecordSize);
    std::ofstream out(Directory() / "V3USER.BBS", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(v3.data()), static_cast<std::streamsize>(v3.size()));
    return "V3USER.BBS";
}

void BuildPass(benchmark::State& state, bool rising, bool v3 = false) {
    const std::string file = v3 ? WriteV3Base() : WriteBase(rising);
    console::ScriptedTerminal terminal;
    console::Console con(terminal);
    EditorState editor(con);
    ConfigSetDefaults(editor.config.record);
    editor.files.DefineRecordFile(kUserSlot, Directory().string() + "/", file, true);
    editor.files.OpenRecordFile(kUserSlot, 2, 0);
    editor.files.ReadHeader(kUserSlot);
    StatisticsMemory memory;
    std::uint64_t sum = 0;
    for (auto _ : state) {
        DiscardStatistics(memory);
        BuildStatistics(editor, memory);
        sum += memory.built->calls;
    }
    benchmark::DoNotOptimize(sum);
    if (sum == 0) state.SkipWithError("the pass counted no calls");
    editor.files.CloseRecordFile(kUserSlot);
}

void BM_BuildStatistics(benchmark::State& state) {
    BuildPass(state, false);
}
BENCHMARK(BM_BuildStatistics)->Unit(benchmark::kMillisecond);

void BM_BuildStatisticsV3(benchmark::State& state) {
    BuildPass(state, false, true);
}
BENCHMARK(BM_BuildStatisticsV3)->Unit(benchmark::kMillisecond);

void BM_BuildStatisticsRising(benchmark::State& state) {
    BuildPass(state, true);
}
BENCHMARK(BM_BuildStatisticsRising)->Unit(benchmark::kMillisecond);

// The record reads alone, as the pass makes them: slot 0, every record from
// 1 on, a pass block at a time straight into the block.
void BM_PassReads(benchmark::State& state) {
    const std::string file = WriteBase(false);
    RecordFileTable files;
    files.DefineRecordFile(kUserSlot, Directory().string() + "/", file, true);
    files.OpenRecordFile(kUserSlot, 2, 1);
    files.ReadHeader(kUserSlot);
    const int count = files.slot(kUserSlot).record_count;
    const int length = files.slot(kUserSlot).record_length;
    const int block_records = PassBlockRecords(length);
    std::vector<unsigned char> block(static_cast<std::size_t>(block_records * length));
    long sum = 0;
    for (auto _ : state) {
        for (int first = 1; first < count; first += block_records) {
            const int n = std::min(block_records, count - first);
            if (!files.ReadPhysicalRecords(kUserSlot, first, n, block)) state.SkipWithError("read");
            for (int i = 0; i < n; ++i)
                sum += block[static_cast<std::size_t>(i * length) + offsetof(UserRecord, calls)];
        }
    }
    benchmark::DoNotOptimize(sum);
    files.CloseRecordFile(kUserSlot);
}
BENCHMARK(BM_PassReads)->Unit(benchmark::kMillisecond);

void BM_PlainReadLoop(benchmark::State& state) {
    PlainReadLoop(state, (Directory() / WriteBase(false)).string());
}
BENCHMARK(BM_PlainReadLoop)->Unit(benchmark::kMillisecond);

void BM_PlainReadLoopV3(benchmark::State& state) {
    PlainReadLoop(state, (Directory() / WriteV3Base()).string());
}
BENCHMARK(BM_PlainReadLoopV3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    RunOnOneCore();
    RatioReporter reporter;
    RunBenchmarks(argc, argv, reporter);
    reporter.PrintRatio("BuildStatistics over 8192 records / plain read() loop (bound 1.5x)",
                        "BM_BuildStatistics", "BM_PlainReadLoop");
    reporter.PrintRatio("BuildStatistics, every record entering at place 1 / plain read() loop",
                        "BM_BuildStatisticsRising", "BM_PlainReadLoop");
    reporter.PrintRatio(
        "v3: BuildStatistics over 8192 460-byte records / plain read() loop "
        "(bound 1.5x)",
        "BM_BuildStatisticsV3", "BM_PlainReadLoopV3");
    reporter.PrintRatio("Its record reads alone (64 KB blocks) / plain read() loop", "BM_PassReads",
                        "BM_PlainReadLoop");
    std::filesystem::remove_all(Directory());
}
