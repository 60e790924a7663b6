// The browse screen: fixed parts, the three column layouts, the 40-record
// cache with its page and highlight, the moves, the delete toggle and level
// steps on the highlighted user, search and the main menu.
#include "editor/screens/browse_screen.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "editor/screens/record_commit.h"
#include "editor/shell/colours.h"
#include "editor/shell/dialogs.h"
#include "editor/shell/exits.h"
#include "editor/shell/formatting.h"
#include "editor/shell/main_menu.h"

namespace {

using console::Attr;

// ---- Texts, positions and colours ------------------------------------------

constexpr ScreenText kStatusBlanks[] = {
    {0, 8, colours::kField, "         "},
    {0, 19, colours::kField, "       "},
};
constexpr int kHeadingRow = 2;
constexpr int kHeadingCol = 2;
constexpr int kFirstRow = 3;  // window row of page row 0
constexpr int kListLeft = 2;
constexpr int kListRight = 66;
constexpr int kStatusMarkCol = 1;
constexpr int kDescriptionMarkCol = 67;
constexpr std::uint8_t kPermanentMark = 7;    // bullet
constexpr std::uint8_t kDeletedMark = 4;      // diamond
constexpr std::uint8_t kOnLineMark = 2;       // face: the caller on line now (before the others)
constexpr std::uint8_t kDescriptionMark = 7;  // bullet
constexpr int kHighlightLeftCol = 0;
constexpr int kHighlightRightCol = 68;
constexpr std::uint8_t kHighlightLeft = 16;   // pointing right
constexpr std::uint8_t kHighlightRight = 17;  // pointing left
// Has to equal the left edge of the Privilege column in the first entry of Layouts(), since
// StepLevel prints there directly and not through DrawRow.
constexpr int kLevelCol = 51;                 // access level in layout 0
constexpr std::string_view kHiddenPassword = "***************";

// strnlen stops at the limit, so a field filled to its last byte, with no terminating zero, is not
// read beyond its end.
std::string Padded(const char* field, std::size_t limit, std::size_t width) {
    return PadText(std::string_view(field, strnlen(field, limit)), width);
}

// The value a column shows for a user.
using ColumnValue = std::string (*)(const EditorState&, const RecordBuffer&);
// left and right are window columns, both inclusive, of the band filled behind the value; right
// does not cut off a longer value.
struct Column {
    int left;
    int right;
    ColumnValue value;
};
struct Layout {
    std::string_view heading;
    std::vector<Column> columns;
};

// Built at the first call and kept from then on. memory_.browse_layout indexes it and NextLayout
// wraps by kBrowseLayouts, so the number of entries and that constant have to change together.
const std::vector<Layout>& Layouts() {
    static const std::vector<Layout> layouts = {
        {"Name                       City                  Privilege  Calls",
         {
             {2, 26,
              [](const EditorState&, const RecordBuffer& r) {
                  return Padded(r.user().name, 24, 25);
              }},
             {29, 48,
              [](const EditorState&, const RecordBuffer& r) {
                  return Padded(r.user().city, 20, 20);
              }},
             {51, 59,
              [](const EditorState& s, const RecordBuffer& r) {
                  return UserLevelText(s, r.bytes());
              }},
             {62, 66,
              [](const EditorState&, const RecordBuffer& r) { return Number(r.user().calls, 5); }},
         }},
        {"Xpiry  Phone           Msg. Area  File Area  File Tran  File Comp",
         {
             {2, 6,
              [](const EditorState&, const RecordBuffer& r) {
                  // The date flag is tested first, so a user with both flags shows "Date".
                  return std::string((r.user().expiry_flags & kExpireByDate)   ? "Date"
                                     : (r.user().expiry_flags & kExpireByTime) ? "Time"
                                                                               : "None");
              }},
             {9, 22,
              [](const EditorState&, const RecordBuffer& r) {
                  return Padded(r.user().phone, 14, 14);
              }},
             {25, 33,
              [](const EditorState&, const RecordBuffer& r) {
                  return PadText(AreaText(r.bytes(), FieldId::kMessageArea), 9);
              }},
             {36, 44,
              [](const EditorState&, const RecordBuffer& r) {
                  return PadText(AreaText(r.bytes(), FieldId::kFileArea), 9);
              }},
             {47, 55,
              [](const EditorState&, const RecordBuffer& r) {
                  return ProtocolName(r.user().protocol);
              }},
             {58, 66,
              [](const EditorState& s, const RecordBuffer& r) {
                  return std::string(
                      FieldText(s.config.record.comp_labels[CompressorRow(r.user().compressor)]));
              }},
         }},
        {"Password         Last Call Date     UpLoad  DnLoad  Credit  Debit",
         {
             {2, 16,
              [](const EditorState& s, const RecordBuffer& r) {
                  return s.config.record.hide_password ? std::string(kHiddenPassword)
                                                       : PasswordShown(r.bytes());
              }},
             {19, 26,
              [](const EditorState& s, const RecordBuffer& r) {
                  return FormatDate(r.user().last_call, s.config.record.date_format);
              }},
             {28, 35,
              [](const EditorState&, const RecordBuffer& r) {
                  return FormatTime(r.user().last_call);
              }},
             {38, 43,
              [](const EditorState&, const RecordBuffer& r) {
                  return Number(r.user().upload_kb, 6);
              }},
             {46, 51,
              [](const EditorState&, const RecordBuffer& r) {
                  return Number(r.user().download_kb, 6);
              }},
             {54, 59,
              [](const EditorState&, const RecordBuffer& r) { return Number(r.user().credit, 6); }},
             {61, 66,
              [](const EditorState&, const RecordBuffer& r) { return Number(r.user().debit, 6); }},
         }},
    };
    return layouts;
}

// The menu bar.
enum BarTag {
    // The tags run from 1 in the order of kBarItems, so an item's index is its tag less 1;
    // kSearchItem and kEditItem rely on that. A new item has to go to the same place in both
    // lists.
    kFirstTag = 1,
    kPageUpTag,
    kUpTag,
    kDownTag,
    kPageDownTag,
    kLastTag,
    kDeleteTag,
    kSearchTag,
    kEditTag,
};
constexpr RecordBarItem kBarItems[] = {
    {kFirstTag, 2, "First", 'F', "first user"},
    {kPageUpTag, 10, "PageUp", 'U', "page up"},
    {kUpTag, 19, "-", '-', "previous user"},
    {kDownTag, 23, "+", '+', "next user"},
    {kPageDownTag, 27, "PageDn", 'P', "page down"},
    {kLastTag, 37, "Last", 'L', "last user"},
    {kDeleteTag, 44, "Delete", 'D', "DELETED on or off"},
    {kSearchTag, 53, "Search", 'S', "search for a user"},
    {kEditTag, 63, "EDIT", 'E', "the edit screen on this user"},
};
constexpr std::string_view kHelpTitle = "Browse screen";
// What the marks beside the list say, for the key help.
struct MarkHelp {
    std::string_view mark;
    std::string_view text;
};
constexpr MarkHelp kMarkHelp[] = {
    {"\x07 left", "a PERMANENT user"},
    {"\x04 left", "a user marked DELETED"},
    {"\x02 left", "the caller on line now"},
    {"\x07 right", "has a description (USER.EXT)"},
};
// The help strings spell the marks as escape codes; changing a mark constant without its string
// and this test stops the build.
static_assert(kPermanentMark == 7 && kDeletedMark == 4 && kOnLineMark == 2 &&
              kDescriptionMark == 7);
constexpr const RecordBarItem& kSearchItem = kBarItems[kSearchTag - 1];
constexpr const RecordBarItem& kEditItem = kBarItems[kEditTag - 1];

}  // namespace

