// The pack on real directories: the copy in index order, what is kept and
// what goes to USER.PRG, custom files, lastread entries, and every abandoned
// pack leaving each file as it was.
#include "editor/maintenance/pack.h"

#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <optional>
#include <set>

#include "editor/index/index_orders.h"
#include "editor/maintenance/pack_and_append.h"
#include "pack_fixture.h"

namespace packtest {
namespace {

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// Packs real user files in a temp directory and reads the results back from disk. A test writes
// and opens a base, sets the order, options and neighbouring files, queues the answer to the
// question and calls PackUserFile. Records are named after their first position, so the names read
// back show which ones stayed and in what order. Refused and abandoned packs are judged by
// comparing a picture of the directory taken just before the call with one taken after it. Tests
// that loop over cases empty the directory and open a fresh base for each.
constexpr std::uint16_t kDeleted = kStatusDeleted;
constexpr std::uint16_t kPermanent = kStatusPermanent;

// The number in the name is also the lastread number, so a record can be traced by either after it
// has moved. Numbers in the set get the deleted flag, nothing else.
std::vector<UserRecord> Numbered(int count, const std::set<int>& deleted = {}) {
    std::vector<UserRecord> users;
    for (int i = 0; i < count; ++i)
        users.push_back(MakeUser("User " + std::to_string(i), i, deleted.count(i) ? kDeleted : 0));
    return users;
}

// Limits the size of files the process may write, for the failures of a
// full disk; put back when it goes.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        // Writing past the limit raises SIGXFSZ, which ends the process by default. With the
        // signal ignored the write fails with an error instead, which is what a pack on a full
        // disk has to handle.
        signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        // Only the soft limit is lowered. The hard limit stays, since an ordinary process could
        // not raise it again and the destructor could then not restore the old value.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

