// A change saved from the edit and browse screens while the board wrote the
// same record: both the sysop's change and the board's reach the file, and
// the screen shows the record as written.
#include <gtest/gtest.h>

#include "edit_browse_fixture.h"
#include "editor/screens/browse_screen.h"
#include "editor/screens/edit_screen.h"

namespace editbrowsetest {
namespace {

class MergedSave : public ScreenTest {
  protected:
    // The board logs a caller on: record 1 gets 41 calls behind the editor's back.
    void BoardLogsOn(std::vector<UserRecord> users) {
        users[1].calls = 41;
        RewriteBase(users);
    }
    UserRecord OnDisk(int n) const {
        const auto bytes = testsupport::ReadFileBytes(dir / "USER.BBS");
        UserRecord u;
        std::memcpy(&u, bytes.data() + static_cast<std::size_t>(n) * sizeof u, sizeof u);
        return u;
    }
    static console::Key Ch(char c) { return console::KeyForChar(c); }
};

TEST_F(MergedSave, EditScreenShowsTheMergedRecord) {
    const auto users = NumberedUsers(3);
    OpenBase(users, 1);
    Check([&] {
        EXPECT_EQ(Text(9, 7, 5), "    1");
        BoardLogsOn(users);
    });
    Key(Ch('>'));  // one level up, saved at once
    Check([&] {
        EXPECT_TRUE(term.Dump().find("Record also changed by another program: merged") !=
                    std::string::npos);
    });
    Key(console::kEnter);  // ends the message's wait
    Check([&] { EXPECT_EQ(Text(9, 7, 5), "   41") << "the board's calls are shown"; });
    Key(Ch('B'));
    EditScreen(state, memory);
    EXPECT_EQ(+OnDisk(1).calls, 41);
    EXPECT_EQ(+OnDisk(1).access_level, 3);
    EXPECT_FALSE(state.current_record_merged);
}

TEST_F(MergedSave, BrowseRowShowsTheMergedRecord) {
    const auto users = NumberedUsers(3);
    OpenBase(users, 0);
    Key(console::kDown);
    Check([&] { BoardLogsOn(users); });
    Key(Ch('>'));
    Key(console::kEnter);  // ends the message's wait
    Check([&] { EXPECT_EQ(Text(3 + 1, 62, 5), "   41"); });
    Key(Ch('E'));
    BrowseScreen(state, memory);
    EXPECT_EQ(+OnDisk(1).calls, 41);
    EXPECT_EQ(+OnDisk(1).access_level, 3);
}

}  // namespace
}  // namespace editbrowsetest
