// Locked, flushed WriteRecords over 8192 records of a user file (full build):
// records written per second, of 240-byte records and of version 3's 460.
#include <filesystem>
#include <fstream>

#include "bench_dir.h"
#include "ratio_reporter.h"
#include "userbase/record_file.h"
#include "userbase/record_layout.h"

namespace {

constexpr int kRecords = 8192;

// Fills a file with copies of one record, then times rewriting record numbers 0 to 8191 with that
// same record.
void LockedWrites(benchmark::State& state, int length) {
    // Each record length has its own directory, removed at the end, so every run starts from a
    // freshly written file.
    const auto dir =
        BenchDirectory(length == kRecordLengthV3 ? "tarvo-bench-write-v3" : "tarvo-bench-write");
    std::filesystem::create_directories(dir);
    RecordBuffer r(length);
    r.user().length_code = LengthCodeFor(length);
    {
        // The enclosing block closes the stream, and so flushes it, before the record table opens
        // the file.
        std::ofstream out(dir / "USER.BBS", std::ios::binary | std::ios::trunc);
        for (int i = 0; i < kRecords; ++i)
            out.write(reinterpret_cast<const char*>(r.bytes().data()), length);
    }
    RecordFileTable files;
    // The probe's result is also reported as a counter, so a rate measured without locking can be
    // told apart.
    files.locking_enabled = files.ProbeLocking("/proc/self/exe");
    files.DefineRecordFile(0, dir.string(), "USER.BBS");
    files.OpenRecordFile(0, 2, 0);
    files.ReadHeader(0);
    long written = 0;
    for (auto _ : state) {
        // The count is not reset between iterations, because the rate is taken over the whole run:
        // ten full iterations, at one per successful write, give 81920.
        for (int i = 0; i < kRecords; ++i) written += files.WriteRecord(0, i, r);
    }
    files.CloseRecordFile(0);
    std::filesystem::remove_all(dir);
    state.counters["records_per_second"] =
        benchmark::Counter(static_cast<double>(written), benchmark::Counter::kIsRate);
    state.counters["locking"] = files.locking_enabled;
}
void BM_LockedWrites(benchmark::State& state) {
    LockedWrites(state, kUserRecordSize);
}
void BM_LockedWritesV3(benchmark::State& state) {
    LockedWrites(state, kRecordLengthV3);
}
BENCHMARK(BM_LockedWrites)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LockedWritesV3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    RunBenchmarks(argc, argv, reporter);
    // A benchmark that was filtered out prints as 0 records/s here, while PrintRatio below prints
    // nothing.
    std::printf("Locked WriteRecord over 8192 records: %.0f records/s\n",
                reporter.Counter("BM_LockedWrites", "records_per_second"));
    std::printf("v3: locked WriteRecord over 8192 460-byte records: %.0f records/s\n",
                reporter.Counter("BM_LockedWritesV3", "records_per_second"));
    // This compares times, not rates, so a figure above 1 means the longer records took longer.
    reporter.PrintRatio("v3 locked writes / 240-byte locked writes", "BM_LockedWritesV3",
                        "BM_LockedWrites");
}
