// The child of the settings crash test: saves a record through ConfigSave,
// the editor's own save, on a scripted console. The record is the defaults
// with the first key's label set to the second argument.
// Usage: config_save_child PATH LABEL; exit 0 when saved, 1 when not.
#include <cstdio>

#include "console/console.h"
#include "console/scripted_terminal.h"
#include "editor/shell/config.h"
#include "editor/shell/editor_state.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: config_save_child PATH LABEL\n", stderr);
        return 2;
    }
    console::ScriptedTerminal terminal;
    console::Console con(terminal);
    EditorState state(con);
    ConfigSetDefaults(state.config.record);
    SetField(state.config.record.key_labels[0], argv[2]);
    state.config.config_path = argv[1];
    state.options.config_path = argv[1];
    return ConfigSave(state) ? 0 : 1;
}
