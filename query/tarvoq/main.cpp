// tarvoq: SQL over a board's user base. Reads the command line (GNU-style,
// CLI11), finds the directory and the editor's configuration, and runs the
// statements, an undo or the journal's list.
#include <CLI/CLI.hpp>
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "operations/config_record.h"
#include "query/tarvoq/run.h"
#include "userbase/file_location.h"
#include "userbase/shared_file.h"

namespace {

constexpr const char* kVersion = "tarvoq 2.01";
constexpr const char* kDescription =
    "SQL over the user base of a Maximus-CBCS board, in place. Every change is\n"
    "previewed; --apply writes it, journaled, so that --undo can take it back.";
constexpr const char* kFooter =
    "Exit codes: 0 done or previewed, 1 bad SQL or usage, 2 board files cannot be\n"
    "opened, 3 a value refused, 4 a user on line or a lock not had, 5 --expect not\n"
    "met, 6 a write failed part-way. See tarvoq(1).";

}  // namespace

int main(int argc, char** argv) {
    // SQL text is UTF-8 whatever the locale: the table's widths are counted so.
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "");

    CLI::App app(kDescription, "tarvoq");
    app.footer(kFooter);
    RunOptions options;
    std::string directory, config, format = "table";
    std::vector<std::string> sql;
    bool journal = false;
    long long expect = 0;
    app.set_version_flag("-V,--version", kVersion);
    // A value given twice: the last one counts, as with other GNU programs.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("-U,--directory", directory,
                   "the directory of USER.BBS (default: the current one)")
        ->type_name("DIR");
    app.add_option("-C,--config", config,
                   "the editor's TARVO.CFG (default: found as the editor finds it)")
        ->type_name("FILE");
    app.add_option("-f,--format", format, "output: table, csv, json or jsonl")
        ->check(CLI::IsMember({"table", "csv", "json", "jsonl"}))
        ->type_name("FORMAT");
    app.add_flag("--apply", options.apply, "write the change (journaled) instead of previewing it");
    auto* expect_option =
        app.add_option("--expect", expect, "refuse unless the change touches exactly N users")
            ->check(CLI::NonNegativeNumber)
            ->type_name("N");
    app.add_option("--wait", options.wait_seconds,
                   "with --apply, wait up to SECONDS for another applied run (default 10)")
        ->check(CLI::NonNegativeNumber)
        ->type_name("SECONDS");
    auto* undo_option =
        app.add_option("--undo", options.undo_run, "take back the journaled run RUN")
            ->type_name("RUN");
    auto* journal_option =
        app.add_flag("--journal", journal, "list the journaled runs, oldest first");
    auto* sql_option =
        app.add_option("SQL", sql, "statements, run in one transaction")->type_name("");
    undo_option->excludes(journal_option)->excludes(sql_option);
    journal_option->excludes(sql_option);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "tarvoq: %s\n", e.what());
        std::fprintf(stderr, "Run tarvoq --help for the options.\n");
        return kExitUsage;
    }
    ParseOutputFormat(format, options.format);
    if (expect_option->count() > 0) options.expect = expect;
    for (const std::string& part : sql) options.sql += (options.sql.empty() ? "" : " ") + part;
    if (!journal && options.undo_run.empty() && options.sql.empty()) {
        std::fprintf(stderr, "tarvoq: no statement given\nRun tarvoq --help for the options.\n");
        return kExitUsage;
    }
    if (journal && (options.apply || options.expect)) {
        std::fprintf(stderr, "tarvoq: --journal takes no --apply or --expect\n");
        return kExitUsage;
    }

    options.directory = directory;
    AppendDirSeparator(options.directory);
    // The settings: a file given by -C must be there; otherwise the editor's
    // own file when it has one, else the editor's defaults.
    if (!config.empty()) {
        options.config_path = config;
    } else {
        const std::string found = ResolveExistingPath(ConfigPathFor("", ProgramDirectory()));
        std::FILE* probe = std::fopen(found.c_str(), "rb");
        if (probe != nullptr) {
            std::fclose(probe);
            options.config_path = found;
        }
    }

    if (journal) return RunJournalList(options);
    if (!options.undo_run.empty()) return RunUndo(options);
    return RunSql(options);
}
