// The tool build's differences: an index always made with 16384 entries, a
// big buffer kept until close, no flags2 bit in the default record, writes
// held back, and run updates that wait for the board's lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <vector>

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

namespace {

// `count` 240-byte records (length code 12) of one fill byte.
std::vector<unsigned char> Records(int count, unsigned char fill) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(count) * 240, fill);
    for (int i = 0; i < count; ++i) bytes[static_cast<std::size_t>(i) * 240 + 161] = 12;
    return bytes;
}

// Four records of zeros in USER.BBS, opened for update with the big buffer.
void OpenFourRecords(const testsupport::TempDir& dir, RecordFileTable& files) {
    testsupport::WriteFileBytes(dir / "USER.BBS", Records(4, 0));
    ASSERT_EQ(files.DefineRecordFile(0, dir.path().string(), "USER.BBS"), 1);
    ASSERT_EQ(files.OpenRecordFile(0, 2, 1), 1);
    ASSERT_EQ(files.ReadHeader(0), 1);
}

}  // namespace

TEST(ToolBuild, WritesGatherInTheBufferUntilFlushedOrRead) {
    testsupport::TempDir dir;
    RecordFileTable files;
    OpenFourRecords(dir, files);
    RecordBuffer r;
    std::fill(r.bytes().begin(), r.bytes().end(), 0x55);
    ASSERT_EQ(files.WriteRecord(0, 1, r), 1);
    ASSERT_EQ(files.WriteRecord(0, 2, r), 1);
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "USER.BBS"), Records(4, 0));  // not yet

    RecordBuffer back;
    ASSERT_EQ(files.ReadRecord(0, 2, back), 1);  // a read sees what was written
    EXPECT_EQ(back.bytes()[0], 0x55);
    auto expected = Records(4, 0);
    std::copy_n(r.bytes().begin(), 240, expected.begin() + 240);
    std::copy_n(r.bytes().begin(), 240, expected.begin() + 480);
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "USER.BBS"), expected);

    ASSERT_EQ(files.AppendRecord(0, r), 1);
    EXPECT_EQ(files.slot(0).record_count, 5);
    EXPECT_EQ(files.FlushRecordFile(0), 1);
    expected.insert(expected.end(), r.bytes().begin(), r.bytes().begin() + 240);
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "USER.BBS"), expected);
}

TEST(ToolBuild, FailedWriteBehindIsReportedByTheFlush) {
    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir / "USER.BBS", Records(2, 0));
    // In a child: a file-size limit of two records makes the appends fail
    // when the buffer is written; the flush must say so.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{480, 480};
        setrlimit(RLIMIT_FSIZE, &limit);
        RecordFileTable files;
        files.DefineRecordFile(0, dir.path().string(), "USER.BBS");
        files.OpenRecordFile(0, 2, 1);
        files.ReadHeader(0);
        RecordBuffer r;
        int taken = files.AppendRecord(0, r) + files.AppendRecord(0, r);
        int flushed = files.FlushRecordFile(0);
        int again = files.FlushRecordFile(0);  // reported once
        _exit(taken == 2 && flushed == 0 && again == 1 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "USER.BBS").size(), 480u);
}

// A read under a lock taken after the stream read ahead: it sees the file as
// it is now, writes held back included, and leaves the position to the next
// transfer.
TEST(ToolBuild, ReadNowSeesTheFileNotTheReadAhead) {
    testsupport::TempDir dir;
    RecordFileTable files;
    OpenFourRecords(dir, files);
    RecordBuffer r;
    ASSERT_EQ(files.ReadRecord(0, 0, r), 1);  // records 1 to 3 are read ahead
    auto changed = Records(4, 0);
    changed[2 * 240] = 0x77;  // another program changes record 2
    testsupport::WriteFileBytes(dir / "USER.BBS", changed);
    ASSERT_EQ(files.ReadRecordNow(0, 2, r), 1);
    EXPECT_EQ(r.bytes()[0], 0x77);

    std::fill(r.bytes().begin(), r.bytes().end(), 0x55);
    ASSERT_EQ(files.WriteRecord(0, 3, r), 1);  // held back in the buffer
    RecordBuffer back;
    ASSERT_EQ(files.ReadRecordNow(0, 3, back), 1);
    EXPECT_EQ(back.bytes()[0], 0x55);
    ASSERT_EQ(files.ReadRecord(0, 1, back), 1);
    EXPECT_EQ(back.bytes()[0], changed[240]);
    EXPECT_EQ(files.FlushRecordFile(0), 1);
}

// A run update in the tool build: the writes held back go out first, so the
// run's read sees them; the changed records reach the file at once, without
// a flush; a lock held on the run is waited for.
TEST(ToolBuild, RunUpdateSeesHeldBackWritesAndWritesStraightThrough) {
    testsupport::TempDir dir;
    RecordFileTable files;
    OpenFourRecords(dir, files);
    RecordBuffer r;
    std::fill(r.bytes().begin(), r.bytes().end(), 0x55);
    ASSERT_EQ(files.WriteRecord(0, 1, r), 1);  // held back in the buffer

    // Another process holds record 2 for a moment.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const int fd = ::open((dir / "USER.BBS").c_str(), O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 480;
        lock.l_len = 240;
        const int locked = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0;
        if (::write(ready[1], &locked, sizeof locked) != sizeof locked) _exit(1);
        ::usleep(200 * 1000);
        _exit(0);
    }
    int locked = 0;
    ASSERT_EQ(::read(ready[0], &locked, sizeof locked), static_cast<ssize_t>(sizeof locked));
    ASSERT_EQ(locked, 1);
    const auto start = std::chrono::steady_clock::now();
    std::vector<unsigned char> run(3 * 240);
    std::vector<int> places;
    unsigned char seen = 0;
    ASSERT_EQ(files.UpdateRecordRun(
                  0, 1, 3, run,
                  [&](std::span<unsigned char> records, std::vector<int>& changed) {
                      seen = records[0];
                      records[2 * 240] = 0x66;
                      changed.push_back(2);
                  },
                  places),
              1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    int status = 0;
    waitpid(holder, &status, 0);
    EXPECT_EQ(seen, 0x55);
    auto expected = Records(4, 0);
    std::copy_n(r.bytes().begin(), 240, expected.begin() + 240);
    expected[3 * 240] = 0x66;
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "USER.BBS"), expected) << "no flush needed";
    EXPECT_EQ(files.FlushRecordFile(0), 1);
}
