// tarvoq: SQL over a board's user base. Reads the command line (GNU-style,
// CLI11), finds the directory and the editor's configuration, and runs the
// statements, an undo or the journal's list.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "operations/config_record.h"
#include "operations/settings_location.h"
#include "operations/user_columns.h"
#include "query/tarvoq/run.h"
#include "query/tarvoq/sql_input.h"
#include "userbase/backup.h"
#include "userbase/file_location.h"
#include "userbase/shared_file.h"

namespace {

constexpr const char* kVersion = "tarvoq 2.01";
constexpr const char* kDescription =
    "SQL over the user base of a Maximus-CBCS board, in place. Every change is\n"
    "previewed; --apply writes it, journaled, so that --undo can take it back.";
constexpr const char* kFooter =
    "tarvoq --columns lists the columns of the users table.\n"
    "Exit codes: 0 done or previewed, 1 bad SQL or usage, 2 board files cannot be\n"
    "opened, 3 a value refused, 4 a user on line or a lock not had, 5 --expect not\n"
    "met or a change of every user without --expect or --all, 6 a write failed\n"
    "part-way, 7 a signal stopped the writes. See tarvoq(1).";
constexpr const char* kBadCount = "tarvoq: --expect: a count of 0 or more\n";
constexpr const char* kTwoSources =
    "tarvoq: the statements come from the command line or from --file, not both\n";
constexpr const char* kFormatHint =
    "tarvoq: -f reads the statements from a file; --format %s names the output format\n";
constexpr const char* kNoStatement = "tarvoq: no statement given\n";
constexpr const char* kSeeHelp = "Run tarvoq --help for the options.\n";
// PrintColumns pushes its four cells in this order.
constexpr const char* kColumnsHeader[] = {"column", "type", "writable", "meaning"};

// A count given to --expect: digits only, as a long long. 0 when it is none.
int ParseCount(const std::string& text, long long& count) {
    // At most 18 digits are taken, so the sum cannot overflow: 999999999999999999 is below the
    // long long limit of 9223372036854775807. Signs, blanks and an empty text are refused, and
    // count is set only on success. "42" goes 4, then 4 * 10 + 2 = 42.
    if (text.empty() || text.size() > 18) return 0;
    long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        v = v * 10 + (c - '0');
    }
    count = v;
    return 1;
}

// The users table's columns as a result: name, type, writable (yes/no), meaning.
int PrintColumns(const RunOptions& options) {
    // Built as a ResultSet like a query's, so that the format, header and NULL options apply to
    // this list too.
    ResultSet result;
    result.columns.assign(std::begin(kColumnsHeader), std::end(kColumnsHeader));
    for (const UserColumn& c : kUserColumns)
        result.rows.push_back({std::string(c.name),
                               std::string(c.type == ColumnType::kInteger ? "integer" : "text"),
                               std::string(c.writable ? "yes" : "no"), std::string(c.meaning)});
    PrintResult(stdout, options.format, result, options.style);
    return kExitDone;
}

}  // namespace

