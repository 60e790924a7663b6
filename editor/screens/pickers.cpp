// The six field pickers: each opens a small list near its field on the edit
// screen, starts on the current value, and stores, redraws and writes back a
// different choice. On a version 3 base the access list is the board's classes.
#include "editor/screens/pickers.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/menu.h"
#include "editor/screens/edit_window.h"
#include "editor/screens/record_commit.h"
#include "editor/shell/colours.h"
#include "editor/shell/formatting.h"
#include "editor/widgets/key_widgets.h"
#include "operations/scan_rules.h"

namespace {

// --- Windows, lists and colours ------------------------------------------------

struct PickerLayout {
    console::Rect window;
    int bar_width;
    console::Attr unavailable;
    std::string_view title;  // of the key help (F1)
};
constexpr PickerLayout kAccessPicker{{7, 9, 20, 39}, 11, 0x71, "Access level"};
constexpr PickerLayout kLanguagePicker{{11, 16, 20, 27}, 20, 0x70, "Language"};
constexpr PickerLayout kProtocolPicker{{12, 21, 20, 33}, 20, 0x70, "File transfer protocol"};
constexpr PickerLayout kCompressorPicker{{3, 26, 20, 38}, 20, 0x70, "File compressor"};
constexpr PickerLayout kVideoPicker{{16, 31, 20, 40}, 20, 0x70, "Video mode"};
constexpr PickerLayout kHelpPicker{{15, 37, 20, 48}, 20, 0x70, "Help level"};
constexpr std::string_view kPickerEnterHelp = "take the value under the bar";
constexpr std::string_view kPickerEscHelp = "leave the value as it was";
constexpr std::string_view kExternalDownHelp = "on Extern: the number one down";
constexpr std::string_view kExternalUpHelp = "on Extern: the number one up";

constexpr console::Attr kPickerAttr = 0x71;  // border and interior
constexpr console::Attr kPickerText = 0x71;
constexpr console::Attr kPickerHot = 0x79;
constexpr console::Attr kPickerBar = 0x4F;
constexpr int kTextOffset = 1;

// The access list's divider and the configurable labels beside the names.
constexpr int kAccessDividerCol = 11, kAccessDividerLength = 12;
constexpr int kAccessLabelCol = 13;
constexpr console::Attr kAccessLabelAttr = 0x31;

// The Tran list: the six table entries (hot characters), then the external one.
constexpr std::array<char, 6> kProtocolHot{'N', 'X', 'T', '1', 'S', 'Z'};
constexpr char kExternalHot = 'E';
constexpr int kExternalRow = 6;
constexpr int kExternalMin = 1, kExternalMax = 16;
constexpr int kFirstTableProtocol = 128;  // values below are external protocols
constexpr const char* kExternalFormat = "Extern %02d";

// The class list of a version 3 base, in the Access window's colours: each
// class's name under the bar, and beside the divider its level and Key
// letter. The window grows upwards from row 20 with the number of classes
// (to row 1, then down to row 23); a board with more classes than that pages
// through them with a last entry that shows the next page.
constexpr int kClassBottom = 20, kClassTopmost = 1, kClassLowest = 23;
constexpr int kClassLeft = 9, kClassRight = 39;
constexpr int kClassBarWidth = 16;
constexpr int kClassDividerCol = 16;
constexpr int kClassLevelCol = 18;
constexpr const char* kClassLevelFormat = "%5d  %c";
constexpr std::string_view kClassMoreText = "(more)";
constexpr char kClassMoreHot = '+';
constexpr std::string_view kClassTitle = "Access class";

constexpr std::array<char, 3> kVideoHot{'V', 'A', 'T'};
constexpr std::array<char, 4> kHelpHot{'H', 'E', 'R', 'N'};

// Where the edit window shows each field (interior row, column).
struct FieldSpot {
    int row, col;
    int room = 0;  // when set, a value may run on over this many cells (PrintInRoom)
};
constexpr FieldSpot kAccessSpot{7, 59};
constexpr FieldSpot kLanguageSpot{9, 48};
constexpr FieldSpot kProtocolSpot{13, 11, kEditProtocolRoom};
constexpr FieldSpot kCompressorSpot{14, 11};
constexpr FieldSpot kVideoSpot{18, 1};
constexpr FieldSpot kHelpSpot{18, 10};
// Widths of the configurable labels as the edit screen shows them.
constexpr std::size_t kLanguageWidth = 8, kCompressorWidth = 9;

struct ListItem {
    std::string text;
    int hot;
};

// --- The common steps -------------------------------------------------------------

// Opens the picker's window, runs its list from `first` and closes the window;
// the row chosen, or -1 after Esc. `prepare` draws extras before the list runs
// and may install hot keys for the list; the hot-key table is put back as it
// was when the list ends.
int RunList(EditorState& state, const PickerLayout& layout, const std::vector<ListItem>& items,
            int first, const std::function<void(console::Menu&)>& prepare = {}) {
    console::Console& con = state.con;
    OpenWindowOrExit(state, layout.window, kPickerAttr, kPickerAttr);
    con.HideCursor();
    console::Menu menu;
    menu.BeginInActiveWindow();
    menu.Help(layout.title);
    menu.DescribeKey(console::kEnter, kPickerEnterHelp);
    menu.DescribeKey(console::kEsc, kPickerEscHelp);
    for (std::size_t row = 0; row < items.size(); ++row) {
        menu.Item(static_cast<int>(row), 0, items[row].text, items[row].hot, static_cast<int>(row));
    }
    menu.End(first, console::kMenuTypeList, layout.bar_width, kTextOffset, kPickerText, kPickerHot,
             layout.unavailable, kPickerBar);
    auto hot_keys = con.SaveHotKeys();
    if (prepare) prepare(menu);
    const int row = GetOrExit(state, menu);
    con.RestoreHotKeys(std::move(hot_keys));
    con.CloseWindow();
    return row;
}

// Stores a new code unless it equals the current one; then redraws the field
// (when `redraw`) and commits. 1 when the field changed. (The record is
// packed, so the field is reached through `store`.)
int Commit(EditorState& state, int current, int code, const std::function<void(int)>& store,
           bool redraw, FieldSpot spot, const std::function<std::string(int)>& text) {
    if (code == current) return 0;
    store(code);
    if (redraw && spot.room > 0)
        PrintInRoom(state.con, spot.row, spot.col, text(code), spot.room);
    else if (redraw)
        state.con.Print(spot.row, spot.col, colours::kField, text(code));
    SaveCurrentRecord(state);
    return 1;
}

template <std::size_t N>
std::vector<ListItem> TableItems(const std::array<CodeLabel, N>& table,
                                 const std::array<char, N>& hot) {
    std::vector<ListItem> items;
    for (std::size_t i = 0; i < N; ++i) items.push_back({std::string(table[i].label), hot[i]});
    return items;
}

template <std::size_t Rows, std::size_t Width>
std::vector<ListItem> LabelItems(const char (&labels)[Rows][Width]) {
    std::vector<ListItem> items;
    for (std::size_t i = 0; i < Rows; ++i) items.push_back({std::string(FieldText(labels[i])), 0});
    return items;
}

std::string ExternalText(int number) {
    char text[24];  // room for any int
    std::snprintf(text, sizeof text, kExternalFormat, number);
    return text;
}

bool LowerPanelShowsAreas(const EditorState& state) {
    return state.config.record.descriptions == 0;
}

// The class picker of a version 3 user: the board's classes, lowest first,
// starting on the user's class; the chosen class's level is set with its
// version 2 equivalent, as the board keeps them.
int PickClass(EditorState& state) {
    const std::vector<AccessClass>& classes = state.access_classes.classes();
    if (classes.empty()) return 0;
    const std::span<unsigned char> record = state.current_record.bytes();
    const int level = UserLevel(record);
    const AccessClass* current = state.access_classes.ClassOf(level);
    const int count = static_cast<int>(classes.size());
    const int most_rows = kClassLowest - kClassTopmost - 1;
    const bool paged = count > most_rows;
    const int per_page = paged ? most_rows - 1 : count;
    int page = current != nullptr ? static_cast<int>(current - classes.data()) / per_page : 0;
    int chosen = -1;
    while (chosen < 0) {
        const int first = page * per_page;
        const int shown = std::min(per_page, count - first);
        const int rows = shown + (paged ? 1 : 0);
        const int top = std::max(kClassTopmost, kClassBottom - rows - 1);
        const PickerLayout layout{
            {top, kClassLeft, top + rows + 1, kClassRight}, kClassBarWidth, 0x71, kClassTitle};
        std::vector<ListItem> items;
        for (int i = first; i < first + shown; ++i) {
            const std::string& name = classes[static_cast<std::size_t>(i)].name;
            items.push_back({name, name.empty() ? 0 : name[0]});
        }
        if (paged) items.push_back({std::string(kClassMoreText), kClassMoreHot});
        const int start = current != nullptr && current - classes.data() >= first &&
                                  current - classes.data() < first + shown
                              ? static_cast<int>(current - classes.data()) - first
                              : 0;
        const int row = RunList(state, layout, items, start, [&](console::Menu&) {
            console::Console& con = state.con;
            con.VerticalLine(0, kClassDividerCol, rows, colours::kBorderType, kPickerAttr);
            for (int i = 0; i < shown; ++i) {
                const AccessClass& c = classes[static_cast<std::size_t>(first + i)];
                char text[32];
                std::snprintf(text, sizeof text, kClassLevelFormat, c.level, c.key);
                con.Print(i, kClassLevelCol, kAccessLabelAttr, text);
            }
        });
        if (row < 0) return 0;
        if (row < shown) {
            chosen = first + row;
        } else {
            page = (page + 1) * per_page < count ? page + 1 : 0;
        }
    }
    return Commit(
        state, level, classes[static_cast<std::size_t>(chosen)].level,
        [&](int v) { SetUserLevel(record, v, state.access_classes); }, true, kAccessSpot,
        [&](int) { return RecordLevelLabel(record, state.access_classes); });
}

}  // namespace

