// tarvoq on a version 3 base with the board's name index: an applied UPDATE
// of names and aliases and an INSERT leave an index the board can use, with
// every entry of an unchanged record kept as it was; a preview writes none.
#include "support/board_lookup.h"
#include "tarvoq_fixture.h"

namespace tarvoqtest {
namespace {

using testsupport::NameIndexFaults;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

class TarvoqIndex : public TarvoqTest {
  protected:
    void SetUp() override {
        auto users = testsupport::V3UserFile(4);
        WriteFileBytes(dir / "USER.BBS", users);
        auto index = ReadFileBytes(dir / "USER.BBS");  // any bytes: replaced below
        index.clear();
        for (int i = 0; i < 4; ++i) {
            const std::uint32_t name = testsupport::ReferenceBoardHash("Name " + std::to_string(i));
            const std::uint32_t alias =
                i == 2 ? 0x01020304u
                       : testsupport::ReferenceBoardHash("Alias " + std::to_string(i));
            const auto* n = reinterpret_cast<const unsigned char*>(&name);
            const auto* a = reinterpret_cast<const unsigned char*>(&alias);
            index.insert(index.end(), n, n + 4);
            index.insert(index.end(), a, a + 4);
        }
        WriteFileBytes(dir / "USER.IDX", index);
    }
    std::string Faults(const std::vector<int>& foreign = {}) const {
        return NameIndexFaults(dir / "USER.BBS", dir / "USER.IDX", foreign);
    }
};

TEST_F(TarvoqIndex, AnUpdateOfNamesAndAliasesRewritesTheirEntries) {
    const auto before = ReadFileBytes(dir / "USER.IDX");
    auto r = Run({"UPDATE users SET name = 'Renamed One' WHERE record = 1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(dir / "USER.IDX"), before) << "a preview writes nothing";
    r = Run({"--apply",
             "UPDATE users SET name = 'Renamed One' WHERE record = 1;"
             "UPDATE users SET alias = 'New Alias' WHERE record = 3"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto index = ReadFileBytes(dir / "USER.IDX");
    ASSERT_EQ(index.size(), before.size());
    // Record 2's planted alias word is untouched.
    EXPECT_TRUE(std::equal(index.begin() + 16, index.begin() + 24, before.begin() + 16));
    EXPECT_EQ(Faults({2}), "");
}

TEST_F(TarvoqIndex, AnInsertAppendsItsEntry) {
    auto r = Run({"--apply", "INSERT INTO users (name, alias) VALUES ('Newcomer', 'Nova')"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(dir / "USER.IDX").size(), 5u * 8);
    EXPECT_EQ(Faults({2}), "");
}

// An index whose length is not 8 bytes per record is not trusted: the first
// write of an applied run writes it whole by the rule (the planted alias
// word of record 2 included), whatever was wrong with it.
TEST_F(TarvoqIndex, AnIndexOfAnotherLengthIsWrittenWholeByTheRule) {
    const auto right = ReadFileBytes(dir / "USER.IDX");
    for (const std::size_t bytes : {3u * 8, 5u * 8, 4u * 8 + 3, 0u}) {
        SCOPED_TRACE(bytes);
        auto index = right;
        index.resize(bytes, 0x55);
        WriteFileBytes(dir / "USER.IDX", index);
        const auto r = Run({"--apply", "UPDATE users SET calls = calls + 1 WHERE record = 1"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(ReadFileBytes(dir / "USER.IDX").size(), 4u * 8);
        EXPECT_EQ(Faults(), "");
    }
}

// The pack rewrites the index, so its preview lists it in the user file's case.
TEST_F(TarvoqIndex, ThePacksFilesIncludeTheIndex) {
    auto r = Run({"--apply", "UPDATE users SET deleted = 1 WHERE record = 3"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = Run({"--format", "csv", "--no-header",
             "SELECT path FROM pack_files_preview() WHERE file = 'name index'"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, (dir / "USER.IDX").string() + "\r\n");
}

// --access names the classes: a missing or malformed file is an error naming
// the path or the line; a good one names the levels.
TEST_F(TarvoqIndex, AccessNamesTheClasses) {
    const std::string text = "Access Anyone\nLevel 0\nKey A\nEnd Access\n";
    WriteFileBytes(dir / "classes.ctl", std::vector<unsigned char>(text.begin(), text.end()));
    auto r = Run({"--access", (dir / "classes.ctl").string(), "--format", "csv", "--no-header",
                  "SELECT level_name FROM users WHERE record = 1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "Anyone\r\n");
    r = Run({"--access", (dir / "none.ctl").string(), "SELECT 1"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find((dir / "none.ctl").string()), std::string::npos) << r.err;
    const std::string bad = "Access\nLevel 5\nEnd Access\n";
    WriteFileBytes(dir / "bad.ctl", std::vector<unsigned char>(bad.begin(), bad.end()));
    r = Run({"--access", (dir / "bad.ctl").string(), "SELECT 1"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("line 1: a class without a name"), std::string::npos) << r.err;
    const std::string twice = "Access A\nLevel 5\nEnd Access\n\nAccess B\nLevel 5\nEnd Access\n";
    WriteFileBytes(dir / "twice.ctl", std::vector<unsigned char>(twice.begin(), twice.end()));
    r = Run({"--access", (dir / "twice.ctl").string(), "SELECT 1"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("line 5: two classes of level 5 (A and B)"), std::string::npos) << r.err;
}

// A version 2 record inside the version 3 file: every run, a question or
// an applied change, is refused as a base that cannot be opened, naming the
// record; nothing is written.
TEST_F(TarvoqIndex, RecordsOfTwoVersionsAreRefusedNamingTheRecord) {
    auto users = ReadFileBytes(dir / "USER.BBS");
    users[460 + offsetof(UserRecord, length_code)] = 12;
    WriteFileBytes(dir / "USER.BBS", users);
    const auto index = ReadFileBytes(dir / "USER.IDX");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"SELECT count(*) FROM users"},
             {"--apply", "UPDATE users SET name = 'Renamed' WHERE record = 0"}}) {
        const auto r = Run(args);
        EXPECT_EQ(r.exit_code, 2) << args.back();
        EXPECT_EQ(r.err, "tarvoq: " + (dir / "USER.BBS").string() +
                             ": record 2 is of another version than the first record; the file "
                             "is not used\n");
    }
    EXPECT_EQ(ReadFileBytes(dir / "USER.BBS"), users);
    EXPECT_EQ(ReadFileBytes(dir / "USER.IDX"), index);
}

}  // namespace
}  // namespace tarvoqtest
