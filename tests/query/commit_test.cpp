// The write path of the users table on a sample base: a preview writes no
// byte of any file, an apply changes exactly the fields named after USER.BAK
// and the hook, the field-level merge with a board write between the read and
// the commit, a user on line or a held lock refused, INSERT and DELETE as the
// editor's Append and delete toggle, and a statement refused inside a
// transaction taking back only its own rows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "operations/run_guard.h"
#include "query_fixture.h"
#include "tools/samplebase/sample_base.h"
#include "userbase/descriptions.h"
#include "userbase/user_fields.h"

namespace querytest {
namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;
namespace fs = std::filesystem;

// Size in bytes of one full record. Records stand end to end from offset 0, so record n starts at
// n * 240; record 3, for example, at byte 720.
constexpr std::size_t kLength = 240;

// Every file below the directory with its bytes.
std::map<std::string, Bytes> Snapshot(const fs::path& dir) {
    // Keyed by the path relative to the directory, so comparing two snapshots shows a file added
    // or removed as well as a changed byte.
    std::map<std::string, Bytes> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            files[fs::relative(e.path(), dir).string()] = ReadFileBytes(e.path());
    return files;
}

// Copies the record out instead of pointing into the buffer, so the result outlives the bytes it
// came from. Record n must lie wholly inside the file, as the copy takes a full 240 bytes.
UserRecord RecordOf(const Bytes& file, int n) {
    UserRecord u{};
    std::memcpy(&u, file.data() + static_cast<std::size_t>(n) * kLength, kLength);
    return u;
}

// The fields (by the record's field table) in which record n differs.
std::vector<std::string> ChangedFields(const Bytes& a, const Bytes& b, int n) {
    // Names come in the order of the field table. The comparison is on raw bytes, so a text field
    // counts as changed even if just the bytes behind its text differ. Record n must exist in both
    // buffers.
    std::vector<std::string> names;
    const std::size_t at = static_cast<std::size_t>(n) * kLength;
    for (const UserField& f : kUserFields)
        if (std::memcmp(a.data() + at + f.offset, b.data() + at + f.offset, f.size) != 0)
            names.emplace_back(f.name);
    return names;
}

// A write lock on the bytes of record n.
struct flock RecordLock(int n) {
    // Zeroed first, so that the members not set below hold no stray values when fcntl reads the
    // struct.
    struct flock lock {};
    // A write lock needs a descriptor open for writing, which is why the users of this helper open
    // the file with O_RDWR.
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(n) * static_cast<off_t>(kLength);
    // The lock covers one record and leaves its neighbours free: for record 6 it spans bytes 1440
    // to 1679.
    lock.l_len = kLength;
    return lock;
}

// Writes record n of USER.BBS as another process (the board) would, under
// its record lock, after changing it with `change`.
void BoardWrites(const fs::path& file, int n, void (*change)(UserRecord&)) {
    // A real second process is needed because fcntl record locks belong to the process: a lock
    // taken by the test itself would not conflict with one the connection holds.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int fd = ::open(file.c_str(), O_RDWR);
        struct flock lock = RecordLock(n);
        // F_SETLKW waits until the lock is free. Each step that can fail has its own exit code,
        // and _exit ends the child without running the test program's exit handlers a second time.
        if (fd < 0 || ::fcntl(fd, F_SETLKW, &lock) != 0) ::_exit(2);
        UserRecord u{};
        if (::pread(fd, &u, kLength, lock.l_start) != static_cast<ssize_t>(kLength)) ::_exit(3);
        // The change is made to the bytes read under the lock, and the whole record goes back. As
        // `change` is a plain function pointer, a lambda passed here can't capture anything.
        change(u);
        // The lock is not released by hand: it falls when the child exits, which is after the
        // write.
        if (::pwrite(fd, &u, kLength, lock.l_start) != static_cast<ssize_t>(kLength)) ::_exit(4);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Waiting for the child means the board's write is complete when the helper returns. A failed
    // ASSERT here leaves just this helper, marks the test as failed and lets the caller go on.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Gives each test its own directory with a fresh sample base, so what one test writes can't reach
// another.
struct CommitTest : ::testing::Test {
    TempDir dir;
    fs::path user_file;

    // Forty users, numbered 0 to 39; the tests count on 40 being the first number an INSERT gets.
    void SetUp() override { Build(40); }
    // Can be called again inside a test to put a base of another size in place of the one from
    // SetUp, but before a Connection is opened on it.
    void Build(int count) {
        const auto files = samplebase::BuildSampleBase(count, 1, dir.path().string());
        std::string error;
        ASSERT_EQ(samplebase::WriteSampleBase(dir.path(), files, error), 1) << error;
        user_file = dir / "USER.BBS";
    }
};

TEST_F(CommitTest, APreviewWritesNoByteOfAnyFile) {
    // Taken over the whole directory and not just USER.BBS, so a backup or a changed description
    // file would show up too.
    const auto before = Snapshot(dir.path());
    UserBaseOptions preview;
    preview.mode = QueryMode::kPreview;
    Connection c(dir.dir(), {}, preview);
    ASSERT_TRUE(c.created()) << c.error();
    // Autocommit statements and one explicit transaction.
    ASSERT_TRUE(
        c.Exec("UPDATE users SET calls = calls + 1, keys = with_key(keys, '5') "
               "WHERE calls < 65535"))
        << c.error();
    // The update before this one ran in autocommit mode and its preview is already over, so this
    // statement works on the file's values again.
    ASSERT_TRUE(c.Exec("DELETE FROM users WHERE calls < 100 AND record > 0")) << c.error();
    ASSERT_TRUE(
        c.Exec("BEGIN; INSERT INTO users (name, description) VALUES ('New One', 'Hi');"
               "UPDATE users SET description = 'Changed' WHERE record = 1;"
               "UPDATE users SET credit = 9 WHERE record = 2; COMMIT"))
        << c.error();
    // Compared while the connection is still open, after the autocommit statements and the COMMIT
    // have all ended.
    EXPECT_EQ(Snapshot(dir.path()), before);
    // What the last transaction would change stays for the program to show.
    const ChangeSet& pending = c.users().pending();
    // One entry for each record touched: the new user, record 1 and record 2. The two autocommit
    // statements before the transaction have left nothing in the set.
    ASSERT_EQ(pending.size(), 3u);
    EXPECT_TRUE(pending.changes()[0].inserted);
    EXPECT_EQ(pending.changes()[0].record, 40);
    // Find looks a change up by record number and gives null for a record without one, hence the
    // check before it is used.
    const PendingChange* two = pending.Find(2);
    ASSERT_NE(two, nullptr);
    const auto changes = two->Changes();
    // Although the pending change belongs to a whole record, its list names just the column that
    // the statement set.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(kUserColumns[static_cast<std::size_t>(changes[0].column)].name, "credit");
    EXPECT_EQ(changes[0].after, ColumnValue{std::int64_t{9}});
    const PendingChange* one = pending.Find(1);
    ASSERT_NE(one, nullptr);
    EXPECT_TRUE(one->DescriptionChanged());
    // Record 1 had a description before, so the change carries the old text as well as the new
    // one.
    EXPECT_TRUE(one->description_before.has_value());
    // After the transaction the table shows the file again.
    EXPECT_EQ(c.One("SELECT count(*), (SELECT credit FROM users WHERE record = 2) FROM users"),
              "40|" + std::to_string(RecordOf(before.at("USER.BBS"), 2).credit));
}

TEST_F(CommitTest, AnApplyChangesExactlyTheFieldsNamedAfterTheBackupAndTheHook) {
    const Bytes before = ReadFileBytes(user_file);
    // Declared before the connection, as is `before`, because the hook holds both by reference and
    // must not outlive them.
    int hook_calls = 0;
    UserBaseOptions apply;
    // Returning 1 lets the commit go on; returning 0 stops it, as the failing hook in the next
    // test does.
    apply.before_first_write = [&](const ChangeSet& set, std::string&) {
        ++hook_calls;
        // Nothing is written yet when the hook runs.
        EXPECT_FALSE(fs::exists(dir / "USER.BAK"));
        // Together with the missing USER.BAK this fixes the order: hook first, then the backup,
        // then the records.
        EXPECT_EQ(ReadFileBytes(user_file), before);
        EXPECT_FALSE(set.empty());
        return 1;
    };
    Connection c(dir.dir(), {}, apply);
    ASSERT_TRUE(c.created()) << c.error();
    // The selection is read before the update, so the later checks have a list of record numbers
    // that doesn't depend on what the update did.
    const auto normal = c.Rows("SELECT record FROM users WHERE access_level = 2 AND record > 0");
    ASSERT_GE(normal.size(), 3u);
    ASSERT_TRUE(
        c.Exec("UPDATE users SET calls = calls + 1, keys = with_key(keys, '5') "
               "WHERE access_level = 2 AND record > 0"))
        << c.error();
    // The statement changes several records, yet the hook runs once for the whole set and not once
    // for each record.
    EXPECT_EQ(hook_calls, 1);
    EXPECT_EQ(ReadFileBytes(dir / "USER.BAK"), before);
    const Bytes after = ReadFileBytes(user_file);
    // An update must not grow or shrink the file, and equal sizes also let the loop compare every
    // record of one buffer with the other.
    ASSERT_EQ(after.size(), before.size());
    std::vector<std::string> written;
    for (int n = 0; n < 40; ++n) {
        const auto fields = ChangedFields(before, after, n);
        const bool selected =
            std::find(normal.begin(), normal.end(), std::to_string(n)) != normal.end();
        // Records outside the selection must match in every field of the table, so a write to the
        // wrong offset is caught here.
        if (!selected) {
            EXPECT_TRUE(fields.empty()) << "record " << n;
            continue;
        }
        written.push_back(std::to_string(n));
        // The cast keeps the expected value in 16 bits, the width of the stored counter.
        EXPECT_EQ(RecordOf(after, n).calls,
                  static_cast<std::uint16_t>(RecordOf(before, n).calls + 1));
        // Key '5' is the bit 0x10. The expected value is an OR, so it also holds for a user who
        // had the key already.
        EXPECT_EQ(RecordOf(after, n).keys, RecordOf(before, n).keys | 0x10u);
        // Checked as a subset because `keys` does not show up as changed for a user who already
        // held key 5.
        for (const std::string& f : fields) EXPECT_TRUE(f == "calls" || f == "keys") << f;
    }
    const auto& set = c.users().pending();
    EXPECT_TRUE(set.committed);
    // The set reports the numbers it wrote in rising order, which is how the loop above collected
    // them.
    ASSERT_EQ(set.written.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i)
        EXPECT_EQ(std::to_string(set.written[i]), written[i]);
}

TEST_F(CommitTest, AFailingHookWritesNothing) {
    const auto before = Snapshot(dir.path());
    UserBaseOptions apply;
    // The text the hook leaves in `error` has to reach the caller through the connection's own
    // error message.
    apply.before_first_write = [](const ChangeSet&, std::string& error) {
        error = "journal: disk full";
        return 0;
    };
    Connection c(dir.dir(), {}, apply);
    ASSERT_TRUE(c.created()) << c.error();
    EXPECT_FALSE(c.Exec("UPDATE users SET credit = 1 WHERE record = 3"));
    EXPECT_NE(c.error().find("journal: disk full"), std::string::npos) << c.error();
    EXPECT_EQ(c.users().pending().error, ChangeError::kFiles);
    // The same snapshot means that the refused commit has left no USER.BAK behind either.
    EXPECT_EQ(Snapshot(dir.path()), before);
}

TEST_F(CommitTest, ABoardWriteBetweenTheReadAndTheCommitIsKept) {
    Connection c(dir.dir());
    ASSERT_TRUE(c.created()) << c.error();
    // Read before the board's write, so it holds the values that the board's additions are counted
    // from.
    const Bytes before = ReadFileBytes(user_file);
    ASSERT_TRUE(c.Exec("BEGIN; UPDATE users SET credit = 77, city = 'Oulu' WHERE record = 3"));
    // The caller's session ends meanwhile: the board counts the call and
    // writes the minutes of today.
    BoardWrites(user_file, 3, [](UserRecord& u) {
        // This works only if the open transaction holds no lock on record 3: otherwise the child
        // would wait for the lock and the test for the child.
        u.calls = static_cast<std::uint16_t>(u.calls + 5);
        u.minutes_today = 44;
    });
    ASSERT_TRUE(c.Exec("COMMIT")) << c.error();
    const UserRecord now = RecordOf(ReadFileBytes(user_file), 3);
    const UserRecord was = RecordOf(before, 3);
    // Both sides changed the same record but different fields. Writing back the whole record as it
    // was first read would bring the old calls and minutes back.
    EXPECT_EQ(now.credit, 77);
    EXPECT_EQ(FieldText(now.city), "Oulu");
    EXPECT_EQ(now.calls, static_cast<std::uint16_t>(was.calls + 5));
    EXPECT_EQ(now.minutes_today, 44);
}

// The board writes a record after the commit's checks and journal, in a
// field the change writes too: under the record's lock `merged` hears of it
// with the bytes the write replaces (what the journal needs to undo it
// exactly), and the records on both sides of it go out as one run.
TEST_F(CommitTest, ARecordTheBoardWroteSinceIsToldWithTheBytesItsWriteReplaces) {
    Connection c(dir.dir());
    ASSERT_TRUE(c.created()) << c.error();
    ASSERT_TRUE(c.Exec("BEGIN; UPDATE users SET credit = 77 WHERE record BETWEEN 2 AND 4"));
    ChangeSet set = c.users().pending();
    ASSERT_TRUE(c.Exec("ROLLBACK"));
    ASSERT_EQ(set.size(), 3u);
    const BeforeFirstWrite board = [&](const ChangeSet&, std::string&) {
        BoardWrites(user_file, 3, [](UserRecord& u) { u.credit = 12; });
        return 1;
    };
    std::vector<int> told;
    Bytes replaced, written;
    const AtMergedWrite merged = [&](const PendingChange& change,
                                     std::span<const unsigned char> was,
                                     std::span<const unsigned char> now) {
        told.push_back(change.record);
        replaced.assign(was.begin(), was.end());
        written.assign(now.begin(), now.end());
        return 1;
    };
    ASSERT_EQ(CommitChangeSet(set, c.users().target(), board, merged), 1) << set.message;
    EXPECT_EQ(set.written, (std::vector<int>{2, 3, 4}));
    ASSERT_EQ(told, std::vector<int>{3});
    EXPECT_EQ(RecordOf(replaced, 0).credit, 12);
    EXPECT_EQ(RecordOf(written, 0).credit, 77);
    const Bytes now = ReadFileBytes(user_file);
    for (int r = 2; r <= 4; ++r) EXPECT_EQ(RecordOf(now, r).credit, 77) << r;
}

// A merged record the journal cannot take stops the commit before it: the
// records before it in its run are written, it and the rest are not.
TEST_F(CommitTest, AMergedRecordNotJournaledStopsTheCommitBeforeIt) {
    Connection c(dir.dir());
    ASSERT_TRUE(c.created()) << c.error();
    const Bytes before = ReadFileBytes(user_file);
    ASSERT_TRUE(c.Exec("BEGIN; UPDATE users SET credit = 77 WHERE record BETWEEN 2 AND 4"));
    ChangeSet set = c.users().pending();
    ASSERT_TRUE(c.Exec("ROLLBACK"));
    const BeforeFirstWrite board = [&](const ChangeSet&, std::string&) {
        BoardWrites(user_file, 3, [](UserRecord& u) { u.calls = 9; });
        return 1;
    };
    const AtMergedWrite refuse = [](const PendingChange&, std::span<const unsigned char>,
                                    std::span<const unsigned char>) { return 0; };
    EXPECT_EQ(CommitChangeSet(set, c.users().target(), board, refuse), 0);
    EXPECT_EQ(set.error, ChangeError::kPartial);
    EXPECT_EQ(set.written, std::vector<int>{2});
    const Bytes now = ReadFileBytes(user_file);
    EXPECT_EQ(RecordOf(now, 2).credit, 77);
    EXPECT_EQ(RecordOf(now, 3).credit, RecordOf(before, 3).credit);
    EXPECT_EQ(RecordOf(now, 3).calls, 9);
    EXPECT_EQ(RecordOf(now, 4).credit, RecordOf(before, 4).credit);
}

// The board at work in a child process: it takes a random user's lock,
// counts a call, holds the record a moment, writes it and logs its number,
// until it is told to stop.
volatile sig_atomic_t board_stop = 0;
// The handler does no more than set a volatile sig_atomic_t, which is what a signal handler may do
// at any moment; the loop ends by itself at its next test.
void StopBoard(int) {
    board_stop = 1;
}
// Runs in the forked child and leaves through _exit, so the child can't fall back into the test
// body.
[[noreturn]] void BoardLoop(const std::string& file, const std::string& log_file, int users) {
    const int fd = ::open(file.c_str(), O_RDWR);
    const int log = ::open(log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0 || log < 0) ::_exit(2);
    // A fixed start value gives the same sequence of users in each run; the timing against the
    // commit still varies.
    unsigned seed = 7;
    // The flag is tested between rounds, so a round once begun also writes its log entry. File and
    // log therefore agree when the child stops.
    while (!board_stop) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of this kind of generator repeat after short periods, so they are shifted
        // out before the remainder is taken.
        const std::uint32_t n = (seed >> 8) % static_cast<unsigned>(users);
        struct flock lock = RecordLock(static_cast<int>(n));
        if (::fcntl(fd, F_SETLKW, &lock) != 0) continue;
        UserRecord u{};
        if (::pread(fd, &u, kLength, lock.l_start) != static_cast<ssize_t>(kLength)) ::_exit(3);
        // Read, add and write all happen under the lock. The pause that follows makes a collision
        // with the commit likely.
        u.calls = static_cast<std::uint16_t>(u.calls + 1);
        ::usleep(200);
        if (::pwrite(fd, &u, kLength, lock.l_start) != static_cast<ssize_t>(kLength)) ::_exit(4);
        // One entry is the 4 bytes of the record number, logged after the record is written; the
        // test counts the entries to know how many calls each user must have gained.
        if (::write(log, &n, sizeof n) != static_cast<ssize_t>(sizeof n)) ::_exit(5);
        lock.l_type = F_UNLCK;
        ::fcntl(fd, F_SETLK, &lock);
        ::usleep(100);
    }
    ::_exit(0);
}

TEST_F(CommitTest, BesideABoardAtWorkNoWriteOfEitherSideIsLost) {
    constexpr int kUsers = 1000;
    // Replaces the 40 users from SetUp. The bytes are read before the fork, so no board write is
    // in them yet.
    Build(kUsers);
    const Bytes before = ReadFileBytes(user_file);
    const fs::path log = dir / "BOARD.LOG";
    // Cleared before the fork, as the child starts with a copy of this value.
    board_stop = 0;
    const pid_t board = fork();
    ASSERT_GE(board, 0);
    if (board == 0) {
        ::signal(SIGTERM, StopBoard);
        // The handler is in place before the loop starts, so a SIGTERM ends the board between two
        // rounds instead of killing it halfway.
        BoardLoop(user_file.string(), log.string(), kUsers);
    }
    {
        // Opened after the fork, so the child inherits none of the connection's descriptors. The
        // block closes it before the board is stopped.
        Connection c(dir.dir());
        ASSERT_TRUE(c.created()) << c.error();
        // A short delay lets the commit come back soon to a record that the board is holding.
        c.users().files().lock_retry_delay = std::chrono::milliseconds(2);
        // The board writes while the statement reads, between the read and
        // the commit (a few hundred calls counted) and while it commits.
        ASSERT_TRUE(
            c.Exec("BEGIN; UPDATE users SET credit = 777, keys = with_key(keys, 'B') "
                   "WHERE record % 2 = 0 AND record > 0"))
            << c.error();
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Waits for 300 log entries of 4 bytes, so the commit surely meets records that changed
        // after the read. The 30 seconds keep the test from hanging if the board has died.
        while (ReadFileBytes(log).size() < 300 * 4 && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(c.Exec("COMMIT")) << c.error();
        // Even numbers from 2 to 998 make 1000 / 2 - 1 = 499 records; record 0 is left out by the
        // statement.
        EXPECT_EQ(c.users().pending().written.size(), static_cast<std::size_t>(kUsers / 2 - 1));
    }
    ::kill(board, SIGTERM);
    int status = 0;
    ::waitpid(board, &status, 0);
    // A normal exit with code 0 shows that the board stopped by its flag and that none of its own
    // reads or writes failed.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const Bytes logged = ReadFileBytes(log);
    ASSERT_GT(logged.size(), 0u);
    std::vector<int> board_writes(kUsers, 0);
    // Steps through the log one 4-byte number at a time, counting the board's writes for each
    // user.
    for (std::size_t at = 0; at + 4 <= logged.size(); at += 4) {
        std::uint32_t n = 0;
        std::memcpy(&n, logged.data() + at, 4);
        ++board_writes[n];
    }
    const Bytes after = ReadFileBytes(user_file);
    for (int n = 0; n < kUsers; ++n) {
        const UserRecord was = RecordOf(before, n), now = RecordOf(after, n);
        // A board write overwritten by the commit would leave this count too low.
        EXPECT_EQ(now.calls, static_cast<std::uint16_t>(was.calls + board_writes[n])) << n;
        const bool ours = n % 2 == 0 && n > 0;
        // A commit overwritten by a board write would show the old credit. Odd records and record
        // 0 must keep theirs.
        EXPECT_EQ(now.credit, ours ? 777 : was.credit) << n;
        EXPECT_EQ(now.keys, ours ? was.keys | 0x200u : was.keys) << n;
    }
}

TEST_F(CommitTest, AUserOnLineOrALockedRecordIsRefusedAndNothingWritten) {
    // The sample's LASTUSER.BBS holds record 5; with an ACTIVE file task 0 runs.
    WriteFileBytes(dir / "ACTIVE00.BBS", {});
    // Taken after the ACTIVE file is added, so that file is part of the expected state.
    const auto before = Snapshot(dir.path());
    {
        Connection c(dir.dir());
        ASSERT_TRUE(c.created()) << c.error();
        EXPECT_EQ(c.One("SELECT group_concat(record) FROM users WHERE on_line"), "5");
        const std::string name = c.One("SELECT name FROM users WHERE record = 5");
        // Record 4 is free and record 5 is not. The refusal covers the statement as a whole, so
        // record 4 must stay unwritten too.
        EXPECT_FALSE(c.Exec("UPDATE users SET credit = 1 WHERE record IN (4, 5)"));
        EXPECT_EQ(c.users().pending().error, ChangeError::kBusy);
        EXPECT_NE(c.error().find("record 5 (" + name + ") is on line on task 0"), std::string::npos)
            << c.error();
        EXPECT_EQ(Snapshot(dir.path()), before);
    }
    {
        // A preview can ask what an apply would refuse.
        UserBaseOptions preview;
        preview.mode = QueryMode::kPreview;
        Connection c(dir.dir(), {}, preview);
        ASSERT_TRUE(c.Exec("BEGIN; UPDATE users SET credit = 1 WHERE record IN (4, 6)"));
        // Gives 1 while no pending record is held back and 0 with the error set otherwise. It can
        // be asked again as the transaction grows: adding record 5 turns the answer.
        EXPECT_EQ(c.users().CheckPending(), 1);
        ASSERT_TRUE(c.Exec("UPDATE users SET credit = 1 WHERE record = 5"));
        EXPECT_EQ(c.users().CheckPending(), 0);
        EXPECT_EQ(c.users().pending().error, ChangeError::kBusy);
        c.Exec("ROLLBACK");
    }
    // Another program holds the lock of record 6 for longer than the retries.
    int ready[2];
    // The pipe tells the test when the child has its lock; without it the update could run first
    // and succeed.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const int fd = ::open(user_file.c_str(), O_RDWR);
        struct flock lock = RecordLock(6);
        // The child keeps this lock through pause(), so it lasts until the kill below.
        if (fd < 0 || ::fcntl(fd, F_SETLK, &lock) != 0) ::_exit(2);
        if (::write(ready[1], "x", 1) != 1) ::_exit(3);
        ::pause();
        ::_exit(0);
    }
    char x = 0;
    // Blocks until the child has written its byte, which it does after taking the lock.
    ASSERT_EQ(::read(ready[0], &x, 1), 1);
    Connection c(dir.dir());
    ASSERT_TRUE(c.created()) << c.error();
    c.users().files().lock_retry_delay = std::chrono::milliseconds(1);
    // Checked first, because without locking the refusal below would have no cause.
    ASSERT_EQ(c.users().files().locking_enabled, 1);
    // Record 2 is free and comes first, so this also shows that it is not written before the lock
    // on record 6 is found taken.
    EXPECT_FALSE(c.Exec("UPDATE users SET credit = 1 WHERE record IN (2, 6)"));
    EXPECT_EQ(c.users().pending().error, ChangeError::kBusy);
    EXPECT_NE(c.error().find("record 6 is locked"), std::string::npos) << c.error();
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_EQ(Snapshot(dir.path()), before);
}

// A change applied through the extension waits for another run's lock on
// the base (tarvoq, the editor's global operations), then is refused with
// nothing written, naming the run that holds it.
TEST_F(CommitTest, AnApplyWaitsForAnotherRunsLockThenIsRefused) {
    const auto before = Snapshot(dir.path());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        RunLock lock;
        if (lock.Take(dir.dir(), user_file.string(), "tarvoq", std::chrono::seconds(0)) !=
            RunLock::kHeld)
            ::_exit(2);
        lock.SetRun("20270103-120000-beef");
        if (::write(ready[1], "x", 1) != 1) ::_exit(3);
        ::pause();
        ::_exit(0);
    }
    char x = 0;
    ASSERT_EQ(::read(ready[0], &x, 1), 1);
    const auto snapshot_held = Snapshot(dir.path());  // the lock file beside the journal
    {
        Connection c(dir.dir());
        ASSERT_TRUE(c.created()) << c.error();
        EXPECT_FALSE(c.Exec("UPDATE users SET credit = 1 WHERE record = 2"));
        EXPECT_EQ(c.users().pending().error, ChangeError::kBusy);
        EXPECT_NE(c.error().find("in use by tarvoq run 20270103-120000-beef"), std::string::npos)
            << c.error();
        EXPECT_EQ(Snapshot(dir.path()), snapshot_held);
    }
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // With the lock let go the same change is written.
    Connection c(dir.dir());
    ASSERT_TRUE(c.Exec("UPDATE users SET credit = 1 WHERE record = 2")) << c.error();
    EXPECT_EQ(RecordOf(ReadFileBytes(user_file), 2).credit, 1);
    EXPECT_NE(Snapshot(dir.path()), before);
}

