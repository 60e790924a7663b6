// F1 on the global settings screens and the profile screen, and in the
// grids, value columns, lists and windows they open: the help lists keys
// from the table that defines them, and closing it leaves the screen, the
// settings and the user file as they were.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "editor/maintenance/global_delete.h"
#include "editor/maintenance/profiles.h"
#include "global_fixture.h"
#include "support/key_help_check.h"

namespace globaltest {
namespace {

struct Place {
    const char* name;
    void (*screen)(EditorState&);
    std::vector<console::Key> enter;  // before F1
    std::vector<std::string> wanted;
    std::vector<console::Key> leave;  // after the help closed, Q leaves the screen
};

class MaintenanceKeyHelpTest : public GlobalTest {};

TEST_F(MaintenanceKeyHelpTest, EveryPlaceListsItsKeysAndChangesNothing) {
    const auto C = [](char c) { return console::KeyForChar(c); };
    const std::vector<Place> places = {
        {"delete bar",
         GlobalDeleteScreen,
         {},
         {"Keys: GLOBAL DELETE SETTING", "UnDelete", "leave the screen"},
         {}},
        {"level grid",
         GlobalDeleteScreen,
         {C('A')},
         {"Keys: YES/NO grid", "Ctrl+Enter", "Exit: keep the values",
          "switch the value under the bar"},
         {console::kEsc}},
        {"key grid",
         GlobalDeleteScreen,
         {C('K')},
         {"Keys: Key grid", "switch the key under the bar"},
         {console::kEsc}},
        {"value column",
         GlobalDeleteScreen,
         {C('C')},
         {"Keys: Values", "Ctrl+Y", "a digit first replaces a number"},
         {console::kEsc}},
        {"profile bar",
         UpgradeProfileScreen,
         {},
         {"Keys: Upgrade profiles", "F, Home", "first profile", "the keys it sets or clears"},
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
        {"profile keys", UpgradeProfileScreen, {C('K')}, {"Keys: Key grid"}, {console::kEsc}},
    };
    OpenBase({MakeUser("Sysop"), MakeUser("Ann Lee")});
    const auto bytes = FileBytes();
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        const ConfigRecord before = state.config.record;
        for (console::Key k : p.enter) Key(k);
        testsupport::QueueKeyHelpCheck(term, p.wanted);
        for (console::Key k : p.leave) Key(k);
        Key(C('Q'));
        p.screen(state);
        EXPECT_EQ(term.PendingKeys(), 0);
        EXPECT_EQ(con.WindowCount(), 0);
        EXPECT_EQ(std::memcmp(&state.config.record, &before, sizeof before), 0);
        EXPECT_EQ(state.config.config_changed, 0);
    }
    EXPECT_EQ(FileBytes(), bytes);
}

}  // namespace
}  // namespace globaltest
