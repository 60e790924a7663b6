// The backup of the user file before a bulk change, the backups of the other
// files a pack rewrites, and the refusal when one cannot be written.
#include "editor/maintenance/user_backup.h"

#include "editor/shell/dialogs.h"
#include "editor/shell/exits.h"
#include "userbase/backup.h"
#include "userbase/shared_file.h"

namespace {

// "Backup USER.BAK not written - nothing changed" and its note for the log.
constexpr std::string_view kNotWrittenFront = "Backup ";
constexpr std::string_view kNotWrittenBack = " not written - nothing changed";
constexpr std::string_view kNoteFront = "backup ";
constexpr std::string_view kNoteBack = " not written; nothing changed";

}  // namespace

int WriteFileBackup(const EditorState& state, const std::string& path,
                    const std::string& backup_path) {
    return WriteBackupCopy(path, backup_path,
                           BackupGenerationsFrom(state.config.record.backup_generations));
}

int WriteUserBackup(EditorState& state) {
    const bool batch = state.options.batch_mode != 0;
    if (batch && state.run_backup_taken) return 1;
    const RecordFile& user = state.files.slot(kUserSlot);
    if (!WriteFileBackup(state, ResolveExistingPath(user.Path()), user.directory + kUserBackupName))
        return 0;
    if (batch) state.run_backup_taken = true;
    return 1;
}

int RefuseWithoutBackup(EditorState& state, std::string_view backup_name) {
    if (state.options.batch_mode) {
        state.exit_notes.push_back(std::string(kNoteFront).append(backup_name).append(kNoteBack));
        FatalExit(state, 1);
    }
    ErrorBox(state, std::string(kNotWrittenFront).append(backup_name).append(kNotWrittenBack));
    return 0;
}

int BackUpUserFile(EditorState& state) {
    return WriteUserBackup(state) ? 1 : RefuseWithoutBackup(state);
}
