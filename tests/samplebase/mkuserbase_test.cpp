// Tests of the sample user base generator: determinism, the record count and
// its limits, usage and write errors, and the properties of the default sample
// that other tests and the demo rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "support/board_lookup.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "tools/samplebase/sample_base.h"
#include "userbase/access_classes.h"
#include "userbase/password.h"
#include "userbase/record_layout.h"
#include "userbase/user_record.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::RunProgram;
using testsupport::TempDir;
using Bytes = std::vector<unsigned char>;

// Runs the generator as a separate program, so the tests judge it by its exit code, its printed
// text and the files it leaves behind.
testsupport::ProgramResult RunMk(const std::vector<std::string>& args) {
    return RunProgram(MKUSERBASE, args);
}

// Every file below dir, by its relative path.
std::map<std::string, Bytes> Snapshot(const fs::path& dir) {
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) {
            // generic_string puts forward slashes in the key on every platform, so keys can be
            // compared with literals such as "msg/general/LASTREAD.BBS". Directories get no entry,
            // so an empty one does not show in a snapshot.
            files[fs::relative(entry.path(), dir).generic_string()] = ReadFileBytes(entry.path());
        }
    }
    return files;
}

// Copies the raw file bytes over an array of records, so it suits only the 240-byte version 2
// file. The division rounds down and drops an incomplete last record; a test that cares about the
// exact length has to check the file size itself.
std::vector<UserRecord> LoadUsers(const fs::path& file) {
    Bytes bytes = ReadFileBytes(file);
    std::vector<UserRecord> users(bytes.size() / sizeof(UserRecord));
    std::memcpy(users.data(), bytes.data(), users.size() * sizeof(UserRecord));
    return users;
}

// Looks for an exact value, not a range: a level that falls between two rows counts as outside the
// table.
bool InAccessTable(int level) {
    return std::any_of(kAccessTable.begin(), kAccessTable.end(),
                       [level](const CodeLabel& row) { return row.value == level; });
}

// The cast to unsigned char is needed because the cctype functions are undefined for negative
// values other than EOF, which bytes from 0x80 up become where char is signed. The parameter type
// also selects the one-argument overload of std::tolower and std::toupper.
std::string CaseMapped(std::string text, int (*map)(int)) {
    for (char& c : text) c = static_cast<char>(map(static_cast<unsigned char>(c)));
    return text;
}

// Low byte first: the bytes 0x34 0x12 give 0x1234. Both at and at + 1 must lie inside the vector.
unsigned Word(const Bytes& bytes, std::size_t at) {
    return bytes[at] | (bytes[at + 1] << 8);
}

// The four-byte head of a USER.EXT record, unpacked. Status and capacity share one word on disk,
// the status in the top four bits and the capacity in the lower twelve, so a capacity cannot
// exceed 4095.
struct Description {
    unsigned owner;
    unsigned status;
    unsigned capacity;
};
// The records of USER.EXT by offset; fails the test when the chain does not
// end exactly at the end of the file.
std::map<std::int32_t, Description> LoadDescriptions(const fs::path& file) {
    // The checks here are EXPECT and not ASSERT because a fatal assertion can only be used in a
    // function that returns void.
    Bytes bytes = ReadFileBytes(file);
    std::map<std::int32_t, Description> records;
    EXPECT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 'M');
    EXPECT_EQ(bytes[1], '!');
    // The first record follows the two marker bytes, so no record can start at offset 0. That
    // leaves 0 free to mean "no description" in a user record.
    std::size_t at = 2;
    while (at + 4 <= bytes.size()) {
        unsigned header = Word(bytes, at + 2);
        // A header of 0x80A6 splits into status 8 and capacity 166. The key is the offset at which
        // the record starts, the same number a user record stores in description_offset.
        records[static_cast<std::int32_t>(at)] = {Word(bytes, at), header >> 12, header & 0xFFF};
        // The next record starts after the four-byte head and the full capacity, however short the
        // text is: from offset 2 with capacity 166 the walk goes to 172. Each step moves at least
        // four bytes, so the loop ends even with zero capacities.
        at += 4 + (header & 0xFFF);
    }
    // Fails both when the last capacity reaches past the end and when one to three stray bytes
    // remain, too few for another head.
    EXPECT_EQ(at, bytes.size()) << "description chain overruns the file";
    return records;
}

