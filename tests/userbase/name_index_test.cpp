// The board's name index: its hash against values measured with the board and
// against the tests' own reading of the rule, the index's name, and the
// record layer keeping it in step with writes, appends and run changes.
#include "userbase/name_index.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/board_lookup.h"
#include "support/temp_dir.h"
#include "userbase/record_file.h"

using testsupport::NameIndexFaults;
using testsupport::ReadFileBytes;
using testsupport::ReferenceBoardHash;
using testsupport::TempDir;
using testsupport::V3Record;
using testsupport::V3UserFile;
using testsupport::WriteFileBytes;

namespace {

std::uint32_t Hash(std::string_view text) {
    return BoardNameHash(
        std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
}

std::vector<unsigned char> Entry(std::uint32_t name, std::uint32_t alias) {
    std::vector<unsigned char> bytes(8);
    std::memcpy(bytes.data(), &name, 4);
    std::memcpy(bytes.data() + 4, &alias, 4);
    return bytes;
}

std::vector<unsigned char> Slice(const std::vector<unsigned char>& bytes, std::size_t at,
                                 std::size_t size) {
    return {bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + size)};
}

// The index the rule gives a user file, with one entry replaced by a planted
// one that no name hashes to (as a board built for another system may write).
std::vector<unsigned char> IndexOf(const std::vector<unsigned char>& users, int planted = -1) {
    std::vector<unsigned char> index;
    for (std::size_t at = 0; at + 460 <= users.size(); at += 460) {
        const char* r = reinterpret_cast<const char*>(users.data() + at);
        auto e = Entry(ReferenceBoardHash(std::string(r, strnlen(r, 36))),
                       ReferenceBoardHash(std::string(r + 72, strnlen(r + 72, 21))));
        if (static_cast<int>(at / 460) == planted) e = Entry(0x11223344, 0x55667788);
        index.insert(index.end(), e.begin(), e.end());
    }
    return index;
}

}  // namespace

TEST(NameIndexHash, MeasuredValuesOfTheBoard) {
    const struct {
        std::string text;
        std::uint32_t hash;
    } cases[] = {
        {"John Smith", 0x708045F8},
        {"JOHN SMITH", 0x708045F8},
        {"Sysop", 0x007B0A60},
        {"An Unusually Long Name Of 35 Chars", 0x777DEBF3},
        {"\x8F\x6B\x65\x20\xA5\xA3\xA4\x65\x7A", 0x17AFDEDA},
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Hash(c.text), c.hash);
        EXPECT_EQ(ReferenceBoardHash(c.text), c.hash);
    }
}

