// The three tools run on damaged user bases: description pointers into other
// users' texts, user files of odd record lengths, truncated or oversized, and
// USER.EXT files whose records run past the end, user files whose records
// disagree in version. Nothing another user owns may be overwritten, and
// every run ends with its exit code for the case.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"
#include "tool_fixture.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::RunProgram;
using testsupport::TempDir;
using testsupport::WriteFileBytes;
using testsupport::WriteFileText;
using toolstest::Bytes;
using toolstest::DescriptionImage;
using toolstest::MakeUser;
using toolstest::ReadUsers;
using toolstest::WriteUsers;

// Anna (lastread 20) holds a damaged offset; Bert (21) owns "Bert's own text".
struct SharedPointerBase {
    TempDir dir;
    std::vector<UserRecord> users{MakeUser("Anna", 20), MakeUser("Bert", 21)};
    DescriptionImage ext;
    std::int32_t bert_offset = ext.Add(21, "Bert's own text");

    explicit SharedPointerBase(std::int32_t anna_offset) {
        users[0].description_offset = anna_offset;
        users[1].description_offset = bert_offset;
        WriteUsers(dir / "USER.BBS", users);
        WriteUsers(dir / "LASTUSER.BBS", {users[0]});
        ext.WriteTo(dir / "USER.EXT");
    }
};

class DamagedPointer : public ::testing::TestWithParam<std::int32_t> {};

}  // namespace

