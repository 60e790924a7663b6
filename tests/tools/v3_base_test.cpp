// The three tools run as programs on a version 3 base (460-byte records):
// Kolvin names levels by the board's classes (beside the user file, named by
// -A<file>, or the defaults), Dunrel and Pemsa keep every byte of the longer
// records and the name index exact, and a named access file that cannot be
// used stops each tool before it changes anything.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/board_lookup.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "tool_fixture.h"
#include "userbase/name_index.h"
#include "userbase/record_layout.h"

namespace {

namespace fs = std::filesystem;
using testsupport::NameIndexFaults;
using testsupport::ReadFileBytes;
using testsupport::ReadFileText;
using testsupport::RunProgram;
using testsupport::TempDir;
using testsupport::WriteFileBytes;
using testsupport::WriteFileText;
using toolstest::Bytes;
using toolstest::Crlf;
using toolstest::DescriptionImage;

// ---- Fixtures ------------------------------------------------------------------

// Every file of a directory with its bytes.
std::map<std::string, Bytes> Picture(const fs::path& dir) {
    std::map<std::string, Bytes> picture;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file())
            picture[entry.path().filename().string()] = ReadFileBytes(entry.path());
    return picture;
}

// What a user of the fixtures holds besides the name: the level at 404 and
// a word at 140 that differs from its equivalent, so that a tool reading the
// old place shows another label.
struct V3User {
    std::string name;
    int level = 30;
    std::uint8_t expiry_flags = 0;
    int demote = 0;
    std::uint16_t expiry_date = 0;
    std::int32_t minutes = 0;
    std::int32_t description_offset = 0;
};

constexpr std::int16_t kStaleWord = 10;  // SysOp, were it read as a version 2 level

Bytes V3Bytes(const V3User& u, int lastread) {
    Bytes r = testsupport::V3Record(u.name, "Alias of " + u.name);
    EXPECT_EQ(WriteNumber(r, FieldId::kAccessLevel, u.level), FieldWrite::kWritten);
    WriteNumber(r, FieldId::kLevelEquivalent, kStaleWord);
    WriteNumber(r, FieldId::kLastreadNumber, lastread);
    WriteStamp(r, FieldId::kLastCall, DateStamp{PackDate(1993, 1, 2), PackTime(10, 0, 0)});
    WriteNumber(r, FieldId::kExpiryFlags, u.expiry_flags);
    EXPECT_EQ(WriteNumber(r, FieldId::kExpiryDemoteLevel, u.demote), FieldWrite::kWritten);
    WriteStamp(r, FieldId::kExpiryDate, DateStamp{u.expiry_date, 0});
    WriteNumber(r, FieldId::kExpiryMinutes, u.minutes);
    WriteNumber(r, FieldId::kDescriptionOffset, u.description_offset);
    WriteText(r, FieldId::kMessageArea, "A message area name longer than ten");
    return r;
}

Bytes V3File(const std::vector<V3User>& users) {
    Bytes bytes;
    for (std::size_t i = 0; i < users.size(); ++i) {
        const Bytes r = V3Bytes(users[i], static_cast<int>(i));
        bytes.insert(bytes.end(), r.begin(), r.end());
    }
    return bytes;
}

// The board's index of a file, by the suite's own rule (the lookup check
// below verifies it independently).
void WriteIndex(const fs::path& index, const Bytes& users) {
    Bytes bytes;
    for (const NameIndexEntry& e : NameIndexEntriesOf(users, kRecordLengthV3)) {
        unsigned char entry[8];
        std::memcpy(entry, &e.name_hash, 4);
        std::memcpy(entry + 4, &e.alias_hash, 4);
        bytes.insert(bytes.end(), entry, entry + 8);
    }
    WriteFileBytes(index, bytes);
}