TEST(NameIndexHash, AgreesWithTheRuleOnHighBytesCaseAndLongNames) {
    const std::string cases[] = {
        "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F",
        "\xFF\xFE\xFD\xFC\xFB\xFA",
        "\xE1\xE2\xE3 \x9A\x99\x8E Zebra",
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
        "abcdefghijklmnopqrstuvwxyz",
        "[\\]^_`@ {|}~",  // just outside the letters: never folded
        "Mary-Jane O'Connor-Smythe the 3rd",
        "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB"
        "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB",
        "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ",
        "x",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Hash(text), ReferenceBoardHash(text));
    }
    // Folding changes the upper-case letters only.
    EXPECT_EQ(Hash("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), Hash("abcdefghijklmnopqrstuvwxyz"));
    EXPECT_NE(Hash("\x8E"), Hash("\x84"));  // CP437 A and a umlaut stay apart
    EXPECT_NE(Hash("@"), Hash("`"));
}

TEST(NameIndexHash, AFieldEndsAtItsZeroOrItsWidth) {
    const unsigned char zero_inside[] = {'S', 'y', 's', 'o', 'p', 0, 'X', 'Y'};
    EXPECT_EQ(BoardNameHash(zero_inside), Hash("Sysop"));
    const std::string full(36, 'q');  // a name filling its field, no zero
    const auto r = V3Record("");
    std::vector<unsigned char> record(r);
    std::memcpy(record.data(), full.data(), 36);
    record[36] = 'Z';  // the city that follows is not part of the name
    EXPECT_EQ(NameIndexEntryOf(record).name_hash, ReferenceBoardHash(full));
}

TEST(NameIndexPath, FollowsTheUserFilesLetterCase) {
    const struct {
        std::string user, index;
    } cases[] = {
        {"/bbs/USER.BBS", "/bbs/USER.IDX"}, {"/bbs/user.bbs", "/bbs/user.idx"},
        {"/bbs/User.bbs", "/bbs/User.idx"}, {"/bbs/user.BBS", "/bbs/user.IDX"},
        {"/bbs/User.Bbs", "/bbs/User.Idx"}, {"/bbs/users", "/bbs/users.idx"},
        {"/b.b/USERS", "/b.b/USERS.IDX"},   {"/bbs/user.b", "/bbs/user.idx"},
    };
    for (const auto& c : cases) EXPECT_EQ(NameIndexPath(c.user), c.index) << c.user;
}

TEST(NameIndexPath, AnExistingIndexIsFoundIgnoringCase) {
    TempDir dir;
    WriteFileBytes(dir / "USER.IDX", {});
    EXPECT_EQ(NameIndexPath((dir / "user.bbs").string()), (dir / "USER.IDX").string());
    EXPECT_TRUE(BaseHasNameIndex((dir / "user.bbs").string(), 240));
    EXPECT_FALSE(BaseHasNameIndex((dir / "OTHER.BBS").string(), 240));
    EXPECT_TRUE(BaseHasNameIndex((dir / "OTHER.BBS").string(), 460));
}

TEST(NameIndexFile, ReplacedWholeAndReadBack) {
    TempDir dir;
    WriteFileBytes(dir / "USER.BBS", V3UserFile(2));
    const std::vector<NameIndexEntry> entries = {{1, 2}, {0x7FFFFFFF, 0}};
    ASSERT_EQ(WriteNameIndexFile((dir / "USER.IDX").string(), entries, (dir / "USER.BBS").string()),
              1);
    EXPECT_FALSE(std::filesystem::exists(dir / "USER.IDX.$$$"));
    std::vector<NameIndexEntry> back;
    ASSERT_EQ(ReadNameIndex((dir / "USER.IDX").string(), back), 1);
    EXPECT_EQ(back, entries);
    // A length that is not a whole number of entries is not read.
    auto bytes = ReadFileBytes(dir / "USER.IDX");
    bytes.push_back(0);
    WriteFileBytes(dir / "USER.IDX", bytes);
    EXPECT_EQ(ReadNameIndex((dir / "USER.IDX").string(), back), 0);
    EXPECT_EQ(RemoveNameIndex((dir / "USER.IDX").string()), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "USER.IDX"));
    EXPECT_EQ(RemoveNameIndex((dir / "USER.IDX").string()), 1);  // nothing left to remove
}

namespace {

// A version 3 base of five users opened in the record layer's user slot.
struct IndexedBase : ::testing::Test {
    TempDir dir;
    RecordFileTable files;
    std::string user_name = "USER.BBS";
    std::string index_name = "USER.IDX";

    void Open(const std::vector<unsigned char>& users) {
        WriteFileBytes(dir / user_name, users);
        ASSERT_EQ(files.DefineRecordFile(kNameIndexSlot, dir.dir(), user_name, true), 1);
        ASSERT_EQ(files.OpenRecordFile(kNameIndexSlot, 2, 0), 1);
        ASSERT_EQ(files.ReadHeader(kNameIndexSlot), 1);
    }
    std::vector<unsigned char> Index() { return ReadFileBytes(dir / index_name); }
    std::string Faults(const std::vector<int>& foreign = {}) {
        return NameIndexFaults(dir / user_name, dir / index_name, foreign);
    }
    int Rename(int record, std::string_view name, std::string_view alias) {
        RecordBuffer r(460);
        if (!files.ReadRecord(kNameIndexSlot, record, r)) return 0;
        std::memset(r.user().name, 0, 36);
        std::memset(r.user().alias, 0, 21);
        std::memcpy(r.user().name, name.data(), name.size());
        std::memcpy(r.user().alias, alias.data(), alias.size());
        return files.WriteRecord(kNameIndexSlot, record, r);
    }
};

}  // namespace

