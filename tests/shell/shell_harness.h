// A fresh editor state on the scripted console for each test, and small
// helpers to build user files and read the screen.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/scripted_terminal.h"
#include "editor/shell/editor_state.h"

namespace shelltest {

// The characters (code page 437 bytes) of n cells of a screen row.
std::string Cells(const console::Screen& screen, int row, int col, int n);
// Whether two screens hold the same characters and attributes (cursor aside).
bool SameCells(const console::Screen& a, const console::Screen& b);

struct Harness {
    console::ScriptedTerminal term;
    console::Console con{term};
    EditorState state{con};

    Harness() { ConfigSetDefaults(state.config.record); }

    // The screen model now (what the program drew so far).
    std::string Row(int row) const { return con.screen().RowText(row); }
    console::Attr AttrAt(int row, int col) const { return con.screen().AttrAt(row, col); }
    std::string Text(int row, int col, int n) const { return Cells(con.screen(), row, col, n); }
    std::string ShownText(int row, int col, int n) const {
        return Cells(term.Shown(), row, col, n);
    }
    bool Shows(std::string_view text) const {
        for (int r = 0; r < console::kScreenRows; ++r)
            if (Row(r).find(text) != std::string::npos) return true;
        return false;
    }
    // Whether the screen last shown to the terminal holds the text.
    bool Showed(std::string_view text) const {
        for (int r = 0; r < console::kScreenRows; ++r)
            if (term.RowText(r).find(text) != std::string::npos) return true;
        return false;
    }
};

// Runs a piece of the editor that ends the process (NormalExit, FatalExit) in
// a child process and gives its exit code (-1 when it did not exit normally)
// and what it wrote to standard output and standard error.
struct ChildResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};
ChildResult RunInChild(const std::function<void()>& body);

// A user file of `count` 240-byte records, record i named "User <i>".
std::vector<unsigned char> UserFile(int count);

}  // namespace shelltest
