// The main menu's tree: positions, texts, hot characters, tags and colours in
// the tables below, and the toggles that relabel their items in place.
#include "editor/shell/main_menu.h"

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "editor/shell/colours.h"
#include "editor/shell/config.h"
#include "editor/shell/dialogs.h"
#include "editor/shell/exits.h"
#include "editor/shell/index_order_names.h"
#include "editor/shell/startup.h"

namespace {

using console::Attr;

// ---- Layout ------------------------------------------------------------------

constexpr console::Rect kBarWindow{2, 4, 4, 74};
// Border and interior go into the bar's Begin call and the other three into its End call. The
// pull-downs don't read this struct; they take the shared menu colours whichever set the bar uses.
struct BarColours {
    Attr border, interior, text, hot, unavailable;
};
constexpr BarColours kBarNormal{0x71, 0x17, 0x17, 0x1F, 0x10};
constexpr BarColours kBarAlternate{colours::kMenuBorder, colours::kMenu, colours::kMenu,
                                   colours::kMenuHot, colours::kMenuUnavailable};

// These values switch the building in Build and BuildPullDown, and kQuitTag is also what MainMenu
// compares with the tag that Get returns. Entry tags run from 31 upwards, so an entry can't be
// mistaken for a bar item; a new tag must stay unique across all the tables.
enum BarTag {
    kFileTag = 1,
    kAboutTag = 2,
    kStatsTag = 3,
    kGlobalTag = 4,
    kConfigTag = 5,
    kIndexTag = 6,
    kQuitTag = 7
};

// Each column is set by hand: the previous column plus the text length plus a gap of three blanks,
// as in 8 + 5 + 3 = 16 for Statistics. The gap before QUIT is five. Lengthening a text means
// moving the columns after it.
struct BarEntry {
    int col;
    std::string_view text;
    char hot;
    int tag;
    std::string_view help;  // what the item does, for the key help (F1)
};
constexpr std::array<BarEntry, 7> kBar{{
    {1, "File", 'F', kFileTag, "append a record, pack the user file"},
    {8, "About", 'A', kAboutTag, "about this editor"},
    {16, "Statistics", 'S', kStatsTag, "figures over all users"},
    {29, "Global", 'G', kGlobalTag, "changes to many users at once"},
    {38, "Configuration", 'C', kConfigTag, "labels, profiles, settings"},
    {54, "Index", 'I', kIndexTag, "the order users are shown in"},
    {64, "QUIT", 'Q', kQuitTag, "leave the editor"},
}};
constexpr std::string_view kHelpTitle = "Main menu";
constexpr std::string_view kBarEscHelp = "back to the screen";
// Starts with a blank because ToggleEntry appends it directly to the setting's name.
constexpr std::string_view kToggleHelp = " on or off";
constexpr std::string_view kDirectionHelp = "normal or reverse order";

// Rows count from 0 inside the window's border. An entry with empty help gets no ItemHelp call at
// all.
struct PullDownEntry {
    int row;
    std::string_view text;
    char hot;
    int tag;
    bool closes;                 // every open menu closes after the action
    std::string_view help = {};  // what the entry does, for the key help (F1)
};

constexpr console::Rect kFileWindow{4, 4, 7, 24};
constexpr std::array<PullDownEntry, 2> kFileEntries{{
    {0, "Append New Record", 'A', 31, true, "add a new user at the end of the file"},
    {1, "Pack User File", 'P', 32, true,
     "remove the users marked deleted; permanent ones are kept"},
}};

constexpr console::Rect kStatsWindow{4, 19, 11, 39};
constexpr std::array<PullDownEntry, 6> kStatsEntries{{
    {0, "Global Statistics", 'S', 91, false},
    {1, "Call Percentages", 'P', 92, false},
    {2, "Best Ten Users", 'B', 93, false},
    {3, "Top Ten Callers", 'C', 94, false},
    {4, "Top Ten Uploaders", 'U', 95, false},
    {5, "Top Ten Dnloaders", 'D', 96, false},
}};

constexpr console::Rect kGlobalWindow{4, 32, 9, 48};
constexpr std::array<PullDownEntry, 4> kGlobalEntries{{
    {0, "Global Delete", 'G', 60, false},
    {1, "Global Expiry", 'E', 61, false},
    {2, "Key Setting", 'K', 62, false},
    {3, "Credit/Debit", 'C', 63, false},
}};

constexpr console::Rect kConfigWindow{4, 41, 21, 60};
// The window spans rows 4 to 21, which leaves 16 inside the border: entries on 0 to 7, a line on
// 8, toggles on 9 to 13, a line on 14 and Save Changes on 15. Adding an entry means shifting these
// rows and the window's bottom together.
constexpr std::array<int, 2> kConfigSeparatorRows{8, 14};
constexpr int kConfigSeparatorLength = 18;
constexpr std::array<PullDownEntry, 7> kConfigEntries{{
    {0, "UpGrade Profile", 'G', 41, false},
    {1, "Access Labels", 'A', 42, false},
    {2, "Key Labels", 'K', 43, false},
    {3, "Language Labels", 'L', 44, false},
    {4, "Comp. Labels", 'C', 45, false},
    {5, "Mouse Speed", 'M', 46, false},
    {6, "Date Format", 'F', 47, false},
}};
constexpr PullDownEntry kBackupCopies{7, "Backup Copies", 'B', 54, false};
constexpr PullDownEntry kSaveChanges{15, "Save Changes", 'S', 53, true};

// The five setting toggles: their texts for on and off.
struct Toggle {
    int row;
    std::string_view on, off;
    char hot;
    int tag;
    // A pointer to member, so that one action in ToggleEntry can read and write whichever setting
    // the row names.
    std::int16_t ConfigRecord::*setting;
    int loop_code;  // what the screen must redraw, 0 for nothing
};
// Both texts of a toggle are 16 characters long, so the new one covers the old one completely when
// the item is relabelled in place.
constexpr std::array<Toggle, 5> kToggles{{
    {9, "Use Sound     ON", "Use Sound    OFF", 'U', 48, &ConfigRecord::use_sound, 0},
    {10, "Hide PassWrd  ON", "Hide PassWrd OFF", 'H', 49, &ConfigRecord::hide_password,
     kLoopPasswordToggled},
    {11, "Pack Save     ON", "Pack Save    OFF", 'P', 50, &ConfigRecord::pack_save, 0},
    {12, "Custom Renum  ON", "Custom Renum OFF", 'R', 51, &ConfigRecord::custom_renum, 0},
    {13, "Descriptions  ON", "Descriptions OFF", 'D', 52, &ConfigRecord::descriptions,
     kLoopDescriptionsToggled},
}};

// Thirteen rows lie inside the border: the direction on 0, the separator on 1 and eleven orders on
// 2 to 12. The debug bottom adds the one row that the twelfth order needs.
constexpr console::Rect kIndexWindow{4, 57, 18, 70};
constexpr int kIndexDebugBottom = 19;
constexpr int kIndexSeparatorRow = 1;
constexpr int kIndexSeparatorLength = 13;
constexpr int kDirectionTag = 70;
constexpr std::string_view kNormalText = "Normal ";
constexpr std::string_view kReverseText = "Reverse";
// Order n has tag 71 + n and row 2 + n, so Telephone, order 10, has tag 81 and row 12.
constexpr int kFirstOrderTag = 71;
constexpr int kFirstOrderRow = 2;
constexpr int kLastReadOrder = 11;  // offered only with -D

constexpr int kAboutOffset = 3;
constexpr long kAboutWaitTicks = 360;

// ---- Building ------------------------------------------------------------------

// Pull-downs: border and interior in the menu colours, text one column in and
// a selection bar as wide as the window.
int InteriorWidth(const console::Rect& r) {
    // Leaves out both border columns: the File window gives 24 - 4 - 1 = 19.
    return r.right - r.left - 1;
}

// Fills a menu whose actions capture this builder and reach the state and the menu through its
// references. It owns neither, so builder, state and menu must all exist for as long as an action
// can run.
class MenuBuilder {
  public:
    MenuBuilder(EditorState& state, console::Menu& menu) : state_(state), menu_(menu) {}