BrowseView::BrowseView(EditorState& state, RecordScreensMemory& memory)
    : state_(state), memory_(memory), bar_(RecordBarColours(state)) {}

int BrowseView::Count() const {
    return state_.files.slot(kUserSlot).record_count;
}

// Gives a pointer into the cache, or null for a position outside it or past the last user. The
// test against Count() matters in a file with fewer users than buffers, where the buffers beyond
// the count hold no user. After FillCache reads a new block the same pointer may show another
// user.
RecordBuffer* BrowseView::Cached(int position) {
    const int i = position - cache_start_;
    if (i < 0 || i >= static_cast<int>(cache_.size()) || position >= Count()) return nullptr;
    return &cache_[static_cast<std::size_t>(i)];
}

// kCacheEmpty has to be a start from which no page passes FillCache's test for a page already
// held, so that the next fill reads the file.
void BrowseView::EmptyCache() {
    page_offset_ = 0;
    cache_start_ = kCacheEmpty;
}

// The arrows at the old row are blanked before highlight_row_ changes. The current position is
// left to the caller.
void BrowseView::MoveHighlight(int row) {
    console::Console& con = state_.con;
    con.PrintChar(kFirstRow + highlight_row_, kHighlightLeftCol, colours::kLabel, ' ');
    con.PrintChar(kFirstRow + highlight_row_, kHighlightRightCol, colours::kLabel, ' ');
    highlight_row_ = row;
    con.PrintChar(kFirstRow + row, kHighlightLeftCol, colours::kLabel, kHighlightLeft);
    con.PrintChar(kFirstRow + row, kHighlightRightCol, colours::kLabel, kHighlightRight);
}