int PickAccess(EditorState& state) {
    if (LevelsAreClasses(state.current_record.bytes())) return PickClass(state);
    UserRecord& user = state.current_record.user();
    std::vector<ListItem> items;
    for (const CodeLabel& level : kAccessTable) {
        items.push_back({std::string(level.label), level.label[0]});
    }
    const auto& labels = state.config.record.access_labels;
    const int row =
        RunList(state, kAccessPicker, items, LevelIndex(user.access_level), [&](console::Menu&) {
            console::Console& con = state.con;
            con.VerticalLine(0, kAccessDividerCol, kAccessDividerLength, colours::kBorderType,
                             kPickerAttr);
            for (int i = 0; i < kAccessLevelCount; ++i) {
                con.Print(i, kAccessLabelCol, kAccessLabelAttr,
                          FieldText(labels[static_cast<std::size_t>(i)]));
            }
        });
    if (row < 0) return 0;
    return Commit(
        state, user.access_level, kAccessTable[static_cast<std::size_t>(row)].value,
        [&](int v) { user.access_level = static_cast<std::int16_t>(v); }, true, kAccessSpot,
        [](int v) { return std::string(LevelName(v)); });
}

int PickLanguage(EditorState& state) {
    UserRecord& user = state.current_record.user();
    const auto& labels = state.config.record.language_labels;
    const int row = RunList(state, kLanguagePicker, LabelItems(labels), LanguageRow(user.language));
    if (row < 0) return 0;
    return Commit(
        state, user.language, row, [&](int v) { user.language = static_cast<std::uint8_t>(v); },
        true, kLanguageSpot,
        [&](int v) {
            return PadText(FieldText(labels[static_cast<std::size_t>(v)]), kLanguageWidth);
        });
}

