// The screen model and the monochrome attribute mapping.
#include "console/screen.h"

#include "codepage/cp437.h"

namespace console {

// Maps attributes to monochrome and keeps the cells in one row-major array, where Get and Put
// check positions and RowText reads through Row.
Attr MonoAttribute(Attr attr) {
    Attr blink = attr & kBlinkBit;
    int bg = Background(attr);
    if (bg == kGreen || bg == kCyan || bg == kBrown || bg == kGrey) return 0x70 | blink;
    int fg = Foreground(attr);
    // Dark grey (8) has the bright bit set yet counts as dim: 0x1E gives 0x0F, 0x18 gives 0x07.
    bool bright = (fg & kBright) != 0 && fg != (kBlack | kBright);
    return static_cast<Attr>((bright ? 0x0F : 0x07) | blink);
}

Screen::Screen() {
    cells_.fill(Cell{});
}

Cell Screen::Get(int row, int col) const {
    return Contains(row, col) ? cells_[row * kScreenCols + col] : Cell{};
}

void Screen::Put(int row, int col, Cell cell) {
    // Unchecked, column 80 would land in the next row's first cell.
    if (Contains(row, col)) cells_[row * kScreenCols + col] = cell;
}

std::span<const Cell> Screen::Row(int row) const {
    if (row < 0 || row >= kScreenRows) return {};
    // A view, not a copy: later writes show through it.
    return std::span<const Cell>(cells_).subspan(static_cast<std::size_t>(row) * kScreenCols,
                                                 kScreenCols);
}

void Screen::Clear(Attr attr) {
    cells_.fill(Cell{' ', attr});
}

std::string Screen::RowText(int row) const {
    std::string out;
    // A row off the screen yields an empty string.
    for (const Cell& c : Row(row)) cp437::AppendUtf8(out, cp437::Cp437ToUnicode(c.ch));
    return out;
}

}  // namespace console