// Brings the page around position a into the cache, keeping the highlight on its row where the
// ends of the file allow. Afterwards a equals cache_start_ + page_offset_ + highlight_row_, which
// the drawing and MoveTo build on.
void BrowseView::FillCache(int a) {
    const RecordFile& file = state_.files.slot(kUserSlot);
    const int n = file.record_count;
    // A new order, direction or count can put other users at the same positions, so the block is
    // dropped even if it covers the page.
    if (file.order_code != filled_order_ || file.direction != filled_direction_ ||
        n != filled_count_)
        EmptyCache();
    filled_order_ = file.order_code;
    filled_direction_ = file.direction;
    filled_count_ = n;

    const int top = a - highlight_row_;
    const int k = top - cache_start_;
    if (k >= 0 && k <= kCacheRecords - kPageRows) {
        page_offset_ = k;
        return;
    }
    // The page is not wholly cached, so a new block starts 12 records before it. With 100 users, a
    // = 50 and the highlight on row 5, top is 45 and the block starts at 33; 50 - 12 - 33 = 5
    // keeps the highlight where it was.
    page_offset_ = 12;
    cache_start_ = top - 12;
    // Near the end the block slides back to finish on the last user: with 100 users and 40 buffers
    // a start of 68 becomes 60, and a page top of 80 gets the offset 20. A page that would run
    // past the end becomes the last full page.
    if (n - kCacheRecords < cache_start_) {
        cache_start_ = n - kCacheRecords;
        page_offset_ = top - cache_start_;
        if (top + kPageRows > n) page_offset_ = kCacheRecords - kPageRows;
    }
    // Near the start, or with fewer users than buffers, the block begins at 0. The order of the
    // tests counts: the last one sets the offset to 0 for a position within the first page, even
    // where a short file has just made n - kPageRows negative.
    if (cache_start_ < 0) {
        cache_start_ = 0;
        page_offset_ = top;
        if (n < a + kPageRows) page_offset_ = n - kPageRows;
        if (a < kPageRows) page_offset_ = 0;
    }
    // The first fill draws the arrows even when the row stays 0; the test below acts only on a
    // changed row and would leave them out.
    if (first_fill_) {
        first_fill_ = false;
        MoveHighlight(a - page_offset_ - cache_start_);
    }
    if (a - highlight_row_ - page_offset_ != cache_start_)
        MoveHighlight(a - page_offset_ - cache_start_);
    for (int i = 0; i < kCacheRecords && cache_start_ + i < n; ++i) {
        ++records_read_;
        if (!state_.files.ReadRecord(kUserSlot, cache_start_ + i, cache_[static_cast<size_t>(i)]))
            break;
    }
}

// Inside the visible page only the arrows and the header change, and nothing is read. Beyond it
// the highlight keeps its row and the list scrolls: one step down from the bottom row shifts the
// users up by one.
void BrowseView::MoveTo(int a) {
    const int page_top = cache_start_ + page_offset_;
    if (a >= page_top && a <= page_top + kPageRows - 1) {
        MoveHighlight(a - page_offset_ - cache_start_);
        state_.current_position = a;
        DrawHeaderStatus();
        return;
    }
    // Done before RedrawPage, because FillCache derives the page top from the highlight row: the
    // first user goes to the top row, the last to the bottom one.
    if (a == 0) {
        MoveHighlight(0);
    } else if (a == Count() - 1) {
        MoveHighlight(kPageRows - 1);
    }
    state_.current_position = a;
    RedrawPage();
}

