// The console: one object that bundles the screen model, the backend, the
// window stack and the hot-key table. Screens receive it by reference; all
// row and column arguments are relative to the active window's interior.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"
#include "console/screen.h"
#include "console/terminal.h"

namespace console {

// Border types 0..5: single, double, double vertical/single horizontal,
// single vertical/double horizontal, half blocks, blanks.
inline constexpr int kBorderTypes = 6;

// The thirteen code page 437 characters of a border type.
struct BorderChars {
    std::uint8_t top_left, top, top_right, left, right, bottom_left, bottom, bottom_right, cross,
        left_junction, right_junction, top_junction, bottom_junction;
};
// The characters of a border type (type 0 for a type outside 0..5).
const BorderChars& BorderSet(int type);

// A rectangle of screen cells, corners inclusive.
struct Rect {
    int top = 0, left = 0, bottom = 0, right = 0;
    int Height() const { return bottom - top + 1; }
    int Width() const { return right - left + 1; }
};

// Where a window title sits on the top border.
enum class TitlePlace { kLeft, kCentre, kRight };

// Clock ticks of 1/18.2 second: about 1 s is 17 ticks, 10 s 180, 20 s 360.
inline constexpr double kTicksPerHundredth = 0.18201674554058975;
// Hundredths of a second in a day (the time of day wraps there).
inline constexpr long kHundredthsPerDay = 8640000;

using HotKeyAction = std::function<void()>;

// One entry of the hot-key table.
struct HotKey {
    Key key = kNoKey;
    HotKeyAction action;
    // When not kNoKey, the key read returns this code after the action ran;
    // otherwise the read goes on waiting.
    Key pass = kNoKey;
    // What the key does, as the key help lists it (empty: not listed).
    std::string help;
};

class Console {
  public:
    explicit Console(Terminal& terminal);
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    Screen& screen() { return screen_; }
    const Screen& screen() const { return screen_; }
    Terminal& terminal() { return terminal_; }

    // --- Monochrome mapping: when on, every attribute given to the drawing,
    // window, menu and form services goes through MonoAttribute first.
    void SetMono(bool mono) { mono_ = mono; }
    bool Mono() const { return mono_; }
    Attr MapAttr(Attr attr) const { return mono_ ? MonoAttribute(attr) : attr; }

    // --- Windows. Opening saves the cells the window covers, draws the
    // border, fills the interior with `fill` in the interior attribute and
    // makes the window active. Returns 1, or 0 when the rectangle is not on
    // the screen or is smaller than its border (nothing is changed then).
    int OpenWindow(int top, int left, int bottom, int right, int border_type, Attr border_attr,
                   Attr interior_attr, std::uint8_t fill = ' ');
    // Puts back what the active window covered and makes the previous one
    // active. 0 when no window is open.
    int CloseWindow();
    int WindowCount() const { return static_cast<int>(windows_.size()); }
    bool HasWindow() const { return !windows_.empty(); }
    // The active window's outer rectangle and its interior, in screen cells
    // (both zero-size when no window is open).
    Rect WindowRect() const;
    Rect InteriorRect() const;
    int InteriorHeight() const { return HasWindow() ? InteriorRect().Height() : 0; }
    int InteriorWidth() const { return HasWindow() ? InteriorRect().Width() : 0; }
    int BorderType() const;
    Attr InteriorAttr() const;
    // A title on the active window's top border, in the given attribute,
    // cut to the border's width. 0 when no window is open.
    int Title(std::string_view text, TitlePlace place, Attr attr);

    // --- Drawing in the active window (text is code page 437 bytes). Output
    // past the interior's right edge is cut; a row outside the interior
    // draws nothing. Each returns 1, or 0 when nothing could be drawn (no
    // window, or the position is outside the interior).
    int Print(int row, int col, Attr attr, std::string_view text);
    // Centred in the interior width: column (width - length) / 2, 0 when the
    // text is wider.
    int PrintCentred(int row, Attr attr, std::string_view text);
    // `count` copies of one character.
    int PrintChar(int row, int col, Attr attr, std::uint8_t ch, int count = 1);
    // Rows top..bottom, columns left..right (inclusive, clipped to the interior).
    int Fill(int top, int left, int bottom, int right, std::uint8_t ch, Attr attr);
    // Lines in the line characters of a border type (0..3 join; 4 and 5 are
    // drawn plain). Where a line crosses or touches the end of another line or
    // the window border it turns into the matching junction or cross.
    int HorizontalLine(int row, int col, int length, int border_type, Attr attr);
    int VerticalLine(int row, int col, int length, int border_type, Attr attr);
    // The cell at an interior position (a blank cell outside it).
    Cell CellAt(int row, int col) const;

    // --- Cursor.
    void HideCursor() { screen_.cursor_visible = false; }
    void ShowCursor() { screen_.cursor_visible = true; }
    bool CursorVisible() const { return screen_.cursor_visible; }
    // Places the cursor at an interior position; 0 when outside the interior.
    int PlaceCursor(int row, int col);

    // --- Hot keys: actions that run whenever their key is read by ReadKey,
    // a menu or an entry form. An action may change the table (a copy runs).
    // While an action runs, hot keys are not looked up (no recursion).
    // `help` says what the key does for the key help (F1); empty: not listed.
    void SetHotKey(Key key, HotKeyAction action, Key pass = kNoKey, std::string_view help = {});
    void RemoveHotKey(Key key);
    void ClearHotKeys() { hot_keys_.clear(); }
    bool HasHotKey(Key key) const;
    // The whole table, to put back later with RestoreHotKeys.
    std::vector<HotKey> SaveHotKeys() const { return hot_keys_; }
    const std::vector<HotKey>& HotKeys() const { return hot_keys_; }
    void RestoreHotKeys(std::vector<HotKey> table) { hot_keys_ = std::move(table); }

    // --- Keys. Every read shows the screen first.
    // Waits for a key; runs the hot-key action of a key that has one and goes
    // on waiting (or returns its pass code).
    Key ReadKey();
    // Waits at most `ticks` clock ticks for a key (polling every 100 ms);
    // returns it, or kNoKey when none came in time. Keys already typed count.
    Key ReadKeyWithin(long ticks);
    bool KeyWaiting();
    void FlushKeys() { terminal_.FlushInput(); }

    // --- Time and tones.
    // Time of day in hundredths of a second, and in clock ticks
    // (hundredths x 0.18201674554058975, truncated).
    long Hundredths() { return terminal_.Hundredths(); }
    long Ticks();
    // Ticks passed since an earlier Ticks() value, across midnight.
    long TicksSince(long start_ticks);
    void Sleep(int milliseconds);
    // Sounds a tone and waits while it sounds (it always takes its duration).
    void Tone(int frequency, int duration_ms);

    // Shows the screen model now (reads, sleeps and tones do it themselves).
    void Refresh() { terminal_.Present(screen_); }

  private:
    struct Window {
        Rect rect;
        int border_type = 0;
        Attr border_attr = 0;
        Attr interior_attr = 0;
        std::vector<Cell> saved;  // the covered cells, row by row
    };

    void PutInterior(int row, int col, Cell cell);
    int DrawLine(int row, int col, int length, int border_type, Attr attr, bool horizontal);

    Terminal& terminal_;
    Screen screen_;
    std::vector<Window> windows_;
    std::vector<HotKey> hot_keys_;
    bool mono_ = false;
    bool in_hot_key_ = false;
};

}  // namespace console