    // Describes the bar as one Begin and End pair, with each pull-down's own pair nested directly
    // after the item it belongs to.
    void Build() {
        const BarColours& bar = state_.options.alternate_colours ? kBarAlternate : kBarNormal;
        menu_.Begin(kBarWindow.top, kBarWindow.left, kBarWindow.bottom, kBarWindow.right,
                    colours::kBorderType, bar.border, bar.interior, HideCursor());
        menu_.Help(kHelpTitle);
        menu_.DescribeKey(console::kEsc, kBarEscHelp);
        for (const BarEntry& e : kBar) {
            switch (e.tag) {
                case kAboutTag:
                    menu_.Item(0, e.col, e.text, e.hot, e.tag, 0, [this] { About(); });
                    menu_.ItemHelp(e.help);
                    break;
                case kQuitTag:
                    // QUIT has neither an action nor a pull-down; its effect comes from MainMenu,
                    // which recognises the returned tag.
                    menu_.Item(0, e.col, e.text, e.hot, e.tag);
                    menu_.ItemHelp(e.help);
                    break;
                default:
                    menu_.Item(0, e.col, e.text, e.hot, e.tag, console::kItemHasPullDown);
                    // ItemHelp names no item, so it is called before BuildPullDown starts another
                    // menu and adds items of its own.
                    menu_.ItemHelp(e.help);
                    BuildPullDown(e.tag);
                    break;
            }
        }
        menu_.End(kQuitTag, console::kMenuTypeBar, 0, 0, bar.text, bar.hot, bar.unavailable,
                  colours::kMenuBar);
    }

