// Menus: bars with pull-downs and vertical lists, built level by level
// (Begin, Item..., End; an item with a pull-down is followed by the
// pull-down's Begin, Items and End) and run with Get.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/key_help.h"

namespace console {

// Item flags.
inline constexpr int kItemHasPullDown = 1;  // the next Begin..End is its pull-down
inline constexpr int kItemUnavailable = 2;  // shown in the unavailable colour, cannot be chosen
inline constexpr int kItemClosesAll = 8;    // every open menu closes after its action

// Menu type bits and the types the screens use.
inline constexpr int kMenuHorizontal = 1;     // Left/Right move along the items
inline constexpr int kMenuVertical = 2;       // Up/Down move
inline constexpr int kMenuPullDown = 8;       // vertical, hanging from a bar: Left/Right
                                              // close it and open the neighbouring one
inline constexpr int kMenuTypeBar = 33;       // horizontal bar (bit 32 has no effect here)
inline constexpr int kMenuTypePullDown = 40;  // pull-down hanging from a bar
inline constexpr int kMenuTypeList = 2;       // vertical list
inline constexpr int kMenuTypeRow = 1;        // horizontal row of items

// How the last Get ended.
enum class MenuEnd {
    kChosen,  // an item was chosen; Get returned its tag
    kEscape,  // Esc on the outermost menu; Get returned -1
    kError,   // the menu was not built completely or its window could not be
              // opened; Get returned -1
};

class Menu {
  public:
    using Action = std::function<void()>;
    using HighlightAction = std::function<void(int tag)>;

    Menu() = default;
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    // --- Building. Each returns 1, or 0 when called out of order (a Begin
    // that does not follow the first call or an item with kItemHasPullDown,
    // an Item or End without an open Begin); a menu with such an error fails
    // in Get.
    //
    // A level with a window of its own (screen cells, corners inclusive).
    // `on_open` runs each time the window opens, before the items are drawn.
    int Begin(int top, int left, int bottom, int right, int border_type, Attr border_attr,
              Attr interior_attr, Action on_open = {});
    // A level drawn in the window that is active when it runs (no window of
    // its own); `on_open` runs each time it starts.
    int BeginInActiveWindow(Action on_open = {});
    // An item at a row and column of the level's window interior. `hot` is the
    // character that chooses it, matched without regard to case against the
    // character of the key (0: none; '\n' is Ctrl+Enter, also chosen with F10). The first
    // occurrence of the hot character in the text is drawn in the hot colour.
    int Item(int row, int col, std::string_view text, int hot, int tag, int flags = 0,
             Action action = {});
    // Ends the level: the item it starts on (the first available item when no
    // item has the tag), its type, the selection bar's width (0: the text
    // offset plus the text's length), the column offset of the text inside
    // the bar, and the colours of text, hot character, unavailable items and
    // the selection bar. Every item fills the bar's width, blanks after its text.
    int End(int initial_tag, int type, int bar_width, int text_offset, Attr text_attr,
            Attr hot_attr, Attr unavailable_attr, Attr bar_attr);
    // What the item added last does, as the key help (F1) says it beside the
    // item's hot character; without it the help shows the item's text.
    int ItemHelp(std::string_view text);
    // The key help of the level being built: its title and rows listed before
    // the level's keys (notes, marks, what its items show).
    int Help(std::string_view title, const KeyHelp& notes = {});
    // What a movement key (Esc, Enter, Home, End, arrows) does in the level
    // being built, when it says more than the kit's own words; an empty text
    // leaves the key out of the help.
    int DescribeKey(Key key, std::string_view text);
    // Runs for the level being built whenever its selection bar comes to rest
    // on an item (also when the level opens), with the item's tag.
    int OnHighlight(HighlightAction action);

