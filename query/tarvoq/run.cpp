// tarvoq's runs: the connection with the users table and the preview
// functions, the statements in one transaction with their results printed,
// the pending changes shown and, with --apply, written after the journal;
// the undo of a journaled run by the same path; the list of runs.
#include "query/tarvoq/run.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "operations/journal.h"
#include "query/previews.h"
#include "query/tarvoq/sql_input.h"
#include "query/users_table.h"

namespace {

// Texts of the program, in one place.
constexpr const char* kProgram = "tarvoq";
constexpr const char* kWouldChange = "would change %zu user%s\n";
constexpr const char* kChanged = "changed %zu user%s\n";
constexpr const char* kRunId = "journal run %s\n";
constexpr const char* kExpectNotMet =
    "tarvoq: the change touches %zu user%s, not %lld; nothing written\n";
constexpr const char* kApplyRefused = "tarvoq: --apply would be refused: %s\n";
constexpr const char* kWrittenPartWay =
    "tarvoq: written before the failure: record%s %s; tarvoq --undo %s takes them back\n";
constexpr const char* kNoTransactionControl = "statements run in one transaction of their own";
constexpr const char* kNoSuchRun = "tarvoq: no journal run %s in %s\n";
constexpr const char* kNotUndone = "tarvoq: record %d (%s) not undone: %s\n";
constexpr const char* kMoved = "tarvoq: record %d (%s) is record %d now\n";
constexpr const char* kKeptNote = "kept: changed since the run";
constexpr const char* kSettingsFrom = "tarvoq: using the settings in %s\n";
constexpr const char* kDefaultSettings = "tarvoq: using the default settings\n";
constexpr const char* kEveryUser =
    "tarvoq: the change touches every user; give --expect %zu or --all to apply it; "
    "nothing written\n";
constexpr const char* kSummaryJson = "{\"run\":%s,\"changed\":%zu}\n";
constexpr const char* kStopped =
    "tarvoq: %s: %zu of %zu user%s written; tarvoq --undo %s --apply puts them back\n";
constexpr const char* kBusyBase =
    "tarvoq: the user base is in use by %s; gave up after %d second%s, nothing written\n";

// The ending of a count: none for 1, "s" for the rest, 0 included.
const char* Plural(std::size_t n) {
    return n == 1 ? "" : "s";
}

struct DbCloser {
    // sqlite3_close refuses while statements are still open, so each StmtPtr must be gone before
    // the connection's pointer is.
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using DbPtr = std::unique_ptr<sqlite3, DbCloser>;
struct StmtFinalizer {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// Makes an SQL string literal by doubling each quote inside, so it's becomes 'it''s' and a path
// with a quote cannot end the literal early.
std::string SqlQuoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// Refuses BEGIN, COMMIT and ROLLBACK in the sysop's statements: they run in
// the program's own transaction, which decides what is written.
int DenyTransactionControl(void*, int action, const char*, const char*, const char*, const char*) {
    // SQLite asks while it prepares a statement, so a refused COMMIT fails in sqlite3_prepare_v2
    // and never runs.
    return action == SQLITE_TRANSACTION ? SQLITE_DENY : SQLITE_OK;
}

// The connection with the users table over the directory (and the preview
// functions); null with the message in `error` when the board's files
// cannot be opened.
DbPtr OpenConnection(const RunOptions& options, std::string& error) {
    sqlite3* raw = nullptr;
    if (sqlite3_open(":memory:", &raw) != SQLITE_OK) {
        error = raw != nullptr ? sqlite3_errmsg(raw) : "out of memory";
        sqlite3_close(raw);
        return nullptr;
    }
    DbPtr db(raw);
    // Every change is previewed first: the statements' commit writes
    // nothing, the program writes what the preview showed.
    UserBaseOptions table_options;
    table_options.mode = QueryMode::kPreview;
    // Whose settings a preview or rule counted by: said once, when first read.
    table_options.settings_read = [said = std::make_shared<bool>(false)](const std::string& path) {
        if (*said) return;
        *said = true;
        if (path.empty())
            std::fputs(kDefaultSettings, stderr);
        else
            std::fprintf(stderr, kSettingsFrom, path.c_str());
    };
    if (RegisterUsersModule(db.get(), table_options) != SQLITE_OK ||
        RegisterPreviewFunctions(db.get()) != SQLITE_OK) {
        error = sqlite3_errmsg(db.get());
        return nullptr;
    }
    std::string create =
        "CREATE VIRTUAL TABLE temp.users USING tarvo_users(" + SqlQuoted(options.directory);
    if (!options.config_path.empty() || !options.access_path.empty())
        create += ", " + SqlQuoted(options.config_path);
    if (!options.access_path.empty()) create += ", " + SqlQuoted(options.access_path);
    create += ")";
    char* message = nullptr;
    if (sqlite3_exec(db.get(), create.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        error = message != nullptr ? message : sqlite3_errmsg(db.get());
        sqlite3_free(message);
        return nullptr;
    }
    return db;
}

int Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// The type is asked before any value is fetched, since fetching in another form may convert the
// column.
Value ValueOf(sqlite3_stmt* st, int column) {
    switch (sqlite3_column_type(st, column)) {
        case SQLITE_INTEGER:
            return static_cast<std::int64_t>(sqlite3_column_int64(st, column));
        case SQLITE_FLOAT:
            return sqlite3_column_double(st, column);
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
            // The length is taken after the text call, so that it fits the form just returned.
            // Using it instead of the ending NUL keeps NUL bytes inside a value.
            return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(st, column)));
        }
        case SQLITE_BLOB: {
            const auto* data = static_cast<const char*>(sqlite3_column_blob(st, column));
            return Blob{
                std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(st, column)))};
        }
        default:
            return std::monostate{};
    }
}

