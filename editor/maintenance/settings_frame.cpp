// The global settings screens' common frame and bar loop, and the value
// fields, toggles and scan prompt their actions share.
#include "editor/maintenance/settings_frame.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "console/form.h"
#include "console/menu.h"
#include "editor/maintenance/global_scan.h"
#include "editor/maintenance/scan_band.h"
#include "editor/shell/colours.h"
#include "editor/shell/dialogs.h"
#include "editor/shell/exits.h"
#include "editor/shell/formatting.h"
#include "editor/widgets/key_widgets.h"
#include "editor/widgets/level_grid.h"

namespace {

// --- Texts, positions and colours -------------------------------------------

constexpr console::Rect kWindow{1, 4, 23, 74};
constexpr console::Attr kBorderAttr = 0x74;
constexpr console::Attr kWindowAttr = 0x71;
// The inside of kWindow: columns 4 to 74 are 71 cells, less one border cell at each side. The
// separators and the blanked bar row use it, so it has to change with the window.
constexpr int kWidth = 69;

constexpr console::Attr kTitleAttr = 0x4F;
constexpr console::Attr kTitleHintAttr = 0x47;
constexpr std::string_view kAllRecords = "- All Records";
constexpr std::string_view kAbort = "- Abort";
constexpr int kAbortCol = 61;
constexpr int kLineRows[] = {1, 19};

constexpr int kBoxTop = 2, kBoxLeft = 1, kBoxBottom = 18;
constexpr console::Attr kBoxAttr = 0x1F;
constexpr int kLevelNameRow = 4, kLevelNameCol = 3;
constexpr console::Attr kLevelNameAttr = 0x17;

constexpr int kBarRow = 20;
constexpr console::Attr kBarAttr = 0x1F;
constexpr console::Attr kBarText = 0x17;
constexpr console::Attr kBarHot = 0x1F;
constexpr console::Attr kBarSelection = 0x4F;

// The key help: the title is the screen's own, up to its first " - ".
constexpr std::string_view kHelpTitleEnd = " - ";
constexpr std::string_view kEscHelp = "leave the screen";
constexpr std::string_view kValuesHelpTitle = "Values";

constexpr std::string_view kValueMask = "%%%%%";
constexpr long kValueLimit = 65535;

// The prompt and the scan's window sit in the middle of the screen.
constexpr console::Rect kPrompt{11, 27, 13, 53};
constexpr std::string_view kTooShort = "Not possible: user records too short";
constexpr std::string_view kStopped = "Scan stopped: user file not fully processed!";

// Right-aligned in five characters, so 7 becomes four blanks and the digit, and a short number
// printed over a longer one leaves no old digits behind.
std::string ValueText(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%5u", value);
    return text;
}

// The box is filled before the level names are printed inside it, or the fill would erase them;
// the screen's own texts come after both.
void DrawFrame(console::Console& con, const SettingsLayout& layout) {
    con.Print(0, 0, kTitleAttr, layout.title);
    con.Print(0, layout.all_records_col, kTitleHintAttr, kAllRecords);
    con.Print(0, kAbortCol, kTitleHintAttr, kAbort);
    for (int row : kLineRows) con.HorizontalLine(row, 0, kWidth, colours::kBorderType, kBorderAttr);
    DrawBox(con, kBoxTop, kBoxLeft, kBoxBottom, layout.level_box_right, colours::kBorderType,
            kBoxAttr);
    con.Fill(kBoxTop + 1, kBoxLeft + 1, kBoxBottom - 1, layout.level_box_right - 1, ' ', kBoxAttr);
    for (int i = 0; i < kAccessLevelCount; ++i) {
        con.Print(kLevelNameRow + i, kLevelNameCol, kLevelNameAttr,
                  kAccessTable[static_cast<std::size_t>(i)].label);
    }
    DrawKeyLegend(con, layout.legend_col);
    PrintTexts(con, layout.texts);
    con.Print(kBarRow, 0, kBarAttr, std::string(kWidth, ' '));
}

// The item of the running sub-step, shown without the selection bar.
void MarkBarItem(console::Console& con, const BarItem& item) {
    con.Print(kBarRow, item.col, kBarText, item.text);
    // The first match of the hot letter, case included, is recoloured; an item whose text lacks it
    // stays in the plain bar colour.
    const std::size_t hot = item.text.find(item.hot);
    if (hot != std::string_view::npos) {
        con.PrintChar(kBarRow, item.col + static_cast<int>(hot), kBarHot,
                      static_cast<std::uint8_t>(item.hot));
    }
}

}  // namespace

void RunSettingsScreen(EditorState& state, const SettingsLayout& layout,
                       const std::function<void()>& draw_values,
                       const std::function<void(int tag)>& act) {
    console::Console& con = state.con;
    if (!con.OpenWindow(kWindow.top, kWindow.left, kWindow.bottom, kWindow.right,
                        colours::kBorderType, kBorderAttr, kWindowAttr))
        return;
    con.HideCursor();
    DrawFrame(con, layout);

    console::Menu bar;
    bar.BeginInActiveWindow();
    // Without " - " in the title, find gives npos and the whole title is taken.
    std::string_view title = layout.title.substr(0, layout.title.find(kHelpTitleEnd));
    // For a title of blanks alone find_first_not_of gives npos; min turns that into the length, so
    // the title becomes empty instead of remove_prefix running past its end.
    title.remove_prefix(std::min(title.find_first_not_of(' '), title.size()));
    bar.Help(title, console::KeyHelp(layout.help_notes));
    bar.DescribeKey(console::kEsc, kEscHelp);
    for (const BarItem& item : layout.bar) {
        bar.Item(kBarRow, item.col, item.text, item.hot, item.tag);
        if (!item.help.empty()) bar.ItemHelp(item.help);
    }
    bar.End(layout.quit_tag, console::kMenuTypeRow, 0, 0, kBarText, kBarHot, kBarText,
            kBarSelection);

    // The values are drawn again before each choice, so what the last action changed is on the
    // screen by then. A negative tag leaves like the quit item, without a call of act.
    for (;;) {
        draw_values();
        const int tag = GetOrExit(state, bar);
        if (tag < 0 || tag == layout.quit_tag) break;
        for (const BarItem& item : layout.bar) {
            if (item.tag == tag && item.marks) MarkBarItem(con, item);
        }
        act(tag);
        con.HideCursor();
    }
    con.CloseWindow();
}

