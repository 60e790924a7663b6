// Menus: building the tree of levels, drawing items and the selection bar,
// and the key loop of Get (bar, pull-downs, lists, hot characters, actions).
#include "console/menu.h"

#include <algorithm>
#include <cctype>

namespace console {
namespace {

// Folds only ASCII a to z. Control characters such as '\n' and bytes above 0x7F pass through
// unchanged, so they match only themselves.
int UpperChar(int c) {
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

// Index of the first occurrence of the hot character in the text, or -1.
int HotIndex(const std::string& text, int hot) {
    if (hot == 0) return -1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cast keeps bytes above 0x7F positive. As a signed char they would turn negative and
        // never equal a hot value given as 128 to 255.
        if (UpperChar(static_cast<unsigned char>(text[i])) == UpperChar(hot)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

// --- Building --------------------------------------------------------------

int Menu::Begin(int top, int left, int bottom, int right, int border_type, Attr border_attr,
                Attr interior_attr, Action on_open) {
    // Levels refer to each other by their index in levels_, so the links hold while levels_ grows.
    // Index 0 is the root, the level Get opens.
    int index = static_cast<int>(levels_.size());
    Level level;
    if (!levels_.empty()) {
        // A pull-down follows an item with kItemHasPullDown in a level being built.
        if (building_.empty()) return build_error_ = true, 0;
        Level& parent = levels_[building_.back()];
        // The pull-down attaches to the item added last, which must carry the flag and have no
        // child yet. Begin therefore has to come right after its item, before the next Item call.
        if (parent.items.empty() || !(parent.items.back().flags & kItemHasPullDown) ||
            parent.items.back().child >= 0) {
            return build_error_ = true, 0;
        }
        parent.items.back().child = index;
        level.parent = building_.back();
        level.parent_item = static_cast<int>(parent.items.size()) - 1;
    }
    level.own_window = true;
    level.rect = {top, left, bottom, right};
    level.border_type = border_type;
    level.border_attr = border_attr;
    level.interior_attr = interior_attr;
    level.on_open = std::move(on_open);
    levels_.push_back(std::move(level));
    // building_ is a stack: until the matching End, the building calls apply to this level, and
    // afterwards to its parent again.
    building_.push_back(index);
    return 1;
}

// Begins a level with an empty rectangle, then marks it as having no window of its own. OpenLevel
// then draws it in whatever window is active at that moment and fails if there is none, and
// CloseTop leaves that window open.
int Menu::BeginInActiveWindow(Action on_open) {
    if (!Begin(0, 0, 0, 0, 0, 0, 0, std::move(on_open))) return 0;
    levels_.back().own_window = false;
    return 1;
}

// Adds to the innermost level still being built. Row and column count from 0 at the top left of
// the window's interior; DrawItem clips what falls outside it.
int Menu::Item(int row, int col, std::string_view text, int hot, int tag, int flags,
               Action action) {
    if (building_.empty()) return build_error_ = true, 0;
    ItemData item;
    item.row = row;
    item.col = col;
    item.text = std::string(text);
    item.hot = hot;
    item.tag = tag;
    item.flags = flags;
    item.action = std::move(action);
    levels_[building_.back()].items.push_back(std::move(item));
    return 1;
}

// Closes the innermost level being built and gives it its looks and starting item. Each Begin
// needs its own End, pull-downs before their parents, or Validate refuses the menu.
int Menu::End(int initial_tag, int type, int bar_width, int text_offset, Attr text_attr,
              Attr hot_attr, Attr unavailable_attr, Attr bar_attr) {
    if (building_.empty()) return build_error_ = true, 0;
    Level& level = levels_[building_.back()];
    building_.pop_back();
    level.ended = true;
    level.initial_tag = initial_tag;
    level.type = type;
    level.bar_width = bar_width;
    level.text_offset = std::max(text_offset, 0);
    level.text_attr = text_attr;
    level.hot_attr = hot_attr;
    level.unavailable_attr = unavailable_attr;
    level.bar_attr = bar_attr;
    // Must follow the assignment of initial_tag, which StartItem reads.
    level.current = StartItem(level);
    // An empty level still returns 1 here, but Validate then refuses the menu. That lets the
    // running code index items[current] without checking for an empty list.
    if (level.items.empty()) build_error_ = true;
    return 1;
}

// Applies to the item added last in the innermost level. Unlike Item or End, a misplaced call only
// returns 0 and does not spoil the build.
int Menu::ItemHelp(std::string_view text) {
    if (building_.empty() || levels_[building_.back()].items.empty()) return 0;
    levels_[building_.back()].items.back().help = std::string(text);
    return 1;
}

int Menu::Help(std::string_view title, const KeyHelp& notes) {
    if (building_.empty()) return 0;
    Level& level = levels_[building_.back()];
    level.help_title = std::string(title);
    level.help_notes = notes;
    return 1;
}

// Replaces the help text of a movement key for this level; the key's effect stays the same. When a
// key is described twice, LevelHelp uses the later text.
int Menu::DescribeKey(Key key, std::string_view text) {
    if (building_.empty()) return 0;
    levels_[building_.back()].key_texts.emplace_back(key, std::string(text));
    return 1;
}

int Menu::OnHighlight(HighlightAction action) {
    if (building_.empty()) return 0;
    levels_[building_.back()].on_highlight = std::move(action);
    return 1;
}

bool Menu::Validate() const {
    if (build_error_ || levels_.empty() || !building_.empty()) return false;
    for (const Level& level : levels_) {
        if (!level.ended) return false;
        for (const ItemData& item : level.items) {
            // A flagged item whose pull-down was never begun would have nothing to open, so the
            // whole menu is refused.
            if ((item.flags & kItemHasPullDown) && item.child < 0) return false;
        }
    }
    return true;
}

// --- Item lookup and state -----------------------------------------------

Menu::ItemData* Menu::FindItem(int tag) {
    // Tags are looked up across all levels in the order they were begun. With duplicate tags the
    // first match is found and the others cannot be reached by tag.
    for (Level& level : levels_) {
        for (ItemData& item : level.items) {
            if (item.tag == tag) return &item;
        }
    }
    return nullptr;
}

const Menu::ItemData* Menu::FindItem(int tag) const {
    // Shares the search above; the cast is harmless because the search changes nothing and the
    // result is const again.
    return const_cast<Menu*>(this)->FindItem(tag);
}

bool Menu::Selectable(const Level& level, int index) const {
    return index >= 0 && index < static_cast<int>(level.items.size()) &&
           !(level.items[index].flags & kItemUnavailable);
}

// Prefers the item with the initial tag, then the first available one. When none is available it
// returns 0, an index that is not selectable, which is why Choose checks again.
int Menu::StartItem(const Level& level) const {
    int n = static_cast<int>(level.items.size());
    for (int i = 0; i < n; ++i) {
        if (level.items[i].tag == level.initial_tag && Selectable(level, i)) return i;
    }
    for (int i = 0; i < n; ++i) {
        if (Selectable(level, i)) return i;
    }
    return 0;
}

// The next selectable item `delta` steps away (wrapping); `from` when none.
int Menu::Move(const Level& level, int from, int delta) const {
    int n = static_cast<int>(level.items.size());
    for (int step = 1; step <= n; ++step) {
        // Adding n after the first remainder keeps the index from going negative: with 4 items,
        // from 0 and delta -1, step 1 gives (-1 % 4 + 4) % 4 = 3. The last step comes back to
        // `from` itself.
        int i = ((from + delta * step) % n + n) % n;
        if (Selectable(level, i)) return i;
    }
    return from;
}

int Menu::CurrentTag() const {
    if (open_.empty()) return -1;
    const Level& level = levels_[open_.back()];
    return level.items.empty() ? -1 : level.items[level.current].tag;
}

// May be called before, during or between runs. The new text is drawn at once when the menu is on
// top, otherwise at the next redraw.
int Menu::SetItemText(int tag, std::string_view text) {
    ItemData* item = FindItem(tag);
    if (!item) return 0;
    item->text = std::string(text);
    Redraw();
    return 1;
}

int Menu::SetItemHot(int tag, int hot) {
    ItemData* item = FindItem(tag);
    if (!item) return 0;
    item->hot = hot;
    Redraw();
    return 1;
}

// The bar is not moved off an item that becomes unavailable here: Choose refuses it, and OpenLevel
// picks another when the level is next opened.
int Menu::SetItemAvailable(int tag, bool available) {
    ItemData* item = FindItem(tag);
    if (!item) return 0;
    item->flags = available ? (item->flags & ~kItemUnavailable) : (item->flags | kItemUnavailable);
    Redraw();
    return 1;
}

bool Menu::ItemAvailable(int tag) const {
    const ItemData* item = FindItem(tag);
    return item && !(item->flags & kItemUnavailable);
}

std::string Menu::ItemText(int tag) const {
    const ItemData* item = FindItem(tag);
    return item ? item->text : std::string();
}

// --- Drawing ----------------------------------------------------------------

// True when no window other than the menu's own lies over the innermost level.
bool Menu::OnTop() const {
    // depth is the window count just after the level opened. If it was 2 and an action opens a
    // window, the count is 3 and drawing has to wait, because DrawItem writes straight to screen
    // cells and would paint over that window.
    return con_ && !open_.empty() && con_->WindowCount() == levels_[open_.back()].depth;
}

void Menu::Redraw() {
    if (OnTop()) {
        RedrawOpen();
    } else {
        // Picked up by Choose once the action returns with the menu on top, or by Get before it
        // reads the next key.
        dirty_ = true;
    }
}

// Whether a screen cell of a level lies under the window of a level opened
// after it.
bool Menu::Covered(int level, int row, int col) const {
    auto pos = std::find(open_.begin(), open_.end(), level);
    // Looks only at levels opened after this one. A level that is not open is never covered, and
    // levels without their own window cover nothing.
    for (auto it = pos == open_.end() ? pos : pos + 1; it != open_.end(); ++it) {
        const Level& inner = levels_[*it];
        if (inner.own_window && row >= inner.rect.top && row <= inner.rect.bottom &&
            col >= inner.rect.left && col <= inner.rect.right) {
            return true;
        }
    }
    return false;
}

void Menu::DrawItem(int level_index, int index) {
    const Level& level = levels_[level_index];
    const ItemData& item = level.items[index];
    bool selected = index == level.current;
    bool available = !(item.flags & kItemUnavailable);
    int len = static_cast<int>(item.text.size());
    // With no bar width the bar is just as wide as the offset plus the text: offset 1 and "File"
    // give 5 cells, a blank and four letters. A fixed width pads shorter text and cuts longer
    // text.
    int width = level.bar_width > 0 ? level.bar_width : level.text_offset + len;
    // The hot character is marked only on available items away from the bar, so the bar and
    // unavailable items keep a single colour.
    int hot = available && !selected ? HotIndex(item.text, item.hot) : -1;
    Attr base = !available ? level.unavailable_attr : selected ? level.bar_attr : level.text_attr;
    const Rect& in = level.interior;
    int row = in.top + item.row;
    if (item.row < 0 || row > in.bottom) return;
    for (int i = 0; i < width; ++i) {
        int col = in.left + item.col + i;
        if (item.col + i < 0 || col > in.right) continue;
        if (Covered(level_index, row, col)) continue;
        int pos = i - level.text_offset;
        auto ch = (pos >= 0 && pos < len) ? static_cast<std::uint8_t>(item.text[pos])
                                          : static_cast<std::uint8_t>(' ');
        // The test hot >= 0 is needed because pos is negative in the offset cells: with offset 1
        // the first cell has pos -1, which would match "no hot character".
        Attr attr = pos == hot && hot >= 0 ? level.hot_attr : base;
        con_->screen().Put(row, col, Cell{ch, con_->MapAttr(attr)});
    }
}

void Menu::DrawLevel(int level) {
    for (int i = 0; i < static_cast<int>(levels_[level].items.size()); ++i) DrawItem(level, i);
}

void Menu::RedrawOpen() {
    dirty_ = false;
    // Draws from the root inwards; Covered keeps an outer level from painting over the pull-downs
    // above it.
    for (int level : open_) DrawLevel(level);
}

// Moves the bar. current must change before the two draws, since DrawItem compares against it: the
// old item then loses the bar and the new one gets it. The highlight action runs last, with the
// bar already in place, even when the index did not change.
void Menu::Rest(int level_index, int index) {
    Level& level = levels_[level_index];
    int old = level.current;
    level.current = index;
    DrawItem(level_index, old);
    DrawItem(level_index, index);
    if (level.on_highlight) level.on_highlight(level.items[index].tag);
}

// --- Opening and closing ------------------------------------------------------

int Menu::OpenLevel(int level_index) {
    Level& level = levels_[level_index];
    if (level.own_window) {
        if (!con_->OpenWindow(level.rect.top, level.rect.left, level.rect.bottom, level.rect.right,
                              level.border_type, level.border_attr, level.interior_attr)) {
            return 0;
        }
    } else if (!con_->HasWindow()) {
        return 0;
    }
    // Read after the window is open, because the level draws inside whichever window is active
    // now.
    level.interior = con_->InteriorRect();
    level.depth = con_->WindowCount();
    // current survives from the previous opening, so a level reopens on the item last used unless
    // that has become unavailable.
    if (!Selectable(level, level.current)) level.current = StartItem(level);
    // Entered before on_open runs, so CurrentTag and OnTop already refer to this level inside that
    // action. Drawing comes after it, so item changes it makes show at once.
    open_.push_back(level_index);
    if (level.on_open) level.on_open();
    DrawLevel(level_index);
    if (levels_[level_index].on_highlight) {
        levels_[level_index].on_highlight(level.items[level.current].tag);
    }
    return 1;
}

void Menu::CloseTop() {
    if (open_.empty()) return;
    const Level& level = levels_[open_.back()];
    if (level.own_window) con_->CloseWindow();
    open_.pop_back();
}

void Menu::CloseAll() {
    while (!open_.empty()) CloseTop();
}

// --- Running --------------------------------------------------------------------

Menu::Step Menu::Choose(int level_index, int index) {
    // Guards the Enter key too, since the bar may rest on an unavailable item.
    if (!Selectable(levels_[level_index], index)) return Step::kStay;
    if (index != levels_[level_index].current) Rest(level_index, index);
    const ItemData& item = levels_[level_index].items[index];
    // A pull-down takes precedence: an item that has one opens it, and its own action is not run.
    if ((item.flags & kItemHasPullDown) && item.child >= 0) {
        return OpenLevel(item.child) ? Step::kStay : Step::kError;
    }
    // Tag and flags are copied before the action runs, so the outcome depends on the item as it
    // was when chosen.
    int tag = item.tag;
    if (item.action) {
        Action action = item.action;  // the item may be changed by its action
        int flags = item.flags;
        action();
        // Without kItemClosesAll the menu stays open after the action. With it, or with no action
        // at all, Get ends and returns the tag.
        if (!(flags & kItemClosesAll)) {
            if (dirty_ && OnTop()) RedrawOpen();
            return Step::kStay;
        }
    }
    chosen_tag_ = tag;
    return Step::kDone;
}

// The movement keys of every menu, in the order the key help lists them.
const Menu::NavKey Menu::kNavKeys[] = {
    {kEnter, 0, "choose the marked item",
     [](Menu& m, int level, Key) { return m.Choose(level, m.levels_[level].current); }},
    {kEsc, 0, "close this menu",
     [](Menu& m, int level, Key) {
         // Esc on the root level ends Get; deeper down it closes just one level.
         if (level == m.open_.front()) return Step::kEscape;
         m.CloseTop();
         return Step::kStay;
     }},
    {kHome, 0, "go to the first item",
     [](Menu& m, int level, Key) {
         const Level& l = m.levels_[level];
         // Starting from the last item and stepping forward wraps to index 0 first, so this lands
         // on the first selectable item. End mirrors it by stepping back from 0.
         m.Rest(level, m.Move(l, static_cast<int>(l.items.size()) - 1, 1));
         return Step::kStay;
     }},
    {kEnd, 0, "go to the last item",
     [](Menu& m, int level, Key) {
         m.Rest(level, m.Move(m.levels_[level], 0, -1));
         return Step::kStay;
     }},
    {kLeft, kOnBar, "move along the items", &Menu::Along},
    {kRight, kOnBar, "move along the items", &Menu::Along},
    {kLeft, kFromBar, "the neighbouring menu", &Menu::Neighbour},
    {kRight, kFromBar, "the neighbouring menu", &Menu::Neighbour},
    {kUp, kInList, "move the bar up and down", &Menu::Along},
    {kDown, kInList, "move the bar up and down", &Menu::Along},
    {kHelpKey, 0, "show this help",
     [](Menu& m, int level, Key) {
         ShowKeyHelp(*m.con_,
                     m.levels_[level].help_title.empty() ? std::string_view("Menu")
                                                         : m.levels_[level].help_title,
                     m.LevelHelp(level));
         return Step::kStay;
     }},
};

Menu::Step Menu::Along(Menu& m, int level, Key key) {
    const int delta = key == kLeft || key == kUp ? -1 : 1;
    Level& l = m.levels_[level];
    const int next = m.Move(l, l.current, delta);
    m.Rest(level, next);
    // browsing is set by Neighbour when Left or Right leaves a pull-down for an item without one.
    // The next move onto an item with a pull-down then opens it, so pull-downs keep following the
    // bar. Otherwise moving along the bar opens nothing.
    if (!l.browsing) return Step::kStay;
    const ItemData& item = l.items[static_cast<std::size_t>(next)];
    if (!(item.flags & kItemHasPullDown) || item.child < 0) return Step::kStay;
    l.browsing = false;
    return m.OpenLevel(item.child) ? Step::kStay : Step::kError;
}

Menu::Step Menu::Neighbour(Menu& m, int level, Key key) {
    const int delta = key == kLeft ? -1 : 1;
    // Taken before CloseTop. It is a valid index because KindsOf gives kFromBar only to levels
    // with a parent.
    const int parent = m.levels_[level].parent;
    m.CloseTop();
    // The parent is now the innermost level, so nothing covers its items when Rest redraws them.
    Level& bar = m.levels_[parent];
    const int next = m.Move(bar, bar.current, delta);
    m.Rest(parent, next);
    const ItemData& item = bar.items[next];
    if (!(item.flags & kItemHasPullDown) || item.child < 0) {
        bar.browsing = true;
        return Step::kStay;
    }
    return m.OpenLevel(item.child) ? Step::kStay : Step::kError;
}

// The kinds decide which entries of kNavKeys apply. A pull-down under a horizontal bar is both
// kInList and kFromBar: Up/Down move in it, Left/Right change menus. Under a vertical list it is
// only kInList, and Left/Right do nothing.
int Menu::KindsOf(int level_index) const {
    const Level& level = levels_[level_index];
    int kinds = 0;
    if (level.type & kMenuHorizontal) kinds |= kOnBar;
    if (level.type & (kMenuVertical | kMenuPullDown)) kinds |= kInList;
    if ((level.type & kMenuPullDown) && level.parent >= 0 &&
        (levels_[level.parent].type & kMenuHorizontal)) {
        kinds |= kFromBar;
    }
    return kinds;
}

KeyHelp Menu::LevelHelp(int level_index) const {
    const Level& level = levels_[level_index];
    KeyHelp help = level.help_notes;
    for (const ItemData& item : level.items) {
        if (item.hot == 0) continue;
        // '\n' has no printable form, so it is listed under the name of Ctrl+Enter, the key that
        // produces it.
        const std::string key = item.hot == '\n'
                                    ? KeyName(kCtrlEnter)
                                    : std::string(1, static_cast<char>(UpperChar(item.hot)));
        std::string text = item.help;
        if (text.empty()) {
            const auto first = item.text.find_first_not_of(' ');
            const auto last = item.text.find_last_not_of(' ');
            // Without a help text the item's own text is used, stripped of outer blanks: "  Save
            // " has first 2 and last 5, giving substr(2, 4) = "Save". A blank text stays empty and
            // Add drops the row.
            if (first != std::string::npos) text = item.text.substr(first, last - first + 1);
        }
        help.Add(key, text);
    }
    help.AddHotKeys(*con_);
    const int kinds = KindsOf(level_index);
    for (const NavKey& nav : kNavKeys) {
        // The same test as in HandleKey, so the help lists just the movement keys that act in this
        // level.
        if (nav.kinds != 0 && !(nav.kinds & kinds)) continue;
        if (con_->HasHotKey(nav.key)) continue;  // the hot key takes it
        std::string_view text = nav.text;
        for (const auto& [key, own] : level.key_texts) {
            // No break, so the last description of a key wins. An empty one removes the key from
            // the help, as Add ignores empty texts.
            if (key == nav.key) text = own;
        }
        help.Add(nav.key, text);
    }
    return help;
}

Menu::Step Menu::HandleKey(int level_index, Key key) {
    Level& level = levels_[level_index];
    const int kinds = KindsOf(level_index);
    // Movement keys are matched on the full key code and come before hot characters, so an item
    // cannot take over Enter or Esc.
    for (const NavKey& nav : kNavKeys) {
        if (nav.key == key && (nav.kinds == 0 || (nav.kinds & kinds))) {
            return nav.act(*this, level_index, key);
        }
    }
    const int n = static_cast<int>(level.items.size());
    // F10 chooses the item of Ctrl+Enter, for terminals that cannot send it.
    int ch = IsCtrlEnter(key) ? KeyChar(kCtrlEnter) : KeyChar(key);
    // Function and cursor keys carry no character and cannot match an item.
    if (ch == 0) return Step::kStay;
    for (int i = 0; i < n; ++i) {
        const ItemData& item = level.items[i];
        // Unavailable items are skipped rather than ending the search, so a later item with the
        // same hot character can still be chosen.
        if (item.hot != 0 && UpperChar(item.hot) == UpperChar(ch) && Selectable(level, i)) {
            return Choose(level_index, i);
        }
    }
    return Step::kStay;
}

int Menu::Get(Console& con) {
    // Also refuses a nested call, such as from one of the menu's own actions, because open_ and
    // con_ belong to the run in progress.
    if (!Validate() || !open_.empty()) {
        last_end_ = MenuEnd::kError;
        return -1;
    }
    con_ = &con;
    dirty_ = false;
    for (Level& level : levels_) level.browsing = false;
    int result = -1;
    if (!OpenLevel(0)) {
        last_end_ = MenuEnd::kError;
    } else {
        for (;;) {
            if (dirty_) RedrawOpen();
            Key key = con.ReadKey();
            // The innermost level is looked up for each key, since the previous key may have
            // opened or closed levels.
            Step step = HandleKey(open_.back(), key);
            if (step == Step::kStay) continue;
            if (step == Step::kDone) {
                result = chosen_tag_;
                last_end_ = MenuEnd::kChosen;
            } else {
                // Esc and errors both return -1; last_end_ tells them apart.
                last_end_ = step == Step::kEscape ? MenuEnd::kEscape : MenuEnd::kError;
            }
            break;
        }
        CloseAll();
    }
    // With no console OnTop is false, so item changes between runs only set dirty_ and draw
    // nothing.
    con_ = nullptr;
    return result;
}

}  // namespace console
