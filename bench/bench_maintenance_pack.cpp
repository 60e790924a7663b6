// The pack of 8192 records (a tenth deleted) in its batch form, in File Order
// and after a Last Name sort, beside cp of the same file and plain copies that
// do the pack's durable work (USER.BAK and the packed file, each written,
// flushed to disk, renamed over the old copy, its directory flushed); prints
// the ratios. The same passes over a version 3 file of 460-byte records
// with the board's name index beside it, which the pack rewrites.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_dir.h"
#include "console/console.h"
#include "console/null_terminal.h"
#include "editor/index/index_orders.h"
#include "editor/maintenance/pack.h"
#include "editor/shell/editor_state.h"
#include "operations/config_record.h"
#include "ratio_reporter.h"
#include "v3_image.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr int kRecords = 8192;

const fs::path& Dir() {
    static const fs::path dir = BenchDirectory("tarvo-bench-pack");
    return dir;
}

// Users with scattered last names; every tenth one deleted.
const std::vector<char>& V2Base() {
    static const std::vector<char> base = [] {
        static const char* const first[] = {"Anna", "Bob", "Carl", "Dora", "Eve", "Finn"};
        static const char* const last[] = {"Smith", "Adams", "Jones", "Brown", "Young", "Clark",
                                           "Lee",   "Moore", "Hall",  "King",  "Wood",  "Scott"};
        std::vector<char> bytes(static_cast<std::size_t>(kRecords) * kUserRecordSize, 0);
        unsigned seed = 12345;
        for (int i = 0; i < kRecords; ++i) {
            seed = seed * 1103515245u + 12345u;
            UserRecord u;
            std::memset(&u, 0, sizeof u);
            const std::string name = std::string(first[(seed >> 8) % 6]) + " " +
                                     last[(seed >> 16) % 12] + std::to_string(seed % 997);
            SetField(u.name, name);
            u.length_code = LengthCodeFor(kUserRecordSize);
            u.lastread_number = static_cast<std::uint16_t>(i);
            if (i % 10 == 5) u.status_flags = kStatusDeleted;
            std::memcpy(bytes.data() + static_cast<std::size_t>(i) * kUserRecordSize, &u, sizeof u);
        }
        return bytes;
    }();
    return base;
}

// The base of a record length: 240, or 460 (version 3, the same users).
const std::vector<char>& Base(int length) {
    static const std::vector<char> v3 = [] {
        const auto& v2 = V2Base();
        const auto image = V3Image({reinterpret_cast<const unsigned char*>(v2.data()), v2.size()},
                                   kUserRecordSize);
        return std::vector<char>(image.begin(), image.end());
    }();
    return length == kRecordLengthV3 ? v3 : V2Base();
}

// The base on disk before a pass is timed: flushed, so that its own
// write-back does not fall into the pass's flush.
// A version 3 base has its name index beside it.
void WriteBase(int length = kUserRecordSize) {
    fs::create_directories(Dir());
    const auto& base = Base(length);
    const std::string path = (Dir() / "USER.BBS").string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, base.data(), base.size()) != static_cast<ssize_t>(base.size()))
        std::abort();
    ::fsync(fd);
    ::close(fd);
    std::error_code ec;
    fs::remove(NameIndexPath(path), ec);
    if (length == kRecordLengthV3 &&
        !WriteV3Index(path, {reinterpret_cast<const unsigned char*>(base.data()), base.size()}))
        std::abort();
}

void Pack(benchmark::State& bench, bool sorted, int length = kUserRecordSize) {
    for (auto _ : bench) {
        bench.PauseTiming();
        WriteBase(length);
        console::NullTerminal terminal;
        console::Console con(terminal);
        EditorState state(con);
        ConfigSetDefaults(state.config.record);
        state.options.batch_mode = 1;
        state.files.DefineRecordFile(kUserSlot, Dir().string(), "USER.BBS", true);
        state.files.DefineRecordFile(kPurgeSlot, Dir().string(), "USER.PRG", false);
        state.files.DefineRecordFile(kTempSlot, Dir().string(), "USER.$$$", false);
        state.files.OpenRecordFile(kUserSlot, 2, 0);
        state.files.ReadHeader(kUserSlot);
        state.files.AllocRecordBuffer(kUserSlot, state.current_record);
        if (sorted) ApplyIndexOrder(state, 1, 0);
        bench.ResumeTiming();
        if (!PackUserFile(state)) bench.SkipWithError("the pack failed");
        bench.PauseTiming();
        state.files.CloseRecordFile(kUserSlot);
        bench.ResumeTiming();
    }
}

void BM_PackFileOrder(benchmark::State& bench) {
    Pack(bench, false);
}
BENCHMARK(BM_PackFileOrder)->Unit(benchmark::kMillisecond);

void BM_PackAfterLastNameSort(benchmark::State& bench) {
    Pack(bench, true);
}
BENCHMARK(BM_PackAfterLastNameSort)->Unit(benchmark::kMillisecond);
void BM_PackFileOrderV3(benchmark::State& bench) {
    Pack(bench, false, kRecordLengthV3);
}
BENCHMARK(BM_PackFileOrderV3)->Unit(benchmark::kMillisecond);
void BM_PackAfterLastNameSortV3(benchmark::State& bench) {
    Pack(bench, true, kRecordLengthV3);
}
BENCHMARK(BM_PackAfterLastNameSortV3)->Unit(benchmark::kMillisecond);

