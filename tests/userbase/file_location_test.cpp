// Where the files kept beside the program go: the program's directory when
// the file is there or the directory is writable, else the fallback; and the
// user's settings directory. Access is checked as an ordinary user.
#include "userbase/file_location.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace {

namespace fs = std::filesystem;
using testsupport::WriteFileText;

TEST(FileBesideProgram, ProgramDirectoryWhenItHoldsTheFileOrIsWritable) {
    const auto user = testsupport::UnprivilegedIdentity();
    if (!user) GTEST_SKIP() << "running as root with no user nobody to check access rights as";
    testsupport::TempDir dir;
    fs::permissions(dir.path(), fs::perms::all);  // reachable by the ordinary user
    const std::string root = dir.path().string();
    fs::create_directory(dir / "writable");
    fs::permissions(dir / "writable", fs::perms::all);
    fs::create_directory(dir / "holds");
    WriteFileText(dir / "holds" / "tarvo.cfg", "x");
    fs::create_directory(dir / "empty");
    for (const char* d : {"holds", "empty"})
        fs::permissions(dir / d, fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    if (::geteuid() != 0) {
        // Not root: the directories made above belong to this user; take the
        // write bit away so they are not writable to it either.
        for (const char* d : {"holds", "empty"})
            fs::permissions(dir / d, fs::perms::owner_write, fs::perm_options::remove);
    }

    struct Case {
        std::string program_dir;
        std::string expected;
    };
    const Case cases[] = {
        {root + "/writable/", root + "/writable/TARVO.CFG"},
        // Not writable but holding the file (found ignoring case, named as on disk).
        {root + "/holds/", root + "/holds/tarvo.cfg"},
        {root + "/empty/", "/fallback/TARVO.CFG"},
        // A directory that does not exist is not writable.
        {root + "/gone/", "/fallback/TARVO.CFG"},
    };
    for (const Case& c : cases) {
        const auto got = testsupport::RunAs(
            *user, [&] { return FileBesideProgram(c.program_dir, "TARVO.CFG", "/fallback/"); });
        ASSERT_TRUE(got) << "the child could not run as the ordinary user";
        EXPECT_EQ(*got, c.expected) << c.program_dir;
    }
    // An empty fallback is the current directory.
    const auto got = testsupport::RunAs(
        *user, [&] { return FileBesideProgram(root + "/empty/", "Dunrel.Txt", ""); });
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, "Dunrel.Txt");
    for (const char* d : {"holds", "empty"}) fs::permissions(dir / d, fs::perms::owner_all);
}

TEST(UserConfigDirectory, FollowsXdgConfigHomeElseHome) {
    const char* old_xdg = std::getenv("XDG_CONFIG_HOME");
    const std::string saved_xdg = old_xdg != nullptr ? old_xdg : "";
    const char* old_home = std::getenv("HOME");
    const std::string saved_home = old_home != nullptr ? old_home : "";
    setenv("HOME", "/home/sysop", 1);

    struct Case {
        const char* xdg;  // null: unset
        const char* expected;
    };
    const Case cases[] = {
        {"/srv/conf", "/srv/conf/tarvo/"},
        {"/srv/conf/", "/srv/conf/tarvo/"},
        {nullptr, "/home/sysop/.config/tarvo/"},
        {"", "/home/sysop/.config/tarvo/"},
        // Only an absolute path counts.
        {"relative", "/home/sysop/.config/tarvo/"},
    };
    for (const Case& c : cases) {
        if (c.xdg != nullptr)
            setenv("XDG_CONFIG_HOME", c.xdg, 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(UserConfigDirectory(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }

    if (old_xdg != nullptr)
        setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    if (old_home != nullptr)
        setenv("HOME", saved_home.c_str(), 1);
    else
        unsetenv("HOME");
}

}  // namespace