  private:
    rlimit saved_{};
};

class Pack : public PackTest {
  public:
    // Answers the question and keeps what the screen shows at the next wait.
    void AnswerYesAndWatch() {
        Yes();
        // Queued behind the Y, so it runs at the first wait after the question has been answered,
        // when a refusal or failure message is up.
        term.PushCheck([this] { seen = term.Dump(); });
    }
    // Returns a copy, so an index taken before a pack can still be compared after the pack has
    // touched the live one.
    std::vector<std::int16_t> Index(int n) {
        return {User().index.begin(), User().index.begin() + n};
    }
    std::string seen;
};

TEST_F(Pack, RewritesInIndexOrderAndDropsThePurgeFileItCreatedForNothing) {
    OpenBase(Numbered(4));
    state.config.record.pack_save = 1;
    state.config.record.use_sound = 1;
    // The index becomes 0, 3, 1, 2, and order code 4 marks it as something other than file order.
    // The new file must follow it, after which the index counts 0 to 3 again with code 1.
    User().index[1] = 3;
    User().index[2] = 1;
    User().index[3] = 2;
    User().order_code = 4;
    // This flag, the position and the undo data all refer to records by their old numbers, so each
    // is set here to prove that the pack resets it.
    User().lastreadMapValid = 1;
    state.current_position = 2;
    state.upgrade_undo.present = true;
    Yes();
    ASSERT_EQ(PackUserFile(state), 1);
    EXPECT_EQ(NamesOnDisk(), (std::vector<std::string>{"User 0", "User 3", "User 1", "User 2"}));
    EXPECT_FALSE(state.upgrade_undo.present) << "records renumbered: no Restore of Upgd";
    // Saving is on but nobody was deleted, so no purge file may stay behind.
    EXPECT_FALSE(fs::exists(dir / "USER.PRG"));
    EXPECT_FALSE(fs::exists(dir / "USER.$$$"));
    EXPECT_EQ(Index(4), (std::vector<std::int16_t>{0, 1, 2, 3}));
    EXPECT_EQ(User().order_code, 1);
    EXPECT_EQ(User().lastreadMapValid, 0);
    EXPECT_TRUE(User().IsOpen());
    EXPECT_EQ(User().record_count, 4);
    EXPECT_EQ(state.current_position, 0);
    EXPECT_EQ(state.main_loop_code, kLoopPacked);
    EXPECT_TRUE(state.records_changed);
    ASSERT_FALSE(term.Tones().empty());
    // The start time is copied from the tone itself, so only frequency and length are really
    // compared.
    EXPECT_EQ(term.Tones().back(), (console::ToneRecord{536, 60, term.Tones().back().start_ms}));
    EXPECT_EQ(ReadFileBytes(dir / "USER.BBS").size(), 4u * kUserRecordSize);
}

TEST_F(Pack, KeepsPermanentUsersAndRecordZeroAndSavesTheRemoved) {
    // Four of the five are flagged deleted, yet only two go: record 0 stays because of its
    // position and Permanent because of its second flag.
    OpenBase({MakeUser("Sysop", 0, kDeleted), MakeUser("Kept", 1), MakeUser("Gone A", 2, kDeleted),
              MakeUser("Permanent", 3, kDeleted | kPermanent), MakeUser("Gone B", 4, kDeleted)});
    // The board's own case of the name: the one appended to.
    WriteFileBytes(dir / "user.prg", Bytes({MakeUser("Purged before", 9)}));
    state.config.record.pack_save = 1;
    bool discarded = false;
    state.discard_statistics = [&](EditorState&) { discarded = true; };
    Yes();
    ASSERT_EQ(PackUserFile(state), 1);
    EXPECT_EQ(NamesOnDisk(), (std::vector<std::string>{"Sysop", "Kept", "Permanent"}));
    EXPECT_EQ(NamesOnDisk("user.prg"),
              (std::vector<std::string>{"Purged before", "Gone A", "Gone B"}));
    EXPECT_FALSE(fs::exists(dir / "USER.PRG"));
    EXPECT_TRUE(discarded);
    EXPECT_EQ(User().record_count, 3);
}

TEST_F(Pack, AfterALastNameSortWritesThatOrderAndReturnsToFileOrder) {
    OpenBase({MakeUser("Zed Sysop", 0), MakeUser("Anna Smith", 1), MakeUser("Bob Adams", 2),
              MakeUser("Old Caller", 3, kDeleted), MakeUser("Carl Jones", 4)});
    ApplyIndexOrder(state, 1, 0);
    ASSERT_EQ(User().order_code, 2);
    Yes();
    ASSERT_EQ(PackUserFile(state), 1);
    // Adams, Jones, Smith is the last-name order with the deleted Caller left out. Record 0 stays
    // in front although Sysop would sort after Smith.
    EXPECT_EQ(NamesOnDisk(),
              (std::vector<std::string>{"Zed Sysop", "Bob Adams", "Carl Jones", "Anna Smith"}));
    EXPECT_EQ(User().order_code, 1);
    EXPECT_EQ(Index(4), (std::vector<std::int16_t>{0, 1, 2, 3}));
    // The sort keys were built for the old record numbers, so no column may survive the
    // renumbering.
    for (int c = 0; c < kSortKeyColumns; ++c) EXPECT_FALSE(User().sort_keys->Present(c)) << c;
}

TEST_F(Pack, CopiesUsersTheBoardAddedSinceTheFileWasOpened) {
    OpenBase(Numbered(3, {1}));
    auto grown = Numbered(4, {1});
    // The file grows behind the open base: the index still covers three records, and User 3 exists
    // only on disk. A pack that trusted the count from opening would lose that user.
    WriteFileBytes(dir / "USER.BBS", Bytes(grown));
    Yes();
    ASSERT_EQ(PackUserFile(state), 1);
    EXPECT_EQ(NamesOnDisk(), (std::vector<std::string>{"User 0", "User 2", "User 3"}));
}

// A file that ends in part of a record: the pack removes and keeps whole
// records as ever and carries the partial one's bytes, unchanged, to the
// end of the new file.
TEST_F(Pack, CarriesThePartialLastRecordToTheEnd) {
    auto bytes = Bytes(Numbered(4, {1}));
    // The second byte is zero, so a copy that handled the tail as text would stop after one
    // character.
    const std::vector<unsigned char> tail = {'T', 0, 0xFF, 'a', 'i', 'l', 0x1A};
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    WriteFileBytes(dir / "USER.BBS", bytes);
    OpenFile("USER.BBS");
    // Only whole records count; the seven odd bytes do not make a fifth.
    ASSERT_EQ(User().record_count, 4);
    Yes();
    ASSERT_EQ(PackUserFile(state), 1);
    const auto after = ReadFileBytes(dir / "USER.BBS");
    // Three records of 240 bytes and the 7 of the tail make 727.
    ASSERT_EQ(after.size(), 3 * kUserRecordSize + tail.size());
    EXPECT_EQ(std::vector<unsigned char>(after.end() - static_cast<long>(tail.size()), after.end()),
              tail);
    EXPECT_EQ(NamesOnDisk(), (std::vector<std::string>{"User 0", "User 2", "User 3"}));
    EXPECT_EQ(ReadFileBytes(dir / "USER.BAK"), bytes) << "the copy holds the tail too";
}

// From the menu the pack says what it did.
TEST_F(Pack, FromTheMenuSaysHowManyRecordsWentAndStayed) {
    InstallPackAndAppend(state);
    OpenBase(Numbered(5, {1, 3}));
    Yes();
    term.PushCheck([this] { seen = term.Dump(); });
    // Run from the menu, the pack ends with a message that waits for a key. This Enter closes it,
    // and the empty queue below shows that it was used.
    term.PushKey(console::kEnter);
    state.menu_actions.pack_user_file(state);
    EXPECT_NE(seen.find("2 records removed, 3 kept"), std::string::npos) << seen;
    EXPECT_EQ(term.PendingKeys(), 0);
    EXPECT_EQ(con.WindowCount(), 0);
}

TEST_F(Pack, ActiveBoardTaskRefusesBeforeAnyQuestion) {
    OpenBase(Numbered(3, {1}));
    // An empty file is enough: its presence under this name, here in small letters, marks the task
    // as active.
    Put("active01.bbs", "");
    state.config.record.use_sound = 1;
    term.PushCheck([this] { seen = term.Dump(); });
    const DirPicture before = Picture(dir.path());
    EXPECT_EQ(PackUserFile(state), 0);  // no key queued: a question would fail the test
    EXPECT_NE(seen.find(kTaskActiveText), std::string::npos) << seen;
    ASSERT_EQ(term.Tones().size(), 1u);
    EXPECT_EQ(term.Tones()[0].frequency, 268);
    EXPECT_EQ(term.Tones()[0].duration_ms, 500);
    EXPECT_EQ(Picture(dir.path()), before);
    EXPECT_TRUE(state.exit_notes.empty()) << "notes are for batch runs";
    EXPECT_EQ(con.WindowCount(), 0);
}

TEST_F(Pack, DeclinedChangesNothing) {
    // One record is deleted, so a pack that went ahead despite the n would change the file.
    OpenBase(Numbered(3, {1}));
    const DirPicture before = Picture(dir.path());
    term.PushKey(console::KeyForChar('n'));
    EXPECT_EQ(PackUserFile(state), 0);
    EXPECT_EQ(Picture(dir.path()), before);
}

// Custom files: contents name the file they started as, so the picture
// after the pack shows where each one went.
struct CustomCase {
    const char* what;
    int count;
    std::set<int> deleted;
    std::vector<std::int16_t> index;  // empty: file order
    std::vector<std::string> files;
    std::map<std::string, std::string> after;  // name -> original name
    bool renum = true;
};

TEST_F(Pack, CustomFilesFollowTheirRecords) {
    // In the first case records 0, 2 and 4 stay and become 0, 1 and 2, so 1.BBS goes with its
    // user, 2.BBS becomes 1.BBS and 4.BBS becomes 2.BBS. In the second, index 0, 3, 1, 2 puts
    // record 3 at 1 and record 1 at 2, so 1.BBS is both a source and a target and a plain rename
    // in the wrong order would overwrite it. In the third, 0, 4, 3, 1 remain: 4.BBS becomes 1.BBS,
    // 1.BBS becomes 3.BBS and 2.BBS goes.
    const std::vector<CustomCase> cases = {
        {"the example",
         5,
         {1, 3},
         {},
         {"1.BBS", "2.BBS", "4.BBS"},
         {{"1.BBS", "2.BBS"}, {"2.BBS", "4.BBS"}}},
        {"sorted, nothing removed: files move up and down",
         4,
         {},
         {0, 3, 1, 2},
         {"1.BBS", "3.BBS"},
         {{"1.BBS", "3.BBS"}, {"2.BBS", "1.BBS"}}},
        {"sorted and removed",
         5,
         {2},
         {0, 4, 3, 2, 1},
         {"1.BBS", "2.BBS", "4.BBS"},
         {{"1.BBS", "4.BBS"}, {"3.BBS", "1.BBS"}}},
        {"not custom files",
         4,
         {1},
         {},
         {"ABC.BBS", "7A.BBS", "4.BBS", "40000.BBS", "3.BBS", "123456.BBS", ".BBS", "2.TXT"},
         {{"ABC.BBS", "ABC.BBS"},
          {"7A.BBS", "7A.BBS"},
          {"4.BBS", "4.BBS"},
          {"40000.BBS", "40000.BBS"},
          {"2.BBS", "3.BBS"},
          {"123456.BBS", "123456.BBS"},
          {".BBS", ".BBS"},
          {"2.TXT", "2.TXT"}}},
        {"leading zeros and small letters",
         20,
         {5},
         {},
         {"007.BBS", "15.bbs", "05.BBS"},
         {{"6.BBS", "007.BBS"}, {"14.BBS", "15.bbs"}}},
        {"the board's form wins over another name of the number",
         4,
         {1},
         {},
         {"2.BBS", "002.BBS"},
         {{"1.BBS", "2.BBS"}, {"002.BBS", "002.BBS"}}},
        {"renumbering off",
         5,
         {1, 3},
         {},
         {"1.BBS", "2.BBS", "4.BBS"},
         {{"1.BBS", "1.BBS"}, {"2.BBS", "2.BBS"}, {"4.BBS", "4.BBS"}},
         false},
    };
    for (const CustomCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir.path());
        fs::create_directory(dir.path());
        OpenBase(Numbered(c.count, c.deleted));
        // The order is set after opening, since opening the base gives the index its file order.
        for (std::size_t i = 0; i < c.index.size(); ++i) User().index[i] = c.index[i];
        if (!c.index.empty()) User().order_code = 4;
        for (const std::string& f : c.files) Put(f, f);
        state.config.record.custom_renum = c.renum ? 1 : 0;
        Yes();
        ASSERT_EQ(PackUserFile(state), 1);
        std::map<std::string, std::string> after;
        for (const auto& [name, bytes] : Picture(dir.path()))
            if (name != "USER.BBS") after[name] = std::string(bytes.begin(), bytes.end());
        // Whole maps are compared, so a file left under a temporary name fails the case just as a
        // wrong rename does. Backups are already left out by Picture.
        EXPECT_EQ(after, c.after);
    }
}

