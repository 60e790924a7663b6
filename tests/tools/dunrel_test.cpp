// dunrelp run as a program: export in both forms, import in both forms, the
// compact rebuild of USER.EXT with the users' new offsets, and the failures
// that must leave USER.EXT and every user record as they were.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"
#include "tool_fixture.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::ReadFileText;
using testsupport::RunProgram;
using testsupport::TempDir;
using testsupport::WriteFileText;
using toolstest::Bytes;
using toolstest::Crlf;
using toolstest::DescriptionImage;
using toolstest::Letters;
using toolstest::MakeUser;
using toolstest::ReadUsers;
using toolstest::WriteUsers;

const std::string kBanner = "Dunrel v1.01 - User description export, import and compaction\n\n";
const std::string kTitleLine = ";Dunrel v1.00 - User description export, import and compaction\n";
const std::string kRuler =
    "|Rec| |_Name__35_characters_____________| |_Description__165_characters_______>\n";
const std::string kSyntax =
    "    Syntax:  Dunrel [-switch -switch ... ]\n\n"
    "\t -U<path>  Path to Maximus-CBCS User files\n"
    "\t -E        Export records to report file\n"
    "\t -I        Import records from report file\n"
    "\t -A        Ascii delimited format for Export/Import\n"
    "\t -F<name>  Export/Import file path & name\n"
    "\t -?        Program help screen\n\n";

std::string Pad(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// The counter of a pass over n records as a log gets it: the final count once.
std::string Counter(unsigned n) {
    char count[16];
    std::snprintf(count, sizeof count, "%05u", n);
    return count;
}

// The counter as a terminal gets it: from "00001" on, rewritten with
// backspaces every fifth record and at the end.
std::string TerminalCounter(unsigned n) {
    std::string text = "00001";
    for (unsigned i = 5; i <= n; i += 5) text += "\b\b\b\b\b" + Counter(i);
    return text + "\b\b\b\b\b" + Counter(n);
}

// The scan and rebuild lines of a run over n users in the directory given
// (as given, ending in '/'; empty for the current one), with the counter.
std::string PassLines(unsigned n, const std::string& dir = "",
                      std::string (*counter)(unsigned) = Counter) {
    return "Scanning " + Pad(dir + "USER.BBS", 34) + "  -  " + counter(n) + "\n" + "Writing  " +
           Pad(dir + "USER.EXT", 34) + "  -  " + counter(n) + "\n\n";
}

const std::string kDone = "Done! (0 - Normal Exit)\n";
const std::string kDoneProblem = "Done! (5 - Error; Processing problem)\n";

// Five users over a USER.EXT with a free record, an orphan, a record larger
// than its text, one owned by another user and one marked free that a user
// still points to.
struct RebuildFixture {
    TempDir dir;
    std::vector<UserRecord> users;
    Bytes old_ext;

    RebuildFixture() {
        DescriptionImage ext;
        ext.Add(7, "old free text", 0, 8);
        const auto eve = ext.Add(4, "Eve's words  \t ");
        ext.Add(9, "nobody points here");
        const auto alice = ext.Add(0, "Alice text", 30);
        const auto foreign = ext.Add(1, "Foreign text");
        const auto freed = ext.Add(3, "freed", 0, 8);
        users = {MakeUser("Alice", 0), MakeUser("Bob", 1), MakeUser("Carol", 2),
                 MakeUser("Dave", 3), MakeUser("Eve", 4)};
        users[0].description_offset = alice;
        users[2].description_offset = foreign;
        users[3].description_offset = freed;
        users[4].description_offset = eve;
        users[1].access_level = 2;
        users[4].reserved_142[3] = 0x5A;  // reserved bytes must round-trip
        WriteUsers(dir / "USER.BBS", users);
        ext.WriteTo(dir / "USER.EXT");
        old_ext = ext.bytes();
    }

    // What a rebuild leaves: Alice's and Eve's texts, compact, in user order.
    void ExpectRebuilt() const {
        DescriptionImage expected;
        const auto alice = expected.Add(0, "Alice text");
        const auto eve = expected.Add(4, "Eve's words");
        EXPECT_EQ(ReadFileBytes(dir / "USER.EXT"), expected.bytes());
        std::vector<UserRecord> want = users;
        want[0].description_offset = alice;
        want[2].description_offset = 0;
        want[3].description_offset = 0;
        want[4].description_offset = eve;
        ExpectUsers(want);
        EXPECT_FALSE(fs::exists(dir / "USER.E$T"));
    }
    void ExpectUsers(const std::vector<UserRecord>& want) const {
        Bytes got = ReadFileBytes(dir / "USER.BBS");
        Bytes expected(reinterpret_cast<const unsigned char*>(want.data()),
                       reinterpret_cast<const unsigned char*>(want.data() + want.size()));
        EXPECT_EQ(got, expected);
    }
    void ExpectUntouched() const {
        EXPECT_EQ(ReadFileBytes(dir / "USER.EXT"), old_ext);
        ExpectUsers(users);
    }
    testsupport::ProgramResult Run(const std::vector<std::string>& args) const {
        return RunProgram(DUNRELP, args, dir.path());
    }
};

// ---- Rebuild -------------------------------------------------------------------------

TEST(Dunrel, PlainRunRebuildsCompactlyInUserOrder) {
    RebuildFixture f;
    auto r = f.Run({});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, kBanner + PassLines(5) + kDone);
    f.ExpectRebuilt();
}

