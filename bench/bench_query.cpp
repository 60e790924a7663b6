// The users table over a 16384-user sample base, each against the natural
// limit measured in the same run: SELECT count(*) ... WHERE calls > 10 against
// the record layer's own pass over the file counting the same users, and an
// applied UPDATE of 1000 users (through the table's commit: checks, USER.BAK,
// each record under its lock) against 1000 locked record writes plus the copy;
// and the same UPDATE run as tarvoq --apply, journal included.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "plain_read.h"
#include "query/sqlite_api.h"
#include "query/users_table.h"
#include "ratio_reporter.h"
#include "tools/samplebase/sample_base.h"
#include "userbase/backup.h"
#include "userbase/record_file.h"

namespace {

constexpr int kUsers = 16384;
constexpr int kUpdated = 1000;
constexpr int kFirstUpdated = 100;  // clear of the sample's caller on line

namespace fs = std::filesystem;

const fs::path& Directory() {
    static const fs::path dir = [] {
        auto d = fs::temp_directory_path() / "tarvo-bench-query";
        fs::remove_all(d);
        const auto files =
            samplebase::BuildSampleBase(kUsers, samplebase::kDefaultSeed, d.string());
        std::string error;
        if (!samplebase::WriteSampleBase(d, files, error))
            std::fprintf(stderr, "%s\n", error.c_str());
        return d;
    }();
    return dir;
}

std::string UserFile() {
    return (Directory() / "USER.BBS").string();
}

// A connection with the users table over the sample.
class Connection {
  public:
    Connection() {
        sqlite3_open(":memory:", &db_);
        RegisterUsersModule(db_);
        Run("CREATE VIRTUAL TABLE temp.users USING tarvo_users('" + Directory().string() + "/')");
    }
    ~Connection() { sqlite3_close(db_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int Run(const std::string& sql) {
        char* message = nullptr;
        const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
        if (rc != SQLITE_OK) std::fprintf(stderr, "%s: %s\n", sql.c_str(), message ? message : "?");
        sqlite3_free(message);
        return rc;
    }
    long Count(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        long n = -1;
        if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            n = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        return n;
    }

  private:
    sqlite3* db_ = nullptr;
};

// The table serves a reading a few milliseconds old of an unchanged file
// again; each query here stands for one run on a file the board may have
// written, so the file's change time moves before it (outside the timing)
// and every query reads the file.
void BM_SqlCount(benchmark::State& state) {
    Connection c;
    const int fd = ::open(UserFile().c_str(), O_RDONLY);
    long n = 0;
    struct timespec stamp {};
    for (auto _ : state) {
        state.PauseTiming();
        stamp.tv_sec = 1000000000 + static_cast<long>(state.iterations());
        const struct timespec times[2] = {stamp, stamp};
        ::futimens(fd, times);
        state.ResumeTiming();
        n = c.Count("SELECT count(*) FROM users WHERE calls > 10");
    }
    ::close(fd);
    state.counters["users"] = static_cast<double>(n);
}
BENCHMARK(BM_SqlCount)->Unit(benchmark::kMillisecond);

// What the table must do at the least: the record count read afresh and
// every record read through the record layer, the same users counted.
void BM_RecordLayerCount(benchmark::State& state) {
    RecordFileTable files;
    files.DefineRecordFile(0, Directory().string() + "/", "USER.BBS", false);
    files.OpenRecordFile(0, 1, 1);
    RecordBuffer r;
    long n = 0;
    for (auto _ : state) {
        files.ReadHeader(0);
        n = 0;
        for (int i = 0; i < files.slot(0).record_count; ++i) {
            files.ReadRecord(0, i, r);
            n += r.user().calls > 10 ? 1 : 0;
        }
    }
    files.CloseRecordFile(0);
    state.counters["users"] = static_cast<double>(n);
}
BENCHMARK(BM_RecordLayerCount)->Unit(benchmark::kMillisecond);

void BM_PlainReadLoop(benchmark::State& state) {
    PlainReadLoop(state, UserFile());
}
BENCHMARK(BM_PlainReadLoop)->Unit(benchmark::kMillisecond);

// Each run changes the same 1000 users' credit again, so the file keeps its
// size and every record really changes.
void BM_SqlUpdateApplied(benchmark::State& state) {
    Connection c;
    const std::string sql = "UPDATE users SET credit = (credit + 1) % 60000 WHERE record >= " +
                            std::to_string(kFirstUpdated) + " AND record < " +
                            std::to_string(kFirstUpdated + kUpdated);
    long failed = 0;
    for (auto _ : state) failed += c.Run(sql) != SQLITE_OK;
    state.counters["failed"] = static_cast<double>(failed);
}
BENCHMARK(BM_SqlUpdateApplied)->Unit(benchmark::kMillisecond);

#ifdef TARVOQ
// The same change as a sysop makes it: tarvoq --apply, which also starts the
// process, prints the preview of the 1000 users and writes the journal
// (flushed to disk) before the records.
void BM_TarvoqApply(benchmark::State& state) {
    const std::string sql = "UPDATE users SET credit = (credit + 1) % 60000 WHERE record >= " +
                            std::to_string(kFirstUpdated) + " AND record < " +
                            std::to_string(kFirstUpdated + kUpdated);
    const std::string dir = Directory().string() + "/";
    std::vector<std::string> args{TARVOQ, "-U", dir, "--apply", sql};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    long failed = 0;
    for (auto _ : state) {
        pid_t pid = 0;
        int status = 0;
        if (posix_spawn(&pid, TARVOQ, &actions, nullptr, argv.data(), environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ++failed;
    }
    posix_spawn_file_actions_destroy(&actions);
    fs::remove_all(Directory() / "TARVO.JNL");
    state.counters["failed"] = static_cast<double>(failed);
}
BENCHMARK(BM_TarvoqApply)->Unit(benchmark::kMillisecond);
#endif

// The records are read once before the loop: the limit is the copy and the
// writes alone, each locked, written and flushed by the record layer.
void BM_LockedWritesAndBackup(benchmark::State& state) {
    RecordFileTable files;
    files.locking_enabled = files.ProbeLocking("/proc/self/exe");
    files.DefineRecordFile(0, Directory().string() + "/", "USER.BBS", false);
    files.OpenRecordFile(0, 2, 0);
    files.ReadHeader(0);
    std::vector<RecordBuffer> records(kUpdated, RecordBuffer(files.slot(0).record_length));
    for (int i = 0; i < kUpdated; ++i) files.ReadRecord(0, kFirstUpdated + i, records[i]);
    long failed = 0;
    for (auto _ : state) {
        failed += !WriteBackupCopy(UserFile(), (Directory() / kUserBackupName).string());
        for (int i = 0; i < kUpdated; ++i) {
            UserRecord& u = records[static_cast<std::size_t>(i)].user();
            u.credit = static_cast<std::uint16_t>((u.credit + 1) % 60000);
            failed +=
                !files.WriteRecord(0, kFirstUpdated + i, records[static_cast<std::size_t>(i)]);
        }
    }
    files.CloseRecordFile(0);
    state.counters["failed"] = static_cast<double>(failed);
    state.counters["locking"] = files.locking_enabled;
}
BENCHMARK(BM_LockedWritesAndBackup)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    RunOnOneCore();
    RatioReporter reporter;
    RunBenchmarks(argc, argv, reporter);
    reporter.PrintRatio("SELECT count(*) WHERE calls > 10 / record layer pass (target 1.5x)",
                        "BM_SqlCount", "BM_RecordLayerCount");
    reporter.PrintRatio("record layer pass / plain read() loop", "BM_RecordLayerCount",
                        "BM_PlainReadLoop");
    reporter.PrintRatio("applied UPDATE of 1000 users / 1000 locked writes + USER.BAK (target 2x)",
                        "BM_SqlUpdateApplied", "BM_LockedWritesAndBackup");
    reporter.PrintRatio("tarvoq --apply of that UPDATE, journal included / the same limit",
                        "BM_TarvoqApply", "BM_LockedWritesAndBackup");
    fs::remove_all(Directory());
}
