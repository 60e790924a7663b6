// The statistics displays: Global Statistics, Call Percentages, Best Ten
// Users and the three top-ten lists, and their place in the main menu.
#include "editor/stats/stats_screens.h"

#include <array>
#include <cstdio>
#include <functional>
#include <span>
#include <string_view>

#include "console/key_help.h"
#include "editor/shell/colours.h"
#include "editor/shell/formatting.h"

namespace {

// --- Texts, positions and colours -------------------------------------------

constexpr console::Attr kWindowAttr = 0x3F;  // border and interior
constexpr console::Attr kHeading = 0x3F;
constexpr console::Attr kText = 0x31;  // labels and values
constexpr int kLineRow = 1;
// The keys of a display: F1 shows them, any other closes it.
constexpr std::string_view kHelpTitle = "Statistics";
constexpr std::string_view kHelpText = "show this help";
constexpr std::string_view kOtherKeys = "Any other key";
constexpr std::string_view kCloseText = "close the figures";

// The rule's length is given by hand for each display and is not derived from the window, so a
// change of width has to touch both.
struct Display {
    console::Rect window;
    int line_width;  // of the line at row 1, joined to the border
};
// Rectangles run top, left, bottom, right and include the border, so this one leaves rows 0 to 8
// and columns 0 to 46 inside. The positions in the tables below count from that inner corner.
constexpr Display kGlobalDisplay{{10, 16, 20, 64}, 48};
constexpr Display kPercentDisplay{{8, 10, 20, 68}, 57};
// Rows 6 to 20 with the border leave 13 inside, 0 to 12. The tenth place lands on row 3 + 9 = 12,
// the last one, so another place or a lower first row needs a taller window.
constexpr Display kTopTenDisplay{{6, 19, 20, 61}, 42};
constexpr Display kBestDisplay{{6, 9, 20, 70}, 60};

struct Text {
    int row, col;
    console::Attr attr;
    std::string_view text;
};

// Global Statistics: the record count, then a total and an average per row.
constexpr std::array<Text, 8> kGlobalTexts{{
    {0, 2, kHeading, "GLOBAL STATISTICS"},
    {0, 25, kText, "Total Records:"},
    {3, 2, kText, "Total Calls:"},
    {3, 25, kText, "Average Calls:"},
    {5, 2, kText, "Total Uplds:"},
    {5, 25, kText, "Average Uplds:"},
    {7, 2, kText, "Total Dnlds:"},
    {7, 25, kText, "Average Dnlds:"},
}};
// Each figure is right-aligned in its field; one wider than that is shown in
// a wider unit (FitNumber), never over the next label.
using Unit = NumberUnit;
constexpr int kRecordCountCol = 40, kRecordCountWidth = 5;
// Index i means the same figure here, in kTotalUnits and in the two arrays ShowGlobalStatistics
// builds. The rows also have to agree with the label rows of kGlobalTexts.
constexpr std::array<int, 3> kTotalRows{3, 5, 7};  // calls, uploads, downloads
// A total fills columns 15 to 22 and so ends before the average's label, which takes 25 to 38 and
// leaves one blank before the figure at 40.
constexpr int kTotalCol = 15, kAverageCol = 40;
constexpr int kTotalWidth = 8, kAverageWidth = 5;
// Calls, uploads, downloads: the units of the totals and averages.
constexpr std::array<Unit, 3> kTotalUnits{Unit::kCount, Unit::kKilobytes, Unit::kKilobytes};

// Call Percentages: levels 0 to 5 in the left half, 6 to 11 in the right.
constexpr std::array<Text, 4> kPercentTexts{{
    {0, 2, kHeading, "CALL PERCENTAGES"},
    {0, 34, kText, "Total calls:"},
    {2, 2, kHeading, "Level      Calls  Percent"},
    {2, 30, kHeading, "Level      Calls  Percent"},
}};
constexpr int kPercentTotalRow = 0, kPercentTotalCol = 47;
// Two halves of six rows take the twelve access levels. The half, level / 6, indexes kHalfCols, so
// more levels would need another column there or more rows per half.
constexpr int kLevelFirstRow = 4, kLevelsPerHalf = 6;
constexpr std::array<int, 2> kHalfCols{2, 30};
// Columns from the start of a half: name, calls, percentage, "%".
constexpr int kLevelCallsOffset = 11, kPercentOffset = 19, kPercentSignOffset = 23;
// Inside a half the label takes offsets 0 to 8, the calls 11 to 15, the percentage 19 to 21 and
// the sign 23. The left half thus ends at column 25, clear of the right one at 30.
constexpr int kLevelCallsWidth = 5, kPercentWidth = 3;

// The rankings: places 1 to 10 from row 3, the place number and the name.
constexpr int kPlaceFirstRow = 3;
// A name of 25 characters takes columns 6 to 30, so figures can start at 31 at the earliest, which
// is where kTopTenValueCol puts them.
constexpr int kPlaceCol = 2, kNameCol = 6;
constexpr const char* kPlaceFormat = "%02u";

struct TopTenList {
    std::string_view title;
    std::string_view value_heading;
    Unit unit;
};
// The position in this array is the list number ShowTopTen receives, and its switch picks the
// record's arrays by the same number. Reordering here alone would put one ranking's title over
// another's names.
constexpr std::array<TopTenList, 3> kTopTenLists{{
    {"TOP TEN CALLERS", "Calls", Unit::kCount},
    {"TOP TEN UPLOADERS", "Value", Unit::kKilobytes},
    {"TOP TEN DNLOADERS", "Value", Unit::kKilobytes},
}};
constexpr int kTopTenValueWidth = 8;
constexpr Text kTopTenNameHeading{2, 2, kHeading, "No  Name"};
constexpr int kTitleRow = 0, kTitleCol = 2;
constexpr int kValueHeadingRow = 2, kValueHeadingCol = 34;
constexpr int kTopTenValueCol = 31;

constexpr std::array<Text, 2> kBestTexts{{
    {0, 2, kHeading, "TOP SYSTEM USERS"},
    {2, 2, kHeading, "No  Name                       Calls Upload Dnload Index"},
}};
// Each column sits under its word in the heading line, which starts at column 2: Calls at 33 to
// 37, Upload at 39 to 44, Dnload at 46 to 51, Index at 53 to 57.
constexpr int kBestCallsCol = 33, kBestUploadCol = 39, kBestDownloadCol = 46, kBestIndexCol = 53;
constexpr int kBestCallsWidth = 5, kBestTransferWidth = 6, kBestIndexWidth = 5;

// --- Drawing -----------------------------------------------------------------------

void PrintTexts(console::Console& con, std::span<const Text> texts) {
    for (const Text& t : texts) con.Print(t.row, t.col, t.attr, t.text);
}

// One figure in its field, as a value of the display.
void PrintNumber(console::Console& con, int row, int col, int width, long long value,
                 Unit unit = Unit::kCount) {
    con.Print(row, col, kText, FitNumber(value, width, unit));
}

// place counts from 0 but is shown from 1: place 0 is 01 on row 3, place 9 is 10 on row 12. The
// parameter refers to a whole name slot, so an array of another length does not compile.
void PrintPlace(console::Console& con, int place, const char (&name)[kStatNameSize]) {
    const int row = kPlaceFirstRow + place;
    char text[8];
    std::snprintf(text, sizeof text, kPlaceFormat, static_cast<unsigned>(place + 1));
    con.Print(row, kPlaceCol, kText, text);
    con.Print(row, kNameCol, kText, FieldText(name));
}

// The division drops the fraction: 10 calls in 4 records give 2. A count of 0 gives 0 instead of a
// division by zero. The displays pass record_count, so record 0 weighs in the average although the
// pass starts at record 1.
unsigned long Average(std::uint64_t sum, int count) {
    return count > 0 ? static_cast<unsigned long>(sum / static_cast<std::uint64_t>(count)) : 0;
}

// What every display does: builds the statistics, opens its window with the
// line at row 1, prints its fixed texts, draws its figures, waits for a key
// and closes. Nothing is shown when the statistics or the window cannot be had.
using DrawFigures = std::function<void(console::Console&, const Statistics&)>;
void RunDisplay(EditorState& state, StatisticsMemory& memory, const Display& display,
                std::span<const Text> texts, const DrawFigures& draw) {
    // This comes before the window is opened because a first request runs the whole pass with a
    // progress window of its own. Once it has returned 1, memory.built is set, which the
    // dereference passed to draw depends on.
    if (!BuildStatistics(state, memory)) return;
    console::Console& con = state.con;
    const console::Rect& w = display.window;
    if (!con.OpenWindow(w.top, w.left, w.bottom, w.right, colours::kBorderType, kWindowAttr,
                        kWindowAttr))
        return;
    con.HideCursor();
    con.HorizontalLine(kLineRow, 0, display.line_width, colours::kBorderType, kWindowAttr);
    PrintTexts(con, texts);
    draw(con, *memory.built);
    // Each turn reads a new key, so after the help the figures stay up until a key other than the
    // help key arrives; that key is used up and not passed on.
    while (con.ReadKey() == console::kHelpKey) {
        console::KeyHelp help;
        help.Add(console::kHelpKey, kHelpText);
        help.Add(kOtherKeys, kCloseText);
        console::ShowKeyHelp(con, kHelpTitle, help);
    }
    con.CloseWindow();
}

}  // namespace

