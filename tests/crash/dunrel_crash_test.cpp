// The rebuild of USER.EXT killed at each of its write-type system calls:
// USER.EXT is always byte for byte the old file or the rebuilt one, and a
// second run then completes the rebuild.
#include <gtest/gtest.h>

#include "crash_fixture.h"
#include "support/crash_harness.h"
#include "support/run_program.h"

namespace crashtest {
namespace {

using testsupport::ReadFileBytes;

TEST(DunrelCrash, DescriptionsFileIsOldOrNewAfterAKillAtAnyWrite) {
    if (!testsupport::WriteCallTracingAvailable())
        GTEST_SKIP() << "this system does not let a test trace its child processes";
    testsupport::TempDir dir;
    ASSERT_EQ(testsupport::RunProgram(MKUSERBASE, {dir.dir(), "40"}).exit_code, 0);
    const Files start = Picture(dir.path());
    const std::vector<std::string> args = {"-U" + dir.dir()};
    ASSERT_EQ(testsupport::RunProgram(DUNRELP, args, dir.path()).exit_code, 0);
    const Files rebuilt = Picture(dir.path());
    const auto& old_ext = start.at("USER.EXT");
    const auto& new_ext = rebuilt.at("USER.EXT");
    ASSERT_NE(old_ext, new_ext) << "the sample base leaves something to compact";

    const long calls = testsupport::KillAtEveryWriteCall(
        DUNRELP, args, dir.path(), [&] { Restore(dir.path(), start); },
        [&](long n) {
            SCOPED_TRACE("killed at write-type call " + std::to_string(n));
            const auto ext = ReadFileBytes(dir / "USER.EXT");
            EXPECT_TRUE(ext == old_ext || ext == new_ext);
            const bool before_replace = ext == old_ext;
            const auto second = testsupport::RunProgram(DUNRELP, args, dir.path());
            EXPECT_EQ(second.exit_code, 0) << second.out;
            // Killed before the new file took the old one's place, the
            // users are untouched and the second run does the whole rebuild.
            if (before_replace) {
                EXPECT_EQ(ReadFileBytes(dir / "USER.EXT"), new_ext);
                EXPECT_EQ(ReadFileBytes(dir / "USER.BBS"), rebuilt.at("USER.BBS"));
            }
        });
    EXPECT_GT(calls, 2) << "the run was traced";
}

}  // namespace
}  // namespace crashtest
