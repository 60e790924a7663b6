// The virtual table module tarvo_users: the user file of one board directory
// as the SQL table of its users, read and written in place, and the shared
// context of one such table (UserBase).
//
// API:
//   RegisterUsersModule(db, options)   on a connection: the module
//       "tarvo_users" and the functions has_key, with_key, without_key.
//       The options (mode, before_first_write, settings_read, editor_dir)
//       are given to every table created on the connection afterwards.
//   CREATE VIRTUAL TABLE temp.users USING tarvo_users('/srv/bbs/'[, '/etc/TARVO.CFG'
//                                                     [, '/srv/bbs/ACCESS.CTL']])
//       one row per record of USER.BBS in file order, rowid = record = the
//       physical record number; without the configuration (or with '') the
//       editor's file found by its search order when the options name
//       editor_dir, else the editor's defaults. The access classes name the
//       levels of a version 3 base: the file named, else ACCESS.CTL beside
//       the user file of a version 3 base, else the board's twelve defaults.
//   FindUserBase(db, "users")   the context of that table on the connection
//       (FindUserBase(db) the one created last), null when there is none. This
//       is how the preview functions and tarvoq reach the directory, the
//       configuration, the open user file and the pending changes.
//   UserBase::mode     kApply (the default): COMMIT writes the pending
//       changes; kPreview: COMMIT writes nothing and pending() stays for the
//       program to show (it then rolls back).
//   UserBase::before_first_write   the hook of CommitChangeSet (change_set.h).
//   UserBase::CheckPending()   the commit's checks alone, for a preview;
//       UserBase::target() what CommitChangeSet needs for a ChangeSet a
//       program builds itself.
//   UserBase::Refresh(), RowCount(), RowBytes(row), RowDescription(row),
//       RowOnLine(row)   the rows as the table shows them (for the previews).
//   UserBase::pending()   the ChangeSet of the current (or last) write
//       transaction: the rows UPDATE, DELETE and INSERT changed, and after a
//       refusal or a commit its error kind, message and written records. It
//       stays after COMMIT and ROLLBACK (a preview is shown, then rolled back)
//       and is emptied when the next write transaction begins; a transaction
//       rolled back after a refusal keeps only the error and message.
//
// xUpdate never writes a file: it checks the values (a refusal is an SQL
// error "record N, column C: reason" and pending().error == kRefused) and
// records the change; reads later in the same transaction see it. The
// transaction's commit (xSync) runs CommitChangeSet in kApply mode.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "operations/config_record.h"
#include "query/change_set.h"
#include "query/sqlite_api.h"
#include "userbase/access_classes.h"
#include "userbase/descriptions.h"
#include "userbase/online.h"
#include "userbase/record_file.h"

enum class QueryMode { kApply, kPreview };

// The slot of the user file in UserBase::files().
inline constexpr int kUsersSlot = 0;

// What every table created on a connection starts with.
// Called with the settings file a table uses (empty: the editor's defaults)
// each time the rules of a bulk operation read them.
using SettingsRead = std::function<void(const std::string& settings_path)>;

// What every table created on a connection starts with.
// An allocator that leaves new elements uninitialised: the table's image of
// the user file is read over at once, so zeroing it first is wasted work.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

struct UserBaseOptions {
    QueryMode mode = QueryMode::kApply;
    BeforeFirstWrite before_first_write;
    SettingsRead settings_read;
    // When set, a table that names no settings file looks for the editor's
    // by its search order (operations/settings_location.h) from this
    // directory of the editor; else it takes the defaults.
    std::string editor_dir;
};

// One board directory open for the users table.
class UserBase {
  public:
    // Opens USER.BBS of the directory (for update, else for reading; found
    // ignoring case) without an index, so that any number of records is read
    // in file order, and USER.EXT when it exists. config_path empty: the
    // editor's default settings. access_path empty: ACCESS.CTL beside the
    // user file of a version 3 base, else the default classes. Null with a
    // message in `error` when the user file, a named configuration or an
    // access file cannot be read (or the access file is malformed).
    static std::unique_ptr<UserBase> Open(std::string directory, const std::string& config_path,
                                          const std::string& access_path, std::string& error);
    UserBase(const UserBase&) = delete;
    UserBase& operator=(const UserBase&) = delete;

    const std::string& directory() const { return directory_; }  // ends in '/'
    const ConfigRecord& config() const { return config_; }
    // The access classes naming the levels of version 3 records.
    const AccessClasses& classes() const { return classes_; }
    // The settings as a bulk operation's rules read them: config(), after
    // telling settings_read which file they came from.
    const ConfigRecord& RuleSettings();
    RecordFileTable& files() { return files_; }
    DescriptionsFile& descriptions() { return descriptions_; }
    int record_length() const { return files_.slot(kUsersSlot).record_length; }
    bool writable() const { return files_.slot(kUsersSlot).open_mode == 2; }

