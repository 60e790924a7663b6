// Windows, drawing, lines with junctions, the cursor, hot keys, key reads,
// time and tones of the Console.
#include "console/console.h"

#include <algorithm>
#include <array>

namespace console {
namespace {

// Border types 0..5 in code page 437: top-left, top, top-right, left, right,
// bottom-left, bottom, bottom-right, cross, left/right/top/bottom junction.
constexpr std::array<BorderChars, kBorderTypes> kBorders = {{
    {0xDA, 0xC4, 0xBF, 0xB3, 0xB3, 0xC0, 0xC4, 0xD9, 0xC5, 0xC3, 0xB4, 0xC2, 0xC1},
    {0xC9, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC, 0xCE, 0xCC, 0xB9, 0xCB, 0xCA},
    {0xD6, 0xC4, 0xB7, 0xBA, 0xBA, 0xD3, 0xC4, 0xBD, 0xD7, 0xC7, 0xB6, 0xD2, 0xD0},
    {0xD5, 0xCD, 0xB8, 0xB3, 0xB3, 0xD4, 0xCD, 0xBE, 0xD8, 0xC6, 0xB5, 0xD1, 0xCF},
    {0xDC, 0xDC, 0xDC, 0xDD, 0xDE, 0xDF, 0xDF, 0xDF, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD},
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
}};

// Arms of a line character: which neighbours it connects to.
enum Arm : int { kUpArm = 1, kDownArm = 2, kLeftArm = 4, kRightArm = 8 };

// The arms of each of the thirteen border positions.
struct PositionArms {
    // A pointer to member lets one table serve every joining type: the same entry picks its
    // character out of whichever row of kBorders is asked for.
    std::uint8_t BorderChars::*member;
    int arms;
};
// Eleven entries are enough for types 0..3, where the right side is the same character as the left
// and the bottom the same as the top. No two entries have the same arms, so the table can be
// searched by character and by arms alike.
constexpr std::array<PositionArms, 11> kPositions = {{
    {&BorderChars::top, kLeftArm | kRightArm},
    {&BorderChars::left, kUpArm | kDownArm},
    {&BorderChars::top_left, kRightArm | kDownArm},
    {&BorderChars::top_right, kLeftArm | kDownArm},
    {&BorderChars::bottom_left, kUpArm | kRightArm},
    {&BorderChars::bottom_right, kUpArm | kLeftArm},
    {&BorderChars::cross, kUpArm | kDownArm | kLeftArm | kRightArm},
    {&BorderChars::left_junction, kUpArm | kDownArm | kRightArm},
    {&BorderChars::right_junction, kUpArm | kDownArm | kLeftArm},
    {&BorderChars::top_junction, kLeftArm | kRightArm | kDownArm},
    {&BorderChars::bottom_junction, kLeftArm | kRightArm | kUpArm},
}};

// The arms of a character of the joining border types 0..3 (0 for others).
int ArmsOf(std::uint8_t ch) {
    // Types 4 and 5 stay out of the search, so blocks and blanks count as having no arms. A
    // character found in two types, such as 0xC4 in types 0 and 2, has the same arms in both, so
    // the first match will do.
    for (int type = 0; type < 4; ++type) {
        for (const PositionArms& p : kPositions) {
            if (kBorders[type].*p.member == ch) return p.arms;
        }
    }
    return 0;
}

// The character of a joining type with the given arms; single arms extend
// to a straight line.
std::uint8_t CharWithArms(int type, int arms) {
    // The free end of a line has one arm, and no entry in kPositions has just one. For example, 8
    // (right) becomes 12 (left and right), which finds the horizontal line.
    if (arms == kUpArm || arms == kDownArm) arms = kUpArm | kDownArm;
    if (arms == kLeftArm || arms == kRightArm) arms = kLeftArm | kRightArm;
    for (const PositionArms& p : kPositions) {
        if (p.arms == arms) return kBorders[type].*p.member;
    }
    return kBorders[type].cross;
}

}  // namespace

const BorderChars& BorderSet(int type) {
    return kBorders[(type >= 0 && type < kBorderTypes) ? type : 0];
}

Console::Console(Terminal& terminal) : terminal_(terminal) {}

// --- Windows -------------------------------------------------------------

int Console::OpenWindow(int top, int left, int bottom, int right, int border_type, Attr border_attr,
                        Attr interior_attr, std::uint8_t fill) {
    // With both corners on the screen every cell between them is too, so the loops below need no
    // checks. A refused window leaves the screen and the window stack as they were.
    if (!Screen::Contains(top, left) || !Screen::Contains(bottom, right)) return 0;
    // The smallest window is two rows by two columns, all border. Its interior has height and
    // width 0, so Print and Fill refuse to draw in it.
    if (bottom < top + 1 || right < left + 1) return 0;
    Window w;
    w.rect = {top, left, bottom, right};
    w.border_type = (border_type >= 0 && border_type < kBorderTypes) ? border_type : 0;
    w.border_attr = MapAttr(border_attr);
    w.interior_attr = MapAttr(interior_attr);
    w.saved.reserve(static_cast<std::size_t>(w.rect.Height() * w.rect.Width()));
    // The covered cells must be saved before the window is drawn over them. CloseWindow puts them
    // back in this same row-by-row order.
    for (int r = top; r <= bottom; ++r) {
        for (int c = left; c <= right; ++c) w.saved.push_back(screen_.Get(r, c));
    }
    const BorderChars& b = kBorders[w.border_type];
    for (int r = top; r <= bottom; ++r) {
        for (int c = left; c <= right; ++c) {
            std::uint8_t ch = fill;
            Attr a = w.interior_attr;
            bool edge = r == top || r == bottom || c == left || c == right;
            if (edge) {
                a = w.border_attr;
                if (r == top) {
                    ch = c == left ? b.top_left : c == right ? b.top_right : b.top;
                } else if (r == bottom) {
                    ch = c == left ? b.bottom_left : c == right ? b.bottom_right : b.bottom;
                } else {
                    ch = c == left ? b.left : b.right;
                }
            }
            screen_.Put(r, c, Cell{ch, a});
        }
    }
    windows_.push_back(std::move(w));
    return 1;
}

int Console::CloseWindow() {
    if (windows_.empty()) return 0;
    // Only the newest window can be closed: its saved cells hold what the older ones showed when
    // it opened. The reference points into windows_, so pop_back has to wait until the cells are
    // restored.
    const Window& w = windows_.back();
    std::size_t i = 0;
    for (int r = w.rect.top; r <= w.rect.bottom; ++r) {
        for (int c = w.rect.left; c <= w.rect.right; ++c) screen_.Put(r, c, w.saved[i++]);
    }
    windows_.pop_back();
    return 1;
}

Rect Console::WindowRect() const {
    return windows_.empty() ? Rect{0, 0, -1, -1} : windows_.back().rect;
}

Rect Console::InteriorRect() const {
    // This rectangle has height and width 0, so callers that test a position against it refuse
    // every position when no window is open.
    if (windows_.empty()) return Rect{0, 0, -1, -1};
    Rect r = windows_.back().rect;
    return Rect{r.top + 1, r.left + 1, r.bottom - 1, r.right - 1};
}

int Console::BorderType() const {
    return windows_.empty() ? 0 : windows_.back().border_type;
}

Attr Console::InteriorAttr() const {
    return windows_.empty() ? 0x07 : windows_.back().interior_attr;
}

int Console::Title(std::string_view text, TitlePlace place, Attr attr) {
    if (windows_.empty()) return 0;
    Rect r = windows_.back().rect;
    // The two corners are left out, and longer text is cut at the right. Centring rounds down: 5
    // characters in a width of 10 start at column 2, with 2 border cells before them and 3 after.
    int width = r.Width() - 2;
    if (width <= 0) return 0;
    int len = std::min(static_cast<int>(text.size()), width);
    int col = place == TitlePlace::kLeft    ? 0
              : place == TitlePlace::kRight ? width - len
                                            : (width - len) / 2;
    Attr a = MapAttr(attr);
    for (int i = 0; i < len; ++i) {
        screen_.Put(r.top, r.left + 1 + col + i, Cell{static_cast<std::uint8_t>(text[i]), a});
    }
    return 1;
}

// --- Drawing -------------------------------------------------------------

void Console::PutInterior(int row, int col, Cell cell) {
    Rect in = InteriorRect();
    if (row < 0 || col < 0 || row >= in.Height() || col >= in.Width()) return;
    screen_.Put(in.top + row, in.left + col, cell);
}

Cell Console::CellAt(int row, int col) const {
    Rect in = InteriorRect();
    if (row < 0 || col < 0 || row >= in.Height() || col >= in.Width()) return Cell{};
    return screen_.Get(in.top + row, in.left + col);
}

int Console::Print(int row, int col, Attr attr, std::string_view text) {
    // A start outside the interior is refused, but text that starts inside and runs past the right
    // edge is cut there and still returns 1. Nothing wraps to the next row.
    if (windows_.empty() || row < 0 || col < 0 || row >= InteriorHeight() ||
        col >= InteriorWidth()) {
        return 0;
    }
    Attr a = MapAttr(attr);
    int n = std::min(static_cast<int>(text.size()), InteriorWidth() - col);
    for (int i = 0; i < n; ++i)
        PutInterior(row, col + i, Cell{static_cast<std::uint8_t>(text[i]), a});
    return 1;
}

int Console::PrintCentred(int row, Attr attr, std::string_view text) {
    // Text wider than the interior would get a negative column, which Print refuses. Column 0
    // shows its beginning instead.
    int col = std::max(0, (InteriorWidth() - static_cast<int>(text.size())) / 2);
    return Print(row, col, attr, text);
}

int Console::PrintChar(int row, int col, Attr attr, std::uint8_t ch, int count) {
    if (count <= 0) return 0;
    std::string run(static_cast<std::size_t>(count), static_cast<char>(ch));
    return Print(row, col, attr, run);
}

int Console::Fill(int top, int left, int bottom, int right, std::uint8_t ch, Attr attr) {
    if (windows_.empty()) return 0;
    // Clips on all four sides where Print refuses a start outside: in an interior 10 rows high,
    // rows -2 to 20 become 0 to 9. A rectangle wholly outside ends up with its bounds crossed and
    // is refused.
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, InteriorHeight() - 1);
    right = std::min(right, InteriorWidth() - 1);
    if (top > bottom || left > right) return 0;
    Attr a = MapAttr(attr);
    for (int r = top; r <= bottom; ++r) {
        for (int c = left; c <= right; ++c) PutInterior(r, c, Cell{ch, a});
    }
    return 1;
}

