// Whole-file passes that write every record of a version 3 base of 16384
// users (460-byte records) in locked runs, with the board's name index kept
// beside it and with none: the cost of keeping the index, printed as a ratio,
// and each pass against a plain read() loop over the same bytes.
#include <cstring>
#include <filesystem>
#include <fstream>

#include "bench_dir.h"
#include "plain_read.h"
#include "ratio_reporter.h"
#include "userbase/name_index.h"
#include "userbase/record_file.h"

namespace {

constexpr int kRecords = 16384;
constexpr int kLength = kNameIndexedRecordLength;

// The path is worked out once, on the first call, so the writer, the passes and the final removal
// all use the same directory.
std::filesystem::path Dir() {
    static const auto dir = BenchDirectory("tarvo-bench-name-index");
    return dir;
}

// Writes the records to USER.BBS and gathers the same bytes in memory, so the index entries come
// from that image without reading the file back.
void WriteBase() {
    std::filesystem::create_directories(Dir());
    std::ofstream out(Dir() / "USER.BBS", std::ios::binary | std::ios::trunc);
    std::vector<unsigned char> r(kLength, 0);
    std::vector<unsigned char> all;
    for (int i = 0; i < kRecords; ++i) {
        std::fill(r.begin(), r.end(), 0);
        const std::string name = "User Number " + std::to_string(i);
        std::memcpy(r.data(), name.data(), name.size());
        std::memcpy(r.data() + 72, "Alias", 5);
        // The length is stored in units of 20 bytes: 460 / 20 = 23.
        r[161] = kLength / 20;
        out.write(reinterpret_cast<const char*>(r.data()), kLength);
        all.insert(all.end(), r.begin(), r.end());
    }
    // Closing flushes the buffered tail, so USER.BBS is complete on disk before the index is
    // written for it.
    out.close();
    const auto entries = NameIndexEntriesOf(all, kLength);
    WriteNameIndexFile((Dir() / "USER.IDX").string(), entries, (Dir() / "USER.BBS").string());
}

// One pass in runs of a block each, every record changed: a byte past the
// version 2 record flipped, and with `rename` the name's last letter too.
void Pass(benchmark::State& state, bool keep_index, bool rename) {
    RecordFileTable files;
    files.locking_enabled = files.ProbeLocking("/proc/self/exe");
    files.DefineRecordFile(0, Dir().string(), "USER.BBS");
    files.KeepNameIndex(0, keep_index);
    files.OpenRecordFile(0, 2, 0);
    files.ReadHeader(0);
    // The last run may be shorter than a block: with 142 records a block, for example, it starts
    // at 16330 and holds 54.
    const int block = PassBlockRecords(kLength);
    std::vector<unsigned char> buffer(static_cast<std::size_t>(block) * kLength);
    std::vector<int> places;
    long written = 0;
    for (auto _ : state) {
        for (int first = 0; first < kRecords; first += block) {
            const int count = std::min(block, kRecords - first);
            files.UpdateRecordRun(
                0, first, count, buffer,
                [&](std::span<unsigned char> run, std::vector<int>& changed) {
                    // Counts up to the run's own length, since the buffer is sized for a full
                    // block. The numbers pushed to `changed` count from the start of the run, not
                    // of the file.
                    for (int i = 0; i < count; ++i) {
                        unsigned char* record = run.data() + static_cast<std::size_t>(i) * kLength;
                        // XOR makes the byte differ from what the previous pass left, so no pass
                        // finds its work already done. Offset 300 lies outside the name, which
                        // stays as it was.
                        record[300] ^= 1;
                        // Only the first letter turns: 'U' (0x55) becomes 'u' (0x75), and the next
                        // pass turns it back.
                        if (rename) record[0] ^= 0x20;  // "User" / "uSER"...: a new text
                        changed.push_back(i);
                    }
                },
                places);
            // The rate counts the places the call reports, not the records asked for.
            written += static_cast<long>(places.size());
        }
    }
    files.CloseRecordFile(0);
    state.counters["records_per_second"] =
        benchmark::Counter(static_cast<double>(written), benchmark::Counter::kIsRate);
}

void BM_PlainRead(benchmark::State& state) {
    PlainReadLoop(state, (Dir() / "USER.BBS").string());
}
void BM_V3PassIndexKept(benchmark::State& state) {
    Pass(state, true, false);
}
void BM_V3PassNoIndex(benchmark::State& state) {
    Pass(state, false, false);
}
void BM_V3RenamePassIndexKept(benchmark::State& state) {
    Pass(state, true, true);
}
void BM_V3RenamePassNoIndex(benchmark::State& state) {
    Pass(state, false, true);
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_V3PassIndexKept)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_V3PassNoIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_V3RenamePassIndexKept)->Unit(benchmark::kMillisecond);
// Stays after the passes that keep the index, because it changes names in the shared base without
// updating the index.
BENCHMARK(BM_V3RenamePassNoIndex)->Unit(benchmark::kMillisecond);

}  // namespace

// The base must exist before the benchmarks open it, and the ratios need their finished times. The
// names given to PrintRatio must match the registered functions, measured pass first, then its
// yardstick.
int main(int argc, char** argv) {
    RunOnOneCore();
    WriteBase();
    RatioReporter reporter;
    RunBenchmarks(argc, argv, reporter);
    reporter.PrintRatio("v3 pass writing every record, index kept / no index (bound 1.10x)",
                        "BM_V3PassIndexKept", "BM_V3PassNoIndex");
    reporter.PrintRatio("v3 pass renaming every record, index kept / no index",
                        "BM_V3RenamePassIndexKept", "BM_V3RenamePassNoIndex");
    reporter.PrintRatio("v3 pass writing every record, index kept / plain read",
                        "BM_V3PassIndexKept", "BM_PlainRead");
    reporter.PrintRatio("v3 pass writing every record, no index / plain read", "BM_V3PassNoIndex",
                        "BM_PlainRead");
    std::filesystem::remove_all(Dir());
}
