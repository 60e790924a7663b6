// The editor's own bulk writes on the scripted console when a stop signal
// comes or another run holds the base: what a global scan and the pack from
// the menu say, what they leave on disk, and that no copy of the user file is
// taken while another run holds the base.
#include <csignal>
#include <string>
#include <vector>

#include "editor/maintenance/global_scan.h"
#include "editor/maintenance/pack.h"
#include "editor/maintenance/pack_and_append.h"
#include "editor/maintenance/settings_frame.h"
#include "global_fixture.h"
#include "operations/journal.h"
#include "pack_fixture.h"
#include "query/tarvoq/signal_fixture.h"

namespace packtest {
namespace {

using testsupport::ReadFileBytes;

// Three pass blocks of records, every other user away long enough to go.
constexpr int kUsers = 700;
constexpr int kAway = (kUsers - 1) / 2;
constexpr CountText kMarked{"user marked", "users marked"};
constexpr std::string_view kHolderRun = "20270101-000000-beef";

class StopAndBusyTest : public PackTest {
  protected:
    void SetUp() override {
        std::vector<UserRecord> users;
        for (int i = 0; i < kUsers; ++i) {
            UserRecord u = globaltest::Away("User " + std::to_string(i), i % 2 == 0 ? 400 : 3);
            u.lastread_number = static_cast<std::uint16_t>(i);
            users.push_back(u);
        }
        users[0].access_level = 10;
        state.config.record.delete_levels[7] = 1;  // Normal users away over 180 days
        OpenBase(users);
        start = ReadFileBytes(dir / "USER.BBS");
        InstallPackAndAppend(state);
    }
    void TearDown() override { term.on_present = nullptr; }

    int Marked() const {
        int n = 0;
        for (const UserRecord& u : OnDisk()) n += (u.status_flags & kStatusDeleted) != 0;
        return n;
    }
    // Answers each wait for a key with Enter, after noting what it shows.
    void EnterTimes(int n) {
        for (int i = 0; i < n; ++i) {
            term.PushCheck([this] { seen += term.Dump(); });
            term.PushKey(console::kEnter);
        }
    }
    // Raises `signal` the first time the screen shows `text`, as a signal
    // from outside would come at that point of the operation. (The progress
    // window is shown as it opens and closes; between, only by the clock.)
    void RaiseAt(std::string_view text, int signal) {
        term.on_present = [text = std::string(text), signal,
                           raised = false](const console::Screen& shown) mutable {
            for (int r = 0; !raised && r < console::kScreenRows; ++r)
                if (shown.RowText(r).find(text) != std::string::npos) {
                    raised = true;
                    std::raise(signal);
                }
        };
    }
    // Yes to the question, then Enter to each of `boxes` messages.
    int MarkFromScreen(int boxes) {
        Yes();
        EnterTimes(boxes);
        return ProcessFromScreen(state, kScanMarkDeletions, "Mark users?", kMarked, kMarked);
    }

