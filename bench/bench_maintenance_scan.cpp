// The delete scan (mode 1) over 8192 records of which a tenth qualify, with
// record locking as the editor uses it, against the natural limit measured in
// the same run: a sequential read() of the file plus a pwrite() of each
// record the scan marks, and with the scan's journal, the same plus the
// journal's bytes written to a new file flushed to disk with its directory.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "bench_dir.h"
#include "console/console.h"
#include "console/scripted_terminal.h"
#include "editor/maintenance/global_scan.h"
#include "operations/journal.h"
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

// The journals the scans wrote (each run writes one) are taken away between
// runs; the first one's size is what the limit writes.
std::size_t TakeJournals() {
    std::size_t bytes = 0;
    std::error_code ec;
    const std::filesystem::path journals = JournalDirectory(Dir().string() + "/");
    for (const auto& entry : std::filesystem::directory_iterator(journals, ec))
        bytes = std::max(bytes, static_cast<std::size_t>(entry.file_size(ec)));
    std::filesystem::remove_all(journals, ec);
    return bytes;
}

// The editor on the bench file, set to mark the users the base makes away.
struct ScanEditor {
    console::ScriptedTerminal term;
    console::Console con{term};
    EditorState editor{con};
    explicit ScanEditor(bool locking) {
        ConfigSetDefaults(editor.config.record);
        editor.config.record.delete_levels[7] = 1;
        editor.files.locking_enabled = locking ? editor.files.ProbeLocking("/proc/self/exe") : 0;
        editor.files.DefineRecordFile(kUserSlot, Dir().string(), "USER.BBS", true);
        editor.files.OpenRecordFile(kUserSlot, 2, 0);
        editor.files.ReadHeader(kUserSlot);
    }
    ~ScanEditor() { editor.files.CloseRecordFile(kUserSlot); }
};

// The size of the journal one scan of the base writes.
std::size_t JournalSize() {
    static const std::size_t size = [] {
        std::filesystem::create_directories(Dir());
        const int fd = ::open((Dir() / "USER.BBS").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        ResetFile(fd);
        {
            ScanEditor scan(false);
            GlobalScan(scan.editor, kScanMarkDeletions);
        }
        ResetFile(fd);
        ::close(fd);
        return TakeJournals();
    }();
    return size;
}

// With the record locks the editor takes when the system has them (two fcntl
// calls round every write), or without.
void DeleteScan(benchmark::State& state, bool locking) {
    std::filesystem::create_directories(Dir());
    const auto file = Dir() / "USER.BBS";
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ResetFile(fd);

    ScanEditor scan(locking);
    EditorState& editor = scan.editor;
    int completed = 1;
    long marked = -1;
    for (auto _ : state) {
        completed &= GlobalScan(editor, kScanMarkDeletions);
        state.PauseTiming();
        if (marked < 0) marked = CountMarked(fd);
        ResetFile(fd);
        TakeJournals();
        state.ResumeTiming();
    }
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

// The limit: the file read, the marked records written; with `journal`, a
// new file of the journal's size written and flushed to disk with its
// directory first, as the scan's journal is.
void ReadAndWriteMarked(benchmark::State& state, bool journal) {
    const std::vector<unsigned char> journal_bytes(journal ? JournalSize() : 0, '{');
    const auto journal_file = Dir() / "JOURNAL.TXT";
    std::filesystem::create_directories(Dir());
    const auto file = Dir() / "USER.BBS";
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ResetFile(fd);
    std::vector<unsigned char> chunk(kBigBufferSize);
    UserRecord marked{};
    for (auto _ : state) {
        if (journal) {
            const int out = ::open(journal_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (::write(out, journal_bytes.data(), journal_bytes.size()) < 0) std::abort();
            ::fsync(out);
            ::close(out);
            const int dir = ::open(Dir().c_str(), O_RDONLY | O_DIRECTORY);
            ::fsync(dir);
            ::close(dir);
        }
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
    state.counters["journal_bytes"] = static_cast<double>(journal_bytes.size());
}
void BM_ReadAndWriteMarked(benchmark::State& state) {
    ReadAndWriteMarked(state, false);
}
BENCHMARK(BM_ReadAndWriteMarked)->Unit(benchmark::kMillisecond);
void BM_ReadAndWriteMarkedWithJournal(benchmark::State& state) {
    ReadAndWriteMarked(state, true);
}
BENCHMARK(BM_ReadAndWriteMarkedWithJournal)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    RunBenchmarks(argc, argv, reporter);
    std::filesystem::remove_all(Dir());
    reporter.PrintRatio(
        "Delete scan of 8192 records (a tenth marked) with its journal, record locks on, against "
        "read() + pwrite() + the journal's bytes flushed to disk (bound 2x)",
        "BM_DeleteScanLocked", "BM_ReadAndWriteMarkedWithJournal");
    reporter.PrintRatio(
        "Delete scan of 8192 records (a tenth marked) with its journal, record locks on, against "
        "read() + pwrite() alone",
        "BM_DeleteScanLocked", "BM_ReadAndWriteMarked");
    reporter.PrintRatio(
        "Delete scan of 8192 records (a tenth marked), no record locks, against read() + pwrite()",
        "BM_DeleteScanUnlocked", "BM_ReadAndWriteMarked");
}