// Used twice: as part of the exact file list of a default run, and as the set that the paths in
// AREA.DAT must lead to. A change to the sample's areas has to be made here as well.
const std::vector<std::string> kLastreadFiles = {"msg/general/LASTREAD.BBS",
                                                 "msg/local/LASTREAD.BBS", "msg/squish/echo.SQL",
                                                 "msg/squish/netmail.SQL"};

TEST(Mkuserbase, SameSeedWritesSameBytes) {
    TempDir a, b;
    ASSERT_EQ(RunMk({a.dir()}).exit_code, 0);
    auto first = Snapshot(a.path());
    std::set<std::string> names;
    for (const auto& [name, bytes] : first) names.insert(name);
    std::set<std::string> expected = {"USER.BBS", "USER.EXT", "LASTUSER.BBS", "AREA.DAT",
                                      "5.BBS",    "32.BBS",   "120.BBS",      "249.BBS"};
    expected.insert(kLastreadFiles.begin(), kLastreadFiles.end());
    EXPECT_EQ(names, expected);

    // Running again in the same directory shows that old files are replaced and not appended to.
    // Spelling out 250 and seed 1 also pins the values used when they are left out.
    ASSERT_EQ(RunMk({a.dir(), "250", "--seed", "1"}).exit_code, 0);
    EXPECT_EQ(Snapshot(a.path()), first);

    // Only AREA.DAT names the directory; everything else is the same anywhere.
    ASSERT_EQ(RunMk({"--seed", "1", b.dir()}).exit_code, 0);
    auto elsewhere = Snapshot(b.path());
    // Erased from both snapshots, since a file missing on one side only would make the maps
    // differ.
    first.erase("AREA.DAT");
    elsewhere.erase("AREA.DAT");
    EXPECT_EQ(elsewhere, first);
}

TEST(Mkuserbase, DifferentSeedWritesDifferentBytes) {
    TempDir a, b;
    ASSERT_EQ(RunMk({a.dir()}).exit_code, 0);
    ASSERT_EQ(RunMk({b.dir(), "--seed", "2"}).exit_code, 0);
    // AREA.DAT would be no evidence here: it differs between two directories even with the same
    // seed.
    for (std::string name : {"USER.BBS", "USER.EXT", "msg/squish/echo.SQL"}) {
        EXPECT_NE(ReadFileBytes(a / name), ReadFileBytes(b / name)) << name;
    }
    // The fixed roles do not depend on the seed.
    auto users = LoadUsers(b / "USER.BBS");
    ASSERT_EQ(users.size(), 250u);
    EXPECT_EQ(users[samplebase::kSysopRecord].access_level, 10);
    EXPECT_EQ(users[samplebase::kNeverCalledRecord].last_call.date, 0);
}

TEST(Mkuserbase, WritesTheRequestedCount) {
    // 1 and 16384 are the ends of the accepted range; RefusesBadUsage tries their neighbours 0 and
    // 16385.
    for (int count : {1, 12, 16384}) {
        SCOPED_TRACE(count);
        TempDir dir;
        auto result = RunMk({dir.dir(), std::to_string(count)});
        ASSERT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(fs::file_size(dir / "USER.BBS"), 240u * count);
        auto users = LoadUsers(dir / "USER.BBS");
        // The lastread files are sized by the highest number in use and not by the user count,
        // because the numbers can have gaps. Entries start at number 0, hence the + 1 below: a
        // highest number of 11 means 12 entries, 24 bytes in LASTREAD.BBS and 48 in echo.SQL.
        unsigned highest = 0;
        for (const auto& user : users) highest = std::max<unsigned>(highest, user.lastread_number);
        // Every lastread file has exactly one entry per number up to the highest.
        EXPECT_EQ(fs::file_size(dir / "msg/general/LASTREAD.BBS"), 2u * (highest + 1));
        EXPECT_EQ(fs::file_size(dir / "msg/squish/echo.SQL"), 4u * (highest + 1));
        auto descriptions = LoadDescriptions(dir / "USER.EXT");
        for (const auto& user : users) {
            if (user.description_offset != 0) {
                // Only checks that the offset is the start of a record. Whether that record
                // belongs to the user is left to DescriptionsPointAtTheirOwners.
                EXPECT_EQ(descriptions.count(user.description_offset), 1u);
            }
        }
        for (int n : samplebase::kCustomFileRecords) {
            // Records count from 0, so record n exists only when n < count: 249.BBS needs a base
            // of at least 250 users.
            EXPECT_EQ(fs::exists(dir / (std::to_string(n) + ".BBS")), n < count) << n;
        }
        // The caller on line: a copy of one record of the user file.
        const Bytes user_file = ReadFileBytes(dir / "USER.BBS");
        // A base too small to contain the usual on-line record falls back to record 0, which
        // exists even with a count of 1.
        const std::size_t online =
            samplebase::kOnlineRecord < count ? samplebase::kOnlineRecord : 0;
        EXPECT_EQ(ReadFileBytes(dir / "LASTUSER.BBS"),
                  Bytes(user_file.begin() + 240 * online, user_file.begin() + 240 * (online + 1)));
    }
}

