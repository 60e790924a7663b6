// Pemsa killed at each of its write-type system calls, storing a text added
// at the end of USER.EXT and one rewritten in place: each of USER.EXT,
// USER.BBS and LASTUSER.BBS is byte for byte the old file or the new one, and
// no record points to a text that is not there yet.
#include <gtest/gtest.h>

#include <cstring>

#include "crash_fixture.h"
#include "support/crash_harness.h"
#include "support/run_program.h"
#include "userbase/user_record.h"

namespace crashtest {
namespace {

using testsupport::ReadFileBytes;
using testsupport::WriteFileText;

std::int32_t OffsetOf(const std::vector<unsigned char>& users, int record) {
    UserRecord user;
    std::memcpy(&user, users.data() + static_cast<std::size_t>(record) * sizeof user, sizeof user);
    return user.description_offset;
}

struct PemsaCase {
    const char* what;
    bool described;  // the user already has a text of their own (rewritten in place)
};

class PemsaCrash : public ::testing::TestWithParam<PemsaCase> {};

TEST_P(PemsaCrash, EveryFileIsOldOrNewAfterAKillAtAnyWrite) {
    if (!testsupport::WriteCallTracingAvailable())
        GTEST_SKIP() << "this system does not let a test trace its child processes";
    testsupport::TempDir dir;
    ASSERT_EQ(testsupport::RunProgram(MKUSERBASE, {dir.dir(), "20"}).exit_code, 0);
    const auto users = ReadFileBytes(dir / "USER.BBS");
    // Record 0 (the sysop) has a long text: a short one fits in its place.
    int record = 0;
    if (!GetParam().described)
        while (OffsetOf(users, record) != 0) ++record;
    // The user is the caller on line: the LASTUSER record is a copy of theirs.
    testsupport::WriteFileBytes(
        dir / "LASTUSER.BBS",
        std::vector<unsigned char>(
            users.begin() + record * static_cast<long>(sizeof(UserRecord)),
            users.begin() + (record + 1) * static_cast<long>(sizeof(UserRecord))));
    WriteFileText(dir / "TEXT.TXT", "Met at the autumn meeting");
    const std::vector<std::string> args = {"-U" + dir.dir(), "-R" + std::to_string(record),
                                           "-F" + (dir / "TEXT.TXT").string()};
    const Files start = Picture(dir.path());
    ASSERT_EQ(testsupport::RunProgram(PEMSAP, args, dir.path()).exit_code, 0);
    const Files done = Picture(dir.path());
    // Both cases write a new USER.EXT; the user's record and its copy in
    // LASTUSER.BBS change when the text moves.
    ASSERT_NE(start.at("USER.EXT"), done.at("USER.EXT"));
    ASSERT_EQ(start.at("USER.BBS") == done.at("USER.BBS"), GetParam().described);
    ASSERT_EQ(start.at("LASTUSER.BBS") == done.at("LASTUSER.BBS"), GetParam().described);

    const long calls = testsupport::KillAtEveryWriteCall(
        PEMSAP, args, dir.path(), [&] { Restore(dir.path(), start); },
        [&](long n) {
            SCOPED_TRACE("killed at write-type call " + std::to_string(n));
            const Files now = Picture(dir.path());
            ASSERT_EQ(now.size(), start.size()) << "no file is added or removed";
            // Whether each file the run changes is already the new one.
            std::map<std::string, bool> is_new;
            for (const char* name : {"USER.EXT", "USER.BBS", "LASTUSER.BBS"}) {
                const auto& bytes = now.at(name);
                EXPECT_TRUE(bytes == start.at(name) || bytes == done.at(name)) << name;
                if (start.at(name) != done.at(name)) is_new[name] = bytes == done.at(name);
            }
            // The text is there before any record points to it.
            if (is_new["USER.BBS"] || is_new["LASTUSER.BBS"]) {
                EXPECT_TRUE(is_new["USER.EXT"]);
            }
        });
    EXPECT_GT(calls, 3) << "the run was traced";
}

INSTANTIATE_TEST_SUITE_P(Texts, PemsaCrash,
                         ::testing::Values(PemsaCase{"Added", false}, PemsaCase{"InPlace", true}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace crashtest
