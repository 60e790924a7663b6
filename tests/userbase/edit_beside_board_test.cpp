// Working beside a running board: the merge of an edit with a record the board
// changed meanwhile, the lock held across a record's read and write, who is on
// line from the ACTIVE and LASTUSER files, and the backup copy of the user file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "userbase/backup.h"
#include "userbase/online.h"
#include "userbase/record_file.h"
#include "userbase/user_fields.h"

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;
namespace fs = std::filesystem;

namespace {

// Builds a record from its name and lastread number, the two values the on-line check compares,
// plus a call count that tests change to stand for activity. The length code is set for 240 bytes,
// matching the size that Bytes() puts on disk.
RecordBuffer User(std::string_view name, int lastread, int calls = 10) {
    RecordBuffer r;
    SetField(r.user().name, name);
    r.user().lastread_number = static_cast<std::uint16_t>(lastread);
    r.user().calls = static_cast<std::uint16_t>(calls);
    r.user().length_code = LengthCodeFor(240);
    return r;
}

// Takes just the first 240 bytes, since a RecordBuffer can be longer than the record stored in
// these files; comparing or writing the whole buffer would bring in bytes that are not part of the
// record.
std::vector<unsigned char> Bytes(const RecordBuffer& r) {
    return {r.bytes().begin(), r.bytes().begin() + 240};
}

struct BesideBoard : ::testing::Test {
    TempDir dir;
    RecordFileTable files;