  private:
    console::Menu::Action HideCursor() {
        return [this] { state_.con.HideCursor(); };
    }
    console::Menu::Action WithSeparators(std::span<const int> rows, int length) {
        // The span is copied but the row numbers it points to are not, so callers must pass an
        // array that outlives the menu, such as a static one.
        return [this, rows, length] {
            state_.con.HideCursor();
            for (int row : rows)
                state_.con.HorizontalLine(row, 0, length, colours::kBorderType,
                                          colours::kMenuBorder);
        };
    }

    // An operation of the table, run only when main plugged one in.
    console::Menu::Action Run(const Operation& op) {
        // Holds a reference to the operation, not a copy, and tests it when the item is chosen. An
        // empty operation makes the choice do nothing. The argument must be a member of the
        // state's actions, never a temporary.
        return [this, &op] {
            if (op) op(state_);
        };
    }

    // A pull-down of the bar item with the tag; its key help is titled with
    // the item's text.
    void BeginPullDown(int tag, const console::Rect& r, console::Menu::Action on_open) {
        menu_.Begin(r.top, r.left, r.bottom, r.right, colours::kBorderType, colours::kMenuBorder,
                    colours::kMenu, std::move(on_open));
        // Finds the title by tag, giving for example "Main menu, File". A tag that is not in kBar
        // would leave the pull-down without a title.
        for (const BarEntry& e : kBar) {
            if (e.tag == tag) menu_.Help(std::string(kHelpTitle) + ", " + std::string(e.text));
        }
    }
    void EndPullDown(const console::Rect& r, int first_tag) {
        menu_.End(first_tag, console::kMenuTypePullDown, InteriorWidth(r), 1, colours::kMenu,
                  colours::kMenuHot, colours::kMenuUnavailable, colours::kMenuBar);
    }
    void Entry(const PullDownEntry& e, console::Menu::Action action) {
        menu_.Item(e.row, 0, e.text, e.hot, e.tag, e.closes ? console::kItemClosesAll : 0,
                   std::move(action));
        if (!e.help.empty()) menu_.ItemHelp(e.help);
    }
    // Pairs entries and operations by position, so the list of operations must follow the table's
    // order. N comes from the table: a longer list does not compile, but a shorter one does and
    // leaves null pointers that the loop would dereference.
    template <std::size_t N>
    void Entries(const std::array<PullDownEntry, N>& entries,
                 const std::array<const Operation*, N>& ops) {
        for (std::size_t i = 0; i < N; ++i) Entry(entries[i], Run(*ops[i]));
    }

