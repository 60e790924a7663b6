// The editor's Global Delete run on the scripted console leaves a journal,
// and tarvoq --undo takes the run back.
#include <gtest/gtest.h>

#include "editor/maintenance/global_delete.h"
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
    Keys({Char('D'), Char('Y'), Char('Q')});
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

}  // namespace
}  // namespace globaltest
