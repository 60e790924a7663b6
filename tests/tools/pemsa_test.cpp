// pemsap run as a program: the text from a file or the creation note, the
// LASTUSER file of the task, rewriting in place or adding, USER.EXT created
// when missing, and every exit code.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"
#include "tool_fixture.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::RunProgram;
using testsupport::TempDir;
using testsupport::WriteFileText;
using toolstest::Bytes;
using toolstest::DescriptionImage;
using toolstest::Letters;
using toolstest::MakeUser;
using toolstest::ReadUsers;
using toolstest::WriteUsers;

// The tests run the Pemsa program on a small user base and check what it stored, printed and
// returned. PemsaFixture keeps in memory the state written before the run, and its Expect methods
// compare the files with it byte by byte. A test usually copies the fixture's DescriptionImage,
// adds the record it expects and takes the returned offset as the one that USER.BBS and the
// LASTUSER file must now hold. Changes to the fixture's members reach the disk only through Write,
// so they must come before it, and Write before Run.
const std::string kBanner = "Pemsa v1.01 - Adds a user description while the caller is on line\n\n";
const std::string kSyntax =
    "    Syntax:  Pemsa [-switch -switch ... ]\n\n"
    "\t -U<path>  Path to Maximus-CBCS User files\n"
    "\t -F<name>  Optional import file path & name\n"
    "\t -N        Task number, default is zero\n"
    "\t -R        User record number; zero based\n"
    "\t -D        Date format mm/dd/yy; default: dd/mm/yy\n"
    "\t -?        Program help screen\n\n";
// Runs that store nothing end with this line too, such as those for the help text, a blank input
// or a record number outside the file.
const std::string kDone = "Done! (0 - Normal Exit)\n";
// Holds the file name as given to -F, so the tests that compare with it must call their input
// "desc.txt". It is printed once the input is found; the runs that end with code 3, 4 or 7 do not
// show it.
const std::string kReading = "Reading input file \"desc.txt\"\n\n";

// Three users (lastread numbers 20 to 22), the task's LASTUSER record (a copy
// of user 1) and a USER.EXT holding one record of user 2.
struct PemsaFixture {
    TempDir dir;
    std::vector<UserRecord> users{MakeUser("Anna", 20), MakeUser("Bert", 21), MakeUser("Cleo", 22)};
    DescriptionImage ext;
    // Set this before calling Write to test another task. The file written under the earlier name
    // stays in the directory.
    std::string last_user_file = "LASTUSER.BBS";

    // With a capacity of 0 user 1 has no description yet; otherwise a record of that capacity
    // holds "old". Cleo's record is added first, and a test that builds its expected image afresh
    // must keep this order for the offsets to agree.
    explicit PemsaFixture(int user1_capacity = 0) {
        users[2].description_offset = ext.Add(22, "Cleo's text");
        if (user1_capacity != 0) users[1].description_offset = ext.Add(21, "old", user1_capacity);
        Write();
    }
    // Writes the three files from the current members. The constructor has already called it once,
    // so a test that changes members calls it again.
    void Write() {
        WriteUsers(dir / "USER.BBS", users);
        WriteUsers(dir / last_user_file, {users[1]});
        ext.WriteTo(dir / "USER.EXT");
    }
    // The program runs inside the temporary directory, so plain file names work and -U can be left
    // out.
    testsupport::ProgramResult Run(std::vector<std::string> args) const {
        return RunProgram(PEMSAP, args, dir.path());
    }
    // The files after user 1's description was stored at offset.
    void ExpectStored(const DescriptionImage& want_ext, std::int32_t offset) const {
        EXPECT_EQ(ReadFileBytes(dir / "USER.EXT"), want_ext.bytes());
        // Starting from the records before the run and changing one offset means that any other
        // altered byte, in user 1 or in a neighbour, fails the comparison. The LASTUSER file must
        // end up as an exact copy of user 1, so a test with a differing record there has to
        // compare for itself.
        std::vector<UserRecord> want = users;
        want[1].description_offset = offset;
        ExpectUsers(dir / "USER.BBS", want);
        ExpectUsers(dir / last_user_file, {want[1]});
    }
    void ExpectUnchanged() const {
        EXPECT_EQ(ReadFileBytes(dir / "USER.EXT"), ext.bytes());
        ExpectUsers(dir / "USER.BBS", users);
        ExpectUsers(dir / last_user_file, {users[1]});
    }
    static void ExpectUsers(const fs::path& file, const std::vector<UserRecord>& want) {
        // The records are compared as raw memory, which takes the layout of UserRecord to be that
        // of the file. The length counts as well, so an appended or lost record is noticed.
        Bytes expected(reinterpret_cast<const unsigned char*>(want.data()),
                       reinterpret_cast<const unsigned char*>(want.data() + want.size()));
        EXPECT_EQ(ReadFileBytes(file), expected) << file;
    }
};

