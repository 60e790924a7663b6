// The counts after a bulk change: their texts and the timed message.
#include "editor/maintenance/counts.h"

#include "editor/shell/dialogs.h"

namespace {

constexpr console::Rect kCountBox{11, 20, 13, 59};
constexpr long kCountWaitTicks = 36;

}  // namespace

std::string CountLine(int count, const CountText& text) {
    return std::to_string(count) + " " + std::string(count == 1 ? text.one : text.many);
}

void ShowCount(EditorState& state, std::string_view line) {
    MessageBox(state, line, kCountBox.top, kCountBox.left, kCountBox.bottom, kCountBox.right);
    state.con.Refresh();
    WaitForKey(state, kCountWaitTicks);
    state.con.CloseWindow();
}
