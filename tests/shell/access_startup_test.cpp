// Start-up loads the board's access classes: the -A file, else ACCESS.CTL
// beside a version 3 user file (found ignoring case), else the defaults; a
// named file that is missing and a malformed file end the run with a message.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "editor/shell/startup.h"
#include "shell_harness.h"
#include "support/board_lookup.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using shelltest::Harness;
using shelltest::RunInChild;

// The class starts at level 35 while the tests ask for 36: a level takes the greatest class not
// above it, so 36 reads as Member without a class of its own.
constexpr std::string_view kMember = "Access Member\n Level 35\nEnd Access\n";

// The user files go to a subdirectory, so a class file written to dir itself is not beside the
// base and is reached through the access_file option.
class AccessStartupTest : public ::testing::Test {
  protected:
    testsupport::TempDir dir;
    Harness h;

    void SetUp() override {
        fs::create_directory(dir / "users");
        h.state.options.user_path = dir.dir() + "users/";
    }
    void WriteV3Users() {
        testsupport::WriteFileBytes(dir / "users" / "USER.BBS", testsupport::V3UserFile(2));
    }
    void WriteV2Users() {
        testsupport::WriteFileBytes(dir / "users" / "USER.BBS", shelltest::UserFile(2));
    }
    // The order matters: whether a class file beside the base counts depends on the base's
    // version, so the base is opened before the classes are loaded.
    void Start() {
        PrepareState(h.state);
        OpenUserBase(h.state);
        LoadAccessClasses(h.state);
    }
    std::string NameOf(int level) const { return h.state.access_classes.LevelName(level); }
};

TEST_F(AccessStartupTest, TheFileBesideAVersion3BaseIsFoundIgnoringCase) {
    WriteV3Users();
    testsupport::WriteFileText(dir / "users" / "access.ctl", std::string(kMember));
    Start();
    EXPECT_EQ(NameOf(36), "Member");
    EXPECT_EQ(h.state.access_classes.classes().size(), 1u) << "the file's classes only";
}

TEST_F(AccessStartupTest, TheNamedFileWinsOverTheOneBeside) {
    WriteV3Users();
    testsupport::WriteFileText(dir / "users" / "ACCESS.CTL", std::string(kMember));
    testsupport::WriteFileText(dir / "other.ctl", "Access Elder\n Level 36\nEnd Access\n");
    h.state.options.access_file = (dir / "other.ctl").string();
    Start();
    EXPECT_EQ(NameOf(36), "Elder");
}

TEST_F(AccessStartupTest, WithoutAFileTheDefaultClassesStand) {
    WriteV3Users();
    Start();
    EXPECT_EQ(h.state.access_classes.classes().size(), 12u);
    EXPECT_EQ(NameOf(35), "Normal");
}

// Reading this malformed file would end the run, so Start returning here, in the test's own
// process, already shows that it was left alone.
TEST_F(AccessStartupTest, AVersion2BaseIgnoresTheFileBesideIt) {
    WriteV2Users();
    testsupport::WriteFileText(dir / "users" / "ACCESS.CTL", "Access Broken\n Level x\n");
    Start();
    EXPECT_EQ(h.state.access_classes.classes().size(), 12u);
}

TEST_F(AccessStartupTest, ANamedFileThatIsMissingOrMalformedEndsTheRun) {
    struct Case {
        std::string_view what;
        bool write;
        std::string_view text;
        std::string_view said;
    } cases[] = {
        {"missing", false, "", "nowhere.ctl"},
        {"malformed", true, "Access A\n Level 20\nEnd Access\nAccess B\n Level 20\nEnd Access\n",
         "line 4: two classes of level 20 (A and B)"},
    };
    WriteV3Users();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir / "nowhere.ctl";
        if (c.write) testsupport::WriteFileText(file, std::string(c.text));
        h.state.options.access_file = file.string();
        // A failing start-up exits the process, so it runs in a child whose exit code and error
        // text can be checked here.
        const shelltest::ChildResult r = RunInChild([&] { Start(); });
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find(std::string(c.said)), std::string::npos) << r.err;
    }
}

// A malformed file found beside the base is as fatal as a named one; the default classes do not
// step in.
TEST_F(AccessStartupTest, AMalformedFileBesideAVersion3BaseEndsTheRun) {
    WriteV3Users();
    testsupport::WriteFileText(dir / "users" / "ACCESS.CTL", "Access\n Level 20\nEnd Access\n");
    const shelltest::ChildResult r = RunInChild([&] { Start(); });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("line 1: a class without a name"), std::string::npos) << r.err;
}

}  // namespace