// ---- The text from a file --------------------------------------------------------

struct TextCase {
    const char* what;
    std::string file;
    // The text after conversion, without its terminator.
    std::string stored;
};

class PemsaText : public ::testing::TestWithParam<TextCase> {};

TEST_P(PemsaText, StoredAsDescriptionOfUserAndLastUser) {
    const TextCase& c = GetParam();
    PemsaFixture f;
    WriteFileText(f.dir / "desc.txt", c.file);
    auto r = f.Run({"-R1", "-Fdesc.txt"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, kBanner + kReading + kDone);
    // The image is copied from the state before the run, and the new record goes to its end: user
    // 1 has no description, and the file holds no free record.
    DescriptionImage want = f.ext;
    const auto offset = want.Add(21, c.stored);
    f.ExpectStored(want, offset);
}

// Carriage returns vanish, a line feed becomes one blank and the tab in "a\tb" two. Other bytes,
// control codes included, pass unchanged. The limit of 165 applies to the converted text: after
// 164 letters just the first blank of a tab fits, and the Z behind it is lost.
INSTANTIATE_TEST_SUITE_P(
    Values, PemsaText,
    ::testing::Values(TextCase{"two lines", "abc\r\ndef\r\n", "abc def "},
                      TextCase{"tab and lone carriage return", "a\tb\rc\n", "a  bc "},
                      TextCase{"bytes kept as they are", "Caf\x82 \x1b\xb0", "Caf\x82 \x1b\xb0"},
                      TextCase{"200 characters", Letters(200), Letters(165)},
                      TextCase{"a tab at the limit", Letters(164) + "\tZ", Letters(164) + " "},
                      TextCase{"line feed as the 165th", Letters(164) + "\nZ", Letters(164) + " "}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Blank input is a normal run with the usual messages and code 0. No empty record is added, and
// the offset in both user files stays as it was.
TEST(Pemsa, BlankTextChangesNothing) {
    for (const char* text : {"", "  \r\n\t \n"}) {
        PemsaFixture f;
        WriteFileText(f.dir / "desc.txt", text);
        auto r = f.Run({"-R1", "-Fdesc.txt"});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, kBanner + kReading + kDone);
        f.ExpectUnchanged();
    }
}

// ---- The creation note -----------------------------------------------------------

std::string CalendarNow() {
    std::time_t now = std::time(nullptr);
    std::string text = std::ctime(&now);
    // ctime ends its text with a line feed, which the stored note does not have.
    text.pop_back();
    return text;
}

TEST(Pemsa, WithoutFileStoresTheCreationNote) {
    PemsaFixture f;
    // The clock may move on during the run, so the time is taken on both sides and the note may
    // match either.
    const std::string before = CalendarNow();
    // -D asks for month-first dates, but the note is expected in the calendar form all the same.
    auto r = f.Run({"-U" + f.dir.dir(), "-R1", "-D"});
    const std::string after = CalendarNow();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, kBanner + kDone);
    Bytes got = ReadFileBytes(f.dir / "USER.EXT");
    // Guards the range below: without at least one byte beyond the old content and the four-byte
    // head, its end would lie before its start.
    ASSERT_GT(got.size(), f.ext.bytes().size() + 4);
    // The new record is the last in the file. Its text starts after a head of four bytes and is
    // followed by one terminator byte, which is left out.
    const std::string stored(got.begin() + static_cast<long>(f.ext.bytes().size()) + 4,
                             got.end() - 1);
    EXPECT_TRUE(stored == "* Record Created: " + before || stored == "* Record Created: " + after)
        << stored;
    // weekday, month, day right-aligned in 2, hh:mm:ss, four-digit year
    EXPECT_EQ(stored.size(), std::string("* Record Created: Sun Jan  1 00:00:00 2024").size());
    DescriptionImage want = f.ext;
    // The image is passed by reference, so Add has already extended it when ExpectStored reads its
    // bytes. The text found is put back into an expected record, which checks the head and the
    // offset as well.
    f.ExpectStored(want, want.Add(21, stored));
}

// ---- Rewriting in place, adding, creating USER.EXT ---------------------------------------

TEST(Pemsa, DescriptionThatFitsIsRewrittenInPlaceAndLastUserStillGetsIt) {
    // The record has room for 40 bytes, so the eight characters of "new text" fit.
    PemsaFixture f(40);
    UserRecord on_line = f.users[1];
    on_line.description_offset = 0;  // the board's copy had none yet
    WriteUsers(f.dir / "LASTUSER.BBS", {on_line});
    WriteFileText(f.dir / "desc.txt", "new text");
    auto r = f.Run({"-R1", "-Fdesc.txt"});
    EXPECT_EQ(r.exit_code, 0);
    DescriptionImage want;
    want.Add(22, "Cleo's text");
    // The capacity stays 40 although the new text is shorter; shrinking it would break the chain
    // to any record behind it.
    const auto offset = want.Add(21, "new text", 40);
    // Makes sure that the image built afresh has its record where the fixture had it, so that the
    // next check really means a rewrite in place.
    ASSERT_EQ(offset, f.users[1].description_offset);
    f.ExpectStored(want, offset);
}

TEST(Pemsa, DescriptionTooSmallIsFreedAndTheTextAdded) {
    // Four bytes hold "old" but not the eleven characters of "longer text".
    PemsaFixture f(4);
    WriteFileText(f.dir / "desc.txt", "longer text");
    auto r = f.Run({"-R1", "-Fdesc.txt"});
    EXPECT_EQ(r.exit_code, 0);
    DescriptionImage want;
    want.Add(22, "Cleo's text");
    // The 8 marks the record as free. Owner, text and capacity are expected to stay, so the file
    // keeps its structure, and the new record follows at the end.
    want.Add(21, "old", 4, 8);
    f.ExpectStored(want, want.Add(21, "longer text"));
}

TEST(Pemsa, MissingUserExtIsCreated) {
    PemsaFixture f;
    fs::remove(f.dir / "USER.EXT");
    // Cleo's record goes away with USER.EXT, so her offset is cleared to keep the base consistent.
    f.users[2].description_offset = 0;
    f.Write();
    // Write has just created USER.EXT again from the image, so it has to be removed a second time.
    fs::remove(f.dir / "USER.EXT");
    WriteFileText(f.dir / "desc.txt", "Hello");
    auto r = f.Run({"-R1", "-Fdesc.txt"});
    EXPECT_EQ(r.exit_code, 0);
    DescriptionImage want;
    // The first record starts behind the two bytes of the signature, so the created file must
    // begin with them.
    ASSERT_EQ(want.Add(21, "Hello"), 2);
    f.ExpectStored(want, 2);
}

// A USER.EXT of a few hundred kilobytes: first records in use of up to the
// largest capacity, then tens of thousands of five-byte ones (free, too small), so
// that record heads fall across the boundaries the file may be read in; the
// cases shift them by a byte or more. The first free record that fits comes
// last; the text goes into it, or to the end of the file when there is none.
struct FreeRecordCase {
    int shift;  // capacity of the record before the small ones
    bool fitting;
};

class PemsaFreeRecord : public ::testing::TestWithParam<FreeRecordCase> {};

TEST_P(PemsaFreeRecord, FirstFreeRecordThatFitsDeepInALargeFile) {
    const FreeRecordCase& c = GetParam();
    PemsaFixture f;
    // These records are in use, so none may be taken however large it is. Every third has the
    // capacity 4095, the others between 2000 and 3999: 2131 for i = 1, 2262 for i = 2.
    for (int i = 0; f.ext.bytes().size() < 100000; ++i) {
        const int capacity = i % 3 == 0 ? 4095 : 2000 + (i * 131) % 2000;
        f.ext.Add(static_cast<std::uint16_t>(100 + i), Letters(capacity - 1), capacity);
    }
    // A free record of 1 to 5 bytes, too small for the 100 characters, moves all records behind
    // it.
    f.ext.Add(99, "", c.shift, 8);
    while (f.ext.bytes().size() < 300000) f.ext.Add(98, "", 1, 8);
    // Copied before the two images part. From here on both must receive records of equal capacity,
    // or the later offsets would no longer agree.
    DescriptionImage want = f.ext;
    std::int32_t offset = 0;
    if (c.fitting) {
        f.ext.Add(30, "free and large enough", 120, 8);
        // The free record passes from owner 30 to user 21 but keeps its capacity of 120, although
        // the text needs less.
        offset = want.Add(21, Letters(100), 120);
        f.ext.Add(31, "free and large enough, but later", 150, 8);
        // This one would fit too, yet must stay free and unchanged, because the search ends at the
        // first that fits.
        want.Add(31, "free and large enough, but later", 150, 8);
    } else {
        offset = want.Add(21, Letters(100));
    }
    f.Write();
    WriteFileText(f.dir / "desc.txt", Letters(100));
    auto r = f.Run({"-R1", "-Fdesc.txt"});
    EXPECT_EQ(r.exit_code, 0);
    f.ExpectStored(want, offset);
}

// The small records are five bytes long, a head of four and one of text. Shifts of 1 to 5
// therefore place a fixed read boundary at each of the five positions within such a record. The
// last case has no fitting record and checks the addition at the end.
INSTANTIATE_TEST_SUITE_P(Files, PemsaFreeRecord,
                         ::testing::Values(FreeRecordCase{1, true}, FreeRecordCase{2, true},
                                           FreeRecordCase{3, true}, FreeRecordCase{4, true},
                                           FreeRecordCase{5, true}, FreeRecordCase{1, false}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// ---- The task's LASTUSER file ------------------------------------------------------------

struct TaskCase {
    std::vector<std::string> args;
    std::string file;  // as it is named on disk
};

class PemsaTask : public ::testing::TestWithParam<TaskCase> {};

TEST_P(PemsaTask, LastUserFileOfTheTask) {
    const TaskCase& c = GetParam();
    PemsaFixture f;
    f.last_user_file = c.file;
    // The constructor wrote LASTUSER.BBS for user 1; this call adds the file under the task's own
    // name.
    f.Write();
    // For a task other than 0, LASTUSER.BBS gets Anna's record instead, and the last check shows
    // that the program left it alone.
    const bool decoy = c.file != "LASTUSER.BBS";
    if (decoy) WriteUsers(f.dir / "LASTUSER.BBS", {f.users[0]});
    WriteFileText(f.dir / "desc.txt", "Hi");
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-R1", "-Fdesc.txt"});
    auto r = f.Run(args);
    EXPECT_EQ(r.exit_code, 0);
    DescriptionImage want = f.ext;
    f.ExpectStored(want, want.Add(21, "Hi"));
    if (decoy) PemsaFixture::ExpectUsers(f.dir / "LASTUSER.BBS", {f.users[0]});
}

// The task number is given in decimal but appears in the file name in hexadecimal with at least
// two digits: 1 gives 01, 26 gives 1A and 4096 gives 1000. Task 0 uses LASTUSER.BBS. The file for
// 255 has lower-case letters and that for 26 an upper-case one, so the name is matched ignoring
// case.
INSTANTIATE_TEST_SUITE_P(
    Values, PemsaTask,
    ::testing::Values(TaskCase{{}, "LASTUSER.BBS"}, TaskCase{{"-N0"}, "LASTUSER.BBS"},
                      TaskCase{{"-N1"}, "LASTUS01.BBS"}, TaskCase{{"/n26"}, "LASTUS1A.BBS"},
                      TaskCase{{"-N255"}, "LASTUSff.BBS"}, TaskCase{{"-N4096"}, "LASTUS1000.BBS"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// The LASTUSER record takes the offset only while it holds the user written:
// the same name (ignoring case) and the same lastread number. A record of
// another caller, who came on line on the task since, is left as it was.
struct OnLineCase {
    const char* what;
    const char* name;
    std::uint16_t lastread_number;
    bool same_user;
};

class PemsaOnLine : public ::testing::TestWithParam<OnLineCase> {};

TEST_P(PemsaOnLine, LastUserRecordUpdatedOnlyForTheSameUser) {
    const OnLineCase& c = GetParam();
    PemsaFixture f;
    UserRecord on_line = f.users[1];
    SetField(on_line.name, c.name);
    on_line.lastread_number = c.lastread_number;
    on_line.calls = 7;  // the board's copy differs from USER.BBS in other fields
    WriteUsers(f.dir / "LASTUSER.BBS", {on_line});
    WriteFileText(f.dir / "desc.txt", "Hi");
    auto r = f.Run({"-R1", "-Fdesc.txt"});
    EXPECT_EQ(r.exit_code, 0) << c.what;
    DescriptionImage want = f.ext;
    const auto offset = want.Add(21, "Hi");
    // The description is stored for user 1 in USER.EXT and USER.BBS whoever is on line; only the
    // LASTUSER record depends on the comparison.
    EXPECT_EQ(ReadFileBytes(f.dir / "USER.EXT"), want.bytes()) << c.what;
    std::vector<UserRecord> users = f.users;
    users[1].description_offset = offset;
    PemsaFixture::ExpectUsers(f.dir / "USER.BBS", users);
    // For the same user just the offset changes. The differing call count must survive, so copying
    // the whole record from USER.BBS would fail here.
    if (c.same_user) on_line.description_offset = offset;
    PemsaFixture::ExpectUsers(f.dir / "LASTUSER.BBS", {on_line});
}

// "Berta" begins with "Bert", so comparing only the first characters would wrongly accept her.
INSTANTIATE_TEST_SUITE_P(
    Values, PemsaOnLine,
    ::testing::Values(OnLineCase{"the same user", "Bert", 21, true},
                      OnLineCase{"the same user, the name in other case", "bERT", 21, true},
                      OnLineCase{"another user", "Anna", 20, false},
                      OnLineCase{"the same name, another lastread number", "Bert", 20, false},
                      OnLineCase{"another name, the same lastread number", "Berta", 21, false}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// ---- Exit codes ------------------------------------------------------------------------

struct ExitCase {
    const char* what;
    std::vector<std::string> args;
    const char* remove;  // a fixture file taken away first, or null
    int code;
    std::string after_banner;
};

class PemsaExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(PemsaExit, CodeStatusLineAndNothingStored) {
    const ExitCase& c = GetParam();
    PemsaFixture f;
    WriteFileText(f.dir / "desc.txt", "Some text");
    if (c.remove != nullptr) fs::remove(f.dir / c.remove);
    auto r = f.Run(c.args);
    EXPECT_EQ(r.exit_code, c.code) << c.what;
    EXPECT_EQ(r.out, kBanner + c.after_banner) << c.what;
    // With a file taken away the comparison with the full set would fail, so those cases check the
    // code and the output only.
    if (c.remove == nullptr) f.ExpectUnchanged();
}

// The status lines show the order of the checks: a missing record number or user file ends the run
// before the input is read, while a number outside the file is noticed after it. The fixture has
// records 0 to 2, so 3 is the first beyond; it and -5 end with code 0 and store nothing.
INSTANTIATE_TEST_SUITE_P(
    Values, PemsaExit,
    ::testing::Values(
        ExitCase{"no arguments", {}, nullptr, 0, kSyntax + kDone},
        ExitCase{"help", {"-R1", "-?"}, nullptr, 0, kSyntax + kDone},
        ExitCase{"unknown letter",
                 {"-R1", "-Q"},
                 nullptr,
                 1,
                 kSyntax + "Done! (1 - Error; Bad command line)\n"},
        ExitCase{"not a switch",
                 {"desc.txt"},
                 nullptr,
                 1,
                 kSyntax + "Done! (1 - Error; Bad command line)\n"},
        ExitCase{
            "only a directory", {"-U."}, nullptr, 6, "Done! (6 - Error; Missing record number)\n"},
        ExitCase{"no user file",
                 {"-R1", "-Fdesc.txt"},
                 "USER.BBS",
                 3,
                 "Done! (3 - Error; User.Bbs file not found)\n"},
        ExitCase{"no LASTUSER file",
                 {"-R1", "-Fdesc.txt"},
                 "LASTUSER.BBS",
                 4,
                 "Done! (4 - Error; Lastuser file not found)\n"},
        ExitCase{"no input file",
                 {"-R1", "-Fnone.txt"},
                 nullptr,
                 7,
                 "Done! (7 - Error; Input file not found)\n"},
        ExitCase{"record beyond the file", {"-R3", "-Fdesc.txt"}, nullptr, 0, kReading + kDone},
        ExitCase{"negative record", {"-R-5", "-Fdesc.txt"}, nullptr, 0, kReading + kDone}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// A mistyped -U: whatever of the user files is missing there, the run ends
// with its code and creates nothing, not even USER.EXT.
struct WrongDirectoryCase {
    const char* what;
    // The files put in place before the run, with one user in each. USER.EXT is in none of the
    // cases, so its creation would show up in the listing.
    std::vector<const char*> present;
    int code;
    std::string status;
};

class PemsaWrongDirectory : public ::testing::TestWithParam<WrongDirectoryCase> {};

TEST_P(PemsaWrongDirectory, LeavesTheDirectoryAsItWas) {
    const WrongDirectoryCase& c = GetParam();
    TempDir dir;
    for (const char* name : c.present) WriteUsers(dir / name, {MakeUser("Anna", 20)});
    WriteFileText(dir / "desc.txt", "Some text");
    auto r = RunProgram(PEMSAP, {"-R0", "-Fdesc.txt"}, dir.path());
    EXPECT_EQ(r.exit_code, c.code) << c.what;
    EXPECT_EQ(r.out, kBanner + c.status) << c.what;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    // The order in which a directory is listed is not specified, so both lists are sorted before
    // they are compared.
    std::sort(names.begin(), names.end());
    std::vector<std::string> want(c.present.begin(), c.present.end());
    want.push_back("desc.txt");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names, want) << c.what;
}

// When both user files are missing, USER.BBS is reported first, with code 3.
INSTANTIATE_TEST_SUITE_P(
    Values, PemsaWrongDirectory,
    ::testing::Values(
        WrongDirectoryCase{"nothing there", {}, 3, "Done! (3 - Error; User.Bbs file not found)\n"},
        WrongDirectoryCase{"only a LASTUSER file",
                           {"LASTUSER.BBS"},
                           3,
                           "Done! (3 - Error; User.Bbs file not found)\n"},
        WrongDirectoryCase{
            "no LASTUSER file", {"USER.BBS"}, 4, "Done! (4 - Error; Lastuser file not found)\n"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(Pemsa, DirectoryThatDoesNotExistIsNotCreated) {
    TempDir dir;
    auto r = RunProgram(PEMSAP, {"-Umissing", "-R0"}, dir.path());
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.out, kBanner + "Done! (3 - Error; User.Bbs file not found)\n");
    // An empty directory shows that neither "missing" nor a file was created on the way to the
    // error.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(Pemsa, UserExtThatExistsButCannotBeOpenedEndsWithCodeTwo) {
    PemsaFixture f;
    fs::remove(f.dir / "USER.EXT");
    // A directory under this name exists but cannot be opened as a file, which tells this case
    // from a missing USER.EXT that the program would create. The file has to be removed first to
    // free the name.
    fs::create_directory(f.dir / "USER.EXT");
    auto r = f.Run({"-R1"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, kBanner + "Done! (2 - Error; Accessing User.Ext)\n");
    // Only USER.BBS is compared, since ExpectUnchanged would try to read USER.EXT as a file.
    PemsaFixture::ExpectUsers(f.dir / "USER.BBS", f.users);
}

}  // namespace