// The same for a users table's column value; whatever is neither a number nor a text becomes NULL.
Value ValueOf(const ColumnValue& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    return std::monostate{};
}

// The error of a statement: SQLite's message, and where in the text it is.
int ReportSqlError(sqlite3* db, const std::string& sql, long offset) {
    // An `offset` counts bytes from the start of the whole SQL text; a negative one means the
    // place is not known, and the message stands alone.
    std::fprintf(stderr, "%s: %s\n", kProgram, sqlite3_errmsg(db));
    if (offset < 0) return kExitUsage;
    // The line of the text the error is in, with a mark under the place.
    const std::size_t at = std::min(static_cast<std::size_t>(offset), sql.size());
    // The search starts one before the place, so an offset on a line end belongs to the line it
    // ends. In "SELECT 1;\nSELEC 2" offset 10 finds the line end at 9, and the line shown runs
    // from 10 to the end.
    const std::size_t begin = sql.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t line_start = begin == std::string::npos || at == 0 ? 0 : begin + 1;
    const std::size_t line_end = std::min(sql.find('\n', at), sql.size());
    // The empty string padded to a width prints the blanks before the mark. The width is counted
    // in terminal cells, not bytes, so the mark stays under its place after accented or wide
    // characters.
    std::fprintf(stderr, "%s: at offset %ld:\n  %s\n  %*s^\n", kProgram, offset,
                 sql.substr(line_start, line_end - line_start).c_str(),
                 static_cast<int>(DisplayWidth(sql.substr(line_start, at - line_start))), "");
    return kExitUsage;
}

// Runs the statements one after another, printing the rows of each that
// returns rows. kExitDone, or the exit code of the error reported.
int RunStatements(sqlite3* db, UserBase& base, const RunOptions& options, bool& changing,
                  bool& every_row) {
    const char* const start = options.sql.c_str();
    const char* tail = start;
    OutputDocument document(stdout, options.format, options.style);
    while (*tail != '\0') {
        sqlite3_stmt* raw = nullptr;
        const char* next = nullptr;
        if (sqlite3_prepare_v2(db, tail, -1, &raw, &next) != SQLITE_OK) {
            const int offset = sqlite3_error_offset(db);
            return ReportSqlError(db, options.sql, offset < 0 ? -1 : (tail - start) + offset);
        }
        StmtPtr st(raw);
        const long statement_offset = tail - start;
        tail = next;
        if (!st) continue;  // only blanks or a comment
        if (!sqlite3_stmt_readonly(st.get())) {
            changing = true;
            if (ChangesEveryRow(sqlite3_sql(st.get()))) every_row = true;
        }
        const int columns = sqlite3_column_count(st.get());
        std::vector<std::string> names;
        for (int c = 0; c < columns; ++c) names.emplace_back(sqlite3_column_name(st.get(), c));
        document.Begin(std::move(names));
        int rc;
        while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
            std::vector<Value> row;
            for (int c = 0; c < columns; ++c) row.push_back(ValueOf(st.get(), c));
            document.Row(std::move(row));
        }
        if (rc != SQLITE_DONE) {
            std::fflush(stdout);
            if (base.pending().error != ChangeError::kNone) {
                std::fprintf(stderr, "%s: %s\n", kProgram, base.pending().message.c_str());
                return static_cast<int>(base.pending().error);
            }
            return ReportSqlError(db, options.sql, statement_offset);
        }
        document.End();
    }
    document.Finish();
    return kExitDone;
}

