// Locked, flushed WriteRecords over 8192 records of a user file (full build):
// records written per second.
#include <filesystem>
#include <fstream>

#include "bench_dir.h"
#include "ratio_reporter.h"
#include "userbase/record_file.h"

namespace {

constexpr int kRecords = 8192;

void BM_LockedWrites(benchmark::State& state) {
    // The directory is made and removed within the function, so each call by the benchmark
    // library, such as a repetition, starts from a newly written file.
    const auto dir = BenchDirectory("tarvo-bench-write");
    std::filesystem::create_directories(dir);
    {
        // The enclosing block destroys the stream, which flushes and closes the file before the
        // record table opens it.
        std::ofstream out(dir / "USER.BBS", std::ios::binary | std::ios::trunc);
        RecordBuffer r;
        r.user().length_code = 12;
        for (int i = 0; i < kRecords; ++i)
            out.write(reinterpret_cast<const char*>(r.bytes().data()), kUserRecordSize);
    }
    RecordFileTable files;
    files.locking_enabled = files.ProbeLocking("/proc/self/exe");
    files.DefineRecordFile(0, dir.string(), "USER.BBS");
    files.OpenRecordFile(0, 2, 0);
    files.ReadHeader(0);
    RecordBuffer r;
    r.user().length_code = 12;
    long written = 0;
    for (auto _ : state) {
        // Adds up what WriteRecord returns instead of counting calls, so the rate rests on the
        // results it reports.
        for (int i = 0; i < kRecords; ++i) written += files.WriteRecord(0, i, r);
    }
    files.CloseRecordFile(0);
    std::filesystem::remove_all(dir);
    state.counters["records_per_second"] =
        benchmark::Counter(static_cast<double>(written), benchmark::Counter::kIsRate);
    // Shown as 1 or 0, so that a rate measured without locking can be told from one with it.
    state.counters["locking"] = files.locking_enabled;
}
BENCHMARK(BM_LockedWrites)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    RunBenchmarks(argc, argv, reporter);
    std::printf("Locked WriteRecord over 8192 records: %.0f records/s\n",
                reporter.Counter("BM_LockedWrites", "records_per_second"));
}
