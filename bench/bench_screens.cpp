// The record screens on an 8192-record user file through the scripted console:
// start-up to the first complete edit screen against opening the file and
// reading its first record, and a browse PgDn that leaves the 40-record cache
// against a plain read() of the same 40 records; each on the same users
// widened to version 3 too.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_dir.h"
#include "console/console.h"
#include "console/scripted_terminal.h"
#include "editor/screens/browse_screen.h"
#include "editor/screens/edit_screen.h"
#include "editor/shell/startup.h"
#include "ratio_reporter.h"
#include "v3_image.h"

namespace {

constexpr int kRecords = 8192;

std::vector<unsigned char> V2Image() {
    std::vector<unsigned char> image;
    RecordBuffer r;
    UserRecord& u = r.user();
    u.length_code = 12;
    u.help_level = 6;
    u.protocol = 255;
    for (int i = 0; i < kRecords; ++i) {
        SetField(u.name, "User " + std::to_string(i));
        SetField(u.city, "Helsinki, Finland");
        u.lastread_number = static_cast<std::uint16_t>(i);
        u.calls = static_cast<std::uint16_t>(i);
        image.insert(image.end(), r.bytes().begin(), r.bytes().begin() + kUserRecordSize);
    }
    return image;
}

// The base of a record length: 240, or 460 (the same users, version 3,
// with the board's name index).
std::filesystem::path MakeDirectory(int length) {
    auto d = BenchDirectory(length == kRecordLengthV3 ? "tarvo-bench-screens-v3"
                                                      : "tarvo-bench-screens");
    std::filesystem::create_directories(d);
    const std::vector<unsigned char> v2 = V2Image();
    const std::vector<unsigned char> image =
        length == kRecordLengthV3 ? V3Image(v2, kUserRecordSize) : v2;
    std::ofstream out(d / "USER.BBS", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    out.close();
    if (length == kRecordLengthV3) WriteV3Index((d / "USER.BBS").string(), image);
    return d;
}

const std::filesystem::path& Directory(int length) {
    static const std::filesystem::path v2 = MakeDirectory(kUserRecordSize);
    static const std::filesystem::path v3 = MakeDirectory(kRecordLengthV3);
    return length == kRecordLengthV3 ? v3 : v2;
}

std::string UserDir(int length) {
    return Directory(length).string() + "/";
}

// From a fresh editor state to the first key the edit screen waits for: the
// start-up steps of the program (configuration, slots, background, opening
// the user file) and the whole edit screen drawn for record 0.
void StartupToEditScreen(benchmark::State& state, int length) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        console::ScriptedTerminal terminal;
        console::Console con(terminal);
        EditorState editor(con);
        editor.options.user_path = UserDir(length);
        editor.options.config_path = UserDir(length) + "TARVO.CFG";  // none: the defaults
        PrepareState(editor);
        SetUpScreen(editor);
        OpenUserBase(editor);
        ApplyStartPosition(editor);
        RecordScreensMemory memory;
        double seconds = 0;
        terminal.SetEmptyQueueHandler([&] {
            seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (terminal.RowText(4).find("User 0") == std::string::npos)
                state.SkipWithError("the edit screen does not show record 0");
            return console::KeyForChar('B');  // leaves through BROWSE
        });
        EditScreen(editor, memory);
        editor.files.CloseRecordFile(kUserSlot);
        state.SetIterationTime(seconds);
    }
}
void BM_StartupToEditScreen(benchmark::State& state) {
    StartupToEditScreen(state, kUserRecordSize);
}
void BM_StartupToEditScreenV3(benchmark::State& state) {
    StartupToEditScreen(state, kRecordLengthV3);
}
BENCHMARK(BM_StartupToEditScreen)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StartupToEditScreenV3)->UseManualTime()->Unit(benchmark::kMicrosecond);

// What any program must do to show record 0: open, size, read 240 bytes.
void OpenAndReadFirstRecord(benchmark::State& state, int length) {
    const std::string path = UserDir(length) + "USER.BBS";
    std::vector<char> record(static_cast<std::size_t>(length));
    long sum = 0;
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDWR);
        struct stat st {};
        ::fstat(fd, &st);
        sum += ::read(fd, record.data(), record.size()) + st.st_size;
        ::close(fd);
    }
    benchmark::DoNotOptimize(sum);
}
void BM_OpenAndReadFirstRecord(benchmark::State& state) {
    OpenAndReadFirstRecord(state, kUserRecordSize);
}
void BM_OpenAndReadFirstRecordV3(benchmark::State& state) {
    OpenAndReadFirstRecord(state, kRecordLengthV3);
}
BENCHMARK(BM_OpenAndReadFirstRecord)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenAndReadFirstRecordV3)->Unit(benchmark::kMicrosecond);