TEST_F(IndexedBase, ARenameRewritesOnlyItsOwnWordInPlace) {
    const auto users = V3UserFile(5);
    WriteFileBytes(dir / "USER.IDX", IndexOf(users, 3));
    Open(users);
    const auto before = Index();
    ASSERT_EQ(Rename(1, "New Name", "Alias 1"), 1);
    auto index = Index();
    EXPECT_EQ(Faults({3}), "");
    EXPECT_EQ(Slice(index, 8, 4), Slice(Entry(ReferenceBoardHash("New Name"), 0), 0, 4));
    // Everything but the name word of record 1 kept its bytes, the planted entry too.
    index.erase(index.begin() + 8, index.begin() + 12);
    auto kept = before;
    kept.erase(kept.begin() + 8, kept.begin() + 12);
    EXPECT_EQ(index, kept);
    // The planted record renamed: its changed word is hashed, the other stays.
    ASSERT_EQ(Rename(3, "Name 3", "Other Alias"), 1);
    EXPECT_EQ(Slice(Index(), 24, 8), Entry(0x11223344, ReferenceBoardHash("Other Alias")));
    // A write that changes no name or alias writes no entry.
    const auto now = Index();
    ASSERT_EQ(Rename(3, "Name 3", "Other Alias"), 1);
    EXPECT_EQ(Index(), now);
}

TEST_F(IndexedBase, AnAppendAppendsItsEntry) {
    const auto users = V3UserFile(3);
    WriteFileBytes(dir / "USER.IDX", IndexOf(users, 0));
    Open(users);
    RecordBuffer r(460);
    std::memcpy(r.user().name, "Newcomer", 8);
    r.user().length_code = 23;
    ASSERT_EQ(files.AppendRecord(kNameIndexSlot, r), 1);
    const auto index = Index();
    ASSERT_EQ(index.size(), 32u);
    EXPECT_EQ(Slice(index, 0, 8), Entry(0x11223344, 0x55667788));
    EXPECT_EQ(Slice(index, 24, 8), Entry(ReferenceBoardHash("Newcomer"), 0));
    EXPECT_EQ(Faults({0}), "");
}

TEST_F(IndexedBase, AnIndexOfAnotherLengthIsRebuiltWholeAtTheFirstWrite) {
    const auto users = V3UserFile(4);
    for (const std::size_t size : {std::size_t{24}, std::size_t{40}, std::size_t{33}}) {
        SCOPED_TRACE(size);
        auto stale = IndexOf(users, 2);
        stale.resize(size, 0xEE);
        WriteFileBytes(dir / "USER.IDX", stale);
        Open(users);
        // The write changes no name, yet the index is made whole by the rule,
        // the planted entry included: an index of another count is not trusted.
        RecordBuffer r(460);
        ASSERT_EQ(files.ReadRecord(kNameIndexSlot, 0, r), 1);
        ASSERT_EQ(files.WriteRecord(kNameIndexSlot, 0, r), 1);
        EXPECT_EQ(Index(), IndexOf(users));
        files.CloseRecordFile(kNameIndexSlot);
    }
}

TEST_F(IndexedBase, AVersion3BaseWithoutIndexGetsOneInItsCase) {
    user_name = "user.bbs";
    index_name = "user.idx";
    Open(V3UserFile(3));
    ASSERT_EQ(Rename(2, "Third", ""), 1);
    EXPECT_TRUE(std::filesystem::exists(dir / "user.idx"));
    EXPECT_FALSE(std::filesystem::exists(dir / "USER.IDX"));
    EXPECT_EQ(Faults(), "");
}