    // Reads the file afresh (the record count too) and lists the callers on
    // line again, unless a write transaction already read it (a transaction
    // sees one reading of the file plus its own changes) or the last reading
    // is a few milliseconds old and the file unchanged since (a join asks
    // once per row). 1, or 0 when the file cannot be read.
    int Refresh();
    // Rows as the table shows them now: the records read plus, inside a
    // write transaction, the users it added.
    int RowCount() const;
    int FileRecordCount() const { return image_records_; }
    // The bytes of a row (record_length long): the pending change's when the
    // transaction changed it, else as read.
    std::span<const unsigned char> RowBytes(int row) const;
    // The user's own description (code page 437) of a row, nullopt when none.
    std::optional<std::string> RowDescription(int row);
    bool RowOnLine(int row) const;
    // The callers on line when the file was last read.
    const std::vector<CallerOnLine>& callers() const { return callers_; }

    QueryMode mode = QueryMode::kApply;
    BeforeFirstWrite before_first_write;
    SettingsRead settings_read;
    ChangeSet& pending() { return pending_; }
    const ChangeSet& pending() const { return pending_; }
    bool in_transaction() const { return in_transaction_; }

    // What CommitChangeSet and CheckChangeSet work on for this directory: a
    // program may commit a ChangeSet it built itself (an undo) through it.
    CommitTarget target();
    // The commit's checks on pending() now (a user on line, a lock, room),
    // for a preview that says what an apply would refuse; 1 when all pass.
    int CheckPending() { return CheckChangeSet(pending_, target()); }

    // The transaction steps of the table (called by the module).
    void BeginTransaction();
    // kApply: CommitChangeSet; kPreview: nothing. 1 done, 0 refused or failed.
    int CommitTransaction();
    // After a rollback that followed a refusal only the error and message stay.
    void EndTransaction(bool rolled_back);
    void Savepoint(int level);
    void RollbackTo(int level);
    void Release(int level);

    // The changes of the statements: 1 when taken into pending(), 0 refused
    // with pending().error and pending().message set.
    int UpdateRow(int row, std::span<const std::optional<ColumnValue>> values);
    int DeleteRow(int row);
    // Appends a user as Append New Record does; `row` receives its rowid.
    int InsertRow(std::span<const std::optional<ColumnValue>> values, int& row);

  private:
    UserBase() : descriptions_(DescriptionVariant::kEditor) {}
    int Refuse(ChangeError kind, std::string message);
    int RefuseColumn(int row, int column, std::string_view reason);
    // Applies the columns given (nullopt: unchanged) to a row being built.
    int ApplyValues(int row, std::span<const std::optional<ColumnValue>> values,
                    std::span<const unsigned char> before,
                    const std::optional<std::string>& description_before, PendingChange& change,
                    bool inserting);
    // The row whose name equals this one ignoring case, other than `row`; -1.
    // Blanks around either name are not counted.
    int RowWithName(std::string_view name_cp437, int row) const;
    // The row whose alias differs from this one only by blanks around it
    // (and the case of its letters), other than `row`; -1.
    int RowWithAliasByBlanks(std::string_view alias_cp437, int row) const;
    int FreeLastreadNumber() const;

    std::string directory_;
    std::string settings_path_;  // empty: the defaults
    ConfigRecord config_{};
    AccessClasses classes_;
    RecordFileTable files_;
    DescriptionsFile descriptions_;
    std::vector<unsigned char, UninitialisedAllocator<unsigned char>>
        image_;  // the records as last read
    int image_records_ = 0;
    bool image_valid_ = false;
    std::chrono::steady_clock::time_point image_time_;
    off_t image_size_ = 0;
    struct timespec image_mtime_ {};
    std::vector<CallerOnLine> callers_;
    ChangeSet pending_;
    bool in_transaction_ = false;
    std::vector<ChangeSet> savepoints_;
};

// Registers the module and the key functions; SQLITE_OK or an SQLite error code.
int RegisterUsersModule(sqlite3* db, UserBaseOptions options = {});
// Registers has_key(keys, key), with_key(keys, key), without_key(keys, key)
// over the 32-character key strings (key_functions.cpp).
int RegisterKeyFunctions(sqlite3* db);
// The context of a users table on the connection (see the top of this file).
UserBase* FindUserBase(sqlite3* db, std::string_view table = {});
// Sets a function's or a column's result to a column value (NULL, integer or text).
void ResultOf(sqlite3_context* context, const ColumnValue& value);
