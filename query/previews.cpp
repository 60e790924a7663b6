// The preview functions: eponymous-only virtual tables, one per bulk
// operation and one for the files the pack writes, whose rows are computed
// when a query starts from the editor's scan rules (operations/scan_preview.h)
// and the pack's plan (operations/pack_plan.h) over the user file of a users
// table.
#include "query/previews.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "operations/pack_custom_files.h"
#include "operations/pack_plan.h"
#include "operations/scan_preview.h"
#include "operations/user_columns.h"
#include "query/users_table.h"
#include "userbase/backup.h"
#include "userbase/lastread.h"
#include "userbase/name_index.h"
#include "userbase/shared_file.h"

namespace {

using PreviewRow = std::vector<ColumnValue>;

// One entry of kKinds ties a function name to its schema and the code that fills its rows. The
// number of columns must match both the visible columns of the schema and the values pushed per
// row: pack_preview has 4, so its values sit at 0 to 3 and users_table is column 4, where
// BestIndex and Column expect it.
struct PreviewKind {
    const char* name;
    const char* schema;  // the last column is the hidden argument, the users table's name
    int columns;         // the columns of a row; the hidden one follows them
    // Returns 1 when the rows are complete, and no rows at all is a good result; 0 with a reason
    // in error, which FilterRows puts after the function's name.
    int (*rows)(UserBase& base, std::vector<PreviewRow>& rows, std::string& error);
};

// A record as the columns read it, record-length bytes: the fields a scan
// rule sees (`user`) over the record as the file holds it now, so that a
// longer record keeps the fields past them (a version 3 level at 404).
std::vector<unsigned char> RecordBytes(UserBase& base, const UserRecord& user, int record) {
    const auto length = static_cast<std::size_t>(base.record_length());
    std::vector<unsigned char> bytes(length, 0);
    // Only a record longer than UserRecord needs the disk; for a shorter or equal one the copy
    // below fills every byte.
    if (length > sizeof user) base.files().ReadPhysicalRecords(kUsersSlot, record, 1, bytes);
    // This must follow the read, so that the scan's fields win over those on disk. The smaller of
    // the two sizes keeps the copy inside both buffers: a short record takes just the first part
    // of the struct.
    std::memcpy(bytes.data(), &user, std::min(length, sizeof user));
    return bytes;
}

ColumnValue NameOf(std::span<const unsigned char> record, int number) {
    RowExtras extras;
    extras.record = number;
    return ReadUserColumn(kColName, record, extras);
}

// The scan of a mode, previewed on the file as it is now.
int PreviewMode(UserBase& base, int mode, std::vector<ScanChange>& changes, std::string& error) {
    // The refresh comes before the length check and the scan, so both work on the current file
    // rather than on what was known at an earlier query.
    if (!base.Refresh()) {
        error = "the user file cannot be read";
        return 0;
    }
    // The mode is used as an index into kScanRules without a check, so callers must pass one of
    // the kScan constants.
    const int needed = kScanRules[static_cast<std::size_t>(mode)].min_record_length;
    if (base.record_length() < needed) {
        error = "this operation needs records of at least " + std::to_string(needed) +
                " bytes; the user file's are " + std::to_string(base.record_length());
        return 0;
    }
    // The changes come back as before and after copies of each record; the row functions work from
    // these copies.
    if (!PreviewScan(base.files(), kUsersSlot, base.RuleSettings(), mode, ScanToday(), changes,
                     &base.classes())) {
        error = "a record of the user file cannot be read; the scan would stop there";
        return 0;
    }
    return 1;
}

int DeleteRows(UserBase& base, std::vector<PreviewRow>& rows, std::string& error) {
    std::vector<ScanChange> changes;
    if (!PreviewMode(base, kScanMarkDeletions, changes, error)) return 0;
    const std::uint32_t today = ScanToday();
    // The values are pushed in the order of the schema in kKinds. They come from the record before
    // the change, so the row shows the user as the scan finds them, not as already marked.
    for (const ScanChange& c : changes) {
        const std::vector<unsigned char> before = RecordBytes(base, c.before, c.record);
        rows.push_back({std::int64_t{c.record}, NameOf(before, c.record),
                        ReadUserColumn(kColAccessLevel, before, RowExtras{}),
                        std::int64_t{DaysAway(today, c.before.last_call.date)},
                        std::int64_t{c.before.calls}});
    }
    return 1;
}

// One row per column the scan of the mode would change.
int FieldRows(UserBase& base, int mode, std::vector<PreviewRow>& rows, std::string& error) {
    std::vector<ScanChange> changes;
    if (!PreviewMode(base, mode, changes, error)) return 0;
    // The same empty description goes in on both sides of the comparison, so it cannot show up as
    // a changed field.
    const std::optional<std::string> no_description;
    for (const ScanChange& c : changes) {
        const std::vector<unsigned char> before = RecordBytes(base, c.before, c.record);
        const std::vector<unsigned char> after = RecordBytes(base, c.after, c.record);
        const ColumnValue name = NameOf(before, c.record);
        // A record with two differing columns gives two rows with the same number and name. The
        // name is the one from before the change.
        for (const ColumnChange& field :
             DiffUserRows(before, no_description, after, no_description, c.record)) {
            rows.push_back({std::int64_t{c.record}, name,
                            std::string(kUserColumns[static_cast<std::size_t>(field.column)].name),
                            field.before, field.after});
        }
    }
    return 1;
}

// These three fix the mode, so that FieldRows fits the function pointer in PreviewKind.
int ExpiryRows(UserBase& base, std::vector<PreviewRow>& rows, std::string& error) {
    return FieldRows(base, kScanExpiry, rows, error);
}
int KeysRows(UserBase& base, std::vector<PreviewRow>& rows, std::string& error) {
    return FieldRows(base, kScanKeys, rows, error);
}
int CreditRows(UserBase& base, std::vector<PreviewRow>& rows, std::string& error) {
    return FieldRows(base, kScanCreditDebit, rows, error);
}

// The records of the user file and the pack's plan over them in file order.
int PlanFilePack(UserBase& base, std::vector<unsigned char>& records, std::vector<PackStep>& plan,
                 std::string& error) {
    if (!base.Refresh()) {
        error = "the user file cannot be read";
        return 0;
    }
    RecordFileTable& files = base.files();
    const int count = files.slot(kUsersSlot).record_count;
    const int length = base.record_length();
    // An empty file is a success with no records and an empty plan, and nothing is allocated or
    // read.
    if (count == 0) return 1;
    // Both factors are widened before the multiplication, because the product can pass the range
    // of int: 3,000,000 records of 1,000 bytes make 3,000,000,000, above 2,147,483,647.
    records.resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(length));
    std::vector<int> order(static_cast<std::size_t>(count));
    // The order handed to the plan is the identity, 0, 1, 2 and so on, so the plan is made without
    // any sorting.
    for (int r = 0; r < count; ++r) order[static_cast<std::size_t>(r)] = r;
    if (!files.ReadPhysicalRecords(kUsersSlot, 0, count, records) ||
        !PlanPack(records, length, order, plan)) {
        error = "the user file cannot be read to its end; the pack would stop";
        return 0;
    }
    return 1;
}

