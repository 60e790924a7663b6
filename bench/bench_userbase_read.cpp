// One sequential pass over a 16384-record user file with the 16 KB buffer,
// against a plain read() loop over the same bytes: the records seen through
// views into the buffer (as the passes take them), and ReadRecord with its
// copy of each record.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench_dir.h"
#include "plain_read.h"
#include "ratio_reporter.h"
#include "userbase/record_file.h"

namespace {

// The count fits the 16-bit lastread_number, so each record gets a number of its own, 0 to 16383.
// BM_RecordViewPass checks its own count against this figure.
constexpr int kRecords = 16384;

const std::filesystem::path& Directory() {
    // The file is written once, on the first call, and later calls only return the path. The
    // benchmarks make that call before their timed loops, so writing the file is not measured.
    static const std::filesystem::path dir = [] {
        auto d = BenchDirectory("tarvo-bench-read");
        std::filesystem::create_directories(d);
        std::ofstream out(d / "USER.BBS", std::ios::binary | std::ios::trunc);
        RecordBuffer r;
        r.user().length_code = 12;
        for (int i = 0; i < kRecords; ++i) {
            r.user().lastread_number = static_cast<std::uint16_t>(i);
            out.write(reinterpret_cast<const char*>(r.bytes().data()), kUserRecordSize);
        }
        return d;
    }();
    return dir;
}

void BM_ReadRecordPass(benchmark::State& state) {
    RecordFileTable files;
    files.DefineRecordFile(0, Directory().string(), "USER.BBS");
    RecordBuffer r;
    long sum = 0;
    for (auto _ : state) {
        // Opening, header and closing belong to the timed pass, because PlainReadLoop opens and
        // closes its file in each iteration too.
        files.OpenRecordFile(0, 1, 1);
        files.ReadHeader(0);
        for (int i = 0; i < files.slot(0).record_count; ++i) {
            files.ReadRecord(0, i, r);
            sum += r.user().lastread_number;
        }
        files.CloseRecordFile(0);
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_ReadRecordPass)->Unit(benchmark::kMillisecond);

void BM_RecordViewPass(benchmark::State& state) {
    RecordFileTable files;
    files.DefineRecordFile(0, Directory().string(), "USER.BBS");
    long sum = 0;
    long records = 0;
    for (auto _ : state) {
        files.OpenRecordFile(0, 1, 1);
        files.ReadHeader(0);
        const int count = files.slot(0).record_count;
        const auto length = static_cast<std::size_t>(files.slot(0).record_length);
        records = 0;
        for (int next = 0; next < count;) {
            // Asks for all the remaining records but takes what comes: the size of the view, not
            // the request, decides how far next moves.
            const auto view = files.ViewPhysicalRecords(0, next, count - next);
            // An empty view would leave next where it is and the loop would not end. Leaving early
            // makes records fall short, which the check after the timed loop reports.
            if (view.empty()) break;
            for (std::size_t at = 0; at < view.size(); at += length) {
                // Copied out byte by byte, since a field at an arbitrary place in the buffer need
                // not be aligned for a 16-bit read.
                std::uint16_t number;
                std::memcpy(&number, view.data() + at + offsetof(UserRecord, lastread_number),
                            sizeof number);
                sum += number;
            }
            next += static_cast<int>(view.size() / length);
            records = next;
        }
        files.CloseRecordFile(0);
    }
    if (records != kRecords) state.SkipWithError("the pass did not see every record");
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_RecordViewPass)->Unit(benchmark::kMillisecond);

void BM_PlainReadLoop(benchmark::State& state) {
    PlainReadLoop(state, (Directory() / "USER.BBS").string());
}
BENCHMARK(BM_PlainReadLoop)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    RunOnOneCore();
    RatioReporter reporter;
    RunBenchmarks(argc, argv, reporter);
    reporter.PrintRatio(
        "Record pass over 16384 records, views into the buffer / plain read() loop (bound 1.2x)",
        "BM_RecordViewPass", "BM_PlainReadLoop");
    reporter.PrintRatio("ReadRecord pass over 16384 records, a copy of each / plain read() loop",
                        "BM_ReadRecordPass", "BM_PlainReadLoop");
    // Comes after the last benchmark, because Directory() does not write the file a second time.
    std::filesystem::remove_all(Directory());
}