TEST_F(CommitTest, InsertAppendsAsAppendNewRecordAndDeleteMarksAsTheToggle) {
    const Bytes before = ReadFileBytes(user_file);
    Connection c(dir.dir());
    ASSERT_TRUE(c.created()) << c.error();
    // Record 0 can't be deleted. The next update reaches the same rule through the `deleted`
    // column, and the message names that column for both.
    EXPECT_FALSE(c.Exec("DELETE FROM users WHERE record = 0"));
    EXPECT_NE(c.error().find("record 0, column deleted"), std::string::npos) << c.error();
    EXPECT_FALSE(c.Exec("UPDATE users SET deleted = 1 WHERE record < 2"));
    EXPECT_NE(c.error().find("record 0, column deleted"), std::string::npos) << c.error();
    // Records 13 is permanent in the sample: the delete clears that mark.
    ASSERT_EQ(c.One("SELECT deleted, permanent FROM users WHERE record = 13"), "0|1");
    ASSERT_TRUE(
        c.Exec("BEGIN;"
               "INSERT INTO users (name, city, access_level, description) "
               "VALUES ('Uusi Käyttäjä', 'Oulu', 2, 'Joined today');"
               "INSERT INTO users (name) VALUES ('Second New');"
               "DELETE FROM users WHERE record = 13;"))
        << c.error();
    // The transaction sees its own new users.
    EXPECT_EQ(c.One("SELECT count(*), max(record) FROM users"), "42|41");
    // Record 40 takes the gap at 19 and record 41 the next free number, 41. The second INSERT has
    // to count the first one's number as used although nothing is written yet.
    EXPECT_EQ(c.One("SELECT group_concat(lastread_number) FROM users WHERE record >= 40"), "19,41");
    // A name given up by a rename in the same transaction is free again.
    const std::string third = c.One("SELECT name FROM users WHERE record = 3");
    // The INSERT takes the old name of record 3, which the file still shows as in use; the check
    // has to look at the pending rename.
    ASSERT_TRUE(
        c.Exec("UPDATE users SET name = 'Renamed Three' WHERE record = 3;"
               "INSERT INTO users (name) VALUES ('" +
               third + "')"))
        << c.error();
    // Names are compared without regard to case, and against the transaction's own new users. The
    // refusal leaves the transaction open, as the COMMIT below shows.
    EXPECT_FALSE(c.Exec("INSERT INTO users (name) VALUES ('SECOND new')"));
    EXPECT_NE(c.error().find("the name is taken by record 41"), std::string::npos) << c.error();
    ASSERT_TRUE(c.Exec("COMMIT")) << c.error();

    const Bytes after = ReadFileBytes(user_file);
    // Three INSERTs were accepted, as records 40, 41 and 42; the refused one must not leave a gap
    // or an extra record.
    ASSERT_EQ(after.size(), before.size() + 3 * kLength);
    EXPECT_EQ(ChangedFields(before, after, 3), std::vector<std::string>{"name"});
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 3 * kLength, after.begin()));
    // Setting `deleted` and clearing `permanent` both happen inside one field, so status_flags is
    // the only one to differ.
    EXPECT_EQ(ChangedFields(before, after, 13), std::vector<std::string>{"status_flags"});
    EXPECT_EQ(RecordOf(after, 13).status_flags & 3, kStatusDeleted);
    // The sample leaves lastread number 19 out: the lowest free one.
    const UserRecord added = RecordOf(after, 40), second = RecordOf(after, 41);
    EXPECT_EQ(added.lastread_number, 19);
    EXPECT_EQ(second.lastread_number, 41);
    EXPECT_EQ(added.access_level, 2);
    // These values were not named in the INSERT: they are what a new record is filled with.
    EXPECT_EQ(added.help_level, 6);
    EXPECT_EQ(added.screen_width, 80);
    EXPECT_EQ(added.length_code, 12);
    EXPECT_EQ(added.flags2 & kFlags2ClearScreen, kFlags2ClearScreen);
    EXPECT_EQ(FieldText(second.message_area), "1");
    EXPECT_EQ(FieldText(RecordOf(after, 42).name), third);
    // A second connection reads the files afresh, so the text must have survived the way into the
    // stored form and back, including the letters outside ASCII.
    Connection again(dir.dir());
    ASSERT_TRUE(again.created()) << again.error();
    EXPECT_EQ(again.One("SELECT name, city, description FROM users WHERE record = 40"),
              "Uusi Käyttäjä|Oulu|Joined today");
}

