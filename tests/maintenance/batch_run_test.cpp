// The unattended run (-P) of the built editor with no terminal: the sort,
// the delete scan with its purge log and the pack, end to end on a small
// base of either version (a version 3 base purged by its classes'
// equivalents, its name index exact), and the pack's refusals and failures
// as a batch file sees them.
#include <chrono>
#include <thread>

#include "pack_fixture.h"
#include "support/board_lookup.h"
#include "support/run_program.h"
#include "support/tmux_session.h"
#include "userbase/access_classes.h"
#include "userbase/record_layout.h"

namespace packtest {
namespace {

using testsupport::ReadFileBytes;
using testsupport::ReadFileText;
using testsupport::WriteFileBytes;

// Runs the built program as a child process on a directory holding a user file and a
// configuration, and judges it by exit code, output, error text and the files it leaves. A test
// writes USER.BBS from Caller records, calls WriteConfig, and only then Run, which passes both
// locations on the command line. The callers' dates are fixed, so the delete scan decides the same
// whatever the day. One test repeats the run inside tmux in a second directory and compares the
// two results.
constexpr std::uint16_t PackedDate(int year, int month, int day) {
    return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

UserRecord Caller(std::string_view name, int lastread, bool away, std::uint16_t status = 0) {
    UserRecord u = MakeUser(name, lastread, status);
    // PackedDate(1990, 1, 1) is (10 << 9) | (1 << 5) | 1 = 5153, far beyond the 30 days
    // WriteConfig allows. 2099 gives (119 << 9) | 33 = 60961, which still fits 16 bits and lies
    // ahead of the clock, so such a caller is not away.
    u.last_call.date = away ? PackedDate(1990, 1, 1) : PackedDate(2099, 1, 1);
    // Below the 100 calls set by WriteConfig, so the call count protects no one and the date alone
    // decides.
    u.calls = 5;
    return u;
}

class BatchRun : public PackTest {
  public:
    void WriteConfig(bool delete_normal, bool pack_save) {
        std::vector<int> levels;
        if (delete_normal)
            for (const CodeLabel& level : kAccessTable) levels.push_back(level.value);
        WriteConfigDeleting(levels, pack_save);
    }
    // The delete settings: users of the rows of these version 2 levels, away
    // more than 30 days with fewer than 100 calls.
    void WriteConfigDeleting(const std::vector<int>& levels, bool pack_save) {
        ConfigRecord config;
        ConfigSetDefaults(config);
        config.pack_save = pack_save ? 1 : 0;
        for (int level : levels) {
            const auto row = static_cast<std::size_t>(AccessRow(level));
            config.delete_levels[row] = 1;
            config.delete_days[row] = 30;
            config.delete_calls[row] = 100;
        }
        std::vector<unsigned char> bytes(sizeof config);
        std::memcpy(bytes.data(), &config, sizeof config);
        WriteFileBytes(dir / "TARVO.CFG", bytes);
    }
    testsupport::ProgramResult Run(std::vector<std::string> args) {
        args.push_back("-U" + dir.dir());
        args.push_back("-C" + (dir / "TARVO.CFG").string());
        return testsupport::RunProgram(TARVOP, args, dir.path());
    }
};

// Sorted by last name the records run Zed Sysop, Bob Adams, Otto Away, Dora Deleted, Abe Gone,
// Carl Jones, Anna Smith. Zed is away too, and his last name would sort behind Jones, so finding
// him kept and first proves both exceptions for record 0.
const std::vector<UserRecord> kSampleCallers = {Caller("Zed Sysop", 0, true),
                                                Caller("Anna Smith", 1, false),
                                                Caller("Otto Away", 2, true),
                                                Caller("Bob Adams", 3, false),
                                                Caller("Dora Deleted", 4, false, kStatusDeleted),
                                                Caller("Carl Jones", 5, false),
                                                Caller("Abe Gone", 6, true)};

TEST_F(BatchRun, SortsPurgesWithItsLogAndPacks) {
    testsupport::WriteFileBytes(dir / "USER.BBS", Bytes(kSampleCallers));
    WriteConfig(true, true);
    const auto r = Run({"-P", "-S2", "-Lpurge.log"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "") << "no terminal: nothing drawn";
    // One line for the log: Otto and Abe marked, the two of them and Dora removed.
    EXPECT_EQ(r.err,
              "tarvop: sorted by Last Name; 2 users marked; pack removed 3 records, kept 4, 0 "
              "lastread files; no AREA.DAT: no lastread entries cleared\n");
    // Record 0 is never visited by the scan and never moved by the sort.
    EXPECT_EQ(NamesOnDisk(),
              (std::vector<std::string>{"Zed Sysop", "Bob Adams", "Carl Jones", "Anna Smith"}));
    // Removed in the order of the index: by last name.
    EXPECT_EQ(NamesOnDisk("USER.PRG"),
              (std::vector<std::string>{"Otto Away", "Dora Deleted", "Abe Gone"}));
    const std::string log = ReadFileText(dir / "purge.log");
    EXPECT_NE(log.find("Deleting Otto Away"), std::string::npos) << log;
    EXPECT_NE(log.find("Deleting Abe Gone"), std::string::npos) << log;
    EXPECT_EQ(log.find("Dora"), std::string::npos) << "deleted before: not logged";
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
    EXPECT_FALSE(fs::exists(dir / "USER.$$$"));
}

// One copy of the user file for the whole run, the file before it; the
// summary names the lastread files the pack cleared entries in and, for a
// copy of a base, the original's areas outside the directory.
TEST_F(BatchRun, TakesOneBackupAndSaysWhichLastreadFilesItCleared) {
    testsupport::TempDir board;
    WriteAreas(dir / "AREA.DAT", board.path());
    const auto lastread = ReadFileBytes(board / "msg" / "LASTREAD.BBS");
    testsupport::WriteFileBytes(dir / "USER.BBS", Bytes(kSampleCallers));
    const auto original = ReadFileBytes(dir / "USER.BBS");
    WriteConfig(true, false);
    const auto r = Run({"-P", "-S2"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err,
              "tarvop: sorted by Last Name; 2 users marked; pack removed 3 records, kept "
              "4, 2 lastread files; lastread files also under " +
                  fs::canonical(board / "msg").string() + "\n");
    EXPECT_EQ(ReadFileBytes(dir / "USER.BAK"), original) << "the file before the run";
    EXPECT_FALSE(fs::exists(dir / "USER.BK1")) << "the pack took no second copy";
    EXPECT_EQ(ReadFileBytes(board / "msg" / "LASTREAD.BAK"), lastread);
    EXPECT_TRUE(fs::exists(board / "sq" / "base.SQB"));

    // The next night, nothing to mark and nothing to pack: no file changes,
    // the copies included.
    const DirPicture files = Picture(dir.path());
    const auto copy = ReadFileBytes(dir / "USER.BAK");
    const auto again = Run({"-P"});
    EXPECT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(again.err,
              "tarvop: 0 users marked; pack removed 0 records, kept 4: nothing to pack, user file "
              "not rewritten\n");
    EXPECT_EQ(Picture(dir.path()), files);
    EXPECT_EQ(ReadFileBytes(dir / "USER.BAK"), copy);
    EXPECT_FALSE(fs::exists(dir / "USER.BK1"));
}

// A scan that will mark users does not start without the run's copy.
TEST_F(BatchRun, NoCopyNoScan) {
    testsupport::WriteFileBytes(dir / "USER.BBS", Bytes(kSampleCallers));
    WriteConfig(true, false);
    fs::create_directory(dir / "USER.BAK.$$$");
    const DirPicture before = Picture(dir.path());
    const auto r = Run({"-P"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "tarvop: backup USER.BAK not written; nothing changed\n");
    EXPECT_EQ(Picture(dir.path()), before);
}

// The nightly -S2: the Last Name order the pack writes holds for names with
// and without blanks, in both directions.
TEST_F(BatchRun, LastNameSortWritesOneWordNamesInPlace) {
    // The last word decides, without regard to case: "bob lee" stands beside "Ann Lee" and not
    // behind the capitals. A name of one word counts as its own last name, so Carl falls between
    // Able and Lee. Where the last words are equal, John SMITH comes before the bare Smith.
    const std::vector<std::string> sorted = {"Dave Able",  "Carl",  "Ann Lee", "bob lee",
                                             "John SMITH", "Smith", "Zed",     "Anne Zulu"};
    struct Case {
        const char* sort;
        bool reverse;
    };
    for (const Case& c : {Case{"-S2", false}, Case{"-S2r", true}}) {
        SCOPED_TRACE(c.sort);
        std::vector<UserRecord> users = {Caller("Sysop", 0, false)};
        int lastread = 1;
        // The numbers run from 1 to 8 in file order, after 0 for Sysop, so no two users share one.
        for (const char* name :
             {"Anne Zulu", "Carl", "Dave Able", "Zed", "bob lee", "Smith", "John SMITH", "Ann Lee"})
            users.push_back(Caller(name, lastread++, false));
        WriteFileBytes(dir / "USER.BBS", Bytes(users));
        // No one is away or marked, so the pack has nothing to remove. It still writes the file
        // out in the sorted order, which is the only way the sort gets to disk here.
        WriteConfig(false, false);
        const auto r = Run({"-P", c.sort});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        std::vector<std::string> expected = {"Sysop"};
        // Only the eight names after Sysop are turned round. Sysop remains first in both
        // directions.
        if (c.reverse)
            expected.insert(expected.end(), sorted.rbegin(), sorted.rend());
        else
            expected.insert(expected.end(), sorted.begin(), sorted.end());
        EXPECT_EQ(NamesOnDisk(), expected);
        EXPECT_EQ(r.err, std::string("tarvop: sorted by Last Name") +
                             (c.reverse ? ", reversed" : "") +
                             "; 0 users marked; pack removed 0 records, kept 9\n");
    }
}

// On a terminal the run draws its windows and leaves the same files as
// without one.
TEST_F(BatchRun, OnATerminalLeavesTheSameFiles) {
    if (!testsupport::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    testsupport::WriteFileBytes(dir / "USER.BBS", Bytes(kSampleCallers));
    WriteConfig(true, true);
    // A second directory with the same base and the same configuration, so that the two runs start
    // equal and do not touch each other's files.
    testsupport::TempDir shown;
    testsupport::WriteFileBytes(shown / "USER.BBS", Bytes(kSampleCallers));
    fs::copy_file(dir / "TARVO.CFG", shown / "TARVO.CFG");
    ASSERT_EQ(Run({"-P", "-S2", "-Lpurge.log"}).exit_code, 0);
    {
        // The paths pass through a shell here, unlike in Run, and so are quoted. The exit code
        // goes to rc.txt once the program has ended, which also serves as the signal to stop
        // waiting, and the sleep keeps the pane's command going after that.
        const std::string command = testsupport::ShellQuote(TARVOP) + " -P -S2 -Lpurge.log " +
                                    testsupport::ShellQuote("-U" + shown.dir()) + " " +
                                    testsupport::ShellQuote("-C" + (shown / "TARVO.CFG").string()) +
                                    "; echo $? > rc.txt; sleep 60";
        testsupport::TmuxSession session("pack-batch", shown.path().string(), command);
        // The wait ends after 20 seconds even if rc.txt never appears, and the assertion below
        // then reports it. A steady clock is not upset by changes to the system time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!fs::exists(shown / "rc.txt") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(fs::exists(shown / "rc.txt"));
    EXPECT_EQ(ReadFileText(shown / "rc.txt"), "0\n");
    EXPECT_EQ(ReadFileBytes(shown / "USER.BBS"), ReadFileBytes(dir / "USER.BBS"));
    EXPECT_EQ(ReadFileBytes(shown / "USER.PRG"), ReadFileBytes(dir / "USER.PRG"));
    // Only the sizes are compared: each line carries the time of its own run, so the text may
    // differ while the length may not.
    EXPECT_EQ(ReadFileText(shown / "purge.log").size(), ReadFileText(dir / "purge.log").size());
}

TEST_F(BatchRun, ActiveBoardTaskLeavesTheMarksForTheNextPack) {
    testsupport::WriteFileBytes(dir / "USER.BBS",
                                Bytes({Caller("Sysop", 0, false), Caller("Otto Away", 1, true),
                                       Caller("Anna Here", 2, false)}));
    // The file is empty: its presence alone makes the run treat a board task as active.
    Put("ACTIVE02.BBS", "");
    WriteConfig(true, false);
    const auto r = Run({"-P"});
    // Leaving out the pack for an active task is not a failure, so the code is 0, while the failed
    // packs in the next test end with 1.
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "tarvop: a board task is active; the user file was not packed\n"
              "tarvop: 1 user marked\n");
    const auto users = OnDisk();
    ASSERT_EQ(users.size(), 3u);
    // The scan has already written its mark when the pack is refused. The mask looks at the
    // deleted bit alone, whatever else the flags hold.
    EXPECT_EQ(users[1].status_flags & kStatusDeleted, kStatusDeleted) << "marked, kept";
    EXPECT_EQ(users[2].status_flags & kStatusDeleted, 0);
}

TEST_F(BatchRun, FailedPackEndsWithOneAndChangesNothing) {
    struct Case {
        const char* what;
        std::function<void(BatchRun&)> arrange;
        std::string note;
    };
    const std::vector<Case> cases = {
        {"USER.PRG of 180-byte records",
         [](BatchRun& t) {
             std::vector<unsigned char> purge(360, 0);
             purge[offsetof(UserRecord, length_code)] = 9;
             WriteFileBytes(t.dir / "USER.PRG", purge);
         },
         "tarvop: USER.PRG cannot be used; the user file was not packed\n"
         "tarvop: sorted by Last Name; 0 users marked\n"},
        {"USER.$$$ cannot be created",
         [](BatchRun& t) { fs::create_directory(t.dir / "USER.$$$"); },
         "tarvop: the pack failed; the user file is unchanged\n"
         "tarvop: sorted by Last Name; 0 users marked\n"},
        {"USER.BAK cannot be written: the scan marks nobody, the pack stops before writing",
         [](BatchRun& t) { fs::create_directory(t.dir / "USER.BAK.$$$"); },
         "tarvop: backup USER.BAK not written; nothing changed\n"
         "tarvop: sorted by Last Name; 0 users marked\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir.path());
        fs::create_directory(dir.path());
        testsupport::WriteFileBytes(
            dir / "USER.BBS",
            Bytes({Caller("Sysop", 0, false), Caller("Gone", 1, false, kStatusDeleted),
                   Caller("Here", 2, false)}));
        WriteConfig(false, true);
        c.arrange(*this);
        const DirPicture before = Picture(dir.path());
        const auto r = Run({"-P", "-S2"});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "Exit 1\n");
        EXPECT_EQ(r.err, c.note);
        EXPECT_EQ(Picture(dir.path()), before);
    }
}

// ---- A version 3 base ---------------------------------------------------------------

using Image = std::vector<unsigned char>;
constexpr std::size_t kLength = 460;

struct V3Caller {
    std::string name;
    int level;
    bool away;
    std::uint16_t status = 0;
};

// A 460-byte record as the board keeps it: the level at 404 with its
// version 2 equivalent at 140 (the default classes), a message area past the
// version 2 record, and a last call long ago or far ahead.
Image V3Bytes(const V3Caller& c, int lastread) {
    Image r = testsupport::V3Record(c.name, c.name.substr(0, 3));
    EXPECT_EQ(SetUserLevel(r, c.level, AccessClasses()), 1);
    WriteNumber(r, FieldId::kLastreadNumber, lastread);
    WriteNumber(r, FieldId::kCalls, 5);
    WriteNumber(r, FieldId::kStatusFlags, c.status);
    const std::uint16_t date = c.away ? PackDate(1990, 1, 1) : PackDate(2099, 1, 1);
    WriteStamp(r, FieldId::kLastCall, DateStamp{date, 0});
    WriteText(r, FieldId::kMessageArea, "Area of " + c.name + " beyond ten characters");
    return r;
}

Image V3File(const std::vector<V3Caller>& callers) {
    Image bytes;
    for (std::size_t i = 0; i < callers.size(); ++i) {
        const Image r = V3Bytes(callers[i], static_cast<int>(i));
        bytes.insert(bytes.end(), r.begin(), r.end());
    }
    return bytes;
}

std::vector<std::string> V3Names(const Image& file) {
    std::vector<std::string> names;
    for (std::size_t at = 0; at + kLength <= file.size(); at += kLength)
        names.push_back(*ReadText(std::span(file).subspan(at, kLength), FieldId::kName));
    return names;
}

// Each record of `file` is one of `originals`, byte for byte (its place may
// have changed).
std::string RecordsNotKept(const Image& file, const Image& originals) {
    std::string faults;
    for (std::size_t at = 0; at + kLength <= file.size(); at += kLength) {
        bool found = false;
        for (std::size_t o = 0; !found && o + kLength <= originals.size(); o += kLength)
            found = std::equal(file.begin() + static_cast<long>(at),
                               file.begin() + static_cast<long>(at + kLength),
                               originals.begin() + static_cast<long>(o));
        if (!found) faults += "record " + std::to_string(at / kLength) + " changed\n";
    }
    return faults;
}

// Zed is record 0 (never visited, never moved). Away: Otto (a level between
// Normal and Worthy: Normal), Dora (Demoted: Disgrace), Abe (Transient:
// Twit) and Walt (Worthy); Del was deleted before.
const std::vector<V3Caller> kV3Callers = {
    {"Zed Sysop", 100, true},  {"Anna Smith", 30, false},  {"Otto Away", 35, true},
    {"Walt Worthy", 45, true}, {"Dora Demoted", 10, true}, {"Del Eted", 30, false, kStatusDeleted},
    {"Carl Jones", 30, false}, {"Abe Gone", 0, true},
};

class BatchRunV3 : public BatchRun {
  public:
    // The base in lower case, as the board's Linux build writes it, with an
    // index of the right count in the file's order.
    Image WriteBase() {
        const Image users = V3File(kV3Callers);
        WriteFileBytes(dir / "user.bbs", users);
        Image index;
        for (std::size_t at = 0; at < users.size(); at += kLength) {
            const std::uint32_t words[2] = {
                testsupport::ReferenceBoardHash(V3Names(users)[at / kLength]),
                testsupport::ReferenceBoardHash(
                    *ReadText(std::span(users).subspan(at, kLength), FieldId::kAlias))};
            const auto* bytes = reinterpret_cast<const unsigned char*>(words);
            index.insert(index.end(), bytes, bytes + sizeof words);
        }
        WriteFileBytes(dir / "user.idx", index);
        return users;
    }
    std::string IndexFaults() {
        return testsupport::NameIndexFaults(dir / "user.bbs", dir / "user.idx");
    }
};

// The rows of Normal, Disgrace and Twit.
const std::vector<int> kDeletedLevels = {2, 0, -2};

TEST_F(BatchRunV3, SortsPurgesByClassEquivalentsLogsClassNamesAndPacks) {
    const Image users = WriteBase();
    WriteConfigDeleting(kDeletedLevels, true);
    const auto r = Run({"-P", "-S2", "-Lpurge.log"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "tarvop: sorted by Last Name; 3 users marked; pack removed 4 records, kept 4, 0 "
              "lastread files; no AREA.DAT: no lastread entries cleared\n");
    EXPECT_EQ(V3Names(ReadFileBytes(dir / "user.bbs")),
              (std::vector<std::string>{"Zed Sysop", "Carl Jones", "Anna Smith", "Walt Worthy"}));
    EXPECT_EQ(V3Names(ReadFileBytes(dir / "USER.PRG")),
              (std::vector<std::string>{"Otto Away", "Dora Demoted", "Del Eted", "Abe Gone"}));
    EXPECT_EQ(RecordsNotKept(ReadFileBytes(dir / "user.bbs"), users), "");
    EXPECT_EQ(ReadFileBytes(dir / "USER.PRG").size(), 4 * kLength);
    EXPECT_EQ(IndexFaults(), "");
    EXPECT_FALSE(fs::exists(dir / "USER.IDX")) << "the index keeps the file's case";

    // The log names each user's class, padded to the label's width, not the
    // version 2 label of its equivalent (Disgrace, Twit).
    const std::string log = ReadFileText(dir / "purge.log");
    for (const char* line : {"Deleting Otto Away                 (Normal    ",
                             "Deleting Dora Demoted              (Demoted   ",
                             "Deleting Abe Gone                  (Transient "})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
}

// A sort that removes nobody keeps the count: the index of the old order
// would hide the users that moved, so it is replaced by one of the new.
TEST_F(BatchRunV3, ASortThatKeepsTheCountLeavesAnExactIndex) {
    const Image users = WriteBase();
    WriteConfigDeleting({}, true);
    const auto r = Run({"-P", "-S2r"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const Image sorted = ReadFileBytes(dir / "user.bbs");
    ASSERT_EQ(sorted.size(), users.size() - kLength) << "Del, deleted before, is packed away";
    EXPECT_EQ(V3Names(sorted),
              (std::vector<std::string>{"Zed Sysop", "Walt Worthy", "Anna Smith", "Carl Jones",
                                        "Abe Gone", "Dora Demoted", "Otto Away"}));
    EXPECT_EQ(IndexFaults(), "");

    // The next night nothing moves and nothing is removed: no file changes.
    const Image index = ReadFileBytes(dir / "user.idx");
    const auto again = Run({"-P", "-S2r"});
    EXPECT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(ReadFileBytes(dir / "user.bbs"), sorted);
    EXPECT_EQ(ReadFileBytes(dir / "user.idx"), index);
    EXPECT_EQ(IndexFaults(), "");
}

}  // namespace
}  // namespace packtest