// cp of the user file, as a process, as a sysop would copy it.
void CpOfTheFile(benchmark::State& bench, int length) {
    WriteBase(length);
    const std::string from = (Dir() / "USER.BBS").string();
    const std::string to = (Dir() / "COPY.BBS").string();
    for (auto _ : bench) {
        char* argv[] = {const_cast<char*>("cp"), const_cast<char*>(from.c_str()),
                        const_cast<char*>(to.c_str()), nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) != 0) {
            bench.SkipWithError("cp cannot be started");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
}
void BM_CpOfTheFile(benchmark::State& bench) {
    CpOfTheFile(bench, kUserRecordSize);
}
BENCHMARK(BM_CpOfTheFile)->Unit(benchmark::kMillisecond);
void BM_CpOfTheFileV3(benchmark::State& bench) {
    CpOfTheFile(bench, kRecordLengthV3);
}
BENCHMARK(BM_CpOfTheFileV3)->Unit(benchmark::kMillisecond);

// The same bytes read and written in one process with a replacing file's
// durable work: the copy written beside the old one, flushed to disk, renamed
// over it, and its directory flushed.
int DurableCopy(const std::string& from, const std::string& temp, const std::string& to,
                std::vector<char>& buffer) {
    const int in = ::open(from.c_str(), O_RDONLY);
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (ssize_t n; (n = ::read(in, buffer.data(), buffer.size())) > 0;)
        if (::write(out, buffer.data(), static_cast<std::size_t>(n)) != n) break;
    ::fsync(out);
    ::close(out);
    ::close(in);
    if (std::rename(temp.c_str(), to.c_str()) != 0) return 0;
    const int dir = ::open(Dir().c_str(), O_RDONLY | O_DIRECTORY);
    ::fsync(dir);
    ::close(dir);
    return 1;
}

// One durable copy: the packed file alone.
void BM_CopyFlushedToDisk(benchmark::State& bench) {
    WriteBase();
    const std::string from = (Dir() / "USER.BBS").string();
    std::vector<char> buffer(1 << 17);
    for (auto _ : bench) {
        if (!DurableCopy(from, (Dir() / "COPY.$$$").string(), (Dir() / "COPY.BBS").string(),
                         buffer))
            bench.SkipWithError("rename failed");
    }
}
BENCHMARK(BM_CopyFlushedToDisk)->Unit(benchmark::kMillisecond);

// The pack's whole durable work: USER.BAK, taken right before the first byte
// changes, and the packed file, each a durable copy of the user file.
void TwoCopiesFlushedToDisk(benchmark::State& bench, int length) {
    WriteBase(length);
    const std::string from = (Dir() / "USER.BBS").string();
    std::vector<char> buffer(1 << 17);
    for (auto _ : bench) {
        if (!DurableCopy(from, (Dir() / "BACKUP.$$$").string(), (Dir() / "BACKUP.BBS").string(),
                         buffer) ||
            !DurableCopy(from, (Dir() / "COPY.$$$").string(), (Dir() / "COPY.BBS").string(),
                         buffer))
            bench.SkipWithError("rename failed");
    }
}
void BM_TwoCopiesFlushedToDisk(benchmark::State& bench) {
    TwoCopiesFlushedToDisk(bench, kUserRecordSize);
}
BENCHMARK(BM_TwoCopiesFlushedToDisk)->Unit(benchmark::kMillisecond);
void BM_TwoCopiesFlushedToDiskV3(benchmark::State& bench) {
    TwoCopiesFlushedToDisk(bench, kRecordLengthV3);
}
BENCHMARK(BM_TwoCopiesFlushedToDiskV3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    RunBenchmarks(argc, argv, reporter);
    reporter.PrintRatio("Pack, File Order / cp (target 2x)", "BM_PackFileOrder", "BM_CpOfTheFile");
    reporter.PrintRatio("Pack after Last Name sort / cp (target 3x)", "BM_PackAfterLastNameSort",
                        "BM_CpOfTheFile");
    reporter.PrintRatio(
        "Pack, File Order (USER.BAK and the packed file) / two copies flushed, renamed and "
        "their directory flushed (bound 1.5x)",
        "BM_PackFileOrder", "BM_TwoCopiesFlushedToDisk");
    reporter.PrintRatio(
        "Pack after Last Name sort / two copies flushed, renamed and their directory flushed",
        "BM_PackAfterLastNameSort", "BM_TwoCopiesFlushedToDisk");
    reporter.PrintRatio(
        "Pack, File Order (USER.BAK and the packed file) / one copy flushed, renamed and its "
        "directory flushed",
        "BM_PackFileOrder", "BM_CopyFlushedToDisk");
    reporter.PrintRatio("v3: pack of 460-byte records, File Order / cp (target 2x)",
                        "BM_PackFileOrderV3", "BM_CpOfTheFileV3");
    reporter.PrintRatio("v3: pack after Last Name sort / cp (target 3x)",
                        "BM_PackAfterLastNameSortV3", "BM_CpOfTheFileV3");
    reporter.PrintRatio(
        "v3: pack, File Order (USER.BAK, the packed file, USER.IDX) / two copies flushed, "
        "renamed and their directory flushed (bound 1.5x)",
        "BM_PackFileOrderV3", "BM_TwoCopiesFlushedToDiskV3");
    reporter.PrintRatio(
        "v3: pack after Last Name sort / two copies flushed, renamed and their directory flushed",
        "BM_PackAfterLastNameSortV3", "BM_TwoCopiesFlushedToDiskV3");
    std::error_code ec;
    fs::remove_all(Dir(), ec);
}
