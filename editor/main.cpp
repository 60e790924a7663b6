// tarvop, the full-screen user base editor: parses the command line, opens the
// terminal, builds the editor's state, plugs in the screens and operations,
// and runs the editor.
#include <cstdio>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/curses_terminal.h"
#include "editor/screens/edit_and_browse.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/options.h"
#include "editor/shell/startup.h"

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    Options options;
    if (!ParseCommandLine(args, options)) {
        const std::string_view help = HelpText();
        std::fwrite(help.data(), 1, help.size(), stdout);
        return 1;
    }

    auto terminal = console::CursesTerminal::Open();
    if (!terminal) {
        std::fputs("tarvop: this terminal cannot show the editor\n", stderr);
        return 1;
    }
    console::Console con(*terminal);
    EditorState state(con);
    state.options = options;
    state.program_path = ReadProgramPath();
    state.restore_terminal = [&terminal] { terminal->Restore(); };

    // The edit and browse screens with the state they keep for the run
    // (search, protocol picker, flags window, browse layout).
    RecordScreensMemory record_screens;
    InstallRecordScreens(state, record_screens);

    RunEditor(state);
}