TEST_F(Pack, UserFileNamedLikeACustomFileIsNeverTouched) {
    // Record 1 is removed: its custom file would be the user file itself,
    // and record 2's file would move onto the user file's name.
    WriteFileBytes(dir / "1.BBS", Bytes(Numbered(4, {1})));
    Put("2.BBS", "2.BBS");
    Put("3.BBS", "3.BBS");
    OpenFile("1.BBS");
    state.config.record.custom_renum = 1;
    Yes();
    ASSERT_EQ(PackUserFile(state), 1);
    EXPECT_EQ(NamesOnDisk("1.BBS"), (std::vector<std::string>{"User 0", "User 2", "User 3"}));
    // Neither file can take its new name: both keep their own.
    EXPECT_EQ(testsupport::ReadFileText(dir / "2.BBS"), "2.BBS");
    // Record 3 is now number 2, but 2.BBS could not move because its own target is the user file.
    // The name is therefore still taken, and the block passes down the chain.
    EXPECT_EQ(testsupport::ReadFileText(dir / "3.BBS"), "3.BBS");
    std::set<std::string> names;
    for (const auto& [name, bytes] : Picture(dir.path())) names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{"1.BBS", "2.BBS", "3.BBS"})) << "no file left parked";
}

void WriteAreas(const testsupport::TempDir& dir) {
    packtest::WriteAreas(dir / "AREA.DAT", dir.path());
}

