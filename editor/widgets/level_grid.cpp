// The YES/NO column grids: one menu of byte-valued items with an Exit item,
// and the level grid that the global settings screens share, with the status
// line of a version 3 base's classes per level row.
#include "editor/widgets/level_grid.h"

#include <array>
#include <vector>

#include "console/menu.h"
#include "editor/shell/dialogs.h"
#include "editor/widgets/key_widgets.h"
#include "operations/scan_rules.h"
#include "userbase/record_layout.h"

namespace {

constexpr console::Attr kItemAttr = 0x07;
constexpr console::Attr kSelectionBar = 0x4F;
constexpr std::string_view kExitText = "Exit";

// The levels end on row 15, so one row stays free between them and Exit.
constexpr int kLevelExitRow = 17;

// The status line of the classes: the screen's last row, whole.
constexpr int kStatusRow = console::kScreenRows - 1;
constexpr console::Attr kStatusAttr = 0x70;
constexpr std::string_view kStatusSeparator = ": ";
constexpr std::string_view kNoClass = "no class";
// A row whose classes do not fit on the line names those that fit and then
// how many more there are: "..., +3 more".
constexpr std::string_view kClassSeparator = ", ";
constexpr std::string_view kMoreBefore = "+";
constexpr std::string_view kMoreAfter = " more";

// The key help of the grids.
constexpr std::string_view kHelpTitle = "YES/NO grid";
constexpr std::string_view kEnterHelp = "switch the value under the bar";
constexpr std::string_view kEscHelp = "abort: the values as they were";
constexpr std::string_view kExitHelp = "Exit: keep the values";
constexpr std::array<console::KeyNote, 1> kLevelNotes{{
    {"YES", "the users of that access level take part"},
}};

}  // namespace

std::string_view YesNoText(int value) {
    return value != 0 ? "YES" : " NO";
}

void DrawLevelColumn(console::Console& con, std::span<const std::uint8_t, kAccessLevelCount> levels,
                     int column) {
    for (int i = 0; i < kAccessLevelCount; ++i)
        con.Print(kFirstLevelRow + i, column, kItemAttr,
                  YesNoText(levels[static_cast<std::size_t>(i)]));
}

std::string LevelRowClassesText(const AccessClasses& classes, int row, std::size_t width) {
    // The Exit item's tag, 12 in the level grid, also arrives here through LevelRowStatus::Show
    // and gives an empty text.
    if (row < 0 || row >= kAccessLevelCount) return {};
    std::string_view label = kAccessTable[static_cast<std::size_t>(row)].label;
    // Cuts the blanks that pad the label. For a label of blanks alone find_last_not_of gives npos,
    // and npos + 1 wraps to 0, which leaves it empty.
    label = label.substr(0, label.find_last_not_of(' ') + 1);
    const std::string head = std::string(label) + std::string(kStatusSeparator);
    // Held in a local because `covered` below is a reference into it.
    const auto rows = classes.ClassesByRow();
    const auto& covered = rows[static_cast<std::size_t>(row)];
    if (covered.empty()) return head + std::string(kNoClass);
    // The line with the first `shown` classes, the rest counted.
    const auto line = [&](std::size_t shown) {
        std::string text = head;
        for (std::size_t i = 0; i < shown; ++i) {
            if (i > 0) text += kClassSeparator;
            text += covered[i]->name + " (" + std::to_string(covered[i]->level) + ")";
        }
        // With three classes and one shown this gives "Normal: Normal (30), +2 more"; with none
        // shown the separator is left out and the count follows the label directly.
        if (shown < covered.size()) {
            if (shown > 0) text += kClassSeparator;
            text += std::string(kMoreBefore) + std::to_string(covered.size() - shown) +
                    std::string(kMoreAfter);
        }
        return text;
    };
    // Starts with every class and drops one from the end until the line fits. The line is built
    // anew each time, since the count of the rest takes room too and appears only once a class is
    // dropped.
    std::size_t shown = covered.size();
    std::string text = line(shown);
    while (shown > 0 && text.size() > width) text = line(--shown);
    return text;
}

LevelRowStatus::LevelRowStatus(EditorState& state)
    : state_(state),
      active_(LevelsAreClasses(LayoutForLength(state.files.slot(kUserSlot).record_length))) {
    if (!active_) return;
    // The cells are copied with their attributes before Show first writes to the row, so the
    // destructor can restore them exactly.
    const std::span<const console::Cell> cells = state_.con.screen().Row(kStatusRow);
    saved_.assign(cells.begin(), cells.end());
}