    // --- Running. F1 shows the key help of the innermost open level: its
    // notes, its items' hot characters, the hot keys that carry a help text
    // and the movement keys of its kind (those a hot key takes are left out).
    // Runs the outermost level and returns the tag of the item
    // chosen, or -1 (see LastEnd). Windows of the menu are closed when Get
    // returns; a level begun in the active window stays drawn, selection bar
    // included. Get may be called again; each level then starts on the item
    // last chosen or rested on in it.
    int Get(Console& con);
    MenuEnd LastEnd() const { return last_end_; }
    bool EndedByEsc() const { return last_end_ == MenuEnd::kEscape; }

    // --- For actions and hot keys while Get runs (they also work before).
    // The tag under the selection bar of the innermost open level (-1 when
    // none is open).
    int CurrentTag() const;
    // Change an item found by tag (the first item with that tag in the tree);
    // an open level redraws the change before it reads the next key. 0 when no
    // item has the tag.
    int SetItemText(int tag, std::string_view text);
    int SetItemHot(int tag, int hot);
    int SetItemAvailable(int tag, bool available);
    bool ItemAvailable(int tag) const;
    std::string ItemText(int tag) const;
    // Redraws every open level (at once when no other window covers the menu,
    // else before the next key is read).
    void Redraw();

  private:
    struct ItemData {
        int row = 0, col = 0;
        std::string text;
        int hot = 0;
        int tag = 0;
        int flags = 0;
        Action action;
        std::string help;
        int child = -1;  // level index of the pull-down
    };
    struct Level {
        bool own_window = false;
        Rect rect;
        int border_type = 0;
        Attr border_attr = 0, interior_attr = 0;
        Action on_open;
        HighlightAction on_highlight;
        std::string help_title;
        KeyHelp help_notes;
        std::vector<std::pair<Key, std::string>> key_texts;
        std::vector<ItemData> items;
        int parent = -1;       // level index of the parent
        int parent_item = -1;  // item index in the parent
        bool ended = false;
        int initial_tag = 0, type = 0, bar_width = 0, text_offset = 0;
        Attr text_attr = 0, hot_attr = 0, unavailable_attr = 0, bar_attr = 0;
        int current = 0;  // item index under the bar
        // A bar that Left or Right in a pull-down left on an item without
        // one: the pull-downs are still being browsed, so Left and Right open
        // the next item's pull-down.
        bool browsing = false;
        Rect interior;  // where the items are drawn while the level is open
        int depth = 0;  // window count while the level is open
    };
    enum class Step { kStay, kDone, kEscape, kError };
    // A key the kit's menus handle: the kinds of level it works in (0: every
    // level), what it does for the key help, and the step.
    enum Kind { kOnBar = 1, kInList = 2, kFromBar = 4 };
    struct NavKey {
        Key key;
        int kinds;
        std::string_view text;
        Step (*act)(Menu& menu, int level, Key key);
    };
    static const NavKey kNavKeys[];
    static Step Along(Menu& menu, int level, Key key);
    static Step Neighbour(Menu& menu, int level, Key key);

    ItemData* FindItem(int tag);
    const ItemData* FindItem(int tag) const;
    bool Selectable(const Level& level, int index) const;
    int StartItem(const Level& level) const;
    int Move(const Level& level, int from, int delta) const;
    int OpenLevel(int level);
    void CloseTop();
    void CloseAll();
    bool Covered(int level, int row, int col) const;
    void DrawItem(int level, int index);
    void DrawLevel(int level);
    void RedrawOpen();
    bool OnTop() const;
    void Rest(int level, int index);
    Step Choose(int level, int index);
    Step HandleKey(int level, Key key);
    int KindsOf(int level) const;
    KeyHelp LevelHelp(int level) const;
    bool Validate() const;

    std::vector<Level> levels_;
    std::vector<int> building_;  // levels begun and not yet ended
    std::vector<int> open_;      // levels open while Get runs, outermost first
    Console* con_ = nullptr;     // while Get runs
    int chosen_tag_ = -1;
    bool build_error_ = false;
    bool dirty_ = false;
    MenuEnd last_end_ = MenuEnd::kChosen;
};

}  // namespace console
