// The screen model: 80 x 25 cells, each a code page 437 byte and an attribute
// byte, plus the cursor. Everything the kit draws lands here first; a
// Terminal shows it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace console {

// Attribute byte: foreground in bits 0-3 (bit 3 bright), background in bits
// 4-6, blink in bit 7.
using Attr = std::uint8_t;

// PC colour numbers (add kBright to a foreground for its bright form).
enum Colour : std::uint8_t {
    kBlack = 0,
    kBlue = 1,
    kGreen = 2,
    kCyan = 3,
    kRed = 4,
    kMagenta = 5,
    kBrown = 6,
    kGrey = 7,
    kBright = 8,
};

inline constexpr Attr kBlinkBit = 0x80;

constexpr Attr MakeAttr(int foreground, int background, bool blink = false) {
    return static_cast<Attr>((foreground & 0x0F) | ((background & 0x07) << 4) |
                             (blink ? kBlinkBit : 0));
}
constexpr int Foreground(Attr a) {
    return a & 0x0F;
}
constexpr int Background(Attr a) {
    return (a >> 4) & 0x07;
}
constexpr bool Blinks(Attr a) {
    return (a & kBlinkBit) != 0;
}

// The monochrome mapping: a background of green, cyan, brown or grey gives
// black on grey (0x70); any other gives grey on black (0x07), or bright white
// on black (0x0F) when the foreground was bright other than dark grey; the
// blink bit is kept.
Attr MonoAttribute(Attr attr);

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;

struct Cell {
    std::uint8_t ch = ' ';
    Attr attr = 0x07;
    friend bool operator==(const Cell&, const Cell&) = default;
};

class Screen {
  public:
    // A blank screen in grey on black, cursor hidden at 0,0.
    Screen();

    static bool Contains(int row, int col) {
        return row >= 0 && row < kScreenRows && col >= 0 && col < kScreenCols;
    }
    // The cell at a screen position; a blank 0x07 cell outside the screen.
    Cell Get(int row, int col) const;
    // Writes a cell; positions outside the screen are ignored.
    void Put(int row, int col, Cell cell);
    std::span<const Cell> Row(int row) const;
    // Every cell blank in the attribute.
    void Clear(Attr attr);

    // The row as UTF-8 text, each byte as its glyph (0x00 as a blank),
    // 80 glyphs, trailing blanks kept.
    std::string RowText(int row) const;
    std::uint8_t CharAt(int row, int col) const { return Get(row, col).ch; }
    Attr AttrAt(int row, int col) const { return Get(row, col).attr; }

    // The cursor, in screen cells.
    int cursor_row = 0;
    int cursor_col = 0;
    bool cursor_visible = false;

    friend bool operator==(const Screen&, const Screen&) = default;

  private:
    std::array<Cell, kScreenRows * kScreenCols> cells_;
};

}  // namespace console