TEST_F(CommitTest, DescriptionsAreStoredByTheStoringRule) {
    Connection c(dir.dir());
    ASSERT_TRUE(c.created()) << c.error();
    // Two users with a description and one without give the three cases: replace a text, remove
    // it, and add a first one.
    const auto had = c.Rows("SELECT record FROM users WHERE description IS NOT NULL LIMIT 2");
    ASSERT_EQ(had.size(), 2u);
    const std::string none = c.One(
        "SELECT record FROM users WHERE description IS NULL AND "
        "record NOT IN (10, 11) LIMIT 1");
    // There is no BEGIN, so each of the three statements commits by itself, and the later ones
    // work on files the earlier ones have already changed.
    ASSERT_TRUE(c.Exec("UPDATE users SET description = 'Short now' WHERE record = " + had[0] +
                       "; UPDATE users SET description = NULL WHERE record = " + had[1] +
                       "; UPDATE users SET description = 'A new one' WHERE record = " + none))
        << c.error();
    Connection again(dir.dir());
    ASSERT_TRUE(again.created()) << again.error();
    EXPECT_EQ(again.One("SELECT description FROM users WHERE record = " + had[0]), "Short now");
    // Removing a description also sets the record's offset to 0, so the record no longer points at
    // a stored text.
    EXPECT_EQ(
        again.One("SELECT description, description_offset FROM users WHERE record = " + had[1]),
        "NULL|0");
    EXPECT_EQ(again.One("SELECT description FROM users WHERE record = " + none), "A new one");
}

