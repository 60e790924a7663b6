// Packing the user file: every record that is not deleted (or is permanent)
// is copied in index order into a new file that then replaces the user file
// in one rename; removed users go to USER.PRG on request, custom files follow
// their records and the removed users' lastread entries are cleared.
#pragma once

#include "editor/shell/editor_state.h"

// Texts of the pack.
inline constexpr std::string_view kTaskActiveText = "Maximus Task found active!";
inline constexpr std::string_view kRewriteQuestion = "Rewrite User File?";
inline constexpr std::string_view kNoMemoryText = "Sorry, not enough memory";
inline constexpr std::string_view kPackFailedText = "Pack failed - user file unchanged";
inline constexpr std::string_view kPurgeFileUnusableText =
    "USER.PRG cannot be used - nothing packed";
inline constexpr std::string_view kTaskActiveNote =
    "a board task is active; the user file was not packed";

// What a pack did: the records it removed and the records the new file holds.
struct PackCounts {
    int removed = 0;
    int kept = 0;
};

// Runs the whole pack on the user file of slot 0, interactively or, with -P,
// in its batch form. 1 when the file was packed (main_loop_code is then 6 and
// the current position 0, and `counts`, when given, says what it did); 0 when
// it was refused, declined or abandoned with the user file unchanged. USER.BAK
// is written after every refusal and question, before the first change; when
// it cannot be, nothing is packed. A failure in a batch run ends the editor
// with FatalExit(1), as does a user file that cannot be reopened after the
// replace. Bytes past the last whole record are carried unchanged to the end
// of the new file.
int PackUserFile(EditorState& state, PackCounts* counts = nullptr);
