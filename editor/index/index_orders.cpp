// The twelve index orders: titles, key columns, algorithms and comparisons,
// the selection from the Index menu with its title box, and the batch run's
// sort step with its status window.
#include "editor/index/index_orders.h"

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editor/shell/dialogs.h"
#include "editor/shell/exits.h"
#include "editor/shell/index_order_names.h"
#include "editor/shell/progress.h"

namespace {

enum class Algorithm { kShell, kInsertion };

// How a key compares, in the Normal direction of its order.
enum class KeyRule {
    kRecordNumber,    // signed 16-bit, smaller first
    kLastName,        // last word (a name without a blank is one), then whole name, case folded
    kFoldedText,      // case folded, A first
    kPassword,        // text passwords case folded; every digest after them, either direction
    kLastCall,        // date word, then time word, later first
    kUnsigned16Desc,  // larger first
    kSigned32Desc,    // larger first
    kBytes,           // byte by byte, case kept
    kUnsigned16Asc,   // smaller first
};

struct IndexOrder {
    std::string_view title;
    int column;  // key column, -1 for none
    KeyRule rule;
    Algorithm algorithm;
};

constexpr std::array<IndexOrder, kIndexOrderCount> kOrders{{
    {"Indexing by Original Order", -1, KeyRule::kRecordNumber, Algorithm::kShell},
    {"Indexing by Last Name", kNamesColumn, KeyRule::kLastName, Algorithm::kShell},
    {"Indexing by First Name", kNamesColumn, KeyRule::kFoldedText, Algorithm::kShell},
    {"Indexing by City", kCitiesColumn, KeyRule::kFoldedText, Algorithm::kInsertion},
    {"Indexing by Password", kPasswordsColumn, KeyRule::kPassword, Algorithm::kShell},
    {"Indexing by Lastcall Date", kLastCallsColumn, KeyRule::kLastCall, Algorithm::kShell},
    {"Indexing by Privilege Level", kPrivilegesColumn, KeyRule::kUnsigned16Desc,
     Algorithm::kInsertion},
    {"Indexing by Number of Calls", kCallCountsColumn, KeyRule::kUnsigned16Desc,
     Algorithm::kInsertion},
    {"Indexing by Number of Dnloads", kDownloadsColumn, KeyRule::kSigned32Desc,
     Algorithm::kInsertion},
    {"Indexing by Number of Uploads", kUploadsColumn, KeyRule::kSigned32Desc,
     Algorithm::kInsertion},
    {"Indexing by Telephone", kPhonesColumn, KeyRule::kBytes, Algorithm::kShell},
    {"Indexing by LastRead Pointer", kLastreadNumbersColumn, KeyRule::kUnsigned16Asc,
     Algorithm::kShell},
}};

// The title box of an interactive sort.
constexpr console::Rect kTitleBox{11, 22, 13, 56};
// The batch status window's text and where the order's name goes in it.
constexpr std::string_view kBatchIndexing = "Indexing by -                     ";
constexpr int kBatchNameCol = 32;
// What every title starts with; the rest names the order.
constexpr std::string_view kTitlePrefix = "Indexing by ";

const IndexOrder& Order(int order) {
    return kOrders[static_cast<std::size_t>(order)];
}

int LastOrder(const EditorState& state) {
    return state.options.lastread_debug ? kLastReadOrder : kLastReadOrder - 1;
}

// Folding takes the capitals A to Z to a to z and leaves every other byte.
constexpr std::array<unsigned char, 256> kFold = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[static_cast<std::size_t>(c)] =
            static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return t;
}();

