// The edit screen's save on a version 3 base with the board's name index: a
// renamed user's entry follows the new name, every other entry keeps its bytes.
#include <gtest/gtest.h>

#include "edit_browse_fixture.h"
#include "editor/screens/edit_screen.h"
#include "support/board_lookup.h"

namespace editbrowsetest {
namespace {

using testsupport::NameIndexFaults;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

TEST_F(ScreenTest, ASaveThatRenamesRewritesTheUsersIndexEntry) {
    WriteFileBytes(dir / "USER.BBS", testsupport::V3UserFile(3));
    // The rule's index, but for record 0's planted words.
    std::vector<unsigned char> index(24, 0x77);
    for (int i = 1; i < 3; ++i) {
        const std::uint32_t words[2] = {
            testsupport::ReferenceBoardHash("Name " + std::to_string(i)),
            testsupport::ReferenceBoardHash("Alias " + std::to_string(i))};
        std::memcpy(index.data() + i * 8, words, 8);
    }
    WriteFileBytes(dir / "USER.IDX", index);
    ASSERT_EQ(state.files.DefineRecordFile(kUserSlot, dir.dir(), "USER.BBS", true), 1);
    ASSERT_EQ(state.files.OpenRecordFile(kUserSlot, 2, 0), 1);
    ASSERT_EQ(state.files.ReadHeader(kUserSlot), 1);
    ASSERT_EQ(state.files.AllocRecordBuffer(kUserSlot, state.current_record), 1);
    state.current_position = 2;
    Key(Ch('E'));
    Type("Zoe Renamed");
    Key(console::kCtrlEnter);
    Key(Ch('B'));
    EditScreen(state, memory);
    const auto users = ReadFileBytes(dir / "USER.BBS");
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(users.data() + 2 * 460)), "Zoe Renamed");
    const auto after = ReadFileBytes(dir / "USER.IDX");
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + 16, index.begin()));
    EXPECT_EQ(NameIndexFaults(dir / "USER.BBS", dir / "USER.IDX", {0}), "");
}

}  // namespace
}  // namespace editbrowsetest
