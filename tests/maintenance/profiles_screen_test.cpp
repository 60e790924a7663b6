// Tests of the upgrade profiles screen and its expiry window on the scripted
// console: moving between profiles, each value's editing and what it marks,
// the caps of the number fields, and the profiles' round trip through the
// settings file.
#include <cstring>

#include "editor/maintenance/profiles.h"
#include "editor/shell/formatting.h"
#include "screens/screens_fixture_per_user.h"

namespace perusertest {
namespace {

using console::kCtrlEnter;
using console::kEnter;
using console::kEsc;

// The screen's interior starts at screen row 2, column 5; the expiry
// window's at row 3, column 17.
constexpr int kTop = 2, kLeft = 5;
constexpr int kExpiryTop = 3, kExpiryLeft = 17;

// The tests first queue keys and Check callbacks, then call Run, which plays them in that order. A
// Check therefore sees the screen as it stands after the keys queued before it, and what it
// captures by reference must live until Run returns.
class ProfilesTest : public PerUserTest {
  protected:
    // Takes positions relative to the interior: In(4, 23, 9) reads nine cells from screen row 6,
    // column 28.
    std::string In(int row, int col, int length) const {
        return At(kTop + row, kLeft + col, length);
    }
    console::Attr InAttr(int row, int col) const { return AttrAt(kTop + row, kLeft + col); }
    UpgradeProfile& Profile(int k) { return state.config.record.profiles[k]; }
    // Indexes with current_profile as it stands, so that value must be from 0 to 7. A test that
    // sets it out of range has to use Profile instead.
    UpgradeProfile& Shown() { return Profile(state.config.record.current_profile); }
    // Returns only when the scripted keys have left the screen, so each script must end with a key
    // that does so. It then checks that no window stays open and that the four movement keys are
    // no longer hot keys, which would otherwise affect whatever runs next.
    void Run() {
        UpgradeProfileScreen(state);
        EXPECT_EQ(con.WindowCount(), 0);
        for (console::Key k : {console::kHome, console::kEnd, console::kUp, console::kDown})
            EXPECT_FALSE(con.HasHotKey(k));
    }
};

TEST_F(ProfilesTest, MovingBetweenProfilesStopsAtTheEnds) {
    struct Case {
        int start;
        console::Key key;
        int shown;
        console::Key leave;  // Enter after a hot key: the bar stayed on QUIT
    } cases[] = {
        {0, Char('-'), 0, Char('Q')},   {7, Char('+'), 7, Char('Q')},
        {3, Char('-'), 2, Char('Q')},   {3, Char('+'), 4, Char('Q')},
        {2, Char('L'), 7, Char('Q')},   {6, Char('F'), 0, Char('Q')},
        {0, console::kUp, 0, kEnter},   {7, console::kDown, 7, kEnter},
        {3, console::kUp, 2, kEnter},   {3, console::kDown, 4, kEnter},
        {5, console::kHome, 0, kEnter}, {2, console::kEnd, 7, kEnter},
    };
    // One state serves all the cases, so each sets its own starting profile. The flag and tone
    // checks after the loop cover all of them together: moving about isn't a change to the
    // settings, even though current_profile itself is updated.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " key " << c.key);
        state.config.record.current_profile = static_cast<std::int16_t>(c.start);
        Keys({c.key});
        Check([&] {
            EXPECT_EQ(+state.config.record.current_profile, c.shown);
            // The record counts from 0 and the screen from 1, right-aligned in five cells: index 7
            // is shown as four blanks and an 8.
            EXPECT_EQ(In(0, 54, 5), "    " + std::to_string(c.shown + 1));
            EXPECT_EQ(In(2, 35, 33), PadText("User Profile " + std::to_string(c.shown + 1), 33));
        });
        Key(c.leave);
        Run();
        EXPECT_EQ(+state.config.record.current_profile, c.shown);
    }
    EXPECT_EQ(state.config.config_changed, 0);
    EXPECT_EQ(ToneCount(402), 0);
}

TEST_F(ProfilesTest, ScreenShowsTheProfile) {
    state.config.record.current_profile = 12;  // out of range: profile 1
    // Shown() would index element 12 at this point, so the profile expected on the screen is
    // reached directly.
    UpgradeProfile& p = Profile(0);
    p.access = 8;
    p.set_credit = 1;
    p.credit = 250;
    p.expiry_flags = kExpireByTime | kExpireDemote;
    p.expiry_minutes = 600;
    p.demote_level = -2;
    // A mask byte of 2 is shown as ON and 1 as OFF. Byte 31 is left as it was and is shown as a
    // dash.
    p.key_mask[0] = 2;
    p.key_mask[10] = 1;
    Check([&] {
        EXPECT_EQ(In(0, 0, 69),
                  " UPGRADE PROFILE CONFIGURATION                Profile     1 of     8 ");
        EXPECT_EQ(InAttr(0, 0), 0x1F);
        EXPECT_EQ(InAttr(0, 46), 0x1E);
        EXPECT_EQ(InAttr(0, 58), 0x07);
        EXPECT_EQ(In(3, 3, 6), "Access");
        EXPECT_EQ(In(5, 3, 9), "SysOp    ");
        EXPECT_EQ(InAttr(5, 3), 0x17);
        EXPECT_EQ(In(17, 3, 4), "None");
        EXPECT_EQ(In(4, 16, 16), "Access:AsstSysOp");
        EXPECT_EQ(InAttr(4, 16), 0x71);
        EXPECT_EQ(In(6, 16, 16), "Set Credit:  YES");
        EXPECT_EQ(In(8, 16, 16), "Credit:      250");
        EXPECT_EQ(In(10, 16, 16), "Set Expiry:   NO");
        EXPECT_EQ(In(12, 16, 16), "Expiry:Time     ");
        EXPECT_EQ(In(14, 16, 16), "Value :      600");
        EXPECT_EQ(In(16, 16, 16), "Action:Demote   ");
        EXPECT_EQ(In(18, 16, 16), "Demote:Twit     ");
        EXPECT_EQ(In(5, 36, 31), " Key Set Mask                  ");
        EXPECT_EQ(InAttr(5, 36), 0x3B);
        EXPECT_EQ(In(6, 36, 10), " Key 1  ON");   // bit 0 beside its legend line
        EXPECT_EQ(In(6, 46, 10), " Key C OFF");   // bit 10
        EXPECT_EQ(In(16, 56, 10), " Key X  - ");  // bit 31
        EXPECT_EQ(In(20, 0, 69),
                  " First - + Last  Access Title CdtSet Credit EXpSet Expiry Keys  QUIT ");
        EXPECT_EQ(InAttr(20, 64), 0x4F);  // the bar opens on QUIT
        EXPECT_EQ(InAttr(20, 33), 0x1F);  // the hot S of CdtSet
    });
    Key(kEsc);
    Run();
    // The out-of-range index is replaced in the record itself and not just for display, so later
    // uses of it find a valid element.
    EXPECT_EQ(+state.config.record.current_profile, 0);
}

// A level can be taken by moving the bar and pressing Enter or by its letter alone: 't' stores -2
// with no Enter. Esc keeps the old level. The change is marked, and the 402 tone sounded, only
// when the stored value differs.
TEST_F(ProfilesTest, AccessListStoresTheLevelOrNone) {
    struct Case {
        std::int16_t before;
        std::vector<console::Key> keys;
        std::int16_t after;
        std::string shown;
    } cases[] = {
        {2, {console::kEnd, kEnter}, -9, "None     "},
        {-9, {Char('t')}, -2, "Twit     "},
        {5, {kEsc}, 5, "Favored  "},
        {5, {kEnter}, 5, "Favored  "},  // the list opens on the current level
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // The flag and the tones carry over from one case to the next, so both are cleared for
        // each case to be judged alone.
        state.config.config_changed = 0;
        term.ClearTones();
        Shown().access = c.before;
        Key(Char('A'));
        Check([&] {
            EXPECT_EQ(InAttr(20, 17), 0x1F);  // the bar item marked while the list runs
            EXPECT_EQ(InAttr(20, 18), 0x17);
        });
        for (console::Key k : c.keys) Key(k);
        Check([&] {
            EXPECT_EQ(In(4, 23, 9), c.shown);
            // Row 17 holds None, the list's last line, where the first case leaves the bar. Row 5
            // + 7 is the eighth line, counted from SysOp on row 5.
            EXPECT_EQ(InAttr(17, 2), 0x17);  // no selection bar left in the list
            EXPECT_EQ(InAttr(5 + 7, 2), 0x17);
        });
        Key(Char('Q'));
        Run();
        EXPECT_EQ(+Shown().access, c.after);
        const bool changed = c.after != c.before;
        EXPECT_EQ(state.config.config_changed, changed ? 1 : 0);
        EXPECT_EQ(ToneCount(402), changed ? 1 : 0);
    }
}

// S twice takes set_credit from 0 to 1 and back to 0, and X takes set_expiry from 5 to 0. That
// makes three tones and a marked change, although the credit switch ends where it began. A further
// X stores 1 and not the earlier 5.
TEST_F(ProfilesTest, TogglesInvertAndAlwaysMarkTheChange) {
    Shown().set_credit = 0;
    Shown().set_expiry = 5;  // any nonzero value reads as set
    term.PushText("SSXQ");
    Run();
    EXPECT_EQ(+Shown().set_credit, 0);
    EXPECT_EQ(+Shown().set_expiry, 0);
    EXPECT_EQ(state.config.config_changed, 1);
    EXPECT_EQ(ToneCount(402), 3);
    term.PushText("XQ");
    Run();
    EXPECT_EQ(+Shown().set_expiry, 1);
}

// The first title edit is left with Esc, so "User Profile 1" survives the deletion and the typed
// text. The credit confirmed with Enter is therefore the one change that sets the flag.
TEST_F(ProfilesTest, TitleAndCreditKeptOnlyWhenNotLeftWithEsc) {
    Key(Char('T'));
    Check([&] { EXPECT_EQ(InAttr(20, 25), 0x17); });
    Key(console::kDel);
    term.PushText("Gold");
    Keys({kEsc, Char('C')});
    term.PushText("000123");
    Keys({kEnter, Char('Q')});
    Run();
    EXPECT_EQ(FieldText(Shown().title), "User Profile 1");
    EXPECT_EQ(+Shown().credit, 123);
    EXPECT_EQ(state.config.config_changed, 1);

    // A title typed is kept padded to the field, NUL-terminated in its slot;
    // a credit above what 16 bits hold is the largest they do.
    state.config.config_changed = 0;
    Key(Char('T'));
    for (int i = 0; i < 14; ++i) Key(console::kDel);
    // This text is 33 characters, the full width of the field, and so leaves no room for padding.
    term.PushText("Gold members and their friends, t");
    Keys({kEnter, Char('C')});
    term.PushText("999999");
    Keys({kEnter, Char('Q')});
    Run();
    // Both strings are built with an explicit length of 34, so the closing NUL takes part in the
    // comparison. A plain C string comparison would stop before it.
    EXPECT_EQ(std::string(Shown().title, 34),
              std::string("Gold members and their friends, t") + '\0');
    // The value is capped and not cut to its low 16 bits, which would turn 999999 into 16959.
    EXPECT_EQ(+Shown().credit, 65535);
    EXPECT_EQ(state.config.config_changed, 1);
}

// Each Enter moves a key to its next state: two presses leave the first key at 2, and one press
// leaves the second at 1. Ctrl-Enter closes the grid and keeps the result.
TEST_F(ProfilesTest, KeysGridEditsTheProfilesMask) {
    Keys({Char('K'), kEnter, kEnter, console::kDown, kEnter, kCtrlEnter, Char('Q')});
    Run();
    EXPECT_EQ(Shown().key_mask[0], 2);
    EXPECT_EQ(Shown().key_mask[1], 1);
    EXPECT_EQ(state.config.config_changed, 1);
}

// Inherits the profile helpers and Run, because the expiry window is opened from the profile
// screen. Ex measures from the window's own corner, while In still reads the screen beneath it.
class ProfileExpiryTest : public ProfilesTest {
  protected:
    std::string Ex(int row, int col, int length) const {
        return At(kExpiryTop + row, kExpiryLeft + col, length);
    }
};

TEST_F(ProfileExpiryTest, WindowShowsTheValues) {
    UpgradeProfile& p = Shown();
    p.expiry_flags = kExpireByDate | kExpireHangUp;
    p.expiry_date = {PackDate(2026, 7, 14), 0};
    p.rel_months = 6;
    p.expiry_minutes = 45;
    p.demote_level = 1;
    Key(Char('E'));
    Check([&] {
        EXPECT_EQ(Ex(0, 0, 46), " PROFILE ACCOUNT EXPIRY           ESC - Abort ");
        EXPECT_EQ(AttrAt(kExpiryTop, kExpiryLeft + 34), colours::kTitleHint);
        EXPECT_EQ(Ex(2, 4, 6), "Expiry");
        EXPECT_EQ(Ex(9, 4, 6), "Action");
        EXPECT_EQ(Ex(5, 3, 10), " Date Abs ");
        EXPECT_EQ(Ex(6, 3, 10), " Date Rel ");
        EXPECT_EQ(Ex(13, 3, 10), " Hangup   ");
        EXPECT_EQ(Ex(3, 20, 22), "Expiry by    :Date Abs");
        EXPECT_EQ(Ex(5, 20, 22), "Absolute Date:14-07-26");
        EXPECT_EQ(Ex(7, 20, 22), "Rel Date Mths:       6");
        EXPECT_EQ(Ex(9, 20, 22), "Expiry Time  :      45");
        EXPECT_EQ(Ex(11, 20, 22), "Action      :HangUp   ");
        EXPECT_EQ(Ex(13, 20, 22), "Demote to   :Limited  ");
        EXPECT_EQ(Ex(16, 0, 46), " EXpiry Action AbsDate RelDate Time Priv Quit ");
        EXPECT_EQ(AttrAt(kExpiryTop + 16, kExpiryLeft + 41), 0x4F);  // on Quit
    });
    // The first Q closes the expiry window and the second leaves the profile screen. Looking at
    // the values without editing them must not mark a change.
    Keys({Char('Q'), Char('Q')});
    Run();
    EXPECT_EQ(state.config.config_changed, 0);
}

// E opens the window, X the list of expiry kinds, and R picks the relative date. The kind changes
// from kExpireByDate to bit 0x80, while the action and the unrelated bit 0x10 must come through
// unchanged.
TEST_F(ProfileExpiryTest, DateRelAfterDateAbsSetsBitSevenAndShowsTheMonths) {
    Shown().expiry_flags = kExpireByDate | kExpireDemote | 0x10;
    Shown().rel_months = 18;
    term.PushText("EXR");
    Check([&] { EXPECT_EQ(Ex(3, 34, 8), "Date Rel"); });
    Keys({Char('Q')});
    Check([&] {
        // Back on the profile screen, the value line follows the kind of expiry: it now shows the
        // 18 months and neither a date nor minutes.
        EXPECT_EQ(In(12, 23, 9), "Date Rel ");
        EXPECT_EQ(In(14, 23, 9), "       18");
    });
    Key(Char('Q'));
    Run();
    EXPECT_EQ(+Shown().expiry_flags, 0x80 | kExpireDemote | 0x10);
    EXPECT_EQ(state.config.config_changed, 1);
    EXPECT_EQ(ToneCount(402), 1);
}

// Esc restores the kind, action, months, minutes and level, but the absolute date keeps its edit.
// That is why the change is still marked, with one tone, after an abort.
TEST_F(ProfileExpiryTest, EscPutsBackAllButTheAbsoluteDate) {
    UpgradeProfile& p = Shown();
    p.expiry_flags = kExpireByTime;
    p.expiry_date = {PackDate(2026, 1, 1), PackTime(8, 0, 0)};
    // Kind, action, months, minutes and level changed, then the date; Esc.
    term.PushText("EXDAHPT");
    Key(Char('R'));
    term.PushText("99999999");
    Keys({kEnter, Char('T')});
    term.PushText("00000500");
    Keys({kEnter, Char('D')});
    // Typed as day, month and year: 150327 becomes 15 March 2027. Only the date part is replaced,
    // so the time of 08:00 set above remains.
    term.PushText("150327");
    Keys({kCtrlEnter, kEsc, Char('Q')});
    Run();
    EXPECT_EQ(+p.expiry_flags, kExpireByTime);
    EXPECT_EQ(+p.rel_months, 0);
    EXPECT_EQ(+p.expiry_minutes, 0);
    EXPECT_EQ(+p.demote_level, 0);
    EXPECT_EQ(+p.expiry_date.date, PackDate(2027, 3, 15));
    EXPECT_EQ(+p.expiry_date.time, PackTime(8, 0, 0));
    EXPECT_EQ(state.config.config_changed, 1);
    EXPECT_EQ(ToneCount(402), 1);
}

// The months stop at 32767, the largest signed 16-bit value, and the window shows the capped
// number at once. The minutes take 12345678 in full, so the same cap must not be applied to them.
TEST_F(ProfileExpiryTest, MonthsAboveSixteenBitsAreCapped) {
    term.PushText("ER");
    term.PushText("99999999");
    Keys({kEnter});
    Check([&] { EXPECT_EQ(Ex(7, 34, 8), "   32767"); });
    Keys({Char('T')});
    term.PushText("12345678");
    Keys({kEnter, Char('Q'), Char('Q')});
    Run();
    EXPECT_EQ(+Shown().rel_months, 32767);
    EXPECT_EQ(+Shown().expiry_minutes, 12345678);
}

// The values sit in a middle profile and in the last one, up to the final byte of its key mask, so
// a layout that is shifted or too short shows up.
TEST_F(ProfilesTest, ProfilesTravelThroughTheSettingsFileByteForByte) {
    Profile(3).access = 6;
    Profile(3).set_expiry = 1;
    Profile(3).expiry_flags = 0x84;
    Profile(3).rel_months = 24;
    Profile(7).key_mask[31] = 2;
    Profile(7).credit = 65535;
    state.config.record.current_profile = 3;
    // S toggles set_credit in profile 4, the current one, so an edit made through the screen is
    // part of what gets written.
    term.PushText("SQ");
    Run();
    const std::string path = (dir / "TARVO.CFG").string();
    ASSERT_EQ(WriteConfigRecord(CreateConfigFile(path), state.config.record), 1);
    const auto bytes = testsupport::ReadFileBytes(dir / "TARVO.CFG");
    ASSERT_EQ(bytes.size(), kConfigSize);
    // Eight profiles of 86 bytes make the 688 bytes compared here. They start at offset 1348,
    // directly after the 16-bit current_profile at 1346, whose low byte comes first and so reads
    // 3.
    EXPECT_EQ(std::memcmp(bytes.data() + 1348, state.config.record.profiles, 688), 0);
    EXPECT_EQ(bytes[1346], 3);
    ConfigRecord back{};
    ASSERT_EQ(ReadConfigFile(path, back), ConfigFileState::kLoaded);
    // The record read back is compared whole, so settings outside the profiles have to survive the
    // trip as well.
    EXPECT_EQ(std::memcmp(&back, &state.config.record, sizeof back), 0);
}

}  // namespace
}  // namespace perusertest
