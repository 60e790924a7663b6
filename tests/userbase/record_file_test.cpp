// The record-file layer of the full build: length rule, reads and writes at
// and past the end, the positioning rule, locking against another process,
// shared opens, lastread-number allocation and the default record.
#include "userbase/record_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/temp_dir.h"

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// A user file of `count` records of `length` bytes; record i has the name
// "User i", lastread number i and every byte past 240 set to 0xA0 + i.
std::vector<unsigned char> UserFile(int count, int length = 240) {
    std::vector<unsigned char> bytes;
    for (int i = 0; i < count; ++i) {
        RecordBuffer r(length);
        SetField(r.user().name, "User " + std::to_string(i));
        r.user().lastread_number = static_cast<std::uint16_t>(i);
        // The record length is later taken from this code in the first record, so it must match
        // the length used here: 12 for 240-byte records, 23 for 460.
        r.user().length_code = LengthCodeFor(length);
        for (std::size_t b = 240; b < r.size(); ++b)
            r.bytes()[b] = static_cast<unsigned char>(0xA0 + i);
        // The insert takes exactly length bytes from the buffer, so record i starts at offset i *
        // length: record 1 of a 460-byte file at 460. In a 240-byte file nothing of the fill above
        // reaches the result.
        bytes.insert(bytes.end(), r.bytes().begin(), r.bytes().begin() + length);
    }
    return bytes;
}

// Puts one user file in slot 0 of a real table, so the tests can compare what the slot reports
// with the bytes on disk. Members are destroyed in reverse order, so the table goes before the
// directory that holds its file.
struct UserFileFixture : ::testing::Test {
    TempDir dir;
    RecordFileTable files;

    // Writes the contents first, then defines, opens and reads the header, after which
    // record_length and record_count describe the file. Mode 2 allows reads and writes, mode 1
    // reads alone. The index is requested, so record numbers go through it unless a test sets
    // order_code to 0.
    void Open(const std::vector<unsigned char>& contents, int mode = 2) {
        WriteFileBytes(dir / "USER.BBS", contents);
        ASSERT_EQ(files.DefineRecordFile(0, dir.path().string(), "USER.BBS", true), 1);
        ASSERT_EQ(files.OpenRecordFile(0, mode, 0), 1);
        ASSERT_EQ(files.ReadHeader(0), 1);
    }
    RecordFile& f() { return files.slot(0); }
};

}  // namespace

struct LengthCase {
    std::uint8_t length_code;
    std::size_t file_size;
    int record_length;
    int record_count;
};

class RecordLengthRule : public UserFileFixture,
                         public ::testing::WithParamInterface<LengthCase> {};

TEST_P(RecordLengthRule, TakesLengthFromFirstRecordAndCountsWholeRecords) {
    const LengthCase c = GetParam();
    std::vector<unsigned char> bytes(c.file_size, 0x20);
    // The length code is byte 161 of the first record. The empty-file case has no such byte, hence
    // the size check before the store.
    if (bytes.size() > 161) bytes[161] = c.length_code;
    Open(bytes);
    EXPECT_EQ(f().record_length, c.record_length);
    EXPECT_EQ(f().record_count, c.record_count);
}

// A code times 20 gives the length, and code 0 counts as 180. A file of 1000 bytes with code 12
// has 1000 / 240 = 4 whole records, and the 40 bytes left over are not counted. With 239 bytes
// there is no full 240-byte first record, so its code 9 is ignored and the length falls back to
// 240 with no records.
INSTANTIATE_TEST_SUITE_P(Cases, RecordLengthRule,
                         ::testing::Values(LengthCase{9, 720, 180, 4}, LengthCase{0, 720, 180, 4},
                                           LengthCase{12, 720, 240, 3},
                                           LengthCase{12, 1000, 240, 4},
                                           LengthCase{23, 1380, 460, 3}, LengthCase{9, 239, 240, 0},
                                           LengthCase{0, 0, 240, 0}));

TEST_F(UserFileFixture, EmptyFileTakesAnAppendAsRecordZero) {
    Open({});
    RecordBuffer r;
    SetField(r.user().name, "First");
    ASSERT_EQ(files.AppendRecord(0, r), 1);
    EXPECT_EQ(f().record_count, 1);
    // The file is read by its path with no flush or close before, so the append must have reached
    // it by the time the call returned.
    const auto on_disk = ReadFileBytes(dir / "USER.BBS");
    ASSERT_EQ(on_disk.size(), 240u);
    EXPECT_TRUE(std::equal(on_disk.begin(), on_disk.end(), r.bytes().begin()));
}