int PickProtocol(EditorState& state, PickerState& pickers) {
    UserRecord& user = state.current_record.user();
    int first = 0;
    if (user.protocol < kFirstTableProtocol) {
        pickers.external_protocol = user.protocol + 1;
        first = kExternalRow;
    } else {
        first = ProtocolIndex(user.protocol);
    }
    std::vector<ListItem> items = TableItems(kProtocolTable, kProtocolHot);
    items.push_back({ExternalText(pickers.external_protocol), kExternalHot});

    const int row = RunList(state, kProtocolPicker, items, first, [&](console::Menu& menu) {
        // Left/'<' and Right/'>' step the external number while the bar is on it.
        auto step = [&](int delta) {
            if (menu.CurrentTag() != kExternalRow) return;
            // Each direction has its own limit: a number taken from a user
            // (up to 128) can still be lowered, but not raised further.
            const int number = pickers.external_protocol;
            if (delta < 0 ? number <= kExternalMin : number >= kExternalMax) return;
            pickers.external_protocol = number + delta;
            menu.SetItemText(kExternalRow, ExternalText(number + delta));
        };
        for (console::Key key : {console::kLeft, console::KeyForChar('<')}) {
            state.con.SetHotKey(
                key, [step] { step(-1); }, console::kNoKey, kExternalDownHelp);
        }
        for (console::Key key : {console::kRight, console::KeyForChar('>')}) {
            state.con.SetHotKey(
                key, [step] { step(1); }, console::kNoKey, kExternalUpHelp);
        }
    });
    if (row < 0) return 0;
    const int code = row == kExternalRow ? pickers.external_protocol - 1
                                         : kProtocolTable[static_cast<std::size_t>(row)].value;
    return Commit(
        state, user.protocol, code, [&](int v) { user.protocol = static_cast<std::uint8_t>(v); },
        LowerPanelShowsAreas(state), kProtocolSpot, [](int v) { return ProtocolName(v); });
}

