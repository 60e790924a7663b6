// A fixed text of a screen at an interior position of its window, in an
// attribute: the rows of every screen's table of texts, and their printing.
#pragma once

#include <span>
#include <string_view>

#include "console/console.h"

struct ScreenText {
    int row;
    int col;
    console::Attr attr;
    std::string_view text;
};

inline void PrintTexts(console::Console& con, std::span<const ScreenText> texts) {
    for (const ScreenText& t : texts) con.Print(t.row, t.col, t.attr, t.text);
}
