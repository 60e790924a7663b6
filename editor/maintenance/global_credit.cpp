// The GLOBAL CREDIT/DEBIT SETTING screen: its texts and bar, the credit and
// debit level columns with their values, the expiry-only filter, the key
// protections and the credit scan.
#include "editor/maintenance/global_credit.h"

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

constexpr int kLegendCol = 36;
constexpr int kKeyGridCol = 43;
// The filter label starts at column 37 and is 26 characters long, so its value lands at 37 + 26 =
// 63, right behind the colon. Rewording the label moves that column.
constexpr int kExpiryRow = 2, kFilterValueCol = 63;
constexpr int kCreditLevelCol = 13, kCreditValueCol = 17;
constexpr int kDebitLevelCol = 23, kDebitValueCol = 27;

// The two Exit texts stand one column left of their level columns, at 12 and 22. The heading is
// padded to 31 characters, so its colour bar reaches from column 36 to 66.
constexpr std::array<ScreenText, 5> kTexts{{
    {kExpiryRow, 37, kLabelAttr, "Set only Expiry Accounts :"},
    {3, 3, kBoxTextAttr, "Access       Credit     Debit"},
    {17, kCreditLevelCol - 1, kSettingValueAttr, "Exit"},
    {17, kDebitLevelCol - 1, kSettingValueAttr, "Exit"},
    {5, kLegendCol, kHeadingAttr, " Allow Setting for Keyed User  "},
}};

// A tag ties a bar item to its case in Act. kTagQuit has no case there: kLayout names it for the
// frame, and Act's default ignores it.
enum Tag {
    kTagCreditAccess = 1,
    kTagCredit,
    kTagDebitAccess,
    kTagDebit,
    kTagExpiry,
    kTagKeys,
    kTagProcess,
    kTagQuit,
};
// Each hot key letter occurs once in this bar: DBt Access answers to B, as D belongs to Debit. The
// columns are set by hand, so a longer text must still end before the next item: Cdt Access fills
// columns 1 to 10 and Credit starts at 13.
constexpr std::array<BarItem, 8> kBar{{
    {"Cdt Access", 1, 'A', kTagCreditAccess, true,
     "Cdt Access: the levels whose users' credit is set"},
    {"Credit", 13, 'C', kTagCredit, true, "Credit: type the credit each level is set to"},
    {"DBt Access", 21, 'B', kTagDebitAccess, true,
     "DBt Access: the levels whose users' debit is set"},
    {"Debit", 33, 'D', kTagDebit, true, "Debit: type the debit each level is set to"},
    {"Expiry", 40, 'E', kTagExpiry, false,
     "Expiry: YES: only users with an expiry by date or time"},
    {"Keys", 48, 'K', kTagKeys, true, "Keys: Allow Setting for Keyed User, YES or NO per key"},
    {"Process", 54, 'P', kTagProcess, true,
     "Process: set the credit and debit of the users selected"},
    {"QUIT", 64, 'Q', kTagQuit, false, "QUIT: leave the screen"},
}};
constexpr std::array<console::KeyNote, 2> kHelpNotes{{
    {"Credit, Debit", "replace the user's value; nothing is added"},
    {"Keyed User", "a user holding a key set to NO is left alone"},
}};

constexpr SettingsLayout kLayout{
    " GLOBAL CREDIT/DEBIT SETTING - All Records               ESC - Abort ",
    29,
    33,
    kLegendCol,
    kTexts,
    kBar,
    kTagQuit,
    kHelpNotes,
};

// Reads the configuration record afresh on each call and keeps no copy, so a redraw shows whatever
// Act's editors have stored.
void DrawValues(EditorState& state) {
    console::Console& con = state.con;
    const ConfigRecord& c = state.config.record;
    con.Print(kExpiryRow, kFilterValueCol, kSettingValueAttr, YesNoText(c.credit_expiry_only));
    // Level i is entry i of both value arrays, so its credit and debit stand on one row.
    for (int i = 0; i < kAccessLevelCount; ++i) {
        const auto e = static_cast<std::size_t>(i);
        const int row = kFirstLevelRow + i;
        PrintValue(con, row, kCreditValueCol, c.credit_values[e]);
        PrintValue(con, row, kDebitValueCol, c.debit_values[e]);
    }
    DrawLevelColumn(con, c.credit_levels, kCreditLevelCol);
    DrawLevelColumn(con, c.debit_levels, kDebitLevelCol);
    DrawKeyMask(con, c.credit_key_mask, kKeyGridCol);
}

// Hands the record's own fields to the editing helpers. The scan's pass takes its settings from
// the same state.config.record, so Process works with what the screen has stored.
void Act(EditorState& state, int tag) {
    ConfigRecord& c = state.config.record;
    switch (tag) {
        case kTagCreditAccess:
            EditLevelGrid(state, c.credit_levels, kCreditLevelCol);
            break;
        case kTagCredit:
            EditLevelValues(state, c.credit_values, kCreditValueCol);
            break;
        case kTagDebitAccess:
            EditLevelGrid(state, c.debit_levels, kDebitLevelCol);
            break;
        case kTagDebit:
            EditLevelValues(state, c.debit_values, kDebitValueCol);
            break;
        case kTagExpiry:
            ToggleSetting(state, c.credit_expiry_only);
            break;
        case kTagKeys:
            EditKeyYesNoGrid(state, c.credit_key_mask, kKeyGridCol);
            break;
        case kTagProcess:
            ProcessFromScreen(state, kScanCreditDebit, kProcessQuestion);
            break;
        default:
            break;
    }
}

}  // namespace

void GlobalCreditScreen(EditorState& state) {
    // DrawValues and Act need the state, which the lambdas capture by reference; they are good
    // only while this call runs.
    RunSettingsScreen(
        state, kLayout, [&] { DrawValues(state); }, [&](int tag) { Act(state, tag); });
}