// A rebuild cut off after USER.EXT was replaced leaves users whose offsets
// lead into the old file: a user whose offset leads to no text of its own
// takes the one text under its lastread number that nobody points to; with
// two such texts nothing is guessed.
TEST(Dunrel, OffsetLeadingNowhereFindsTheUsersOwnUnclaimedText) {
    TempDir dir;
    DescriptionImage ext;
    const auto alice = ext.Add(0, "Alice text");
    const auto frank = ext.Add(5, "Frank's text");
    ext.Add(6, "Gina one");
    ext.Add(6, "Gina two");
    ext.WriteTo(dir / "USER.EXT");
    std::vector<UserRecord> users = {MakeUser("Alice", 0), MakeUser("Frank", 5),
                                     MakeUser("Gina", 6)};
    users[0].description_offset = alice;
    users[1].description_offset = alice + 3;  // into the middle of Alice's record
    users[2].description_offset = frank;      // Frank's, not Gina's
    WriteUsers(dir / "USER.BBS", users);
    ASSERT_EQ(RunProgram(DUNRELP, {}, dir.path()).exit_code, 0);
    DescriptionImage expected;
    const auto alice_now = expected.Add(0, "Alice text");
    const auto frank_now = expected.Add(5, "Frank's text");
    EXPECT_EQ(ReadFileBytes(dir / "USER.EXT"), expected.bytes());
    const auto after = ReadUsers(dir / "USER.BBS");
    EXPECT_EQ(+after[0].description_offset, alice_now);
    EXPECT_EQ(+after[1].description_offset, frank_now);
    EXPECT_EQ(+after[2].description_offset, 0);
}