    // Lays the records end to end, so record n starts at byte n * 240, then defines, opens and
    // reads the header of slot 0 in that order. A failed ASSERT here leaves just this helper, not
    // the calling test.
    void Open(const std::vector<RecordBuffer>& users) {
        std::vector<unsigned char> bytes;
        for (const RecordBuffer& u : users) {
            const auto b = Bytes(u);
            bytes.insert(bytes.end(), b.begin(), b.end());
        }
        WriteFileBytes(dir / "USER.BBS", bytes);
        ASSERT_EQ(files.DefineRecordFile(0, dir.dir(), "USER.BBS", true), 1);
        ASSERT_EQ(files.OpenRecordFile(0, 2, 0), 1);
        ASSERT_EQ(files.ReadHeader(0), 1);
        files.locking_enabled = 1;
        files.lock_retry_delay = std::chrono::milliseconds(5);
    }
    // What another process (the board) writes over record n.
    void BoardWrites(int n, const RecordBuffer& r) {
        // The write comes from a child process with its own descriptor, so it goes round the
        // buffers and locks held by `files`. The child ends with _exit, which keeps it from
        // running the destructors and test teardown that belong to the parent.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const int fd = ::open((dir / "USER.BBS").c_str(), O_WRONLY);
            const auto b = Bytes(r);
            // Exit code 0 means that the file opened and all 240 bytes were written; for n = 1
            // they cover bytes 240 to 479. The parent turns this code into an assertion, because a
            // test failure recorded in the child would be lost.
            _exit(fd >= 0 && pwrite(fd, b.data(), 240, static_cast<off_t>(n) * 240) == 240 ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_EQ(WEXITSTATUS(status), 0);
    }
    // Reads the file afresh instead of through `files`, so a test sees what really reached the
    // disk. Record n must lie wholly inside the file.
    RecordBuffer OnDisk(int n) {
        const auto bytes = ReadFileBytes(dir / "USER.BBS");
        RecordBuffer r;
        std::memcpy(r.bytes().data(), bytes.data() + n * 240, 240);
        return r;
    }
};

// Exercises a three-way merge: `base` is what the sysop's edit started from, `edited` is the
// result of the edit, and the file holds what the board left there. A field takes the edited value
// if the sysop changed it, else the one on disk.
TEST_F(BesideBoard, EditedRecordIsMergedWithTheBoardsChange) {
    struct Case {
        const char* what;
        bool board_changes_calls;
        bool board_changes_name;
        int result;
        const char* name;
        int calls;
    };
    // In the second case calls is 10 in both base and edited but 11 on disk, so 11 survives next
    // to the new name. Result 1 stands for a plain write, 2 for a merged one.
    const Case cases[] = {
        {"board changed nothing: plain write", false, false, 1, "Sysop Name", 10},
        {"board changed calls, sysop the name: both kept", true, false, 2, "Sysop Name", 11},
        {"both changed the name: the sysop's value", true, true, 2, "Sysop Name", 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case rewrites USER.BBS, so the slot is closed first and opened again on the new
        // contents. On the first pass nothing is open yet.
        files.CloseRecordFile(0);
        Open({User("Zero", 0), User("Old Name", 1)});
        RecordBuffer base;
        ASSERT_EQ(files.ReadRecord(0, 1, base), 1);
        RecordBuffer edited = base;
        SetField(edited.user().name, "Sysop Name");
        RecordBuffer board = base;
        if (c.board_changes_calls) board.user().calls = 11;
        if (c.board_changes_name) SetField(board.user().name, "Board Name");
        // Must come after the ReadRecord above: the board's change has to make `base` out of date,
        // or there would be nothing to merge.
        if (c.board_changes_calls || c.board_changes_name) BoardWrites(1, board);

        EXPECT_EQ(files.WriteEditedRecord(0, 1, base.bytes(), edited.bytes()), c.result);
        const RecordBuffer disk = OnDisk(1);
        EXPECT_EQ(FieldText(disk.user().name), c.name);
        EXPECT_EQ(+disk.user().calls, c.calls);
        EXPECT_EQ(Bytes(edited), Bytes(disk)) << "the caller holds what was written";
    }
}

// Uses 260-byte buffers, 20 more than the 240-byte records of the other tests. For keys, a
// bit-by-bit merge of 0x0F, 0x1F and 0x0E would give 0x1E; the expected 0x1F shows that the field
// is taken as a unit.
TEST(MergeEditedRecord, WholeFieldsAndTheBytesPastTheLayout) {
    RecordBuffer base(260), edited(260), disk(260), out(260);
    base.user().keys = 0x0F;
    edited = base;
    disk = base;
    edited.user().keys = 0x1F;     // the sysop set key 5
    disk.user().keys = 0x0E;       // the board cleared key 1 in the same field
    disk.user().download_kb = 77;  // and counted a download
    disk.bytes()[250] = 0x55;      // a later layout's byte, changed only by the board
    MergeEditedRecord(base.bytes(), edited.bytes(), disk.bytes(), out.bytes());
    EXPECT_EQ(+out.user().keys, 0x1Fu) << "a field changed on both sides is the sysop's whole";
    EXPECT_EQ(+out.user().download_kb, 77);
    EXPECT_EQ(out.bytes()[250], 0x55);
}

TEST_F(BesideBoard, UpdateHoldsTheLockAcrossReadAndWrite) {
    Open({User("Zero", 0), User("One", 1)});
    int blocked = -1;
    RecordBuffer r;
    ASSERT_EQ(files.UpdateRecord(0, 1, r.bytes(),
                                 [&](std::span<unsigned char> rec) {
                                     // Between the read and the write another
                                     // process cannot lock the record.
                                     const pid_t pid = fork();
                                     // Locks taken with fcntl belong to a process and are not
                                     // inherited across fork, so the child competes for the record
                                     // as a stranger would. In the parent the same request would
                                     // succeed and prove nothing.
                                     if (pid == 0) {
                                         const int fd = ::open((dir / "USER.BBS").c_str(), O_RDWR);
                                         struct flock l {};
                                         l.l_type = F_WRLCK;
                                         l.l_whence = SEEK_SET;
                                         l.l_start = 240;
                                         l.l_len = 240;
                                         // F_SETLK does not wait: it returns -1 at once when the
                                         // range is held. The range 240 to 479 is record 1, and
                                         // exit code 0 reports that the lock was refused.
                                         _exit(fcntl(fd, F_SETLK, &l) == -1 ? 0 : 1);
                                     }
                                     int status = 0;
                                     waitpid(pid, &status, 0);
                                     blocked = WEXITSTATUS(status) == 0;
                                     // The callback changes the record in place, and its return
                                     // value of 1 lets the update go on to the write.
                                     reinterpret_cast<UserRecord*>(rec.data())->calls = 99;
                                     return 1;
                                 }),
              1);
    // `blocked` starts at -1, so a value of 1 also shows that the callback ran.
    EXPECT_EQ(blocked, 1);
    EXPECT_EQ(+OnDisk(1).user().calls, 99);
}

// The board raises calls from 5 to 6 after the read-ahead, and the update adds one. Seven proves a
// fresh read; working from the buffered record would give 6 and lose the board's change.
TEST_F(BesideBoard, UpdateReadsTheFileNotWhatWasReadAhead) {
    Open({User("Zero", 0), User("One", 1, 5)});
    RecordBuffer r;
    ASSERT_EQ(files.ReadRecord(0, 0, r), 1);  // reads record 1 ahead into the buffer
    BoardWrites(1, User("One", 1, 6));
    ASSERT_EQ(files.UpdateRecord(0, 1, r.bytes(),
                                 [](std::span<unsigned char> rec) {
                                     ++reinterpret_cast<UserRecord*>(rec.data())->calls;
                                     return 1;
                                 }),
              1);
    EXPECT_EQ(+OnDisk(1).user().calls, 7);
}

// The ACTIVE files are empty because their presence is what counts. The task number in the names
// is hexadecimal, 1a being 26, while task 0 keeps its caller in LASTUSER.BBS. The mixed spellings
// check that names are found ignoring case.
TEST(CallersOnLine, ActiveTasksAndTheirLastUserRecords) {
    TempDir dir;
    auto put = [&](const char* file, const RecordBuffer& r) {
        WriteFileBytes(dir / file, Bytes(r));
    };
    WriteFileBytes(dir / "active00.bbs", {});
    put("LASTUSER.BBS", User("On Task Zero", 5));
    WriteFileBytes(dir / "ACTIVE1a.BBS", {});
    put("LASTUS1A.BBS", User("On Task Twenty Six", 9));
    put("LASTUS02.BBS", User("Stale Caller", 3));  // no ACTIVE02.BBS: gone

    const auto callers = CallersOnLine(dir.dir());
    ASSERT_EQ(callers.size(), 2u);
    EXPECT_TRUE(IsOnLine(callers, User("On Task Zero", 5).user()));
    EXPECT_TRUE(IsOnLine(callers, User("On Task Twenty Six", 9).user()));
    // A match needs both name and lastread number: the checks that follow change one of the two at
    // a time, and each must fail.
    EXPECT_FALSE(IsOnLine(callers, User("Stale Caller", 3).user()));
    EXPECT_FALSE(IsOnLine(callers, User("On Task Zero", 6).user())) << "another user of that name";
    EXPECT_FALSE(IsOnLine(callers, User("Someone Else", 5).user()));
    EXPECT_TRUE(CallersOnLine((dir / "none").string() + "/").empty());
}

TEST(WriteBackupCopy, CopiesWholeAndMovesTheEarlierCopiesOn) {
    TempDir dir;
    const std::vector<unsigned char> users(240 * 3, 0x41);
    WriteFileBytes(dir / "USER.BBS", users);
    const char* const names[] = {"USER.BAK", "USER.BK1", "USER.BK2", "USER.BK3", "USER.BK4"};
    // Generation 0 is the backup name itself; later ones replace its extension with .BK and the
    // number, or add that when the name has none.
    for (int g = 0; g < 5; ++g)
        EXPECT_EQ(BackupGenerationPath(dir.dir() + kUserBackupName, g), dir.dir() + names[g]);
    EXPECT_EQ(BackupGenerationPath("/x/PURGE", 2), "/x/PURGE.BK2");
    // Generation 2 is missing: the ones before it move on, none is overwritten.
    WriteFileBytes(dir / "USER.BAK", {0});
    WriteFileBytes(dir / "USER.BK1", {1});
    WriteFileBytes(dir / "USER.BK3", {3});
    WriteFileBytes(dir / "USER.BK4", {4});
    // With generation 2 free, 1 moves to 2 and 0 to 1. Above the gap 3 moves to 4, replacing the
    // old 4, and nothing refills 3. Each file holds its generation number, so the checks show
    // where it went.
    ASSERT_EQ(WriteBackupCopy(dir.dir() + "USER.BBS", dir.dir() + kUserBackupName), 1);
    EXPECT_EQ(ReadFileBytes(dir / "USER.BAK"), users);
    EXPECT_EQ(ReadFileBytes(dir / "USER.BK1"), std::vector<unsigned char>{0});
    EXPECT_EQ(ReadFileBytes(dir / "USER.BK2"), std::vector<unsigned char>{1});
    EXPECT_FALSE(fs::exists(dir / "USER.BK3"));
    EXPECT_EQ(ReadFileBytes(dir / "USER.BK4"), std::vector<unsigned char>{3}) << "4 dropped";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 5)
        << "no work file left behind";
}

// The new copy is first written in full under a work name, and the generations move after that. A
// directory under the work name makes this first step fail while USER.BAK and USER.BK1 are still
// in place.
TEST(WriteBackupCopy, FailureLeavesTheGenerations) {
    TempDir dir;
    WriteFileBytes(dir / "USER.BBS", std::vector<unsigned char>(240, 0));
    WriteFileBytes(dir / "USER.BAK", {0});
    WriteFileBytes(dir / "USER.BK1", {1});
    // The copy cannot be written: nothing moves.
    fs::create_directory(dir / "USER.BAK.$$$");
    EXPECT_EQ(WriteBackupCopy(dir.dir() + "USER.BBS", dir.dir() + kUserBackupName), 0);
    EXPECT_EQ(ReadFileBytes(dir / "USER.BAK"), std::vector<unsigned char>{0});
    EXPECT_EQ(ReadFileBytes(dir / "USER.BK1"), std::vector<unsigned char>{1});
    EXPECT_FALSE(fs::exists(dir / "USER.BK2"));
    fs::remove(dir / "USER.BAK.$$$");
    // A generation that cannot be moved on (in the way: a directory) stops the
    // moving before anything could overwrite it.
    WriteFileBytes(dir / "USER.BK3", {3});
    // A file cannot be renamed over a directory, so generation 3 is stuck. Moving starts at the
    // oldest end, which is why USER.BK1 stays put although USER.BK2 is free.
    fs::create_directories(dir / "USER.BK4" / "x");
    EXPECT_EQ(WriteBackupCopy(dir.dir() + "USER.BBS", dir.dir() + kUserBackupName), 0);
    EXPECT_EQ(ReadFileBytes(dir / "USER.BAK"), std::vector<unsigned char>{0});
    EXPECT_EQ(ReadFileBytes(dir / "USER.BK1"), std::vector<unsigned char>{1});
    EXPECT_EQ(ReadFileBytes(dir / "USER.BK3"), std::vector<unsigned char>{3});
    EXPECT_FALSE(fs::exists(dir / "USER.BAK.$$$"));
    EXPECT_EQ(WriteBackupCopy(dir.dir() + "MISSING.BBS", dir.dir() + "X.BAK"), 0);
    EXPECT_FALSE(fs::exists(dir / "X.BAK"));
}

}  // namespace