// The board's defaults but for a class below Normal, one between two
// defaults, one with a long name and one without a Key; written in lower
// case, as the board's Linux build keeps it.
constexpr char kAccessCtl[] =
    "% the board's classes\r\n"
    "Access Guest\r\n  Level 5\r\n  Key G\r\nEnd Access\r\n"
    "Access Normal\r\n  Level 30\r\n  Key N\r\n  OldPriv 2\r\nEnd Access\r\n"
    "Access Member\r\n  Level 35\r\n  Desc A paying member\r\n  Key M\r\nEnd Access\r\n"
    "access Keyless\r\n  level 60\r\nend access\r\n"
    "Access Moderators\r\n  Level 80\r\n  Key O\r\nEnd Access\r\n"
    "Access Sysop\r\n  Level 100\r\n  Key S\r\nEnd Access\r\n";

// ---- Kolvin ----------------------------------------------------------------------

const std::string kKolvinHead =
    "Name                           LastCall Access    Expy Value    Action Demote\n"
    "------------------------------ -------- --------- ---- -------- ------ ---------\n";

// One user's level and expiry, and the line's text after the name and
// date: [0] through the classes of kAccessCtl, [1] through the defaults.
struct LevelCase {
    const char* what;
    V3User user;
    std::string fixed[2];
    std::string delimited[2];  // the fields after the name and date
};

const std::string kNoExpiry = "\"None\",\"\",\"\",\"\"";

const std::vector<LevelCase>& LevelCases() {
    static const std::vector<LevelCase> cases = {
        {"a class of its own",
         {"Mia Member", 35},
         {"Member    None", "Normal    None"},
         {"\"M\"," + kNoExpiry, "\"N\"," + kNoExpiry}},
        {"between two classes: the lower",
         {"Nat Between", 37},
         {"Member    None", "Normal    None"},
         {"\"M\"," + kNoExpiry, "\"N\"," + kNoExpiry}},
        {"below every class: the number",
         {"Tom Below", 2},
         {"2         None", "Transient None"},
         {"\" \"," + kNoExpiry, "\"T\"," + kNoExpiry}},
        {"level 0",
         {"Tina Zero", 0},
         {"0         None", "Transient None"},
         {"\" \"," + kNoExpiry, "\"T\"," + kNoExpiry}},
        {"a long name cut to nine",
         {"Mod Erator", 80},
         {"Moderator None", "Clerk     None"},
         {"\"O\"," + kNoExpiry, "\"C\"," + kNoExpiry}},
        {"a class without a Key",
         {"Kim Keyless", 65},
         {"Keyless   None", "Favored   None"},
         {"\" \"," + kNoExpiry, "\"F\"," + kNoExpiry}},
        {"demoted by date to a class",
         {"Dan Demote", 100, 0x05, 35, PackDate(1992, 12, 31)},
         {"Sysop     Date 31/12/92 Demote Member   ", "Sysop     Date 31/12/92 Demote Normal   "},
         {"\"S\",\"Date\",\"31/12/92\",\"Demote\",\"M\"",
          "\"S\",\"Date\",\"31/12/92\",\"Demote\",\"N\""}},
        {"demote level below every class",
         {"Ida Low", 30, 0x06, 3, 0, 90},
         {"Normal    Time       90 Demote 3        ", "Normal    Time       90 Demote Transient"},
         {"\"N\",\"Time\",\"00000090\",\"Demote\",\" \"",
          "\"N\",\"Time\",\"00000090\",\"Demote\",\"T\""}},
        {"named unlike its version 2 level",
         {"Al Assistant", 90, 0x09, 0, PackDate(2001, 11, 5)},
         {"Moderator Date 05/11/01 Hangup", "AsstSysop Date 05/11/01 Hangup"},
         {"\"O\",\"Date\",\"05/11/01\",\"Hangup\",\"\"",
          "\"A\",\"Date\",\"05/11/01\",\"Hangup\",\"\""}},
        {"the highest level",
         {"Hid Den", 65535, 0x06, 10, 0, 7},
         {"Sysop     Time        7 Demote Guest    ", "Hidden    Time        7 Demote Demoted  "},
         {"\"S\",\"Time\",\"00000007\",\"Demote\",\"G\"",
          "\"H\",\"Time\",\"00000007\",\"Demote\",\"D\""}},
    };
    return cases;
}

