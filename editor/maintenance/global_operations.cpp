// Plugs the global operations into the editor: the four screens of the Global
// pull-down and the delete scan of the batch run.
#include "editor/maintenance/counts.h"
#include "editor/maintenance/global_credit.h"
#include "editor/maintenance/global_delete.h"
#include "editor/maintenance/global_expiry.h"
#include "editor/maintenance/global_keys.h"
#include "editor/maintenance/global_scan.h"
#include "editor/shell/exits.h"

namespace {

constexpr CountText kBatchMarked{"user marked", "users marked"};

// The batch run's delete scan. The pack that follows must not run on a
// half-finished purge, and the batch file must see the failure.
void BatchDeleteScan(EditorState& state) {
    if (!ScanModeFits(state, kScanMarkDeletions)) {
        state.exit_notes.push_back("delete scan not run: user records too short");
        FatalExit(state, 1);
    }
    // The run's one copy is taken before its first change: by the scan when
    // it will mark anyone (a copy that cannot be written ends the run), else
    // by the pack when it writes.
    int marked = 0;
    const int completed =
        GlobalScan(state, kScanMarkDeletions, &marked, nullptr, ScanBackup::kWhenChanging);
    state.batch_summary.push_back(CountLine(marked, kBatchMarked));
    if (!completed) {
        state.exit_notes.push_back("delete scan stopped: user file not fully processed");
        FatalExit(state, 1);
    }
}

}  // namespace

void InstallGlobalOperations(EditorState& state) {
    MainMenuActions& a = state.menu_actions;
    a.global_delete = GlobalDeleteScreen;
    a.global_expiry = GlobalExpiryScreen;
    a.key_setting = GlobalKeyScreen;
    a.credit_debit = GlobalCreditScreen;
    state.batch.global_scan_delete = BatchDeleteScan;
}