// PgDn on the browse screen where each one leaves the cache: 40 records read
// through the index and the page drawn.
void BrowsePageDownLeavingCache(benchmark::State& state, int length) {
    console::ScriptedTerminal terminal;
    console::Console con(terminal);
    EditorState editor(con);
    editor.options.user_path = UserDir(length);
    editor.options.config_path = UserDir(length) + "TARVO.CFG";
    PrepareState(editor);
    OpenUserBase(editor);
    RecordScreensMemory memory;
    BrowseView view(editor, memory);
    if (!view.Open()) {
        state.SkipWithError("the browse screen did not open");
        return;
    }
    const int last = kRecords - 1;
    auto place = [&] {  // page two: the next PgDn leaves the cache
        view.MoveTo(0);
        view.MoveTo(16);
        view.MoveTo(32);
    };
    place();
    long reads = 0, moves = 0;
    for (auto _ : state) {
        if (editor.current_position + 16 > last) {
            state.PauseTiming();
            place();
            state.ResumeTiming();
        }
        const long before = view.records_read();
        view.MoveTo(editor.current_position + 16);
        const long read = view.records_read() - before;
        if (read == 0 || read > kCacheRecords) state.SkipWithError("PgDn did not refill the cache");
        reads += read;
        ++moves;
    }
    view.Close();
    state.counters["records_read"] = moves ? static_cast<double>(reads) / moves : 0.0;
}
void BM_BrowsePageDownLeavingCache(benchmark::State& state) {
    BrowsePageDownLeavingCache(state, kUserRecordSize);
}
void BM_BrowsePageDownLeavingCacheV3(benchmark::State& state) {
    BrowsePageDownLeavingCache(state, kRecordLengthV3);
}
BENCHMARK(BM_BrowsePageDownLeavingCache)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrowsePageDownLeavingCacheV3)->Unit(benchmark::kMicrosecond);

// The natural limit of a cache fill: 40 records read with read() at a
// moving place in the file.
void PlainRead40Records(benchmark::State& state, int length) {
    const std::string path = UserDir(length) + "USER.BBS";
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<char> buffer(static_cast<std::size_t>(kCacheRecords * length));
    off_t at = 0;
    long sum = 0;
    for (auto _ : state) {
        if (at + static_cast<off_t>(buffer.size()) > static_cast<off_t>(kRecords) * length) at = 0;
        ::lseek(fd, at, SEEK_SET);
        sum += ::read(fd, buffer.data(), buffer.size());
        at += 16 * length;
    }
    ::close(fd);
    benchmark::DoNotOptimize(sum);
}
void BM_PlainRead40Records(benchmark::State& state) {
    PlainRead40Records(state, kUserRecordSize);
}
void BM_PlainRead40RecordsV3(benchmark::State& state) {
    PlainRead40Records(state, kRecordLengthV3);
}
BENCHMARK(BM_PlainRead40Records)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainRead40RecordsV3)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    RunBenchmarks(argc, argv, reporter);
    for (const std::string v : {"", "V3"}) {
        const char* tag = v.empty() ? "" : "v3: ";
        std::printf("%sStart-up to the first complete edit screen: %.3f ms (target under 20 ms)\n",
                    tag, reporter.Time("BM_StartupToEditScreen" + v) / 1e3);  // microseconds
        reporter.PrintRatio(
            (tag + std::string("Start-up to the edit screen / opening the file and reading "
                               "record 0"))
                .c_str(),
            "BM_StartupToEditScreen" + v, "BM_OpenAndReadFirstRecord" + v);
        std::printf(
            "%sBrowse PgDn leaving the cache: %.3f ms, %.0f records read (target under 2 ms, "
            "at most 40)\n",
            tag, reporter.Time("BM_BrowsePageDownLeavingCache" + v) / 1e3,
            reporter.Counter("BM_BrowsePageDownLeavingCache" + v, "records_read"));
        reporter.PrintRatio(
            (tag + std::string("Browse PgDn leaving the cache / read() of the same 40 records"))
                .c_str(),
            "BM_BrowsePageDownLeavingCache" + v, "BM_PlainRead40Records" + v);
    }
    std::filesystem::remove_all(Directory(kUserRecordSize));
    std::filesystem::remove_all(Directory(kRecordLengthV3));
}