TEST_F(UserFileFixture, ReadsAndWritesAtAndPastTheEnd) {
    Open(UserFile(3));
    RecordBuffer r;
    EXPECT_EQ(files.ReadRecord(0, 2, r), 1);
    EXPECT_EQ(FieldText(r.user().name), "User 2");
    // Readable records run from 0 to record_count - 1, here 0 to 2. A write also accepts
    // record_count itself, which makes the file one record longer.
    EXPECT_EQ(files.ReadRecord(0, 3, r), 0);
    EXPECT_EQ(files.ReadRecord(0, -1, r), 0);
    // This has to come before the append below: once the count is 4, record 4 is the end and a
    // write there would be accepted. Refusing it now keeps a gap out of the file.
    EXPECT_EQ(files.WriteRecord(0, 4, r), 0);  // one past the end is refused
    EXPECT_EQ(f().record_count, 3);
    EXPECT_EQ(files.WriteRecord(0, 3, r), 1);  // at the end appends
    EXPECT_EQ(f().record_count, 4);
    EXPECT_EQ(ReadFileBytes(dir / "USER.BBS").size(), 4u * 240u);
}

TEST_F(UserFileFixture, ReadOnlySlotRefusesWrites) {
    Open(UserFile(2), 1);
    RecordBuffer r;
    ASSERT_EQ(files.ReadRecord(0, 0, r), 1);
    EXPECT_EQ(files.WriteRecord(0, 0, r), 0);
    EXPECT_EQ(files.AppendRecord(0, r), 0);
    EXPECT_EQ(f().record_count, 2);
}

TEST_F(UserFileFixture, SequentialAccessOfOneKindSeeksOnce) {
    Open(UserFile(5));
    RecordBuffer r;
    // Only differences are checked, so seeks already made while opening the file do not matter.
    // The first read accounts for one seek, and records 1 and 2 follow from where the stream
    // stands.
    const long before = f().seek_count;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(files.ReadRecord(0, i, r), 1);
    EXPECT_EQ(f().seek_count - before, 1);

    const long reads_done = f().seek_count;
    ASSERT_EQ(files.ReadRecord(0, 0, r), 1);   // backwards: seeks
    // Record 1 is just where the read of record 0 left the stream, so the position alone would
    // need no seek. The change from reading to writing does: C streams opened for update require a
    // reposition between the two.
    ASSERT_EQ(files.WriteRecord(0, 1, r), 1);  // read then write: seeks again
    EXPECT_EQ(f().seek_count - reads_done, 2);

    const long writes_done = f().seek_count;
    ASSERT_EQ(files.WriteRecord(0, 2, r), 1);  // the next record, same kind: no seek
    EXPECT_EQ(f().seek_count, writes_done);
}

TEST_F(UserFileFixture, SequentialReadsSeeAllRecordsInTheBigBuffer) {
    Open(UserFile(40));
    // The buffer is changed on a stream that has already read the header, so the switch must not
    // lose or repeat bytes. The 40 records take 9600 bytes.
    files.SetBuffering(0, 1);
    ASSERT_NE(f().big_buffer, nullptr);
    RecordBuffer r;
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(files.ReadRecord(0, i, r), 1);
        EXPECT_EQ(r.user().lastread_number, i);
    }
    files.SetBuffering(0, 0);
    EXPECT_EQ(f().big_buffer, nullptr);  // the full build frees it at once
    // A read after the big buffer is gone shows that the stream no longer uses that memory.
    ASSERT_EQ(files.ReadRecord(0, 7, r), 1);
    EXPECT_EQ(r.user().lastread_number, 7);
}

TEST_F(UserFileFixture, ReadsGoThroughTheIndex) {
    Open(UserFile(4));
    // The index maps the number asked for to the physical record and starts out as the identity.
    // With these two entries, reading 0 gives physical record 3 and reading 1 gives physical
    // record 0.
    f().index[0] = 3;
    f().index[1] = 0;
    RecordBuffer r;
    ASSERT_EQ(files.ReadRecord(0, 0, r), 1);
    EXPECT_EQ(r.user().lastread_number, 3);
    ASSERT_EQ(files.ReadRecord(0, 1, r), 1);
    EXPECT_EQ(r.user().lastread_number, 0);
}

