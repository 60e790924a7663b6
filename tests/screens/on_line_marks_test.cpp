// The caller on line shown on the record screens: "ON LINE" on the edit
// screen's title row and a mark in the browse screen's left-hand column, for
// a user whose task has an ACTIVE file and whose record its LASTUSER file holds.
#include <gtest/gtest.h>

#include "edit_browse_fixture.h"
#include "editor/screens/browse_screen.h"
#include "editor/screens/edit_screen.h"

namespace editbrowsetest {
namespace {

class OnLineMarks : public ScreenTest {
  protected:
    // The board's files of a task: its ACTIVE file and its caller's record.
    void Caller(const std::string& active, const std::string& lastuser, const UserRecord& user) {
        if (!active.empty()) testsupport::WriteFileBytes(dir / active, {});
        testsupport::WriteFileBytes(dir / lastuser, Bytes({user}));
    }
    static console::Key Ch(char c) { return console::KeyForChar(c); }
};

TEST_F(OnLineMarks, EditScreenShowsTheCallerOnLine) {
    auto users = NumberedUsers(4);
    users[3].status_flags = kStatusDeleted;
    OpenBase(users, 1);
    Caller("active00.bbs", "LASTUSER.BBS", users[1]);
    Caller("ACTIVE1a.BBS", "LASTUS1A.BBS", users[3]);
    Caller("", "LASTUS02.BBS", users[2]);  // task 2 ended: its record stays behind
    Check([this] {
        EXPECT_EQ(Text(0, 19, 7), "ON LINE");
        EXPECT_EQ(AttrAt(0, 19), 0x1F);
    });
    Key(console::kDown);
    Check([this] { EXPECT_EQ(Text(0, 19, 7), "       ") << "a stale LASTUSER file"; });
    Key(console::kDown);
    Check([this] {
        EXPECT_EQ(Text(0, 19, 7), "DELETED") << "a deleted caller shows as deleted";
        EXPECT_EQ(AttrAt(0, 19), 0x0C);
    });
    Key(console::kHome);
    Check([this] { EXPECT_EQ(Text(0, 19, 7), "       "); });
    Key(Ch('B'));
    EditScreen(state, memory);
}

TEST_F(OnLineMarks, AnotherUserOfTheSameNameIsNotMarked) {
    auto users = NumberedUsers(3);
    OpenBase(users, 1);
    UserRecord other = users[1];
    other.lastread_number = 77;
    Caller("ACTIVE00.BBS", "LASTUSER.BBS", other);
    Check([this] { EXPECT_EQ(Text(0, 19, 7), "       "); });
    Key(Ch('B'));
    EditScreen(state, memory);
}

TEST_F(OnLineMarks, BrowseScreenMarksTheCallersRow) {
    auto users = NumberedUsers(5);
    users[2].status_flags = kStatusPermanent;
    OpenBase(users, 0);
    Caller("ACTIVE00.BBS", "LASTUSER.BBS", users[2]);
    Check([this] {
        EXPECT_EQ(Char(3 + 2, 1), 2) << "the caller's row, before its permanent mark";
        EXPECT_EQ(AttrAt(3 + 2, 1), 0x1E);
        EXPECT_EQ(Char(3 + 1, 1), ' ');
        EXPECT_EQ(Text(0, 19, 7), "       ") << "the highlighted user is not on line";
    });
    Keys({console::kDown, console::kDown});
    Check([this] { EXPECT_EQ(Text(0, 19, 7), "ON LINE"); });
    Key(Ch('E'));
    BrowseScreen(state, memory);
}

TEST(OnLineWatch, SeesATaskStartAndEnd) {
    testsupport::TempDir dir;
    UserRecord u = MakeUser("Pat Caller");
    u.lastread_number = 4;
    testsupport::WriteFileBytes(dir / "LASTUSER.BBS",
                                {reinterpret_cast<const unsigned char*>(&u),
                                 reinterpret_cast<const unsigned char*>(&u) + sizeof u});
    OnLineWatch watch;
    EXPECT_TRUE(watch.Callers(dir.dir()).empty());
    testsupport::WriteFileBytes(dir / "ACTIVE00.BBS", {});
    EXPECT_TRUE(IsOnLine(watch.Callers(dir.dir()), u));
    std::filesystem::remove(dir / "ACTIVE00.BBS");
    EXPECT_TRUE(watch.Callers(dir.dir()).empty());
}

}  // namespace
}  // namespace editbrowsetest
