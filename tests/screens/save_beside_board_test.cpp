// Saving the current user while the board writes the same record: the
// sysop's changed fields are merged into the board's version, the screen is
// told to draw it again, and a short message says so.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "editor/screens/edit_window.h"
#include "editor/screens/record_commit.h"
#include "screens_fixture_per_user.h"

namespace {

using perusertest::MakeUser;
using perusertest::PerUserTest;

struct SaveBesideBoard : PerUserTest {
    // The board rewrites record 1 as it is on disk with one change.
    void BoardChanges(void (*change)(UserRecord&)) {
        UserRecord u = OnDisk(1);
        change(u);
        const int fd = ::open((dir / "USER.BBS").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, &u, sizeof u, sizeof u), static_cast<ssize_t>(sizeof u));
        ::close(fd);
    }
};

TEST_F(SaveBesideBoard, BoardsCallIsKeptBesideTheSysopsEdit) {
    OpenBase({MakeUser("Sysop"), MakeUser("Pat Caller")}, 1);
    SetField(state.current_record.user().city, "New City");
    BoardChanges([](UserRecord& u) { u.calls = 42; });
    Check([&] { EXPECT_EQ(At(12, 16, 46), "Record also changed by another program: merged"); });
    ASSERT_EQ(SaveCurrentRecord(state), 1);
    EXPECT_EQ(FieldText(OnDisk(1).city), "New City");
    EXPECT_EQ(+OnDisk(1).calls, 42);
    EXPECT_EQ(+state.current_record.user().calls, 42) << "the screen shows what was written";
    EXPECT_TRUE(state.current_record_merged);
    EXPECT_EQ(con.WindowCount(), 0);

    // The next save starts from what was written: no merge, no message.
    state.current_record_merged = false;
    state.current_record.user().credit = 5;
    ASSERT_EQ(SaveCurrentRecord(state), 1);
    EXPECT_EQ(+OnDisk(1).credit, 5);
    EXPECT_EQ(+OnDisk(1).calls, 42);
    EXPECT_FALSE(state.current_record_merged);
}

TEST_F(SaveBesideBoard, UntouchedRecordIsWrittenPlainly) {
    OpenBase({MakeUser("Sysop"), MakeUser("Pat Caller")}, 1);
    state.current_record.user().credit = 9;
    ASSERT_EQ(SaveCurrentRecord(state), 1);
    EXPECT_EQ(+OnDisk(1).credit, 9);
    EXPECT_FALSE(state.current_record_merged);
}

}  // namespace
