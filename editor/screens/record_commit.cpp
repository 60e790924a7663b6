// The write-back of the current user shared by the edit screen and the
// per-user editors: tone, write through the index, and a word when it failed.
#include "editor/screens/record_commit.h"

#include "editor/screens/edit_window.h"
#include "editor/shell/dialogs.h"

namespace {

constexpr std::string_view kNotSavedText = "User record not saved!";
// Another program may be the board, a tool or a bulk change through SQL.
constexpr std::string_view kMergedText = "Record also changed by another program: merged";
constexpr console::Rect kMergedWindow{11, 14, 13, 65};
constexpr long kMergedWaitTicks = 17;

// Writes current_record. When it was read from the record it is written to,
// the write goes under the record's lock against the file as it is now: a
// record the board changed since it was read gets the sysop's changed fields
// merged into the board's version. 1 written, 2 written merged, 0 not written.
int WriteCurrentRecord(EditorState& state) {
    RecordFileTable& files = state.files;
    const int physical = files.slot(kUserSlot).Physical(state.current_position);
    if (physical < 0 || physical != state.current_base_record ||
        state.current_base.size() != state.current_record.size())
        return files.WriteRecord(kUserSlot, state.current_position, state.current_record);
    return files.WriteEditedRecord(kUserSlot, state.current_position, state.current_base.bytes(),
                                   state.current_record.bytes());
}

}  // namespace

int SaveCurrentRecord(EditorState& state) {
    Tone(state, kSettingToneHz, kSettingToneMs);
    const int written = WriteCurrentRecord(state);
    if (written) {
        state.current_base = state.current_record;
        state.current_base_record = state.files.slot(kUserSlot).Physical(state.current_position);
        if (written == 2) {
            state.current_record_merged = true;
            WithoutHotKeys(state.con, [&state] {
                MessageBox(state, kMergedText, kMergedWindow.top, kMergedWindow.left,
                           kMergedWindow.bottom, kMergedWindow.right);
                WaitForKey(state, kMergedWaitTicks);
                state.con.CloseWindow();
            });
        }
        return 1;
    }
    // The board may hold the record's lock for longer than the retries: the
    // change the sysop sees on screen did not reach the file, so say so. The
    // hot keys of the calling screen stay out of the way while the box waits.
    WithoutHotKeys(state.con, [&state] { ErrorBox(state, kNotSavedText); });
    return 0;
}