std::string NameOf(const PendingChange& change) {
    // The name before the change, so a renamed user is listed under the old one; a new user has no
    // earlier record and is named from the new bytes.
    const RowExtras extras{change.record, nullptr, false, nullptr};
    const ColumnValue name =
        ReadUserColumn(kColName, change.inserted ? change.after : change.before, extras);
    const auto* text = std::get_if<std::string>(&name);
    return text != nullptr ? *text : std::string();
}

// The note of a column's change (what is stored otherwise than given) in
// the form, or empty.
std::string NoteOf(const PendingChange& change, int column, const char* form) {
    const auto it = change.notes.find(column);
    if (it == change.notes.end()) return {};
    char text[96];
    std::snprintf(text, sizeof text, form, it->second.c_str());
    return text;
}

// The fields an undo keeps because they changed since the run, by record.
struct KeptRecord {
    // Where the user is now, which after a pack can differ from the record in the journal.
    int record;
    std::string name;
    std::vector<std::string> fields;
};
using KeptFields = std::vector<KeptRecord>;

// Shows the changes: in the table format per user the record, name and each
// column old -> new; in the other formats one row per column changed. The
// fields an undo keeps are listed with them.
void PrintChanges(const ChangeSet& set, const KeptFields& kept, OutputFormat format,
                  const OutputStyle& style) {
    const auto kept_of = [&](int record) -> const KeptRecord* {
        for (const KeptRecord& k : kept)
            if (k.record == record) return &k;
        return nullptr;
    };
    // Records of which an undo keeps every field show with no change.
    std::vector<const KeptRecord*> kept_only;
    for (const KeptRecord& k : kept)
        if (set.Find(k.record) == nullptr) kept_only.push_back(&k);

    if (format == OutputFormat::kTable) {
        std::string text;
        const auto add_kept = [&](const KeptRecord* k) {
            if (k == nullptr) return;
            for (const std::string& f : k->fields) text += "    " + f + ": " + kKeptNote + "\n";
        };
        for (const PendingChange& change : set.changes()) {
            text += "record " + std::to_string(change.record) + "  " + NameOf(change) +
                    (change.inserted ? "  (new user)" : "") + "\n";
            for (const ColumnChange& c : change.Changes())
                text += "    " +
                        std::string(kUserColumns[static_cast<std::size_t>(c.column)].name) + ": " +
                        ColumnValueText(c.before) + " -> " + ColumnValueText(c.after) +
                        NoteOf(change, c.column, " (%s)") + "\n";
            add_kept(kept_of(change.record));
        }
        for (const KeptRecord* k : kept_only) {
            text += "record " + std::to_string(k->record) + "  " + k->name + "\n";
            add_kept(k);
        }
        std::fputs(text.c_str(), stdout);
        return;
    }
    ResultSet rows;
    rows.columns = {"record", "name", "column", "old", "new", "note"};
    const auto add_kept = [&](const KeptRecord* k) {
        if (k == nullptr) return;
        for (const std::string& f : k->fields)
            rows.rows.push_back({std::int64_t{k->record}, k->name, f, std::monostate{},
                                 std::monostate{}, std::string(kKeptNote)});
    };
    for (const PendingChange& change : set.changes()) {
        const std::string name = NameOf(change);
        for (const ColumnChange& c : change.Changes())
            rows.rows.push_back({std::int64_t{change.record}, name,
                                 std::string(kUserColumns[static_cast<std::size_t>(c.column)].name),
                                 ValueOf(c.before), ValueOf(c.after),
                                 change.notes.count(c.column) != 0
                                     ? Value{change.notes.at(c.column)}
                                     : Value{std::monostate{}}});
        add_kept(kept_of(change.record));
    }
    for (const KeptRecord* k : kept_only) add_kept(k);
    PrintResult(stdout, format, rows, style);
}