std::vector<V3User> CaseUsers() {
    std::vector<V3User> users;
    for (const LevelCase& c : LevelCases()) users.push_back(c.user);
    return users;
}

// The user lines of a report, without its header; `set` 0 for the classes
// of kAccessCtl, 1 for the defaults.
std::string ExpectedLines(int set, bool delimited) {
    std::string lines;
    for (const LevelCase& c : LevelCases()) {
        if (delimited) {
            lines += "\"" + c.user.name + "\",\"02/01/93\"," + c.delimited[set] + "\n";
        } else {
            std::string name = c.user.name;
            name.resize(31, ' ');
            lines += name + "02/01/93 " + c.fixed[set] + "\n";
        }
    }
    return Crlf(lines);
}

std::string ReportLines(const fs::path& report, bool delimited) {
    const std::string text = ReadFileText(report);
    if (delimited) return text;
    const std::string head = Crlf(kKolvinHead);
    const std::size_t at = text.find(head);
    return at == std::string::npos ? "no header in: " + text : text.substr(at + head.size());
}

struct KolvinClassRun {
    const char* what;
    bool beside;           // kAccessCtl beside the user file (as access.ctl)
    bool named;            // kAccessCtl elsewhere, named by -A<file>
    bool defaults_beside;  // ... and a file of the defaults beside, which -A overrides
    bool classes;          // the report names levels by kAccessCtl (else the defaults)
};

class KolvinV3 : public ::testing::TestWithParam<KolvinClassRun> {};

TEST_P(KolvinV3, LevelsByClassInBothForms) {
    const KolvinClassRun& p = GetParam();
    TempDir dir;
    const Bytes users = V3File(CaseUsers());
    WriteFileBytes(dir / "user.bbs", users);
    WriteIndex(dir / "user.idx", users);
    const Bytes index = ReadFileBytes(dir / "user.idx");
    if (p.beside) WriteFileText(dir / "access.ctl", kAccessCtl);
    if (p.defaults_beside)
        WriteFileText(dir / "ACCESS.CTL", "Access Normal\n Level 30\n Key N\nEnd Access\n");
    std::vector<std::string> named;
    if (p.named) {
        fs::create_directory(dir / "board");
        WriteFileText(dir / "board" / "Access.Ctl", kAccessCtl);
        named.push_back("-A" + (dir / "board" / "Access.Ctl").string());
    }
    for (const bool delimited : {false, true}) {
        SCOPED_TRACE(delimited ? "delimited" : "fixed");
        std::vector<std::string> args = {"-U" + dir.dir(), "-Rrep.txt"};
        args.insert(args.end(), named.begin(), named.end());
        if (delimited) args.push_back("-A");
        const auto r = RunProgram(KOLVINP, args, dir.path());
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(ReportLines(dir / "rep.txt", delimited),
                  ExpectedLines(p.classes ? 0 : 1, delimited));
    }
    EXPECT_EQ(ReadFileBytes(dir / "user.bbs"), users) << "only read";
    EXPECT_EQ(ReadFileBytes(dir / "user.idx"), index);
}

INSTANTIATE_TEST_SUITE_P(
    Classes, KolvinV3,
    ::testing::Values(KolvinClassRun{"beside the user file", true, false, false, true},
                      KolvinClassRun{"named with -A", false, true, true, true},
                      KolvinClassRun{"none: the defaults", false, false, false, false}),
    [](const auto& info) {
        return std::string(info.param.beside ? "Beside" : info.param.named ? "Named" : "Defaults");
    });

// An access file that cannot be used ends the run with the user file's code
// and a message naming the file or its line, before any report is made. On a
// version 2 base the levels are not the classes' and a file beside it is not
// read; a named one is still checked.
struct KolvinClassError {
    const char* what;
    bool v3;
    const char* beside;  // text of an ACCESS.CTL beside the user file, or null
    bool name_missing;   // -A names a file that does not exist
    int code;
    const char* message;  // a part of standard error; empty: no message
};