TEST_F(UserFileFixture, OrderCodeZeroAndBlockReadsGoByPhysicalNumber) {
    const auto file = UserFile(6);
    Open(file);
    f().index[1] = 5;
    f().order_code = 0;  // no order in force: the index is not used
    RecordBuffer r;
    // Had the index been used, entry 1 would have led to record 5 and this lastread number would
    // be 5.
    ASSERT_EQ(files.ReadRecord(0, 1, r), 1);
    EXPECT_EQ(r.user().lastread_number, 1);

    // An order is in force again and entry 1 still says 5, yet the block must hold physical
    // records 1 to 3, which are bytes 240 to 959 of the file.
    f().order_code = 2;
    std::vector<unsigned char> block(3 * 240);
    ASSERT_EQ(files.ReadPhysicalRecords(0, 1, 3, block), 1);
    EXPECT_EQ(block, std::vector<unsigned char>(file.begin() + 240, file.begin() + 960));
    // The stream stands after the block: the next record needs no seek.
    const long seeks = f().seek_count;
    f().order_code = 0;
    ASSERT_EQ(files.ReadRecord(0, 4, r), 1);
    EXPECT_EQ(r.user().lastread_number, 4);
    EXPECT_EQ(f().seek_count, seeks);

    // Records 4 to 6 are asked for, but the last one is 5. In the next call the range is valid,
    // but four records need 960 bytes and the block has 720. Both are refused as a whole, not cut
    // short.
    EXPECT_EQ(files.ReadPhysicalRecords(0, 4, 3, block), 0) << "past the last record";
    EXPECT_EQ(files.ReadPhysicalRecords(0, 0, 4, block), 0) << "a buffer too short";
}

TEST_F(UserFileFixture, LongerRecordsRoundTripWhole) {
    const auto original = UserFile(3, 460);
    Open(original);
    ASSERT_EQ(f().record_length, 460);
    RecordBuffer r;
    // The buffer takes its size from the slot's record length, so this can be done only after the
    // header is read. A buffer shorter than a record is refused by reads and writes.
    ASSERT_EQ(files.AllocRecordBuffer(0, r), 1);
    ASSERT_EQ(r.size(), 460u);
    ASSERT_EQ(files.ReadRecord(0, 1, r), 1);
    SetField(r.user().name, "Renamed");
    ASSERT_EQ(files.WriteRecord(0, 1, r), 1);

    auto expected = original;
    // Record 1 starts at 460, and the new name lies within its first 36 bytes. Copying no more
    // than these into the expected file proves that the rest of the record, with the 0xA1 bytes
    // past 240, went through the read and the write unchanged.
    std::memcpy(expected.data() + 460, r.bytes().data(), 36);
    EXPECT_EQ(ReadFileBytes(dir / "USER.BBS"), expected);
}

TEST_F(UserFileFixture, ShortRecordBufferIsRefused) {
    Open(UserFile(2, 460));
    std::vector<unsigned char> small(240);
    EXPECT_EQ(files.ReadRecord(0, 0, small), 0);
    EXPECT_EQ(files.WriteRecord(0, 0, small), 0);
}

TEST(RecordFileDefinition, DirectorySeparatorAndIndex) {
    RecordFileTable files;
    ASSERT_EQ(files.DefineRecordFile(0, "/data/max", "USER.BBS", true), 1);
    // A separator is added only where the directory lacks one, and an empty directory gets none,
    // so the path stays relative.
    EXPECT_EQ(files.slot(0).Path(), "/data/max/USER.BBS");
    EXPECT_EQ(files.slot(0).order_code, 1);
    // Asking for an index gives one entry per possible record, each set to its own number,
    // together with order code 1. Without it the index is empty and the order code is 0.
    ASSERT_EQ(files.slot(0).index.size(), 8192u);
    EXPECT_EQ(files.slot(0).index[8191], 8191);
    ASSERT_EQ(files.DefineRecordFile(1, "/data/max/", "USER.PRG", false), 1);
    EXPECT_EQ(files.slot(1).Path(), "/data/max/USER.PRG");
    EXPECT_EQ(files.slot(1).order_code, 0);
    EXPECT_TRUE(files.slot(1).index.empty());
    ASSERT_EQ(files.DefineRecordFile(2, "", "USER.$$$", false), 1);
    EXPECT_EQ(files.slot(2).Path(), "USER.$$$");
    EXPECT_EQ(files.slot(2).area_file_name, "AREA.DAT");
}

TEST(RecordFileDefinition, CreateTruncatesAndOpensForUpdate) {
    TempDir dir;
    WriteFileBytes(dir / "USER.$$$", UserFile(2));
    RecordFileTable files;
    ASSERT_EQ(files.DefineRecordFile(2, dir.path().string(), "USER.$$$", false), 1);
    // Creating also opens: the slot is in mode 2 with the requested buffering and no records, and
    // the two old records are gone. The slot must be closed before it can be created again.
    ASSERT_EQ(files.CreateRecordFile(2, 1, 240), 1);
    EXPECT_EQ(files.slot(2).open_mode, 2);
    EXPECT_EQ(files.slot(2).buffering, 1);
    EXPECT_EQ(files.slot(2).record_count, 0);
    EXPECT_EQ(ReadFileBytes(dir / "USER.$$$").size(), 0u);
    EXPECT_EQ(files.CreateRecordFile(2, 0, 240), 0);  // refused while open
    files.CloseRecordFile(2);
    EXPECT_EQ(files.slot(2).open_mode, 0);
    EXPECT_EQ(files.slot(2).buffering, 0);
    EXPECT_EQ(files.RecordFileExists(2, 0), 1);
    files.DeleteRecordFile(2);
    EXPECT_EQ(files.RecordFileExists(2, 0), 0);
}

