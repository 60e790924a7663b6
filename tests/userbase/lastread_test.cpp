// Clearing removed users' lastread entries through AREA.DAT: both area kinds,
// the walk over records of other lengths, DOS paths, and what is left alone.
#include "userbase/lastread.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "support/temp_dir.h"

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;
namespace fs = std::filesystem;

namespace {

// Type 1 is a directory holding LASTREAD.BBS with 2-byte entries; type 2 is a base name to which
// .SQL is added, with 4-byte entries. The tests use type 3 as a kind to be skipped.
struct Area {
    std::uint16_t type;
    std::string path;
};

// AREA.DAT with the given record length; each record is that long (the last
// one may be cut to `last_size` bytes when not 0).
std::vector<unsigned char> AreaFile(std::uint16_t record_length, const std::vector<Area>& areas,
                                    const char* signature = "ADAT") {
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i < areas.size(); ++i) {
        // Built at 1120 bytes or more, the size of one full read, even if the stated length is
        // shorter. Zero filling also ends the path string.
        std::vector<unsigned char> rec(record_length < 1120 ? 1120 : record_length, 0);
        std::memcpy(rec.data(), signature, 4);
        // The length is stored low byte first: 1120 is 0x0460, so byte 4 gets 0x60 and byte 5 gets
        // 0x04.
        rec[4] = static_cast<unsigned char>(record_length & 0xFF);
        rec[5] = static_cast<unsigned char>(record_length >> 8);
        rec[48] = static_cast<unsigned char>(areas[i].type);
        std::memcpy(rec.data() + 50, areas[i].path.data(), areas[i].path.size());
        // Records before the last are cut to the stated length so that the next one starts there.
        // The last stays whole: three areas at length 1000 give 1000 + 1000 + 1120 = 3120 bytes.
        if (i + 1 < areas.size()) rec.resize(record_length);
        bytes.insert(bytes.end(), rec.begin(), rec.end());
    }
    return bytes;
}

// Cleared entries become zero, so a fill of 0xFF makes each touched byte stand out.
std::vector<unsigned char> Filled(std::size_t size) {
    return std::vector<unsigned char>(size, 0xFF);
}

// Slot 0 is defined but not opened, which is enough for ClearLastreadEntries to find AREA.DAT.
// Each test writes its own AREA.DAT before calling Clear.
struct LastreadFixture : ::testing::Test {
    TempDir dir;
    RecordFileTable files;
    std::string msg1, msg2, squish;

    void SetUp() override {
        ASSERT_EQ(files.DefineRecordFile(0, dir.path().string(), "USER.BBS", true), 1);
        std::filesystem::create_directories(dir / "msg1");
        std::filesystem::create_directories(dir / "msg2");
        msg1 = (dir / "msg1").string();        // no trailing separator
        msg2 = (dir / "msg2").string() + "/";  // with one
        squish = (dir / "echo").string();
        // Both sizes hold 20 entries, 40 / 2 and 80 / 4, so user numbers 0 to 19 fall inside the
        // files.
        WriteFileBytes(dir / "msg1" / "LASTREAD.BBS", Filled(40));
        WriteFileBytes(dir / "msg2" / "LASTREAD.BBS", Filled(40));
        WriteFileBytes(dir / "echo.SQL", Filled(80));
    }
    void Clear(std::vector<std::uint16_t> numbers) { ClearLastreadEntries(files.slot(0), numbers); }
    // Entry n covers `entry` bytes from n * entry: number 3 zeroes bytes 6 and 7 with 2-byte
    // entries, 12 to 15 with 4-byte ones. Numbers must lie within `size`.
    std::vector<unsigned char> Expect(std::size_t size, std::size_t entry,
                                      std::vector<std::uint16_t> numbers) {
        auto bytes = Filled(size);
        for (auto n : numbers)
            for (std::size_t b = 0; b < entry; ++b) bytes[n * entry + b] = 0;
        return bytes;
    }
};

}  // namespace

TEST_F(LastreadFixture, ClearsEntriesInBothAreaKinds) {
    WriteFileBytes(dir / "AREA.DAT", AreaFile(1120, {{1, msg1}, {2, squish}, {1, msg2}}));
    Clear({3, 7});
    EXPECT_EQ(ReadFileBytes(dir / "msg1" / "LASTREAD.BBS"), Expect(40, 2, {3, 7}));
    EXPECT_EQ(ReadFileBytes(dir / "echo.SQL"), Expect(80, 4, {3, 7}));
    EXPECT_EQ(ReadFileBytes(dir / "msg2" / "LASTREAD.BBS"), Expect(40, 2, {3, 7}));
}

TEST_F(LastreadFixture, WrongSignatureChangesNothing) {
    WriteFileBytes(dir / "AREA.DAT", AreaFile(1120, {{1, msg1}}, "ADAX"));
    Clear({3});
    EXPECT_EQ(ReadFileBytes(dir / "msg1" / "LASTREAD.BBS"), Filled(40));
}

