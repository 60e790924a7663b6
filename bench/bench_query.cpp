// The users table over a 16384-user sample base, each against the natural
// limit measured in the same run: SELECT count(*) ... WHERE calls > 10 against
// the record layer's own pass over the file counting the same users, and an
// applied UPDATE of 1000 users (through the table's commit: checks, USER.BAK,
// each record under its lock) against 1000 locked record writes plus the copy;
// and the same UPDATE run as tarvoq --apply, journal included; each on the
// same users widened to version 3 (460-byte records, the name index kept) too.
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
#include "sample_dir.h"
#include "tools/samplebase/sample_base.h"
#include "userbase/backup.h"
#include "userbase/record_file.h"

namespace {

constexpr int kUsers = 16384;
constexpr int kUpdated = 1000;
constexpr int kFirstUpdated = 100;  // clear of the sample's caller on line

namespace fs = std::filesystem;

// The sample base of a record length: 240, or 460 (the same users widened
// to version 3, with the board's name index).
const fs::path& Directory(int length = kRecordLengthV2) {
    static const fs::path v2 = SampleBaseDirectory("tarvo-bench-query", kUsers, kRecordLengthV2);
    static const fs::path v3 = SampleBaseDirectory("tarvo-bench-query", kUsers, kRecordLengthV3);
    return length == kRecordLengthV3 ? v3 : v2;
}

std::string UserFile(int length) {
    return (Directory(length) / "USER.BBS").string();
}

// A connection with the users table over the sample.
class Connection {
  public:
    explicit Connection(int length) {
        sqlite3_open(":memory:", &db_);
        RegisterUsersModule(db_);
        Run("CREATE VIRTUAL TABLE temp.users USING tarvo_users('" + Directory(length).string() +
            "/')");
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
void SqlCount(benchmark::State& state, int length) {
    Connection c(length);
    const int fd = ::open(UserFile(length).c_str(), O_RDONLY);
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
void BM_SqlCount(benchmark::State& state) {
    SqlCount(state, kRecordLengthV2);
}
void BM_SqlCountV3(benchmark::State& state) {
    SqlCount(state, kRecordLengthV3);
}
BENCHMARK(BM_SqlCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlCountV3)->Unit(benchmark::kMillisecond);

// What the table must do at the least: the record count read afresh and
// every record read through the record layer, the same users counted.
void RecordLayerCount(benchmark::State& state, int length) {
    RecordFileTable files;
    files.DefineRecordFile(0, Directory(length).string() + "/", "USER.BBS", false);
    files.OpenRecordFile(0, 1, 1);
    files.ReadHeader(0);
    RecordBuffer r(files.slot(0).record_length);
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
void BM_RecordLayerCount(benchmark::State& state) {
    RecordLayerCount(state, kRecordLengthV2);
}
void BM_RecordLayerCountV3(benchmark::State& state) {
    RecordLayerCount(state, kRecordLengthV3);
}
BENCHMARK(BM_RecordLayerCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordLayerCountV3)->Unit(benchmark::kMillisecond);

void PlainRead(benchmark::State& state, int length) {
    PlainReadLoop(state, UserFile(length));
}
void BM_PlainReadLoop(benchmark::State& state) {
    PlainRead(state, kRecordLengthV2);
}
void BM_PlainReadLoopV3(benchmark::State& state) {
    PlainRead(state, kRecordLengthV3);
}
BENCHMARK(BM_PlainReadLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadLoopV3)->Unit(benchmark::kMillisecond);

// Each run changes the same 1000 users' credit again, so the file keeps its
// size and every record really changes.
void SqlUpdateApplied(benchmark::State& state, int length) {
    Connection c(length);
    const std::string sql = "UPDATE users SET credit = (credit + 1) % 60000 WHERE record >= " +
                            std::to_string(kFirstUpdated) + " AND record < " +
                            std::to_string(kFirstUpdated + kUpdated);
    long failed = 0;
    for (auto _ : state) failed += c.Run(sql) != SQLITE_OK;
    state.counters["failed"] = static_cast<double>(failed);
}
void BM_SqlUpdateApplied(benchmark::State& state) {
    SqlUpdateApplied(state, kRecordLengthV2);
}
void BM_SqlUpdateAppliedV3(benchmark::State& state) {
    SqlUpdateApplied(state, kRecordLengthV3);
}
BENCHMARK(BM_SqlUpdateApplied)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlUpdateAppliedV3)->Unit(benchmark::kMillisecond);

#ifdef TARVOQ
// The same change as a sysop makes it: tarvoq --apply, which also starts the
// process, prints the preview of the 1000 users and writes the journal
// (flushed to disk) before the records.
void TarvoqApply(benchmark::State& state, int length) {
    const std::string sql = "UPDATE users SET credit = (credit + 1) % 60000 WHERE record >= " +
                            std::to_string(kFirstUpdated) + " AND record < " +
                            std::to_string(kFirstUpdated + kUpdated);
    const std::string dir = Directory(length).string() + "/";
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
    fs::remove_all(Directory(length) / "TARVO.JNL");
    state.counters["failed"] = static_cast<double>(failed);
}
void BM_TarvoqApply(benchmark::State& state) {
    TarvoqApply(state, kRecordLengthV2);
}
void BM_TarvoqApplyV3(benchmark::State& state) {
    TarvoqApply(state, kRecordLengthV3);
}
BENCHMARK(BM_TarvoqApply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TarvoqApplyV3)->Unit(benchmark::kMillisecond);
#endif

// The records are read once before the loop: the limit is the copy and the
// writes alone, each locked, written and flushed by the record layer.
void LockedWritesAndBackup(benchmark::State& state, int length) {
    RecordFileTable files;
    files.locking_enabled = files.ProbeLocking("/proc/self/exe");
    files.DefineRecordFile(0, Directory(length).string() + "/", "USER.BBS", false);
    files.OpenRecordFile(0, 2, 0);
    files.ReadHeader(0);
    std::vector<RecordBuffer> records(kUpdated, RecordBuffer(files.slot(0).record_length));
    for (int i = 0; i < kUpdated; ++i) files.ReadRecord(0, kFirstUpdated + i, records[i]);
    long failed = 0;
    for (auto _ : state) {
        failed +=
            !WriteBackupCopy(UserFile(length), (Directory(length) / kUserBackupName).string());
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
void BM_LockedWritesAndBackup(benchmark::State& state) {
    LockedWritesAndBackup(state, kRecordLengthV2);
}
void BM_LockedWritesAndBackupV3(benchmark::State& state) {
    LockedWritesAndBackup(state, kRecordLengthV3);
}
BENCHMARK(BM_LockedWritesAndBackup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LockedWritesAndBackupV3)->Unit(benchmark::kMillisecond);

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
    reporter.PrintRatio("v3: SELECT count(*) WHERE calls > 10 / record layer pass (target 1.5x)",
                        "BM_SqlCountV3", "BM_RecordLayerCountV3");
    reporter.PrintRatio("v3: record layer pass / plain read() loop", "BM_RecordLayerCountV3",
                        "BM_PlainReadLoopV3");
    reporter.PrintRatio(
        "v3: applied UPDATE of 1000 users / 1000 locked writes + USER.BAK (target 2x)",
        "BM_SqlUpdateAppliedV3", "BM_LockedWritesAndBackupV3");
    reporter.PrintRatio("v3: tarvoq --apply of that UPDATE, journal included / the same limit",
                        "BM_TarvoqApplyV3", "BM_LockedWritesAndBackupV3");
    fs::remove_all(Directory(kRecordLengthV2));
    fs::remove_all(Directory(kRecordLengthV3));
}
