// A console over the scripted backend for one test, and small helpers to read
// the model back.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "codepage/cp437.h"
#include "console/console.h"
#include "console/scripted_terminal.h"

namespace kittest {

struct Kit {
    console::ScriptedTerminal term;
    console::Console con{term};

    // Screen text from a row and column, `n` glyphs, as UTF-8.
    std::string Text(int row, int col, int n) const {
        std::string bytes;
        for (int i = 0; i < n; ++i) bytes += static_cast<char>(con.screen().CharAt(row, col + i));
        return cp437::Cp437ToUtf8(bytes);
    }
    console::Attr AttrAt(int row, int col) const { return con.screen().AttrAt(row, col); }
};

}  // namespace kittest
