// Windows (save and restore, borders, titles), printing with clipping, fill,
// lines and their junctions, the cursor and the monochrome mapping.
#include <gtest/gtest.h>

#include "kit_fixture.h"

namespace {

using console::Attr;
using kittest::Kit;

TEST(Windows, NestedWindowsPutBackExactlyWhatTheyCovered) {
    Kit k;
    k.con.screen().Put(5, 10, console::Cell{'X', 0x1E});
    const console::Screen original = k.con.screen();

    ASSERT_EQ(k.con.OpenWindow(2, 4, 12, 40, 0, 0x71, 0x17), 1);
    k.con.Print(0, 0, 0x1F, "outer window text");
    const console::Screen with_outer = k.con.screen();

    ASSERT_EQ(k.con.OpenWindow(6, 20, 18, 60, 1, 0x4F, 0x4F), 1);
    k.con.Print(0, 0, 0x4E, "inner");
    EXPECT_EQ(k.con.WindowCount(), 2);
    EXPECT_EQ(k.con.screen().CharAt(6, 20), 0xC9);  // the inner one is on top

    ASSERT_EQ(k.con.CloseWindow(), 1);
    EXPECT_TRUE(k.con.screen() == with_outer);
    // Drawing goes to the outer window again.
    k.con.Print(1, 0, 0x1F, "again");
    EXPECT_EQ(k.Text(4, 5, 5), "again");

    ASSERT_EQ(k.con.CloseWindow(), 1);
    EXPECT_TRUE(k.con.screen() == original);
    EXPECT_EQ(k.con.CloseWindow(), 0);
    EXPECT_EQ(k.con.Print(0, 0, 0x07, "x"), 0);  // no active window
}

TEST(Windows, BorderTypesDrawTheirCharacters) {
    // top-left, top, top-right, left, right, bottom-left, bottom, bottom-right
    struct Case {
        int type;
        const char* glyphs;
    };
    const Case cases[] = {
        {0, "┌─┐││└─┘"}, {1, "╔═╗║║╚═╝"}, {2, "╓─╖║║╙─╜"},
        {3, "╒═╕││╘═╛"}, {4, "▄▄▄▌▐▀▀▀"}, {5, "        "},
    };
    for (const Case& c : cases) {
        Kit k;
        ASSERT_EQ(k.con.OpenWindow(3, 10, 7, 20, c.type, 0x71, 0x17), 1);
        std::string got = k.Text(3, 10, 1) + k.Text(3, 11, 1) + k.Text(3, 20, 1) +
                          k.Text(4, 10, 1) + k.Text(4, 20, 1) + k.Text(7, 10, 1) +
                          k.Text(7, 11, 1) + k.Text(7, 20, 1);
        EXPECT_EQ(got, c.glyphs) << "border type " << c.type;
        EXPECT_EQ(k.AttrAt(3, 10), 0x71);
        EXPECT_EQ(k.AttrAt(4, 11), 0x17);  // interior blank in its attribute
        EXPECT_EQ(k.con.screen().CharAt(4, 11), ' ');
    }
}

TEST(Windows, FillCharacterTitleAndRefusedRectangles) {
    Kit k;
    ASSERT_EQ(k.con.OpenWindow(0, 0, 24, 79, 5, 0x00, 0x7F, 0xB0), 1);
    EXPECT_EQ(k.con.screen().CharAt(12, 40), 0xB0);
    EXPECT_EQ(k.AttrAt(12, 40), 0x7F);
    EXPECT_EQ(k.con.screen().CharAt(0, 0), ' ');
    EXPECT_EQ(k.AttrAt(0, 0), 0x00);

    ASSERT_EQ(k.con.OpenWindow(5, 10, 9, 30, 0, 0x1F, 0x1B), 1);
    EXPECT_EQ(k.con.Title(" Users ", console::TitlePlace::kCentre, 0x1E), 1);
    EXPECT_EQ(k.Text(5, 10, 21), "┌────── Users ──────┐");
    EXPECT_EQ(k.AttrAt(5, 17), 0x1E);

    const console::Screen before = k.con.screen();
    EXPECT_EQ(k.con.OpenWindow(20, 10, 25, 30, 0, 0x1F, 0x1B), 0);  // below the screen
    EXPECT_EQ(k.con.OpenWindow(5, 10, 5, 30, 0, 0x1F, 0x1B), 0);    // no room for a border
    EXPECT_EQ(k.con.OpenWindow(5, 30, 9, 10, 0, 0x1F, 0x1B), 0);    // inverted
    EXPECT_TRUE(k.con.screen() == before);
    EXPECT_EQ(k.con.WindowCount(), 2);
}

TEST(Printing, ClipsAtTheInteriorAndCentres) {
    Kit k;
    ASSERT_EQ(k.con.OpenWindow(2, 10, 6, 21, 0, 0x71, 0x17), 1);  // interior 10 wide, 3 high
    EXPECT_EQ(k.con.InteriorWidth(), 10);
    EXPECT_EQ(k.con.InteriorHeight(), 3);

    EXPECT_EQ(k.con.Print(0, 4, 0x1F, "abcdefghij"), 1);
    EXPECT_EQ(k.Text(3, 15, 6), "abcdef");
    EXPECT_EQ(k.Text(3, 21, 1), "│");  // the border is untouched
    EXPECT_EQ(k.AttrAt(3, 21), 0x71);

    EXPECT_EQ(k.con.Print(3, 0, 0x1F, "x"), 0);   // below the interior
    EXPECT_EQ(k.con.Print(0, 10, 0x1F, "x"), 0);  // right of it
    EXPECT_EQ(k.con.Print(-1, 0, 0x1F, "x"), 0);
    EXPECT_EQ(k.Text(2, 10, 12), "┌──────────┐");

    // Centred: column (10 - 4) / 2 = 3; odd remainders truncate.
    k.con.PrintCentred(1, 0x4F, "Quit");
    EXPECT_EQ(k.Text(4, 11, 10), "   Quit   ");
    k.con.PrintCentred(2, 0x4F, "abc");
    EXPECT_EQ(k.Text(5, 11, 10), "   abc    ");
    k.con.PrintCentred(2, 0x4F, "much too long text");
    EXPECT_EQ(k.Text(5, 11, 10), "much too l");

    // Fill is clipped to the interior as well.
    EXPECT_EQ(k.con.Fill(1, 8, 9, 30, '#', 0x0C), 1);
    EXPECT_EQ(k.Text(4, 19, 3), "##│");
    EXPECT_EQ(k.Text(6, 19, 3), "──┘");
}

TEST(Printing, ControlBytesAreGlyphs) {
    Kit k;
    ASSERT_EQ(k.con.OpenWindow(0, 0, 4, 20, 0, 0x07, 0x07), 1);
    k.con.Print(0, 0, 0x07, std::string_view("\x00\x07\x1B\x10\x11\x7F\xFF", 7));
    k.con.Refresh();
    const std::string expected = "│ •←►◄⌂\u00A0";
    EXPECT_EQ(k.term.RowText(1).substr(0, expected.size()), expected);
}

std::string Repeat(const char* glyph, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += glyph;
    return out;
}

TEST(Lines, JoinTheBorderAndEachOther) {
    Kit k;
    // Interior rows 0..18 (screen 3..21), columns 0..38 (screen 20..58).
    ASSERT_EQ(k.con.OpenWindow(2, 19, 22, 59, 0, 0x71, 0x71), 1);
    k.con.HorizontalLine(1, 0, 40, 0, 0x71);  // longer than the interior: cut
    k.con.HorizontalLine(10, 0, 40, 0, 0x71);
    k.con.VerticalLine(1, 19, 19, 0, 0x71);  // from the first line past the bottom: cut
    const std::string dashes = Repeat("─", 19);
    EXPECT_EQ(k.Text(4, 19, 41), "├" + dashes + "┬" + dashes + "┤");
    EXPECT_EQ(k.Text(13, 19, 41), "├" + dashes + "┼" + dashes + "┤");
    EXPECT_EQ(k.Text(5, 39, 1), "│");
    EXPECT_EQ(k.Text(22, 38, 3), "─┴─");
    EXPECT_EQ(k.Text(2, 38, 3), "───");  // the line starts below the top border

    // Double lines in a double border.
    Kit d;
    ASSERT_EQ(d.con.OpenWindow(0, 0, 6, 10, 1, 0x1F, 0x1F), 1);
    d.con.HorizontalLine(2, 0, 9, 1, 0x1F);
    d.con.VerticalLine(0, 4, 3, 1, 0x1F);  // from the top border down onto the line
    EXPECT_EQ(d.Text(0, 0, 11), "╔════╦════╗");
    EXPECT_EQ(d.Text(3, 0, 11), "╠════╩════╣");
    EXPECT_EQ(d.Text(6, 0, 11), "╚═════════╝");

    // A line that stops short of the border leaves it alone; a line whose end
    // reaches an existing vertical line joins it.
    Kit s;
    ASSERT_EQ(s.con.OpenWindow(0, 0, 4, 12, 0, 0x07, 0x07), 1);
    s.con.VerticalLine(0, 6, 3, 0, 0x07);
    s.con.HorizontalLine(1, 2, 4, 0, 0x07);  // columns 2..5, ends next to the line
    EXPECT_EQ(s.Text(2, 0, 13), "│  ────┤    │");
    EXPECT_EQ(s.Text(0, 7, 1), "┬");
    EXPECT_EQ(s.Text(4, 7, 1), "┴");

    // A vertical line that ends just above a horizontal line joins it, in
    // whichever order the two are drawn.
    for (bool vertical_first : {true, false}) {
        Kit v;
        ASSERT_EQ(v.con.OpenWindow(0, 0, 6, 8, 0, 0x07, 0x07), 1);
        if (vertical_first) v.con.VerticalLine(0, 3, 3, 0, 0x07);  // rows 0..2
        v.con.HorizontalLine(3, 0, 7, 0, 0x07);
        if (!vertical_first) v.con.VerticalLine(0, 3, 3, 0, 0x07);
        EXPECT_EQ(v.Text(0, 0, 9), "┌───┬───┐") << vertical_first;
        EXPECT_EQ(v.Text(3, 0, 9), "│   │   │") << vertical_first;
        EXPECT_EQ(v.Text(4, 0, 9), "├───┴───┤") << vertical_first;
        EXPECT_EQ(v.Text(5, 0, 9), "│       │") << vertical_first;
    }

    // A vertical line that starts on a horizontal line at the top row joins
    // both the border above and the line it starts on.
    Kit t;
    ASSERT_EQ(t.con.OpenWindow(0, 0, 4, 8, 0, 0x07, 0x07), 1);
    t.con.HorizontalLine(0, 0, 7, 0, 0x07);
    t.con.VerticalLine(0, 3, 2, 0, 0x07);
    EXPECT_EQ(t.Text(0, 0, 9), "┌───┬───┐");
    EXPECT_EQ(t.Text(1, 0, 9), "├───┼───┤");
    EXPECT_EQ(t.Text(2, 0, 9), "│   │   │");
}

TEST(Cursor, PlacedInInteriorCoordinates) {
    Kit k;
    ASSERT_EQ(k.con.OpenWindow(4, 10, 10, 30, 0, 0x07, 0x07), 1);
    k.con.ShowCursor();
    EXPECT_EQ(k.con.PlaceCursor(2, 3), 1);
    EXPECT_EQ(k.con.screen().cursor_row, 7);
    EXPECT_EQ(k.con.screen().cursor_col, 14);
    EXPECT_EQ(k.con.PlaceCursor(5, 0), 0);  // the interior has rows 0..4
    EXPECT_EQ(k.con.screen().cursor_row, 7);
    k.con.HideCursor();
    k.con.Refresh();
    EXPECT_FALSE(k.term.Shown().cursor_visible);
}

TEST(Mono, MappingTable) {
    struct Case {
        Attr in, out;
    };
    const Case cases[] = {
        {0x4F, 0x0F}, {0x4E, 0x0F}, {0x1F, 0x0F}, {0x17, 0x07}, {0x1B, 0x0F}, {0x07, 0x07},
        {0x0B, 0x0F}, {0x08, 0x07}, {0x18, 0x07}, {0x71, 0x70}, {0x79, 0x70}, {0x3F, 0x70},
        {0x2A, 0x70}, {0x60, 0x70}, {0x00, 0x07}, {0x5C, 0x0F}, {0x0C, 0x0F}, {0xCF, 0x8F},
        {0xF1, 0xF0}, {0x87, 0x87}, {0x88, 0x87}, {0xB0, 0xF0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(console::MonoAttribute(c.in), c.out) << std::hex << int(c.in);
    }
}

TEST(Mono, AppliedToEveryAttributeWhenOn) {
    Kit k;
    k.con.SetMono(true);
    ASSERT_EQ(k.con.OpenWindow(2, 2, 8, 30, 0, 0x4F, 0x71), 1);
    EXPECT_EQ(k.AttrAt(2, 2), 0x0F);
    EXPECT_EQ(k.AttrAt(3, 3), 0x70);
    k.con.Print(0, 0, 0x1E, "hint");
    EXPECT_EQ(k.AttrAt(3, 3), 0x0F);
    k.con.HorizontalLine(2, 0, 5, 0, 0x17);
    EXPECT_EQ(k.AttrAt(5, 3), 0x07);
    k.con.SetMono(false);
    k.con.Print(0, 0, 0x1E, "hint");
    EXPECT_EQ(k.AttrAt(3, 3), 0x1E);
}

}  // namespace