TEST(Mkuserbase, RefusesBadUsage) {
    TempDir parent;
    // The directory is named but not created, so its existence after a run shows that the
    // generator started work before it had checked its arguments.
    const std::string dir = (parent / "out").string();
    const std::vector<std::vector<std::string>> cases = {
        {},
        {dir, "0"},
        {dir, "16385"},
        {dir, "12x"},
        {dir, "-5"},
        {dir, "10", "20"},
        {dir, "--seed"},
        {dir, "--seed", "abc"},
        {dir, "--count", "5"},
        {"--seed", "3"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        auto result = RunMk(args);
        EXPECT_EQ(result.exit_code, 2);
        // rfind with position 0 can match only at the start of the text, so this means "begins
        // with the usage line".
        EXPECT_EQ(result.err.rfind("usage: mkuserbase DIR [COUNT] [--seed N]", 0), 0u)
            << result.err;
        EXPECT_FALSE(fs::exists(dir));
    }
}

TEST(Mkuserbase, ReportsAWriteFailure) {
    TempDir parent;
    testsupport::WriteFileText(parent / "plain", "a file, not a directory");
    // A path below a plain file cannot be created whatever rights the account has, so the failure
    // does not depend on permissions. The exit code is 1 here, as against 2 for bad usage.
    auto result = RunMk({(parent / "plain" / "base").string()});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find("mkuserbase: cannot"), std::string::npos) << result.err;
}

// The sample is generated once and shared by the tests of this fixture, so they must only read it.
// A test that changed a file would alter what the later ones see.
class DefaultSample : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempDir>();
        ASSERT_EQ(RunMk({dir_->dir()}).exit_code, 0);
    }
    static void TearDownTestSuite() { dir_.reset(); }
    static std::unique_ptr<TempDir> dir_;
};
std::unique_ptr<TempDir> DefaultSample::dir_;

