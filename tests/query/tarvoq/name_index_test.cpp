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

}  // namespace
}  // namespace tarvoqtest