TEST_F(Pack, ClearsTheLastreadEntriesOfRemovedUsersOnly) {
    // Removed users hold 2 and 4; a retained one also holds 4 (a damaged
    // base): only 2 is cleared.
    OpenBase({MakeUser("Sysop", 0), MakeUser("A", 1), MakeUser("B", 2, kDeleted),
              MakeUser("C", 4, kDeleted), MakeUser("D", 4)});
    WriteAreas(dir);
    Yes();
    ASSERT_EQ(PackUserFile(state), 1);
    std::vector<unsigned char> lastread(16, 0xAA), squish(32, 0xBB);
    // Entry 2 starts at 2 * 2 = 4 in the two-byte file and at 2 * 4 = 8 in the four-byte one.
    // Entry 4 keeps its fill because user D, who stays, has that number too.
    std::fill_n(lastread.begin() + 4, 2, 0);
    std::fill_n(squish.begin() + 8, 4, 0);
    EXPECT_EQ(ReadFileBytes(dir / "msg" / "LASTREAD.BBS"), lastread);
    EXPECT_EQ(ReadFileBytes(dir / "sq" / "base.SQL"), squish);
}

// A copy of a base whose AREA.DAT still names the original's areas: the
// question says what the pack will touch, and the lastread files out there
// are copied beside themselves before their entries are cleared.
TEST_F(Pack, OnACopyItNamesTheOutsideAreasAndBacksUpTheirLastreadFiles) {
    testsupport::TempDir board;  // the original base's tree
    packtest::WriteAreas(dir / "AREA.DAT", board.path());
    const auto lastread = ReadFileBytes(board / "msg" / "LASTREAD.BBS");
    const auto squish = ReadFileBytes(board / "sq" / "base.SQL");
    OpenBase(Numbered(5, {1, 3}));
    std::string band;
    term.PushCheck([&] { band = term.RowText(15) + "\n" + term.RowText(16); });
    Yes();
    ASSERT_EQ(PackUserFile(state), 1);
    EXPECT_NE(band.find("2 users removed, 3 kept, 2 lastread files"), std::string::npos) << band;
    const std::string outside = fs::canonical(board / "msg").string();
    EXPECT_NE(band.find("lastread files also under " + outside), std::string::npos) << band;

    // The backups hold the files as they were; put back, the bytes are the
    // original's again.
    EXPECT_EQ(ReadFileBytes(board / "msg" / "LASTREAD.BAK"), lastread);
    EXPECT_EQ(ReadFileBytes(board / "sq" / "base.SQB"), squish);
    EXPECT_NE(ReadFileBytes(board / "msg" / "LASTREAD.BBS"), lastread) << "entries 1, 3 cleared";
    fs::copy_file(board / "msg" / "LASTREAD.BAK", board / "msg" / "LASTREAD.BBS",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(board / "sq" / "base.SQB", board / "sq" / "base.SQL",
                  fs::copy_options::overwrite_existing);
    EXPECT_EQ(ReadFileBytes(board / "msg" / "LASTREAD.BBS"), lastread);
    EXPECT_EQ(ReadFileBytes(board / "sq" / "base.SQL"), squish);
    EXPECT_FALSE(fs::exists(board / "msg" / "LASTREAD.BAK.$$$"));
}

// Areas inside the user file's tree are not named; without AREA.DAT the
// question says that no entry will be cleared.
TEST_F(Pack, TheQuestionsBandSaysWhatThePackTouches) {
    struct Case {
        const char* what;
        bool areas;
        std::set<int> deleted;
        std::vector<std::string> band;  // rows 15 and 16
    };
    const std::vector<Case> cases = {
        {"areas in the tree", true, {2}, {"1 user removed, 3 kept, 2 lastread files", ""}},
        {"no AREA.DAT",
         false,
         {1, 2},
         {"2 users removed, 2 kept, 0 lastread files", "no AREA.DAT: no lastread entries cleared"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir.path());
        fs::create_directory(dir.path());
        if (c.areas) WriteAreas(dir);
        OpenBase(Numbered(4, c.deleted));
        std::vector<std::string> rows;
        term.PushCheck([&] {
            for (int r : {15, 16}) {
                std::string row = term.RowText(r);
                const auto first = row.find_first_not_of(" \xB3\xBA");
                rows.push_back(first == std::string::npos ? "" : row);
            }
        });
        Yes();
        ASSERT_EQ(PackUserFile(state), 1);
        ASSERT_EQ(rows.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            if (c.band[i].empty())
                EXPECT_EQ(rows[i].find("lastread files also"), std::string::npos) << rows[i];
            else
                EXPECT_NE(rows[i].find(c.band[i]), std::string::npos) << rows[i];
        }
        EXPECT_EQ(con.WindowCount(), 0);
        state.files.CloseRecordFile(kUserSlot);
    }
}

// Nobody to remove and the file in its own order: no question, no file
// written, backups included, and the sysop is told.
TEST_F(Pack, RemovingNobodyInFileOrderWritesNothing) {
    InstallPackAndAppend(state);
    OpenBase(Numbered(4));
    state.config.record.pack_save = 1;
    state.config.record.custom_renum = 1;
    Put("2.BBS", "2");
    Put("USER.BAK", "older copy");
    WriteAreas(dir);
    // Every file, below the directory too, with its bytes and an mtime in the
    // past, so that a rewrite of the same bytes would show.
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(24);
    std::map<std::string, std::pair<std::vector<unsigned char>, fs::file_time_type>> before;
    auto all = [&] {
        std::map<std::string, std::pair<std::vector<unsigned char>, fs::file_time_type>> files;
        for (const auto& e : fs::recursive_directory_iterator(dir.path()))
            if (e.is_regular_file())
                files[e.path().string()] = {ReadFileBytes(e.path()), fs::last_write_time(e.path())};
        return files;
    };
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        if (e.is_regular_file()) fs::last_write_time(e.path(), past);
    before = all();
    // The question is asked as always, its band saying that nobody goes.
    std::string question;
    term.PushCheck([&] { question = term.Dump(); });
    AnswerYesAndWatch();
    term.PushKey(console::kEnter);  // the message
    state.menu_actions.pack_user_file(state);
    EXPECT_NE(question.find("Rewrite User File?"), std::string::npos) << question;
    EXPECT_NE(question.find("0 users removed, 4 kept"), std::string::npos) << question;
    EXPECT_NE(seen.find("Nothing to pack - user file unchanged"), std::string::npos) << seen;
    EXPECT_EQ(all(), before);
    EXPECT_EQ(term.PendingKeys(), 0);
    EXPECT_EQ(con.WindowCount(), 0);
}

// A lastread file whose backup cannot be written stops the pack before any
// change, naming the backup.
TEST_F(Pack, ALastreadBackupThatCannotBeWrittenStopsThePack) {
    OpenBase(Numbered(4, {2}));
    WriteAreas(dir);
    fs::create_directory(dir / "sq" / "base.SQB.$$$");  // in the way of the copy
    const DirPicture before = Picture(dir.path());
    const DirPicture msg = Picture(dir / "msg");
    const DirPicture sq = Picture(dir / "sq");
    AnswerYesAndWatch();
    EXPECT_EQ(PackUserFile(state), 0);
    EXPECT_NE(seen.find("base.SQB not written - nothing changed"), std::string::npos) << seen;
    EXPECT_EQ(Picture(dir.path()), before);
    EXPECT_EQ(Picture(dir / "sq"), sq);
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "msg" / "LASTREAD.BBS"), msg.at("LASTREAD.BBS"));
    EXPECT_FALSE(fs::exists(dir / "USER.$$$"));
    EXPECT_EQ(con.WindowCount(), 0);
}

