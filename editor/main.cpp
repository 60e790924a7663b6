// tarvop, the full-screen user base editor: parses the command line, opens the
// terminal, builds the editor's state, plugs in the screens and operations,
// and runs the editor.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/curses_terminal.h"
#include "editor/screens/edit_and_browse.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/options.h"
#include "editor/shell/startup.h"
#include "userbase/shared_file.h"

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    Options options;
    if (!ParseCommandLine(args, options)) {
        const std::string_view help = HelpText();
        std::fwrite(help.data(), 1, help.size(), stdout);
        return 1;
    }

    // The screen and the keys belong to the terminal even when a batch file
    // redirects standard input or output: a log then holds only what is
    // printed after the screen is put back ("Exit %d").
    FilePtr tty;
    console::CursesOptions terminal_options;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        tty = FilePtr(std::fopen("/dev/tty", "r+"));
        if (tty) terminal_options.in = terminal_options.out = tty.get();
    }
    std::FILE* keys = terminal_options.in != nullptr ? terminal_options.in : stdin;
    if (!options.batch_mode && !isatty(fileno(keys))) {
        std::fputs("tarvop: no terminal to read keys from (only -P runs without one)\n", stderr);
        return 1;
    }

    console::TerminalProblem problem{};
    auto terminal = console::CursesTerminal::Open(terminal_options, &problem);
    if (!terminal) {
        const std::string why =
            console::TerminalProblemText(problem, console::TerminalType(terminal_options));
        std::fprintf(stderr, "tarvop: %s\n", why.c_str());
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