// Runs at the end of the object's scope, so the object has to outlive the menu whose highlight
// calls Show.
LevelRowStatus::~LevelRowStatus() {
    if (!active_) return;
    for (int col = 0; col < console::kScreenCols; ++col)
        state_.con.screen().Put(kStatusRow, col, saved_[static_cast<std::size_t>(col)]);
}

void LevelRowStatus::Show(int row) {
    if (!active_) return;
    std::string text = LevelRowClassesText(state_.access_classes, row,
                                           static_cast<std::size_t>(console::kScreenCols));
    // Pads with blanks so that a shorter text wipes out a longer one before it, and so that the
    // loop below can index every column. An empty text becomes a blank line in the status
    // attribute.
    text.resize(console::kScreenCols, ' ');
    for (int col = 0; col < console::kScreenCols; ++col)
        state_.con.screen().Put(
            kStatusRow, col,
            {static_cast<std::uint8_t>(text[static_cast<std::size_t>(col)]), kStatusAttr});
}

int EditYesNoItems(EditorState& state, std::span<const YesNoItem> items, int exit_row, int exit_col,
                   std::span<const console::KeyNote> notes,
                   const std::function<void(int tag)>& on_highlight) {
    // The handlers change the callers' bytes at once, so Esc needs this copy, kept in item order.
    std::vector<std::uint8_t> copy;
    copy.reserve(items.size());
    for (const YesNoItem& item : items) copy.push_back(*item.value);
    // The items use their index as tag, so their count is the first free number: 12 for twelve
    // items.
    const int exit_tag = static_cast<int>(items.size());

    int changes = 0;
    console::Menu menu;
    menu.BeginInActiveWindow();
    menu.Help(kHelpTitle, console::KeyHelp(notes));
    menu.DescribeKey(console::kEnter, kEnterHelp);
    menu.DescribeKey(console::kEsc, kEscHelp);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const YesNoItem& item = items[i];
        const int tag = static_cast<int>(i);
        // Tag and item are captured by value, as both belong to one pass of the loop. The copied
        // item still holds the pointer to the caller's byte, so the toggle reaches it.
        menu.Item(item.row, item.col, YesNoText(*item.value), 0, tag, 0, [&, tag, item] {
            *item.value = static_cast<std::uint8_t>(ToggledYesNo(*item.value));
            ++changes;
            Tone(state, kSettingToneHz, kSettingToneMs);
            menu.SetItemText(tag, YesNoText(*item.value));
        });
    }
    menu.Item(exit_row, exit_col, kExitText, '\n', exit_tag);
    menu.ItemHelp(kExitHelp);
    // An empty function, the default argument, is not registered, so the menu has nothing to call
    // for it.
    if (on_highlight) menu.OnHighlight(on_highlight);
    menu.End(0, console::kMenuTypeList, 0, 0, kItemAttr, kItemAttr, kItemAttr, kSelectionBar);
    GetOrExit(state, menu);

    // Exit ends the menu with kChosen. Esc does not, and every byte is then written back from the
    // copy, whatever was toggled.
    const bool kept = menu.LastEnd() == console::MenuEnd::kChosen;
    if (!kept) {
        for (std::size_t i = 0; i < items.size(); ++i) *items[i].value = copy[i];
    }
    state.con.Print(exit_row, exit_col, kItemAttr, kExitText);
    // The count is of toggles: switching one item twice leaves its byte at 0 or 1 as before, yet
    // Exit still sets config_changed and returns 1.
    if (kept && changes > 0) {
        state.config.config_changed = 1;
        return 1;
    }
    return 0;
}

int EditLevelItems(EditorState& state, std::span<const YesNoItem> items, int exit_row, int exit_col,
                   std::span<const console::KeyNote> notes) {
    // Declared before the menu runs and destroyed after it returns, so the last row is saved first
    // and put back once the grid is left.
    LevelRowStatus status(state);
    // The tag serves directly as the row of the access table, which is why the levels must be the
    // first twelve items. A later item or Exit has a tag of 12 or more and blanks the line.
    return EditYesNoItems(state, items, exit_row, exit_col, notes,
                          [&status](int tag) { status.Show(tag); });
}

int EditLevelGrid(EditorState& state, std::span<std::uint8_t, kAccessLevelCount> levels,
                  int column) {
    std::array<YesNoItem, kAccessLevelCount> items{};
    for (int i = 0; i < kAccessLevelCount; ++i) {
        // Each item points into the caller's bytes, so the edit needs no copying back; the array
        // itself has to live just for this call.
        items[static_cast<std::size_t>(i)] = {kFirstLevelRow + i, column, &levels[i]};
    }
    return EditLevelItems(state, items, kLevelExitRow, column - 1, kLevelNotes);
}
