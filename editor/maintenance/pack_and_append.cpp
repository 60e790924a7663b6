// Plugs the pack and the append into the main menu and the batch run.
#include "editor/maintenance/pack_and_append.h"

#include "editor/maintenance/append.h"
#include "editor/maintenance/pack.h"

void InstallPackAndAppend(EditorState& state) {
    state.menu_actions.append_new_record = [](EditorState& s) { AppendNewRecord(s); };
    state.menu_actions.pack_user_file = [](EditorState& s) { PackUserFile(s); };
    state.batch.pack_user_file = [](EditorState& s) { PackUserFile(s); };
}
