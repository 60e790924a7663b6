// The batch pack killed at each of its write-type system calls: the user
// file is always byte for byte the old file or the packed one, the board's
// name index beside a version 3 file is missing or exact for the file there,
// and a second run then completes the pack.
#include <gtest/gtest.h>

#include <cstring>

#include "crash_fixture.h"
#include "operations/config_record.h"
#include "support/board_lookup.h"
#include "support/crash_harness.h"
#include "support/run_program.h"
#include "userbase/user_record.h"

namespace crashtest {
namespace {

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// 30 users, every fourth from record 1 on deleted, custom files and a
// lastread file; the pack saves the removed users and renumbers the files.
// Records of `record_length` bytes (240, or 460 with the board's name index
// beside them, by its rule).
void WriteBase(const testsupport::TempDir& dir, int record_length = kUserRecordSize) {
    std::vector<unsigned char> users;
    std::vector<unsigned char> index;
    for (int i = 0; i < 30; ++i) {
        UserRecord u;
        // The struct is copied to disk as raw bytes, so whatever is not set below has to be zero
        // for the file to have known content.
        std::memset(&u, 0, sizeof u);
        const std::string name = "User " + std::to_string(i);
        SetField(u.name, name);
        u.length_code = LengthCodeFor(record_length);
        u.access_level = 2;
        u.lastread_number = static_cast<std::uint16_t>(i);
        // Marks records 1, 5, 9, 13, 17, 21, 25 and 29: 8 of 30, so a pack leaves 22.
        if (i % 4 == 1) u.status_flags = kStatusDeleted;
        const auto* bytes = reinterpret_cast<const unsigned char*>(&u);
        users.insert(users.end(), bytes, bytes + sizeof u);
        // Zeros fill the record up to the wanted length: 220 bytes for a record of 460, none for
        // one of 240.
        users.resize(users.size() + static_cast<std::size_t>(record_length) - sizeof u, 0);
        // Entry i belongs to record i, deleted ones included, so the index keeps the order and
        // count of the user file.
        const std::uint32_t entry[2] = {testsupport::ReferenceBoardHash(name), 0};
        const auto* entry_bytes = reinterpret_cast<const unsigned char*>(entry);
        index.insert(index.end(), entry_bytes, entry_bytes + sizeof entry);
    }
    WriteFileBytes(dir / "USER.BBS", users);
    if (record_length != kUserRecordSize) WriteFileBytes(dir / "USER.IDX", index);
    ConfigRecord config;
    ConfigSetDefaults(config);
    config.pack_save = 1;
    config.custom_renum = 1;
    std::vector<unsigned char> cfg(sizeof config);
    std::memcpy(cfg.data(), &config, sizeof config);
    WriteFileBytes(dir / "TARVO.CFG", cfg);
    // 5, 13 and 29 are numbers of deleted records; 6 is a kept one with two deleted records, 1 and
    // 5, before it.
    for (const char* name : {"5.BBS", "6.BBS", "13.BBS", "29.BBS"})
        testsupport::WriteFileText(dir / name, name);
    std::vector<unsigned char> area(1120, 0);
    std::memcpy(area.data(), "ADAT", 4);
    // The length of this area record, low byte first: 1120 is 0x460, stored as 0x60 and 0x04.
    area[4] = 1120 & 0xFF;
    area[5] = 1120 >> 8;
    area[48] = 1;
    const std::string msg = dir.dir() + "msg";
    // The terminator is not copied: the zeros already in the buffer end the path. It has to name
    // the directory created below.
    std::memcpy(area.data() + 50, msg.c_str(), msg.size());
    WriteFileBytes(dir / "AREA.DAT", area);
    fs::create_directory(dir / "msg");
    // 60 bytes make two for each of the 30 users.
    WriteFileBytes(dir / "msg" / "LASTREAD.BBS", std::vector<unsigned char>(60, 0x11));
}

TEST(PackCrash, UserFileIsOldOrNewAfterAKillAtAnyWrite) {
    if (!testsupport::WriteCallTracingAvailable())
        GTEST_SKIP() << "this system does not let a test trace its child processes";
    testsupport::TempDir dir;
    WriteBase(dir);
    // Taken before the undisturbed run below, which changes the directory; the kill rounds start
    // from this picture.
    const Files start = Picture(dir.path());
    const std::vector<std::string> args = {"-P", "-U" + dir.dir(),
                                           "-C" + (dir / "TARVO.CFG").string()};
    ASSERT_EQ(testsupport::RunProgram(TARVOP, args, dir.path()).exit_code, 0);
    const Files packed = Picture(dir.path());
    const auto& old_users = start.at("USER.BBS");
    const auto& new_users = packed.at("USER.BBS");
    // Proves that the undisturbed run really packed, as its result is the yardstick for the kill
    // rounds.
    ASSERT_EQ(new_users.size(), 22u * kUserRecordSize);

    const long calls = testsupport::KillAtEveryWriteCall(
        TARVOP, args, dir.path(), [&] { Restore(dir.path(), start); },
        [&](long n) {
            SCOPED_TRACE("killed at write-type call " + std::to_string(n));
            // Read before the second run, which may replace the file.
            const auto users = ReadFileBytes(dir / "USER.BBS");
            EXPECT_TRUE(users == old_users || users == new_users);
            // Starts from what the kill left, with no restore between. If the packed file was
            // already in place, packing it again must not change a byte.
            const auto second = testsupport::RunProgram(TARVOP, args, dir.path());
            EXPECT_EQ(second.exit_code, 0) << second.out << second.err;
            EXPECT_EQ(ReadFileBytes(dir / "USER.BBS"), new_users);
            EXPECT_FALSE(fs::exists(dir / "USER.$$$"));
        });
    // With no kill rounds the checks above would not run and the test would pass without testing
    // anything.
    EXPECT_GT(calls, 5) << "the run was traced";
}

TEST(PackCrash, TheNameIndexIsMissingOrExactAfterAKillAtAnyWrite) {
    if (!testsupport::WriteCallTracingAvailable())
        GTEST_SKIP() << "this system does not let a test trace its child processes";
    constexpr int kV3 = testsupport::kV3RecordLength;
    testsupport::TempDir dir;
    // The longer record length makes WriteBase add USER.IDX.
    WriteBase(dir, kV3);
    const Files start = Picture(dir.path());
    const std::vector<std::string> args = {"-P", "-U" + dir.dir(),
                                           "-C" + (dir / "TARVO.CFG").string()};
    ASSERT_EQ(testsupport::RunProgram(TARVOP, args, dir.path()).exit_code, 0);
    const Files packed = Picture(dir.path());
    const auto& old_users = start.at("USER.BBS");
    const auto& new_users = packed.at("USER.BBS");
    ASSERT_EQ(new_users.size(), 22u * kV3);
    // The packed index is checked against its user file first, because the rounds below only
    // compare bytes with it.
    ASSERT_EQ(testsupport::NameIndexFaults(dir / "USER.BBS", dir / "USER.IDX"), "");
    const auto& old_index = start.at("USER.IDX");
    const auto& new_index = packed.at("USER.IDX");

    const long calls = testsupport::KillAtEveryWriteCall(
        TARVOP, args, dir.path(), [&] { Restore(dir.path(), start); },
        [&](long n) {
            SCOPED_TRACE("killed at write-type call " + std::to_string(n));
            const auto users = ReadFileBytes(dir / "USER.BBS");
            EXPECT_TRUE(users == old_users || users == new_users);
            // A missing index is accepted here, but one that exists must match the user file
            // beside it: the old index has 30 entries and would be wrong for 22 packed records.
            if (fs::exists(dir / "USER.IDX")) {
                const auto index = ReadFileBytes(dir / "USER.IDX");
                EXPECT_EQ(index, users == old_users ? old_index : new_index);
            }
            const auto second = testsupport::RunProgram(TARVOP, args, dir.path());
            EXPECT_EQ(second.exit_code, 0) << second.out << second.err;
            EXPECT_EQ(ReadFileBytes(dir / "USER.BBS"), new_users);
            // After the second run a missing index is no longer accepted, even if the kill came
            // when the user file was already packed.
            EXPECT_EQ(ReadFileBytes(dir / "USER.IDX"), new_index);
        });
    EXPECT_GT(calls, 5) << "the run was traced";
}

}  // namespace
}  // namespace crashtest
