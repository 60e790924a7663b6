// The editor's Global Delete run on the scripted console leaves a journal,
// and tarvoq --undo takes the run back.
#include <gtest/gtest.h>

#include "editor/maintenance/global_delete.h"
#include "editor/maintenance/global_keys.h"
#include "editor/maintenance/scan_journal.h"
#include "editor/widgets/key_widgets.h"
#include "maintenance/global_fixture.h"
#include "operations/journal.h"
#include "support/run_program.h"

namespace globaltest {
namespace {

class EditorUndoTest : public GlobalTest {
  protected:
    EditorUndoTest() { cfg().delete_levels[7] = 1; }
};

TEST_F(EditorUndoTest, AGlobalDeleteIsTakenBackByTarvoq) {
    OpenBase({Away("Sysop", 500), Away("Gone", 500), Away("Recent", 3), Away("Also Gone", 500)});
    const auto before = FileBytes();
    Keys({Char('D'), Char('Y'), console::kEnter, Char('Q')});  // Delete, Yes, the count, QUIT
    GlobalDeleteScreen(state);
    ASSERT_EQ(+OnDisk(1).status_flags, kStatusDeleted);
    ASSERT_EQ(+OnDisk(3).status_flags, kStatusDeleted);

    const auto runs = ListJournal(dir.dir());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].statement, "Global Delete");
    EXPECT_EQ(runs[0].users, 2);

    const auto undo =
        testsupport::RunProgram(TARVOQ, {"-U", dir.dir(), "--undo", runs[0].id, "--apply"});
    EXPECT_EQ(undo.exit_code, 0) << undo.err;
    EXPECT_NE(undo.out.find("record 3  Also Gone\n    deleted: 1 -> 0\n"), std::string::npos)
        << undo.out;
    EXPECT_EQ(FileBytes(), before);
}

// The first change of a scan journals the whole run; a record whose change
// at its block differs from that (the board wrote it in between) gets a line
// of its own before the block is written.
TEST_F(EditorUndoTest, AChangeUnlikeTheWholeRunsGetsItsOwnLine) {
    OpenBase({Away("Sysop", 500), Away("Gone", 500), Away("Recent", 3)});
    ScanJournal journal(state, kScanMarkDeletions);
    RecordBuffer record(state.files.slot(kUserSlot).record_length);
    ASSERT_EQ(state.files.ReadRecord(kUserSlot, 2, record), 1);
    journal.Before(record.bytes());
    record.user().status_flags = kStatusDeleted;  // the scan found Recent away by now
    journal.Changed(2, record.bytes());
    ASSERT_EQ(journal.Flush(), 1);

    const auto runs = ListJournal(dir.dir());
    ASSERT_EQ(runs.size(), 1u);
    JournalRun run;
    ASSERT_EQ(ReadJournal(JournalPathOf(dir.dir(), runs[0].id), run), 1);
    ASSERT_EQ(run.records.size(), 2u);
    EXPECT_EQ(run.records[0].record, 1);  // from the whole run
    EXPECT_EQ(run.records[1].record, 2);  // its own line
    EXPECT_EQ(run.records[1].fields.at(0).field, "status_flags");
}

// Key Setting on a base where most users of the level hold the key already:
// the rule writes them all, but only those whose bytes change are counted,
// journaled and taken back.
TEST_F(EditorUndoTest, KeySettingCountsAndJournalsOnlyTheUsersItChanges) {
    std::vector<UserRecord> base{MakeUser("Sysop")};
    for (int i = 1; i <= 9; ++i) {
        UserRecord u = MakeUser("User " + std::to_string(i));
        u.keys = (i % 4 == 0) ? 0 : 1;  // users 4 and 8 lack key 1
        base.push_back(u);
    }
    OpenBase(base);
    cfg().keyset_levels[7] = 1;
    cfg().keyset_mask[0] = kKeySet;
    const auto before = FileBytes();
    Key(Char('P'));
    Key(Char('Y'));
    Check([&] {
        EXPECT_NE(ScreenRow(12).find(" 2 users changed"), std::string::npos) << ScreenRow(12);
    });
    Keys({console::kEnter, console::kEsc});
    GlobalKeyScreen(state);
    for (int r = 1; r <= 9; ++r) EXPECT_EQ(OnDisk(r).keys & 1u, 1u) << r;

    const auto runs = ListJournal(dir.dir());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].users, 2);
    EXPECT_EQ(JournalStateText(runs[0].end), "done");
    JournalRun run;
    ASSERT_EQ(ReadJournal(JournalPathOf(dir.dir(), runs[0].id), run), 1);
    ASSERT_EQ(run.records.size(), 2u);
    EXPECT_EQ(run.records[0].record, 4);
    EXPECT_EQ(run.records[1].record, 8);
    for (const JournalRecord& r : run.records) EXPECT_FALSE(r.fields.empty()) << r.record;

    const auto undo =
        testsupport::RunProgram(TARVOQ, {"-U", dir.dir(), "--undo", runs[0].id, "--apply"});
    EXPECT_EQ(undo.exit_code, 0) << undo.err;
    EXPECT_NE(undo.out.find("changed 2 users"), std::string::npos) << undo.out;
    EXPECT_EQ(FileBytes(), before);
}

}  // namespace
}  // namespace globaltest