TEST_F(IndexedBase, AVersion2BaseKeepsAnIndexOnlyWhenItHasOne) {
    std::vector<unsigned char> users;
    for (int i = 0; i < 3; ++i) {
        RecordBuffer r(240);
        SetField(r.user().name, "Old " + std::to_string(i));
        r.user().length_code = 12;
        users.insert(users.end(), r.bytes().begin(), r.bytes().end());
    }
    Open(users);
    RecordBuffer r(240);
    ASSERT_EQ(files.ReadRecord(kNameIndexSlot, 1, r), 1);
    SetField(r.user().name, "Renamed");
    ASSERT_EQ(files.WriteRecord(kNameIndexSlot, 1, r), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "USER.IDX"));
    files.CloseRecordFile(kNameIndexSlot);

    WriteFileBytes(dir / "USER.IDX", std::vector<unsigned char>(24, 0));
    ASSERT_EQ(files.OpenRecordFile(kNameIndexSlot, 2, 0), 1);
    ASSERT_EQ(files.ReadHeader(kNameIndexSlot), 1);
    SetField(r.user().name, "Renamed Again");
    ASSERT_EQ(files.WriteRecord(kNameIndexSlot, 1, r), 1);
    const auto index = Index();
    ASSERT_EQ(index.size(), 24u);
    EXPECT_EQ(Slice(index, 8, 8), Entry(ReferenceBoardHash("Renamed Again"), 0));
    EXPECT_EQ(Slice(index, 0, 8), Entry(0, 0));  // an entry of the right count is kept
}

TEST_F(IndexedBase, OtherSlotsAndASlotToldNotToKeepItWriteNoIndex) {
    const auto users = V3UserFile(2);
    WriteFileBytes(dir / "LASTUS01.BBS", users);
    ASSERT_EQ(files.DefineRecordFile(1, dir.dir(), "LASTUS01.BBS", false), 1);
    ASSERT_EQ(files.OpenRecordFile(1, 2, 0), 1);
    ASSERT_EQ(files.ReadHeader(1), 1);
    RecordBuffer r(460);
    ASSERT_EQ(files.ReadRecord(1, 0, r), 1);
    ASSERT_EQ(files.WriteRecord(1, 0, r), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "LASTUS01.IDX"));

    Open(users);
    files.KeepNameIndex(kNameIndexSlot, false);
    ASSERT_EQ(Rename(0, "Nobody", ""), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "USER.IDX"));
}

TEST_F(IndexedBase, ARunChangeAndAnEditedWriteKeepTheirEntries) {
    const auto users = V3UserFile(6);
    WriteFileBytes(dir / "USER.IDX", IndexOf(users, 4));
    Open(users);
    const auto before = Index();
    std::vector<unsigned char> buffer(6 * 460);
    std::vector<int> places;
    // Records 1 and 4 written, only 1 renamed: 4 keeps its planted entry.
    ASSERT_EQ(files.UpdateRecordRun(
                  kNameIndexSlot, 0, 6, buffer,
                  [](std::span<unsigned char> run, std::vector<int>& changed) {
                      std::memcpy(run.data() + 460, "Run Renamed", 12);
                      run[4 * 460 + 300] ^= 1;
                      changed = {1, 4};
                  },
                  places),
              1);
    EXPECT_EQ(Slice(Index(), 32, 8), Slice(before, 32, 8));
    EXPECT_EQ(Faults({4}), "");
    // An edit from a copy read before the board renamed the user: the merged
    // record keeps the board's name, and the index follows the record.
    RecordBuffer base(460);
    ASSERT_EQ(files.ReadRecord(kNameIndexSlot, 2, base), 1);
    auto board = base;
    std::memcpy(board.user().name, "Board Name", 11);
    std::vector<unsigned char> on_disk = ReadFileBytes(dir / "USER.BBS");
    std::copy(board.bytes().begin(), board.bytes().begin() + 460, on_disk.begin() + 2 * 460);
    WriteFileBytes(dir / "USER.BBS", on_disk);
    auto edited = base;
    std::memset(edited.user().alias, 0, 21);
    std::memcpy(edited.user().alias, "Edited Alias", 12);
    ASSERT_EQ(files.WriteEditedRecord(kNameIndexSlot, 2, base.bytes(), edited.bytes()), 2);
    // The board renamed the user without its entry: the name word stays
    // as it was (the board's business), the alias word follows the edit.
    EXPECT_EQ(Slice(Index(), 16, 8),
              Entry(ReferenceBoardHash("Name 2"), ReferenceBoardHash("Edited Alias")));
}
