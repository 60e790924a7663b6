// The board and the suite on one user base at once. A child process plays the
// board: it takes a random user's record lock, reads the record, counts a
// call, writes it and lets go, over and over, logging every record it wrote.
// Meanwhile the editor's batch run (sort, delete scan with its purge log, and
// the pack, which must refuse while a board task is active) and Dunrel's
// rebuild and import run. Afterwards every record is one that one side wrote
// whole, and every write the suite reported is on disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "operations/config_record.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "userbase/user_record.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::ReadFileText;
using testsupport::RunProgram;
using testsupport::TempDir;
using testsupport::WriteFileText;
using Bytes = std::vector<unsigned char>;

constexpr int kUsers = 1000;
constexpr std::size_t kRecord = sizeof(UserRecord);

volatile sig_atomic_t board_stop = 0;
void StopBoard(int) {
    board_stop = 1;
}

// One board write: the record number and the whole record as written.
struct BoardWrite {
    std::uint32_t record;
    unsigned char bytes[kRecord];
};

// The board's loop, in the child: F_SETLKW on the record's bytes (the board
// waits for a lock), read, calls + 1, a short hold, write, log, unlock.
[[noreturn]] void BoardLoop(const std::string& user_file, const std::string& log_file,
                            unsigned seed) {
    const int fd = ::open(user_file.c_str(), O_RDWR);
    const int log = ::open(log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0 || log < 0) ::_exit(2);
    std::mt19937 random(seed);
    while (!board_stop) {
        BoardWrite w{};
        w.record = static_cast<std::uint32_t>(random() % kUsers);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = static_cast<off_t>(w.record * kRecord);
        lock.l_len = kRecord;
        if (::fcntl(fd, F_SETLKW, &lock) != 0) continue;  // a signal came: look at the flag
        if (::pread(fd, w.bytes, kRecord, lock.l_start) != static_cast<ssize_t>(kRecord))
            ::_exit(3);
        UserRecord user;
        std::memcpy(&user, w.bytes, kRecord);
        user.calls = static_cast<std::uint16_t>(user.calls + 1);
        std::memcpy(w.bytes, &user, kRecord);
        ::usleep(200);  // the caller's session changes the record meanwhile
        if (::pwrite(fd, w.bytes, kRecord, lock.l_start) != static_cast<ssize_t>(kRecord))
            ::_exit(4);
        if (::write(log, &w, sizeof w) != static_cast<ssize_t>(sizeof w)) ::_exit(5);
        lock.l_type = F_UNLCK;
        ::fcntl(fd, F_SETLK, &lock);
        ::usleep(100);
    }
    ::_exit(0);
}

class Board {
  public:
    Board(const std::string& user_file, std::string log_file, unsigned seed)
        : log_file_(std::move(log_file)) {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::signal(SIGTERM, StopBoard);
            BoardLoop(user_file, log_file_, seed);
        }
    }
    ~Board() { Stop(); }
    // The board's writes so far.
    std::size_t Writes() const { return ReadFileBytes(log_file_).size() / sizeof(BoardWrite); }
    // Waits until the board has written `more` records beyond `from`.
    void WaitForWrites(std::size_t from, std::size_t more) const {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Writes() < from + more && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Ends the loop after its current write; the board's exit status.
    int Stop() {
        if (pid_ <= 0) return status_;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }
    std::vector<BoardWrite> Log() const {
        const Bytes bytes = ReadFileBytes(log_file_);
        std::vector<BoardWrite> writes(bytes.size() / sizeof(BoardWrite));
        if (!writes.empty())
            std::memcpy(writes.data(), bytes.data(), writes.size() * sizeof(BoardWrite));
        return writes;
    }

  private:
    std::string log_file_;
    pid_t pid_ = -1;
    int status_ = -1;
};