class KolvinAccessFile : public ::testing::TestWithParam<KolvinClassError> {};

TEST_P(KolvinAccessFile, RefusedOrIgnoredAsTheVersionSays) {
    const KolvinClassError& c = GetParam();
    TempDir dir;
    if (c.v3) {
        WriteFileBytes(dir / "USER.BBS", V3File({{"Ann Able", 30}}));
    } else {
        UserRecord u = toolstest::MakeUser("Ann Able", 0);
        u.access_level = 2;
        toolstest::WriteUsers(dir / "USER.BBS", {u});
    }
    if (c.beside != nullptr) WriteFileText(dir / "ACCESS.CTL", c.beside);
    std::vector<std::string> args = {"-Rrep.txt"};
    if (c.name_missing) args.push_back("-A" + (dir / "nowhere" / "ACCESS.CTL").string());
    const auto r = RunProgram(KOLVINP, args, dir.path());
    EXPECT_EQ(r.exit_code, c.code) << r.err;
    EXPECT_EQ(r.out.rfind("Kolvin v1.01", 0), 0u);
    if (std::string(c.message).empty()) {
        EXPECT_EQ(r.err, "");
        EXPECT_NE(ReadFileText(dir / "rep.txt").find("Ann Able"), std::string::npos);
    } else {
        EXPECT_EQ(r.err.rfind("Kolvin: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "rep.txt"));
    }
}

constexpr char kBadKey[] = "Access Normal\n Level 30\n Key\nEnd Access\n";
constexpr char kSameLevel[] =
    "Access Normal\n Level 30\nEnd Access\n%\nAccess Member\n Level 30\nEnd Access\n";
constexpr char kNoName[] = "Access Normal\n Level 30\nEnd Access\nAccess\n Level 35\nEnd Access\n";

INSTANTIATE_TEST_SUITE_P(
    Errors, KolvinAccessFile,
    ::testing::Values(
        KolvinClassError{"v3, named file missing", true, nullptr, true, 3, "nowhere/ACCESS.CTL"},
        KolvinClassError{"v3, malformed file beside", true, kBadKey, false, 3, "line 3"},
        KolvinClassError{"v3, two classes of one level", true, kSameLevel, false, 3,
                         "ACCESS.CTL line 5: two classes of level 30 (Normal and Member)"},
        KolvinClassError{"v3, a class without a name", true, kNoName, false, 3,
                         "ACCESS.CTL line 4: a class without a name"},
        KolvinClassError{"v2, malformed file beside: not read", false, kBadKey, false, 0, ""},
        KolvinClassError{"v2, named file missing", false, nullptr, true, 3, "nowhere/ACCESS.CTL"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// ---- Dunrel --------------------------------------------------------------------------

// Three users over a USER.EXT with a free record before the texts, so that
// the rebuild moves them and rewrites offsets.
struct DunrelV3 : ::testing::Test {
    TempDir dir;
    Bytes users;
    void SetUp() override {
        DescriptionImage ext;
        ext.Add(9, "a free record", 0, 1);
        const std::int32_t first = ext.Add(0, "First text");
        const std::int32_t third = ext.Add(2, "Third text");
        ext.WriteTo(dir / "USER.EXT");
        V3User a{"Ann Able", 30}, b{"Bob Brown", 35}, c{"Cy Cole", 100};
        a.description_offset = first;
        c.description_offset = third;
        users = V3File({a, b, c});
        WriteFileBytes(dir / "USER.BBS", users);
        WriteIndex(dir / "USER.IDX", users);
    }
    // Each record's bytes but its description offset, as they were.
    void ExpectRecordsKeptButOffsets() {
        const Bytes now = ReadFileBytes(dir / "USER.BBS");
        ASSERT_EQ(now.size(), users.size());
        for (std::size_t i = 0; i < now.size(); ++i) {
            const std::size_t in_record = i % kRecordLengthV3;
            if (in_record >= 236 && in_record < 240) continue;
            ASSERT_EQ(now[i], users[i])
                << "byte " << in_record << " of record " << i / kRecordLengthV3;
        }
    }
};

TEST_F(DunrelV3, ExportsImportsAndRebuildsKeepingTheRecordsAndTheIndex) {
    const Bytes index = ReadFileBytes(dir / "USER.IDX");
    auto r = RunProgram(DUNRELP, {"-E", "-Fexport.txt"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(ReadFileText(dir / "export.txt"),
              Crlf(";Dunrel v1.00 - User description export, import and compaction\n"
                   "|Rec| |_Name__35_characters_____________| "
                   "|_Description__165_characters_______>\n"
                   "00001 Ann Able                            First text\n"
                   "00002 Bob Brown                          \n"
                   "00003 Cy Cole                             Third text\n"));
    ExpectRecordsKeptButOffsets();
    // The free record is gone: the texts moved up.
    EXPECT_EQ(ReadFileBytes(dir / "USER.EXT").size(), 2u + (4 + 11) * 2);

    WriteFileText(dir / "import.txt",
                  "\"00002\",\"BOB BROWN\",\"Bob's new text\"\r\n\"00003\",\"Cy Cole\",\"\"\r\n");
    r = RunProgram(DUNRELP, {"-I", "-A", "-Fimport.txt"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.out;
    ExpectRecordsKeptButOffsets();
    r = RunProgram(DUNRELP, {"-E", "-A", "-Fagain.txt"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(ReadFileText(dir / "again.txt"), Crlf("\"00001\",\"Ann Able\",\"First text\"\n"
                                                    "\"00002\",\"Bob Brown\",\"Bob's new text\"\n"
                                                    "\"00003\",\"Cy Cole\",\"\"\n"));
    EXPECT_EQ(ReadFileBytes(dir / "USER.IDX"), index) << "no name changed";
    EXPECT_EQ(NameIndexFaults(dir / "USER.BBS", dir / "USER.IDX"), "");
}

// An index of another count is rebuilt whole by the record layer's first
// write, so that the board finds every user after the run.
TEST_F(DunrelV3, AnIndexOfAnotherCountIsMadeExact) {
    WriteFileBytes(dir / "USER.IDX", Bytes(8, 0));
    const auto r = RunProgram(DUNRELP, {}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(NameIndexFaults(dir / "USER.BBS", dir / "USER.IDX"), "");
}

// ---- Dunrel and Pemsa: -A<file> --------------------------------------------------

struct AccessSwitchCase {
    const char* what;
    const char* program;
    std::vector<std::string> args;  // besides the access file's switch
    std::string done;               // the status line
};

class AccessFileChecked : public ::testing::TestWithParam<AccessSwitchCase> {};

// A named access file that is missing or malformed stops the tool before it
// opens a file, with its own status; a good one changes nothing in the run.
TEST_P(AccessFileChecked, BeforeAnythingChanges) {
    const AccessSwitchCase& c = GetParam();
    TempDir dir;
    DescriptionImage ext;
    ext.Add(9, "a free record", 0, 1);
    V3User a{"Ann Able", 30};
    a.description_offset = ext.Add(0, "First text");
    const Bytes users = V3File({a, {"Bob Brown", 35}});
    ext.WriteTo(dir / "USER.EXT");
    WriteFileBytes(dir / "USER.BBS", users);
    WriteFileBytes(dir / "LASTUSER.BBS", {users.begin() + 460, users.end()});
    WriteIndex(dir / "USER.IDX", users);
    WriteFileText(dir / "note.txt", "Hello there\n");
    WriteFileText(dir / "bad.ctl", "Access\nEnd Access\n");
    WriteFileText(dir / "good.ctl", kAccessCtl);
    const auto before = Picture(dir.path());

    struct Named {
        const char* file;
        const char* message;  // empty: the run goes on
    };
    for (const Named& n :
         {Named{"missing.ctl", "cannot read missing.ctl"},
          Named{"bad.ctl", "ACCESS.CTL line 1: a class without a name"}, Named{"good.ctl", ""}}) {
        SCOPED_TRACE(n.file);
        std::vector<std::string> args = c.args;
        args.push_back(std::string("-A") + n.file);
        const auto r = RunProgram(c.program, args, dir.path());
        if (std::string(n.message).empty()) {
            EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
            EXPECT_EQ(r.err, "");
            continue;
        }
        EXPECT_EQ(r.exit_code, c.done[7] - '0') << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - c.done.size()), c.done);
        EXPECT_NE(r.err.find(n.message), std::string::npos) << r.err;
        EXPECT_EQ(Picture(dir.path()), before) << "nothing changed";
    }
    EXPECT_EQ(NameIndexFaults(dir / "USER.BBS", dir / "USER.IDX"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Tools, AccessFileChecked,
    ::testing::Values(AccessSwitchCase{"dunrel",
                                       DUNRELP,
                                       {"-E", "-Fout.txt"},
                                       "Done! (6 - Error; Access.Ctl file not usable)\n"},
                      AccessSwitchCase{"pemsa",
                                       PEMSAP,
                                       {"-R1", "-Fnote.txt"},
                                       "Done! (8 - Error; Access.Ctl file not usable)\n"}),
    [](const auto& info) { return std::string(info.param.what); });

// A bare -A keeps its meaning: Dunrel's delimited form; Pemsa has none.
TEST(AccessSwitch, AloneKeepsItsOldMeaning) {
    TempDir dir;
    DescriptionImage ext;
    V3User a{"Ann Able", 30};
    a.description_offset = ext.Add(0, "First text");
    ext.WriteTo(dir / "USER.EXT");
    WriteFileBytes(dir / "USER.BBS", V3File({a}));
    auto r = RunProgram(DUNRELP, {"-E", "-A", "-Fout.txt"}, dir.path());
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_EQ(ReadFileText(dir / "out.txt"), Crlf("\"00001\",\"Ann Able\",\"First text\"\n"));
    r = RunProgram(PEMSAP, {"-R0", "-A"}, dir.path());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("Done! (1 - Error; Bad command line)\n"), std::string::npos);
}

// ---- Pemsa ---------------------------------------------------------------------------

// The caller's description reaches the 460-byte user record and LASTUSER
// record; every other byte of both stays, the bytes past 240 included.
TEST(PemsaV3, StoresTheDescriptionInTheLongRecords) {
    TempDir dir;
    const Bytes users = V3File({{"Ann Able", 30}, {"Bob Brown", 35}});
    WriteFileBytes(dir / "user.bbs", users);
    const Bytes last(users.begin() + 460, users.end());
    WriteFileBytes(dir / "LASTUSER.BBS", last);
    WriteIndex(dir / "user.idx", users);
    const Bytes index = ReadFileBytes(dir / "user.idx");
    WriteFileText(dir / "note.txt", "Likes\tchess\r\nand go\r\n");
    const auto r = RunProgram(PEMSAP, {"-R1", "-Fnote.txt"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const Bytes ext = ReadFileBytes(dir / "USER.EXT");
    const std::string text = "Likes  chess and go ";
    ASSERT_EQ(ext.size(), 2 + 4 + text.size() + 1);
    EXPECT_EQ(std::string(ext.begin() + 6, ext.end() - 1), text);

    Bytes expected = users;
    WriteNumber(std::span(expected).subspan(460), FieldId::kDescriptionOffset, 2);
    EXPECT_EQ(ReadFileBytes(dir / "user.bbs"), expected);
    EXPECT_EQ(ReadFileBytes(dir / "LASTUSER.BBS"), Bytes(expected.begin() + 460, expected.end()));
    EXPECT_EQ(ReadFileBytes(dir / "user.idx"), index);
    EXPECT_EQ(NameIndexFaults(dir / "user.bbs", dir / "user.idx"), "");
}

}  // namespace
