// The progress windows of the editor's long passes and the batch status window.
#include "editor/shell/progress.h"

#include <time.h>

#include "editor/shell/colours.h"

namespace {

constexpr std::string_view kBatchMode = "Batch Mode:";
constexpr std::string_view kBatchFirstCounter = "    1";

// The monotonic clock at the few milliseconds' resolution that a 50 ms
// throttle needs: read every fifth record, it costs next to nothing.
std::chrono::steady_clock::time_point CoarseNow() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return std::chrono::steady_clock::time_point(std::chrono::seconds(ts.tv_sec) +
                                                 std::chrono::nanoseconds(ts.tv_nsec));
}

}  // namespace

int OpenBatchWindow(EditorState& state) {
    console::Console& con = state.con;
    if (!con.OpenWindow(kBatchWindow.top, kBatchWindow.left, kBatchWindow.bottom,
                        kBatchWindow.right, colours::kBorderType, kBatchAttr, kBatchAttr))
        return 0;
    con.Print(0, 1, kBatchAttr, kBatchMode);
    return 1;
}

int ProgressWindow::Open(const ProgressLayout& layout) {
    Close();
    console::Console& con = state_.con;
    batch_ = state_.options.batch_mode != 0;
    if (batch_) {
        if (!OpenBatchWindow(state_)) return 0;
        con.Print(0, kBatchTextCol, kBatchTextAttr, layout.batch_text);
        con.Print(0, kBatchCounterCol, kBatchAttr, kBatchFirstCounter);
    } else {
        const console::Rect& w = layout.window;
        if (!con.OpenWindow(w.top, w.left, w.bottom, w.right, colours::kBorderType, colours::kAlert,
                            colours::kAlert))
            return 0;
        con.Print(0, 1, colours::kAlert, layout.text);
    }
    con.HideCursor();
    open_ = true;
    drawn_length_ = 0;
    con.Refresh();
    last_present_ = CoarseNow();
    return 1;
}

namespace {

// "%5u" of a number, formatted by hand: a pass draws one every fifth record.
std::string_view Counter(unsigned value, char (&text)[16]) {
    char* end = text + sizeof text;
    char* p = end;
    do {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (end - p < 5) *--p = ' ';
    return {p, static_cast<std::size_t>(end - p)};
}

}  // namespace

void ProgressWindow::Count(unsigned reached) {
    if (!open_ || reached % kCounterEvery != 0) return;
    char buffer[16];
    const std::string_view text = Counter(reached, buffer);
    // Only the characters that changed since the last draw are written.
    std::size_t from = 0;
    if (text.size() == drawn_length_)
        while (from < text.size() && text[from] == drawn_[from]) ++from;
    const int col = (batch_ ? kBatchCounterCol : kInteractiveCounterCol) + static_cast<int>(from);
    state_.con.Print(0, col, batch_ ? kBatchAttr : colours::kAlert, text.substr(from));
    text.copy(drawn_, text.size());
    drawn_length_ = text.size();
    PresentThrottled();
}

void ProgressWindow::Print(int col, console::Attr attr, std::string_view text) {
    if (!open_) return;
    drawn_length_ = 0;  // the text may cover the counter
    state_.con.Print(0, col, attr, text);
    PresentThrottled();
}

void ProgressWindow::Close() {
    if (!open_) return;
    state_.con.Refresh();
    state_.con.CloseWindow();
    open_ = false;
}

void ProgressWindow::PresentThrottled() {
    const auto now = CoarseNow();
    if (now - last_present_ < kPresentEvery) return;
    state_.con.Refresh();
    last_present_ = now;
}