TEST_F(DefaultSample, UserRecordRoles) {
    auto users = LoadUsers(*dir_ / "USER.BBS");
    ASSERT_EQ(users.size(), 250u);
    const UserRecord& sysop = users[samplebase::kSysopRecord];
    EXPECT_EQ(sysop.access_level, 10);
    EXPECT_EQ(sysop.status_flags, kStatusPermanent);
    EXPECT_EQ(sysop.keys, 0xFFFFFFFFu);

    std::set<int> levels, lastreads;
    std::set<std::string> name_texts;
    int odd_levels = 0, one_word = 0, many_word = 0, upper = 0, lower = 0;
    std::set<int> expiry_combos;
    for (int n = 0; n < 250; ++n) {
        const UserRecord& user = users[n];
        SCOPED_TRACE(n);
        EXPECT_EQ(user.length_code, 12);
        if (!InAccessTable(user.access_level)) ++odd_levels;
        levels.insert(user.access_level);
        // The numbers must be unique because they serve as keys: they index the lastread files and
        // name the owner in a description record.
        EXPECT_TRUE(lastreads.insert(user.lastread_number).second) << "duplicate lastread number";
        EXPECT_EQ((user.status_flags & kStatusDeleted) != 0, samplebase::SampleDeleted(n));
        EXPECT_EQ((user.status_flags & kStatusPermanent) != 0, samplebase::SamplePermanent(n));
        EXPECT_EQ(user.status_flags & ~3u, 0u);
        // Comparing two conditions checks both directions: the chosen record has no last call, and
        // no other record lacks one.
        EXPECT_EQ(user.last_call.date == 0, n == samplebase::kNeverCalledRecord);
        expiry_combos.insert(user.expiry_flags);

        std::string name(FieldText(user.name));
        EXPECT_FALSE(name.empty());
        EXPECT_LE(name.size(), 35u);
        // The loop variable is unsigned so that bytes from 0x80 up pass; as signed values they
        // would be negative and fail.
        for (unsigned char c : name) EXPECT_GE(c, 0x20);
        // Folding first makes names that differ only in case count as duplicates. The same folded
        // text serves below to recognise names written entirely in lower case.
        std::string folded = CaseMapped(name, std::tolower);
        EXPECT_TRUE(name_texts.insert(folded).second) << "duplicate name " << name;
        // Counts spaces, so "Ann Lee" has one space and two words.
        auto words = std::count(name.begin(), name.end(), ' ') + 1;
        one_word += words == 1;
        many_word += words >= 4;
        upper += name == CaseMapped(name, std::toupper);
        lower += name == folded;
    }
    for (const auto& row : kAccessTable) EXPECT_EQ(levels.count(row.value), 1u) << row.value;
    EXPECT_GE(odd_levels, 3);
    EXPECT_GT(one_word, 0);
    EXPECT_GT(many_word, 0);
    EXPECT_GT(upper, 0);
    EXPECT_GT(lower, 0);
    // Every kind (none, date, time, both) with every action (none, demote, hang up, both).
    for (int kind = 0; kind < 4; ++kind) {
        for (int action = 0; action < 4; ++action) {
            // An action without a kind is not required of the sample, which leaves 1 + 3 * 4 = 13
            // combinations to find.
            if (kind == 0 && action != 0) continue;
            // The kind sits in bits 0 and 1 and the action in bits 2 and 3: kind 2 with action 1
            // is 6.
            EXPECT_EQ(expiry_combos.count(kind | (action << 2)), 1u) << kind << " " << action;
        }
    }
    EXPECT_EQ(users[samplebase::kMostCallsRecord].calls, 65535);
    EXPECT_EQ(users[samplebase::kNeverCalledRecord].calls, 0);

    // Lastread numbers have gaps, and record 40 and 41 are out of order.
    EXPECT_EQ(*lastreads.rbegin(), 249u + std::size(samplebase::kGapAfter));
    EXPECT_GT(users[samplebase::kSwappedLastread].lastread_number,
              users[samplebase::kSwappedLastread + 1].lastread_number);
}

TEST_F(DefaultSample, DescriptionsPointAtTheirOwners) {
    auto users = LoadUsers(*dir_ / "USER.BBS");
    auto descriptions = LoadDescriptions(*dir_ / "USER.EXT");
    int described = 0, foreign = 0;
    std::set<std::int32_t> pointed;
    for (int n = 0; n < 250; ++n) {
        const UserRecord& user = users[n];
        if (user.description_offset == 0) continue;
        SCOPED_TRACE(n);
        ++described;
        // Has to stop the test: the [] lookup below would otherwise insert an empty record for a
        // bad offset, and the later loop over the descriptions would count it.
        ASSERT_EQ(descriptions.count(user.description_offset), 1u)
            << "offset is not a record start";
        EXPECT_TRUE(pointed.insert(user.description_offset).second);
        const Description& record = descriptions[user.description_offset];
        EXPECT_EQ(record.status, 0u);
        // One user deliberately points at a record whose owner field holds another user's lastread
        // number. That other user has no description offset, so offset and owner lead to different
        // users here.
        if (record.owner != user.lastread_number) {
            ++foreign;
            EXPECT_EQ(n, samplebase::kForeignDescriptionRecord);
            EXPECT_EQ(record.owner, users[samplebase::kForeignOwnerRecord].lastread_number);
        }
    }
    EXPECT_EQ(foreign, 1);
    EXPECT_EQ(users[samplebase::kForeignOwnerRecord].description_offset, 0);
    EXPECT_GT(described, 90);
    EXPECT_LT(described, 160);

    // Exactly one freed record, which no user points at; all other records are in use.
    int freed = 0;
    for (const auto& [offset, record] : descriptions) {
        // Status 8 marks a freed record and 0 one in use; any other value fails in the else
        // branch.
        if (record.status == 8) {
            ++freed;
            EXPECT_EQ(pointed.count(offset), 0u);
        } else {
            EXPECT_EQ(record.status, 0u);
            EXPECT_EQ(pointed.count(offset), 1u) << offset;
        }
    }
    EXPECT_EQ(freed, 1);

    // The sysop's description is the longest a user can have.
    Bytes ext = ReadFileBytes(*dir_ / "USER.EXT");
    // The text begins after the four-byte head. strnlen stops at the capacity, so text that fills
    // its record without a closing zero is not read into the next one.
    const char* text = reinterpret_cast<const char*>(&ext[users[0].description_offset + 4]);
    EXPECT_EQ(strnlen(text, descriptions[users[0].description_offset].capacity), 165u);
}

