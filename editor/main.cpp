// tarvop, the full-screen user base editor: parses the command line, opens the
// terminal, builds the editor's state, plugs in the screens and operations,
// and runs the editor.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/curses_terminal.h"
#include "console/null_terminal.h"
#include "editor/index/index_orders.h"
#include "editor/maintenance/global_scan.h"
#include "editor/maintenance/pack_and_append.h"
#include "editor/maintenance/profiles.h"
#include "editor/screens/edit_and_browse.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/options.h"
#include "editor/shell/startup.h"
#include "editor/stats/stats_screens.h"
#include "userbase/shared_file.h"

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    Options options;
    std::string refused;
    if (!ParseCommandLine(args, options, &refused)) {
        if (!refused.empty()) std::fprintf(stderr, "tarvop: %s\n", refused.c_str());
        std::fflush(stderr);
        const std::string_view help = HelpText();
        std::fwrite(help.data(), 1, help.size(), stdout);
        return 1;
    }

    // The screen and the keys belong to the terminal even when a batch file
    // redirects standard input or output: a log then holds only what is
    // printed after the screen is put back ("Exit %d"). A batch run with no
    // terminal at all (a scheduled job) draws on a screen model of its own.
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
    const bool no_terminal = tty == nullptr && !isatty(STDOUT_FILENO);

    console::TerminalProblem problem{};
    std::unique_ptr<console::CursesTerminal> curses;
    if (!no_terminal) curses = console::CursesTerminal::Open(terminal_options, &problem);
    console::CursesTerminal* const shown = curses.get();
    std::unique_ptr<console::Terminal> terminal;
    if (curses) {
        terminal = std::move(curses);
    } else if (no_terminal && options.batch_mode) {
        // A scheduled batch run: the same run on a screen of its own.
        terminal = std::make_unique<console::NullTerminal>();
    } else {
        const std::string why =
            console::TerminalProblemText(problem, console::TerminalType(terminal_options));
        std::fprintf(stderr, "tarvop: %s\n", why.c_str());
        return 1;
    }
    console::Console con(*terminal);
    EditorState state(con);
    state.options = options;
    state.program_path = ReadProgramPath();
    if (shown != nullptr) state.restore_terminal = [shown] { shown->Restore(); };

    // The edit and browse screens with the state they keep for the run
    // (search, protocol picker, flags window, browse layout).
    RecordScreensMemory record_screens;
    InstallRecordScreens(state, record_screens);
    InstallIndexOrders(state);
    InstallGlobalOperations(state);
    InstallPackAndAppend(state);
    InstallStatistics(state);
    InstallConfigurationScreens(state);

    RunEditor(state);
}