TEST_F(Pack, PurgeFileOfAnyStateIsUsedOrRefused) {
    struct Case {
        const char* what;
        std::optional<std::vector<unsigned char>> purge;  // nullopt: no file
        bool directory;                                   // USER.PRG is a directory
        bool packs;
        // One saved record is 240 bytes, so 240 for the 100-byte file means that its fragment is
        // replaced, not appended to. The refused 360-byte file must keep its size.
        std::size_t purge_size_after;
    };
    const std::vector<Case> cases = {
        {"absent", std::nullopt, false, true, 240},
        {"empty", std::vector<unsigned char>{}, false, true, 240},
        {"shorter than a record", std::vector<unsigned char>(100, 7), false, true, 240},
        {"cannot be opened", std::nullopt, true, false, 0},
        {"of 180-byte records", std::vector<unsigned char>(360, 0), false, false, 360},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir.path());
        fs::create_directory(dir.path());
        OpenBase(Numbered(3, {1}));
        if (c.purge) {
            std::vector<unsigned char> bytes = *c.purge;
            // Two records of 180 bytes make 360, a size only this case has. The length code in the
            // first record is what gives the file away as holding another record size.
            if (bytes.size() == 360) bytes[offsetof(UserRecord, length_code)] = 9;  // 180 bytes
            WriteFileBytes(dir / "USER.PRG", bytes);
        }
        if (c.directory) fs::create_directory(dir / "USER.PRG");
        state.config.record.pack_save = 1;
        const DirPicture before = Picture(dir.path());
        AnswerYesAndWatch();
        EXPECT_EQ(PackUserFile(state), c.packs ? 1 : 0);
        if (c.packs) {
            EXPECT_EQ(NamesOnDisk("USER.PRG"), (std::vector<std::string>{"User 1"}));
            EXPECT_EQ(ReadFileBytes(dir / "USER.PRG").size(), c.purge_size_after);
        } else {
            EXPECT_EQ(Picture(dir.path()), before);
            // Only the first 30 characters are looked for, so the match does not depend on how the
            // rest of the message is laid out.
            EXPECT_NE(seen.find(kPurgeFileUnusableText.substr(0, 30)), std::string::npos) << seen;
            EXPECT_EQ(User().record_count, 3);
        }
        state.files.CloseRecordFile(kUserSlot);
    }
}