TEST_F(DefaultSample, AreaDatNamesTheLastreadFiles) {
    Bytes areas = ReadFileBytes(*dir_ / "AREA.DAT");
    ASSERT_EQ(areas.size() % 1120, 0u);
    ASSERT_GE(areas.size(), 1120u);
    EXPECT_EQ(std::string(areas.begin(), areas.begin() + 4), "ADAT");
    EXPECT_EQ(Word(areas, 4), 1120u);
    const std::string root = dir_->path().lexically_normal().string();
    std::set<std::string> found;
    std::set<unsigned> types;
    for (std::size_t base = 0; base < areas.size(); base += 1120) {
        // In each 1120-byte record the type is the word at offset 48 and the path is
        // zero-terminated text from offset 50. Areas with an empty path are skipped before their
        // type is noted.
        unsigned type = Word(areas, base + 48);
        std::string path(reinterpret_cast<const char*>(&areas[base + 50]));
        if (path.empty()) continue;
        types.insert(type);
        ASSERT_EQ(path.rfind(root + "/msg/", 0), 0u) << path;
        // Type 1 names a directory, with or without a closing slash, that holds LASTREAD.BBS. The
        // other type names a base without its extension, so a path ending in msg/squish/echo leads
        // to echo.SQL.
        std::string file =
            type == 1 ? (path.back() == '/' ? path : path + "/") + "LASTREAD.BBS" : path + ".SQL";
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
        found.insert(fs::relative(file, dir_->path()).generic_string());
    }
    EXPECT_EQ(types, (std::set<unsigned>{1, 2}));
    EXPECT_EQ(found, std::set<std::string>(kLastreadFiles.begin(), kLastreadFiles.end()));

    // Deleted users have reading positions, so clearing them shows.
    auto users = LoadUsers(*dir_ / "USER.BBS");
    Bytes general = ReadFileBytes(*dir_ / "msg/general/LASTREAD.BBS");
    int deleted_with_position = 0;
    for (const auto& user : users) {
        // Positions are indexed by lastread number and not by record number, two bytes each:
        // number 41 is read at byte 82.
        if ((user.status_flags & kStatusDeleted) && Word(general, 2 * user.lastread_number) != 0) {
            ++deleted_with_position;
        }
    }
    EXPECT_GT(deleted_with_position, 0);
}

}  // namespace

// ---- Version 3 ----------------------------------------------------------------

// The version 3 sample beside the version 2 sample of the same seed, whose
// users it holds in 460-byte records.
class Version3Sample : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        v3_ = std::make_unique<TempDir>();
        v2_ = std::make_unique<TempDir>();
        auto result = RunMk({"--version", "3", v3_->dir()});
        ASSERT_EQ(result.exit_code, 0) << result.err;
        EXPECT_NE(result.out.find("version 3"), std::string::npos) << result.out;
        ASSERT_EQ(RunMk({v2_->dir()}).exit_code, 0);
    }
    static void TearDownTestSuite() {
        v3_.reset();
        v2_.reset();
    }
    // Returns a view into the caller's buffer, which must outlive it, so the file bytes are kept
    // in a named variable. Record 2 covers bytes 920 to 1379.
    static std::span<const unsigned char> Record(const Bytes& file, int n) {
        return std::span<const unsigned char>(file).subspan(460 * static_cast<std::size_t>(n), 460);
    }
    static std::unique_ptr<TempDir> v3_, v2_;
};
std::unique_ptr<TempDir> Version3Sample::v3_, Version3Sample::v2_;

