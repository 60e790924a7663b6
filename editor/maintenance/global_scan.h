// The record scan shared by every global operation: one pass in physical order
// over the user file from record 1 on, applying one mode's rule (see
// operations/scan_rules.h) to each record and writing back only what it changed.
#pragma once

#include <string>

#include "editor/shell/editor_state.h"
#include "operations/run_guard.h"
#include "operations/scan_rules.h"

// 1 when the mode's rule can run on the open user file (its records are long
// enough), else 0.
int ScanModeFits(const EditorState& state, int mode);

// Runs the scan of the mode over the user file in slot 0 with its progress
// window (the batch window when the editor runs with -P; mode 1 of a batch
// run appends to the purge log of -L). The order code and the buffering are
// put back afterwards; records_changed is set. 1 when every record was
// processed; 0 when the scan stopped at a record that could not be read or
// written, or did not run (no buffer, no window, records too short).
// `changed_count`, when given, receives the number of records written, also
// when the scan stopped.
//
// The pass holds the base's run lock (waited for as long as tarvoq waits by
// default) and catches SIGINT, SIGTERM and SIGHUP: a signal ends it after the
// block being written. Only records whose bytes change are counted, journaled
// and logged. How it ended goes into `outcome` when given; interactively the
// refusal or the stop is said in a message (SIGTERM and SIGHUP then end the
// editor with code 7, the text among the exit notes).
//
// USER.BAK, when asked for, is taken once the run lock is held, so that no
// other run writes the file while it is copied: always, or only when the
// rule would change someone now (the batch run's delete scan, whose copy the
// pack takes otherwise). A copy that cannot be written stops the pass before
// it starts, the refusal said as BackUpUserFile says it.
enum class ScanBackup { kNone, kAlways, kWhenChanging };
struct ScanOutcome {
    int changed = 0;         // records whose bytes the pass changed
    int planned = 0;         // records the run meant to change
    bool busy = false;       // another run held the run lock: nothing written
    bool no_backup = false;  // USER.BAK could not be written: nothing written
    std::string holder;      // that run, as its lock file names it
    int stop_signal = 0;     // the signal that stopped the pass, or 0
    std::string run_id;      // the journal run, when one was written
};
int GlobalScan(EditorState& state, int mode, int* changed_count = nullptr,
               ScanOutcome* outcome = nullptr, ScanBackup backup = ScanBackup::kNone);

// The line that says how far a stopped pass got and how to take it back.
std::string ScanStoppedText(const ScanOutcome& outcome);

// The run lock of the editor's writes (a pass, a pack), waited for as long
// as tarvoq waits by default. 1 when the write may go on: the lock is held,
// or the directory takes no lock file (nor then a journal). 0 when another
// run kept it, after saying so: "User base in use by <holder>" in an error
// box, or in a batch run among the exit notes with "; <step> not run" and
// the end of the run with code 4. `holder`, when given, receives the holder.
int TakeEditorRunLock(EditorState& state, RunLock& lock, std::string_view step,
                      std::string* holder = nullptr);

// "Stopped by SIGTERM" and what follows it, said as the editor says a stop:
// in a batch run, or for SIGTERM and SIGHUP (which end the editor), among the
// exit notes and the end with code 7; for SIGINT in an error box, after
// which the editor goes on.
void SayEditorStopped(EditorState& state, int signal, std::string_view what);
std::string StoppedByText(int signal);

// Fills the Global pull-down's four operations and the batch run's delete scan.
void InstallGlobalOperations(EditorState& state);