void PrintValue(console::Console& con, int row, int col, unsigned value) {
    con.Print(row, col, kSettingValueAttr, ValueText(value));
}

void ToggleSetting(EditorState& state, std::int16_t& setting) {
    setting = static_cast<std::int16_t>(ToggledYesNo(setting));
    Tone(state, kSettingToneHz, kSettingToneMs);
    state.config.config_changed = 1;
}

// The form edits texts, not the values themselves: the numbers are parsed back only after a
// finished form, which is how Esc leaves the values as they were.
int EditValueFields(EditorState& state, std::span<ValueField> fields) {
    std::vector<std::string> texts;
    texts.reserve(fields.size());  // the form keeps pointers to the texts
    console::Form form(colours::kField, colours::kEditing);
    form.Help(kValuesHelpTitle);
    for (const ValueField& f : fields) {
        texts.push_back(ValueText(f.value));
        form.Field(f.row, f.col, texts.back(), kValueMask, console::kFieldUpdate);
    }
    // On a version 3 base the classes of the level row being typed in; a
    // field off the level rows (All Levels) blanks the line.
    LevelRowStatus status(state);
    // The callback holds status and fields by reference; both stay alive until Read returns.
    form.OnFieldFocus([&](int field) {
        status.Show(fields[static_cast<std::size_t>(field)].row - kFirstLevelRow);
    });
    const int result = form.Read(state.con);
    state.con.HideCursor();
    // A form error ends the program, while any other result but done counts as leaving without a
    // change.
    if (result == console::kFormError) FatalExit(state, 1);
    if (result != console::kFormDone) return 0;
    Tone(state, kSettingToneHz, kSettingToneMs);
    // Set even when the numbers typed equal the old ones.
    state.config.config_changed = 1;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        long n = ReadNumber(texts[i]);
        // Without the limit the cast would wrap: 70000 would be stored as 4464 (70000 - 65536)
        // rather than 65535.
        if (n > kValueLimit) n = kValueLimit;
        fields[i].value = static_cast<std::uint16_t>(n);
    }
    return 1;
}

// Works on copies: each ValueField takes one level's value, and the copies go back into the span
// only when the form was finished.
int EditLevelValues(EditorState& state, std::span<std::uint16_t, kAccessLevelCount> values,
                    int col) {
    std::array<ValueField, kAccessLevelCount> fields{};
    for (int i = 0; i < kAccessLevelCount; ++i) {
        fields[static_cast<std::size_t>(i)] = {kLevelNameRow + i, col,
                                               values[static_cast<std::size_t>(i)]};
    }
    if (!EditValueFields(state, fields)) return 0;
    for (int i = 0; i < kAccessLevelCount; ++i) {
        values[static_cast<std::size_t>(i)] = fields[static_cast<std::size_t>(i)].value;
    }
    return 1;
}

int ProcessFromScreen(EditorState& state, int mode, std::string_view question,
                      const CountText& count_text, const CountText& preview_text) {
    // Tested first, so that neither the preview nor the question runs for a mode the records are
    // too short for.
    if (!ScanModeFits(state, mode)) {
        ErrorBox(state, kTooShort);
        return 0;
    }
    // The band is an argument, so the preview is done before the question appears; its count can
    // differ from the scan's when the file changes while the question waits.
    if (!AskYesNoWithBand(state, question, kPrompt, ScanPreviewBand(state, mode, preview_text)))
        return 0;
    int changed = 0;
    ScanOutcome outcome;
    const int completed = GlobalScan(state, mode, &changed, &outcome, ScanBackup::kAlways);
    // Nothing changed (no copy, or the base in use), and the refusal said so.
    if (outcome.no_backup || outcome.busy) return 0;
    if (completed)
        Tone(state, kDoneToneHz, kDoneToneMs);
    else
        ErrorBox(state, kStopped);
    ShowCount(state, CountLine(changed, count_text));
    // Set after a stopped scan too, since it may have changed records before it stopped.
    state.main_loop_code = kLoopGlobalDone;
    return completed;
}

// Each text is three characters wide, so a redraw covers the one before. With tri_state, a byte
// that is neither kKeyClear nor kKeySet shows as " - ", whatever its value.
void DrawKeyMask(console::Console& con, std::span<const std::uint8_t, kKeyCount> mask, int column,
                 bool tri_state) {
    for (int bit = 0; bit < kKeyCount; ++bit) {
        const std::uint8_t value = mask[static_cast<std::size_t>(bit)];
        const std::string_view text = !tri_state           ? YesNoText(value)
                                      : value == kKeyClear ? "OFF"
                                      : value == kKeySet   ? " ON"
                                                           : " - ";
        con.Print(KeyLegendRow(bit), column + KeyLegendOffset(bit), kSettingValueAttr, text);
    }
}
