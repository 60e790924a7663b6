// Plugs the pack and the append into the main menu and the batch run, and
// says what the pack did.
#include "editor/maintenance/pack_and_append.h"

#include <string>

#include "editor/maintenance/append.h"
#include "editor/maintenance/counts.h"
#include "editor/maintenance/pack.h"

namespace {

constexpr CountText kRecords{"record", "records"};

// The pack from the menu: the count of removed and kept records after it.
void PackFromMenu(EditorState& state) {
    PackCounts counts;
    if (!PackUserFile(state, &counts)) return;
    ShowCount(state, CountLine(counts.removed, kRecords) + " removed, " +
                         std::to_string(counts.kept) + " kept");
}

// The pack of the batch run: the same counts in the summary line.
void PackInBatch(EditorState& state) {
    PackCounts counts;
    if (!PackUserFile(state, &counts)) return;
    state.batch_summary.push_back("pack removed " + CountLine(counts.removed, kRecords) +
                                  ", kept " + std::to_string(counts.kept));
}

}  // namespace

void InstallPackAndAppend(EditorState& state) {
    state.menu_actions.append_new_record = [](EditorState& s) { AppendNewRecord(s); };
    state.menu_actions.pack_user_file = PackFromMenu;
    state.batch.pack_user_file = PackInBatch;
}