int Console::HorizontalLine(int row, int col, int length, int border_type, Attr attr) {
    return DrawLine(row, col, length, border_type, attr, true);
}

int Console::VerticalLine(int row, int col, int length, int border_type, Attr attr) {
    return DrawLine(row, col, length, border_type, attr, false);
}

// Draws a line clipped to the interior. Each cell takes the union of its
// existing arms and the line's; the cells just beyond the two ends (another
// line, or the border) are joined when they are line characters running
// across the line.
int Console::DrawLine(int row, int col, int length, int border_type, Attr attr, bool horizontal) {
    if (windows_.empty() || length <= 0) return 0;
    int height = InteriorHeight();
    int width = InteriorWidth();
    if (row < 0 || col < 0 || row >= height || col >= width) return 0;
    int type = (border_type >= 0 && border_type < kBorderTypes) ? border_type : 0;
    Attr a = MapAttr(attr);
    // The last cell, inclusive, after clipping: from column 15 with length 10 in an interior 20
    // wide, min(25, 20) - 1 gives 19.
    int last = horizontal ? std::min(col + length, width) - 1 : std::min(row + length, height) - 1;
    int first = horizontal ? col : row;
    Rect in = InteriorRect();
    auto screen_pos = [&](int along) {
        return horizontal ? std::pair{in.top + row, in.left + along}
                          : std::pair{in.top + along, in.left + col};
    };
    // ArmsOf knows no characters of types 4 and 5, so these lines are drawn plainly and join
    // nothing.
    if (type >= 4) {
        std::uint8_t ch = horizontal ? kBorders[type].top : kBorders[type].left;
        for (int i = first; i <= last; ++i) {
            auto [r, c] = screen_pos(i);
            screen_.Put(r, c, Cell{ch, a});
        }
        return 1;
    }
    const int back_arm = horizontal ? kLeftArm : kUpArm;
    const int fwd_arm = horizontal ? kRightArm : kDownArm;
    const int cross_arms = horizontal ? (kUpArm | kDownArm) : (kLeftArm | kRightArm);
    // Neighbours beyond the ends: join when they run across the line.
    auto join_neighbour = [&](int along, int arm_to_line) {
        auto [r, c] = screen_pos(along);
        if (!Screen::Contains(r, c)) return false;
        Cell cell = screen_.Get(r, c);
        int arms = ArmsOf(cell.ch);
        // Example: a left border 0xB3 has arms 3 (up and down), and a horizontal line of type 0
        // adds 8 (right). The sum, 11, is the left junction 0xC3. The new character comes from the
        // line's type, while the cell keeps its own attribute.
        if ((arms & cross_arms) == 0) return false;
        cell.ch = CharWithArms(type, arms | arm_to_line);
        screen_.Put(r, c, cell);
        return true;
    };
    // Lines beside the cell that reach towards it (the end of a line drawn
    // earlier, running across this one) join it as well.
    const int side_a = horizontal ? kUpArm : kLeftArm;
    const int side_b = horizontal ? kDownArm : kRightArm;
    auto side_arms = [&](int r, int c) {
        int dr = horizontal ? 1 : 0;
        int dc = horizontal ? 0 : 1;
        int arms = 0;
        // Example: a vertical line ends just above this cell, and its 0xB3 has a down arm. The
        // cell gains an up arm, so a horizontal type 0 line has 12 | 1 = 13 there, the bottom
        // junction 0xC1.
        if (Screen::Contains(r - dr, c - dc) && (ArmsOf(screen_.CharAt(r - dr, c - dc)) & side_b))
            arms |= side_a;
        if (Screen::Contains(r + dr, c + dc) && (ArmsOf(screen_.CharAt(r + dr, c + dc)) & side_a))
            arms |= side_b;
        return arms;
    };
    // The ends are tried before the loop because their results decide whether the first and last
    // cells reach outwards.
    bool join_back = join_neighbour(first - 1, fwd_arm);
    bool join_fwd = join_neighbour(last + 1, back_arm);
    for (int i = first; i <= last; ++i) {
        auto [r, c] = screen_pos(i);
        int arms = 0;
        if (i > first || join_back) arms |= back_arm;
        if (i < last || join_fwd) arms |= fwd_arm;
        // Only arms across the line are kept from the old character; those along it follow from
        // the cell's place in the line. Crossing a 0xB3 with a horizontal type 0 line gives 3 | 12
        // = 15, the cross 0xC5.
        int existing = ArmsOf(screen_.Get(r, c).ch) & cross_arms;
        screen_.Put(r, c, Cell{CharWithArms(type, arms | existing | side_arms(r, c)), a});
    }
    return 1;
}