// Every record in file order with what the pack does to it.
int PackRows(UserBase& base, std::vector<PreviewRow>& rows, std::string& error) {
    std::vector<unsigned char> records;
    std::vector<PackStep> plan;
    if (!PlanFilePack(base, records, plan, error)) return 0;
    const int length = base.record_length();
    for (const PackStep& step : plan) {
        // A view into the records buffer, not a copy: with records of 200 bytes, physical record 3
        // starts at byte 600. The buffer must stay unchanged while the view is in use.
        const std::span<const unsigned char> record(
            records.data() + static_cast<std::size_t>(step.physical) * length,
            static_cast<std::size_t>(length));
        // kRemoved is a marker held in new_record in place of a number, so it is turned into
        // removed = 1 and a NULL new_record and never shown itself.
        const bool removed = step.new_record == PackStep::kRemoved;
        rows.push_back({std::int64_t{step.physical}, NameOf(record, step.physical),
                        std::int64_t{removed ? 1 : 0},
                        removed ? ColumnValue{} : ColumnValue{std::int64_t{step.new_record}}});
    }
    return 1;
}

// The files of the pack and what it does to each, as pack_files_preview()
// lists them.
constexpr const char* kPackUserFile = "user file";
constexpr const char* kPackWorkFile = "work file";
constexpr const char* kPackBackup = "backup";
constexpr const char* kPackPurgeFile = "purge file";
constexpr const char* kPackCustomFile = "custom file";
constexpr const char* kPackLastread = "lastread file";
constexpr const char* kPackLastreadBackup = "lastread backup";
constexpr const char* kPackNameIndex = "name index";
constexpr const char* kReplaced = "replaced by the packed file";
constexpr const char* kWrittenThenRenamed = "written, then renamed over the user file";
constexpr const char* kCopied = "copy taken, older copies moved on";
constexpr const char* kPurgeAppended = "removed records appended";
constexpr const char* kCustomDeleted = "deleted with its record";
// Ends in a space because the new file name is appended to it.
constexpr const char* kCustomRenamed = "renamed to ";
constexpr const char* kEntriesCleared = "entries of removed users cleared";
constexpr const char* kIndexRewritten = "removed, then written anew for the packed file";
constexpr const char* kWorkName = "USER.$$$";
constexpr const char* kPurgeName = "USER.PRG";

