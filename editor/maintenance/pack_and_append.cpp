// Plugs the pack and the append into the main menu and the batch run.
#include "editor/maintenance/pack_and_append.h"

#include "editor/maintenance/append.h"
#include "editor/maintenance/pack.h"
#include "editor/maintenance/user_backup.h"

namespace {

// The pack from the menu or the batch run, with the user file copied to
// USER.BAK first; no copy, no pack (a batch run ends there).
void BackUpAndPack(EditorState& state) {
    if (BackUpUserFile(state)) PackUserFile(state);
}

}  // namespace

void InstallPackAndAppend(EditorState& state) {
    state.menu_actions.append_new_record = [](EditorState& s) { AppendNewRecord(s); };
    state.menu_actions.pack_user_file = BackUpAndPack;
    state.batch.pack_user_file = BackUpAndPack;
}
