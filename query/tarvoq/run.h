// What tarvoq does once its command line is read: the SQL run in one
// transaction over the board's tables with every change previewed, applied
// through the journal with --apply; the undo of a journaled run; the list of
// runs. Each returns the program's exit code.
#pragma once

#include <optional>
#include <string>

#include "operations/run_guard.h"
#include "query/tarvoq/output.h"

enum ExitCode {
    kExitDone = 0,
    kExitUsage = 1,    // bad SQL or usage
    kExitFiles = 2,    // the board's files cannot be opened
    kExitRefused = 3,  // a value refused
    kExitBusy = 4,     // a user on line, or a lock not had
    kExitExpect = 5,   // --expect not met, or a change of every user without --expect or --all
    kExitPartial = 6,  // a write failed part-way
    kExitStopped = kStoppedExitStatus,  // a stop signal ended the write phase
};

struct RunOptions {
    std::string directory;    // the user directory, ending in '/'
    std::string config_path;  // empty: the editor's defaults
    std::string
        access_path;  // the board's ACCESS.CTL; empty: beside the user file, or the defaults
    OutputFormat format = OutputFormat::kTable;
    OutputStyle style;
    bool quiet = false;  // an applied change prints only its summary and run id
    bool apply = false;
    bool all = false;  // a change of every user may be applied without --expect
    std::optional<long long> expect;
    std::string sql;
    std::string undo_run;
    int backup_generations = 0;  // copies of USER.BAK kept; 0: as the settings say
    // How long an applied run waits for another run's lock on the base.
    int wait_seconds = kRunLockWaitSeconds;
};

int RunSql(const RunOptions& options);
int RunUndo(const RunOptions& options);
int RunJournalList(const RunOptions& options);