void ShowGlobalStatistics(EditorState& state, StatisticsMemory& memory) {
    RunDisplay(state, memory, kGlobalDisplay, kGlobalTexts,
               [](console::Console& con, const Statistics& s) {
                   PrintNumber(con, 0, kRecordCountCol, kRecordCountWidth, s.record_count);
                   // The totals are the record's 32-bit figures, while the averages use the 64-bit
                   // sums. With 5000000000 kilobytes over 10 records the average is 500000000;
                   // taken from the cut total of 4294967295 it would be 429496729.
                   const std::array<std::uint32_t, 3> totals{
                       s.record.total_calls, s.record.total_uploads, s.record.total_downloads};
                   const std::array<std::uint64_t, 3> sums{s.calls, s.uploads, s.downloads};
                   for (std::size_t i = 0; i < kTotalRows.size(); ++i) {
                       PrintNumber(con, kTotalRows[i], kTotalCol, kTotalWidth, totals[i],
                                   kTotalUnits[i]);
                       PrintNumber(con, kTotalRows[i], kAverageCol, kAverageWidth,
                                   static_cast<long long>(Average(sums[i], s.record_count)),
                                   kTotalUnits[i]);
                   }
               });
}

void ShowCallPercentages(EditorState& state, StatisticsMemory& memory) {
    RunDisplay(state, memory, kPercentDisplay, kPercentTexts,
               [](console::Console& con, const Statistics& s) {
                   PrintNumber(con, kPercentTotalRow, kPercentTotalCol, kTotalWidth,
                               s.record.total_calls);
                   // The levels run down the left half and then down the right one: level 8 gets
                   // row 4 + 8 % 6 = 6 and half 8 / 6 = 1, which starts at column 30.
                   for (int level = 0; level < kAccessLevelCount; ++level) {
                       const int row = kLevelFirstRow + level % kLevelsPerHalf;
                       const int col = kHalfCols[static_cast<std::size_t>(level / kLevelsPerHalf)];
                       // The percentage is taken of the 64-bit sum and rounded down, so the rows
                       // can add up to less than 100: three levels with one call each show 33
                       // each. Without any calls every row shows 0.
                       const std::uint32_t calls = s.record.level_calls[level];
                       // In 64 bits: a level's calls times 100 pass the range of 32.
                       const std::uint64_t percent =
                           s.calls > 0 ? std::uint64_t{calls} * 100 / s.calls : 0;
                       con.Print(row, col, kText, s.level_labels[static_cast<std::size_t>(level)]);
                       PrintNumber(con, row, col + kLevelCallsOffset, kLevelCallsWidth, calls);
                       PrintNumber(con, row, col + kPercentOffset, kPercentWidth,
                                   static_cast<long long>(percent));
                       con.Print(row, col + kPercentSignOffset, kText, "%");
                   }
               });
}

