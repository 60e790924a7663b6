// The settings save killed at each of its write-type system calls: TARVO.CFG
// is always byte for byte the old file or the new one, the next start loads
// it, and the next save succeeds over whatever new file was left beside it.
#include <gtest/gtest.h>

#include <cstring>

#include "crash_fixture.h"
#include "operations/config_record.h"
#include "support/crash_harness.h"
#include "support/run_program.h"

namespace crashtest {
namespace {

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

std::vector<unsigned char> RecordBytes(const char* label) {
    ConfigRecord record;
    ConfigSetDefaults(record);
    SetField(record.key_labels[0], label);
    std::vector<unsigned char> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

TEST(ConfigSaveCrash, SettingsFileIsOldOrNewAfterAKillAtAnyWrite) {
    if (!testsupport::WriteCallTracingAvailable())
        GTEST_SKIP() << "this system does not let a test trace its child processes";
    testsupport::TempDir dir;
    const auto old_file = RecordBytes("Old label");
    const auto new_file = RecordBytes("New label");
    WriteFileBytes(dir / "TARVO.CFG", old_file);
    const Files start = Picture(dir.path());
    const std::string path = (dir / "TARVO.CFG").string();
    const std::vector<std::string> args = {path, "New label"};

    const long calls = testsupport::KillAtEveryWriteCall(
        CONFIG_SAVE_CHILD, args, dir.path(), [&] { Restore(dir.path(), start); },
        [&](long n) {
            SCOPED_TRACE("killed at write-type call " + std::to_string(n));
            const auto cfg = ReadFileBytes(dir / "TARVO.CFG");
            EXPECT_TRUE(cfg == old_file || cfg == new_file) << cfg.size() << " bytes";
            ConfigRecord loaded;
            EXPECT_EQ(ReadConfigFile(path, loaded), ConfigFileState::kLoaded);
            // The save after a restart: the file left beside it is no hindrance.
            EXPECT_EQ(testsupport::RunProgram(CONFIG_SAVE_CHILD, args).exit_code, 0);
            EXPECT_EQ(ReadFileBytes(dir / "TARVO.CFG"), new_file);
            EXPECT_EQ(Picture(dir.path()).size(), 1u) << "only TARVO.CFG is left";
        });
    EXPECT_GT(calls, 3) << "the save was traced";
}

}  // namespace
}  // namespace crashtest