    void BuildPullDown(int tag) {
        MainMenuActions& a = state_.menu_actions;
        switch (tag) {
            case kFileTag:
                BeginPullDown(tag, kFileWindow, HideCursor());
                Entries(kFileEntries, {&a.append_new_record, &a.pack_user_file});
                EndPullDown(kFileWindow, kFileEntries[0].tag);
                break;
            case kStatsTag:
                BeginPullDown(tag, kStatsWindow, HideCursor());
                Entry(kStatsEntries[0], Run(a.global_statistics));
                Entry(kStatsEntries[1], Run(a.call_percentages));
                Entry(kStatsEntries[2], Run(a.best_ten_users));
                // The three top-ten entries share one operation that also takes a list number, so
                // Run does not fit them. List 1, for example, is kStatsEntries[4], the uploaders.
                for (int list = 0; list < 3; ++list) {
                    Entry(kStatsEntries[static_cast<std::size_t>(3 + list)], [this, list] {
                        if (state_.menu_actions.top_ten) state_.menu_actions.top_ten(state_, list);
                    });
                }
                EndPullDown(kStatsWindow, kStatsEntries[0].tag);
                break;
            case kGlobalTag:
                BeginPullDown(tag, kGlobalWindow, HideCursor());
                Entries(kGlobalEntries,
                        {&a.global_delete, &a.global_expiry, &a.key_setting, &a.credit_debit});
                EndPullDown(kGlobalWindow, kGlobalEntries[0].tag);
                break;
            case kConfigTag:
                BeginPullDown(tag, kConfigWindow,
                              WithSeparators(kConfigSeparatorRows, kConfigSeparatorLength));
                Entries(kConfigEntries,
                        {&a.upgrade_profile, &a.access_labels, &a.key_labels, &a.language_labels,
                         &a.comp_labels, &a.mouse_speed, &a.date_format});
                Entry(kBackupCopies, Run(a.backup_copies));
                // The reference must bind to the table's own element, because the action made in
                // ToggleEntry keeps it after this loop has ended.
                for (const Toggle& t : kToggles) ToggleEntry(t);
                Entry(kSaveChanges, [this] { ConfigSaveChanges(state_); });
                EndPullDown(kConfigWindow, kConfigEntries[0].tag);
                break;
            case kIndexTag:
                BuildIndex();
                break;
        }
    }

    // The starting text comes from the setting as it stands when the menu is built; afterwards the
    // action keeps text and setting in step without a rebuild.
    void ToggleEntry(const Toggle& t) {
        const bool on = state_.config.record.*t.setting != 0;
        menu_.Item(t.row, 0, on ? t.on : t.off, t.hot, t.tag, 0, [this, &t] {
            std::int16_t& value = state_.config.record.*t.setting;
            // Only the low byte is switched: 0 becomes 1, and any other value, 1 or 5 alike,
            // becomes 0. The high byte is carried over unchanged.
            const int low = value & 0xFF;
            value = static_cast<std::int16_t>((value & ~0xFF) | (low == 0 ? 1 : 0));
            // Set at every switch, even one that puts the setting back to its earlier value.
            state_.config.config_changed = 1;
            menu_.SetItemText(t.tag, value != 0 ? t.on : t.off);
            // A toggle without a code leaves an earlier one standing: Hide PassWrd followed by Use
            // Sound still reports the password change. Of two toggles with codes, the last one
            // chosen wins.
            if (t.loop_code != 0) state_.main_loop_code = t.loop_code;
        });
        // The setting's name is the text up to its value.
        const std::string_view name = t.on.substr(0, t.on.find("  "));
        // The name ends at the first pair of blanks, so "Use Sound     ON" gives "Use Sound on or
        // off". It has to be cut from the text for on, since "Hide PassWrd OFF" has only a single
        // blank before its value.
        menu_.ItemHelp(std::string(name).append(kToggleHelp));
    }

