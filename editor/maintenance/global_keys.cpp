// The GLOBAL KEY SETTING screen: its texts and bar, the level column, the two
// Set Only filters that exclude each other, the three-state key mask and the
// key scan.
#include "editor/maintenance/global_keys.h"

#include <array>

#include "editor/maintenance/global_scan.h"
#include "editor/maintenance/settings_frame.h"
#include "editor/widgets/key_widgets.h"
#include "editor/widgets/level_grid.h"

namespace {

// --- Texts, positions and colours -------------------------------------------

constexpr console::Attr kLabelAttr = 0x71;
constexpr console::Attr kBoxTextAttr = 0x1F;
constexpr console::Attr kHeadingAttr = 0x3B;

// This screen's right half stands three columns further left than on the other global screens: 33,
// 40 and 60 here against 36, 43 and 63 there. The filter labels move along, 34 + 26 = 60.
constexpr int kLegendCol = 33;
constexpr int kKeyGridCol = 40;
constexpr int kExpiryRow = 2, kCreditRow = 3, kFilterValueCol = 60;
constexpr int kLevelCol = 13;

constexpr std::array<ScreenText, 5> kTexts{{
    {kExpiryRow, 34, kLabelAttr, "Set only Expiry Accounts :"},
    {kCreditRow, 34, kLabelAttr, "Set only Credit Accounts :"},
    {3, 3, kBoxTextAttr, "Access"},
    {17, 12, kSettingValueAttr, "Exit"},
    {5, kLegendCol, kHeadingAttr, " Key Setting Mask              "},
}};

enum Tag {
    kTagAccess = 1,
    kTagExpiryOnly,
    kTagCreditOnly,
    kTagKeys,
    kTagProcess,
    kTagQuit,
};
// The texts are longer here, so the gaps are tight: Expiry Set Only fills columns 10 to 24 and
// Credit Set Only starts at 28. A new wording has to be checked against the next item's column.
constexpr std::array<BarItem, 6> kBar{{
    {"Access", 1, 'A', kTagAccess, true, "Access: the levels whose users' keys are set"},
    {"Expiry Set Only", 10, 'E', kTagExpiryOnly, true,
     "Expiry Set Only: YES: only users with an expiry by date or time"},
    {"Credit Set Only", 28, 'C', kTagCreditOnly, false,
     "Credit Set Only: YES: only users with credit left"},
    {"Keys", 46, 'K', kTagKeys, true, "Keys: the mask: per key - leave, OFF clear, ON set"},
    {"Process", 53, 'P', kTagProcess, true, "Process: apply the mask to every user selected"},
    {"QUIT", 64, 'Q', kTagQuit, false, "QUIT: leave the screen"},
}};
constexpr std::array<console::KeyNote, 2> kHelpNotes{{
    {"Set Only", "at most one is YES: setting one turns the other off"},
    {"Keyed User", "the keys a user holds never leave the user out here"},
}};

constexpr SettingsLayout kLayout{
    " GLOBAL KEY SETTING - All Records                        ESC - Abort ",
    20,
    17,
    kLegendCol,
    kTexts,
    kBar,
    kTagQuit,
    kHelpNotes,
};

// Both filters are drawn on every call, which matters because switching one can change the other.
void DrawValues(EditorState& state) {
    console::Console& con = state.con;
    const ConfigRecord& c = state.config.record;
    con.Print(kExpiryRow, kFilterValueCol, kSettingValueAttr, YesNoText(c.keyset_expiry_only));
    con.Print(kCreditRow, kFilterValueCol, kSettingValueAttr, YesNoText(c.keyset_credit_only));
    DrawLevelColumn(con, c.keyset_levels, kLevelCol);
    // The last argument asks for the three-state drawing, as each key here is leave, OFF or ON;
    // the other screens' masks are plain YES or NO and omit it.
    DrawKeyMask(con, c.keyset_mask, kKeyGridCol, true);
}

// Switching one Set Only filter on switches the other off; switching it off
// leaves the other.
void ToggleExclusive(EditorState& state, std::int16_t& setting, std::int16_t& other) {
    // The toggle has to come first, as the test below looks at the new value. With setting 0 and
    // other 1, the toggle gives 1 and other drops to 0; toggled again, setting returns to 0 and
    // other stays 0, so both may be off.
    ToggleSetting(state, setting);
    if (setting != 0) other = 0;
}

void Act(EditorState& state, int tag) {
    ConfigRecord& c = state.config.record;
    switch (tag) {
        case kTagAccess:
            EditLevelGrid(state, c.keyset_levels, kLevelCol);
            break;
        case kTagExpiryOnly:
            // The filter being switched goes first and the one that has to give way second; the
            // credit case below passes the same two fields the other way round.
            ToggleExclusive(state, c.keyset_expiry_only, c.keyset_credit_only);
            break;
        case kTagCreditOnly:
            ToggleExclusive(state, c.keyset_credit_only, c.keyset_expiry_only);
            break;
        case kTagKeys:
            // The mask needs the three-state editor to match how DrawValues shows it; the YES/NO
            // grid of the other screens has no way to say "leave this key alone".
            EditKeyTriStateGrid(state, c.keyset_mask, kKeyGridCol);
            break;
        case kTagProcess:
            // Here the mask is what the scan applies to the users, not a protection that leaves
            // some of them out.
            ProcessFromScreen(state, kScanKeys, kProcessQuestion);
            break;
        default:
            break;
    }
}

}  // namespace

// Installed as the key_setting menu action, so its signature has to stay one that takes the state
// alone.
void GlobalKeyScreen(EditorState& state) {
    RunSettingsScreen(
        state, kLayout, [&] { DrawValues(state); }, [&](int tag) { Act(state, tag); });
}
