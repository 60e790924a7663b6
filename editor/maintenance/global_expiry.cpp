// The GLOBAL EXPIRY SETTING screen: its texts and bar, the level column, the
// expiry to give (through the account expiry editor), the credit-only and
// overwrite filters, the key protections and the expiry scan.
#include "editor/maintenance/global_expiry.h"

#include <array>
#include <cstdio>
#include <string>

#include "editor/maintenance/global_scan.h"
#include "editor/maintenance/settings_frame.h"
#include "editor/shell/colours.h"
#include "editor/shell/dialogs.h"
#include "editor/shell/formatting.h"
#include "editor/widgets/expiry_editor.h"
#include "editor/widgets/key_widgets.h"
#include "editor/widgets/level_grid.h"

namespace {

// --- Texts, positions and colours -------------------------------------------

constexpr console::Attr kLabelAttr = 0x71;
constexpr console::Attr kBoxTextAttr = 0x1F;
constexpr console::Attr kHeadingAttr = 0x3B;

constexpr int kLegendCol = 36;
constexpr int kKeyGridCol = 43;
// The labels in kTexts are 26 characters from column 37, which puts both filter values at 63.
constexpr int kCreditRow = 2, kOverwriteRow = 3, kFilterValueCol = 63;
constexpr int kLevelCol = 13;
// The four labels are 7 characters wide and start at column 19, so the values begin at 19 + 7 =
// 26.
constexpr int kKindRow = 6, kValueRow = 8, kActionRow = 10, kDemoteRow = 12, kExpiryValueCol = 26;

constexpr std::array<ScreenText, 9> kTexts{{
    {kCreditRow, 37, kLabelAttr, "Set only Credit Accounts :"},
    {kOverwriteRow, 37, kLabelAttr, "Overwrite existing Expiry:"},
    {3, 3, kBoxTextAttr, "Access"},
    {17, 12, kSettingValueAttr, "Exit"},
    {kKindRow, 19, kLabelAttr, "Expiry:"},
    {kValueRow, 19, kLabelAttr, "Value :"},
    {kActionRow, 19, kLabelAttr, "Action:"},
    {kDemoteRow, 19, kLabelAttr, "Demote:"},
    {5, kLegendCol, kHeadingAttr, " Allow Setting for Keyed User  "},
}};

// The values of the expiry, as wide as their longest text: a level name is 9.
constexpr std::array<std::string_view, 3> kKinds{"None    ", "Date    ", "Time    "};
// ActionOf gives the index into this table, as KindOf does for kKinds, so the order of the words
// must match their return values. The trailing blanks wipe a longer word left by an earlier draw,
// as when None replaces Demote.
constexpr std::array<std::string_view, 3> kActions{"None    ", "Demote  ", "HangUp  "};
// Eight blanks, the width the minutes are formatted to, so a value drawn before disappears when
// the kind becomes None.
constexpr std::string_view kNoValue = "        ";
constexpr std::string_view kNoDemote = "         ";

enum Tag {
    kTagAccess = 1,
    kTagExpiry,
    kTagCreditOnly,
    kTagOverwrite,
    kTagKeys,
    kTagProcess,
    kTagQuit,
};
// Access and Expiry say who gets what; Credit Only, Overwrite and Keys narrow the choice. Changing
// them touches only the configuration, and user records are written through Process alone.
constexpr std::array<BarItem, 7> kBar{{
    {"Access", 1, 'A', kTagAccess, true, "Access: the levels whose users get the expiry"},
    {"Expiry", 10, 'E', kTagExpiry, true, "Expiry: the expiry to give: date or minutes, action"},
    {"Credit Only", 19, 'C', kTagCreditOnly, false,
     "Credit Only: YES: only users with credit left"},
    {"Overwrite", 33, 'O', kTagOverwrite, false,
     "Overwrite: YES: also users who have an expiry already"},
    {"Keys", 45, 'K', kTagKeys, true, "Keys: Allow Setting for Keyed User, YES or NO per key"},
    {"Process", 53, 'P', kTagProcess, true, "Process: give the expiry to every user selected"},
    {"QUIT", 64, 'Q', kTagQuit, false, "QUIT: leave the screen"},
}};
constexpr std::array<console::KeyNote, 2> kHelpNotes{{
    {"Keyed User", "a user holding a key set to NO is left alone"},
    {"None", "an expiry of None: Process removes the users' expiry"},
}};

constexpr SettingsLayout kLayout{
    " GLOBAL EXPIRY SETTING - All Records                     ESC - Abort ",
    23,
    17,
    kLegendCol,
    kTexts,
    kBar,
    kTagQuit,
    kHelpNotes,
};

constexpr std::string_view kNoDate = "Set the expiry date first";

// Kind and action as the expiry editor reads them: Date before Time, HangUp
// before Demote.
int KindOf(std::uint8_t flags) {
    // The order of the tests decides when both bits are set: the result is 1, Date, and Process
    // then insists on a date even though minutes may be stored too.
    return (flags & kExpireByDate) ? 1 : (flags & kExpireByTime) ? 2 : 0;
}
int ActionOf(std::uint8_t flags) {
    // With both action bits set the result is 2, so DrawValues shows HangUp and leaves the demote
    // level blank.
    return (flags & kExpireHangUp) ? 2 : (flags & kExpireDemote) ? 1 : 0;
}

void DrawValues(EditorState& state) {
    console::Console& con = state.con;
    const ConfigRecord& c = state.config.record;
    con.Print(kCreditRow, kFilterValueCol, kSettingValueAttr, YesNoText(c.expiry_credit_only));
    con.Print(kOverwriteRow, kFilterValueCol, kSettingValueAttr, YesNoText(c.expiry_overwrite));
    DrawLevelColumn(con, c.expiry_levels, kLevelCol);
    const int kind = KindOf(c.expiry_flags);
    con.Print(kKindRow, kExpiryValueCol, colours::kField, kKinds[static_cast<std::size_t>(kind)]);
    // Starts as blanks and stays so for kind 0, where neither a date nor minutes apply.
    std::string value(kNoValue);
    if (kind == 1) {
        value = FormatDate(c.expiry_date, c.date_format);
    } else if (kind == 2) {
        char text[24];
        // Right-aligned to eight places: 90 minutes become six blanks and "90". The cast matches
        // the value to %ld whatever the field's integer type, and 24 bytes hold even the longest
        // 64-bit number with its sign and end mark.
        std::snprintf(text, sizeof text, "%8ld", static_cast<long>(c.expiry_minutes));
        value = text;
    }
    con.Print(kValueRow, kExpiryValueCol, colours::kField, value);
    const int action = ActionOf(c.expiry_flags);
    con.Print(kActionRow, kExpiryValueCol, colours::kField,
              kActions[static_cast<std::size_t>(action)]);
    // The stored demote level is looked up and shown only when the action is Demote; otherwise
    // nine blanks cover a name drawn earlier.
    con.Print(kDemoteRow, kExpiryValueCol, colours::kField,
              action == 1 ? LevelName(c.expiry_demote_level) : kNoDemote);
    DrawKeyMask(con, c.expiry_key_mask, kKeyGridCol);
}

// Stands between the bar and the scan to check the expiry first. Only a Date is checked; None is
// let through, since it is the way to remove the users' expiry.
void Process(EditorState& state) {
    const ConfigRecord& c = state.config.record;
    // An expiry by date without a date would expire every user at once.
    if (KindOf(c.expiry_flags) == 1 && c.expiry_date.date == 0) {
        // Leaves before ProcessFromScreen, so no question is asked and no record is read or
        // written; the sysop is back on the screen to set the date.
        ErrorBox(state, kNoDate);
        return;
    }
    ProcessFromScreen(state, kScanExpiry, kProcessQuestion);
}

void Act(EditorState& state, int tag) {
    ConfigRecord& c = state.config.record;
    switch (tag) {
        case kTagAccess:
            EditLevelGrid(state, c.expiry_levels, kLevelCol);
            break;
        case kTagExpiry:
            // The expiry editor gets the configuration record itself as the thing to edit. The
            // configuration is flagged as changed here, and only when the editor reports a change,
            // so leaving it without one sets no flag.
            if (EditExpiryOf(state, c)) state.config.config_changed = 1;
            break;
        case kTagCreditOnly:
            ToggleSetting(state, c.expiry_credit_only);
            break;
        case kTagOverwrite:
            ToggleSetting(state, c.expiry_overwrite);
            break;
        case kTagKeys:
            EditKeyYesNoGrid(state, c.expiry_key_mask, kKeyGridCol);
            break;
        case kTagProcess:
            Process(state);
            break;
        default:
            break;
    }
}

}  // namespace

// Only the drawing and the actions are this screen's own; the frame takes everything fixed from
// kLayout.
void GlobalExpiryScreen(EditorState& state) {
    RunSettingsScreen(
        state, kLayout, [&] { DrawValues(state); }, [&](int tag) { Act(state, tag); });
}