// --- Cursor ----------------------------------------------------------------

int Console::PlaceCursor(int row, int col) {
    Rect in = InteriorRect();
    if (windows_.empty() || row < 0 || col < 0 || row >= in.Height() || col >= in.Width()) return 0;
    // Kept in screen coordinates, so the cursor does not move along when another window is opened
    // or closed.
    screen_.cursor_row = in.top + row;
    screen_.cursor_col = in.left + col;
    return 1;
}

// --- Hot keys and key reads -----------------------------------------------

void Console::SetHotKey(Key key, HotKeyAction action, Key pass, std::string_view help) {
    for (HotKey& h : hot_keys_) {
        // Replacing the entry in place keeps one entry for a key, which ReadKey relies on, as it
        // takes the first match.
        if (h.key == key) {
            h.action = std::move(action);
            h.pass = pass;
            h.help = std::string(help);
            return;
        }
    }
    hot_keys_.push_back(HotKey{key, std::move(action), pass, std::string(help)});
}

void Console::RemoveHotKey(Key key) {
    std::erase_if(hot_keys_, [key](const HotKey& h) { return h.key == key; });
}

bool Console::HasHotKey(Key key) const {
    return std::any_of(hot_keys_.begin(), hot_keys_.end(),
                       [key](const HotKey& h) { return h.key == key; });
}

