// The tool build's differences: an index always made with 16384 entries, a
// big buffer kept until close, no flags2 bit in the default record.
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "userbase/record_file.h"

TEST(ToolBuild, CapacitiesAndIndex) {
    static_assert(kSlotCount == 2 && kIndexEntries == 16384 && kLastreadMapBytes == 2050);
    RecordFileTable files;
    ASSERT_EQ(files.DefineRecordFile(1, "dir", "LASTUSER.BBS", false), 1);
    EXPECT_EQ(files.slot(1).index.size(), 16384u);  // made even when not asked for
    EXPECT_EQ(files.slot(1).order_code, 1);
    files.slot(1).MarkLastread(16399);
    EXPECT_TRUE(files.slot(1).LastreadMarked(16399));
}

TEST(ToolBuild, BigBufferIsKeptUntilClose) {
    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir / "USER.BBS", std::vector<unsigned char>(480, 0));
    RecordFileTable files;
    ASSERT_EQ(files.DefineRecordFile(0, dir.path().string(), "USER.BBS"), 1);
    ASSERT_EQ(files.OpenRecordFile(0, 2, 1), 1);
    ASSERT_EQ(files.ReadHeader(0), 1);
    const char* buffer = files.slot(0).big_buffer.get();
    ASSERT_NE(buffer, nullptr);
    files.SetBuffering(0, 0);
    EXPECT_EQ(files.slot(0).big_buffer.get(), buffer);
    EXPECT_EQ(files.slot(0).buffering, 0);
    RecordBuffer r;
    EXPECT_EQ(files.ReadRecord(0, 1, r), 1);
    files.CloseRecordFile(0);
    EXPECT_EQ(files.slot(0).big_buffer, nullptr);
}

TEST(ToolBuild, DefaultRecordLeavesFlags2Clear) {
    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir / "USER.BBS", {});
    RecordFileTable files;
    ASSERT_EQ(files.DefineRecordFile(0, dir.path().string(), "USER.BBS"), 1);
    ASSERT_EQ(files.OpenRecordFile(0, 2, 0), 1);
    ASSERT_EQ(files.ReadHeader(0), 1);
    RecordBuffer r;
    files.BuildDefaultRecord(0, r);
    EXPECT_EQ(r.user().flags2, 0);
    EXPECT_EQ(r.user().length_code, 12);
    EXPECT_STREQ(r.user().name, "Record created by Tarvo");
}