TEST_F(CommitTest, ARefusedStatementTakesBackOnlyItsOwnRows) {
    Connection c(dir.dir());
    ASSERT_TRUE(c.created()) << c.error();
    // This earlier change is the one that must survive the refusal of the next statement.
    ASSERT_TRUE(c.Exec("BEGIN; UPDATE users SET credit = 11 WHERE record = 2"));
    // Records 5 to 8 pass, record 9 is refused: the statement fails whole.
    EXPECT_FALSE(
        c.Exec("UPDATE users SET access_level = CASE WHEN record = 9 THEN 9 ELSE 2 END "
               "WHERE record BETWEEN 5 AND 10"));
    EXPECT_NE(c.error().find("record 9, column access_level"), std::string::npos) << c.error();
    // Rows 5 to 8 had been accepted before record 9 failed. They are gone from the set again, and
    // just record 2 is left.
    EXPECT_EQ(c.users().pending().size(), 1u);
    ASSERT_TRUE(c.Exec("COMMIT")) << c.error();
    EXPECT_EQ(c.users().pending().written, std::vector<int>{2});
    // Outside a transaction the refused statement leaves only its refusal.
    const Bytes committed = ReadFileBytes(user_file);
    EXPECT_FALSE(
        c.Exec("UPDATE users SET access_level = CASE WHEN record = 9 THEN 9 ELSE 2 END "
               "WHERE record BETWEEN 5 AND 10"));
    EXPECT_EQ(c.users().pending().error, ChangeError::kRefused);
    // The error stays readable although the set itself is empty, so a caller can't take an empty
    // set for success.
    EXPECT_TRUE(c.users().pending().empty());
    EXPECT_EQ(ReadFileBytes(user_file), committed);
}

