// USER.BAK and its four older generations, the copies of the user file taken
// before every bulk change: written after the last refusal and question of a
// scan or a pack, right before the first change, each one moving the older
// ones on; a refused or declined change leaves them all as they were, and
// when the copy cannot be written the change does not start.
#include "editor/maintenance/user_backup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "editor/maintenance/global_scan.h"
#include "editor/maintenance/pack.h"
#include "editor/maintenance/pack_and_append.h"
#include "editor/maintenance/settings_frame.h"
#include "pack_fixture.h"

namespace packtest {
namespace {

const char* const kGenerations[] = {"USER.BAK", "USER.BK1", "USER.BK2", "USER.BK3", "USER.BK4"};

class UserBackup : public PackTest {
  protected:
    void SetUp() override {
        InstallPackAndAppend(state);
        OpenBase({MakeUser("Sysop", 0), MakeUser("Gone", 1, kStatusDeleted), MakeUser("Here", 2),
                  MakeUser("Marked", 3, kStatusDeleted)});
        before_ = testsupport::ReadFileBytes(dir / "USER.BBS");
    }
    // Five generations of earlier copies, each its own text.
    void EarlierCopies() {
        for (int g = 0; g < 5; ++g) Put(kGenerations[g], "generation " + std::to_string(g));
    }
    std::vector<unsigned char> Copy(int g) const {
        return testsupport::ReadFileBytes(dir / kGenerations[g]);
    }
    std::vector<unsigned char> Text(int g) const {
        const std::string t = "generation " + std::to_string(g);
        return {t.begin(), t.end()};
    }
    // Every generation's bytes, or empty for one that is missing.
    std::vector<std::vector<unsigned char>> AllCopies() const {
        std::vector<std::vector<unsigned char>> all;
        for (const char* name : kGenerations)
            all.push_back(fs::exists(dir / name) ? testsupport::ReadFileBytes(dir / name)
                                                 : std::vector<unsigned char>{});
        return all;
    }
    std::vector<unsigned char> before_;
};

TEST_F(UserBackup, EachBackupMovesTheGenerationsOn) {
    EarlierCopies();
    ::chmod((dir / "USER.BBS").c_str(), 0640);
    Yes();
    term.PushKey(console::kEnter);  // the count
    ASSERT_EQ(ProcessFromScreen(state, kScanClearDeletions, "UnDelete users?"), 1);
    EXPECT_EQ(Copy(0), before_);
    for (int g = 1; g < 5; ++g) EXPECT_EQ(Copy(g), Text(g - 1)) << kGenerations[g];
    const auto undeleted = testsupport::ReadFileBytes(dir / "USER.BBS");
    ASSERT_NE(undeleted, before_);

    // The second copy of the run: the one before the scan is kept as USER.BK1.
    std::vector<unsigned char> marked = undeleted;
    marked[offsetof(UserRecord, status_flags) + 240] = kStatusDeleted;
    testsupport::WriteFileBytes(dir / "USER.BBS", marked);
    Yes();
    term.PushKey(console::kEnter);
    state.menu_actions.pack_user_file(state);
    EXPECT_EQ(NamesOnDisk(), (std::vector<std::string>{"Sysop", "Here", "Marked"}));
    EXPECT_EQ(Copy(0), marked) << "the file the pack started on";
    EXPECT_EQ(Copy(1), before_);
    EXPECT_EQ(Copy(2), Text(0));
    EXPECT_EQ(Copy(3), Text(1));
    EXPECT_EQ(Copy(4), Text(2));
    EXPECT_FALSE(fs::exists(dir / "USER.BAK.$$$"));
    // Every generation has the user file's permissions.
    for (const char* name : kGenerations) {
        struct stat st {};
        ASSERT_EQ(::stat((dir / name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 07777, 0640u) << name;
    }
}

TEST_F(UserBackup, ARefusedOrDeclinedChangeLeavesEveryGeneration) {
    struct Case {
        const char* what;
        std::function<void(UserBackup&)> run;
    };
    const std::vector<Case> cases = {
        {"pack with a board task active",
         [](UserBackup& t) {
             t.Put("ACTIVE02.BBS", "");
             t.term.PushKey(console::kEnter);  // the alert
             t.state.menu_actions.pack_user_file(t.state);
             std::filesystem::remove(t.dir / "ACTIVE02.BBS");
         }},
        {"batch pack with a board task active",
         [](UserBackup& t) {
             t.Put("ACTIVE02.BBS", "");
             t.state.options.batch_mode = 1;
             t.term.PushKey(console::kEnter);
             t.state.batch.pack_user_file(t.state);
             t.state.options.batch_mode = 0;
             std::filesystem::remove(t.dir / "ACTIVE02.BBS");
         }},
        {"pack declined",
         [](UserBackup& t) {
             t.term.PushKey(console::KeyForChar('N'));
             t.state.menu_actions.pack_user_file(t.state);
         }},
        {"pack with an unusable USER.PRG",
         [](UserBackup& t) {
             t.state.config.record.pack_save = 1;
             std::vector<unsigned char> purge(360, 0);
             purge[offsetof(UserRecord, length_code)] = 9;  // 180-byte records
             testsupport::WriteFileBytes(t.dir / "USER.PRG", purge);
             t.Yes();
             t.term.PushKey(console::kEnter);  // the error box
             t.state.menu_actions.pack_user_file(t.state);
             std::filesystem::remove(t.dir / "USER.PRG");
             t.state.config.record.pack_save = 0;
         }},
        {"scan declined",
         [](UserBackup& t) {
             t.term.PushKey(console::KeyForChar('N'));
             EXPECT_EQ(ProcessFromScreen(t.state, kScanClearDeletions, "UnDelete users?"), 0);
         }},
    };
    EarlierCopies();
    const auto copies = AllCopies();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.run(*this);
        EXPECT_EQ(AllCopies(), copies);
        EXPECT_EQ(testsupport::ReadFileBytes(dir / "USER.BBS"), before_);
        EXPECT_EQ(term.PendingKeys(), 0);
        EXPECT_EQ(con.WindowCount(), 0);
    }
}

TEST_F(UserBackup, NoBackupNoChange) {
    EarlierCopies();
    const auto copies = AllCopies();
    fs::create_directory(dir / "USER.BAK.$$$");  // the copy cannot be written
    state.config.record.pack_save = 1;           // and the pack would make USER.PRG
    Yes();
    term.PushKey(console::kEnter);  // the error box
    EXPECT_EQ(ProcessFromScreen(state, kScanClearDeletions, "UnDelete users?"), 0);
    EXPECT_TRUE(Shows("Backup USER.BAK not written - nothing changed"));
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "USER.BBS"), before_);
    Yes();
    term.PushKey(console::kEnter);
    state.menu_actions.pack_user_file(state);
    EXPECT_TRUE(Shows("Backup USER.BAK not written - nothing changed"));
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "USER.BBS"), before_);
    EXPECT_EQ(AllCopies(), copies);
    EXPECT_FALSE(fs::exists(dir / "USER.$$$"));
    EXPECT_FALSE(fs::exists(dir / "USER.PRG")) << "made for the pack, removed again";
    EXPECT_EQ(term.PendingKeys(), 0);
    EXPECT_EQ(con.WindowCount(), 0);
}

