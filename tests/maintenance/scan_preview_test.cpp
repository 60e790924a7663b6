// The preview of a global scan against the editor's scan on the same base:
// the records listed are those the scan writes, before and after as the file
// held them, and the preview writes nothing; short records, a stopped read.
#include "operations/scan_preview.h"

#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "editor/maintenance/global_scan.h"
#include "scan_base.h"

namespace globaltest {
namespace {

class ScanPreview : public GlobalTest {
  protected:
    static UserRecord At(const std::vector<unsigned char>& bytes, int record) {
        UserRecord u;
        std::memcpy(&u, bytes.data() + static_cast<std::size_t>(record) * sizeof u, sizeof u);
        return u;
    }
    static bool Same(const UserRecord& a, const UserRecord& b) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
};

TEST_F(ScanPreview, ListsWhatTheEditorsScanWritesAndWritesNothing) {
    const auto users = VariedUsers();
    for (const ScanCase& c : ScanCases()) {
        SCOPED_TRACE(c.what);
        state.files.CloseRecordFile(kUserSlot);
        OpenBase(users);
        ConfigSetDefaults(cfg());
        c.settings(cfg());
        const auto before = FileBytes();
        struct stat seen {};
        ASSERT_EQ(::stat((dir / "USER.BBS").c_str(), &seen), 0);

        std::vector<ScanChange> changes;
        ASSERT_EQ(PreviewScan(state.files, kUserSlot, cfg(), c.mode, ScanToday(), changes), 1);
        struct stat after_preview {};
        ASSERT_EQ(::stat((dir / "USER.BBS").c_str(), &after_preview), 0);
        EXPECT_EQ(FileBytes(), before);
        EXPECT_EQ(after_preview.st_mtim.tv_nsec, seen.st_mtim.tv_nsec);
        EXPECT_EQ(after_preview.st_mtim.tv_sec, seen.st_mtim.tv_sec);
        // Each case selects some users and leaves others, so it tells the
        // rule's tests apart.
        EXPECT_GT(changes.size(), 0u);
        EXPECT_LT(changes.size(), users.size() - 1);

        ASSERT_EQ(GlobalScan(state, c.mode), 1);
        const auto after = FileBytes();
        std::set<int> listed;
        for (const ScanChange& change : changes) {
            EXPECT_TRUE(listed.insert(change.record).second) << change.record;
            EXPECT_TRUE(Same(change.before, At(before, change.record))) << change.record;
            EXPECT_TRUE(Same(change.after, At(after, change.record))) << change.record;
        }
        EXPECT_EQ(listed.count(0), 0u);
        for (int r = 0; r < static_cast<int>(users.size()); ++r)
            if (!listed.count(r)) {
                EXPECT_TRUE(Same(At(before, r), At(after, r))) << r;
            }
    }
}

TEST_F(ScanPreview, RuleNeedingLongerRecordsListsNothingOnAShortFile) {
    auto users = VariedUsers(20);
    OpenShortBase(users);
    EveryLevel(cfg().delete_levels);
    std::vector<ScanChange> changes;
    EXPECT_EQ(PreviewScan(state.files, kUserSlot, cfg(), kScanMarkDeletions, ScanToday(), changes),
              0);
    EXPECT_TRUE(changes.empty());
    // Clearing deletion marks needs only the status word.
    EXPECT_EQ(PreviewScan(state.files, kUserSlot, cfg(), kScanClearDeletions, ScanToday(), changes),
              1);
    EXPECT_EQ(changes.size(), 2u);  // users 7 and 14; user 0 is never visited
    EXPECT_EQ(PreviewScan(state.files, kUserSlot, cfg(), kScanModeCount, ScanToday(), changes), 0);
}

TEST_F(ScanPreview, StopsAtARecordThatCannotBeReadWithTheChangesBeforeIt) {
    OpenBase(VariedUsers(30));
    // The board's file lost its last records after it was opened.
    ASSERT_EQ(::truncate((dir / "USER.BBS").c_str(), 22 * 240 + 100), 0);
    std::vector<ScanChange> changes;
    EXPECT_EQ(PreviewScan(state.files, kUserSlot, cfg(), kScanClearDeletions, ScanToday(), changes),
              0);
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].record, 7);
    EXPECT_EQ(changes[1].record, 14);
    EXPECT_EQ(changes[2].record, 21);  // the last whole record; 28 stands past the end
}

}  // namespace
}  // namespace globaltest