TEST_P(DamagedPointer, PemsaAddsTheTextAndLeavesTheOtherUsersRecord) {
    SharedPointerBase base(GetParam());
    WriteFileText(base.dir / "desc.txt", "Anna");
    auto r = RunProgram(PEMSAP, {"-R0", "-Fdesc.txt"}, base.dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    DescriptionImage want = base.ext;
    const std::int32_t anna = want.Add(20, "Anna");
    EXPECT_EQ(ReadFileBytes(base.dir / "USER.EXT"), want.bytes());
    EXPECT_EQ(ReadUsers(base.dir / "USER.BBS")[0].description_offset, anna);
    EXPECT_EQ(ReadUsers(base.dir / "LASTUSER.BBS")[0].description_offset, anna);
}

TEST_P(DamagedPointer, DunrelImportKeepsTheOtherUsersDescription) {
    // The fixed form: the name padded to 35 columns, then the description.
    const std::string named = "00001 Anna" + std::string(31, ' ');
    for (const std::string& line : {named + "\r\n", named + " New text\r\n"}) {
        SharedPointerBase base(GetParam());
        WriteFileText(base.dir / "in.txt", line);
        auto r = RunProgram(DUNRELP, {"-I", "-Fin.txt"}, base.dir.path());
        EXPECT_EQ(r.exit_code, 0) << r.out;
        // After the rebuild Bert's text is still his.
        const auto users = ReadUsers(base.dir / "USER.BBS");
        DescriptionImage want;
        const bool anna_described = line.find("New") != std::string::npos;
        if (anna_described)
            EXPECT_EQ(users[0].description_offset, want.Add(20, "New text"));
        else
            EXPECT_EQ(users[0].description_offset, 0);
        EXPECT_EQ(users[1].description_offset, want.Add(21, "Bert's own text")) << line;
        EXPECT_EQ(ReadFileBytes(base.dir / "USER.EXT"), want.bytes()) << line;
    }
}

// Bert's record starts at offset 2: Anna's offset points at it, into its
// head, into its text, past the end of the file, or below the first record.
INSTANTIATE_TEST_SUITE_P(Offsets, DamagedPointer, ::testing::Values(2, 3, 9, 5000, -7, 1));

namespace {

struct DamagedBase {
    const char* what;
    Bytes user_file;
    Bytes ext;
    int dunrel_code;
};

Bytes UserFileOf(int length_code, int record_length, int records) {
    UserRecord user = MakeUser("", 0);
    std::memset(user.name, 'N', sizeof user.name);  // no terminator anywhere in the field
    user.length_code = static_cast<std::uint8_t>(length_code);
    user.description_offset = 2;
    Bytes one(static_cast<std::size_t>(record_length), 0);
    std::memcpy(one.data(), &user, std::min<std::size_t>(one.size(), sizeof user));
    Bytes file;
    for (int i = 0; i < records; ++i) file.insert(file.end(), one.begin(), one.end());
    return file;
}

Bytes ExtWithCapacity(int capacity, std::size_t keep) {
    DescriptionImage image;
    image.Add(0, std::string(static_cast<std::size_t>(capacity), 'd'), capacity);
    Bytes bytes = image.bytes();
    bytes.resize(std::min(bytes.size(), keep));
    return bytes;
}

class DamagedBaseRun : public ::testing::TestWithParam<DamagedBase> {};

}  // namespace

// Kolvin leaves the files alone and Pemsa ends normally on each damaged base;
// Dunrel ends with its code and, on a failure, changes nothing.
TEST_P(DamagedBaseRun, EveryToolEndsWithItsCode) {
    const DamagedBase& c = GetParam();
    TempDir dir;
    WriteFileBytes(dir / "USER.BBS", c.user_file);
    WriteFileBytes(dir / "LASTUSER.BBS", c.user_file);
    WriteFileBytes(dir / "USER.EXT", c.ext);

    for (const char* form : {"-P60", "-A"}) {
        auto k = RunProgram(KOLVINP, {"-U" + dir.dir(), form, "-R" + dir.dir() + "K.TXT"});
        EXPECT_EQ(k.exit_code, 0) << form;
    }
    EXPECT_EQ(ReadFileBytes(dir / "USER.BBS"), c.user_file);

    auto d = RunProgram(DUNRELP, {"-U" + dir.dir(), "-E", "-F" + dir.dir() + "E.TXT"});
    EXPECT_EQ(d.exit_code, c.dunrel_code) << d.out;
    if (c.dunrel_code != 0) {
        EXPECT_EQ(ReadFileBytes(dir / "USER.BBS"), c.user_file);
        EXPECT_EQ(ReadFileBytes(dir / "USER.EXT"), c.ext);
    }
    auto p = RunProgram(PEMSAP, {"-U" + dir.dir(), "-R0"});
    EXPECT_EQ(p.exit_code, 0) << p.out;
}

INSTANTIATE_TEST_SUITE_P(
    Bases, DamagedBaseRun,
    ::testing::Values(
        DamagedBase{"RecordsOf5100Bytes", UserFileOf(255, 5100, 3), ExtWithCapacity(10, 99), 0},
        DamagedBase{"RecordsOf20Bytes", UserFileOf(1, 20, 30), ExtWithCapacity(10, 99), 0},
        DamagedBase{"FileOf239Bytes", Bytes(239, 0x41), ExtWithCapacity(10, 99), 0},
        DamagedBase{"TruncatedLastRecord",
                    [] {
                        Bytes b = UserFileOf(12, 240, 3);
                        b.resize(b.size() - 100);
                        return b;
                    }(),
                    ExtWithCapacity(10, 99), 0},
        DamagedBase{"TextRunningPastTheEnd", UserFileOf(12, 240, 2), ExtWithCapacity(4095, 300), 0},
        DamagedBase{"TextOf4095WithoutTerminator", UserFileOf(12, 240, 2),
                    ExtWithCapacity(4095, 5000), 0},
        DamagedBase{"WrongSignature", UserFileOf(12, 240, 2), toolstest::ToBytes("XY"), 0},
        DamagedBase{"MoreRecordsThanTheIndex", UserFileOf(12, 240, 16390), ExtWithCapacity(10, 99),
                    5}),
    [](const auto& info) { return std::string(info.param.what); });

// A user file whose records disagree in version, wherever the odd record
// stands: each tool refuses it before it reads or writes anything, names the
// record on standard error and ends with its code for an unusable user file.
// Kolvin keeps the report it wrote last.
TEST(RecordsOfTwoVersions, EveryToolRefusesTheFileNamingTheRecord) {
    struct Case {
        const char* what;
        int length_code, record_length;
        int odd_record;
        std::uint8_t odd_code;
    };
    const Case cases[] = {
        {"a version 3 record inside a version 2 file", 12, 240, 2, 23},
        {"a version 2 record inside a version 3 file", 23, 460, 1, 12},
        {"a 180-byte record's byte second of three", 12, 240, 1, 0},
        {"the last record", 23, 460, 4, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Bytes users = UserFileOf(c.length_code, c.record_length, 5);
        users[static_cast<std::size_t>(c.odd_record * c.record_length) +
              offsetof(UserRecord, length_code)] = c.odd_code;
        const Bytes ext = ExtWithCapacity(10, 99);
        WriteFileBytes(dir / "USER.BBS", users);
        WriteFileBytes(dir / "LASTUSER.BBS", Bytes(users.begin(), users.begin() + c.record_length));
        WriteFileBytes(dir / "USER.EXT", ext);
        WriteFileText(dir / "K.TXT", "the last report");
        WriteFileText(dir / "in.txt", "00001 Anna" + std::string(31, ' ') + " New text\r\n");
        const std::string said = dir.dir() + "USER.BBS: record " +
                                 std::to_string(c.odd_record + 1) +
                                 " is of another version than the first record; the file is not "
                                 "used\n";
        const std::string u = "-U" + dir.dir();
        const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
            {KOLVINP, {u, "-R" + dir.dir() + "K.TXT"}},
            {KOLVINP, {u, "-A", "-R" + dir.dir() + "K.TXT"}},
            {DUNRELP, {u, "-E", "-F" + dir.dir() + "E.TXT"}},
            {DUNRELP, {u, "-I", "-F" + dir.dir() + "in.txt"}},
            {DUNRELP, {u}},
            {PEMSAP, {u, "-R0"}},
            {PEMSAP, {u, "-R" + std::to_string(c.odd_record)}},
        };
        for (const auto& [program, args] : runs) {
            const auto r = RunProgram(program, args);
            EXPECT_EQ(r.exit_code, 3) << program << " " << args.back() << "\n" << r.out;
            EXPECT_EQ(r.err, said) << program << " " << args.back();
        }
        EXPECT_EQ(ReadFileBytes(dir / "USER.BBS"), users);
        EXPECT_EQ(ReadFileBytes(dir / "USER.EXT"), ext);
        EXPECT_EQ(testsupport::ReadFileText(dir / "K.TXT"), "the last report");
        EXPECT_FALSE(std::filesystem::exists(dir / "E.TXT"));
    }
}

// A -U directory with a name longer than the system allows cannot be there:
// each tool ends with its code for a missing file instead of being aborted.
TEST(HostilePaths, DirectoryNameTooLongEndsWithTheCodeOfAMissingFile) {
    const std::string dir = "-U" + std::string(300, 'a') + "/";
    EXPECT_EQ(RunProgram(KOLVINP, {dir}).exit_code, 3);
    EXPECT_EQ(RunProgram(DUNRELP, {dir}).exit_code, 2);
    // USER.EXT or USER.BBS, whichever Pemsa looks for first.
    const int pemsa = RunProgram(PEMSAP, {dir, "-R0"}).exit_code;
    EXPECT_TRUE(pemsa == 2 || pemsa == 3) << pemsa;
}