// A record with the fields the suite writes cleared: the deleted bit (the
// delete scan) and the description offset (Dunrel's rebuild); its bytes held
// as a string, to be kept in a set.
std::string WithoutSuiteFields(const unsigned char* record) {
    UserRecord user;
    std::memcpy(&user, record, kRecord);
    user.status_flags = static_cast<std::uint16_t>(user.status_flags & ~kStatusDeleted);
    user.description_offset = 0;
    return std::string(reinterpret_cast<const char*>(&user), kRecord);
}

UserRecord RecordAt(const Bytes& file, std::size_t r) {
    UserRecord user;
    std::memcpy(&user, file.data() + r * kRecord, kRecord);
    return user;
}

// The names after "Deleting " in the purge log (25 columns, blanks removed).
std::set<std::string> PurgedNames(const std::string& log) {
    std::set<std::string> names;
    const std::string marker = "Deleting ";
    for (std::size_t at = log.find(marker); at != std::string::npos;
         at = log.find(marker, at + 1)) {
        std::string name = log.substr(at + marker.size(), 25);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        names.insert(name);
    }
    return names;
}

std::string ImportedText(std::size_t record) {
    return "Imported for record " + std::to_string(record);
}

// A report in the fixed form that gives every third user a new text.
std::string ImportReport(const Bytes& user_file) {
    std::string report;
    for (std::size_t r = 0; r < kUsers; r += 3) {
        const UserRecord user = RecordAt(user_file, r);
        char line[128];
        std::snprintf(line, sizeof line, "%05zu %-35s %s\r\n", r + 1,
                      std::string(FieldText(user.name)).c_str(), ImportedText(r).c_str());
        report += line;
    }
    return report;
}