TEST(RecordFileDefinition, ExistingFileIsFoundIgnoringCase) {
    TempDir dir;
    WriteFileBytes(dir / "user.bbs", UserFile(2));
    RecordFileTable files;
    ASSERT_EQ(files.DefineRecordFile(0, dir.path().string(), "USER.BBS", true), 1);
    EXPECT_EQ(files.RecordFileExists(0, 0), 1);
    ASSERT_EQ(files.OpenRecordFile(0, 2, 0), 1);
    ASSERT_EQ(files.ReadHeader(0), 1);
    EXPECT_EQ(files.slot(0).record_count, 2);
}

TEST(SharedOpenModes, ModeTextChoosesAccess) {
    // The steps build on one file, whose text goes from abc to abcde, then zbcde, then empty. Each
    // stream sits in its own block so that it is closed, and its output written, before the file
    // is read by path.
    TempDir dir;
    const std::string path = (dir / "F.DAT").string();
    EXPECT_EQ(SharedOpen(path, "x"), nullptr);
    EXPECT_EQ(SharedOpen(path, ""), nullptr);
    EXPECT_EQ(SharedOpen(path, "r"), nullptr);  // must exist
    {
        FilePtr f = SharedOpen(path, "w+b");
        ASSERT_NE(f, nullptr);
        std::fputs("abc", f.get());
        std::rewind(f.get());
        EXPECT_EQ(std::fgetc(f.get()), 'a');  // '+' allows reading back
    }
    {
        FilePtr f = SharedOpen(path, "a+");
        ASSERT_NE(f, nullptr);
        std::fputs("de", f.get());
    }
    EXPECT_EQ(testsupport::ReadFileText(path), "abcde");
    {
        FilePtr f = SharedOpen(path, "rb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(std::fputc('z', f.get()), EOF);  // read only
    }
    {
        FilePtr f = SharedOpen(path, "r+b");
        ASSERT_NE(f, nullptr);
        // Opening with r+ starts at offset 0 and keeps the contents, so this replaces the a and
        // leaves the rest.
        EXPECT_EQ(std::fputc('z', f.get()), 'z');
    }
    EXPECT_EQ(testsupport::ReadFileText(path), "zbcde");
    {
        FilePtr f = SharedOpen(path, "w");
        ASSERT_NE(f, nullptr);
    }
    EXPECT_EQ(testsupport::ReadFileText(path), "");  // 'w' truncates
}

TEST(SharedOpenModes, ADirectoryIsNoFile) {
    TempDir dir;
    std::filesystem::create_directory(dir / "USER.BBS");
    // On Linux a plain read-only open of a directory succeeds and the error comes only with the
    // first read, so a directory has to be detected when opening. The stream, descriptor and
    // record-file routes all refuse it.
    EXPECT_EQ(SharedOpen((dir / "USER.BBS").string(), "rb"), nullptr);
    EXPECT_EQ(SharedOpenDescriptor((dir / "USER.BBS").string(), "r"), -1);
    RecordFileTable files;
    ASSERT_EQ(files.DefineRecordFile(0, dir.path().string(), "USER.BBS"), 1);
    EXPECT_EQ(files.OpenRecordFile(0, 1, 0), 0);
}

TEST(SharedOpenModes, ReadOpensFindTheFileIgnoringCase) {
    TempDir dir;
    testsupport::WriteFileText(dir / "LastUs1a.bbs", "x");
    EXPECT_NE(SharedOpen((dir / "LASTUS1A.BBS").string(), "rb"), nullptr);
    EXPECT_EQ(ResolveExistingPath((dir / "LASTUS1A.BBS").string()),
              (dir / "LastUs1a.bbs").string());
    // When no name matches in any case, the path comes back unchanged.
    EXPECT_EQ(ResolveExistingPath((dir / "NONE.BBS").string()), (dir / "NONE.BBS").string());
}

TEST(DirectoryHelpers, AppendDirSeparator) {
    std::string a = "dir", b = "dir/", c;
    AppendDirSeparator(a);
    AppendDirSeparator(b);
    // An empty string stays empty: a separator here would turn a relative path into one at the
    // root.
    AppendDirSeparator(c);
    EXPECT_EQ(a, "dir/");
    EXPECT_EQ(b, "dir/");
    EXPECT_EQ(c, "");
}

TEST(DirectorySearch, WildcardsAndAttributeMask) {
    TempDir dir;
    for (const char* name : {"ACTIVE1.BBS", "active22.bbs", "USER.BBS", "5.BBS", "NOTES"})
        testsupport::WriteFileText(dir / name, "x");
    std::filesystem::create_directory(dir / "MSG.BBS");
    auto names = [&](const std::string& pattern, std::uint8_t mask) {
        FileSearch search;
        FindEntry e;
        std::vector<std::string> found;
        // Both search calls return 0 for a match, so any other value ends the loop. Directories
        // get a trailing slash to tell them from files in the results.
        for (int r = search.FindFirst((dir / pattern).string(), mask, e); r == 0;
             r = search.FindNext(e))
            found.push_back(e.name + ((e.attributes & kAttrDirectory) ? "/" : ""));
        return found;
    };
    EXPECT_EQ(names("ACTIVE*.BBS", 0), (std::vector<std::string>{"ACTIVE1.BBS", "active22.bbs"}));
    EXPECT_EQ(names("?.BBS", 0), (std::vector<std::string>{"5.BBS"}));
    // The files ending in .BBS number four, whatever their case. The directory mask adds MSG.BBS
    // to the files instead of selecting directories alone, which makes five. The last pattern also
    // gives five, this time the five files without the directory.
    EXPECT_EQ(names("*.BBS", 0).size(), 4u);
    EXPECT_EQ(names("*.BBS", kAttrDirectory).size(), 5u);
    EXPECT_EQ(names("*.*", 0).size(), 5u);  // NOTES has no extension but matches
    EXPECT_TRUE(names("*.XYZ", 0).empty());
}

TEST_F(UserFileFixture, LastreadNumbersFillTheGapsThenTheEnd) {
    std::vector<unsigned char> bytes = UserFile(5);
    Open(bytes);
    EXPECT_EQ(files.AllocLastreadNumber(0), -1);  // no valid map yet
    // Allocation looks at the map and not at the records: 2 and 4 are handed out though records in
    // the file carry them. Each number given is marked, so the calls return 2, 4 and then 5.
    // Closing makes the map invalid again.
    for (int n : {0, 1, 3}) f().MarkLastread(n);
    f().lastreadMapValid = 1;
    EXPECT_EQ(files.AllocLastreadNumber(0), 2);
    EXPECT_EQ(files.AllocLastreadNumber(0), 4);
    EXPECT_EQ(files.AllocLastreadNumber(0), 5);
    files.CloseRecordFile(0);
    EXPECT_EQ(files.AllocLastreadNumber(0), -1);
}

TEST(LastreadMap, NumbersPastTheMapAreLeftOut) {
    RecordFile f;
    f.MarkLastread(8207);
    f.MarkLastread(8208);
    f.MarkLastread(-1);
    EXPECT_TRUE(f.LastreadMarked(8207));
    EXPECT_FALSE(f.LastreadMarked(8208));
    // Number 8207 is byte 8207 / 8 = 1025, and the remainder 7 selects the top bit, 0x80. It is
    // the last number with a place in the map; 8208 and negative numbers are ignored rather than
    // written outside it.
    EXPECT_EQ(f.lastreadInUse[1025], 0x80);
}

TEST_F(UserFileFixture, DefaultRecordOfTheEditor) {
    Open(UserFile(1));
    RecordBuffer r;
    // The fill makes any byte that the call fails to set show up as 0xEE.
    std::fill(r.bytes().begin(), r.bytes().end(), 0xEE);
    files.BuildDefaultRecord(0, r);
    const UserRecord& u = r.user();
    EXPECT_STREQ(u.name, "Record created by Tarvo");
    // The text has 23 characters, so its terminator is at index 23. A zero at 24 shows that the
    // rest of the field was cleared too.
    EXPECT_EQ(u.name[24], 0);
    EXPECT_STREQ(u.message_area, "1");
    EXPECT_STREQ(u.file_area, "1");
    EXPECT_EQ(u.help_level, 6);
    EXPECT_EQ(u.protocol, 255);
    EXPECT_EQ(u.screen_width, 80);
    EXPECT_EQ(u.screen_length, 25);
    EXPECT_EQ(u.length_code, 12);
    EXPECT_EQ(u.flags2, 0x80);
    EXPECT_NE(u.last_call.date, 0);
    EXPECT_EQ(u.access_level, 0);
    EXPECT_EQ(u.description_offset, 0);
    EXPECT_EQ(u.reserved_142[0], 0);  // cleared, not left from the buffer
}

TEST_F(UserFileFixture, DefaultRecordForShortRecordsHasLengthCodeZero) {
    std::vector<unsigned char> bytes(360, 0);
    // Code 9 gives 180-byte records, so the 360 bytes are two of them. The default record then
    // carries code 0, which the length rule also reads as 180.
    bytes[161] = 9;
    Open(bytes);
    ASSERT_EQ(f().record_length, 180);
    RecordBuffer r;
    std::fill(r.bytes().begin(), r.bytes().end(), 0xEE);
    files.BuildDefaultRecord(0, r);
    EXPECT_EQ(r.user().length_code, 0);
    EXPECT_EQ(r.bytes()[179], 0);
    EXPECT_EQ(r.bytes()[180], 0xEE);  // past the record length: untouched
}

// ---- Locking against another process ----------------------------------------

namespace {

// A child process that locks a byte range of a file, tells the parent, and
// holds the lock for `hold_ms` before it exits.
class LockHolder {
  public:
    // A separate process is needed because fcntl record locks belong to a process and do not
    // conflict with locks taken by the same one. The constructor returns only after the child has
    // reported through the pipe, so the range is already held when locked() is true.
    LockHolder(const std::string& path, long offset, long length, int hold_ms) {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            int fd = open(path.c_str(), O_RDWR);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            lock.l_start = offset;
            lock.l_len = length;
            // F_SETLK does not wait: if the range is taken, the child reports n at once.
            char ok = (fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0) ? 'y' : 'n';
            if (write(ready[1], &ok, 1) != 1) _exit(1);
            usleep(static_cast<useconds_t>(hold_ms) * 1000);
            // The lock ends with the process. _exit skips exit handlers and destructors, so the
            // child does not clean up objects it shares by copy with the parent, such as the
            // temporary directory.
            _exit(0);
        }
        // With the parent's write end closed, a child that dies before reporting gives end of
        // file, and locked_ stays false instead of the read hanging.
        close(ready[1]);
        char ok = 'n';
        locked_ = read(ready[0], &ok, 1) == 1 && ok == 'y';
        close(ready[0]);
    }
    ~LockHolder() {
        // Waits for the child to finish its hold, so a test takes at least hold_ms. If the pipe or
        // the fork failed, pid_ is -1 and there is no child to wait for.
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    bool locked() const { return locked_; }

  private:
    pid_t pid_ = -1;
    bool locked_ = false;
};

}  // namespace

TEST_F(UserFileFixture, LockHeldByAnotherProcessMakesTheWriteWaitThenFail) {
    Open(UserFile(3));
    files.locking_enabled = 1;
    files.lock_retry_delay = std::chrono::milliseconds(20);
    const auto before = ReadFileBytes(dir / "USER.BBS");

    // The range is record 1, bytes 240 to 479. Holding it for 500 ms outlasts the nine waits of 20
    // ms, 180 ms in all, so every attempt meets the lock.
    LockHolder holder((dir / "USER.BBS").string(), 240, 240, 500);
    ASSERT_TRUE(holder.locked());
    RecordBuffer r;
    SetField(r.user().name, "Blocked");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(files.WriteRecord(0, 1, r), 0);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(9 * 20));  // nine waits between ten attempts
    EXPECT_EQ(ReadFileBytes(dir / "USER.BBS"), before);
    EXPECT_EQ(files.WriteRecord(0, 2, r), 1);  // other records are not locked
}