    std::vector<unsigned char> start;
    std::string seen;
};

// (The batch run's tests send signals at points across the pass; here it
// comes as the window opens, before the first block.)
TEST_F(StopAndBusyTest, SigintDuringAGlobalScanSaysHowFarAndHowToUndoAndTheEditorGoesOn) {
    RaiseAt("Writing Record", SIGINT);
    EXPECT_EQ(MarkFromScreen(4), 0);  // how far, the undo, the stop, the count
    const int marked = Marked();
    EXPECT_EQ(marked, 0);
    EXPECT_EQ(ReadFileBytes(dir / "USER.BBS"), start);
    const auto runs = ListJournal(dir.dir());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(JournalStateText(runs[0].end),
              "cut short at " + std::to_string(marked) + " of " + std::to_string(kAway));
    for (const std::string& text : {"Stopped by SIGINT: " + std::to_string(marked) + " of " +
                                        std::to_string(kAway) + " users written",
                                    "Undo: tarvoq --undo " + runs[0].id + " --apply",
                                    std::to_string(marked) + " users marked"})
        EXPECT_NE(seen.find(text), std::string::npos) << text << "\n" << seen;
    EXPECT_EQ(term.PendingKeys(), 0);
    EXPECT_EQ(con.WindowCount(), 0);
    EXPECT_EQ(ReadFileBytes(dir / "USER.BAK"), start);
    EXPECT_FALSE(fs::exists(dir / "TARVO.JNL" / "RUN.LCK")) << "the lock is let go";
}

TEST_F(StopAndBusyTest, AGlobalScanOnABaseInUseSaysWhoHoldsItAndWritesNothing) {
    signaltest::LockHoldingProcess holder(dir.dir(), "tarvoq", std::string(kHolderRun));
    ASSERT_GT(holder.pid(), 0);
    EXPECT_EQ(MarkFromScreen(1), 0);
    EXPECT_NE(seen.find("User base in use by tarvoq run " + std::string(kHolderRun) + " (process " +
                        std::to_string(holder.pid()) + ")"),
              std::string::npos)
        << seen;
    EXPECT_EQ(seen.find("Scan stopped"), std::string::npos) << "nothing was started";
    EXPECT_EQ(term.PendingKeys(), 0);
    EXPECT_EQ(con.WindowCount(), 0);
    EXPECT_EQ(ReadFileBytes(dir / "USER.BBS"), start);
    EXPECT_FALSE(fs::exists(dir / "USER.BAK")) << "no copy while another run writes";
}

// The pack from the menu, on a base whose away users are already marked.
class MenuPackStopTest : public StopAndBusyTest {
  protected:
    void SetUp() override {
        StopAndBusyTest::SetUp();
        ASSERT_EQ(MarkFromScreen(1), 1);
        ASSERT_EQ(Marked(), kAway);
        seen.clear();
        marked = ReadFileBytes(dir / "USER.BBS");
        state.config.record.pack_save = 1;
        fs::remove(dir / "USER.BAK");
    }
    void Pack(int boxes) {
        Yes();
        EnterTimes(boxes);
        state.menu_actions.pack_user_file(state);
    }
    std::vector<unsigned char> marked;
};

TEST_F(MenuPackStopTest, SigintBeforeTheRenameAbandonsThePackAndRemovesItsWorkFiles) {
    const DirPicture before = Picture(dir.path());
    RaiseAt("Writing Record", SIGINT);
    Pack(1);
    EXPECT_NE(seen.find("Stopped by SIGINT: pack abandoned, work files "
                        "removed, user file unchanged"),
              std::string::npos)
        << seen;
    EXPECT_EQ(Picture(dir.path()), before) << "no USER.$$$, no USER.PRG";
    EXPECT_EQ(User().record_count, kUsers);
    EXPECT_NE(state.main_loop_code, kLoopPacked);
    EXPECT_EQ(term.PendingKeys(), 0);
    EXPECT_EQ(con.WindowCount(), 0);
}

TEST_F(MenuPackStopTest, SigintAfterTheRenameLetsThePackFinishFirst) {
    RaiseAt("Adjusting L.R. Pointers", SIGINT);
    Pack(2);  // the stop, the count
    EXPECT_NE(seen.find("Stopped by SIGINT: pack finished first"), std::string::npos) << seen;
    EXPECT_NE(seen.find("349 records removed, 351 kept"), std::string::npos) << seen;
    EXPECT_EQ(OnDisk().size(), static_cast<std::size_t>(kUsers - kAway));
    EXPECT_EQ(OnDisk("USER.PRG").size(), static_cast<std::size_t>(kAway));
    EXPECT_FALSE(fs::exists(dir / "USER.$$$"));
    EXPECT_EQ(state.main_loop_code, kLoopPacked);
    EXPECT_EQ(term.PendingKeys(), 0);
    EXPECT_EQ(con.WindowCount(), 0);
}

using MenuPackStopDeathTest = MenuPackStopTest;

// SIGTERM and SIGHUP end the editor, as they do in a global scan.
TEST_F(MenuPackStopDeathTest, SigtermBeforeTheRenameEndsTheEditorWithSeven) {
    const DirPicture before = Picture(dir.path());
    EXPECT_EXIT(
        {
            RaiseAt("Writing Record", SIGTERM);
            Pack(0);
            std::exit(0);
        },
        ::testing::ExitedWithCode(7), "Stopped by SIGTERM: pack abandoned, work files removed");
    EXPECT_EQ(Picture(dir.path()), before);
}

TEST_F(MenuPackStopTest, APackOnABaseInUseSaysWhoHoldsItAndWritesNothing) {
    signaltest::LockHoldingProcess holder(dir.dir(), "tarvoq", std::string(kHolderRun));
    ASSERT_GT(holder.pid(), 0);
    const DirPicture before = Picture(dir.path());
    Pack(1);
    EXPECT_NE(seen.find("User base in use by tarvoq run " + std::string(kHolderRun)),
              std::string::npos)
        << seen;
    EXPECT_EQ(Picture(dir.path()), before);
    EXPECT_FALSE(fs::exists(dir / "USER.BAK")) << "no copy while another run writes";
    EXPECT_EQ(term.PendingKeys(), 0);
    EXPECT_EQ(con.WindowCount(), 0);
}

}  // namespace
}  // namespace packtest
