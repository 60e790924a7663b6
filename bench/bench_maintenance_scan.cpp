// The delete scan (mode 1) over 8192 records of which a tenth qualify, with
// record locking as the editor uses it, against the natural limit measured in
// the same run: a sequential read() of the file plus a pwrite() of each
// record the scan marks.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "bench_dir.h"
#include "console/console.h"
#include "console/scripted_terminal.h"
#include "editor/maintenance/global_scan.h"
#include "ratio_reporter.h"

namespace {

constexpr int kRecords = 8192;
constexpr int kMarkedEvery = 10;

const std::filesystem::path& Dir() {
    static const auto dir = BenchDirectory("tarvo-bench-scan");
    return dir;
}

// Normal users; every tenth one last seen two years ago, the rest today.
const std::vector<unsigned char>& BaseBytes() {
    static const std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> b(static_cast<std::size_t>(kRecords) * kUserRecordSize);
        DateStamp now{};
        DateStampNow(now);
        const std::uint16_t recent = now.date;
        const auto gone = static_cast<std::uint16_t>(now.date - (2 << 9));
        for (int i = 0; i < kRecords; ++i) {
            UserRecord u{};
            SetField(u.name, "Bench User");
            u.length_code = LengthCodeFor(kUserRecordSize);
            u.access_level = 2;
            u.calls = 5;
            u.last_call.date = i % kMarkedEvery == 1 ? gone : recent;
            std::memcpy(b.data() + static_cast<std::size_t>(i) * kUserRecordSize, &u, sizeof u);
        }
        return b;
    }();
    return bytes;
}

void ResetFile(int fd) {
    const auto& b = BaseBytes();
    if (pwrite(fd, b.data(), b.size(), 0) != static_cast<ssize_t>(b.size())) std::abort();
}

long CountMarked(int fd) {
    long n = 0;
    UserRecord u{};
    for (int i = 0; i < kRecords; ++i) {
        if (::pread(fd, &u, sizeof u, static_cast<off_t>(i) * kUserRecordSize) != sizeof u) break;
        n += (u.status_flags & kStatusDeleted) != 0 ? 1 : 0;
    }
    return n;
}

// With the record locks the editor takes when the system has them (two fcntl
// calls round every write), or without.
void DeleteScan(benchmark::State& state, bool locking) {
    std::filesystem::create_directories(Dir());
    const auto file = Dir() / "USER.BBS";
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ResetFile(fd);

    console::ScriptedTerminal term;
    console::Console con(term);
    EditorState editor(con);
    ConfigSetDefaults(editor.config.record);
    editor.config.record.delete_levels[7] = 1;
    editor.files.locking_enabled = locking ? editor.files.ProbeLocking("/proc/self/exe") : 0;
    editor.files.DefineRecordFile(kUserSlot, Dir().string(), "USER.BBS", true);
    editor.files.OpenRecordFile(kUserSlot, 2, 0);
    editor.files.ReadHeader(kUserSlot);
    int completed = 1;
    long marked = -1;
    for (auto _ : state) {
        completed &= GlobalScan(editor, kScanMarkDeletions);
        state.PauseTiming();
        if (marked < 0) marked = CountMarked(fd);
        ResetFile(fd);
        state.ResumeTiming();
    }
    editor.files.CloseRecordFile(kUserSlot);
    ::close(fd);
    state.counters["completed"] = completed;
    state.counters["marked"] = static_cast<double>(marked);
    state.counters["locking"] = editor.files.locking_enabled;
}
void BM_DeleteScanLocked(benchmark::State& state) {
    DeleteScan(state, true);
}
BENCHMARK(BM_DeleteScanLocked)->Unit(benchmark::kMillisecond);
void BM_DeleteScanUnlocked(benchmark::State& state) {
    DeleteScan(state, false);
}
BENCHMARK(BM_DeleteScanUnlocked)->Unit(benchmark::kMillisecond);

void BM_ReadAndWriteMarked(benchmark::State& state) {
    std::filesystem::create_directories(Dir());
    const auto file = Dir() / "USER.BBS";
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ResetFile(fd);
    std::vector<unsigned char> chunk(kBigBufferSize);
    UserRecord marked{};
    for (auto _ : state) {
        ::lseek(fd, 0, SEEK_SET);
        for (;;) {
            if (::read(fd, chunk.data(), chunk.size()) <= 0) break;
        }
        for (int i = 1; i < kRecords; i += kMarkedEvery) {
            if (::pwrite(fd, &marked, sizeof marked, static_cast<off_t>(i) * kUserRecordSize) < 0)
                std::abort();
        }
        state.PauseTiming();
        ResetFile(fd);
        state.ResumeTiming();
    }
    ::close(fd);
}
BENCHMARK(BM_ReadAndWriteMarked)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    RunBenchmarks(argc, argv, reporter);
    std::filesystem::remove_all(Dir());
    reporter.PrintRatio(
        "Delete scan of 8192 records (a tenth marked), record locks on, against read() + pwrite() "
        "(bound 2x)",
        "BM_DeleteScanLocked", "BM_ReadAndWriteMarked");
    reporter.PrintRatio(
        "Delete scan of 8192 records (a tenth marked), no record locks, against read() + pwrite()",
        "BM_DeleteScanUnlocked", "BM_ReadAndWriteMarked");
}
