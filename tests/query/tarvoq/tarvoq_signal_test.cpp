// tarvoq --apply sent SIGINT or SIGTERM at points across its run, and two
// applies at once: what was written, what it says, its exit code, the
// journal's state, and an undo that puts the bytes back exactly.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "operations/journal.h"
#include "operations/run_guard.h"
#include "signal_fixture.h"
#include "support/crash_harness.h"
#include "tarvoq_fixture.h"

namespace tarvoqtest {
namespace {

constexpr int kUsers = 40;
// Every other user: no two neighbours, so each record is a write of its own
// (neighbours would go under one lock, a block at a time).
constexpr int kChanged = kUsers / 2;
constexpr const char* kUpdate = "UPDATE users SET credit = credit + 7 WHERE record % 2 = 1";

class TarvoqSignalTest : public TarvoqTest {
  protected:
    void SetUp() override {
        users.clear();
        for (int i = 0; i < kUsers; ++i)
            users.push_back(User("User " + std::to_string(i), static_cast<std::uint16_t>(i), 3));
        users[0].access_level = 10;
        WriteUsers(users);
    }
    // Records whose bytes differ from the users the test began with.
    int ChangedRecords() const {
        const auto now = UserFile();
        int n = 0;
        for (int r = 0; r < kUsers; ++r)
            n += std::memcmp(&users[static_cast<std::size_t>(r)],
                             now.data() + static_cast<std::size_t>(r) * sizeof(UserRecord),
                             sizeof(UserRecord)) != 0;
        return n;
    }
};

TEST_F(TarvoqSignalTest, ASignalFinishesTheRecordStopsAndSaysHowToUndo) {
    if (!testsupport::WriteCallTracingAvailable())
        GTEST_SKIP() << "this system does not let a test trace its child processes";
    const std::vector<std::string> args = {"-U", dir.dir(), "--apply", kUpdate};
    const crashtest::Files start = Picture();
    const long calls = testsupport::RunTraced(TARVOQ, args, dir.path()).write_calls;
    ASSERT_GT(calls, kChanged) << "every record is a write of its own";
    // Beside the base, not in it (the files it holds are checked), and of
    // this test alone: tests run side by side.
    const testsupport::TempDir errors;
    const std::filesystem::path err = errors / "stderr";

    int stopped_part_way = 0;
    for (const int signal : {SIGINT, SIGTERM}) {
        for (const long at : {1L, 3L, calls / 4, calls / 2, calls - kChanged / 2, calls - 2}) {
            SCOPED_TRACE(StopSignalName(signal) + " at write-type call " + std::to_string(at));
            crashtest::Restore(dir.path(), start);
            std::filesystem::remove_all(dir.path() / "TARVO.JNL");
            const testsupport::TracedRun run =
                testsupport::RunSignalledAt(TARVOQ, args, dir.path(), at, signal, err);
            const std::string said = signaltest::ReadText(err);
            const std::vector<JournalSummary> runs = ListJournal(dir.dir());
            if (run.term_signal != 0) {
                // Outside the writes the signal ends the run as it does by
                // default: before them with nothing written and no journal,
                // after them with the run complete.
                EXPECT_EQ(run.term_signal, signal);
                if (runs.empty()) {
                    EXPECT_EQ(UserFile(), start.at("USER.BBS"));
                    continue;
                }
            }
            ASSERT_EQ(runs.size(), 1u) << said;
            const int changed = ChangedRecords();
            if (run.exit_code == 0 || run.term_signal != 0) {
                EXPECT_EQ(changed, kChanged);
                EXPECT_EQ(JournalStateText(runs[0].end), "done");
            } else {
                ASSERT_EQ(run.exit_code, 7) << said;
                ++stopped_part_way;
                EXPECT_LT(changed, kChanged);
                const std::string expected =
                    "tarvoq: stopped by " + StopSignalName(signal) + ": " +
                    std::to_string(changed) + " of " + std::to_string(kChanged) +
                    " users written; tarvoq --undo " + runs[0].id + " --apply puts them back\n";
                EXPECT_NE(said.find(expected), std::string::npos) << said;
                EXPECT_EQ(JournalStateText(runs[0].end), "cut short at " + std::to_string(changed) +
                                                             " of " + std::to_string(kChanged));
                const auto listed = Run({"--journal", "--format", "csv"});
                EXPECT_NE(listed.out.find(",cut short at " + std::to_string(changed)),
                          std::string::npos)
                    << listed.out;
            }
            const auto undo = Run({"--undo", runs[0].id, "--apply"});
            EXPECT_EQ(undo.exit_code, 0) << undo.err;
            EXPECT_EQ(UserFile(), start.at("USER.BBS")) << "the undo puts back every byte";
        }
    }
    EXPECT_GT(stopped_part_way, 2) << "the signals fell inside the writes";
}

// A run killed outright (no last line) is listed as not written, and its
// undo still takes back what it wrote.
TEST_F(TarvoqSignalTest, ARunKilledOutrightIsListedNotWrittenAndUndone) {
    if (!testsupport::WriteCallTracingAvailable())
        GTEST_SKIP() << "this system does not let a test trace its child processes";
    const std::vector<std::string> args = {"-U", dir.dir(), "--apply", kUpdate};
    const long calls = testsupport::RunTraced(TARVOQ, args, dir.path()).write_calls;
    const crashtest::Files start = Picture();
    WriteUsers(users);
    // The second run as the first: no journal, and no USER.BAK equal to the
    // file (which would spare it the copy and so its writes).
    std::filesystem::remove_all(dir.path() / "TARVO.JNL");
    std::filesystem::remove(dir.path() / "USER.BAK");
    ASSERT_TRUE(testsupport::RunTraced(TARVOQ, args, dir.path(), calls - kChanged / 2).killed);
    const auto listed = Run({"--journal", "--format", "csv"});
    EXPECT_NE(listed.out.find(",not written\r\n"), std::string::npos) << listed.out;
    EXPECT_GT(ChangedRecords(), 0);
    const auto runs = ListJournal(dir.dir());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(Run({"--undo", runs[0].id, "--apply"}).exit_code, 0);
    EXPECT_EQ(UserFile(), BytesOf(users));
}

// Starts tarvoq with the arguments; its pid.
pid_t Start(const std::vector<std::string>& args, const std::filesystem::path& out) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::freopen(out.c_str(), "w", stdout);
        std::freopen((out.string() + ".err").c_str(), "w", stderr);
        std::vector<char*> argv{const_cast<char*>(TARVOQ)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(TARVOQ, argv.data());
        _exit(127);
    }
    return pid;
}

int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Two applies started together: the second previews what the first left,
// so both changes are kept, and undoing either puts back just its own.
TEST_F(TarvoqSignalTest, TwoAppliesAtOnceKeepBothChangesAndUndoExactly) {
    const std::filesystem::path out = dir.path().parent_path() / "tarvoq-two";
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        WriteUsers(users);
        std::filesystem::remove_all(dir.path() / "TARVO.JNL");
        const pid_t a =
            Start({"-U", dir.dir(), "--apply", "--all", "UPDATE users SET city = 'AAA'"},
                  out.string() + "a");
        const pid_t b = Start(
            {"-U", dir.dir(), "--apply", "--all", "UPDATE users SET city = 'BBB', phone = '555'"},
            out.string() + "b");
        ASSERT_EQ(Wait(a), 0);
        ASSERT_EQ(Wait(b), 0);
        const auto runs = ListJournal(dir.dir());
        ASSERT_EQ(runs.size(), 2u);
        const auto first_program =
            signaltest::ReadText(out.string() + "a").find(runs[0].id) != std::string::npos ? 'a'
                                                                                           : 'b';
        const std::string last_city = first_program == 'a' ? "BBB" : "AAA";
        // Every user holds the city of the run that came last and the phone of BBB.
        for (int r = 0; r < kUsers; ++r) {
            const UserRecord u = OnDisk(r);
            EXPECT_EQ(std::string(u.city), last_city) << r;
            EXPECT_EQ(std::string(u.phone), "555") << r;
        }
        // Undoing the later run brings back the earlier one's work, exactly.
        ASSERT_EQ(Run({"--undo", runs[1].id, "--apply"}).exit_code, 0);
        for (int r = 0; r < kUsers; ++r) {
            const UserRecord u = OnDisk(r);
            EXPECT_EQ(std::string(u.city), last_city == "BBB" ? "AAA" : "BBB") << r;
            EXPECT_EQ(std::string(u.phone), first_program == 'b' ? "555" : "") << r;
        }
        ASSERT_EQ(Run({"--undo", runs[0].id, "--apply"}).exit_code, 0);
        EXPECT_EQ(UserFile(), BytesOf(users));
    }
}

// A run that finds the base's run lock held waits for it, then gives up
// with code 4 naming the holder, and writes nothing.
TEST_F(TarvoqSignalTest, ARunLockHeldPastTheWaitRefusesWithTheHolder) {
    const crashtest::Files start = Picture();
    signaltest::LockHoldingProcess holder(dir.dir(), "holder", "20270101-000000-abcd");
    ASSERT_GT(holder.pid(), 0);
    const auto refused = Run({"--apply", "--wait", "1", kUpdate});
    const pid_t holder_pid = holder.pid();
    holder.Stop();
    EXPECT_EQ(refused.exit_code, 4) << refused.err;
    EXPECT_NE(refused.err.find("in use by holder run 20270101-000000-abcd (process " +
                               std::to_string(holder_pid) + ")"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(UserFile(), start.at("USER.BBS"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "USER.BAK"))
        << "the copy is taken under the lock, never while another run writes";
    // The holder gone, the next run goes ahead and leaves no lock file.
    const auto applied = Run({"--apply", "--wait", "1", kUpdate});
    EXPECT_EQ(applied.exit_code, 0) << applied.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "TARVO.JNL" / "RUN.LCK"));
}

}  // namespace
}  // namespace tarvoqtest