TEST_F(UserFileFixture, RefusedAppendLeavesTheCountUnchanged) {
    Open(UserFile(2));
    files.locking_enabled = 1;
    files.lock_retry_delay = std::chrono::milliseconds(5);
    // The range is where record 2 would go, past the end of the 480-byte file; fcntl allows locks
    // there. The hold of 400 ms covers both failing writes, each with about 45 ms of waits.
    LockHolder holder((dir / "USER.BBS").string(), 480, 240, 400);
    ASSERT_TRUE(holder.locked());
    RecordBuffer r;
    EXPECT_EQ(files.AppendRecord(0, r), 0);
    EXPECT_EQ(f().record_count, 2);
    EXPECT_EQ(files.WriteRecord(0, 2, r), 0);  // the plain write of the end also restores it
    EXPECT_EQ(f().record_count, 2);
}

TEST_F(UserFileFixture, WriteWaitsForALockThatIsReleased) {
    Open(UserFile(2));
    files.locking_enabled = 1;
    files.lock_retry_delay = std::chrono::milliseconds(50);
    // With attempts about 50 ms apart, those at 0, 50 and 100 ms meet the lock and the one near
    // 150 ms finds it released, well before the tenth attempt.
    LockHolder holder((dir / "USER.BBS").string(), 0, 240, 120);
    ASSERT_TRUE(holder.locked());
    RecordBuffer r;
    SetField(r.user().name, "After wait");
    ASSERT_EQ(files.WriteRecord(0, 0, r), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ReadFileBytes(dir / "USER.BBS").data())),
              "After wait");
}

