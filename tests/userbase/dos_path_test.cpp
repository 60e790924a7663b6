// DOS paths from the board's files mapped onto the host tree of its drives:
// drive variables, backslashes, names found ignoring case, host paths kept.
#include "userbase/dos_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class DosPathTest : public ::testing::Test {
  protected:
    testsupport::TempDir dir;
    std::string root;
    void SetUp() override {
        root = dir.path().string();
        fs::create_directories(dir / "c" / "Max" / "msg" / "General");
        fs::create_directories(dir / "d" / "FILES");
        setenv("TARVO_DRIVE_C", (root + "/c").c_str(), 1);
        setenv("TARVO_DRIVE_D", (root + "/d/").c_str(), 1);
        unsetenv("TARVO_DRIVE_E");
    }
    void TearDown() override {
        unsetenv("TARVO_DRIVE_C");
        unsetenv("TARVO_DRIVE_D");
    }
};

TEST_F(DosPathTest, MapsDrivesSeparatorsAndLetterCase) {
    struct Case {
        std::string board_path;
        std::string expected;
    };
    const Case cases[] = {
        // Drive variable with and without its trailing separator.
        {"C:\\MAX\\MSG\\GENERAL\\", root + "/c/Max/msg/General/"},
        {"D:\\files", root + "/d/FILES"},
        // A lower-case drive letter names the same variable.
        {"c:\\max\\msg\\general", root + "/c/Max/msg/General"},
        // Forward slashes after a drive letter are a DOS path too.
        {"C:/max/MSG", root + "/c/Max/msg"},
        // Doubled separators are one.
        {"C:\\\\MAX\\\\MSG", root + "/c/Max/msg"},
        // A component that is not there ends the search; the rest stays as written.
        {"C:\\MAX\\NEW\\Area\\", root + "/c/Max/NEW/Area/"},
        // No variable for the drive: its root is the root directory.
        {"E:\\NO\\SUCH\\DIR\\", "/NO/SUCH/DIR/"},
        // A DOS path without a drive.
        {"\\NO\\SUCH", "/NO/SUCH"},
        // A path of this system is used as it is, letter case included.
        {root + "/c/MAX/MSG", root + "/c/MAX/MSG"},
        {"relative/Path", "relative/Path"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(MapBoardPath(c.board_path), c.expected) << c.board_path;
}

TEST_F(DosPathTest, EmptyDriveVariableCountsAsUnset) {
    setenv("TARVO_DRIVE_E", "", 1);
    EXPECT_EQ(MapBoardPath("E:\\X"), "/X");
}

}  // namespace
