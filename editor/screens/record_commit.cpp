// The write-back of the current user shared by the edit screen and the
// per-user editors: tone, write through the index, and a word when it failed.
#include "editor/screens/record_commit.h"

#include "editor/screens/edit_window.h"
#include "editor/shell/dialogs.h"

namespace {

constexpr std::string_view kNotSavedText = "User record not saved!";

}  // namespace

int SaveCurrentRecord(EditorState& state) {
    Tone(state, kSettingToneHz, kSettingToneMs);
    if (state.files.WriteRecord(kUserSlot, state.current_position, state.current_record)) return 1;
    // The board may hold the record's lock for longer than the retries: the
    // change the sysop sees on screen did not reach the file, so say so. The
    // hot keys of the calling screen stay out of the way while the box waits.
    WithoutHotKeys(state.con, [&state] { ErrorBox(state, kNotSavedText); });
    return 0;
}