TEST(Dunrel, RebuiltUserExtKeepsThePermissionsOfTheOldOne) {
    RebuildFixture f;
    fs::permissions(f.dir / "USER.EXT", fs::perms::owner_read | fs::perms::owner_write |
                                            fs::perms::group_read | fs::perms::group_write |
                                            fs::perms::others_read | fs::perms::others_write);
    ASSERT_EQ(f.Run({}).exit_code, 0);
    f.ExpectRebuilt();
    EXPECT_EQ(fs::status(f.dir / "USER.EXT").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
}

TEST(Dunrel, RebuildReplacesUserExtFoundIgnoringCase) {
    RebuildFixture f;
    fs::rename(f.dir / "USER.EXT", f.dir / "user.ext");
    fs::rename(f.dir / "USER.BBS", f.dir / "User.Bbs");
    auto r = f.Run({"-U" + f.dir.path().string()});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_FALSE(fs::exists(f.dir / "USER.EXT"));
    fs::rename(f.dir / "user.ext", f.dir / "USER.EXT");
    fs::rename(f.dir / "User.Bbs", f.dir / "USER.BBS");
    f.ExpectRebuilt();
}

// The directory is shown as the sysop gave it, the files by the board's
// names, whatever their case on disk: a path that exists on this system.
TEST(Dunrel, UserDirectoryShownAsGivenAndFilesByTheirBoardNames) {
    RebuildFixture f;
    fs::create_directory(f.dir / "MyBase");
    fs::rename(f.dir / "USER.EXT", f.dir / "MyBase" / "user.ext");
    fs::rename(f.dir / "USER.BBS", f.dir / "MyBase" / "user.bbs");
    auto r = f.Run({"-UMyBase"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, kBanner + PassLines(5, "MyBase/") + kDone);
}

// On a terminal the counters move: each is rewritten in place with
// backspaces; into a pipe (above) each line comes once with its final count.
TEST(Dunrel, CountersMoveOnATerminal) {
    RebuildFixture f;
    auto r = testsupport::RunProgramOnTerminal(DUNRELP, {}, f.dir.path());
    EXPECT_EQ(r.exit_code, 0);
    std::string out = r.out;
    for (std::size_t at; (at = out.find("\r\n")) != std::string::npos;) out.erase(at, 1);
    EXPECT_EQ(out, kBanner + PassLines(5, "", TerminalCounter) + kDone);
}

TEST(Dunrel, RebuildFileThatCannotBeCreatedLeavesEverythingAndEndsWithCodeFive) {
    RebuildFixture f;
    fs::create_directory(f.dir / "USER.E$T");
    auto r = f.Run({});
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_EQ(r.out, kBanner + "Scanning " + Pad("USER.BBS", 34) + "  -  " + Counter(5) + "\n" +
                         "Writing  " + Pad("USER.EXT", 34) + "  -  00001" + kDoneProblem);
    f.ExpectUntouched();
    EXPECT_TRUE(fs::is_directory(f.dir / "USER.E$T"));  // not ours to remove
}

TEST(Dunrel, FailingWriteOfRebuildFileRemovesItAndLeavesEverything) {
    RebuildFixture f;
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full to fail the writes";
    fs::create_symlink("/dev/full", f.dir / "USER.E$T");
    auto r = f.Run({});
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_TRUE(r.out.ends_with(kDoneProblem)) << r.out;
    EXPECT_FALSE(fs::exists(fs::symlink_status(f.dir / "USER.E$T")));
    f.ExpectUntouched();
}

TEST(Dunrel, UserRecordThatCannotBeWrittenEndsWithCodeFiveAfterTheRest) {
    // Thirty users whose descriptions all move. Writes at or past byte 5120 of
    // any file fail (a file-size limit, its signal ignored), so the records from
    // number 21 on cannot take their new offsets; USER.EXT is small enough.
    TempDir dir;
    DescriptionImage ext, rebuilt;
    ext.Add(99, "dropped");
    std::vector<UserRecord> users;
    for (int i = 0; i < 30; ++i) {
        const auto lastread = static_cast<std::uint16_t>(i);
        users.push_back(MakeUser("User " + std::to_string(i), lastread));
        users.back().description_offset = ext.Add(lastread, "Text " + std::to_string(i));
        rebuilt.Add(lastread, "Text " + std::to_string(i));
    }
    WriteUsers(dir / "USER.BBS", users);
    ext.WriteTo(dir / "USER.EXT");
    auto r = RunProgram("/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 10; exec \"$0\"", DUNRELP},
                        dir.path());
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_EQ(r.out, kBanner + PassLines(30) + kDoneProblem);
    EXPECT_EQ(ReadFileBytes(dir / "USER.EXT"), rebuilt.bytes());
    auto got = ReadUsers(dir / "USER.BBS");
    ASSERT_EQ(got.size(), users.size());
    DescriptionImage offsets;
    for (int i = 0; i < 30; ++i) {
        const auto moved = offsets.Add(static_cast<std::uint16_t>(i), "Text " + std::to_string(i));
        EXPECT_EQ(+got[i].description_offset, i < 21 ? moved : users[i].description_offset) << i;
    }
}

TEST(Dunrel, UnreadableUserRecordStopsBeforeTheRebuild) {
    // The tool build's index reaches 16384 records; the next one cannot be read.
    RebuildFixture f;
    std::vector<UserRecord> many(16385, MakeUser("Someone", 5));
    for (std::size_t i = 0; i < f.users.size(); ++i) many[i] = f.users[i];
    WriteUsers(f.dir / "USER.BBS", many);
    f.users = many;
    auto r = f.Run({});
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_TRUE(r.out.ends_with("  -  16385" + kDoneProblem)) << r.out.substr(0, 300);
    EXPECT_EQ(r.out.find("Writing  "), std::string::npos);
    f.ExpectUntouched();
}

// ---- Export --------------------------------------------------------------------------

TEST(Dunrel, ExportFixedForm) {
    RebuildFixture f;
    auto r = f.Run({"-E", "-Fout.TXT"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, kBanner + "Writing output file \"out.TXT\"\n\n" + PassLines(5) + kDone);
    EXPECT_EQ(ReadFileText(f.dir / "out.TXT"),
              Crlf(kTitleLine + kRuler + "00001 " + Pad("Alice", 35) + " Alice text\n" + "00002 " +
                   Pad("Bob", 35) + "\n" + "00003 " + Pad("Carol", 35) + "\n" + "00004 " +
                   Pad("Dave", 35) + "\n" + "00005 " + Pad("Eve", 35) + " Eve's words\n"));
    f.ExpectRebuilt();
}

const std::string kDelimitedExport = Crlf(
    "\"00001\",\"Alice\",\"Alice text\"\n"
    "\"00002\",\"Bob\",\"\"\n"
    "\"00003\",\"Carol\",\"\"\n"
    "\"00004\",\"Dave\",\"\"\n"
    "\"00005\",\"Eve\",\"Eve's words\"\n");

TEST(Dunrel, ExportDelimitedFormAndExportWinsOverImport) {
    RebuildFixture f;
    auto r = f.Run({"-I", "/a", "-e", "-Fout.csv"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, kBanner + "Writing output file \"out.csv\"\n\n" + PassLines(5) + kDone);
    EXPECT_EQ(ReadFileText(f.dir / "out.csv"), kDelimitedExport);
    f.ExpectRebuilt();
}

TEST(Dunrel, DefaultReportLivesBesideTheProgram) {
    RebuildFixture f;
    fs::create_directory(f.dir / "bin");
    fs::copy_file(DUNRELP, f.dir / "bin" / "dunrelp");
    fs::permissions(f.dir / "bin" / "dunrelp", fs::perms::owner_all);
    auto r = RunProgram((f.dir / "bin" / "dunrelp").string(), {"-E", "-A"}, f.dir.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(ReadFileText(f.dir / "bin" / "Dunrel.Txt"), kDelimitedExport);
    // Shown as the path it is written to.
    EXPECT_NE(
        r.out.find("Writing output file \"" + (f.dir / "bin" / "Dunrel.Txt").string() + "\"\n\n"),
        std::string::npos)
        << r.out;
}

// Installed where the sysop cannot write, the default report is made in the
// current directory, unless the program's directory already holds one.
TEST(Dunrel, DefaultReportOfAProgramInADirectoryThatCannotBeWritten) {
    const auto user = testsupport::UnprivilegedIdentity();
    if (!user) GTEST_SKIP() << "running as root with no user nobody to check access rights as";
    RebuildFixture f;
    fs::create_directory(f.dir / "bin");
    fs::copy_file(DUNRELP, f.dir / "bin" / "dunrelp");
    for (const fs::path& p : {f.dir.path(), f.dir / "USER.BBS", f.dir / "USER.EXT"})
        fs::permissions(p, fs::perms::all);
    if (::geteuid() != 0)
        fs::permissions(f.dir / "bin", fs::perms::owner_write, fs::perm_options::remove);
    const std::string program = (f.dir / "bin" / "dunrelp").string();

    auto r = RunProgram(program, {"-E", "-A"}, f.dir.path(), &*user);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(ReadFileText(f.dir / "Dunrel.Txt"), kDelimitedExport);
    EXPECT_NE(r.out.find("Writing output file \"Dunrel.Txt\"\n\n"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(f.dir / "bin" / "Dunrel.Txt"));

    fs::remove(f.dir / "Dunrel.Txt");
    testsupport::WriteFileText(f.dir / "bin" / "DUNREL.TXT", "old report\n");
    fs::permissions(f.dir / "bin" / "DUNREL.TXT", fs::perms::all);
    r = RunProgram(program, {"-E", "-A"}, f.dir.path(), &*user);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(ReadFileText(f.dir / "bin" / "DUNREL.TXT"), kDelimitedExport);
    EXPECT_FALSE(fs::exists(f.dir / "Dunrel.Txt"));
    if (::geteuid() != 0) fs::permissions(f.dir / "bin", fs::perms::owner_all);
}

// A report that cannot be created, or that is named as a file the export
// reads (it would be emptied before it is read), stops the run before the scan.
class DunrelNoReport : public ::testing::TestWithParam<const char*> {};

TEST_P(DunrelNoReport, IsAProcessingProblemAndChangesNothing) {
    RebuildFixture f;
    fs::create_directory(f.dir / "sub");
    auto r = f.Run({"-E", std::string("-F") + GetParam()});
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_EQ(r.out, kBanner + kDoneProblem);
    f.ExpectUntouched();
}

INSTANTIATE_TEST_SUITE_P(Reports, DunrelNoReport,
                         ::testing::Values("missing/out.txt", "USER.BBS", "sub/../USER.BBS",
                                           "USER.EXT"),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// ---- Import --------------------------------------------------------------------------

// Four users: Alice and Carol with descriptions, Bob and Ed without.
struct ImportFixture {
    TempDir dir;
    std::vector<UserRecord> users{MakeUser("Alice", 10), MakeUser("Bob", 11), MakeUser("Carol", 12),
                                  MakeUser("Ed", 13)};
    ImportFixture() {
        DescriptionImage ext;
        users[0].description_offset = ext.Add(10, "Alice text");
        users[2].description_offset = ext.Add(12, "Carol's old words");
        WriteUsers(dir / "USER.BBS", users);
        ext.WriteTo(dir / "USER.EXT");
    }
    testsupport::ProgramResult Import(const std::string& report, bool delimited) {
        WriteFileText(dir / "REPORT.TXT", report);
        std::vector<std::string> args = {"-I", "-Freport.txt"};
        if (delimited) args.push_back("-A");
        return RunProgram(DUNRELP, args, dir.path());
    }
    // The descriptions after the import and its rebuild, by user; "" for none.
    void ExpectDescriptions(const std::vector<std::string>& texts) {
        DescriptionImage expected;
        std::vector<UserRecord> want = users;
        for (std::size_t i = 0; i < texts.size(); ++i)
            want[i].description_offset =
                texts[i].empty() ? 0 : expected.Add(want[i].lastread_number, texts[i]);
        EXPECT_EQ(ReadFileBytes(dir / "USER.EXT"), expected.bytes());
        auto got = ReadUsers(dir / "USER.BBS");
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_EQ(+got[i].description_offset, want[i].description_offset) << i;
    }
};

std::string ImportLine(const char* verb, unsigned number, std::string_view name,
                       std::string_view description) {
    char text[128];
    std::snprintf(text, sizeof text, "%s %05u %-31.31s %.24s\n", verb, number,
                  std::string(name).c_str(), std::string(description).c_str());
    return text;
}

TEST(Dunrel, ImportFixedForm) {
    ImportFixture f;
    const std::string report = Crlf(kTitleLine + kRuler + "00001 " + Pad("Alice", 35) +
                                    " New words for Alice, longer than before\n" + "00002 " +
                                    Pad("Robert", 35) + " Text for Bob\n" +  // the name differs
                                    "00003 Carol\n" +  // no text: removes Carol's
                                    "   00004 Ed  not a digit first\n" + "00000 Nobody\n" +
                                    "00099 Nobody\n" +  // no such record
                                    "4  Ed\n" +         // 5 characters and the line end: too short
                                    "4   Ed\n" +        // 6 characters and the line end: read
                                    "|00004 Ed Ruled out\n");
    auto r = f.Import(report, false);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out,
              kBanner + "Reading input file \"report.txt\"\n\n" +
                  ImportLine("Importing", 1, "Alice", "New words for Alice, longer than before") +
                  ImportLine("Mismatch ", 2, "Robert", "Text for Bob") +
                  ImportLine("Importing", 3, "Carol", "") + ImportLine("Importing", 4, "Ed", "") +
                  "\n" + PassLines(4) + kDone);
    f.ExpectDescriptions({"New words for Alice, longer than before", "", "", ""});
}

TEST(Dunrel, ImportDelimitedForm) {
    ImportFixture f;
    const std::string report = Crlf(
        "\"00001\",\"ALICE\",\"Shouted\"\n"  // a name differing only in case matches
        "\"00002\",\"Bob\",\"\"\n"           // empty quotes: Bob has none, nothing changes
        "\"00003\",\"carol  \",\"  Kept in place\"\n"
        "\"00004\",\"Eddie\",\"Nope\"\n"
        "\"00005\",\"Nobody\",\"Beyond the file\"\n");
    auto r = f.Import(report, true);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, kBanner + "Reading input file \"report.txt\"\n\n" +
                         ImportLine("Importing", 1, "ALICE", "Shouted") +
                         ImportLine("Importing", 2, "Bob", "") +
                         ImportLine("Importing", 3, "carol", "Kept in place") +
                         ImportLine("Mismatch ", 4, "Eddie", "Nope") + "\n" + PassLines(4) + kDone);
    f.ExpectDescriptions({"Shouted", "", "Kept in place", ""});
}

TEST(Dunrel, ImportedNameCutTo35AndMismatchShowsFirst31) {
    ImportFixture f;
    const std::string long_name = Letters(40);
    auto r = f.Import(Crlf("\"00002\",\"" + long_name + "\",\"Z\"\n"), true);
    EXPECT_NE(r.out.find(ImportLine("Mismatch ", 2, long_name.substr(0, 31), "Z")),
              std::string::npos)
        << r.out;
}

struct LimitCase {
    bool delimited;
    std::size_t length;  // of the description in the report
    std::size_t stored;
};

class DunrelLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(DunrelLimit, DescriptionLengthImported) {
    const LimitCase& c = GetParam();
    ImportFixture f;
    const std::string text = Letters(c.length);
    const std::string line = c.delimited ? "\"00002\",\"Bob\",\"" + text + "\"\n"
                                         : "00002 " + Pad("Bob", 35) + " " + text + "\n";
    auto r = f.Import(Crlf(line), c.delimited);
    EXPECT_EQ(r.exit_code, 0);
    f.ExpectDescriptions({"Alice text", text.substr(0, c.stored), "Carol's old words"});
}

INSTANTIATE_TEST_SUITE_P(Values, DunrelLimit,
                         ::testing::Values(LimitCase{false, 164, 164}, LimitCase{false, 165, 165},
                                           LimitCase{false, 200, 165}, LimitCase{true, 164, 164},
                                           LimitCase{true, 165, 165}, LimitCase{true, 190, 165}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// An exported report imported again changes nothing, in either form: a
// description of the full 165 characters comes back whole.
class DunrelRoundTrip : public ::testing::TestWithParam<bool> {};

TEST_P(DunrelRoundTrip, ExportThenImportLeavesBothFilesAsTheyWere) {
    const bool delimited = GetParam();
    ImportFixture f;
    DescriptionImage ext;
    f.users[0].description_offset = ext.Add(10, Letters(165));
    f.users[2].description_offset = ext.Add(12, "Carol's old words");
    WriteUsers(f.dir / "USER.BBS", f.users);
    ext.WriteTo(f.dir / "USER.EXT");
    std::vector<std::string> args = {"-Freport.txt", "-E"};
    if (delimited) args.push_back("-A");
    ASSERT_EQ(RunProgram(DUNRELP, args, f.dir.path()).exit_code, 0);
    const Bytes users = ReadFileBytes(f.dir / "USER.BBS");
    ASSERT_EQ(ReadFileBytes(f.dir / "USER.EXT"), ext.bytes());  // already compact

    args[1] = "-I";
    auto r = RunProgram(DUNRELP, args, f.dir.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find(ImportLine("Importing", 1, "Alice", Letters(24))), std::string::npos)
        << r.out;
    EXPECT_EQ(ReadFileBytes(f.dir / "USER.EXT"), ext.bytes());
    EXPECT_EQ(ReadFileBytes(f.dir / "USER.BBS"), users);
}

INSTANTIATE_TEST_SUITE_P(Forms, DunrelRoundTrip, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Delimited" : "Fixed"; });

// Alice's text rewritten in place, Bob's added at the end, Carol's freed;
// then USER.E$T cannot be created and the old file is kept as imported. The
// cases put records that nobody points to between Alice's and Carol's, so
// that the changes lie close together or far apart.
class DunrelNoRebuild : public ::testing::TestWithParam<int> {};

TEST_P(DunrelNoRebuild, ImportedTextsStayInUserExt) {
    const int between = GetParam();
    ImportFixture f;
    DescriptionImage ext, expected;
    f.users[0].description_offset = ext.Add(10, "Alice text");
    expected.Add(10, "Short", 11);
    for (int i = 0; i < between; ++i) {
        ext.Add(99, Letters(4000), 4095);
        expected.Add(99, Letters(4000), 4095);
    }
    f.users[2].description_offset = ext.Add(12, "Carol's old words");
    expected.Add(12, "Carol's old words", 0, 8);
    const auto bob = expected.Add(11, "Bob's new text");
    WriteUsers(f.dir / "USER.BBS", f.users);
    ext.WriteTo(f.dir / "USER.EXT");
    fs::create_directory(f.dir / "USER.E$T");
    const std::string report = Crlf("00001 " + Pad("Alice", 35) + " Short\n" + "00002 " +
                                    Pad("Bob", 35) + " Bob's new text\n" + "00003 Carol\n");
    auto r = f.Import(report, false);
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_EQ(ReadFileBytes(f.dir / "USER.EXT"), expected.bytes());
    auto got = ReadUsers(f.dir / "USER.BBS");
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(+got[0].description_offset, 2);
    EXPECT_EQ(+got[1].description_offset, bob);
    EXPECT_EQ(+got[2].description_offset, 0);
}

INSTANTIATE_TEST_SUITE_P(Gaps, DunrelNoRebuild, ::testing::Values(0, 1, 3),
                         [](const auto& info) { return "Records" + std::to_string(info.param); });

// Lines are stored in the order of the report, whatever records they name
// and however near those lie: a second line for a record finds the text the
// first one stored (here rewritten in place), a line for no record is passed
// over. USER.E$T cannot be created, so USER.EXT shows every store.
TEST(Dunrel, ImportStoresLinesInReportOrderAcrossNearAndFarRecords) {
    TempDir dir;
    std::vector<UserRecord> users;
    for (int i = 0; i < 150; ++i)
        users.push_back(MakeUser("User " + std::to_string(i), static_cast<std::uint16_t>(i)));
    WriteUsers(dir / "USER.BBS", users);
    DescriptionImage().WriteTo(dir / "USER.EXT");
    fs::create_directory(dir / "USER.E$T");
    auto line = [](int number, const std::string& name, const std::string& text) {
        char head[8];
        std::snprintf(head, sizeof head, "%05d ", number);
        return head + Pad(name, 35) + " " + text + "\n";
    };
    WriteFileText(dir / "REPORT.TXT",
                  Crlf(line(120, "User 119", "Far text") +
                       line(3, "User 2", "First words for three") + line(3, "User 2", "Second") +
                       line(70, "User 69", "Seventy") + line(2, "Somebody", "x") +
                       line(999, "Nobody", "Beyond the file") + line(1, "User 0", "One")));
    auto r = RunProgram(DUNRELP, {"-I", "-Freport.txt"}, dir.path());
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_NE(r.out.find("Reading input file \"report.txt\"\n\n" +
                         ImportLine("Importing", 120, "User 119", "Far text") +
                         ImportLine("Importing", 3, "User 2", "First words for three") +
                         ImportLine("Importing", 3, "User 2", "Second") +
                         ImportLine("Importing", 70, "User 69", "Seventy") +
                         ImportLine("Mismatch ", 2, "Somebody", "x") +
                         ImportLine("Importing", 1, "User 0", "One") + "\n"),
              std::string::npos)
        << r.out;
    DescriptionImage expected;
    users[119].description_offset = expected.Add(119, "Far text");
    users[2].description_offset = expected.Add(2, "Second", 22);
    users[69].description_offset = expected.Add(69, "Seventy");
    users[0].description_offset = expected.Add(0, "One");
    EXPECT_EQ(ReadFileBytes(dir / "USER.EXT"), expected.bytes());
    const auto got = ReadUsers(dir / "USER.BBS");
    ASSERT_EQ(got.size(), users.size());
    EXPECT_EQ(0, std::memcmp(got.data(), users.data(), users.size() * sizeof(UserRecord)));
}

TEST(Dunrel, ReportLinesAreReadAsAtMost255Characters) {
    // Alice's line runs on past 255 characters: its rest reads as a line of
    // its own, here one for Bob. A carriage return inside a line is kept.
    ImportFixture f;
    const std::string alice = "00001 " + Pad("Alice", 35) + " " + Letters(213);
    ASSERT_EQ(alice.size(), 255u);
    const std::string report = Crlf(alice + "2 " + Pad("Bob", 35) + " Tail text\n" + "00003 " +
                                    Pad("Carol", 35) + " a\rb\n");
    auto r = f.Import(report, false);
    EXPECT_EQ(r.exit_code, 0);
    f.ExpectDescriptions({Letters(165), "Tail text", "a\rb", ""});
}

TEST(Dunrel, ImportReadsALongReportWhole) {
    // Two thousand lines: every one of them reaches its user, wherever the
    // file is divided as it is read.
    TempDir dir;
    std::vector<UserRecord> users;
    std::string report;
    DescriptionImage expected;
    for (int i = 0; i < 2000; ++i) {
        const auto lastread = static_cast<std::uint16_t>(i);
        users.push_back(MakeUser("User " + std::to_string(i), lastread));
        const std::string text = "Text " + std::to_string(i) + " " + Letters(40 + i % 90);
        char number[8];
        std::snprintf(number, sizeof number, "%05d", i + 1);
        report +=
            number + std::string(" ") + Pad("User " + std::to_string(i), 35) + " " + text + "\n";
        expected.Add(lastread, text);
    }
    WriteUsers(dir / "USER.BBS", users);
    DescriptionImage().WriteTo(dir / "USER.EXT");
    WriteFileText(dir / "REPORT.TXT", Crlf(report));
    auto r = RunProgram(DUNRELP, {"-I", "-Freport.txt"}, dir.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(ReadFileBytes(dir / "USER.EXT"), expected.bytes());
}

TEST(Dunrel, ImportWithoutReportFileOnlyRebuilds) {
    ImportFixture f;
    auto r = RunProgram(DUNRELP, {"-I", "-Fnone.txt"}, f.dir.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, kBanner + PassLines(4) + kDone);
    f.ExpectDescriptions({"Alice text", "", "Carol's old words"});
}

TEST(Dunrel, ImportOfNoUsableLinePrintsNoBlankLine) {
    ImportFixture f;
    auto r = f.Import(Crlf(";only a comment\n00009 Nobody   x\n"), false);
    EXPECT_EQ(r.out, kBanner + "Reading input file \"report.txt\"\n\n" + PassLines(4) + kDone);
}

// ---- Command line and missing files --------------------------------------------------------

struct ExitCase {
    const char* what;
    std::vector<std::string> args;
    bool with_ext;
    bool with_users;
    int code;
    std::string after_banner;
};

class DunrelExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(DunrelExit, CodeStatusLineAndFilesUntouched) {
    const ExitCase& c = GetParam();
    RebuildFixture f;
    if (!c.with_ext) fs::remove(f.dir / "USER.EXT");
    if (!c.with_users) fs::remove(f.dir / "USER.BBS");
    auto r = f.Run(c.args);
    EXPECT_EQ(r.exit_code, c.code);
    EXPECT_EQ(r.out, kBanner + c.after_banner);
    if (c.with_ext) {
        EXPECT_EQ(ReadFileBytes(f.dir / "USER.EXT"), f.old_ext);
    }
    if (c.with_users) f.ExpectUsers(f.users);
    EXPECT_FALSE(fs::exists(f.dir / "USER.EXT") && !c.with_ext);
}

INSTANTIATE_TEST_SUITE_P(
    Values, DunrelExit,
    ::testing::Values(
        ExitCase{"help", {"-?"}, true, true, 0, kSyntax + kDone},
        ExitCase{"help before a bad switch", {"/?", "-Q"}, true, true, 0, kSyntax + kDone},
        ExitCase{"unknown letter",
                 {"-Q"},
                 true,
                 true,
                 1,
                 kSyntax + "Done! (1 - Error; Bad command line)\n"},
        ExitCase{"not a switch",
                 {"-E", "report"},
                 true,
                 true,
                 1,
                 kSyntax + "Done! (1 - Error; Bad command line)\n"},
        ExitCase{"no USER.EXT", {}, false, true, 2, "Done! (2 - Error; User.Ext file not found)\n"},
        ExitCase{
            "no USER.BBS", {}, true, false, 3, "Done! (3 - Error; User.Bbs file not found)\n"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

}  // namespace
