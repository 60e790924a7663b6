// The delete scan (mode 1) over 8192 records of which a tenth qualify, with
// record locking as the editor uses it, against the natural limit measured in
// the same run: a sequential read() of the file plus a pwrite() of each
// record the scan marks, and with the scan's journal, the same plus the
// journal's bytes written to a new file flushed to disk with its directory.
// The same scans over a version 3 file of 460-byte records (the users'
// classes those of Normal, the rule's row by their equivalent).
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "bench_dir.h"
#include "console/console.h"
#include "console/scripted_terminal.h"
#include "editor/maintenance/global_scan.h"
#include "operations/journal.h"
#include "ratio_reporter.h"
#include "v3_image.h"

namespace {

constexpr int kRecords = 8192;
constexpr int kMarkedEvery = 10;

const std::filesystem::path& Dir() {
    static const auto dir = BenchDirectory("tarvo-bench-scan");
    return dir;
}

// Normal users; every tenth one last seen two years ago, the rest today.
const std::vector<unsigned char>& V2Bytes() {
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

// The file of a record length: 240, or 460 (version 3, the same users).
const std::vector<unsigned char>& BaseBytes(int length) {
    static const std::vector<unsigned char> v3 = V3Image(V2Bytes(), kUserRecordSize);
    return length == kRecordLengthV3 ? v3 : V2Bytes();
}

void ResetFile(int fd, int length) {
    const auto& b = BaseBytes(length);
    if (pwrite(fd, b.data(), b.size(), 0) != static_cast<ssize_t>(b.size())) std::abort();
}

long CountMarked(int fd, int length) {
    long n = 0;
    UserRecord u{};
    for (int i = 0; i < kRecords; ++i) {
        if (::pread(fd, &u, sizeof u, static_cast<off_t>(i) * length) != sizeof u) break;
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
std::size_t JournalSize(int length) {
    static std::map<int, std::size_t> sizes;
    if (sizes.count(length)) return sizes[length];
    std::filesystem::create_directories(Dir());
    const int fd = ::open((Dir() / "USER.BBS").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ResetFile(fd, length);
    {
        ScanEditor scan(false);
        GlobalScan(scan.editor, kScanMarkDeletions);
    }
    ResetFile(fd, length);
    ::close(fd);
    return sizes[length] = TakeJournals();
}

// With the record locks the editor takes when the system has them (two fcntl
// calls round every write), or without.
void DeleteScan(benchmark::State& state, bool locking, int length = kUserRecordSize) {
    std::filesystem::create_directories(Dir());
    const auto file = Dir() / "USER.BBS";
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ResetFile(fd, length);

    ScanEditor scan(locking);
    EditorState& editor = scan.editor;
    int completed = 1;
    long marked = -1;
    for (auto _ : state) {
        completed &= GlobalScan(editor, kScanMarkDeletions);
        state.PauseTiming();
        if (marked < 0) marked = CountMarked(fd, length);
        ResetFile(fd, length);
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
void BM_DeleteScanLockedV3(benchmark::State& state) {
    DeleteScan(state, true, kRecordLengthV3);
}
BENCHMARK(BM_DeleteScanLockedV3)->Unit(benchmark::kMillisecond);
void BM_DeleteScanUnlockedV3(benchmark::State& state) {
    DeleteScan(state, false, kRecordLengthV3);
}
BENCHMARK(BM_DeleteScanUnlockedV3)->Unit(benchmark::kMillisecond);

// The limit: the file read, the marked records written; with `journal`, a
// new file of the journal's size written and flushed to disk with its
// directory first, as the scan's journal is.
void ReadAndWriteMarked(benchmark::State& state, bool journal, int length = kUserRecordSize) {
    const std::vector<unsigned char> journal_bytes(journal ? JournalSize(length) : 0, '{');
    const auto journal_file = Dir() / "JOURNAL.TXT";
    std::filesystem::create_directories(Dir());
    const auto file = Dir() / "USER.BBS";
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ResetFile(fd, length);
    std::vector<unsigned char> chunk(kBigBufferSize);
    const std::vector<unsigned char> marked(static_cast<std::size_t>(length), 0);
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
            if (::pwrite(fd, marked.data(), marked.size(), static_cast<off_t>(i) * length) < 0)
                std::abort();
        }
        state.PauseTiming();
        ResetFile(fd, length);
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
void BM_ReadAndWriteMarkedV3(benchmark::State& state) {
    ReadAndWriteMarked(state, false, kRecordLengthV3);
}
BENCHMARK(BM_ReadAndWriteMarkedV3)->Unit(benchmark::kMillisecond);
void BM_ReadAndWriteMarkedWithJournalV3(benchmark::State& state) {
    ReadAndWriteMarked(state, true, kRecordLengthV3);
}
BENCHMARK(BM_ReadAndWriteMarkedWithJournalV3)->Unit(benchmark::kMillisecond);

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
    reporter.PrintRatio(
        "v3: delete scan of 8192 460-byte records (a tenth marked) with its journal, record locks "
        "on, against read() + pwrite() + the journal's bytes flushed to disk (bound 2x)",
        "BM_DeleteScanLockedV3", "BM_ReadAndWriteMarkedWithJournalV3");
    reporter.PrintRatio(
        "v3: delete scan of 8192 460-byte records, no record locks, against read() + pwrite()",
        "BM_DeleteScanUnlockedV3", "BM_ReadAndWriteMarkedV3");
}
