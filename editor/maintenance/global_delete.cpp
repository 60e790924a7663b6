// The GLOBAL DELETE SETTING screen: its texts and bar, the level column with
// All Levels, the days and calls columns, the key protections, the two
// allowances and the Delete and UnDelete scans.
#include "editor/maintenance/global_delete.h"

#include <array>

#include "editor/maintenance/global_scan.h"
#include "editor/maintenance/settings_frame.h"
#include "editor/widgets/key_widgets.h"
#include "editor/widgets/level_grid.h"

namespace {

// --- Texts, positions and colours -------------------------------------------

constexpr console::Attr kLabelAttr = 0x71;
constexpr console::Attr kBoxTextAttr = 0x1F;
constexpr console::Attr kLevelTextAttr = 0x17;
constexpr console::Attr kHeadingAttr = 0x3B;

constexpr int kLegendCol = 36;
constexpr int kKeyGridCol = 43;

// Both allowance labels take 26 characters from column 37, so their values start at column 63.
constexpr int kExpiryRow = 2, kCreditRow = 3, kAllowValueCol = 63;
// Drawing and editing share these columns, so an edit field opens over the number drawn there. The
// All Levels row reuses the level and days columns and has no calls value.
constexpr int kLevelCol = 14, kDaysCol = 20, kCallsCol = 27;
constexpr int kAllLevelsRow = 17, kExitCol = 28;

constexpr std::array<ScreenText, 6> kTexts{{
    {kExpiryRow, 37, kLabelAttr, "Allow Expiry Set Deletion:"},
    {kCreditRow, 37, kLabelAttr, "Allow Credit Set Deletion:"},
    {3, 3, kBoxTextAttr, "Access           >Days  <Call"},
    {kAllLevelsRow, 3, kLevelTextAttr, "All Levels"},
    {kAllLevelsRow, kExitCol, kSettingValueAttr, "Exit"},
    {5, kLegendCol, kHeadingAttr, " Allow Deletion for Keyed User "},
}};

// The tags are the contract between kBar and Act: an item added to the bar needs a tag here and a
// case there, or choosing it falls into Act's default and does nothing.
enum Tag {
    kTagAccess = 1,
    kTagDays,
    kTagCalls,
    kTagKeys,
    kTagExpiry,
    kTagCredit,
    kTagDelete,
    kTagUnDelete,
    kTagQuit,
};
// No letter may serve two items: with C taken by Calls and D by Delete, CRedit answers to R and
// Set Days to S. The capitals in the text show the letter.
constexpr std::array<BarItem, 9> kBar{{
    {"Access", 1, 'A', kTagAccess, true,
     "Access: the levels whose users may be deleted, All Levels"},
    {"Set Days", 8, 'S', kTagDays, true,
     "Set Days: type >Days per level and the days of All Levels"},
    {"Calls", 17, 'C', kTagCalls, true, "Calls: type <Call per level"},
    {"Keys", 24, 'K', kTagKeys, true, "Keys: Allow Deletion for Keyed User, YES or NO per key"},
    {"Expiry", 30, 'E', kTagExpiry, false,
     "Expiry: may users with an expiry (date or time) be deleted"},
    {"CRedit", 37, 'R', kTagCredit, false, "CRedit: may users with credit left be deleted"},
    {"Delete", 45, 'D', kTagDelete, true,
     "Delete: mark the users selected (never a permanent one)"},
    {"UnDelete", 53, 'U', kTagUnDelete, true,
     "UnDelete: clear every deletion mark, hand-set ones too"},
    {"QUIT", 64, 'Q', kTagQuit, false, "QUIT: leave the screen"},
}};
// What the columns and settings mean: a user of a YES level is marked when
// away more than >Days and either with fewer calls than <Call or, with All
// Levels, away more than its days.
constexpr std::array<console::KeyNote, 5> kHelpNotes{{
    {">Days", "marked only when away more days than this, and"},
    {"<Call", "with fewer calls than this (or as All Levels says)"},
    {"All Levels", "YES: away more than its days will do, whatever the calls"},
    {"Keyed User", "a user holding a key set to NO is never marked"},
    {"Marks", "stay until the next pack; UnDelete clears them at every level"},
}};
// These notes go to EditLevelItems and belong to the level column alone; kHelpNotes covers the
// whole screen.
constexpr std::array<console::KeyNote, 2> kLevelNotes{{
    {"YES", "users of that access level may be deleted"},
    {"All Levels", "YES: away more than its days, whatever the calls"},
}};

constexpr SettingsLayout kLayout{
    " GLOBAL DELETE SETTING - All Records                     ESC - Abort ",
    23,
    33,
    kLegendCol,
    kTexts,
    kBar,
    kTagQuit,
    kHelpNotes,
};

// The two scans share ProcessFromScreen, so each brings its own question and count texts; the
// wording is what tells marking from clearing.
constexpr std::string_view kDeleteQuestion = "Process Deletions?";
constexpr std::string_view kUnDeleteQuestion = "Clear Deletions?";

// Level rows and the All Levels row are drawn separately, because the latter is kept in fields of
// its own, delete_all_levels and delete_all_levels_days, not as a further array entry.
void DrawValues(EditorState& state) {
    console::Console& con = state.con;
    const ConfigRecord& c = state.config.record;
    con.Print(kExpiryRow, kAllowValueCol, kSettingValueAttr, YesNoText(c.delete_expiry_set));
    con.Print(kCreditRow, kAllowValueCol, kSettingValueAttr, YesNoText(c.delete_credit_set));
    for (int i = 0; i < kAccessLevelCount; ++i) {
        const auto e = static_cast<std::size_t>(i);
        PrintValue(con, kFirstLevelRow + i, kDaysCol, c.delete_days[e]);
        PrintValue(con, kFirstLevelRow + i, kCallsCol, c.delete_calls[e]);
    }
    // The fixed-extent span states in its type that the column has exactly kAccessLevelCount
    // bytes, and its const element keeps drawing from changing them.
    DrawLevelColumn(con, std::span<const std::uint8_t, kAccessLevelCount>(c.delete_levels),
                    kLevelCol);
    con.Print(kAllLevelsRow, kLevelCol, kSettingValueAttr, YesNoText(c.delete_all_levels));
    PrintValue(con, kAllLevelsRow, kDaysCol, c.delete_all_levels_days);
    DrawKeyMask(con, c.delete_key_mask, kKeyGridCol);
}

// Set Days: the twelve ">Days" values and the All Levels days.
void EditDays(EditorState& state) {
    ConfigRecord& c = state.config.record;
    // One field more than there are levels: with twelve levels, entries 0 to 11 are the levels and
    // entry 12, the back, is All Levels. The edit runs on these copies, not on the record.
    std::array<ValueField, kAccessLevelCount + 1> fields{};
    for (int i = 0; i < kAccessLevelCount; ++i) {
        fields[static_cast<std::size_t>(i)] = {kFirstLevelRow + i, kDaysCol,
                                               c.delete_days[static_cast<std::size_t>(i)]};
    }
    fields.back() = {kAllLevelsRow, kDaysCol, c.delete_all_levels_days};
    // When the edit is not kept, the record has not been touched yet, so there is nothing to put
    // back.
    if (!EditValueFields(state, fields)) return;
    // The copy back must follow the order in which the fields were filled, or a level would get
    // another level's days.
    for (int i = 0; i < kAccessLevelCount; ++i) {
        c.delete_days[static_cast<std::size_t>(i)] = fields[static_cast<std::size_t>(i)].value;
    }
    c.delete_all_levels_days = fields.back().value;
}

void Act(EditorState& state, int tag) {
    ConfigRecord& c = state.config.record;
    switch (tag) {
        case kTagAccess:
            // The returned 1 or 0 is not needed here, since the editor works on the record's own
            // bytes.
            EditDeleteLevels(state);
            break;
        case kTagDays:
            EditDays(state);
            break;
        case kTagCalls:
            EditLevelValues(state, c.delete_calls, kCallsCol);
            break;
        case kTagKeys:
            EditKeyYesNoGrid(state, c.delete_key_mask, kKeyGridCol);
            break;
        case kTagExpiry:
            ToggleSetting(state, c.delete_expiry_set);
            break;
        case kTagCredit:
            ToggleSetting(state, c.delete_credit_set);
            break;
        case kTagDelete:
            // Of the two count texts, the first is for the message after the scan and the second
            // for the number previewed in the question before it.
            ProcessFromScreen(state, kScanMarkDeletions, kDeleteQuestion, kMarkedForDeletion,
                              kUsersWillBeMarked);
            break;
        case kTagUnDelete:
            ProcessFromScreen(state, kScanClearDeletions, kUnDeleteQuestion, kMarksCleared,
                              kMarksWillBeCleared);
            break;
        default:
            break;
    }
}

}  // namespace

// Unlike EditDays, this gives the item editor pointers into the record, so YES and NO change the
// live bytes, and the undo on Esc has to come from EditLevelItems. The record must stay where it
// is until that call returns.
int EditDeleteLevels(EditorState& state) {
    ConfigRecord& c = state.config.record;
    std::array<YesNoItem, kAccessLevelCount + 1> items{};
    for (int i = 0; i < kAccessLevelCount; ++i) {
        items[static_cast<std::size_t>(i)] = {kFirstLevelRow + i, kLevelCol,
                                              &c.delete_levels[static_cast<std::size_t>(i)]};
    }
    // All Levels is the last item, below the levels on the screen as well as in the array.
    items.back() = {kAllLevelsRow, kLevelCol, &c.delete_all_levels};
    // Exit is on the All Levels row itself, at column 28, where kTexts prints the word; moving one
    // means moving the other, which the shared constants take care of.
    return EditLevelItems(state, items, kAllLevelsRow, kExitCol, kLevelNotes);
}

void GlobalDeleteScreen(EditorState& state) {
    RunSettingsScreen(
        state, kLayout, [&] { DrawValues(state); }, [&](int tag) { Act(state, tag); });
}