// Every way the copy can fail leaves every file as it was.
TEST_F(Pack, AbandonedPackLeavesEveryFileAsItWas) {
    struct Case {
        const char* what;
        bool pack_save;
        bool purge_exists;
        std::function<void(Pack&)> arrange;
        // With 500, two kept records fit into USER.$$$ (480 bytes) and the third, ending at 720,
        // fails. With 580, the purge file already holds 481 bytes, so the first removed user fails
        // there while USER.$$$ holds just one record.
        rlim_t size_limit;  // 0: none
    };
    const std::vector<Case> cases = {
        {"USER.$$$ cannot be created", true, false,
         [](Pack& t) { fs::create_directory(t.dir / "USER.$$$"); }, 0},
        {"a record cannot be read", true, true,
         [](Pack& t) {
             // No record 77 exists among the six. The entry sits behind the removed records 1 and
             // 2, so the copy is already under way when the read fails.
             t.User().index[3] = 77;
             t.User().order_code = 4;
         },
         0},
        {"a record cannot be read, USER.PRG made by this pack", true, false,
         [](Pack& t) {
             t.User().index[3] = 77;
             t.User().order_code = 4;
         },
         0},
        {"USER.$$$ cannot be written", false, false, [](Pack&) {}, 500},
        {"a removed user cannot be saved", true, true, [](Pack&) {}, 2 * 240 + 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir.path());
        fs::create_directory(dir.path());
        OpenBase(Numbered(6, {1, 2, 4}));
        if (c.purge_exists) {
            // Two records and one odd byte, 481 in all: an undo that cut the file back to whole
            // records would lose the byte and show in the picture.
            auto purge = Bytes({MakeUser("Purged before", 20), MakeUser("Purged too", 21)});
            purge.push_back(0x5A);  // a partial record at the end
            WriteFileBytes(dir / "USER.PRG", purge);
        }
        // A completed pack would delete 1.BBS with its user and rename 3.BBS to 1.BBS, so these
        // two show whether custom files are touched before the copy is known to be good.
        Put("1.BBS", "1");
        Put("3.BBS", "3");
        WriteAreas(dir);
        state.config.record.pack_save = c.pack_save;
        state.config.record.custom_renum = 1;
        state.main_loop_code = kLoopNothing;
        // Done before the pictures are taken, so the damage a case arranges is part of the state
        // that must be preserved.
        c.arrange(*this);
        const std::vector<std::int16_t> index = Index(6);
        const int order = User().order_code;
        const DirPicture before = Picture(dir.path());
        // Picture does not look into subdirectories, so the lastread file needs a picture of its
        // own.
        const DirPicture msg = Picture(dir / "msg");
        AnswerYesAndWatch();
        int packed = -1;
        {
            // The limit starts with the copying, after USER.BAK was written.
            std::optional<FileSizeLimit> limit;
            // The pack reads no key while it copies, so the limit is hooked to the screen instead
            // and set once, when the progress text first appears. Set earlier, it would make the
            // backup fail rather than the copy.
            term.on_present = [&](const console::Screen& shown) {
                if (c.size_limit && !limit &&
                    shown.RowText(12).find("Writing Record") != std::string::npos)
                    limit.emplace(c.size_limit);
            };
            packed = PackUserFile(state);
            // The hook refers to the limit by reference, and the limit ends with this block; a
            // later screen would otherwise reach a dead object. Ending it here also lifts the
            // restriction before the checks and the next case write anything.
            term.on_present = nullptr;
        }
        EXPECT_EQ(packed, 0);
        EXPECT_EQ(Picture(dir.path()), before);
        EXPECT_EQ(Picture(dir / "msg"), msg);
        // The state in memory has to match the untouched file too, damaged index entry included,
        // since the editor goes on working with it.
        EXPECT_EQ(Index(6), index);
        EXPECT_EQ(User().order_code, order);
        EXPECT_EQ(User().record_count, 6);
        EXPECT_NE(seen.find(kPackFailedText), std::string::npos) << seen;
        EXPECT_NE(state.main_loop_code, kLoopPacked);
        EXPECT_EQ(con.WindowCount(), 0);
        state.files.CloseRecordFile(kUserSlot);
    }
}

}  // namespace
}  // namespace packtest