// The journal's line of a change that replaces `before` with `after`: every
// raw field that differs, and the description.
JournalRecord JournalRecordOf(const PendingChange& change, std::span<const unsigned char> before,
                              std::span<const unsigned char> after) {
    JournalRecord r;
    r.record = change.record;
    r.name = JournalNameOf(change.inserted ? after : before);
    r.inserted = change.inserted;
    const auto identity = change.inserted ? after : before;
    if (identity.size() >= offsetof(UserRecord, lastread_number) + 2)
        std::memcpy(&r.lastread_number, identity.data() + offsetof(UserRecord, lastread_number), 2);
    if (!change.inserted) r.fields = DiffRecordFields(before, after);
    if (change.DescriptionChanged())
        r.fields.push_back(
            {std::string(kDescriptionField), change.description_before, change.description_after});
    return r;
}

std::vector<JournalRecord> JournalRecordsOf(const ChangeSet& set) {
    std::vector<JournalRecord> records;
    records.reserve(set.size());
    for (const PendingChange& change : set.changes())
        records.push_back(JournalRecordOf(change, change.before, change.after));
    return records;
}

// For the message after a partial write: 3 and 7 give "3, 7", and an empty list gives "none".
std::string RecordList(const std::vector<int>& records) {
    std::string list;
    for (int r : records) list += (list.empty() ? "" : ", ") + std::to_string(r);
    return list.empty() ? "none" : list;
}

// An applied run in a JSON format also gives its id (null when nothing was
// written, so no journal) and count on standard output, for a script.
void PrintAppliedJson(const RunOptions& options, const std::string& id, std::size_t n) {
    if (options.format != OutputFormat::kJson && options.format != OutputFormat::kJsonLines) return;
    std::fflush(stdout);
    std::fprintf(stdout, kSummaryJson, id.empty() ? "null" : ("\"" + id + "\"").c_str(), n);
}

// The common end of a change and an undo: the preview, --expect, and with
// --apply the journal and the writes. Statements that only read (not
// `changing`) and change nothing print no summary.
int PreviewAndApply(UserBase& base, ChangeSet set, const KeptFields& kept,
                    const RunOptions& options, std::string_view statement, bool changing,
                    RunLock& lock) {
    // The summary goes with the table; the other formats keep standard
    // output to the rows.
    std::FILE* summary = options.format == OutputFormat::kTable ? stdout : stderr;
    if (set.empty() && kept.empty()) {
        if (options.expect && *options.expect != 0) {
            std::fprintf(stderr, kExpectNotMet, std::size_t{0}, "s", *options.expect);
            return kExitExpect;
        }
        if (changing)
            std::fprintf(summary, options.apply ? kChanged : kWouldChange, std::size_t{0}, "s");
        if (changing && options.apply) PrintAppliedJson(options, {}, 0);
        return kExitDone;
    }
    if (!(options.quiet && options.apply)) PrintChanges(set, kept, options.format, options.style);
    const std::size_t n = set.size();
    if (options.expect && static_cast<long long>(n) != *options.expect) {
        std::fflush(stdout);
        std::fprintf(stderr, kExpectNotMet, n, Plural(n), *options.expect);
        return kExitExpect;
    }
    CommitTarget target = base.target();
    if (options.backup_generations > 0) target.backup_generations = options.backup_generations;
    if (!options.apply) {
        std::fprintf(summary, kWouldChange, n, Plural(n));
        ChangeSet check = set;
        if (n > 0 && !CheckChangeSet(check, target)) {
            std::fflush(stdout);
            std::fprintf(stderr, kApplyRefused, check.message.c_str());
        }
        return kExitDone;
    }
    if (n == 0) {
        std::fprintf(summary, kChanged, n, Plural(n));
        PrintAppliedJson(options, {}, 0);
        return kExitDone;
    }

    JournalWriter journal;
    const BeforeFirstWrite hook = [&](const ChangeSet& checked, std::string& error) {
        const std::string user_file = base.files().slot(kUsersSlot).Path();
        if (!journal.Open(base.directory(), user_file, statement, kProgram,
                          JournalRecordsOf(checked))) {
            error = "the journal could not be written in " + JournalDirectory(base.directory());
            return 0;
        }
        lock.SetRun(journal.header().id);
        std::fprintf(summary, kRunId, journal.header().id.c_str());
        std::fflush(summary);
        return 1;
    };
    // A record the board (or a run before this one) changed since it was
    // read is journaled again with the bytes its write replaces.
    const AtMergedWrite again = [&](const PendingChange& change,
                                    std::span<const unsigned char> replaced,
                                    std::span<const unsigned char> written) {
        JournalRecord r = JournalRecordOf(change, replaced, written);
        r.replaces = true;
        return journal.Append(std::span(&r, 1));
    };
    int committed = 0;
    {
        // The write phase: from the checks to the journal's last line and
        // the lock let go, a stop signal only ends it between records.
        const StopSignals signals;
        committed = CommitChangeSet(set, target, hook, again);
        const int written = static_cast<int>(set.written.size());
        if (journal.IsOpen()) journal.Finish({committed != 0, written, static_cast<int>(n)});
        lock.Release();
    }
    if (!committed) {
        std::fflush(stdout);
        if (set.error == ChangeError::kStopped) {
            std::fprintf(stderr, kStopped, set.message.c_str(), set.written.size(), n, Plural(n),
                         journal.header().id.c_str());
            return kExitStopped;
        }
        std::fprintf(stderr, "%s: %s\n", kProgram, set.message.c_str());
        if (set.error == ChangeError::kPartial) {
            std::fprintf(stderr, kWrittenPartWay, Plural(set.written.size()),
                         RecordList(set.written).c_str(), journal.header().id.c_str());
        }
        return set.error == ChangeError::kNone ? kExitFiles : static_cast<int>(set.error);
    }
    std::fprintf(summary, kChanged, n, Plural(n));
    PrintAppliedJson(options, journal.header().id, n);
    return kExitDone;
}