// The usable area comes last, behind a missing directory, a skipped type and an empty path, so it
// is cleared only if none of these ends the walk.
TEST_F(LastreadFixture, MissingLastreadFileIsNotCreatedAndOthersGoOn) {
    WriteFileBytes(dir / "AREA.DAT",
                   AreaFile(1120, {{1, (dir / "gone").string()}, {3, msg2}, {1, ""}, {2, squish}}));
    Clear({1});
    EXPECT_FALSE(std::filesystem::exists(dir / "gone" / "LASTREAD.BBS"));
    EXPECT_EQ(ReadFileBytes(dir / "msg2" / "LASTREAD.BBS"), Filled(40));  // type 3: skipped
    EXPECT_EQ(ReadFileBytes(dir / "echo.SQL"), Expect(80, 4, {1}));
}

// Entry 30 takes bytes 60 and 61, beyond the 40 bytes present, so the file grows to 62.
TEST_F(LastreadFixture, EntryPastTheEndGrowsTheFile) {
    WriteFileBytes(dir / "AREA.DAT", AreaFile(1120, {{1, msg1}}));
    Clear({30});
    const auto bytes = ReadFileBytes(dir / "msg1" / "LASTREAD.BBS");
    ASSERT_EQ(bytes.size(), 62u);
    EXPECT_EQ(bytes[60], 0);
    EXPECT_EQ(bytes[61], 0);
}

// The second record starts at 1500, while a 1120-byte read leaves the position at 1120, in the
// padding of the first. Without the seek the second area would not be found.
TEST_F(LastreadFixture, LongerRecordsArePositionedBeforeEachRead) {
    WriteFileBytes(dir / "AREA.DAT", AreaFile(1500, {{1, msg1}, {2, squish}}));
    Clear({2});
    EXPECT_EQ(ReadFileBytes(dir / "msg1" / "LASTREAD.BBS"), Expect(40, 2, {2}));
    EXPECT_EQ(ReadFileBytes(dir / "echo.SQL"), Expect(80, 4, {2}));
}

TEST_F(LastreadFixture, ShorterRecordsEndTheWalkAtALastRecordShortOfAFullRead) {
    // Three 1000-byte records: the third starts at 2000 and the file ends at
    // 3000, so 1120 bytes cannot be read there and that area is not handled.
    auto bytes = AreaFile(1000, {{1, msg1}, {2, squish}, {1, msg2}});
    // Cuts the 3120 bytes from AreaFile by 120. The second record can still be read in full, since
    // 1000 + 1120 is within 3000.
    bytes.resize(3000);
    WriteFileBytes(dir / "AREA.DAT", bytes);
    Clear({4});
    EXPECT_EQ(ReadFileBytes(dir / "msg1" / "LASTREAD.BBS"), Expect(40, 2, {4}));
    EXPECT_EQ(ReadFileBytes(dir / "echo.SQL"), Expect(80, 4, {4}));
    EXPECT_EQ(ReadFileBytes(dir / "msg2" / "LASTREAD.BBS"), Filled(40));
}

// A length of 0 would put the next record at offset 0 again, so the walk has to stop by itself
// after one area.
TEST_F(LastreadFixture, ZeroRecordLengthHandlesTheFirstAreaAndStops) {
    WriteFileBytes(dir / "AREA.DAT", AreaFile(0, {{1, msg1}}));
    Clear({0});  // must return, not read the first record forever
    EXPECT_EQ(ReadFileBytes(dir / "msg1" / "LASTREAD.BBS"), Expect(40, 2, {0}));
}

TEST_F(LastreadFixture, MissingOrShortAreaFileDoesNothing) {
    Clear({1});
    // The signature is right but the file ends after it, so the full-record read fails before any
    // area is handled.
    WriteFileBytes(dir / "AREA.DAT", std::vector<unsigned char>{'A', 'D', 'A', 'T'});
    Clear({1});
    EXPECT_EQ(ReadFileBytes(dir / "msg1" / "LASTREAD.BBS"), Filled(40));
}

TEST_F(LastreadFixture, DosPathsAreFollowedOntoTheDriveDirectory) {
    // The board under a DOS emulator: AREA.DAT in DOS paths, the host tree in
    // other letter cases.
    fs::create_directories(dir / "drive_c" / "max" / "Msg" / "general");
    WriteFileBytes(dir / "drive_c" / "max" / "Msg" / "general" / "lastread.bbs", Filled(40));
    WriteFileBytes(dir / "drive_c" / "max" / "Msg" / "Echo.sql", Filled(80));
    // Has to be set before Clear, which maps the DOS paths, and is removed right after so that
    // later tests do not see the drive.
    setenv("TARVO_DRIVE_C", (dir / "drive_c").c_str(), 1);
    WriteFileBytes(dir / "AREA.DAT",
                   AreaFile(1120, {{1, "C:\\MAX\\MSG\\GENERAL\\"}, {2, "c:\\max\\msg\\echo"}}));
    // The first path ends in a backslash and gets the file name added; the second gets .SQL. Both
    // results must then match the host's own spelling, lastread.bbs and Echo.sql.
    Clear({3, 7});
    unsetenv("TARVO_DRIVE_C");
    EXPECT_EQ(ReadFileBytes(dir / "drive_c" / "max" / "Msg" / "general" / "lastread.bbs"),
              Expect(40, 2, {3, 7}));
    EXPECT_EQ(ReadFileBytes(dir / "drive_c" / "max" / "Msg" / "Echo.sql"), Expect(80, 4, {3, 7}));
    EXPECT_FALSE(fs::exists(dir / "drive_c" / "MAX")) << "nothing created under the DOS spelling";
}