// One round on a fresh sample base made with the seed.
void OneRound(unsigned seed) {
    TempDir base;
    TempDir side;
    const std::string dir = base.dir();
    ASSERT_EQ(RunProgram(MKUSERBASE, {dir, std::to_string(kUsers), "--seed", std::to_string(seed)})
                  .exit_code,
              0);
    // A task of the board is on line: the pack must refuse to replace the file.
    WriteFileText(base / "ACTIVE00.BBS", "");
    // The delete scan marks the users of every level not seen for 400 days
    // (with fewer than 9999 calls, no credit and no expiry).
    ConfigRecord config;
    ConfigSetDefaults(config);
    for (int e = 0; e < kAccessLevelCount; ++e) {
        config.delete_levels[e] = 1;
        config.delete_days[e] = 400;
    }
    const std::string config_path = (side / "TARVO.CFG").string();
    ASSERT_TRUE(WriteConfigRecord(CreateConfigFile(config_path), config));
    const Bytes before = ReadFileBytes(base / "USER.BBS");
    ASSERT_EQ(before.size(), kUsers * kRecord);

    Board board((base / "USER.BBS").string(), (side / "BOARD.LOG").string(), seed);
    board.WaitForWrites(0, 50);
    const std::size_t before_editor = board.Writes();
    const std::string purge_log = (side / "PURGE.LOG").string();
    const auto editor =
        RunProgram(TARVOP, {"-P", "-S2", "-U" + dir, "-C" + config_path, "-L" + purge_log});
    const std::size_t after_editor = board.Writes();
    board.WaitForWrites(after_editor, 50);
    const std::size_t before_dunrel = board.Writes();
    const auto dunrel = RunProgram(DUNRELP, {"-U" + dir});
    const std::size_t after_dunrel = board.Writes();
    // An import that gives every third user a new text, then rebuilds.
    const std::string report = (side / "IMPORT.TXT").string();
    WriteFileText(report, ImportReport(before));
    const auto import = RunProgram(DUNRELP, {"-U" + dir, "-I", "-F" + report});
    const std::size_t after_import = board.Writes();
    ASSERT_EQ(board.Stop(), 0) << "the board's loop failed";

    EXPECT_GT(after_editor, before_editor) << "the board wrote while the editor ran";
    EXPECT_GT(after_dunrel, before_dunrel) << "the board wrote while Dunrel ran";
    EXPECT_EQ(editor.exit_code, 0) << editor.err;
    EXPECT_NE(editor.err.find("a board task is active"), std::string::npos) << editor.err;
    EXPECT_EQ(dunrel.exit_code, 0) << dunrel.out;
    EXPECT_GT(after_import, after_dunrel) << "the board wrote while the import ran";
    EXPECT_EQ(import.exit_code, 0) << import.out;

    // Every record is the old one or one the board wrote, give or take what
    // the suite wrote into it.
    const Bytes after = ReadFileBytes(base / "USER.BBS");
    ASSERT_EQ(after.size(), before.size()) << "the file was not replaced under the board";
    std::map<std::size_t, std::set<std::string>> whole;
    for (std::size_t r = 0; r < kUsers; ++r)
        whole[r].insert(WithoutSuiteFields(before.data() + r * kRecord));
    for (const BoardWrite& w : board.Log()) whole[w.record].insert(WithoutSuiteFields(w.bytes));
    for (std::size_t r = 0; r < kUsers; ++r)
        EXPECT_TRUE(whole[r].count(WithoutSuiteFields(after.data() + r * kRecord)))
            << "record " << r << " is not one either side wrote whole";
    // No write of the board is undone: a record the board wrote holds the
    // number of calls of its last write (only the board counts calls).
    std::map<std::size_t, std::uint16_t> last_calls;
    for (const BoardWrite& w : board.Log()) {
        UserRecord user;
        std::memcpy(&user, w.bytes, kRecord);
        last_calls[w.record] = user.calls;
    }
    for (const auto& [r, calls] : last_calls)
        EXPECT_EQ(RecordAt(after, r).calls, calls)
            << "record " << r << " lost a write of the board";

    // Every user the purge log names is marked deleted.
    const std::set<std::string> purged = PurgedNames(ReadFileText(purge_log));
    EXPECT_GT(purged.size(), 5u) << "the delete scan marked users";
    std::size_t marked = 0;
    for (std::size_t r = 0; r < kUsers; ++r) {
        const UserRecord user = RecordAt(after, r);
        std::string name(FieldText(user.name).substr(0, 25));
        if (!purged.count(name)) continue;
        ++marked;
        EXPECT_TRUE(user.status_flags & kStatusDeleted) << name << " was logged but not marked";
    }
    EXPECT_EQ(marked, purged.size());

    // Every offset Dunrel set leads to its user's own record of the new USER.EXT.
    const Bytes ext = ReadFileBytes(base / "USER.EXT");
    for (std::size_t r = 0; r < kUsers; ++r) {
        const UserRecord user = RecordAt(after, r);
        if (user.description_offset == 0) continue;
        const auto at = static_cast<std::size_t>(user.description_offset);
        ASSERT_LE(at + 4, ext.size()) << "record " << r;
        const unsigned owner = ext[at] | (ext[at + 1] << 8);
        const unsigned status = (ext[at + 2] | (ext[at + 3] << 8)) >> 12;
        EXPECT_EQ(owner, user.lastread_number) << "record " << r;
        EXPECT_EQ(status, 0u) << "record " << r;
        if (r % 3 == 0) {
            const char* text = reinterpret_cast<const char*>(ext.data() + at + 4);
            EXPECT_EQ(std::string(text, strnlen(text, ext.size() - at - 4)), ImportedText(r))
                << "record " << r;
        }
    }
    for (std::size_t r = 0; r < kUsers; r += 3)
        EXPECT_NE(RecordAt(after, r).description_offset, 0) << "record " << r << " imported";
}

}  // namespace

// The timing differs from round to round; a fault that shows only when the
// board holds the very record the suite writes needs several to show.
TEST(BoardAtWork, NothingTornAndEveryReportedWriteIsOnDisk) {
    constexpr unsigned kRounds = 8;
    for (unsigned round = 1; round <= kRounds && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        OneRound(round);
    }
}