int CompareFolded(const unsigned char* a, const unsigned char* b) {
    for (;; ++a, ++b) {
        const unsigned char x = kFold[*a], y = kFold[*b];
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

int CompareBytes(const unsigned char* a, const unsigned char* b) {
    for (;; ++a, ++b) {
        if (*a != *b) return *a < *b ? -1 : 1;
        if (*a == 0) return 0;
    }
}

// Where the last word of each loaded name starts: just after its last
// blank, or at 0 for a name without one (it is its own last word). Found
// once per sort rather than in every comparison.
std::vector<std::uint8_t> LastWordStarts(const SortKeyCache& keys, int count) {
    std::vector<std::uint8_t> starts(static_cast<std::size_t>(count), 0);
    for (int r = 0; r < count; ++r) {
        const unsigned char* name = keys.Entry(kNamesColumn, r);
        for (int i = 0; name[i] != 0; ++i)
            if (name[i] == ' ')
                starts[static_cast<std::size_t>(r)] = static_cast<std::uint8_t>(i + 1);
    }
    return starts;
}

// Last Name: the last words decide unless equal, then the whole names, both
// case folded. Every name has a last word, so that this is an order (a name
// compared by its whole text against some and by a word against others
// would not be: Anne Zulu < Carl < Dave Able < Anne Zulu).
int CompareLastNames(const unsigned char* a, std::uint8_t a_start, const unsigned char* b,
                     std::uint8_t b_start) {
    const int words = CompareFolded(a + a_start, b + b_start);
    return words != 0 ? words : CompareFolded(a, b);
}

template <typename T>
T KeyValue(const unsigned char* entry) {
    T value;
    std::memcpy(&value, entry, sizeof value);
    return value;
}

template <typename T>
int Ascending(T a, T b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

// The Normal result of a rule for two entries of its column.
int CompareKeys(KeyRule rule, const unsigned char* a, const unsigned char* b) {
    switch (rule) {
        case KeyRule::kFoldedText:
            return CompareFolded(a, b);
        case KeyRule::kPassword:  // the kind byte leads the text
            return CompareFolded(a + 1, b + 1);
        case KeyRule::kBytes:
            return CompareBytes(a, b);
        case KeyRule::kLastCall: {
            const DateStamp x = KeyValue<DateStamp>(a), y = KeyValue<DateStamp>(b);
            const int dates = Ascending(y.date, x.date);
            return dates != 0 ? dates : Ascending(y.time, x.time);
        }
        case KeyRule::kUnsigned16Desc:
            return Ascending(KeyValue<std::uint16_t>(b), KeyValue<std::uint16_t>(a));
        case KeyRule::kSigned32Desc:
            return Ascending(KeyValue<std::int32_t>(b), KeyValue<std::int32_t>(a));
        case KeyRule::kUnsigned16Asc:
            return Ascending(KeyValue<std::uint16_t>(a), KeyValue<std::uint16_t>(b));
        case KeyRule::kRecordNumber:
        case KeyRule::kLastName:  // compared with the word starts, below
            break;
    }
    return 0;
}

// Whether the names loaded by an earlier name sort can serve this one: they
// must cover every record, which an appended record would not be.
bool NamesReusable(const RecordFile& file, int order) {
    if (order != 1 && order != 2) return false;
    if (file.order_code != 2 && file.order_code != 3) return false;
    const SortKeyCache* keys = file.sort_keys.get();
    return keys != nullptr && keys->Present(kNamesColumn) &&
           keys->record_count[kNamesColumn] == file.record_count;
}

// Sorts and stores the order in force; the direction is the switch's as the
// sort starts.
void SortAndStore(EditorState& state, int order) {
    RecordFile& file = state.files.slot(kUserSlot);
    SortIndex(file, order, state.direction_switch);
    file.order_code = order + 1;
    file.direction = state.direction_switch;
    state.records_changed = true;
    state.upgrade_undo.Clear();  // Restore belongs to the user at the old position
}

}  // namespace

unsigned SortRequestForOrder(int order) {
    const int column = Order(order).column;
    return column < 0 ? 0u : SortRequestFor(static_cast<SortKeyColumn>(column));
}

EntryCompare IndexOrderCompare(const RecordFile& file, int order, int reverse) {
    const IndexOrder& o = Order(order);
    const int sign = reverse ? -1 : 1;
    if (o.column < 0)
        return [sign](std::int16_t a, std::int16_t b) { return sign * Ascending(a, b); };
    const SortKeyCache* keys = file.sort_keys.get();
    if (o.rule == KeyRule::kLastName) {
        auto starts = std::make_shared<const std::vector<std::uint8_t>>(
            LastWordStarts(*keys, keys->record_count[kNamesColumn]));
        return [keys, starts, sign](std::int16_t a, std::int16_t b) {
            const auto& s = *starts;
            return sign *
                   CompareLastNames(keys->Entry(kNamesColumn, a), s[static_cast<std::size_t>(a)],
                                    keys->Entry(kNamesColumn, b), s[static_cast<std::size_t>(b)]);
        };
    }
    const int column = o.column;
    const KeyRule rule = o.rule;
    if (rule == KeyRule::kPassword) {
        // The kind (text before digest) is not reversed; the texts are.
        return [keys, column, sign](std::int16_t a, std::int16_t b) {
            const unsigned char *x = keys->Entry(column, a), *y = keys->Entry(column, b);
            if (x[0] != y[0]) return Ascending(x[0], y[0]);
            return sign * CompareKeys(KeyRule::kPassword, x, y);
        };
    }
    return [keys, column, rule, sign](std::int16_t a, std::int16_t b) {
        return sign * CompareKeys(rule, keys->Entry(column, a), keys->Entry(column, b));
    };
}

void SortIndex(RecordFile& file, int order, int reverse) {
    const int count = file.record_count;
    if (count < 2 || file.index.size() < static_cast<std::size_t>(count)) return;
    const std::span<std::int16_t> entries(file.index.data() + 1,
                                          static_cast<std::size_t>(count - 1));
    const EntryCompare compare = IndexOrderCompare(file, order, reverse);
    if (Order(order).algorithm == Algorithm::kShell)
        ShellSort(entries, compare);
    else
        InsertionSort(entries, compare);
}

void SelectIndexOrder(EditorState& state, int order) {
    if (order < 0 || order > LastOrder(state)) return;
    RecordFile& file = state.files.slot(kUserSlot);
    if (file.order_code == order + 1 && file.direction == state.direction_switch) return;
    if (!NamesReusable(file, order) && !LoadSortKeys(state, kUserSlot, SortRequestForOrder(order)))
        return;
    MessageBox(state, Order(order).title, kTitleBox.top, kTitleBox.left, kTitleBox.bottom,
               kTitleBox.right);
    state.con.Refresh();
    SortAndStore(state, order);
    state.current_position = 0;
    state.main_loop_code = kLoopIndexOrdered;
    state.con.CloseWindow();
}

void ApplyIndexOrder(EditorState& state, int order, int reverse) {
    state.direction_switch = reverse ? 1 : 0;
    if (order < 0 || order > LastOrder(state)) return;
    if (!LoadSortKeys(state, kUserSlot, SortRequestForOrder(order))) return;
    if (!OpenBatchWindow(state)) FatalExit(state, 1);
    console::Console& con = state.con;
    con.Print(0, kBatchTextCol, kBatchTextAttr, kBatchIndexing);
    con.Print(0, kBatchNameCol, kBatchTextAttr,
              kIndexOrderNames[static_cast<std::size_t>(order)].text);
    con.Refresh();
    SortAndStore(state, order);
    con.CloseWindow();
    // For the batch run's summary line: "sorted by Last Name".
    std::string done = "sorted by ";
    done += Order(order).title.substr(kTitlePrefix.size());
    if (reverse) done += ", reversed";
    state.batch_summary.push_back(std::move(done));
}

void InstallIndexOrders(EditorState& state) {
    state.menu_actions.select_index_order = SelectIndexOrder;
    state.batch.apply_index_order = ApplyIndexOrder;
}
