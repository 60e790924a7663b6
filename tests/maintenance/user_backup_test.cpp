// USER.BAK, the copy of the user file taken before every bulk change: written
// before a global scan and before a pack, byte for byte the file as it was,
// and when it cannot be written the change does not start.
#include <gtest/gtest.h>

#include "editor/maintenance/global_scan.h"
#include "editor/maintenance/pack.h"
#include "editor/maintenance/pack_and_append.h"
#include "editor/maintenance/settings_frame.h"
#include "pack_fixture.h"

namespace packtest {
namespace {

class UserBackup : public PackTest {
  protected:
    void SetUp() override {
        InstallPackAndAppend(state);
        OpenBase({MakeUser("Sysop", 0), MakeUser("Gone", 1, kStatusDeleted), MakeUser("Here", 2),
                  MakeUser("Marked", 3, kStatusDeleted)});
        before_ = testsupport::ReadFileBytes(dir / "USER.BBS");
    }
    std::vector<unsigned char> before_;
};

TEST_F(UserBackup, TakenBeforeAScanAndBeforeAPack) {
    Yes();
    ASSERT_EQ(ProcessFromScreen(state, kScanClearDeletions, "UnDelete users?"), 1);
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "USER.BAK"), before_);
    const auto undeleted = testsupport::ReadFileBytes(dir / "USER.BBS");
    ASSERT_NE(undeleted, before_);

    std::vector<unsigned char> marked = undeleted;
    marked[offsetof(UserRecord, status_flags) + 240] = kStatusDeleted;
    testsupport::WriteFileBytes(dir / "USER.BBS", marked);
    Yes();
    state.menu_actions.pack_user_file(state);
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "USER.BAK"), marked)
        << "the file the pack started on";
    EXPECT_EQ(NamesOnDisk(), (std::vector<std::string>{"Sysop", "Here", "Marked"}));
    EXPECT_FALSE(fs::exists(dir / "USER.BAK.$$$"));
}

TEST_F(UserBackup, NoBackupNoChange) {
    fs::create_directory(dir / "USER.BAK");
    Yes();
    EXPECT_EQ(ProcessFromScreen(state, kScanClearDeletions, "UnDelete users?"), 0);
    EXPECT_TRUE(Shows("Backup USER.BAK not written - nothing changed"));
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "USER.BBS"), before_);
    state.menu_actions.pack_user_file(state);
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "USER.BBS"), before_);
    EXPECT_FALSE(fs::exists(dir / "USER.$$$"));
    EXPECT_FALSE(fs::exists(dir / "USER.BAK.$$$"));
    EXPECT_EQ(con.WindowCount(), 0);
}

}  // namespace
}  // namespace packtest