// Runs in a fixed order: parse the options, answer --columns, gather the statements, locate the
// settings, then hand over to one of three run functions, whose result is the exit code. Usage
// errors found on the way return before a run function is called.
int main(int argc, char** argv) {
    // SQL text is UTF-8 whatever the locale: the table's widths are counted so.
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "");

    CLI::App app(kDescription, "tarvoq");
    app.footer(kFooter);
    RunOptions options;
    std::string directory, config, format = "table";
    std::vector<std::string> sql;
    std::string file, expect_text;
    bool journal = false, columns = false, no_header = false;
    app.set_version_flag("-V,--version", kVersion);
    // A value given twice: the last one counts, as with other GNU programs.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("-U,--directory", directory,
                   "the directory of USER.BBS (default: the current one)")
        ->type_name("DIR");
    app.add_option("-C,--config", config,
                   "the editor's TARVO.CFG (default: found as the editor finds it)")
        ->type_name("FILE");
    app.add_option("--access", options.access_path,
                   "the board's ACCESS.CTL naming version 3 levels (default: the one beside the "
                   "user file, else the board's default classes)")
        ->type_name("FILE");
    // The option pointers are kept for the exclusions set up below, and expect_option also to see
    // whether it was given.
    auto* file_option =
        app.add_option("-f,--file", file, "read the statements from FILE (- for standard input)")
            ->type_name("FILE");
    app.add_option("--format", format, "output: table, csv, json or jsonl")
        ->check(CLI::IsMember({"table", "csv", "json", "jsonl"}))
        ->type_name("FORMAT");
    app.add_flag("--no-header", no_header, "table and CSV without the row of column names");
    app.add_option("--null", options.style.null_text,
                   "how NULL prints in table and CSV (default: nothing)")
        ->type_name("TEXT");
    app.add_flag("-q,--quiet", options.quiet,
                 "an applied change prints only its summary and run id");
    app.add_flag("--apply", options.apply, "write the change (journaled) instead of previewing it");
    // Taken as text, so that ParseCount decides what a count is and the refusal has tarvoq's own
    // wording.
    auto* expect_option =
        app.add_option("--expect", expect_text, "refuse unless the change touches exactly N users")
            ->type_name("N");
    auto* all_option =
        app.add_flag("--all", options.all, "allow a change of every user without --expect");
    app.add_option("--wait", options.wait_seconds,
                   "with --apply, wait up to SECONDS for another applied run (default 10)")
        ->check(CLI::NonNegativeNumber)
        ->type_name("SECONDS");
    auto* undo_option =
        app.add_option("--undo", options.undo_run, "take back the journaled run RUN")
            ->type_name("RUN");
    auto* journal_option =
        app.add_flag("--journal", journal, "list the journaled runs, oldest first");
    auto* columns_option = app.add_flag(
        "--columns", columns, "list the columns of the users table: type, writable, meaning");
    app.add_option("--backups", options.backup_generations,
                   "copies of USER.BAK kept (1 to 99; default: TARVO_BACKUPS, else the settings, "
                   "else 5)")
        ->envname("TARVO_BACKUPS")
        ->check(CLI::Range(1, kMaxBackupGenerations))
        ->type_name("N");
    // A positional list: SQL typed without quotes arrives as several words, which are joined again
    // further down.
    auto* sql_option =
        app.add_option("SQL", sql, "statements, run in one transaction (- for standard input)")
            ->type_name("");
    // CLI11 applies an exclusion in both directions, so each pair is named once. SQL together with
    // --file is not excluded here but checked by hand after parsing, with its own message.
    undo_option->excludes(journal_option)->excludes(sql_option)->excludes(file_option);
    journal_option->excludes(sql_option)->excludes(file_option);
    columns_option->excludes(sql_option)->excludes(file_option)->excludes(undo_option);
    columns_option->excludes(journal_option);
    all_option->excludes(expect_option);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "tarvoq: %s\n", e.what());
        std::fprintf(stderr, "%s", kSeeHelp);
        return kExitUsage;
    }
    // The result needs no test, since the IsMember check has already limited the format to the
    // four names.
    ParseOutputFormat(format, options.format);
    options.style.header = !no_header;
    // The count tells whether the option was given at all, so that --expect 0 is a real
    // expectation and differs from leaving it out.
    if (expect_option->count() > 0) {
        long long expect = 0;
        if (!ParseCount(expect_text, expect)) {
            std::fprintf(stderr, "%s", kBadCount);
            return kExitUsage;
        }
        options.expect = expect;
    }
    // Answered before the statements and settings are looked at, so it works without a board
    // directory and does not read standard input.
    if (columns) return PrintColumns(options);

    // The statements: the words of the command line, a file, or standard
    // input ("-", or nothing given when standard input is not a terminal).
    if (sql.size() == 1 && sql.front() == "-") {
        // A lone "-" stands for standard input and is turned into the file name "-", so that it
        // takes the same path as -f -. This test is needed first, because the assignment would
        // otherwise overwrite a file given with -f.
        if (!file.empty()) {
            std::fprintf(stderr, "%s", kTwoSources);
            return kExitUsage;
        }
        sql.clear();
        file = "-";
    }
    if (!file.empty() && !sql.empty()) {
        std::fprintf(stderr, "%s", kTwoSources);
        return kExitUsage;
    }
    // Standard input is taken only when nothing else says what to do. On a terminal it is left
    // alone, and the run ends with the message that no statement was given instead of waiting for
    // typing.
    const bool reads_stdin = !journal && options.undo_run.empty() && file.empty() && sql.empty() &&
                             !::isatty(STDIN_FILENO);
    if (reads_stdin) file = "-";
    if (!file.empty()) {
        std::string error;
        if (!ReadSqlFile(file, options.sql, error)) {
            std::fprintf(stderr, "tarvoq: %s\n", error.c_str());
            // With "-f csv" the user probably meant the output format. When the unreadable file's
            // name is also a format name, the hint is added; the parsed value itself is thrown
            // away.
            OutputFormat unused;
            if (ParseOutputFormat(file, unused)) std::fprintf(stderr, kFormatHint, file.c_str());
            return kExitUsage;
        }
    }
    // Joined with one space and none in front: the words SELECT, name, FROM, users become "SELECT
    // name FROM users". When a file was read the list is empty, so the text of the file stays as
    // it is.
    for (const std::string& part : sql) options.sql += (options.sql.empty() ? "" : " ") + part;
    // An empty text counts as blank too, because the search then also finds nothing. The journal
    // list and an undo need no statement and pass.
    const bool blank = options.sql.find_first_not_of(" \t\r\n") == std::string::npos;
    if (!journal && options.undo_run.empty() && blank) {
        std::fprintf(stderr, "%s%s", kNoStatement, kSeeHelp);
        return kExitUsage;
    }
    // Checked by hand because these options change nothing in a listing; a clear refusal is better
    // than ignoring them.
    if (journal && (options.apply || options.expect || options.all)) {
        std::fprintf(stderr, "tarvoq: --journal takes no --apply, --expect or --all\n");
        return kExitUsage;
    }

    options.directory = directory;
    AppendDirSeparator(options.directory);
    // The settings: a file given by -C must be there; otherwise the editor's
    // file as the editor finds it, else the editor's defaults.
    const SettingsLocation settings =
        LocateSettings(config, EditorDirectoryFrom(ProgramDirectory()));
    // The path given by -C is passed on even when the file was not found, so that a wrong name is
    // not quietly replaced by the defaults. Without -C, config_path is set only for a file that
    // was found.
    if (!config.empty() || settings.found) options.config_path = settings.path;

    // The exclusions above ensure that --journal and --undo are not both set, so the order of
    // these two tests does not matter.
    if (journal) return RunJournalList(options);
    if (!options.undo_run.empty()) return RunUndo(options);
    return RunSql(options);
}