Key Console::ReadKey() {
    for (;;) {
        terminal_.Present(screen_);
        Key key = terminal_.ReadKey();
        // Keys read while an action runs are returned as they are, so an action can call ReadKey
        // without starting itself or another hot key.
        if (in_hot_key_) return key;
        auto it = std::find_if(hot_keys_.begin(), hot_keys_.end(),
                               [key](const HotKey& h) { return h.key == key; });
        if (it == hot_keys_.end()) return key;
        // Works on a copy because SetHotKey or RemoveHotKey, called from the action, could move or
        // erase the entry the iterator points to.
        HotKey hot = *it;  // the action may change the table
        in_hot_key_ = true;
        if (hot.action) hot.action();
        in_hot_key_ = false;
        // A pass key goes to the caller in place of the key pressed. With kNoKey the press is used
        // up, and the loop presents the screen again, with whatever the action drew, and waits for
        // another key.
        if (hot.pass != kNoKey) return hot.pass;
    }
}

bool Console::KeyWaiting() {
    terminal_.Present(screen_);
    return terminal_.KeyWaiting();
}

Key Console::ReadKeyWithin(long ticks) {
    long start = Ticks();
    for (;;) {
        if (KeyWaiting()) return ReadKey();
        // Tested after the key check, so a limit of 0 still looks for a key once. The pause
        // between looks is 100 ms, so the return can come about that much late.
        if (TicksSince(start) >= ticks) return kNoKey;
        Sleep(100);
    }
}

// --- Time and tones --------------------------------------------------------

long Console::Ticks() {
    return static_cast<long>(Hundredths() * kTicksPerHundredth);
}

long Console::TicksSince(long start_ticks) {
    long now = Ticks();
    // The count starts again after a day. If a day has D ticks, a start at D - 10 and a present
    // count of 5 give 5 + D - (D - 10) = 15. One day is added at most, so the result holds for
    // waits shorter than a day.
    if (now < start_ticks) now += static_cast<long>(kHundredthsPerDay * kTicksPerHundredth);
    return now - start_ticks;
}

void Console::Sleep(int milliseconds) {
    // Drawing changes only screen_, so it is presented first; otherwise the pause would pass with
    // the old picture showing.
    terminal_.Present(screen_);
    if (milliseconds > 0) terminal_.Sleep(milliseconds);
}

void Console::Tone(int frequency, int duration_ms) {
    terminal_.Present(screen_);
    terminal_.Tone(frequency, duration_ms);
}

}  // namespace console