TEST(LockingProbe, ProgramFileCanBeLocked) {
    RecordFileTable files;
    // The result is also stored in locking_enabled, and a failed probe clears what an earlier
    // success had set.
    EXPECT_EQ(files.ProbeLocking("/proc/self/exe"), 1);
    EXPECT_EQ(files.locking_enabled, 1);
    EXPECT_EQ(files.ProbeLocking("/nonexistent/program"), 0);
    EXPECT_EQ(files.locking_enabled, 0);
}

TEST_F(UserFileFixture, ARepositionedReadSeesWhatAnotherProcessWrote) {
    Open(UserFile(4));
    files.SetBuffering(0, 1);
    RecordBuffer r;
    ASSERT_EQ(files.ReadRecord(0, 0, r), 1);  // the whole file is now read ahead
    auto changed = UserFile(4);
    // The 17 bytes are the 16 characters and the terminating zero.
    std::memcpy(changed.data(), "Board wrote this", 17);
    WriteFileBytes(dir / "USER.BBS", changed);
    // Going back to record 0 needs a reposition, and that must drop the bytes read ahead;
    // otherwise the old name would be returned.
    ASSERT_EQ(files.ReadRecord(0, 0, r), 1);
    EXPECT_STREQ(r.user().name, "Board wrote this");
}