TEST_F(CommitTest, TheFileChangedUnderTheTransactionIsRefused) {
    Connection c(dir.dir());
    ASSERT_TRUE(c.created()) << c.error();
    // The board appends a user after the read: an INSERT would not get its number.
    ASSERT_TRUE(c.Exec("BEGIN; INSERT INTO users (name) VALUES ('Late')"));
    // The INSERT was given number 40. The board's user now takes that place, so committing would
    // either overwrite it or give the new user another number than the transaction showed.
    Bytes file = ReadFileBytes(user_file);
    const Bytes extra = MakeRecord("Board Added", 200);
    file.insert(file.end(), extra.begin(), extra.end());
    WriteFileBytes(user_file, file);
    EXPECT_FALSE(c.Exec("COMMIT"));
    EXPECT_EQ(c.users().pending().error, ChangeError::kBusy);
    EXPECT_EQ(ReadFileBytes(user_file), file);
    // Another user now stands where the changed one stood (a pack ran).
    ASSERT_TRUE(c.Exec("BEGIN; UPDATE users SET credit = 5 WHERE record = 39"));
    // Byte 9360 is the first one of record 39. Changing it makes the record count as a different
    // user, and the credit meant for the old one must not be written to it.
    file[39 * kLength] = 'Z';
    WriteFileBytes(user_file, file);
    EXPECT_FALSE(c.Exec("COMMIT"));
    EXPECT_NE(c.error().find("record 39 holds another user"), std::string::npos) << c.error();
    EXPECT_EQ(ReadFileBytes(user_file), file);
}