// Every file the pack would write, with what it does to it; no row when it
// would write nothing (nobody to remove).
int PackFileRows(UserBase& base, std::vector<PreviewRow>& rows, std::string& error) {
    std::vector<unsigned char> records;
    std::vector<PackStep> plan;
    if (!PlanFilePack(base, records, plan, error)) return 0;
    const RecordFile& user = base.files().slot(kUsersSlot);
    if (PlanKeepsAll(plan, user.record_count)) return 1;
    const PlanRemovals removals = RemovalsOf(records, base.record_length(), plan);
    const std::string dir = base.directory();
    // Keeps the three values in the schema's order: path, file, change.
    auto row = [&](std::string path, const char* what, std::string change) {
        rows.push_back({std::move(path), std::string(what), std::move(change)});
    };
    const std::string user_path = ResolveExistingPath(user.Path());
    row(user_path, kPackUserFile, kReplaced);
    row(dir + kWorkName, kPackWorkFile, kWrittenThenRenamed);
    if (BaseHasNameIndex(user_path, base.record_length()))
        row(NameIndexPath(user_path), kPackNameIndex, kIndexRewritten);
    const std::string backup = dir + kUserBackupName;
    // A backup that already equals the user file gets no row, since no copy would be taken. The
    // lastread backups below follow the same rule.
    if (!FilesEqual(user_path, backup)) row(backup, kPackBackup, kCopied);
    const ConfigRecord& config = base.config();
    // The purge file needs both the setting and at least one removed record.
    if (config.pack_save != 0 && removals.removed > 0)
        row(ResolveExistingPath(dir + kPurgeName), kPackPurgeFile, kPurgeAppended);
    if (config.custom_renum != 0) {
        // The part after the last slash. Without a slash rfind gives npos, and adding 1 wraps to
        // 0, so the whole string is taken.
        const std::string user_name = user_path.substr(user_path.rfind('/') + 1);
        CustomFileTable custom;
        if (!FindCustomFiles(dir, user_name, user.record_count, custom)) {
            error = "out of memory";
            return 0;
        }
        for (const PackStep& step : plan) {
            // A record that keeps its number keeps its custom file as well. If record 5 is removed
            // and 6 moves to 5, the file of 5 is listed as deleted and the file of 6 as renamed to
            // the name for 5.
            if (!custom.Has(step.physical) || step.new_record == step.physical) continue;
            const std::string& name = custom.names[static_cast<std::size_t>(step.physical)];
            row(dir + name, kPackCustomFile,
                step.new_record == PackStep::kRemoved
                    ? std::string(kCustomDeleted)
                    : kCustomRenamed + CustomFileName(step.new_record));
        }
    }
    std::vector<LastreadFile> lastread;
    // The lastread files are looked up only when the plan leaves entries to clear; the order of
    // the two tests avoids a needless search.
    if (!removals.cleared.empty() && ListLastreadFiles(user, lastread)) {
        for (const LastreadFile& f : lastread) {
            row(f.path, kPackLastread, kEntriesCleared);
            const std::string copy = LastreadBackupPath(f.path);
            if (!FilesEqual(f.path, copy)) row(copy, kPackLastreadBackup, kCopied);
        }
    }
    return 1;
}

// The columns old and new have no declared type because they carry values of whichever column
// changed, text or integer, and a type would give them an affinity in comparisons.
constexpr const char* kFieldSchema =
    "CREATE TABLE x(record INTEGER, name TEXT, field TEXT, old, new, users_table HIDDEN)";

