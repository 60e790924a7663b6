// The editor's batch run (tarvop -P, as from cron) sent SIGTERM or SIGINT
// across its delete scan, and started while another run holds the base: its
// exit code, what it says, the journal's state, and tarvoq's exact undo.
#include <gtest/gtest.h>

#include <csignal>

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
  protected:
    void SetUp() override {
        ConfigRecord config{};
        ConfigSetDefaults(config);
        config.delete_levels[7] = 1;  // Normal users away over 180 days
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
        for (const char* f : {"USER.BAK", "USER.BK1", "USER.BK2", "USER.BK3", "USER.BK4"})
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

TEST_F(BatchSignalTest, ASignalStopsTheDeleteScanAfterItsBlockWithSevenAndTheUndo) {
    if (!testsupport::WriteCallTracingAvailable())
        GTEST_SKIP() << "this system does not let a test trace its child processes";
    const long calls = testsupport::RunTraced(TARVOP, Args(), dir.path()).write_calls;
    ASSERT_GT(calls, 10);
    const std::filesystem::path err = dir.path().parent_path() / "tarvop-signal.err";
    int stopped_part_way = 0;
    for (const int signal : {SIGTERM, SIGINT}) {
        for (long at = 1; at < calls; at += std::max(1L, calls / 12)) {
            SCOPED_TRACE(StopSignalName(signal) + " at write-type call " + std::to_string(at));
            Restore();
            const testsupport::TracedRun run =
                testsupport::RunSignalledAt(TARVOP, Args(), dir.path(), at, signal, err);
            const std::string said = signaltest::ReadText(err);
            const auto runs = ListJournal(dir.dir());
            if (run.exit_code != 7) continue;  // before the scan, or after it (the pack)
            ASSERT_EQ(runs.size(), 1u) << said;
            // A signal between the journal's head and the first block stops
            // the scan with nothing marked: "0 of ..." is said then.
            const int marked = Marked();
            if (marked > 0) ++stopped_part_way;
            EXPECT_LT(marked, kAway) << "the blocks after the signal are not written";
            EXPECT_EQ(testsupport::ReadFileBytes(dir / "USER.BBS").size(), start.size())
                << "no pack after a stopped scan";
            EXPECT_NE(said.find("tarvop: Stopped by " + StopSignalName(signal) + ": " +
                                std::to_string(marked) + " of " + std::to_string(kAway) +
                                " users written; tarvoq --undo " + runs[0].id +
                                " --apply puts them back\n"),
                      std::string::npos)
                << said;
            EXPECT_EQ(JournalStateText(runs[0].end),
                      "cut short at " + std::to_string(marked) + " of " + std::to_string(kAway));
            const auto undo =
                testsupport::RunProgram(TARVOQ, {"-U", dir.dir(), "--undo", runs[0].id, "--apply"});
            EXPECT_EQ(undo.exit_code, 0) << undo.err;
            EXPECT_EQ(testsupport::ReadFileBytes(dir / "USER.BBS"), start);
        }
    }
    EXPECT_GT(stopped_part_way, 1) << "signals fell inside the scan";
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
}

}  // namespace
}  // namespace globaltest
