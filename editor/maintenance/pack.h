// Packing the user file: every record that is not deleted (or is permanent)
// is copied in index order into a new file that then replaces the user file
// in one rename; removed users go to USER.PRG on request, custom files follow
// their records and the removed users' lastread entries are cleared.
#pragma once

#include <string>
#include <vector>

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

// What a pack will do or did: the records it removes and the records the new
// file holds, the lastread files it writes (AREA.DAT's, when users are
// removed), whether it found AREA.DAT, the first directory of such a file
// outside the user file's directory tree (empty when none is), and whether
// it rewrites anything (not when it removes nobody and keeps the order).
struct PackCounts {
    int removed = 0;
    int kept = 0;
    int lastread_files = 0;
    bool area_file_found = true;
    std::string outside_directory;
    bool rewritten = true;
};

// The facts of a pack in the lines its question shows below it: "11 users
// removed, 239 kept, 4 lastread files", then, when it applies, "lastread
// files also under DIR" or that without AREA.DAT no lastread entry is
// cleared.
std::vector<std::string> PackFactLines(const PackCounts& counts);

// Runs the whole pack on the user file of slot 0, interactively or, with -P,
// in its batch form. 1 when the file was packed (main_loop_code is then 6 and
// the current position 0, and `counts`, when given, says what it did), or
// when there was nothing to pack (nobody to remove and the order kept: no
// question is asked, no file is written, and counts.rewritten is false); 0
// when it was refused, declined or abandoned with the user file unchanged.
// The question shows PackFactLines below it. USER.BAK, and a backup of each
// lastread file the pack clears entries in, are written after every refusal
// and question, before the first change; when one cannot be, nothing is
// packed. A failure in a batch run ends the editor
// with FatalExit(1), as does a user file that cannot be reopened after the
// replace. Bytes past the last whole record are carried unchanged to the end
// of the new file.
//
// The pack holds the base's run lock (another run holding it refuses the
// pack, in a batch run with code 4) and catches SIGINT, SIGTERM and SIGHUP:
// one that comes before the rename abandons the pack with its work files
// removed (USER.$$$, and USER.PRG put back), said as the editor says a stop
// (SayEditorStopped: in a batch run, or for SIGTERM and SIGHUP, the end with
// code 7), and 0 is returned; one that comes later waits until the pack is
// complete, and 1 is returned with StopRequested() still true for the
// caller to say.
int PackUserFile(EditorState& state, PackCounts* counts = nullptr);