// SQLite keeps a pointer to each entry as the module's client data, so the entries must outlive
// every connection; static storage sees to that. A new preview needs only a rows function and an
// entry here.
const PreviewKind kKinds[] = {
    {"global_delete_preview",
     "CREATE TABLE x(record INTEGER, name TEXT, access_level INTEGER, days INTEGER, "
     "calls INTEGER, users_table HIDDEN)",
     5, DeleteRows},
    {"global_expiry_preview", kFieldSchema, 5, ExpiryRows},
    {"global_keys_preview", kFieldSchema, 5, KeysRows},
    {"global_credit_preview", kFieldSchema, 5, CreditRows},
    {"pack_preview",
     "CREATE TABLE x(record INTEGER, name TEXT, removed INTEGER, new_record INTEGER, "
     "users_table HIDDEN)",
     4, PackRows},
    {"pack_files_preview", "CREATE TABLE x(path TEXT, file TEXT, change TEXT, users_table HIDDEN)",
     3, PackFileRows},
};

// The SQLite struct is the base class, so the pointer SQLite hands back can be cast down again.
// The connection is kept because the users table is looked up at each query, not when this table
// is connected.
struct PreviewTable : sqlite3_vtab {
    const PreviewKind* kind = nullptr;
    sqlite3* db = nullptr;
};

// Holds the finished result of one query. FilterRows fills it, and Next, Eof, Column and Rowid
// then only move through it or read from it, without touching the user file.
struct PreviewCursor : sqlite3_vtab_cursor {
    std::vector<PreviewRow> rows;
    std::size_t at = 0;
    std::string table;  // the users table named, empty for the one created last
};

// SQLite frees zErrMsg with sqlite3_free, so the text must come from its own allocator, and an
// earlier message is released first. The "%s" keeps a percent sign in a table name from being read
// as a format.
void SetError(sqlite3_vtab* vtab, const std::string& message) {
    sqlite3_free(vtab->zErrMsg);
    vtab->zErrMsg = sqlite3_mprintf("%s", message.c_str());
}

int Connect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char**) {
    const auto* kind = static_cast<const PreviewKind*>(aux);
    // The schema is declared before the table is allocated, so a failure here leaves nothing to
    // free.
    const int rc = sqlite3_declare_vtab(db, kind->schema);
    if (rc != SQLITE_OK) return rc;
    std::unique_ptr<PreviewTable> table;
    try {
        // make_unique value-initialises the object, so zErrMsg starts as null, which SetError may
        // pass to sqlite3_free.
        table = std::make_unique<PreviewTable>();
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    }
    table->kind = kind;
    table->db = db;
    *out = table.release();
    return SQLITE_OK;
}

int Disconnect(sqlite3_vtab* vtab) {
    // The temporary takes ownership and deletes the table at the end of the statement, as its real
    // type; the SQLite base has no virtual destructor. Close does the same for the cursor.
    std::unique_ptr<PreviewTable>(static_cast<PreviewTable*>(vtab));
    return SQLITE_OK;
}

// The argument is an equality on the hidden column; an argument that cannot
// be used yet makes the plan unusable rather than ignored.
int BestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info) {
    // Columns count from 0, so the number of visible columns is also the index of the hidden one.
    const int hidden = static_cast<PreviewTable*>(vtab)->kind->columns;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (c.iColumn != hidden || c.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
        // This happens in a join when the argument comes from a table not yet read.
        // SQLITE_CONSTRAINT makes the planner try another order; accepting the plan would run the
        // query on the default users table instead.
        if (!c.usable) return SQLITE_CONSTRAINT;
        // An argvIndex of 1 delivers the value as argv[0] in FilterRows, and idxNum 1 tells it
        // that the value is there. With omit set, SQLite need not test the equality again on each
        // row.
        info->aConstraintUsage[i].argvIndex = 1;
        info->aConstraintUsage[i].omit = 1;
        info->idxNum = 1;
        break;
    }
    info->estimatedCost = 100000;
    return SQLITE_OK;
}

int Open(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
    try {
        *out = std::make_unique<PreviewCursor>().release();
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    }
    return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor* cursor) {
    std::unique_ptr<PreviewCursor>(static_cast<PreviewCursor*>(cursor));
    return SQLITE_OK;
}

