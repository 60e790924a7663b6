// What tarvoq does once its command line is read: the SQL run in one
// transaction over the board's tables with every change previewed, applied
// through the journal with --apply; the undo of a journaled run; the list of
// runs. Each returns the program's exit code.
#pragma once

#include <optional>
#include <string>

#include "query/tarvoq/output.h"

enum ExitCode {
    kExitDone = 0,
    kExitUsage = 1,    // bad SQL or usage
    kExitFiles = 2,    // the board's files cannot be opened
    kExitRefused = 3,  // a value refused
    kExitBusy = 4,     // a user on line, or a lock not had
    kExitExpect = 5,   // --expect not met
    kExitPartial = 6,  // a write failed part-way
};

struct RunOptions {
    std::string directory;    // the user directory, ending in '/'
    std::string config_path;  // empty: the editor's defaults
    OutputFormat format = OutputFormat::kTable;
    bool apply = false;
    std::optional<long long> expect;
    std::string sql;
    std::string undo_run;
    int backup_generations = 0;  // copies of USER.BAK kept; 0: as the settings say
};

int RunSql(const RunOptions& options);
int RunUndo(const RunOptions& options);
int RunJournalList(const RunOptions& options);
