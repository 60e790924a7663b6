// The editor's batch run (tarvop -P, as from cron) sent SIGTERM, SIGINT or
// SIGHUP across its sort, delete scan and pack, and started while another run
// holds the base: its exit code, what it says, the files it leaves, the
// journal's state, and tarvoq's exact undo.
#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <array>
#include <csignal>
#include <set>

#include "maintenance/global_fixture.h"
#include "operations/config_record.h"
#include "operations/journal.h"
#include "operations/run_guard.h"
#include "signal_fixture.h"
#include "support/crash_harness.h"
#include "support/run_program.h"

namespace globaltest {
namespace {

// Three pass blocks of records, every other user away long enough to go.
constexpr int kUsers = 700;
constexpr int kAway = (kUsers - 1) / 2;

class BatchSignalTest : public ::testing::Test {
  public:
    void SetUp() override {
        ConfigRecord config{};
        ConfigSetDefaults(config);
        config.delete_levels[7] = 1;  // Normal users away over 180 days
        config.pack_save = 1;         // the pack saves the removed in USER.PRG
        ASSERT_EQ(WriteConfigRecord(CreateConfigFile((dir / "TARVO.CFG").string()), config), 1);
        std::vector<UserRecord> users;
        for (int i = 0; i < kUsers; ++i) {
            UserRecord u = Away("User " + std::to_string(i), i % 2 == 0 ? 400 : 3);
            u.lastread_number = static_cast<std::uint16_t>(i);
            users.push_back(u);
        }
        users[0].access_level = 10;
        const auto* p = reinterpret_cast<const unsigned char*>(users.data());
        start = {p, p + users.size() * sizeof(UserRecord)};
        Restore();
    }
    void Restore() {
        std::filesystem::remove_all(dir / "TARVO.JNL");
        for (const char* f :
             {"USER.BAK", "USER.BK1", "USER.BK2", "USER.BK3", "USER.BK4", "USER.PRG"})
            std::filesystem::remove(dir / f);
        testsupport::WriteFileBytes(dir / "USER.BBS", start);
    }
    std::vector<std::string> Args() const {
        return {"-P", "-U" + dir.dir(), "-C" + (dir / "TARVO.CFG").string()};
    }
    int Marked() const {
        const auto now = testsupport::ReadFileBytes(dir / "USER.BBS");
        int n = 0;
        for (std::size_t at = 0; at + sizeof(UserRecord) <= now.size(); at += sizeof(UserRecord)) {
            UserRecord u;
            std::memcpy(&u, now.data() + at, sizeof u);
            n += (u.status_flags & kStatusDeleted) != 0;
        }
        return n;
    }
    testsupport::TempDir dir;
    std::vector<unsigned char> start;
};

// Where a signal stopped the batch run, by what the run says.
enum class StopPoint {
    kBeforeTheRun,    // before the run caught signals: ended by it, nothing written
    kNothingWritten,  // during the sort, or before the scan's first block
    kInTheScan,       // the scan stopped after its block
    kAfterTheScan,    // the scan complete, the pack not begun
    kPackAbandoned,   // the pack abandoned before its rename
    kPackFinished,    // the pack finished first
    kComplete,        // at the run's last words, once everything is written
    kCount
};

// Checks what a run stopped by `signal` left against what it says, and
// returns where it stopped.
StopPoint CheckStoppedRun(BatchSignalTest& t, const testsupport::TracedRun& run,
                          const std::string& said, int signal,
                          const std::vector<unsigned char>& packed) {
    const std::string stopped = "tarvop: Stopped by " + StopSignalName(signal);
    const auto says = [&](const std::string& tail) {
        return said.find(stopped + tail + "\n") != std::string::npos;
    };
    const auto runs = ListJournal(t.dir.dir());
    // Nothing but the base, its copy and the journal: every work file
    // (USER.$$$, USER.BAK.$$$) gone, USER.PRG only beside a packed file.
    std::set<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(t.dir.path()))
        left.insert(e.path().filename().string());
    left.erase("TARVO.CFG");
    left.erase("USER.BBS");
    left.erase("USER.BAK");
    left.erase("TARVO.JNL");
    const auto users = testsupport::ReadFileBytes(t.dir / "USER.BBS");
    if (run.term_signal != 0) {
        EXPECT_EQ(run.term_signal, signal);
        EXPECT_EQ(users, t.start);
        EXPECT_TRUE(runs.empty());
        return StopPoint::kBeforeTheRun;
    }
    if (run.exit_code == 0) {
        EXPECT_EQ(users, packed) << said;
        EXPECT_EQ(said.find(stopped), std::string::npos) << said;
        return StopPoint::kComplete;
    }
    EXPECT_EQ(run.exit_code, 7) << said;
    EXPECT_FALSE(std::filesystem::exists(t.dir / "TARVO.JNL" / "RUN.LCK")) << "the lock let go";
    if (says(" during the sort: nothing written") || says(": scan not started, nothing written")) {
        EXPECT_EQ(users, t.start);
        EXPECT_TRUE(runs.empty());
        EXPECT_TRUE(left.empty()) << *left.begin();
        EXPECT_FALSE(std::filesystem::exists(t.dir / "USER.BAK")) << "no copy for nothing";
        return StopPoint::kNothingWritten;
    }
    EXPECT_EQ(runs.size(), 1u) << said;
    if (runs.size() != 1) return StopPoint::kCount;
    if (said.find(" users written; ") != std::string::npos) {
        const int marked = t.Marked();
        EXPECT_LT(marked, kAway) << "the blocks after the signal are not written";
        EXPECT_EQ(users.size(), t.start.size()) << "no pack after a stopped scan";
        EXPECT_TRUE(left.empty()) << *left.begin();
        EXPECT_TRUE(says(": " + std::to_string(marked) + " of " + std::to_string(kAway) +
                         " users written; tarvoq --undo " + runs[0].id + " --apply puts them back"))
            << said;
        EXPECT_EQ(JournalStateText(runs[0].end),
                  "cut short at " + std::to_string(marked) + " of " + std::to_string(kAway));
        const auto undo =
            testsupport::RunProgram(TARVOQ, {"-U", t.dir.dir(), "--undo", runs[0].id, "--apply"});
        EXPECT_EQ(undo.exit_code, 0) << undo.err;
        EXPECT_EQ(testsupport::ReadFileBytes(t.dir / "USER.BBS"), t.start);
        return StopPoint::kInTheScan;
    }
    EXPECT_EQ(JournalStateText(runs[0].end), "done");
    const bool abandoned = says(": pack abandoned, work files removed, user file unchanged");
    if (abandoned || says(" after the delete scan: user file not packed") ||
        says(": pack not started, nothing written")) {
        EXPECT_EQ(t.Marked(), kAway);
        EXPECT_EQ(users.size(), t.start.size());
        EXPECT_TRUE(left.empty()) << *left.begin();
        return abandoned ? StopPoint::kPackAbandoned : StopPoint::kAfterTheScan;
    }
    EXPECT_TRUE(says(": pack finished first") || says(" after the pack")) << said;
    EXPECT_EQ(users, packed);
    EXPECT_EQ(left, std::set<std::string>{"USER.PRG"});
    return StopPoint::kPackFinished;
}

TEST_F(BatchSignalTest, ASignalAnywhereStopsWithSevenSayingHowFarTheRunGot) {
    if (!testsupport::WriteCallTracingAvailable())
        GTEST_SKIP() << "this system does not let a test trace its child processes";
    const testsupport::TracedRun whole = testsupport::RunTraced(TARVOP, Args(), dir.path());
    ASSERT_EQ(whole.exit_code, 0);
    const auto packed = testsupport::ReadFileBytes(dir / "USER.BBS");
    ASSERT_EQ(packed.size(), (kUsers - kAway) * sizeof(UserRecord));
    const long calls = whole.write_calls;
    ASSERT_GT(calls, 30);
    // Points across the scan, and every call of the pack's end.
    std::vector<long> points;
    for (long at = 1; at < calls - 30; at += std::max(1L, calls / 12)) points.push_back(at);
    for (long at = calls - 30; at <= calls; ++at) points.push_back(at);
    // Beside the base, not in it (the files it holds are checked), and of
    // this test alone: tests run side by side.
    const testsupport::TempDir errors;
    const std::filesystem::path err = errors / "stderr";
    std::array<int, static_cast<std::size_t>(StopPoint::kCount) + 1> seen{};
    for (const int signal : {SIGTERM, SIGINT}) {
        for (const long at : points) {
            SCOPED_TRACE(StopSignalName(signal) + " at write-type call " + std::to_string(at));
            Restore();
            const testsupport::TracedRun run =
                testsupport::RunSignalledAt(TARVOP, Args(), dir.path(), at, signal, err);
            ++seen[static_cast<std::size_t>(
                CheckStoppedRun(*this, run, signaltest::ReadText(err), signal, packed))];
        }
    }
    EXPECT_GT(seen[static_cast<std::size_t>(StopPoint::kInTheScan)], 1);
    EXPECT_GT(seen[static_cast<std::size_t>(StopPoint::kPackAbandoned)], 1);
    EXPECT_GT(seen[static_cast<std::size_t>(StopPoint::kPackFinished)], 1);
    EXPECT_EQ(seen[static_cast<std::size_t>(StopPoint::kCount)], 0);
}

// The sort writes nothing: a signal during it (at its read of the records)
// stops the run there, before the scan's lock, copy or journal.
TEST_F(BatchSignalTest, ASignalDuringTheSortStopsBeforeAnythingIsWritten) {
    if (!testsupport::WriteCallTracingAvailable())
        GTEST_SKIP() << "this system does not let a test trace its child processes";
    std::vector<std::string> args = Args();
    args.push_back("-S2");
    const testsupport::TracedRun whole = testsupport::RunTraced(TARVOP, args, dir.path());
    ASSERT_EQ(whole.exit_code, 0);
    const auto packed = testsupport::ReadFileBytes(dir / "USER.BBS");
    // Beside the base, not in it (the files it holds are checked), and of
    // this test alone: tests run side by side.
    const testsupport::TempDir errors;
    const std::filesystem::path err = errors / "stderr";
    int in_sort = 0;
    for (const int signal : {SIGTERM, SIGHUP}) {
        // The first reads are the check of the file at open; the sort's follow.
        for (long at = 1; at <= 16; ++at) {
            SCOPED_TRACE(StopSignalName(signal) + " at read " + std::to_string(at));
            Restore();
            const testsupport::TracedRun run = testsupport::RunSignalledAtCall(
                TARVOP, args, dir.path(), SYS_pread64, at, signal, err);
            const std::string said = signaltest::ReadText(err);
            CheckStoppedRun(*this, run, said, signal, packed);
            in_sort += said.find(" during the sort: nothing written") != std::string::npos;
        }
    }
    EXPECT_GE(in_sort, 2) << "a signal fell in the sort";
}

TEST_F(BatchSignalTest, ABaseInUseByAnotherRunEndsWithFourNamingIt) {
    signaltest::LockHoldingProcess holder(dir.dir(), "tarvoq", "20270101-000000-beef");
    ASSERT_GT(holder.pid(), 0);
    const auto r = testsupport::RunProgram(TARVOP, Args(), dir.path());
    const pid_t holder_pid = holder.pid();
    holder.Stop();
    EXPECT_EQ(r.exit_code, 4) << r.err;
    EXPECT_NE(r.err.find("User base in use by tarvoq run 20270101-000000-beef (process " +
                         std::to_string(holder_pid) + "); delete scan not run"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Marked(), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "USER.BBS"), start);
    EXPECT_FALSE(std::filesystem::exists(dir / "USER.BAK"))
        << "the copy is taken under the lock, never while another run writes";
}

}  // namespace
}  // namespace globaltest