// Computes every row of the query at its start.
int FilterRows(PreviewCursor* cursor, int idx_num, int argc, sqlite3_value** argv) {
    auto* table = static_cast<PreviewTable*>(cursor->pVtab);
    // SQLite may filter the same cursor again, for example once per outer row of a join, so
    // everything from the last pass is reset.
    cursor->rows.clear();
    cursor->at = 0;
    cursor->table.clear();
    if (idx_num == 1 && argc == 1) {
        const auto* text = sqlite3_value_text(argv[0]);
        // A NULL argument gives no text, and the name stays empty as if no argument had been
        // given.
        if (text != nullptr) cursor->table = reinterpret_cast<const char*>(text);
    }
    UserBase* base = FindUserBase(table->db, cursor->table);
    if (base == nullptr) {
        SetError(table, cursor->table.empty()
                            ? "no users table on this connection: CREATE VIRTUAL TABLE users "
                              "USING tarvo_users('DIR') first"
                            : "no users table named '" + cursor->table + "'");
        return SQLITE_ERROR;
    }
    std::string error;
    if (!table->kind->rows(*base, cursor->rows, error)) {
        // The rows function may have pushed some rows before it failed; they are dropped so that
        // no partial result is left.
        cursor->rows.clear();
        SetError(table, std::string(table->kind->name) + ": " + error);
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

int Filter(sqlite3_vtab_cursor* base_cursor, int idx_num, const char*, int argc,
           sqlite3_value** argv) {
    auto* cursor = static_cast<PreviewCursor*>(base_cursor);
    // The rows are built in C++ containers that can throw, and an exception must not pass through
    // SQLite's C frames; running out of memory becomes a result code here.
    try {
        return FilterRows(cursor, idx_num, argc, argv);
    } catch (const std::bad_alloc&) {
        cursor->rows.clear();
        return SQLITE_NOMEM;
    }
}

int Next(sqlite3_vtab_cursor* cursor) {
    ++static_cast<PreviewCursor*>(cursor)->at;
    return SQLITE_OK;
}

int Eof(sqlite3_vtab_cursor* cursor) {
    const auto* c = static_cast<PreviewCursor*>(cursor);
    // With no rows this is true at once, 0 >= 0, so SQLite asks for no column.
    return c->at >= c->rows.size() ? 1 : 0;
}

int Column(sqlite3_vtab_cursor* base_cursor, sqlite3_context* context, int column) {
    const auto* cursor = static_cast<PreviewCursor*>(base_cursor);
    const PreviewRow& row = cursor->rows[cursor->at];
    // A row holds just the visible columns, so the hidden one falls past its end and is answered
    // with the name given as the argument, or NULL when there was none.
    if (column >= 0 && static_cast<std::size_t>(column) < row.size()) {
        ResultOf(context, row[static_cast<std::size_t>(column)]);
    } else if (cursor->table.empty()) {
        sqlite3_result_null(context);
    } else {
        // SQLITE_TRANSIENT makes SQLite take its own copy, since the cursor's string changes at
        // the next filter.
        sqlite3_result_text(context, cursor->table.c_str(), -1, SQLITE_TRANSIENT);
    }
    return SQLITE_OK;
}

// The position in the result, from 0. It identifies a row within one query only and is not the
// record number.
int Rowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* rowid) {
    *rowid = static_cast<sqlite3_int64>(static_cast<PreviewCursor*>(cursor)->at);
    return SQLITE_OK;
}

// Eponymous only: no xCreate, so CREATE VIRTUAL TABLE ... USING refuses
// them; read only.
const sqlite3_module kModule = [] {
    // The braces set every member to null, and that is what leaves xCreate and xUpdate out: any
    // method not assigned below does not exist for SQLite.
    sqlite3_module m{};
    m.xConnect = Connect;
    m.xBestIndex = BestIndex;
    m.xDisconnect = Disconnect;
    m.xDestroy = Disconnect;
    m.xOpen = Open;
    m.xClose = Close;
    m.xFilter = Filter;
    m.xNext = Next;
    m.xEof = Eof;
    m.xColumn = Column;
    m.xRowid = Rowid;
    return m;
}();

}  // namespace

int RegisterPreviewFunctions(sqlite3* db) {
    // Stops at the first failure and returns its code; functions registered before it stay
    // registered. The const is cast away because SQLite takes a plain void pointer, and Connect
    // casts it back to const.
    for (const PreviewKind& kind : kKinds) {
        const int rc =
            sqlite3_create_module(db, kind.name, &kModule, const_cast<PreviewKind*>(&kind));
        if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}
