// Key codes, hot keys in key reads, timed reads in clock ticks, tones, the
// scripted backend's own rules, and the code page 437 glyph table.
#include <gtest/gtest.h>

#include <set>

#include "codepage/cp437.h"
#include "kit_fixture.h"

namespace {

using namespace console;
using namespace cp437;
using kittest::Kit;

TEST(Keys, CodesForCharactersAndAlt) {
    struct Case {
        Key got, want;
    };
    const Case cases[] = {
        {KeyForChar('W'), 0x1157},        {KeyForChar('w'), 0x1177},    {KeyForChar('<'), 0x333C},
        {KeyForChar('>'), 0x343E},        {KeyForChar('1'), 0x0231},    {KeyForChar(' '), 0x3920},
        {KeyForChar('-'), kGreyMinus},    {KeyForChar('+'), kGreyPlus}, {KeyForChar('\r'), kEnter},
        {KeyForChar('\n'), kCtrlEnter},   {KeyForChar('\t'), kTab},     {KeyForChar('\x1b'), kEsc},
        {KeyForChar('\x08'), kBackspace}, {AltLetter('a'), 0x1E00},     {AltLetter('X'), 0x2D00},
        {AltLetter('1'), kNoKey},         {AltDigit('1'), 0x7800},      {AltDigit('8'), kAlt8},
        {AltDigit('0'), 0x8100},          {AltDigit('a'), kNoKey},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << std::hex << c.got;
    EXPECT_EQ(KeyChar(kGreyMinus), '-');
    EXPECT_EQ(KeyScan(kEsc), 0x01);
}

TEST(HotKeys, RunDuringKeyReadsAndCanPassAKey) {
    Kit k;
    int f2 = 0;
    k.con.SetHotKey(kF1 + 0x100, [&] { ++f2; });
    k.con.SetHotKey(
        AltLetter('x'), [&] {}, kEsc);  // runs, then the read returns Esc
    k.term.PushKeys({kF1 + 0x100, kF1 + 0x100, KeyForChar('a')});
    EXPECT_EQ(k.con.ReadKey(), KeyForChar('a'));
    EXPECT_EQ(f2, 2);
    k.term.PushKeys({AltLetter('x')});
    EXPECT_EQ(k.con.ReadKey(), kEsc);

    // Replaced, removed, cleared; an action may clear the table it runs from
    // and its own reads see keys plainly.
    k.con.SetHotKey(kF1 + 0x100, [&] { f2 += 10; });
    k.con.SetHotKey(kF1, [&] {
        k.con.ClearHotKeys();
        EXPECT_EQ(k.con.ReadKey(), kF1 + 0x100);  // not run inside an action
    });
    k.term.PushKeys({kF1, kF1 + 0x100, kF1 + 0x100, KeyForChar('z')});
    EXPECT_EQ(k.con.ReadKey(), kF1 + 0x100);  // the table was cleared
    EXPECT_EQ(f2, 2);
    EXPECT_FALSE(k.con.HasHotKey(kF1));
    EXPECT_EQ(k.con.ReadKey(), KeyForChar('z'));

    k.con.SetHotKey(kDel, [&] {});
    auto saved = k.con.SaveHotKeys();
    k.con.RemoveHotKey(kDel);
    EXPECT_FALSE(k.con.HasHotKey(kDel));
    k.con.RestoreHotKeys(saved);
    EXPECT_TRUE(k.con.HasHotKey(kDel));
}

TEST(Timing, TicksFollowTheTimeOfDay) {
    Kit k;
    k.term.SetTimeOfDay(100000);  // 00:16:40.00
    EXPECT_EQ(k.con.Hundredths(), 100000);
    EXPECT_EQ(k.con.Ticks(), 18201);  // 100000 x 0.18201674554058975
    long start = k.con.Ticks();
    k.con.Sleep(1000);
    EXPECT_EQ(k.con.TicksSince(start), 18);
    // Across midnight the count goes on.
    k.term.SetTimeOfDay(kHundredthsPerDay - 50);
    start = k.con.Ticks();
    k.con.Sleep(1000);
    EXPECT_EQ(k.con.Hundredths(), 50);
    EXPECT_GE(k.con.TicksSince(start), 18);
    EXPECT_LE(k.con.TicksSince(start), 19);
}

TEST(Timing, ReadKeyWithinWaitsTheLimitOrReturnsTheKey) {
    Kit k;
    // Nothing typed: about 10 s for 180 ticks, checked every 100 ms.
    long before = k.term.NowMs();
    EXPECT_EQ(k.con.ReadKeyWithin(180), kNoKey);
    long waited = k.term.NowMs() - before;
    EXPECT_GE(waited, 9800);
    EXPECT_LE(waited, 10000);

    // A key that arrives after 2 s ends the wait then.
    k.term.PushDelay(2000);
    k.term.PushKey(KeyForChar('y'));
    before = k.term.NowMs();
    EXPECT_EQ(k.con.ReadKeyWithin(180), KeyForChar('y'));
    EXPECT_GE(k.term.NowMs() - before, 2000);
    EXPECT_LE(k.term.NowMs() - before, 2100);

    // A key that comes too late is left for the next read.
    k.term.PushDelay(3000);
    k.term.PushKey(KeyForChar('n'));
    EXPECT_EQ(k.con.ReadKeyWithin(17), kNoKey);
    EXPECT_EQ(k.con.ReadKey(), KeyForChar('n'));
}

TEST(Timing, FlushDiscardsOnlyKeysTypedAhead) {
    Kit k;
    k.term.PushTypeAhead(KeyForChar('a'));
    k.term.PushTypeAhead(kEnter);
    k.term.PushKey(KeyForChar('b'));
    k.con.FlushKeys();
    EXPECT_EQ(k.term.PendingKeys(), 1);
    EXPECT_EQ(k.con.ReadKey(), KeyForChar('b'));
}

TEST(Tones, RecordedAndTakingTheirDuration) {
    Kit k;
    k.con.Tone(402, 60);
    k.con.Tone(268, 500);
    ASSERT_EQ(k.term.Tones().size(), 2u);
    EXPECT_EQ(k.term.Tones()[0], (ToneRecord{402, 60, 0}));
    EXPECT_EQ(k.term.Tones()[1], (ToneRecord{268, 500, 60}));
    EXPECT_EQ(k.term.NowMs(), 560);
}

TEST(Scripted, ReadingFromAnEmptyScriptFailsInsteadOfHanging) {
    Kit k;
    EXPECT_DEATH(k.con.ReadKey(), "script is empty");
    int called = 0;
    k.term.SetEmptyQueueHandler([&] {
        ++called;
        return kEsc;
    });
    EXPECT_EQ(k.con.ReadKey(), kEsc);
    EXPECT_EQ(called, 1);
    EXPECT_FALSE(k.con.KeyWaiting());  // polling an empty script is fine
}

TEST(Scripted, ShowsTheModelAtEveryRead) {
    Kit k;
    ASSERT_TRUE(k.con.OpenWindow(0, 0, 2, 9, 1, 0x1F, 0x1F));
    k.con.Print(0, 0, 0x4E, "Héllo");  // bytes, not UTF-8: shows two glyphs for é
    k.term.PushCheck([&] {
        EXPECT_EQ(k.term.RowText(0).substr(0, 30), "╔════════╗");
        EXPECT_EQ(k.term.AttrAt(1, 1), 0x4E);
    });
    k.term.PushKey(kEnter);
    k.con.ReadKey();
    EXPECT_GE(k.term.PresentCount(), 1);
}

TEST(Cp437, EveryByteHasItsOwnGlyph) {
    std::set<char32_t> seen;
    for (int b = 1; b < 256; ++b) {
        char32_t g = Cp437ToUnicode(static_cast<std::uint8_t>(b));
        EXPECT_TRUE(g >= 0x20 && g != 0x7F) << b;  // never a control character
        seen.insert(g);
        EXPECT_EQ(UnicodeToCp437(g), b == 0x20 ? 0x20 : b);
    }
    EXPECT_EQ(seen.size(), 255u);
    EXPECT_EQ(Cp437ToUnicode(0x00), U' ');
    struct Case {
        std::uint8_t byte;
        char32_t glyph;
    };
    const Case cases[] = {{0x01, 0x263A}, {0x04, 0x2666}, {0x07, 0x2022}, {0x10, 0x25BA},
                          {0x11, 0x25C4}, {0x7F, 0x2302}, {0x80, 0x00C7}, {0xB0, 0x2591},
                          {0xB3, 0x2502}, {0xC9, 0x2554}, {0xDB, 0x2588}, {0xE1, 0x00DF},
                          {0xFE, 0x25A0}, {0xFF, 0x00A0}};
    for (const Case& c : cases) EXPECT_EQ(Cp437ToUnicode(c.byte), c.glyph) << int(c.byte);
    EXPECT_EQ(UnicodeToCp437(0x4E00), -1);
    EXPECT_EQ(Utf8ToCp437("é╔x"), "\x82\xC9x");
    EXPECT_EQ(Cp437ToUtf8("\x82\xC9x"), "é╔x");
}

}  // namespace