// The fill comes first, since the header and the rows are drawn from the cache. The callers are
// fetched once per page redraw; moves within the page go on using that list.
void BrowseView::RedrawPage() {
    FillCache(state_.current_position);
    callers_ = state_.online.Callers(state_.files.slot(kUserSlot).directory);
    DrawHeaderStatus();
    for (int row = 0; row < kPageRows; ++row) DrawRow(row);
}

void BrowseView::DrawHeaderStatus() {
    console::Console& con = state_.con;
    const RecordBuffer* user = Cached(state_.current_position);
    const std::uint16_t status = user ? user->user().status_flags : 0;
    DrawPermanentMark(con, status);
    DrawDeletedMark(con, status, user != nullptr && IsOnLine(callers_, user->user()));
    DrawPosition(state_);
}

void BrowseView::DrawRow(int row) {
    console::Console& con = state_.con;
    const int n = Count();
    // With fewer users than rows, only those from the page top on are shown: 5 users cached from 0
    // take rows 0 to 4, and the rows below are blanked.
    const int shown = n > kPageRows - 1 ? kPageRows : n - (cache_start_ + page_offset_);
    const int window_row = kFirstRow + row;
    const Layout& layout = Layouts()[static_cast<std::size_t>(memory_.browse_layout)];
    const RecordBuffer* buffer = row < shown ? Cached(cache_start_ + page_offset_ + row) : nullptr;
    // A value wider than its band (totals of a million and more) runs on into
    // the gap after it: the gaps are blanked first so that nothing of the
    // user shown before stays there.
    con.Fill(window_row, kListLeft, window_row, kListRight, ' ', colours::kLabel);
    for (const Column& c : layout.columns)
        con.Fill(window_row, c.left, window_row, c.right, ' ', colours::kField);
    if (!buffer) {
        con.PrintChar(window_row, kStatusMarkCol, colours::kTitleHint, ' ');
        con.PrintChar(window_row, kDescriptionMarkCol, colours::kTitleHint, ' ');
        return;
    }
    const UserRecord& u = buffer->user();
    for (const Column& c : layout.columns)
        con.Print(window_row, c.left, colours::kField, c.value(state_, *buffer));
    // One cell serves three marks, so the order decides: on line hides permanent, and permanent
    // hides deleted.
    const std::uint8_t status_mark = IsOnLine(callers_, u)                 ? kOnLineMark
                                     : (u.status_flags & kStatusPermanent) ? kPermanentMark
                                     : (u.status_flags & kStatusDeleted)   ? kDeletedMark
                                                                           : ' ';
    con.PrintChar(window_row, kStatusMarkCol, colours::kTitleHint, status_mark);
    con.PrintChar(window_row, kDescriptionMarkCol, colours::kTitleHint,
                  u.description_offset != 0 ? kDescriptionMark : ' ');
}

void BrowseView::DrawLayout() {
    console::Console& con = state_.con;
    const Layout& layout = Layouts()[static_cast<std::size_t>(memory_.browse_layout)];
    // The headings are all 65 characters long, columns 2 to 66, so each covers the one before
    // without blanking; a shorter one would leave the old tail standing.
    con.Print(kHeadingRow, kHeadingCol, colours::kLabel, layout.heading);
    con.Fill(kFirstRow, kListLeft, kFirstRow + kPageRows - 1, kListRight, ' ', colours::kLabel);
    for (const Column& c : layout.columns)
        con.Fill(kFirstRow, c.left, kFirstRow + kPageRows - 1, c.right, ' ', colours::kField);
}

void BrowseView::DrawFixedParts() {
    console::Console& con = state_.con;
    DrawHeaderWords(con);
    PrintTexts(con, kStatusBlanks);
    DrawOrderName(state_);
    DrawRecordCount(state_);
    DrawFullWidthLine(con, kHeaderLineRow);
    DrawFullWidthLine(con, kBarLineRow);
}

void BrowseView::NextLayout(int delta) {
    // Adding kBrowseLayouts keeps the sum from going negative: one step back from layout 0 of
    // three is (0 + 3 - 1) % 3 = 2. The choice sits in the screens' memory and so outlasts this
    // view.
    memory_.browse_layout = (memory_.browse_layout + kBrowseLayouts + delta) % kBrowseLayouts;
    DrawLayout();
    for (int row = 0; row < kPageRows; ++row) DrawRow(row);
}

