// A small program on the console kit for the end-to-end test: a double-line
// window with a list menu, an Alt+X hot key, and a lone Esc that is reported
// before the program ends. Arguments: [--keys] [pid file]; with --keys it
// shows the PC code of every key read until 'q'.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/curses_terminal.h"
#include "console/menu.h"

namespace {

// Positions, texts and colours of the demo screen.
constexpr int kTop = 5, kLeft = 20, kBottom = 15, kRight = 60;
constexpr console::Attr kBorder = 0x1F, kInterior = 0x1B, kBarAttr = 0x4F, kHotAttr = 0x1E;
constexpr const char* kTitle = " Kit Demo ";
constexpr const char* kItems[] = {"Alpha", "Beta", "Gamma"};
constexpr int kStatusRow = 6;

void Status(console::Console& con, const std::string& text) {
    con.Fill(kStatusRow, 0, kStatusRow, 38, ' ', kInterior);
    con.Print(kStatusRow, 1, kInterior, text);
}

// Shows each key's code on its own numbered line until 'q'.
void EchoKeys(console::Console& con) {
    con.Fill(0, 0, 0, 38, ' ', kInterior);
    con.Print(0, 1, kInterior, "Keys:");
    for (int n = 1;; ++n) {
        console::Key key = con.ReadKey();
        char line[40];
        std::snprintf(line, sizeof line, "Key %d: 0x%04X", n, key);
        Status(con, line);
        if (key == console::KeyForChar('q')) return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool echo_keys = argc > 1 && std::string(argv[1]) == "--keys";
    if (echo_keys) {
        --argc;
        ++argv;
    }
    if (argc > 1) {
        if (std::FILE* f = std::fopen(argv[1], "w")) {
            std::fprintf(f, "%d\n", static_cast<int>(getpid()));
            std::fclose(f);
        }
    }
    auto terminal = console::CursesTerminal::Open();
    if (!terminal) {
        std::fprintf(stderr, "kit_demo: cannot use this terminal\n");
        return 2;
    }
    console::Console con(*terminal);
    con.OpenWindow(0, 0, 24, 79, 5, 0x00, 0x7F, 0xB0);
    con.OpenWindow(kTop, kLeft, kBottom, kRight, 1, kBorder, kInterior);
    con.Title(kTitle, console::TitlePlace::kCentre, kBorder);
    con.Print(0, 1, kInterior, terminal->HasColours() ? "Colours: yes" : "Colours: no");
    con.HideCursor();
    if (echo_keys) {
        EchoKeys(con);
        return 0;
    }
    con.SetHotKey(console::AltLetter('x'), [&] { Status(con, "Alt-X pressed"); });

    console::Menu menu;
    menu.BeginInActiveWindow();
    for (int i = 0; i < 3; ++i) menu.Item(2 + i, 1, kItems[i], kItems[i][0], i);
    menu.End(0, console::kMenuTypeList, 12, 1, kInterior, kHotAttr, 0x17, kBarAttr);
    for (;;) {
        int tag = menu.Get(con);
        if (tag < 0) break;
        Status(con, std::string("Chose ") + kItems[tag]);
    }
    Status(con, "Esc read - press a key");
    con.ReadKey();
    return 0;
}
