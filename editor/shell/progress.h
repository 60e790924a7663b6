// The progress window of a long pass over the user file (key scan, global
// scan, pack, statistics): interactive in the alert colour or, in a batch
// run, the batch status window, with its "%5u" counter every fifth record.
#pragma once

#include <chrono>
#include <string_view>

#include "console/console.h"
#include "editor/shell/editor_state.h"

// The batch status window: rows 20 to 22, columns 8 to 70, 0x1F, with
// "Batch Mode:" at column 1. Opened by every batch step that shows itself.
inline constexpr console::Rect kBatchWindow{20, 8, 22, 70};
inline constexpr console::Attr kBatchAttr = 0x1F;      // border, interior, "Batch Mode:", counter
inline constexpr console::Attr kBatchTextAttr = 0x17;  // the step's own text
inline constexpr int kBatchTextCol = 18;
// Opens the batch status window with "Batch Mode:"; 1, or 0 when it cannot be opened.
int OpenBatchWindow(EditorState& state);

// What one pass shows.
struct ProgressLayout {
    console::Rect window;         // interactive window (screen cells)
    std::string_view text;        // interactive: at row 0, column 1, with its first counter
    std::string_view batch_text;  // batch: at column 18, followed by "    1" at column 47
};

// The window of one pass. The counter is drawn into the screen model every
// fifth record, but the terminal is updated at most every 50 ms and when the
// window closes, so that a pass over a slow line takes no longer than its work.
class ProgressWindow {
  public:
    explicit ProgressWindow(EditorState& state) : state_(state) {}
    ~ProgressWindow() { Close(); }
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    // Opens the window of the layout (the batch form when the editor runs
    // with -P); 1, or 0 when it cannot be opened.
    int Open(const ProgressLayout& layout);
    bool IsOpen() const { return open_; }
    // Record number r + 1 has been reached: every fifth one is drawn "%5u" at
    // column 19 (interactive) or 47 (batch).
    void Count(unsigned reached);
    // Text on the window's row in the given attribute (for the later stages
    // of a pass, such as "Adjusting L.R. Pointers").
    void Print(int col, console::Attr attr, std::string_view text);
    // Shows the final state and closes the window (nothing when not open).
    void Close();

    static constexpr int kCounterEvery = 5;
    static constexpr int kInteractiveCounterCol = 19;
    static constexpr int kBatchCounterCol = 47;
    static constexpr std::chrono::milliseconds kPresentEvery{50};

  private:
    void PresentThrottled();

    EditorState& state_;
    bool open_ = false;
    bool batch_ = false;
    std::chrono::steady_clock::time_point last_present_{};
    char drawn_[16]{};  // the counter as last drawn
    std::size_t drawn_length_ = 0;
};