// The entries capture this, so they must not be used after the view is gone.
std::vector<HotKeyEntry> BrowseView::HotKeys() {
    return {
        {console::kHome, [this] { Act(kFirstTag); }, "first user"},
        {console::kPgUp, [this] { Act(kPageUpTag); }, "page up"},
        {console::kUp, [this] { Act(kUpTag); }, "previous user"},
        {console::kDown, [this] { Act(kDownTag); }, "next user"},
        {console::kPgDn, [this] { Act(kPageDownTag); }, "page down"},
        {console::kEnd, [this] { Act(kLastTag); }, "last user"},
        {console::kDel, [this] { Act(kDeleteTag); }, "DELETED on or off"},
        {console::KeyForChar('<'), [this] { StepLevel(-1); }, "access level one down"},
        {console::KeyForChar('>'), [this] { StepLevel(1); }, "access level one up"},
        {console::kTab, [this] { NextLayout(1); }, "next set of columns"},
        {console::kShiftTab, [this] { NextLayout(-1); }, "previous set of columns"},
    };
}

// The moves check the position first, so a step beyond either end does nothing, and page moves
// stop at the first or last user. EDIT and Esc do not get here; Run handles them.
void BrowseView::Act(int tag) {
    const int position = state_.current_position;
    const int last = Count() - 1;
    switch (tag) {
        case kFirstTag:
            MoveTo(0);
            break;
        case kPageUpTag:
            if (position > 0) MoveTo(std::max(position - kPageRows, 0));
            break;
        case kUpTag:
            if (position > 0) MoveTo(position - 1);
            break;
        case kDownTag:
            if (position < last) MoveTo(position + 1);
            break;
        case kPageDownTag:
            if (position < last) MoveTo(std::min(last, position + kPageRows));
            break;
        case kLastTag:
            MoveTo(last);
            break;
        case kDeleteTag:
            ToggleDeleted();
            break;
        case kSearchTag:
            DrawBarItem(state_.con, kSearchItem, bar_);
            if (SearchUsers(state_, memory_.search)) {
                FillCache(state_.current_position);
                RedrawPage();
            }
            break;
        default:
            break;
    }
}

// The cached copy decides whether the toggle is allowed, but the flag is flipped on a record read
// anew, so that the save does not put back the older bytes of the cache. Only the flags are then
// copied to the cached row.
void BrowseView::ToggleDeleted() {
    console::Console& con = state_.con;
    RecordBuffer* cached = Cached(state_.current_position);
    if (!cached) return;
    UserRecord& shown = cached->user();
    if (!MayDelete(state_, state_.current_position, cached->bytes())) {
        // The hot keys are off while the box is up, so that a key such as Del does not act on the
        // list beneath it.
        WithoutHotKeys(con, [this] { ErrorBox(state_, kSuicidalSysopText); });
        return;
    }
    if (shown.status_flags & kStatusPermanent) return;
    if (!ReadUserAt(state_, state_.current_position, state_.current_record)) return;
    UserRecord& u = state_.current_record.user();
    u.status_flags ^= kStatusDeleted;
    DrawDeletedMark(con, u.status_flags, IsOnLine(callers_, u));
    con.PrintChar(kFirstRow + highlight_row_, kStatusMarkCol, colours::kTitleHint,
                  IsOnLine(callers_, u)               ? kOnLineMark
                  : (u.status_flags & kStatusDeleted) ? kDeletedMark
                                                      : ' ');
    SaveCurrentRecord(state_);
    KeepSaved(*cached, [&] { shown.status_flags = u.status_flags; });
}

// A step that gives the level the user already has ends here, with nothing read or written.
// Otherwise the level is set in a freshly read record, saved, and then set in the cached row as
// well.
void BrowseView::StepLevel(int direction) {
    RecordBuffer* cached = Cached(state_.current_position);
    if (!cached) return;
    const int level = SteppedLevel(state_, cached->bytes(), direction);
    if (level == UserLevel(cached->bytes())) return;
    if (!ReadUserAt(state_, state_.current_position, state_.current_record)) return;
    if (!ChangeUserLevel(state_, state_.current_record.bytes(), level)) return;
    if (memory_.browse_layout == 0)
        state_.con.Print(kFirstRow + highlight_row_, kLevelCol, colours::kField,
                         UserLevelText(state_, state_.current_record.bytes()));
    SaveCurrentRecord(state_);
    // The row takes the level and, on version 3, its equivalent with it.
    KeepSaved(*cached, [&] { ChangeUserLevel(state_, cached->bytes(), level); });
}

