// The tools on a version 3 base with the board's name index: Pemsa's write of
// the caller's record changes no entry, and an index of another count is
// rebuilt by the rule; the LASTUSER file gets no index of its own.
#include <gtest/gtest.h>

#include <cstring>

#include "support/board_lookup.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::NameIndexFaults;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

struct PemsaIndexCase {
    const char* what;
    std::size_t index_entries;  // 3: the right count, with a planted entry; 0: no index
};

class PemsaIndex : public ::testing::TestWithParam<PemsaIndexCase> {};

TEST_P(PemsaIndex, TheIndexIsExactAfterTheCallersDescription) {
    testsupport::TempDir dir;
    const auto users = testsupport::V3UserFile(3);
    WriteFileBytes(dir / "USER.BBS", users);
    WriteFileBytes(dir / "LASTUSER.BBS", {users.begin() + 460, users.begin() + 920});
    std::vector<unsigned char> index(GetParam().index_entries * 8, 0);
    for (std::size_t i = 0; i < index.size() / 8 && i < 3; ++i) {
        const std::uint32_t name = testsupport::ReferenceBoardHash("Name " + std::to_string(i));
        const std::uint32_t alias =
            i == 0 ? 0xCAFEu : testsupport::ReferenceBoardHash("Alias " + std::to_string(i));
        std::memcpy(index.data() + i * 8, &name, 4);
        std::memcpy(index.data() + i * 8 + 4, &alias, 4);
    }
    if (!index.empty()) WriteFileBytes(dir / "USER.IDX", index);
    testsupport::WriteFileText(dir / "desc.txt", "A fine caller\r\n");
    const auto r = testsupport::RunProgram(PEMSAP, {"-R1", "-Fdesc.txt"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    ASSERT_NE(ReadFileBytes(dir / "USER.BBS"), users) << "the description was stored";
    if (GetParam().index_entries == 3) {
        EXPECT_EQ(ReadFileBytes(dir / "USER.IDX"), index) << "no name changed";
        EXPECT_EQ(NameIndexFaults(dir / "USER.BBS", dir / "USER.IDX", {0}), "");
    } else {
        EXPECT_EQ(NameIndexFaults(dir / "USER.BBS", dir / "USER.IDX"), "");
    }
    EXPECT_FALSE(fs::exists(dir / "LASTUSER.IDX"));
}

INSTANTIATE_TEST_SUITE_P(Counts, PemsaIndex,
                         ::testing::Values(PemsaIndexCase{"right count", 3},
                                           PemsaIndexCase{"one short", 2},
                                           PemsaIndexCase{"one too many", 4},
                                           PemsaIndexCase{"missing", 0}),
                         [](const auto& info) { return std::string(1, 'A' + info.index); });

}  // namespace