TEST_F(CommitTest, AFileOfSixteenThousandUsersIsReadWhole) {
    // The largest base the sample builder makes: 16384 users with the numbers 0 to 16383.
    Build(samplebase::kMaxCount);
    UserBaseOptions preview;
    preview.mode = QueryMode::kPreview;
    Connection c(dir.dir(), {}, preview);
    ASSERT_TRUE(c.created()) << c.error();
    EXPECT_EQ(c.One("SELECT count(*), max(record) FROM users"), "16384|16383");
    EXPECT_EQ(c.One("SELECT record FROM users WHERE record = 16000"), "16000");
    ASSERT_TRUE(c.Exec("BEGIN; UPDATE users SET credit = 3 WHERE record = 16000"));
    // The rowid is the record number, so a lookup by rowid has to find the same record and show
    // its unwritten change.
    EXPECT_EQ(c.One("SELECT credit FROM users WHERE rowid = 16000"), "3");
    // The next number would be 16384, one past the last. The INSERT is refused when it runs, not
    // at the COMMIT.
    EXPECT_FALSE(c.Exec("INSERT INTO users (name) VALUES ('One Too Many')"));
    EXPECT_NE(c.error().find("the user file is full"), std::string::npos) << c.error();
    c.Exec("ROLLBACK");
}

}  // namespace
}  // namespace querytest
