// The editor's start-up sequence and outer frame: console and screen set-up,
// configuration, the record-file slots, opening (or creating) the user base,
// the batch run, the main loop between the two screens, and the about window.
#pragma once

#include <string>
#include <string_view>

#include "editor/shell/editor_state.h"

// The program's own file as the system names it (empty when unknown).
std::string ReadProgramPath();
// The directory of a program path, ending in '/'; empty for a bare name.
std::string ProgramDirOf(std::string_view program_path);

// Runs the editor on state whose options were parsed and whose screen, menu
// and batch tables were filled in; ends the process.
[[noreturn]] void RunEditor(EditorState& state);

// Start-up steps, in the order RunEditor takes them (exposed for tests).
void PrepareState(EditorState& state);  // mono, program_dir, locking, defaults, config
void SetUpScreen(EditorState& state);
void OpenUserBase(EditorState& state);
// Loads the board's access classes into state.access_classes: the -A file
// when one is named, else ACCESS.CTL beside a version 3 user file, else the
// defaults stay. A named file that is missing or unreadable, or a malformed
// file, ends the editor with the message (it names the path or the line).
void LoadAccessClasses(EditorState& state);
[[noreturn]] void BatchRun(EditorState& state);
// Applies -G: the start position, or the last record when it is past the end.
void ApplyStartPosition(EditorState& state);
[[noreturn]] void MainLoop(EditorState& state);

// The about window with its top edge at row offset + 3; 0 when it cannot be
// opened, else 1 with the window left open for the caller to close.
int AboutBox(EditorState& state, int offset);