// The connection and its users table; null, the error said, when the
// board's files cannot be opened.
DbPtr OpenBoard(const RunOptions& options, UserBase*& base) {
    std::string error;
    DbPtr db = OpenConnection(options, error);
    // `base` belongs to the users table of this connection, so it may be used only as long as the
    // returned pointer lives.
    base = db ? FindUserBase(db.get(), "users") : nullptr;
    if (base == nullptr) {
        std::fprintf(stderr, "%s: %s\n", kProgram,
                     error.empty() ? "no users table" : error.c_str());
        return nullptr;
    }
    return db;
}

// The record that holds the journaled user now, or -1.
int FindJournaledUser(UserBase& base, const JournalRecord& journaled) {
    // Goes through the file from record 0 and takes the first match.
    for (int r = 0; r < base.FileRecordCount(); ++r)
        if (HoldsJournaledUser(journaled, base.RowBytes(r))) return r;
    return -1;
}

// An applied run takes the base's run lock before it reads the records, so
// that what it previews and journals is what the run before it left. 1 when
// the run may go on (the lock is held, or not asked for).
int TakeRunLock(UserBase& base, const RunOptions& options, RunLock& lock) {
    if (!options.apply) return 1;
    const std::string user_file = base.files().slot(kUsersSlot).Path();
    switch (lock.Take(base.directory(), user_file, kProgram,
                      std::chrono::seconds(options.wait_seconds))) {
        case RunLock::kHeld:
            return 1;
        case RunLock::kBusy:
            std::fprintf(stderr, kBusyBase, RunLockHolderText(lock.holder()).c_str(),
                         options.wait_seconds,
                         Plural(static_cast<std::size_t>(options.wait_seconds)));
            return 0;
        case RunLock::kNoLockFile:
            break;  // nor can a journal be written there: the apply refuses then
    }
    return 1;
}