TEST_F(Version3Sample, FilesAndDeterminism) {
    std::set<std::string> names;
    for (const auto& [name, bytes] : Snapshot(v3_->path())) names.insert(name);
    // No AREA.DAT (the board keeps its areas elsewhere); the board's name index.
    EXPECT_EQ(names,
              (std::set<std::string>{"USER.BBS", "USER.IDX", "USER.EXT", "LASTUSER.BBS",
                                     "ACCESS.CTL", "5.BBS", "32.BBS", "120.BBS", "249.BBS"}));
    // The helper reports faults as text, so an empty string means that the index and the user file
    // agree.
    EXPECT_EQ(testsupport::NameIndexFaults(*v3_ / "USER.BBS", *v3_ / "USER.IDX"), "");
    TempDir again, other;
    ASSERT_EQ(RunMk({again.dir(), "--version=3", "--seed", "1"}).exit_code, 0);
    EXPECT_EQ(Snapshot(again.path()), Snapshot(v3_->path()));
    ASSERT_EQ(RunMk({other.dir(), "--version", "3", "--seed", "2"}).exit_code, 0);
    EXPECT_NE(ReadFileBytes(other / "USER.BBS"), ReadFileBytes(*v3_ / "USER.BBS"));
    // An unknown version, an option that swallows the directory as its value, and an empty value
    // after the equals sign.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--version", "4", again.dir()}, {"--version", again.dir()}, {"--version=", "x"}}) {
        EXPECT_EQ(RunMk(args).exit_code, 2) << ::testing::PrintToString(args);
    }

    const Bytes users = ReadFileBytes(*v3_ / "USER.BBS");
    ASSERT_EQ(users.size(), 460u * 250u);
    EXPECT_EQ(ReadFileBytes(*v3_ / "LASTUSER.BBS"),
              Bytes(users.begin() + 460 * samplebase::kOnlineRecord,
                    users.begin() + 460 * (samplebase::kOnlineRecord + 1)));
    // -1 is the result when no record looks like another version, so here it vouches for the whole
    // file.
    EXPECT_EQ(FirstRecordOfOtherVersion(users, 460), -1);
}

TEST_F(Version3Sample, AccessControlHoldsTheDefaultsAndMember) {
    AccessClasses classes;
    std::string error;
    ASSERT_EQ(classes.LoadBeside(v3_->dir(), error), 1) << error;
    ASSERT_EQ(classes.classes().size(), 13u);
    const AccessClass* member = classes.ClassOf(samplebase::kMemberLevel);
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->name, "Member");
    EXPECT_EQ(member->level, 35);
    EXPECT_FALSE(member->old_priv);
    // Normal at 3 and Worthy at 5 leave one place between them for the added class.
    EXPECT_EQ(classes.classes()[3].name, "Normal");
    EXPECT_EQ(classes.classes()[5].name, "Worthy");
    EXPECT_EQ(classes.RowClassesText(AccessRow(2)), "Normal (30), Member (35)");
    const AccessClasses defaults;
    for (const AccessClass& d : defaults.classes()) {
        // Looked up by level and not by position, since the added class shifts the ones after it.
        const AccessClass* c = classes.ClassOf(d.level);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->name, d.name);
        EXPECT_EQ(c->old_priv, d.old_priv);
        EXPECT_EQ(c->key, d.key);
    }
}

