// The user search: the bar of kinds with the text preview, the entry of the
// text in replace mode, and the scan in index order from the next start with
// its progress window and counter.
#include "editor/screens/search.h"

#include <array>
#include <cstdio>

#include "console/form.h"
#include "console/menu.h"
#include "editor/shell/colours.h"
#include "editor/shell/dialogs.h"
#include "editor/shell/exits.h"
#include "editor/shell/formatting.h"
#include "editor/widgets/key_widgets.h"
#include "userbase/record_layout.h"

namespace {

// --- Texts, positions and colours -------------------------------------------

constexpr console::Rect kSearchWindow{16, 17, 20, 61};
constexpr int kLabelRow = 2, kLabelCol = 1;
constexpr std::string_view kLabelText = "Text:";
constexpr int kTextRow = 2, kTextCol = 7;
constexpr int kBarRow = 0;
constexpr console::Attr kBarSelection = 0x4F;

struct KindItem {
    std::string_view text;
    int col;
    char hot;
    int entry_width;        // the width of the entry and of the preview's text part
    std::string_view help;  // what the item does, for the key help (F1)
};
// Indexed by kind - 1 (tags 1 to 5).
constexpr std::array<KindItem, 5> kKinds{{
    {"Name", 7, 'N', kSearchTextLength, "search the names and aliases"},
    {"City", 12, 'C', kSearchTextLength, "search the cities"},
    {"Phone", 17, 'P', 14, "search the phone numbers"},
    {"PassWord", 23, 'W', 15, "search the passwords"},
    {"FindNext", 32, 'F', kSearchTextLength, "the next user with the last text"},
}};
constexpr std::string_view kHelpTitle = "Search";
constexpr std::string_view kEscHelp = "leave the search";
constexpr std::string_view kEntryHelpTitle = "Search text";
constexpr std::string_view kEntryNoteKeys = "Text";
constexpr std::string_view kEntryNote = "found anywhere in the field, any case; Enter searches";

constexpr console::Rect kProgressWindow{11, 26, 13, 52};
constexpr int kProgressRow = 0, kProgressCol = 1, kCounterCol = 19;
constexpr const char* kProgressFormat = "Searching Record  %5u";
constexpr const char* kCounterFormat = "%5u";
constexpr std::string_view kFailedText = "     Search Failed      ";
constexpr int kCounterEvery = 5;
constexpr long kFailedWaitTicks = 17;

// --- Helpers -------------------------------------------------------------------

bool AllBlank(std::string_view text) {
    return text.find_first_not_of(' ') == std::string_view::npos;
}

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

char UpperLetter(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

const KindItem& Kind(int kind) {
    return kKinds[static_cast<std::size_t>(kind - 1)];
}

std::string Counter(const char* format, int value) {
    char text[32];
    std::snprintf(text, sizeof text, format, static_cast<unsigned>(value));
    return text;
}

// The search text as the bar shows it while it rests on a kind: the text part
// in the search field colour, the rest of the 35 columns blank in the menu
// colour.
void Preview(EditorState& state, const SearchState& search, int kind) {
    const int width = Kind(kind).entry_width;
    state.con.Print(kTextRow, kTextCol, colours::kSearchField, PadText(search.text, width));
    if (width < kSearchTextLength) {
        state.con.Print(kTextRow, kTextCol + width, colours::kMenu,
                        std::string(kSearchTextLength - width, ' '));
    }
}

// Whether the user at a record matches the text for a kind. A password
// stored as a digest holds no text to match.
bool UserMatches(const RecordBuffer& record, int kind, std::string_view text) {
    const UserRecord& user = record.user();
    switch (kind) {
        case kSearchName:
            return SearchMatches(FieldText(user.name), text) ||
                   SearchMatches(FieldText(user.alias), text);
        case kSearchCity:
            return SearchMatches(FieldText(user.city), text);
        case kSearchPhone:
            return SearchMatches(FieldText(user.phone), text);
        case kSearchPassword:
            return !PasswordIsDigest(record.bytes()) &&
                   SearchMatches(FieldText(user.password), text);
        default:
            return false;
    }
}

// The bar: returns the kind chosen, or -1 after Esc.
int RunBar(EditorState& state, SearchState& search, bool find_next) {
    console::Menu bar;
    bar.BeginInActiveWindow();
    bar.Help(kHelpTitle);
    bar.DescribeKey(console::kEsc, kEscHelp);
    for (int kind = kSearchName; kind <= kSearchFindNext; ++kind) {
        const KindItem& item = Kind(kind);
        const int flags = kind == kSearchFindNext && !find_next ? console::kItemUnavailable : 0;
        bar.Item(kBarRow, item.col, item.text, item.hot, kind, flags);
        bar.ItemHelp(item.help);
    }
    bar.OnHighlight([&](int kind) { Preview(state, search, kind); });
    const int start =
        search.remembered_choice >= kSearchName && search.remembered_choice <= kSearchFindNext
            ? search.remembered_choice
            : kSearchName;
    bar.End(start, console::kMenuTypeRow, 0, 0, colours::kMenu, colours::kMenuHot,
            colours::kMenuUnavailable, kBarSelection);
    return GetOrExit(state, bar);
}

// Reads the search text for a kind; 1 when a text that is not all blank was
// entered (the text then holds it, padded to 35).
int EnterText(EditorState& state, SearchState& search, int kind) {
    const int width = Kind(kind).entry_width;
    std::string entry = search.text.substr(0, static_cast<std::size_t>(width));
    console::Form form(colours::kSearchField, colours::kSearchEditing);
    console::KeyHelp notes;
    notes.Add(kEntryNoteKeys, kEntryNote);
    form.Help(kEntryHelpTitle, notes);
    form.Field(kTextRow, kTextCol, entry, std::string(static_cast<std::size_t>(width), '?'),
               console::kFieldReplace);
    const int result = form.Read(state.con);
    if (result == console::kFormError) FatalExit(state, 1);
    if (result != console::kFormDone) return 0;
    search.text = PadText(entry, kSearchTextLength);
    return AllBlank(search.text) ? 0 : 1;
}

// Scans from next_start for the last searched kind; 1 when found (then
// current_position is the match). next_start ends one past the last position
// scanned.
int Scan(EditorState& state, SearchState& search, std::string_view text) {
    console::Console& con = state.con;
    RecordFileTable& files = state.files;
    const int count = files.slot(kUserSlot).record_count;

    OpenWindowOrExit(state, kProgressWindow, colours::kAlert, colours::kAlert);
    con.HideCursor();
    con.Print(kProgressRow, kProgressCol, colours::kAlert,
              Counter(kProgressFormat, search.next_start + 1));

    // Physical order reads through the large buffer; an index order jumps
    // about the file, where a big buffer only costs.
    const int buffering = files.slot(kUserSlot).buffering;
    files.SetBuffering(kUserSlot, files.slot(kUserSlot).order_code < 2 ? 1 : 0);
    RecordBuffer record;
    if (!files.AllocRecordBuffer(kUserSlot, record)) {
        con.CloseWindow();
        con.CloseWindow();
        FatalExit(state, 1);
    }

    int found = 0;
    int p = search.next_start;
    for (; p < count; ++p) {
        if ((p + 1) % kCounterEvery == 0) {
            con.Print(kProgressRow, kCounterCol, colours::kAlert, Counter(kCounterFormat, p + 1));
        }
        if (!files.ReadRecord(kUserSlot, p, record)) break;
        if (UserMatches(record, search.last_searched_kind, text)) {
            state.current_position = p;
            found = 1;
            break;
        }
    }
    search.next_start = p < count ? p + 1 : count;
    files.SetBuffering(kUserSlot, buffering);

    if (found) {
        con.CloseWindow();
        Tone(state, kDoneToneHz, kDoneToneMs);
    } else {
        con.Print(kProgressRow, kProgressCol, colours::kAlert, kFailedText);
        Tone(state, kErrorToneHz, kErrorToneMs);
        WaitForKey(state, kFailedWaitTicks);
        con.CloseWindow();
    }
    return found;
}

}  // namespace

bool FindNextAvailable(const SearchState& search, int record_count) {
    return !AllBlank(search.text) && search.next_start < record_count;
}

bool SearchMatches(std::string_view field, std::string_view text) {
    if (text.size() > field.size()) return false;
    for (std::size_t at = 0; at + text.size() <= field.size(); ++at) {
        std::size_t i = 0;
        while (i < text.size() && UpperLetter(field[at + i]) == UpperLetter(text[i])) ++i;
        if (i == text.size()) return true;
    }
    return false;
}

int SearchUsers(EditorState& state, SearchState& search) {
    console::Console& con = state.con;
    search.text = PadText(search.text, kSearchTextLength);
    OpenWindowOrExit(state, kSearchWindow, colours::kMenuBorder, colours::kMenu);
    con.Print(kLabelRow, kLabelCol, colours::kLabel, kLabelText);

    const int count = state.files.slot(kUserSlot).record_count;
    const bool find_next = FindNextAvailable(search, count);
    if (!find_next && search.remembered_choice == kSearchFindNext) {
        search.remembered_choice = search.last_chosen_kind;
    }
    const int remembered = search.remembered_choice;

    int kind = RunBar(state, search, find_next);
    if (kind < 0) {
        con.CloseWindow();
        search.remembered_choice = remembered;
        return 0;
    }
    search.remembered_choice = kind;
    if (kind == kSearchFindNext && search.last_searched_kind == kSearchNone) {
        // Nothing to continue: a Name search from the start.
        kind = kSearchName;
        search.next_start = 0;
    }
    if (kind != kSearchFindNext) {
        search.last_chosen_kind = kind;
        if (!EnterText(state, search, kind)) {
            con.CloseWindow();
            return 0;
        }
        search.next_start = 0;
        search.last_searched_kind = kind;
    }

    const std::string text(Trim(search.text));
    if (search.next_start >= count) search.next_start = 0;
    const int found = Scan(state, search, text);
    con.CloseWindow();
    return found;
}