// The run update: one read of the run as the file holds it now (not what the
// stream read ahead), only the records listed written, and the stream's
// read-ahead given the new bytes.
TEST_F(UserFileFixture, RunUpdateReadsTheFileNowAndWritesOnlyTheListedRecords) {
    const auto file = UserFile(6);
    Open(file);
    files.SetBuffering(0, 1);
    RecordBuffer r;
    ASSERT_EQ(files.ReadRecord(0, 0, r), 1);  // the stream reads ahead records 1 to 5
    auto changed_outside = file;              // the board renames user 2 meanwhile
    std::memcpy(changed_outside.data() + 2 * 240, "Board's", 8);
    WriteFileBytes(dir / "USER.BBS", changed_outside);

    std::vector<unsigned char> run(4 * 240);
    std::vector<int> places;
    std::string seen;
    ASSERT_EQ(files.UpdateRecordRun(
                  0, 1, 4, run,
                  [&](std::span<unsigned char> records, std::vector<int>& changed) {
                      ASSERT_EQ(records.size(), 4u * 240u);
                      // Places count from the start of the run, which begins at record 1, so place
                      // 1 at offset 240 is file record 2.
                      seen = reinterpret_cast<const char*>(records.data() + 240);
                      for (int p : {0, 2, 3}) {
                          // Changing the bytes is not enough: a record is written only if its
                          // place is listed. Places 0, 2 and 3 are file records 1, 3 and 4.
                          records[static_cast<std::size_t>(p) * 240] = 'X';
                          changed.push_back(p);
                      }
                  },
                  places),
              1);
    EXPECT_EQ(seen, "Board's");
    EXPECT_EQ(places, (std::vector<int>{0, 2, 3}));
    auto expected = changed_outside;
    for (int record : {1, 3, 4}) expected[static_cast<std::size_t>(record) * 240] = 'X';
    EXPECT_EQ(ReadFileBytes(dir / "USER.BBS"), expected);
    // The next read goes on in the buffer and sees what the run wrote.
    const long seeks = f().seek_count;
    ASSERT_EQ(files.ReadRecord(0, 1, r), 1);
    EXPECT_EQ(f().seek_count, seeks);
    EXPECT_EQ(r.bytes()[0], 'X');
    // Record 2 was not listed, so the buffer keeps its older bytes, although the run itself saw
    // the new name.
    ASSERT_EQ(files.ReadRecord(0, 2, r), 1);
    EXPECT_EQ(FieldText(r.user().name), "User 2") << "read ahead before the board's write";
}