TEST_F(Version3Sample, RecordsAreTheVersion2UsersInTheVersion3Layout) {
    // The classes come from the sample's own ACCESS.CTL, so levels are judged by the table that
    // was written with them and not by the built-in defaults.
    AccessClasses classes;
    std::string error;
    ASSERT_EQ(classes.LoadBeside(v3_->dir(), error), 1) << error;
    const Bytes v3 = ReadFileBytes(*v3_ / "USER.BBS");
    const auto v2 = LoadUsers(*v2_ / "USER.BBS");
    ASSERT_EQ(v2.size(), 250u);
    std::set<std::string> class_names;
    int members = 0, digests = 0, long_areas = 0, first_calls = 0, births = 0;
    for (int n = 0; n < 250; ++n) {
        SCOPED_TRACE(n);
        const auto r = Record(v3, n);
        const UserRecord& old = v2[static_cast<std::size_t>(n)];
        // Stops at the first record with the wrong layout, because the field reads below depend on
        // it.
        ASSERT_EQ(LayoutOfRecord(r).version, 3);
        // What means the same in both versions is the same.
        EXPECT_EQ(ReadText(r, FieldId::kName), std::string(FieldText(old.name)));
        EXPECT_EQ(ReadNumber(r, FieldId::kCalls), old.calls);
        EXPECT_EQ(ReadNumber(r, FieldId::kKeys), old.keys);
        EXPECT_EQ(ReadNumber(r, FieldId::kDescriptionOffset), old.description_offset);
        EXPECT_EQ(ReadNumber(r, FieldId::kStatusFlags), old.status_flags);

        // The level and its equivalent agree with the classes.
        const int level = UserLevel(r);
        EXPECT_EQ(ReadNumber(r, FieldId::kLevelEquivalent), classes.Equivalent(level));
        // Records 1 to 11 must have the lowest level of their class group: where Normal (30) and
        // Member (35) share a row, that is 30. From record 15 on any level with the right
        // equivalent will do, which is where members can appear. Record 0 is checked after the
        // loop, and 12 to 14 only for agreement with their equivalent.
        if (n >= 1 && n < 12) {
            EXPECT_EQ(level, classes.LowestWithEquivalent(old.access_level));
        }
        if (n >= 15) {
            EXPECT_EQ(classes.Equivalent(level), old.access_level);
        }
        class_names.insert(classes.LevelName(level));
        members += level == samplebase::kMemberLevel;
        // The demote level is compared only when the flag that gives it a use is set.
        if (old.expiry_flags & kExpireDemote) {
            EXPECT_EQ(ReadNumber(r, FieldId::kExpiryDemoteLevel),
                      classes.LowestWithEquivalent(old.expiry_demote_level));
        }

        // Areas at 262 and 326; the version 2 area bytes are not areas.
        const std::string message_area = *ReadText(r, FieldId::kMessageArea);
        // Only the length of the version 2 name is compared, because the version 3 area may
        // continue past it: for "MUFFIN" the first six characters must match.
        EXPECT_EQ(message_area.substr(0, std::strlen(old.message_area)),
                  std::string(FieldText(old.message_area)));
        EXPECT_FALSE(ReadText(r, FieldId::kFileArea)->empty());
        long_areas += message_area.size() > 9;
        EXPECT_TRUE(std::all_of(r.begin() + 214, r.begin() + 232, [](auto b) { return b == 0; }));

        // Digests of the version 2 sample's password, in lower case.
        EXPECT_EQ(PasswordIsDigest(r), samplebase::SampleDigestPassword(n));
        if (PasswordIsDigest(r)) {
            ++digests;
            const auto digest = PasswordDigest(FieldText(old.password));
            // The digest is compared as raw bytes from offset 112 of the record, whereas a plain
            // password is read back as text.
            EXPECT_TRUE(std::equal(digest.begin(), digest.end(), r.begin() + 112));
        } else {
            EXPECT_EQ(PasswordText(r), std::string(FieldText(old.password)));
        }

        const auto first_call = ReadStamp(r, FieldId::kFirstCall);
        // A zero date means that no first call is recorded. Otherwise the dates must run first
        // call, password change, last call; the user who never called has a last call of 0, so any
        // first call there would fail.
        if (first_call->date != 0) {
            ++first_calls;
            EXPECT_LE(first_call->date, old.last_call.date);
            const auto changed = ReadStamp(r, FieldId::kPasswordChanged)->date;
            EXPECT_GE(changed, first_call->date);
            EXPECT_LE(changed, old.last_call.date);
        }
        const auto month = *ReadNumber(r, FieldId::kBirthMonth);
        // Month 0 stands for no birth date and is not counted, so the limit of 12 below lets it
        // through.
        births += month != 0;
        EXPECT_LE(month, 12);
        EXPECT_LE(*ReadNumber(r, FieldId::kPointsUsed), *ReadNumber(r, FieldId::kPointsCredited));
    }
    EXPECT_EQ(UserLevel(Record(v3, samplebase::kSysopRecord)), samplebase::kSysopLevelV3);
    EXPECT_FALSE(PasswordIsDigest(Record(v3, samplebase::kSysopRecord)));
    // These minimums show that the sample has enough variety and that the conditional checks in
    // the loop really ran; without them a sample with no digests or first calls would pass
    // unnoticed.
    EXPECT_GE(class_names.size(), 10u);
    EXPECT_GT(members, 3);
    EXPECT_GT(digests, 20);
    EXPECT_GT(long_areas, 10);
    EXPECT_GT(first_calls, 200);
    EXPECT_GT(births, 150);
}
