// The progress windows of the editor's long passes and the batch status window.
#include "editor/shell/progress.h"

#include <cstdio>

#include "editor/shell/colours.h"

namespace {

constexpr std::string_view kBatchMode = "Batch Mode:";
constexpr std::string_view kBatchFirstCounter = "    1";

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
    con.Refresh();
    last_present_ = std::chrono::steady_clock::now();
    return 1;
}

void ProgressWindow::Count(unsigned reached) {
    if (!open_ || reached % kCounterEvery != 0) return;
    char text[16];
    std::snprintf(text, sizeof text, "%5u", reached);
    if (batch_)
        state_.con.Print(0, kBatchCounterCol, kBatchAttr, text);
    else
        state_.con.Print(0, kInteractiveCounterCol, colours::kAlert, text);
    PresentThrottled();
}

void ProgressWindow::Print(int col, console::Attr attr, std::string_view text) {
    if (!open_) return;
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
    const auto now = std::chrono::steady_clock::now();
    if (now - last_present_ < kPresentEvery) return;
    state_.con.Refresh();
    last_present_ = now;
}