int PickCompressor(EditorState& state) {
    UserRecord& user = state.current_record.user();
    const auto& labels = state.config.record.comp_labels;
    const int row =
        RunList(state, kCompressorPicker, LabelItems(labels), CompressorRow(user.compressor));
    if (row < 0) return 0;
    return Commit(
        state, user.compressor, row, [&](int v) { user.compressor = static_cast<std::uint8_t>(v); },
        LowerPanelShowsAreas(state), kCompressorSpot,
        [&](int v) {
            return PadText(FieldText(labels[static_cast<std::size_t>(v)]), kCompressorWidth);
        });
}

int PickVideo(EditorState& state) {
    UserRecord& user = state.current_record.user();
    const int row = RunList(state, kVideoPicker, TableItems(kVideoTable, kVideoHot),
                            VideoIndex(user.video_mode));
    if (row < 0) return 0;
    return Commit(
        state, user.video_mode, kVideoTable[static_cast<std::size_t>(row)].value,
        [&](int v) { user.video_mode = static_cast<std::uint8_t>(v); }, true, kVideoSpot,
        [](int v) { return std::string(VideoName(v)); });
}

int PickHelp(EditorState& state) {
    UserRecord& user = state.current_record.user();
    const int row =
        RunList(state, kHelpPicker, TableItems(kHelpTable, kHelpHot), HelpIndex(user.help_level));
    if (row < 0) return 0;
    return Commit(
        state, user.help_level, kHelpTable[static_cast<std::size_t>(row)].value,
        [&](int v) { user.help_level = static_cast<std::uint8_t>(v); }, true, kHelpSpot,
        [](int v) { return std::string(HelpName(v)); });
}