bool DirectoryExists(const std::string& dir) {
    struct stat st {};
    // An empty path stands for the current directory, as when no --directory was given.
    return ::stat(dir.empty() ? "." : dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int RunSql(const RunOptions& options) {
    UserBase* base = nullptr;
    DbPtr db = OpenBoard(options, base);
    if (!db) return kExitFiles;
    RunLock lock;
    if (!TakeRunLock(*base, options, lock)) return kExitBusy;
    if (Exec(db.get(), "BEGIN") != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", kProgram, sqlite3_errmsg(db.get()));
        return kExitFiles;
    }
    sqlite3_set_authorizer(db.get(), DenyTransactionControl, nullptr);
    bool changing = false, every_row = false;
    int code = RunStatements(db.get(), *base, options, changing, every_row);
    if (code == kExitDone && sqlite3_get_autocommit(db.get())) {
        std::fprintf(stderr, "%s: %s\n", kProgram, kNoTransactionControl);
        code = kExitUsage;
    }
    ChangeSet set = base->pending();
    sqlite3_set_authorizer(db.get(), nullptr, nullptr);
    if (!sqlite3_get_autocommit(db.get())) Exec(db.get(), "ROLLBACK");
    if (code != kExitDone) return code;
    std::fflush(stdout);
    // A change of every user is applied only when the sysop said so: it is
    // previewed instead, and the run ends with the code of --expect.
    std::size_t touched = 0;
    for (const PendingChange& change : set.changes()) touched += change.inserted ? 0 : 1;
    if (options.apply && !options.all && !options.expect && !set.empty() &&
        (every_row || touched == static_cast<std::size_t>(base->FileRecordCount()))) {
        RunOptions preview = options;
        preview.apply = false;
        PreviewAndApply(*base, std::move(set), {}, preview, options.sql, changing, lock);
        std::fflush(stdout);
        std::fprintf(stderr, kEveryUser, touched);
        return kExitExpect;
    }
    return PreviewAndApply(*base, std::move(set), {}, options, options.sql, changing, lock);
}

int RunUndo(const RunOptions& options) {
    const std::string path = JournalPathOf(options.directory, options.undo_run);
    JournalRun run;
    if (path.empty() || !ReadJournal(path, run)) {
        std::fprintf(stderr, kNoSuchRun, options.undo_run.c_str(),
                     JournalDirectory(options.directory).c_str());
        return DirectoryExists(options.directory) ? kExitUsage : kExitFiles;
    }
    UserBase* base = nullptr;
    DbPtr db = OpenBoard(options, base);
    if (!db) return kExitFiles;
    RunLock lock;
    if (!TakeRunLock(*base, options, lock)) return kExitBusy;
    if (!base->Refresh()) {
        std::fprintf(stderr, "%s: the user file cannot be read\n", kProgram);
        return kExitFiles;
    }
    ChangeSet set;
    KeptFields kept;
    for (const JournalRecord& journaled : run.records) {
        // The user's record, or where a pack since has moved the user.
        int record = journaled.record;
        if (record >= base->FileRecordCount() ||
            !HoldsJournaledUser(journaled, base->RowBytes(record))) {
            record = FindJournaledUser(*base, journaled);
            if (record < 0) {
                std::fprintf(stderr, kNotUndone, journaled.record, journaled.name.c_str(),
                             "the file no longer holds the user");
                continue;
            }
            std::fprintf(stderr, kMoved, journaled.record, journaled.name.c_str(), record);
        }
        if (set.Find(record) != nullptr) continue;  // a record the journal names twice
        const auto current = base->RowBytes(record);
        const std::optional<std::string> description = base->RowDescription(record);
        UndoPlan plan = PlanUndo(journaled, current, description);
        if (plan.state != UndoState::kPlanned) {
            std::fprintf(stderr, kNotUndone, journaled.record, journaled.name.c_str(),
                         "the record is shorter than the journal");
            continue;
        }
        if (!plan.kept.empty()) kept.push_back({record, journaled.name, plan.kept});
        PendingChange change;
        change.record = record;
        change.before.assign(current.begin(), current.end());
        change.after = std::move(plan.bytes);
        change.description_before = description;
        change.description_after = plan.description;
        set.Put(std::move(change));
    }
    std::fflush(stderr);
    return PreviewAndApply(*base, std::move(set), kept, options, "undo " + run.header.id, true,
                           lock);
}

int RunJournalList(const RunOptions& options) {
    if (!DirectoryExists(options.directory)) {
        std::fprintf(stderr, "%s: the directory %s cannot be opened\n", kProgram,
                     options.directory.c_str());
        return kExitFiles;
    }
    ResultSet result;
    result.columns = {"id", "time", "statement", "users", "state"};
    for (const JournalSummary& run : ListJournal(options.directory))
        result.rows.push_back(
            {run.id, run.time, run.statement, std::int64_t{run.users}, JournalStateText(run.end)});
    PrintResult(stdout, options.format, result, options.style);
    return kExitDone;
}
