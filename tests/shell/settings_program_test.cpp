// The editor and tarvoq run as programs on one base, each without -C: both
// read the same TARVO.CFG, whether the two sit in one bin/ or in the build
// tree's directories, and a file in the user's settings directory wins over
// one beside the editor. tarvoq says on standard error whose settings its
// previews counted by, and what is wrong with a -C file that is no settings
// file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "operations/config_record.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "userbase/user_record.h"

namespace {

namespace fs = std::filesystem;
using testsupport::RunProgram;

// Sysop, two Normal users with credit, three Normal users without: Global
// Delete of Normal users marks the three, or all five when credit users may
// go too.
std::vector<unsigned char> Base() {
    std::vector<unsigned char> bytes;
    for (int i = 0; i < 6; ++i) {
        UserRecord u{};
        SetField(u.name, "User " + std::to_string(i));
        u.length_code = LengthCodeFor(kUserRecordSize);
        u.access_level = i == 0 ? 10 : 2;
        u.credit = i == 1 || i == 2 ? 10 : 0;
        const auto* p = reinterpret_cast<const unsigned char*>(&u);
        bytes.insert(bytes.end(), p, p + sizeof u);
    }
    return bytes;
}

std::vector<unsigned char> Settings(bool credit_users_too) {
    ConfigRecord r;
    ConfigSetDefaults(r);
    r.delete_levels[AccessSettingRow(2)] = 1;
    r.delete_credit_set = credit_users_too ? 1 : 0;
    const auto* p = reinterpret_cast<const unsigned char*>(&r);
    return {p, p + sizeof r};
}

constexpr const char* kCount = "SELECT 'marked=' || count(*) FROM global_delete_preview()";

class SettingsProgramTest : public ::testing::Test {
  protected:
    testsupport::TempDir dir;
    fs::path base = dir / "base";
    fs::path user_dir = dir / "xdg" / "tarvo";

    void SetUp() override {
        setenv("XDG_CONFIG_HOME", (dir / "xdg").c_str(), 1);
        setenv("HOME", (dir / "home").c_str(), 1);
        setenv("TERM", "xterm", 1);
        setenv("LANG", "C.UTF-8", 1);
        fs::create_directories(user_dir);
        fs::create_directories(base);
    }
    // Copies of the two programs at these places below the test directory.
    void Install(const std::string& editor, const std::string& query) {
        for (const auto& [from, to] : {std::pair{TARVOP, editor}, std::pair{TARVOQ, query}}) {
            fs::create_directories((dir / to).parent_path());
            fs::copy_file(from, dir / to, fs::copy_options::overwrite_existing);
        }
    }
    void FreshBase() {
        fs::remove_all(base);
        fs::create_directories(base);
        testsupport::WriteFileBytes(base / "USER.BBS", Base());
    }
    testsupport::ProgramResult Query(const std::string& program, std::vector<std::string> args) {
        args.insert(args.begin(), {"-U", base.string()});
        return RunProgram((dir / program).string(), args, base);
    }
};

TEST_F(SettingsProgramTest, EditorAndTarvoqReadTheSameFile) {
    struct Case {
        const char* layout;
        std::string editor, query;
        bool in_user_dir;  // besides the file beside the editor
        int marked;
    };
    const Case cases[] = {
        {"one bin/", "bin/tarvop", "bin/tarvoq", false, 3},
        {"one bin/, the user's file", "bin/tarvop", "bin/tarvoq", true, 5},
        {"build tree", "tree/editor/tarvop", "tree/query/tarvoq/tarvoq", false, 3},
        {"build tree, the user's file", "tree/editor/tarvop", "tree/query/tarvoq/tarvoq", true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        Install(c.editor, c.query);
        const fs::path beside = (dir / c.editor).parent_path() / "TARVO.CFG";
        const fs::path in_user_dir = user_dir / "TARVO.CFG";
        testsupport::WriteFileBytes(beside, Settings(false));
        fs::remove(in_user_dir);
        if (c.in_user_dir) testsupport::WriteFileBytes(in_user_dir, Settings(true));
        const fs::path used = c.in_user_dir ? in_user_dir : beside;

        FreshBase();
        const auto preview = Query(c.query, {kCount});
        EXPECT_EQ(preview.exit_code, 0) << preview.err;
        EXPECT_NE(preview.out.find("marked=" + std::to_string(c.marked)), std::string::npos)
            << preview.out;
        EXPECT_EQ(preview.err, "tarvoq: using the settings in " + used.string() + "\n");

        // The editor's unattended run marks by its settings and packs.
        const auto batch =
            RunProgram((dir / c.editor).string(), {"-P", "-U" + base.string()}, base);
        EXPECT_EQ(batch.exit_code, 0) << batch.out << batch.err;
        EXPECT_EQ(fs::file_size(base / "USER.BBS"), (6u - c.marked) * kUserRecordSize);
    }
}

TEST_F(SettingsProgramTest, TarvoqNamesTheSettingsOnceAndOnlyWhenARuleReadsThem) {
    Install("bin/tarvop", "bin/tarvoq");
    FreshBase();
    // Two previews in one run: one line.
    auto r = Query("bin/tarvoq", {"SELECT (SELECT count(*) FROM global_delete_preview()) + "
                                  "(SELECT count(*) FROM global_keys_preview())"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "tarvoq: using the default settings\n");
    // The users table alone reads no rule's settings.
    r = Query("bin/tarvoq", {"SELECT count(*) FROM users"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // A file named by -C is the one named.
    const fs::path named = dir / "etc" / "my.cfg";
    fs::create_directories(named.parent_path());
    testsupport::WriteFileBytes(named, Settings(true));
    testsupport::WriteFileBytes(user_dir / "TARVO.CFG", Settings(false));
    r = Query("bin/tarvoq", {"-C", named.string(), kCount});
    EXPECT_NE(r.out.find("marked=5"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "tarvoq: using the settings in " + named.string() + "\n");
}

TEST_F(SettingsProgramTest, AFileThatIsNoSettingsFileSaysWhy) {
    Install("bin/tarvop", "bin/tarvoq");
    FreshBase();
    std::vector<unsigned char> wrong_version = Settings(false);
    wrong_version[78] = 7;
    wrong_version[79] = 0;
    struct Case {
        std::vector<unsigned char> bytes;
        std::string why;
    };
    const Case cases[] = {
        {std::vector<unsigned char>(1200, 0), "1200 bytes, not a settings file of this program"},
        {wrong_version, "version 7, not a settings file of this program"},
    };
    for (const Case& c : cases) {
        testsupport::WriteFileBytes(base / "TARVO.CFG", c.bytes);
        const auto r = Query("bin/tarvoq", {"-C", "TARVO.CFG", kCount});
        EXPECT_EQ(r.exit_code, 2) << r.err;
        EXPECT_NE(r.err.find("TARVO.CFG: " + c.why), std::string::npos) << r.err;
        EXPECT_EQ(testsupport::ReadFileBytes(base / "TARVO.CFG"), c.bytes) << "left as it was";
    }
    const auto r = Query("bin/tarvoq", {"-C", "NONE.CFG", kCount});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("NONE.CFG: no such file"), std::string::npos) << r.err;
}

}  // namespace