// A copy of a file that equals the newest copy byte for byte is not taken:
// the generations stay, USER.BAK keeps its time.
TEST_F(UserBackup, AnUnchangedFileTakesNoSecondCopy) {
    EarlierCopies();
    ASSERT_EQ(WriteUserBackup(state), 1);
    EXPECT_EQ(Copy(0), before_);
    const auto copies = AllCopies();
    const auto taken = fs::last_write_time(dir / "USER.BAK") - std::chrono::hours(1);
    fs::last_write_time(dir / "USER.BAK", taken);
    Put("USER.BAK.$$$", "half a copy from a killed run");
    ASSERT_EQ(WriteUserBackup(state), 1);
    EXPECT_EQ(AllCopies(), copies);
    EXPECT_FALSE(fs::exists(dir / "USER.BAK.$$$")) << "removed though no copy was taken";
    EXPECT_EQ(fs::last_write_time(dir / "USER.BAK"), taken);
    // A changed file is copied again.
    Put("USER.BBS", "changed");
    ASSERT_EQ(WriteUserBackup(state), 1);
    EXPECT_EQ(Copy(0), (std::vector<unsigned char>{'c', 'h', 'a', 'n', 'g', 'e', 'd'}));
    EXPECT_EQ(Copy(1), before_);
}

// The number of copies set in TARVO.CFG: that many are kept, older ones
// (left from a larger number) removed; a leftover work file of a killed run
// is removed first and is never one of them.
TEST_F(UserBackup, TheSettingKeepsThatManyCopiesAndNoWorkFile) {
    for (const int kept : {1, 3}) {
        SCOPED_TRACE(kept);
        EarlierCopies();
        Put("USER.BAK.$$$", "half a copy from a killed run");
        state.config.record.backup_generations = static_cast<std::uint8_t>(kept);
        for (int run = 0; run < 2; ++run) {
            Put("USER.BBS", "run " + std::to_string(run));
            ASSERT_EQ(WriteUserBackup(state), 1);
        }
        EXPECT_FALSE(fs::exists(dir / "USER.BAK.$$$"));
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path())) {
            const std::string name = e.path().filename().string();
            if (name.starts_with("USER.B") && name != "USER.BBS") names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        const std::vector<std::string> expected(std::begin(kGenerations),
                                                std::begin(kGenerations) + kept);
        std::vector<std::string> sorted = expected;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(names, sorted);
        EXPECT_EQ(testsupport::ReadFileText(dir / "USER.BAK"), "run 1");
        if (kept == 3) {
            EXPECT_EQ(testsupport::ReadFileText(dir / "USER.BK1"), "run 0");
            EXPECT_EQ(Copy(2), Text(0));
        }
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().starts_with("USER.BAK") ||
                e.path().filename().string().starts_with("USER.BK"))
                fs::remove(e.path());
    }
}

// The unattended run takes one copy for the whole run: the delete scan's,
// the file before the run; the pack that follows takes none.
TEST_F(UserBackup, ABatchRunTakesOneCopy) {
    EarlierCopies();
    state.options.batch_mode = 1;
    ASSERT_EQ(BackUpUserFile(state), 1);
    Put("USER.BBS", "after the scan");
    ASSERT_EQ(BackUpUserFile(state), 1);
    EXPECT_EQ(Copy(0), before_);
    EXPECT_EQ(Copy(1), Text(0));
    EXPECT_EQ(Copy(4), Text(3));
}

}  // namespace
}  // namespace packtest
