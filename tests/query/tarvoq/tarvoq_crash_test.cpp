// tarvoq --apply killed at each of its write-type system calls: no record is
// written before its journal, and the journal left behind takes the run back
// byte for byte, keeping a field the board changed after the kill.
#include <gtest/gtest.h>

#include "operations/journal.h"
#include "support/crash_harness.h"
#include "tarvoq_fixture.h"

namespace tarvoqtest {
namespace {

TEST_F(TarvoqTest, AfterAKillAtAnyWriteTheJournalTakesTheRunBack) {
    if (!testsupport::WriteCallTracingAvailable())
        GTEST_SKIP() << "this system does not let a test trace its child processes";
    const crashtest::Files start = Picture();
    const std::vector<std::string> args = {
        "-U", dir.dir(), "--apply",
        "UPDATE users SET credit = 99, keys = with_key(keys, 'A') WHERE credit = 10"};
    // The board's write after the kill: another call of Ann, a field the run
    // does not touch.
    std::vector<UserRecord> want = users;
    want[1].calls = 77;

    long with_journal = 0;
    const long calls = testsupport::KillAtEveryWriteCall(
        TARVOQ, args, dir.path(), [&] { crashtest::Restore(dir.path(), start); },
        [&](long n) {
            SCOPED_TRACE("killed at write-type call " + std::to_string(n));
            const auto runs = ListJournal(dir.dir());
            if (runs.empty()) {
                EXPECT_EQ(UserFile(), start.at("USER.BBS"))
                    << "a record was written before the journal";
                return;
            }
            ++with_journal;
            UserRecord ann = OnDisk(1);
            ann.calls = 77;
            std::vector<UserRecord> now = {OnDisk(0), ann, OnDisk(2), OnDisk(3)};
            WriteUsers(now);
            const auto undo = Run({"--undo", runs[0].id, "--apply"});
            EXPECT_EQ(undo.exit_code, 0) << undo.err;
            EXPECT_EQ(UserFile(), BytesOf(want));
        });
    EXPECT_GT(calls, 5) << "the run was traced";
    EXPECT_GT(with_journal, 0);
}

}  // namespace
}  // namespace tarvoqtest