    void BuildIndex() {
        const bool debug = state_.options.lastread_debug != 0;
        console::Rect r = kIndexWindow;
        if (debug) r.bottom = kIndexDebugBottom;
        // Static because the action that draws the separator still reads it after this function
        // has returned.
        static constexpr std::array<int, 1> kSeparator{kIndexSeparatorRow};
        BeginPullDown(kIndexTag, r, WithSeparators(kSeparator, kIndexSeparatorLength));
        const bool reverse = state_.direction_switch != 0;
        menu_.Item(0, 0, reverse ? kReverseText : kNormalText, reverse ? 'R' : 'N', kDirectionTag,
                   0, [this] {
                       // Flips the switch and leaves the menu open, so an order can be picked
                       // next. The hot character changes along with the text, as N does not occur
                       // in "Reverse".
                       state_.direction_switch = state_.direction_switch ? 0 : 1;
                       const bool now = state_.direction_switch != 0;
                       menu_.SetItemText(kDirectionTag, now ? kReverseText : kNormalText);
                       menu_.SetItemHot(kDirectionTag, now ? 'R' : 'N');
                   });
        menu_.ItemHelp(kDirectionHelp);
        // The last-read order has index 11, which is also the number of orders before it. Without
        // the switch the loop therefore stops at order 10, and with it one order more is offered.
        const int orders = debug ? kLastReadOrder + 1 : kLastReadOrder;
        for (int n = 0; n < orders; ++n) {
            const IndexOrderName& o = kIndexOrderNames[static_cast<std::size_t>(n)];
            menu_.Item(kFirstOrderRow + n, 0, o.text, o.hot, kFirstOrderTag + n,
                       console::kItemClosesAll, [this, n] {
                           // Passes the zero-based order n, not the order_code, which is one
                           // higher.
                           if (state_.menu_actions.select_index_order)
                               state_.menu_actions.select_index_order(state_, n);
                       });
        }
        EndPullDown(r, kDirectionTag);
    }

    void About() {
        // A box that can't be shown ends the editor. Otherwise its window stays open through the
        // wait and is closed here, which uncovers the menu again.
        if (!AboutBox(state_, kAboutOffset)) FatalExit(state_, 1);
        WaitForKey(state_, kAboutWaitTicks);
        state_.con.CloseWindow();
    }

    EditorState& state_;
    console::Menu& menu_;
};

}  // namespace

int MainMenu(EditorState& state, console::MenuEnd* end) {
    // Cleared before the menu runs, so that a code found afterwards was set during this opening.
    state.main_loop_code = kLoopNothing;
    console::Menu menu;
    MenuBuilder builder(state, menu);  // its actions run while the menu runs
    builder.Build();
    const int tag = menu.Get(state.con);
    if (end != nullptr) *end = menu.LastEnd();
    // QUIT replaces any code a toggle has left. After Esc on the bar a toggle's code remains, so
    // the screen still learns what to redraw.
    if (tag == kQuitTag) state.main_loop_code = kLoopQuit;
    return tag;
}

int OpenMainMenu(EditorState& state) {
    console::MenuEnd end = console::MenuEnd::kChosen;
    const int tag = MainMenu(state, &end);
    // The tag is negative for Esc as well as for a failure; only the end value tells them apart,
    // and Esc simply returns to the screen.
    if (tag < 0 && end == console::MenuEnd::kError) FatalExit(state, 1);
    if (state.main_loop_code == kLoopQuit) ConfigOfferSave(state);
    // Read after ConfigOfferSave has run, so the caller gets the code as it stands then.
    return state.main_loop_code;
}
