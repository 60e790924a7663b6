// The board's name index through the editor's file operations on a version 3
// base: a pack that removes users, a sort and a pack that removes nobody, the
// batch run, and Append New Record; each leaves an index the board can use.
#include "editor/maintenance/append.h"
#include "editor/maintenance/pack.h"
#include "pack_fixture.h"
#include "support/board_lookup.h"
#include "support/run_program.h"

namespace packtest {
namespace {

using testsupport::NameIndexFaults;
using testsupport::ReadFileBytes;
using testsupport::ReferenceBoardHash;
using testsupport::WriteFileBytes;

constexpr std::size_t kV3 = testsupport::kV3RecordLength;

// A version 3 record over the fields the version 2 layout shares with it.
std::vector<unsigned char> V3(const UserRecord& u, std::string_view alias = "") {
    // Starts as zeros, so whatever neither the copied record nor the alias fills stays zero. The
    // alias is copied without a length check: the caller must pass one that fits its field.
    std::vector<unsigned char> r(kV3, 0);
    std::memcpy(r.data(), &u, sizeof u);
    std::memcpy(r.data() + testsupport::kV3AliasOffset, alias.data(), alias.size());
    // The copied record brings the length code of the shorter layout. The code counts units of 20
    // bytes, so kV3 has to be a multiple of 20.
    r[testsupport::kV3LengthCodeOffset] = kV3 / 20;
    r[300] = static_cast<unsigned char>(u.lastread_number);  // a byte past 240 to carry along
    return r;
}

// Puts the records end to end with nothing between them, so record i starts at i * kV3, which
// RuleIndex and V3Names rely on.
std::vector<unsigned char> Join(const std::vector<std::vector<unsigned char>>& records) {
    std::vector<unsigned char> bytes;
    for (const auto& r : records) bytes.insert(bytes.end(), r.begin(), r.end());
    return bytes;
}

// An index entry is 8 bytes: the hash of the name, then the hash of the alias, each in the
// machine's own byte order.
std::vector<unsigned char> EntryBytes(std::uint32_t name, std::uint32_t alias) {
    std::vector<unsigned char> e(8);
    std::memcpy(e.data(), &name, 4);
    std::memcpy(e.data() + 4, &alias, 4);
    return e;
}

// The rule's index of a user file, with the entry of record `planted` one
// that no name hashes to.
std::vector<unsigned char> RuleIndex(const std::vector<unsigned char>& users, int planted) {
    // Expects whole records. A planted of -1 matches no record, which gives an index wholly by the
    // rule.
    std::vector<unsigned char> index;
    for (std::size_t i = 0; i * kV3 < users.size(); ++i) {
        const char* r = reinterpret_cast<const char*>(users.data() + i * kV3);
        // The planted pair must stay the same as the one PlantedAt looks for. The lengths are
        // bounded by the fields, 36 bytes for the name and 21 for the alias, because a full field
        // has no ending zero.
        const auto e = static_cast<int>(i) == planted
                           ? EntryBytes(0x0BADF00D, 0x0FEEDFED)
                           : EntryBytes(ReferenceBoardHash({r, strnlen(r, 36)}),
                                        ReferenceBoardHash({r + 72, strnlen(r + 72, 21)}));
        index.insert(index.end(), e.begin(), e.end());
    }
    return index;
}

std::vector<std::string> V3Names(const std::vector<unsigned char>& users) {
    std::vector<std::string> names;
    for (std::size_t at = 0; at + kV3 <= users.size(); at += kV3) {
        const char* r = reinterpret_cast<const char*>(users.data() + at);
        names.emplace_back(r, strnlen(r, 36));
    }
    return names;
}

// The planted entry's place in the index, found by its bytes.
long PlantedAt(const std::vector<unsigned char>& index) {
    const auto planted = EntryBytes(0x0BADF00D, 0x0FEEDFED);
    // Steps by whole entries, so the same bytes lying across two entries do not count as a find.
    for (std::size_t at = 0; at + 8 <= index.size(); at += 8)
        if (std::equal(planted.begin(), planted.end(), index.begin() + static_cast<long>(at)))
            return static_cast<long>(at / 8);
    // The planted entry is gone: it was dropped, or made anew from the names.
    return -1;
}

class IndexKept : public PackTest {
  public:
    // Stands in for OpenBase, which would write the shorter records. Both files must be on disk
    // before the base is opened.
    void OpenV3(const std::vector<unsigned char>& users, int planted) {
        WriteFileBytes(dir / "USER.BBS", users);
        WriteFileBytes(dir / "USER.IDX", RuleIndex(users, planted));
        OpenFile("USER.BBS");
    }
    // An empty result means no faults. The tests pass in foreign the place where they expect the
    // planted entry, which cannot agree with the rule.
    std::string Faults(const std::vector<int>& foreign = {}) {
        return NameIndexFaults(dir / "USER.BBS", dir / "USER.IDX", foreign);
    }
};

TEST_F(IndexKept, APackThatRemovesUsersMovesEachEntryWithItsRecord) {
    // Dora (deleted) and Gus (deleted) go; Eve keeps the planted entry.
    const auto users =
        Join({V3(MakeUser("Sysop", 0), "Boss"), V3(MakeUser("Dora", 1, kStatusDeleted)),
              V3(MakeUser("Bob", 2), "Bobby"), V3(MakeUser("Gus", 3, kStatusDeleted)),
              V3(MakeUser("Eve", 4), "Evie"), V3(MakeUser("Fay", 5))});
    // Eve is record 4. Dora and Gus go from before her, so she and her entry end at 4 - 2 = 2. An
    // index rebuilt from the names would pass a plain check, but the planted entry would be
    // missing from it.
    OpenV3(users, 4);
    Yes();
    ASSERT_EQ(PackUserFile(state), 1);
    const auto packed = ReadFileBytes(dir / "USER.BBS");
    EXPECT_EQ(V3Names(packed), (std::vector<std::string>{"Sysop", "Bob", "Eve", "Fay"}));
    const auto index = ReadFileBytes(dir / "USER.IDX");
    ASSERT_EQ(index.size(), 4u * 8);
    EXPECT_EQ(PlantedAt(index), 2) << "the planted entry followed Eve";
    EXPECT_EQ(Faults({2}), "");
    EXPECT_FALSE(fs::exists(dir / "USER.IDX.$$$"));
}

TEST_F(IndexKept, AnIndexOfAnotherCountIsMadeByTheRuleAtThePack) {
    const auto users = Join({V3(MakeUser("Sysop", 0)), V3(MakeUser("Ann", 1, kStatusDeleted)),
                             V3(MakeUser("Bea", 2), "Bee")});
    OpenV3(users, 2);
    auto index = ReadFileBytes(dir / "USER.IDX");
    // The two entries left are just as many as the packed file needs, so the size alone would not
    // betray an old index: its second entry is still Ann's, while the second record is now Bea.
    index.resize(16);  // one entry short: not trusted
    WriteFileBytes(dir / "USER.IDX", index);
    Yes();
    ASSERT_EQ(PackUserFile(state), 1);
    EXPECT_EQ(Faults(), "") << "Bea's entry is the rule's, not the planted one";
}

// Ann's planted entry must stay at 1, which shows that the old entries are kept and not worked out
// again; only the third, for the new record, has to follow the rule.
TEST_F(IndexKept, AppendNewRecordAppendsItsEntry) {
    OpenV3(Join({V3(MakeUser("Sysop", 0)), V3(MakeUser("Ann", 1))}), 1);
    Yes();
    ASSERT_EQ(AppendNewRecord(state), 1);
    const auto index = ReadFileBytes(dir / "USER.IDX");
    ASSERT_EQ(index.size(), 3u * 8);
    EXPECT_EQ(PlantedAt(index), 1);
    EXPECT_EQ(Faults({1}), "");
}

// These tests run the program itself on the files in the directory, so they write the files
// directly and never open the base in this process.
class IndexKeptBatch : public IndexKept {
  public:
    void WriteConfig(bool purge) {
        ConfigRecord config;
        ConfigSetDefaults(config);
        config.pack_save = 0;
        // With purge false the loop ends at once and the deletion settings stay at their defaults.
        // With it true each level gives up users away more than 30 days with fewer than 100 calls.
        for (std::size_t i = 0; purge && i < kAccessLevelCount; ++i) {
            config.delete_levels[i] = 1;
            config.delete_days[i] = 30;
            config.delete_calls[i] = 100;
        }
        std::vector<unsigned char> bytes(sizeof config);
        std::memcpy(bytes.data(), &config, sizeof config);
        WriteFileBytes(dir / "TARVO.CFG", bytes);
    }
    testsupport::ProgramResult Run() {
        return testsupport::RunProgram(
            TARVOP, {"-P", "-S2", "-U" + dir.dir(), "-C" + (dir / "TARVO.CFG").string()},
            dir.path());
    }
};

UserRecord Caller(std::string_view name, int lastread, bool away) {
    UserRecord u = MakeUser(name, lastread);
    // A DOS date: years since 1980 from bit 9, the month from bit 5, then the day. 1 January 1990
    // is 10 << 9 | 1 << 5 | 1 = 5153; the year 2099 gives 60961, which still fits 16 bits and lies
    // ahead of the clock, so that caller is not away.
    u.last_call.date = static_cast<std::uint16_t>(((away ? 1990 : 2099) - 1980) << 9 | 1 << 5 | 1);
    // Below the 100 calls of WriteConfig for everyone, so the date alone decides who is purged.
    u.calls = 5;
    return u;
}

const std::vector<UserRecord> kCallers = {
    Caller("Zed Sysop", 0, true), Caller("Anna Smith", 1, false), Caller("Otto Away", 2, true),
    Caller("Bob Adams", 3, false), Caller("Carl Jones", 4, false)};

std::vector<unsigned char> CallersV3() {
    std::vector<std::vector<unsigned char>> records;
    // Each alias differs from its own name and from the other aliases, so an entry with its halves
    // swapped or taken from another record shows as a fault.
    for (const UserRecord& u : kCallers) records.push_back(V3(u, "a" + NameOf(u)));
    return Join(records);
}

TEST_F(IndexKeptBatch, ASortAndAPackThatRemoveNobodyReorderTheIndex) {
    WriteFileBytes(dir / "USER.BBS", CallersV3());
    // Anna, record 1, gets the planted entry. Sorted by last name behind record 0, the old records
    // come out as 0, 3, 2, 4, 1, which takes her to place 4.
    WriteFileBytes(dir / "USER.IDX", RuleIndex(CallersV3(), 1));
    WriteConfig(false);
    const auto r = Run();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The count is unchanged: an index left in the old order would hide Anna,
    // Bob and Carl from the board.
    EXPECT_EQ(V3Names(ReadFileBytes(dir / "USER.BBS")),
              (std::vector<std::string>{"Zed Sysop", "Bob Adams", "Otto Away", "Carl Jones",
                                        "Anna Smith"}));
    EXPECT_EQ(PlantedAt(ReadFileBytes(dir / "USER.IDX")), 4) << "Anna's entry moved with her";
    EXPECT_EQ(Faults({4}), "");
}

TEST_F(IndexKeptBatch, TheBatchRunSortsPurgesAndPacksWithTheIndexExact) {
    WriteFileBytes(dir / "USER.BBS", CallersV3());
    // Nothing is planted here, so Faults can hold every entry to the rule without an exception.
    WriteFileBytes(dir / "USER.IDX", RuleIndex(CallersV3(), -1));
    WriteConfig(true);
    const auto r = Run();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Zed and Otto are both long away, but only Otto goes: Zed is record 0, which the pack keeps.
    EXPECT_EQ(V3Names(ReadFileBytes(dir / "USER.BBS")),
              (std::vector<std::string>{"Zed Sysop", "Bob Adams", "Carl Jones", "Anna Smith"}));
    EXPECT_EQ(Faults(), "");
}

}  // namespace
}  // namespace packtest