TEST_F(UserFileFixture, RunUpdateRefusesWhatItCannotDo) {
    Open(UserFile(3));
    std::vector<unsigned char> run(3 * 240);
    // The list starts out filled to show that a refused call empties it.
    std::vector<int> places{7};
    int calls = 0;
    auto mark_all = [&](std::span<unsigned char> records, std::vector<int>& changed) {
        ++calls;
        for (std::size_t p = 0; p < records.size() / 240; ++p)
            changed.push_back(static_cast<int>(p));
    };
    EXPECT_EQ(files.UpdateRecordRun(0, 1, 3, run, mark_all, places), 0) << "past the end";
    EXPECT_TRUE(places.empty());
    // Three records need 720 bytes and the span has 700. Both refusals come before the callback is
    // run.
    EXPECT_EQ(files.UpdateRecordRun(0, 0, 3, std::span(run).first(700), mark_all, places), 0);
    EXPECT_EQ(calls, 0);

    // A run that the file no longer holds whole: its whole records are changed.
    ::truncate((dir / "USER.BBS").c_str(), 2 * 240 + 100);
    // The file now has 580 bytes: records 0 and 1 and part of record 2, while the slot still
    // counts three. The callback gets the two whole records and their changes are written, yet the
    // result is 0. The caller must look at places to learn what was done.
    EXPECT_EQ(files.UpdateRecordRun(0, 0, 3, run, mark_all, places), 0);
    EXPECT_EQ(places, (std::vector<int>{0, 1}));

    // A place outside the run stops the writes there.
    EXPECT_EQ(files.UpdateRecordRun(
                  0, 0, 2, run,
                  [](std::span<unsigned char>, std::vector<int>& changed) {
                      // A run of two records has places 0 and 1. Place 1 is written, place 2 stops
                      // the update, and the list returned holds just the place that was written.
                      changed = {1, 2};
                  },
                  places),
              0);
    EXPECT_EQ(places, std::vector<int>{1});
}

// A record of the run held by another process: one attempt gives -1 at once
// and writes nothing; the retry rule waits, then fails the same way.
TEST_F(UserFileFixture, RunUpdateLocksTheWholeRun) {
    Open(UserFile(4));
    files.locking_enabled = 1;
    files.lock_retry_delay = std::chrono::milliseconds(10);
    const auto before = ReadFileBytes(dir / "USER.BBS");
    // Record 2 is the middle of the run of records 1 to 3. The callback would change only record
    // 1, but the lock covers the whole run and is taken before the callback, so calls stays 0.
    LockHolder holder((dir / "USER.BBS").string(), 2 * 240, 240, 400);
    ASSERT_TRUE(holder.locked());
    std::vector<unsigned char> run(3 * 240);
    std::vector<int> places;
    int calls = 0;
    auto first_only = [&](std::span<unsigned char>, std::vector<int>& changed) {
        ++calls;
        changed.push_back(0);
    };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(
        files.UpdateRecordRun(0, 1, 3, run, first_only, places, RecordFileTable::kRunLockOnce), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10));
    EXPECT_EQ(files.UpdateRecordRun(0, 1, 3, run, first_only, places), -1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(9 * 10));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(ReadFileBytes(dir / "USER.BBS"), before);
    // Records 0 and 1 end at byte 479, just before the held range. A buffer larger than the run
    // needs is accepted.
    EXPECT_EQ(files.UpdateRecordRun(0, 0, 2, run, first_only, places), 1) << "outside the lock";
    EXPECT_EQ(places, std::vector<int>{0});
}

// Views into the buffer: whole records only, as many as the buffer holds,
// the next view going on without a seek; records longer than the buffer are
// refused.
TEST_F(UserFileFixture, ViewsShowWholeRecordsOfTheBuffer) {
    const auto file = UserFile(150);
    Open(file);
    files.SetBuffering(0, 1);
    const long seeks = f().seek_count;
    std::vector<unsigned char> seen;
    // The step comes from the size of each view, so an empty one would loop forever; the ASSERT
    // stops that. The 16384-byte buffer holds at most 68 whole records of 240 bytes, so the 147
    // records need several views.
    for (int next = 3; next < 150;) {
        const auto view = files.ViewPhysicalRecords(0, next, 150 - next);
        ASSERT_FALSE(view.empty());
        ASSERT_EQ(view.size() % 240, 0u);
        EXPECT_LE(view.size(), 16384u);
        seen.insert(seen.end(), view.begin(), view.end());
        next += static_cast<int>(view.size() / 240);
    }
    EXPECT_EQ(f().seek_count - seeks, 1);
    EXPECT_EQ(seen, std::vector<unsigned char>(file.begin() + 3 * 240, file.end()));
    EXPECT_EQ(files.ViewPhysicalRecords(0, 149, 5).size(), 240u) << "at most to the end";
    EXPECT_TRUE(files.ViewPhysicalRecords(0, 150, 1).empty());
    EXPECT_TRUE(files.ViewPhysicalRecords(0, -1, 1).empty());
    EXPECT_EQ(files.ViewPhysicalRecords(0, 0, 1).size(), 240u);

    files.SetBuffering(0, 0);  // 512 bytes: two records at a time
    EXPECT_EQ(files.ViewPhysicalRecords(0, 10, 100).size(), 480u);
    // The new length is set by hand, with a count that fits the same 36000 bytes. One record of
    // 600 bytes cannot fit in the 512-byte buffer, so the view is empty although the record
    // exists.
    f().record_length = 600;
    f().record_count = 60;
    EXPECT_TRUE(files.ViewPhysicalRecords(0, 0, 1).empty()) << "longer than the buffer";
}
