// Table tests of the shared formatters and parsers: fixed-width text, dates and
// times in the three date orders, keys and the value tables.
#include "editor/shell/formatting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

DateStamp Date(int year, int month, int day) {
    return {PackDate(year, month, day), 0};
}

TEST(TextHelpers, PadTrimProperCase) {
    EXPECT_EQ(PadText("abc", 6), "abc   ");
    EXPECT_EQ(PadText("abcdef", 3), "abc");
    EXPECT_EQ(PadText("", 2), "  ");
    EXPECT_EQ(TrimRight("ab c   "), "ab c");
    EXPECT_EQ(TrimRight("   "), "");
    EXPECT_EQ(TrimRight(" x"), " x");
    EXPECT_EQ(ProperCase("jOHN o'BRIEN-smith 3rd"), "John O'Brien-Smith 3Rd");
    EXPECT_EQ(ProperCase(""), "");
}

TEST(TextHelpers, NulPadClearsAfterTheTextUpToN) {
    char field[8];
    std::memset(field, 'x', sizeof field);
    field[2] = '\0';  // text "xx", then leftovers
    NulPad(field, 5);
    const char expected[8] = {'x', 'x', 0, 0, 0, 0, 'x', 'x'};
    EXPECT_EQ(std::memcmp(field, expected, sizeof field), 0);
    NulPad(field, 100);  // never past the field
    for (int i = 2; i < 8; ++i) EXPECT_EQ(field[i], 0) << i;
}

struct DateCase {
    DateStamp stamp;
    int format;
    const char* text;
};

TEST(TextHelpers, FitNumberKeepsToItsWidth) {
    struct Case {
        long long value;
        int width;
        NumberUnit unit;
        const char* shown;
    };
    const Case cases[] = {
        {42, 5, NumberUnit::kCount, "   42"},
        {999999, 6, NumberUnit::kKilobytes, "999999"},     // fits: as it is
        {6630888, 6, NumberUnit::kKilobytes, " 6475M"},    // rounded down
        {4294967295, 5, NumberUnit::kKilobytes, "4095G"},  // two units up
        {65535, 4, NumberUnit::kCount, " 65k"},
        {-2147483648LL, 8, NumberUnit::kCount, "  -2147M"},
        {123456, 2, NumberUnit::kCount, "1>"},  // nothing fits: cut, with the mark
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitNumber(c.value, c.width, c.unit), c.shown) << c.value << " in " << c.width;
}

TEST(Dates, FormatDate) {
    const std::vector<DateCase> cases = {
        {{0, 0}, 0, "  -  -  "},
        {{0, 0x1234}, 2, "  -  -  "},  // the time word does not count
        {Date(1992, 3, 15), 0, "15-03-92"},
        {Date(1992, 3, 15), 1, "03-15-92"},
        {Date(1992, 3, 15), 2, "92-03-15"},
        {Date(2000, 1, 1), 0, "01-01-00"},
        {Date(2079, 12, 31), 0, "31-12-79"},
        {Date(1980, 0, 0), 0, "  -  -  "},
        {Date(1980, 1, 0), 0, "00-01-80"},
        {Date(1992, 3, 15), 7, "15-03-92"},  // out of range: day first
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDate(c.stamp, c.format), c.text) << c.text << " format " << c.format;
}

TEST(Dates, ParseDate) {
    const std::vector<DateCase> cases = {
        {Date(1995, 12, 31), 0, "31-13-95"},  // month above 12 becomes 12
        {Date(2005, 1, 1), 0, "01-01-05"},    // years below 80 are of the 2000s
        {Date(2079, 12, 31), 0, "31-12-79"},
        {Date(2000, 2, 29), 0, "29-02-00"},
        {{0, 0}, 0, "1-1-95"},  // wrong length
        {{0, 0}, 0, "01-01-1995"},
        {Date(1992, 3, 15), 1, "03-15-92"},
        {Date(1992, 3, 15), 2, "92-03-15"},
        {Date(1999, 6, 7), 0, "07-06-99"},
        {Date(1980, 0, 0), 0, "00-00-80"},           // zero day and month kept
        {{PackDate(1980, 0, 0), 0}, 0, "  -  -  "},  // no date stays no date
        {{PackDate(1980, 0, 0), 0}, 0, "00-00-00"},
        {Date(1980, 1, 1), 0, "33-01-80"},   // day modulo 32
        {Date(1980, 12, 1), 0, "01-28-80"},  // month modulo 16, then at most 12
    };
    for (const auto& c : cases) {
        DateStamp stamp{0xFFFF, 0xABCD};
        ParseDate(c.text, stamp, c.format);
        EXPECT_EQ(stamp.date, c.stamp.date) << c.text << " format " << c.format;
        EXPECT_EQ(stamp.time, 0xABCD) << "time word kept for " << c.text;
    }
}

TEST(Times, FormatAndParse) {
    EXPECT_EQ(FormatTime({0, PackTime(9, 5, 58)}), "09:05:58");
    EXPECT_EQ(FormatTime({0, 0}), "00:00:00");
    struct Case {
        const char* text;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"25:61:59", "23:59:58"}, {"12:34:56", "12:34:56"}, {"00:00:01", "00:00:00"},
        {"23:59:60", "23:59:58"}, {"1:2:3", "00:00:00"},    {"", "00:00:00"},
    };
    for (const auto& c : cases) {
        DateStamp stamp{0x4321, 0xFFFF};
        ParseTime(c.text, stamp);
        EXPECT_EQ(FormatTime(stamp), c.shown) << c.text;
        EXPECT_EQ(stamp.date, 0x4321) << "date word kept for " << c.text;
    }
}

TEST(Keys, FormatKeys) {
    EXPECT_EQ(FormatKeys(0x00000101u), "1.......A.......................");
    EXPECT_EQ(FormatKeys(0x80000000u), std::string(31, '.') + "X");
}

// The names come from the user record's tables (tested with them); here, that
// each look-up is wired to its own table and the fall-back rows of the indexes.
TEST(ValueTables, NamesAndIndexes) {
    EXPECT_EQ(LevelName(-2), "Twit     ");
    EXPECT_EQ(LevelName(9), "         ");
    EXPECT_EQ(VideoName(2), "AVATAR  ");
    EXPECT_EQ(HelpName(32), "HOTFLASH");
    EXPECT_EQ(ProtocolName(127), "Extern 128");
    EXPECT_EQ(ProtocolName(200), "         ");
    struct Case {
        int (*index)(int);
        int value, row;
    };
    const std::vector<Case> cases = {
        {LevelIndex, 10, 0},   {LevelIndex, -2, 10},    {LevelIndex, 11, 11},
        {LevelIndex, 9, 11},   {VideoIndex, 2, 0},      {VideoIndex, 0, 2},
        {VideoIndex, 9, 2},    {HelpIndex, 32, 0},      {HelpIndex, 6, 3},
        {HelpIndex, 5, 3},     {ProtocolIndex, 255, 0}, {ProtocolIndex, 250, 5},
        {ProtocolIndex, 3, 0}, {ProtocolIndex, 252, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(c.index(c.value), c.row) << c.value;
}

}  // namespace