void ShowBestTenUsers(EditorState& state, StatisticsMemory& memory) {
    RunDisplay(state, memory, kBestDisplay, kBestTexts,
               [](console::Console& con, const Statistics& s) {
                   const StatisticsRecord& r = s.record;
                   for (int place = 0; place < kStatPlaces; ++place) {
                       const int row = kPlaceFirstRow + place;
                       const BestUserDetails d = r.best_details[place];
                       PrintPlace(con, place, r.best_names[place]);
                       // The shift binds tighter than the or, so zero supplies the upper half of a
                       // 32-bit value and calls the lower. As zero is 0, 120 calls print as 120.
                       PrintNumber(con, row, kBestCallsCol, kBestCallsWidth,
                                   d.calls | std::uint32_t{d.zero} << 16);
                       // Transfers appear as the user record holds them, whereas the index takes
                       // them as at most 65535: a user with 200000 uploads shows 200000 here, yet
                       // ranks with 65535.
                       PrintNumber(con, row, kBestUploadCol, kBestTransferWidth, d.uploads,
                                   Unit::kKilobytes);
                       PrintNumber(con, row, kBestDownloadCol, kBestTransferWidth, d.downloads,
                                   Unit::kKilobytes);
                       PrintNumber(con, row, kBestIndexCol, kBestIndexWidth, r.best_index[place]);
                   }
               });
}

