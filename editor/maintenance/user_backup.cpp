// The backup of the user file before a bulk change, and the refusal when it
// cannot be written.
#include "editor/maintenance/user_backup.h"

#include <string_view>

#include "editor/shell/dialogs.h"
#include "editor/shell/exits.h"
#include "userbase/backup.h"
#include "userbase/shared_file.h"

namespace {

constexpr std::string_view kNotWrittenText = "Backup USER.BAK not written - nothing changed";
constexpr char kNotWrittenNote[] = "backup USER.BAK not written; nothing changed";

}  // namespace

int WriteUserBackup(const EditorState& state) {
    const RecordFile& user = state.files.slot(kUserSlot);
    return WriteBackupCopy(ResolveExistingPath(user.Path()), user.directory + kUserBackupName);
}

int RefuseWithoutBackup(EditorState& state) {
    if (state.options.batch_mode) {
        state.exit_notes.emplace_back(kNotWrittenNote);
        FatalExit(state, 1);
    }
    ErrorBox(state, kNotWrittenText);
    return 0;
}

int BackUpUserFile(EditorState& state) {
    return WriteUserBackup(state) ? 1 : RefuseWithoutBackup(state);
}
