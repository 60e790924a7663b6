// One sequential pass over a 16384-record user file with the 16 KB buffer,
// against a plain read() loop over the same bytes: the records seen through
// views into the buffer (as the passes take them), and ReadRecord with its
// copy of each record; the same passes over a version 3 file of 460-byte
// records.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench_dir.h"
#include "plain_read.h"
#include "ratio_reporter.h"
#include "userbase/record_file.h"
#include "v3_image.h"

namespace {

// Each record is numbered by its index in 16 bits, so a count up to 65536 keeps the numbers
// distinct. The labels printed in main spell out 16384 and have to change with it.
constexpr int kRecords = 16384;

// The files are written once, on the first call, by the initialiser of the static. Each pass asks
// for its directory before its timed loop, so building the files is not measured.
const std::filesystem::path& Directory() {
    static const std::filesystem::path dir = [] {
        auto d = BenchDirectory("tarvo-bench-read");
        std::filesystem::create_directories(d);
        std::vector<unsigned char> image;
        RecordBuffer r;
        r.user().length_code = 12;
        for (int i = 0; i < kRecords; ++i) {
            r.user().lastread_number = static_cast<std::uint16_t>(i);
            image.insert(image.end(), r.bytes().begin(), r.bytes().end());
        }
        const auto write = [](const std::filesystem::path& file, const auto& bytes) {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        };
        write(d / "USER.BBS", image);
        std::filesystem::create_directories(d / "v3");
        // The version 3 file is widened from the same image, so both files hold the same number of
        // records in the same order.
        write(d / "v3" / "USER.BBS", V3Image(image, kUserRecordSize));
        return d;
    }();
    return dir;
}

// The directory of the file of a version: 2, or 3 (460-byte records).
std::string FileDirectory(int version) {
    // The trailing slash matters: the plain read benchmarks append the file name directly to this
    // string.
    return (version == 3 ? Directory() / "v3" : Directory()).string() + "/";
}

// Opening, reading the header and closing are timed along with the records, because the plain loop
// also opens and closes its file in each iteration.
void ReadRecordPass(benchmark::State& state, int version) {
    RecordFileTable files;
    files.DefineRecordFile(0, FileDirectory(version), "USER.BBS");
    // A buffer of the file's record length, as the tools allocate it.
    RecordBuffer r(version == 3 ? kRecordLengthV3 : kUserRecordSize);
    long sum = 0;
    long read = 0;
    for (auto _ : state) {
        files.OpenRecordFile(0, 1, 1);
        files.ReadHeader(0);
        // Starting again at zero makes the check after the loop compare one pass, the last, with
        // kRecords. The sum runs on over all iterations, as it only has to keep the reads from
        // being optimised away.
        read = 0;
        for (int i = 0; i < files.slot(0).record_count; ++i) {
            read += files.ReadRecord(0, i, r);
            sum += r.user().lastread_number;
        }
        files.CloseRecordFile(0);
    }
    if (read != kRecords) state.SkipWithError("the pass did not read every record");
    benchmark::DoNotOptimize(sum);
}
void BM_ReadRecordPass(benchmark::State& state) {
    ReadRecordPass(state, 2);
}
BENCHMARK(BM_ReadRecordPass)->Unit(benchmark::kMillisecond);
void BM_ReadRecordPassV3(benchmark::State& state) {
    ReadRecordPass(state, 3);
}
BENCHMARK(BM_ReadRecordPassV3)->Unit(benchmark::kMillisecond);

void RecordViewPass(benchmark::State& state, int version) {
    RecordFileTable files;
    files.DefineRecordFile(0, FileDirectory(version), "USER.BBS");
    long sum = 0;
    long records = 0;
    for (auto _ : state) {
        files.OpenRecordFile(0, 1, 1);
        files.ReadHeader(0);
        const int count = files.slot(0).record_count;
        // The step between records comes from the open file, so the same loop walks both record
        // lengths.
        const auto length = static_cast<std::size_t>(files.slot(0).record_length);
        records = 0;
        // A view may hold fewer records than asked for, so the loop advances by what it got. A
        // view of 16320 bytes at 240 bytes a record moves next on by 68.
        for (int next = 0; next < count;) {
            const auto view = files.ViewPhysicalRecords(0, next, count - next);
            // Without this an empty view would leave next unchanged and the loop would never end.
            // Stopping early leaves records short, which the check below reports.
            if (view.empty()) break;
            for (std::size_t at = 0; at < view.size(); at += length) {
                std::uint16_t number;
                // The view is plain bytes, so the number is copied out instead of read through a
                // pointer that might be misaligned. The offset in UserRecord serves both record
                // lengths.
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
void BM_RecordViewPass(benchmark::State& state) {
    RecordViewPass(state, 2);
}
BENCHMARK(BM_RecordViewPass)->Unit(benchmark::kMillisecond);
void BM_RecordViewPassV3(benchmark::State& state) {
    RecordViewPass(state, 3);
}
BENCHMARK(BM_RecordViewPassV3)->Unit(benchmark::kMillisecond);

void BM_PlainReadLoop(benchmark::State& state) {
    PlainReadLoop(state, FileDirectory(2) + "USER.BBS");
}
BENCHMARK(BM_PlainReadLoop)->Unit(benchmark::kMillisecond);
void BM_PlainReadLoopV3(benchmark::State& state) {
    PlainReadLoop(state, FileDirectory(3) + "USER.BBS");
}
BENCHMARK(BM_PlainReadLoopV3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Pinning comes first so that every benchmark runs on the same core.
    RunOnOneCore();
    RatioReporter reporter;
    RunBenchmarks(argc, argv, reporter);
    // The names must match the benchmark functions, since the reporter stores times under them.
    // The first time is divided by the second, and nothing is printed when either is absent, as
    // after a filtered run.
    reporter.PrintRatio(
        "Record pass over 16384 records, views into the buffer / plain read() loop (bound 1.2x)",
        "BM_RecordViewPass", "BM_PlainReadLoop");
    reporter.PrintRatio("ReadRecord pass over 16384 records, a copy of each / plain read() loop",
                        "BM_ReadRecordPass", "BM_PlainReadLoop");
    reporter.PrintRatio(
        "v3: record pass over 16384 460-byte records, views / plain read() loop (bound 1.2x)",
        "BM_RecordViewPassV3", "BM_PlainReadLoopV3");
    reporter.PrintRatio("v3: ReadRecord pass over 16384 460-byte records / plain read() loop",
                        "BM_ReadRecordPassV3", "BM_PlainReadLoopV3");
    // If no benchmark asked for the directory, this call builds it just before removing it.
    std::filesystem::remove_all(Directory());
}