void ShowTopTen(EditorState& state, StatisticsMemory& memory, int list) {
    // Checked before RunDisplay so that a wrong number does not start the pass over the user file.
    // It also guards the array access and leaves 2 as the one value that reaches the default case
    // below.
    if (list < 0 || list >= static_cast<int>(kTopTenLists.size())) return;
    const TopTenList& shown = kTopTenLists[static_cast<std::size_t>(list)];
    // Only the name heading is common to the three lists, so it goes in as a span of one, and the
    // callback prints the rest. Capturing shown by reference is valid because it refers to a
    // constant array.
    RunDisplay(state, memory, kTopTenDisplay, std::span(&kTopTenNameHeading, 1),
               [list, &shown](console::Console& con, const Statistics& s) {
                   const StatisticsRecord& r = s.record;
                   con.Print(kTitleRow, kTitleCol, kHeading, shown.title);
                   con.Print(kValueHeadingRow, kValueHeadingCol, kHeading, shown.value_heading);
                   for (int place = 0; place < kStatPlaces; ++place) {
                       const int row = kPlaceFirstRow + place;
                       // The rankings lie in separate members, and the callers' values are 16 bits
                       // wide while the other two are 32, so each case names its own arrays.
                       switch (list) {
                           case 0:
                               PrintPlace(con, place, r.caller_names[place]);
                               PrintNumber(con, row, kTopTenValueCol, kTopTenValueWidth,
                                           r.caller_calls[place], shown.unit);
                               break;
                           case 1:
                               PrintPlace(con, place, r.uploader_names[place]);
                               PrintNumber(con, row, kTopTenValueCol, kTopTenValueWidth,
                                           r.uploader_values[place], shown.unit);
                               break;
                           default:
                               PrintPlace(con, place, r.downloader_names[place]);
                               PrintNumber(con, row, kTopTenValueCol, kTopTenValueWidth,
                                           r.downloader_values[place], shown.unit);
                               break;
                       }
                   }
               });
}

// Five actions each hold a shared_ptr to one StatisticsMemory: the display opened first builds the
// statistics and the others reuse them. The state comes in as the parameter of each call and is
// not captured.
void InstallStatistics(EditorState& state) {
    auto memory = std::make_shared<StatisticsMemory>();
    MainMenuActions& a = state.menu_actions;
    a.global_statistics = [memory](EditorState& s) { ShowGlobalStatistics(s, *memory); };
    a.call_percentages = [memory](EditorState& s) { ShowCallPercentages(s, *memory); };
    a.best_ten_users = [memory](EditorState& s) { ShowBestTenUsers(s, *memory); };
    a.top_ten = [memory](EditorState& s, int list) { ShowTopTen(s, *memory, list); };
    // Discarding empties the shared object but leaves it in place, so the displays stay usable.
    state.discard_statistics = [memory](EditorState&) { DiscardStatistics(*memory); };
}