// Call it after SaveCurrentRecord, whose outcome current_record_merged reports. A plain save needs
// just the one change repeated in the cached row. After a merge the whole record is copied before
// the redraw, which would otherwise show the old bytes still in the cache.
void BrowseView::KeepSaved(RecordBuffer& cached, const std::function<void()>& copy_change) {
    if (!state_.current_record_merged) {
        copy_change();
        return;
    }
    // The save merged a change of the board: the row shows the record written.
    state_.current_record_merged = false;
    cached = state_.current_record;
    RedrawPage();
}

bool BrowseView::MainMenuAndAct() {
    DrawBarItem(state_.con, kEditItem, bar_);
    const int code = OpenMainMenu(state_);
    // Records or their positions changed in the visit, whatever its last
    // code says: the page is read again.
    if (state_.records_changed && code != kLoopQuit) {
        state_.records_changed = false;
        EmptyCache();
        DrawOrderName(state_);
        DrawRecordCount(state_);
        RedrawPage();
    }
    switch (code) {
        case kLoopAppended:
            DrawRecordCount(state_);
            RedrawPage();
            break;
        case kLoopQuit:
            return true;
        case kLoopIndexOrdered:
            DrawOrderName(state_);
            RedrawPage();
            break;
        case kLoopPacked:
            DrawOrderName(state_);
            DrawRecordCount(state_);
            RedrawPage();
            break;
        // A global scan can change records while their order and count stay the same, so the cache
        // has to be emptied here; the cases above leave it to FillCache to notice the change.
        case kLoopGlobalDone:
            EmptyCache();
            RedrawPage();
            break;
        default:
            break;
    }
    return false;
}

// On 0 no window is open and the main loop is sent to the edit screen. The buffers are allocated
// before the window is opened, so a failed allocation has no window to close.
int BrowseView::Open() {
    console::Console& con = state_.con;
    first_fill_ = true;
    highlight_row_ = 0;
    EmptyCache();
    const int record_length = state_.files.slot(kUserSlot).record_length;
    try {
        cache_.assign(kCacheRecords, RecordBuffer(record_length));
    } catch (const std::bad_alloc&) {
        state_.main_loop_code = kLoopToEdit;
        return 0;
    }
    if (!OpenRecordWindow(state_)) {
        cache_.clear();
        state_.main_loop_code = kLoopToEdit;
        return 0;
    }
    con.HideCursor();
    DrawFixedParts();
    DrawLayout();
    con.Fill(kBarRow, 0, kBarRow, kRecordWidth - 1, ' ', bar_.text);
    // Switched on before the first page is read, and for order code 1 alone; Close switches it off
    // whatever the order is by then.
    if (state_.files.slot(kUserSlot).order_code == 1) state_.files.SetBuffering(kUserSlot, 1);
    RedrawPage();
    return 1;
}

void BrowseView::Close() {
    state_.files.SetBuffering(kUserSlot, 0);
    state_.con.CloseWindow();
    cache_.clear();
}

// The last choice is handed back to the bar on the next pass, starting with EDIT. When Open fails
// it has already undone its own steps, so Close is not called.
void BrowseView::Run() {
    if (!Open()) return;
    console::Console& con = state_.con;
    int choice = kEditTag;
    const std::vector<HotKeyEntry> hot_keys = HotKeys();
    console::KeyHelp marks;
    for (const MarkHelp& m : kMarkHelp) marks.Add(m.mark, m.text);
    for (;;) {
        console::MenuEnd end = console::MenuEnd::kChosen;
        choice =
            RunRecordBar(con, kBarItems, choice, kEditTag, bar_, hot_keys, end, kHelpTitle, marks);
        const int tag = choice;
        if (tag == kEditTag) {
            state_.main_loop_code = kLoopToEdit;
            break;
        }
        if (tag < 0) {
            // A negative choice other than Esc ends the program; Esc opens the main menu, and the
            // bar goes on unless the user quits there.
            if (end != console::MenuEnd::kEscape) FatalExit(state_, 1);
            if (MainMenuAndAct()) break;
            continue;
        }
        Act(tag);
    }
    Close();
}

// Each visit gets a new view with its own cache; the layout and the search carry over in memory.
void BrowseScreen(EditorState& state, RecordScreensMemory& memory) {
    BrowseView(state, memory).Run();
}
