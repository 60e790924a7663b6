// F1 on the global settings screens and the profile screen, and in the
// grids, value columns, lists and windows they open: the help lists keys
// from the table that defines them and says what each item and column
// means, uncut, and closing it leaves the screen, the settings and the user
// file as they were.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "editor/maintenance/global_credit.h"
#include "editor/maintenance/global_delete.h"
#include "editor/maintenance/global_expiry.h"
#include "editor/maintenance/global_keys.h"
#include "editor/maintenance/profiles.h"
#include "global_fixture.h"
#include "support/key_help_check.h"

namespace globaltest {
namespace {

// One row of the table below. The rows run one after another on the same editor state: enter opens
// the place, its help is checked against wanted, and leave closes what enter opened.
struct Place {
    // Shown in the trace of a failed check; the loop's lines are the same for every place, so
    // without it a failure would not tell which one broke.
    const char* name;
    // The call returns when the screen is left, so every key it is to read must be queued before
    // it. One function can serve several places: GlobalDeleteScreen is run for the delete bar, the
    // level grid, the key grid and the value column.
    void (*screen)(EditorState&);
    // Empty for the bars, whose help is asked for as soon as the screen is up. For the level grid
    // it is the one key A, which picks Access on the bar.
    std::vector<console::Key> enter;  // before F1
    std::vector<std::string> wanted;
    // Empty where enter is empty. Where enter opened a grid, column, list or window it is one Esc,
    // which must come before the Q: the Q is meant for the bar, not for the thing still open above
    // it.
    std::vector<console::Key> leave;  // after the help closed, Q leaves the screen
};

class MaintenanceKeyHelpTest : public GlobalTest {};

// Nothing is put back between places. A window left open or a raised config_changed would
// therefore fail the later places too, so the first place named in the output is the one to look
// at.
TEST_F(MaintenanceKeyHelpTest, EveryPlaceListsItsKeysAndChangesNothing) {
    // Used for the enter keys in the table and for the closing Q in the loop.
    const auto C = [](char c) { return console::KeyForChar(c); };
    // Each wanted text is one whole row of its help: shown uncut, the window
    // stays inside the screen.
    const std::vector<Place> places = {
        {"delete bar",
         GlobalDeleteScreen,
         {},
         {"Keys: GLOBAL DELETE SETTING", ">Days", "marked only when away more days than this, and",
          "<Call", "with fewer calls than this (or as All Levels says)",
          "YES: away more than its days will do, whatever the calls",
          "a user holding a key set to NO is never marked",
          "stay until the next pack; UnDelete clears them at every level",
          "Access: the levels whose users may be deleted, All Levels",
          "Set Days: type >Days per level and the days of All Levels",
          "Calls: type <Call per level", "Keys: Allow Deletion for Keyed User, YES or NO per key",
          "Expiry: may users with an expiry (date or time) be deleted",
          "CRedit: may users with credit left be deleted",
          "Delete: mark the users selected (never a permanent one)",
          "UnDelete: clear every deletion mark, hand-set ones too", "QUIT: leave the screen"},
         {}},
        {"level grid",
         GlobalDeleteScreen,
         {C('A')},
         {"Keys: YES/NO grid", "Ctrl+Enter (Ctrl+J, F10)", "Exit: keep the values",
          "switch the value under the bar", "users of that access level may be deleted",
          "YES: away more than its days, whatever the calls"},
         {console::kEsc}},
        {"key grid",
         GlobalDeleteScreen,
         {C('K')},
         {"Keys: Key grid", "switch the key under the bar", "a user holding that key is left out",
          "Ctrl+Enter (Ctrl+J, F10)"},
         {console::kEsc}},
        {"value column",
         GlobalDeleteScreen,
         {C('C')},
         {"Keys: Values", "Ctrl+Y", "a digit first replaces a number",
          "Ctrl+Enter (Ctrl+J, F10)  end and keep what was typed"},
         {console::kEsc}},
        {"expiry bar",
         GlobalExpiryScreen,
         {},
         {"Keys: GLOBAL EXPIRY SETTING", "a user holding a key set to NO is left alone",
          "an expiry of None: Process removes the users' expiry",
          "Access: the levels whose users get the expiry",
          "Expiry: the expiry to give: date or minutes, action",
          "Credit Only: YES: only users with credit left",
          "Overwrite: YES: also users who have an expiry already",
          "Keys: Allow Setting for Keyed User, YES or NO per key",
          "Process: give the expiry to every user selected"},
         {}},
        {"expiry levels",
         GlobalExpiryScreen,
         {C('A')},
         {"the users of that access level take part", "Exit: keep the values"},
         {console::kEsc}},
        {"key setting bar",
         GlobalKeyScreen,
         {},
         {"Keys: GLOBAL KEY SETTING", "at most one is YES: setting one turns the other off",
          "the keys a user holds never leave the user out here",
          "Access: the levels whose users' keys are set",
          "Expiry Set Only: YES: only users with an expiry by date or time",
          "Credit Set Only: YES: only users with credit left",
          "Keys: the mask: per key - leave, OFF clear, ON set",
          "Process: apply the mask to every user selected"},
         {}},
        {"key setting mask",
         GlobalKeyScreen,
         {C('K')},
         {"-, OFF, ON", "leave the user's key, clear it, set it", "Exit: keep the keys"},
         {console::kEsc}},
        {"credit bar",
         GlobalCreditScreen,
         {},
         {"Keys: GLOBAL CREDIT/DEBIT SETTING", "replace the user's value; nothing is added",
          "a user holding a key set to NO is left alone",
          "Cdt Access: the levels whose users' credit is set",
          "Credit: type the credit each level is set to",
          "DBt Access: the levels whose users' debit is set",
          "Debit: type the debit each level is set to",
          "Expiry: YES: only users with an expiry by date or time",
          "Keys: Allow Setting for Keyed User, YES or NO per key",
          "Process: set the credit and debit of the users selected"},
         {}},
        {"profile bar",
         UpgradeProfileScreen,
         {},
         {"Keys: Upgrade profiles", "F, Home", "first profile",
          "what Upgd on the edit screen gives one user at a time",
          "the access level it gives (None: the level stays)",
          "type the title shown when a profile is chosen",
          "YES: it gives the Credit, replacing the user's",
          "YES: it gives the Expiry, replacing the user's",
          "the expiry: a date, months from the upgrade, minutes",
          "the keys it sets or clears: - leave, OFF clear, ON set"},
         {}},
        {"profile title", UpgradeProfileScreen, {C('T')}, {"Keys: Profile title"}, {console::kEsc}},
        {"profile level",
         UpgradeProfileScreen,
         {C('A')},
         {"Keys: Access level of the profile", "None"},
         {console::kEsc}},
        {"profile expiry",
         UpgradeProfileScreen,
         {C('E')},
         {"Keys: Expiry", "months from the upgrade's day"},
         {console::kEsc}},
        {"profile keys",
         UpgradeProfileScreen,
         {C('K')},
         {"Keys: Key grid", "leave the user's key, clear it, set it"},
         {console::kEsc}},
    };
    // One base serves all the places, as none of them may change it.
    OpenBase({MakeUser("Sysop"), MakeUser("Ann Lee")});
    // Taken after the base is opened, so that only what the screens do can make a difference.
    const auto bytes = FileBytes();
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        // Copied anew for each place, so a changed setting is reported for the place that changed
        // it and not again for those after it.
        const ConfigRecord before = state.config.record;
        // From here to the Q the script is only being queued; nothing reads it until the screen
        // runs. The level grid's script is A, the help check, Esc, Q, and the order of these
        // statements is the order in which the screen meets them.
        for (console::Key k : p.enter) Key(k);
        testsupport::QueueKeyHelpCheck(term, p.wanted);
        for (console::Key k : p.leave) Key(k);
        Key(C('Q'));
        // Runs the whole script in one call and comes back once Q has left the screen.
        p.screen(state);
        // Keys left over mean that the screen ended before its script did, for instance because
        // Esc closed more than the grid.
        EXPECT_EQ(term.PendingKeys(), 0);
        EXPECT_EQ(con.WindowCount(), 0);
        // Compares the whole record, so a change to a setting that this screen does not even show
        // is caught as well.
        EXPECT_EQ(std::memcmp(&state.config.record, &before, sizeof before), 0);
        // The flag is checked apart from the bytes: a screen could raise it without altering any
        // setting.
        EXPECT_EQ(state.config.config_changed, 0);
    }
    // Compared once, after all the places, so a difference here does not tell which place wrote to
    // the file.
    EXPECT_EQ(FileBytes(), bytes);
}

}  // namespace
}  // namespace globaltest
