// The users table: UserBase (the open directory, one reading of the user file
// per transaction, the pending changes laid over it, the checks of UPDATE,
// DELETE and INSERT) and the SQLite module tarvo_users over it, with the
// registry that finds a connection's tables.
#include "query/users_table.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include "operations/run_guard.h"
#include "operations/settings_location.h"
#include "query/cp437_input.h"
#include "userbase/backup.h"
#include "userbase/shared_file.h"

namespace {

// The texts of the table's refusals and errors.
constexpr std::string_view kNoUserFile = "cannot open the user file ";
// UserBase puts this in its refusal when a change finds no readable image, and Filter gives it to
// SQLite when a scan cannot start.
constexpr std::string_view kUnreadable = "cannot read the user file";
constexpr std::string_view kReadOnly = "read-only column";
constexpr std::string_view kNoSuchRow = "no such record";
// Who holds the run lock while a change made through the extension is written.
constexpr std::string_view kExtensionProgram = "tarvo_sqlite";
constexpr std::string_view kRecordZero = "record 0 (the sysop's) cannot be deleted";
constexpr std::string_view kNameTaken = "the name is taken by record ";
constexpr std::string_view kAliasTaken = "differs only by blanks from the alias of record ";
// The number is part of the text, while InsertRow tests against kMaxAppendUsers, so the two must
// be changed together.
constexpr std::string_view kFull = "the user file is full (8192 users)";
constexpr std::string_view kRowidGiven =
    "the record number of a new user is the next one in the file";
constexpr std::string_view kRowidChanged = "a user's record number cannot change";
constexpr std::string_view kArguments =
    "tarvo_users takes the board directory and, optionally, the settings file TARVO.CFG "
    "and the board's ACCESS.CTL";

// The text of a NUL-terminated field of the record's bytes.
std::string_view FieldOf(std::span<const unsigned char> bytes, std::size_t offset,
                         std::size_t size) {
    // A record shorter than the field's end yields empty text instead of a read past its bytes;
    // this also covers the empty span RowBytes returns for a row that does not exist.
    if (bytes.size() < offset + size) return {};
    const char* text = reinterpret_cast<const char*>(bytes.data() + offset);
    // strnlen stops at the field's size, so a field filled to its last byte without a NUL still
    // ends where the field ends.
    return {text, strnlen(text, size)};
}
std::string_view NameOf(std::span<const unsigned char> bytes) {
    return FieldOf(bytes, offsetof(UserRecord, name), sizeof UserRecord::name);
}
std::string_view AliasOf(std::span<const unsigned char> bytes) {
    return FieldOf(bytes, offsetof(UserRecord, alias), sizeof UserRecord::alias);
}

// Strips spaces at both ends and nothing else. The result is a view into the caller's bytes and
// lives no longer than they do.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

}  // namespace

// ---- UserBase --------------------------------------------------------------

std::unique_ptr<UserBase> UserBase::Open(std::string directory, const std::string& config_path,
                                         const std::string& access_path, std::string& error) {
    // The object is built step by step and handed out only when every step has succeeded; each
    // early return destroys the half-built one and leaves the reason in `error`.
    std::unique_ptr<UserBase> base(new UserBase());
    AppendDirSeparator(directory);
    base->directory_ = directory;
    ConfigSetDefaults(base->config_);
    // The defaults are already in config_, so without a path they simply stay and settings_path_
    // remains empty. A path that was given must load or convert: any other state fails the whole
    // open rather than falling back to the defaults.
    if (!config_path.empty()) {
        const ConfigFileState state = PeekConfigFile(config_path, base->config_, &error);
        if (state != ConfigFileState::kLoaded && state != ConfigFileState::kConverted)
            return nullptr;
        base->settings_path_ = config_path;
    }
    RecordFileTable& files = base->files_;
    // No index: the table reads every record in file order, however many.
    files.DefineRecordFile(kUsersSlot, directory, "USER.BBS", false);
    files.ProbeLocking("/proc/self/exe");
    // The second attempt runs only when the first fails, and the open is given up only when both
    // have failed.
    if (!files.OpenRecordFile(kUsersSlot, 2, 0) && !files.OpenRecordFile(kUsersSlot, 1, 0)) {
        error = std::string(kNoUserFile) + files.slot(kUsersSlot).Path();
        return nullptr;
    }
    // Every record is looked at: a file whose records disagree in version is
    // refused here, as one that cannot be opened.
    if (!files.ReadHeader(kUsersSlot, RecordFileTable::kCheckEveryRecord)) {
        // The more exact message about the version comes first; when it is empty the failure had
        // another cause and the general text with the path takes its place.
        error = OtherVersionMessage(files.slot(kUsersSlot));
        if (error.empty()) error = std::string(kNoUserFile) + files.slot(kUsersSlot).Path();
        return nullptr;
    }
    // The classes are loaded after the header has been read because LoadForBase is given the
    // record length.
    if (!base->classes_.LoadForBase(access_path, directory, base->record_length(), error))
        return nullptr;
    base->descriptions_.SetDirectory(directory);
    base->descriptions_.OpenExistingDescriptions(directory);
    return base;
}

// Gives out the settings for a rule, telling the settings_read hook first, if one is set. The hook
// runs on every call, not just the first, and receives an empty path when no settings file was
// given.
const ConfigRecord& UserBase::RuleSettings() {
    if (settings_read) settings_read(settings_path_);
    return config_;
}

// Makes image_ a usable reading of the whole user file, or returns 0. Filter calls it at the start
// of each scan, and the row changes call it when no valid image is at hand. It may reallocate
// image_, so a span from RowBytes must not be kept across it.
int UserBase::Refresh() {
    // A reading younger than this, of a file whose size and change time are
    // the same, serves again: a join reads the table once per outer row.
    constexpr auto kFresh = std::chrono::milliseconds(20);
    RecordFile& f = files_.slot(kUsersSlot);
    struct stat st {};
    if (::fstat(f.stream->fd(), &st) != 0) return 0;
    const auto now = std::chrono::steady_clock::now();
    // Inside a transaction a valid image serves however old it is, so all statements see the same
    // rows under their pending changes. BeginTransaction marks the image invalid, which makes the
    // first reading of a transaction a new one. Outside, age, size and change time must all agree.
    if (image_valid_ &&
        (in_transaction_ ||
         (now - image_time_ < kFresh && st.st_size == image_size_ &&
          st.st_mtim.tv_sec == image_mtime_.tv_sec && st.st_mtim.tv_nsec == image_mtime_.tv_nsec)))
        return 1;
    // Who is on line is read together with the records, so the on-line column is as old as the
    // image and does not shift between the rows of one scan.
    callers_ = CallersOnLine(directory_);
    // The count comes from the size on disk, not from the header, so records appended since the
    // open are seen. The division drops an incomplete last record: with records of 100 bytes, a
    // file of 350 bytes counts 3.
    const int count = static_cast<int>(st.st_size / f.record_length);
    f.record_count = count;
    image_.resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(f.record_length));
    // image_ has already been resized and may be partly filled when the read fails, so the image
    // is marked invalid and its row count set to 0; RowBytes then offers no row from it. An empty
    // file skips the read and is a valid image of no rows.
    if (count > 0 && !files_.ReadPhysicalRecords(kUsersSlot, 0, count, image_)) {
        image_records_ = 0;
        image_valid_ = false;
        return 0;
    }
    image_records_ = count;
    image_valid_ = true;
    image_time_ = now;
    // Size and change time are those taken before the read. If the file is changed while it is
    // being read, the next comparison sees a difference and reads again.
    image_size_ = st.st_size;
    image_mtime_ = st.st_mtim;
    return 1;
}

// Inserted rows are numbered straight after the image's. They count only within the transaction
// because pending_ keeps its changes after EndTransaction, and without the test they would still
// appear as rows then.
int UserBase::RowCount() const {
    return image_records_ + (in_transaction_ ? pending_.InsertedCount() : 0);
}

// The row as the current statement must see it: the changed bytes if the transaction has touched
// it, else the image's. This overlay is what lets a later statement, and the name checks, work on
// earlier uncommitted changes. The span points into pending_ or image_, so it does not survive a
// change to either.
std::span<const unsigned char> UserBase::RowBytes(int row) const {
    if (in_transaction_) {
        if (const PendingChange* c = pending_.Find(row)) return c->after;
    }
    if (row < 0 || row >= image_records_) return {};
    const auto length = static_cast<std::size_t>(record_length());
    return std::span<const unsigned char>(image_).subspan(static_cast<std::size_t>(row) * length,
                                                          length);
}

namespace {

// The user's own description as USER.EXT holds it for the record's offset
// and lastread number; nullopt when none (or the file is not there).
std::optional<std::string> FileDescription(DescriptionsFile& descriptions,
                                           std::span<const unsigned char> bytes) {
    if (!descriptions.IsOpen() ||
        !RecordHoldsColumn(kColDescription, static_cast<int>(bytes.size())))
        return std::nullopt;
    // The record is decoded only after its length was checked, since a short record does not hold
    // the description's column. An offset of 0 means there is no description.
    const UserRecord user = UserOf(bytes);
    if (user.description_offset == 0) return std::nullopt;
    std::string text;
    if (!descriptions.ReadDescription(user.description_offset, user.lastread_number, text))
        return std::nullopt;
    return text;
}

}  // namespace

// Chooses between the description held in the pending change and the one in the file. A change
// that left the description alone may never have loaded it, so its description_after proves
// nothing and the file is asked instead, with the record's bytes from before the change.
std::optional<std::string> UserBase::RowDescription(int row) {
    if (in_transaction_) {
        if (const PendingChange* c = pending_.Find(row)) {
            if (c->inserted || c->DescriptionChanged()) return c->description_after;
            return FileDescription(descriptions_, c->before);
        }
    }
    return FileDescription(descriptions_, RowBytes(row));
}

// The emptiness of the bytes is tested before they are decoded, so a row number outside the table
// gives false. ApplyValues relies on that when it asks about a row that is only being inserted.
bool UserBase::RowOnLine(int row) const {
    const auto bytes = RowBytes(row);
    return !callers_.empty() && !bytes.empty() && IsOnLine(callers_, UserOf(bytes));
}

// Starts with no changes and no image. Results of the previous transaction stay readable in
// pending_ up to this point and are lost here.
void UserBase::BeginTransaction() {
    pending_.Clear();
    in_transaction_ = true;
    image_valid_ = false;
    savepoints_.clear();
}

// Writes the pending changes, or in preview mode reports success without writing, so that COMMIT
// goes through and the caller can still read what would have changed. It leaves in_transaction_
// set; EndTransaction, called afterwards from Commit or Rollback, clears it.
int UserBase::CommitTransaction() {
    if (mode == QueryMode::kPreview) return 1;
    // A change applied through the extension (the sqlite3 shell, Python)
    // holds the base's run lock for its writes, as tarvoq's runs and the
    // editor's global operations do, so that two runs never interleave.
    RunLock lock;
    // A transaction without changes takes no lock and so cannot be refused as busy. The lock
    // object is declared outside this test so that it lives until CommitChangeSet has returned.
    if (!pending_.changes().empty() &&
        lock.Take(directory_, files_.slot(kUsersSlot).Path(), kExtensionProgram,
                  std::chrono::seconds(kRunLockWaitSeconds)) == RunLock::kBusy) {
        pending_.error = ChangeError::kBusy;
        pending_.message =
            "the user base is in use by " + RunLockHolderText(lock.holder()) + "; nothing written";
        image_valid_ = false;
        return 0;
    }
    // The image is dropped whether or not the writes succeeded, because after a failure part-way
    // the file may no longer match it.
    const int ok = CommitChangeSet(pending_, target(), before_first_write);
    image_valid_ = false;
    return ok;
}

void UserBase::EndTransaction(bool rolled_back) {
    // A transaction undone after a refusal leaves only the refusal to read.
    if (rolled_back && pending_.error != ChangeError::kNone) {
        // Only the error and its message are carried into a fresh set; the changes themselves go.
        // After a rollback without an error, pending_ is left whole and its changes can still be
        // read until the next transaction begins.
        ChangeSet refused;
        refused.error = pending_.error;
        refused.message = std::move(pending_.message);
        pending_ = std::move(refused);
    }
    in_transaction_ = false;
    image_valid_ = false;
    savepoints_.clear();
}

// Keeps a full copy of the pending changes under the level's index. Resizing to level + 1 also
// throws away copies of deeper levels left from before: with levels 0 to 3 held, Savepoint(1)
// leaves 0 and 1, and 1 is new.
void UserBase::Savepoint(int level) {
    if (level < 0) return;
    savepoints_.resize(static_cast<std::size_t>(level) + 1);
    savepoints_[static_cast<std::size_t>(level)] = pending_;
}

void UserBase::RollbackTo(int level) {
    // A level with no copy, for instance one from before this table joined the transaction,
    // changes nothing.
    if (level < 0 || static_cast<std::size_t>(level) >= savepoints_.size()) return;
    // The refusal that made the statement fail stays for the program to read.
    const ChangeError error = pending_.error;
    std::string message = pending_.message;
    // The copy is assigned, not moved, because SQL allows rolling back to the same savepoint
    // again. The whole set is replaced, so error and message have to be put back afterwards.
    pending_ = savepoints_[static_cast<std::size_t>(level)];
    pending_.error = error;
    pending_.message = std::move(message);
}

// Forgets the copies of this level and of the deeper ones while the changes themselves stay
// pending. Release(1) with levels 0 to 2 held leaves only 0.
void UserBase::Release(int level) {
    if (level >= 0 && static_cast<std::size_t>(level) < savepoints_.size())
        savepoints_.resize(static_cast<std::size_t>(level));
}

// Holds references to this object's files and descriptions, so it is meant for the one commit call
// and must not outlive the UserBase.
CommitTarget UserBase::target() {
    return CommitTarget{files_, kUsersSlot, descriptions_, directory_,
                        BackupGenerationsFrom(config_.backup_generations)};
}

// Records why a change failed and returns 0, so that a check can end with `return Refuse(...)`.
// Update and Sync then pass pending_.message on to SQLite.
int UserBase::Refuse(ChangeError kind, std::string message) {
    pending_.error = kind;
    pending_.message = std::move(message);
    return 0;
}

// Puts record and column before the reason, as in "record 7, column ...: read-only column".
// `column` indexes kUserColumns unchecked and must be a valid column number.
int UserBase::RefuseColumn(int row, int column, std::string_view reason) {
    return Refuse(ChangeError::kRefused,
                  "record " + std::to_string(row) + ", column " +
                      std::string(kUserColumns[static_cast<std::size_t>(column)].name) + ": " +
                      std::string(reason));
}

// Looks through all rows as the transaction sees them and returns the first other row with this
// name, or -1. Deleted users count as well, since no status is tested. A name given up earlier in
// the transaction is free, but a swap in one UPDATE fails: if rows 3 and 4 exchange names, row 3
// is checked while row 4 still holds its old one.
int UserBase::RowWithName(std::string_view name_cp437, int row) const {
    // Blanks around a name do not make it another: 'Maria ' is Maria's.
    const std::string_view name = TrimBlanks(name_cp437);
    const int rows = RowCount();
    for (int r = 0; r < rows; ++r) {
        if (r != row && SameUserName(TrimBlanks(NameOf(RowBytes(r))), name)) return r;
    }
    return -1;
}

int UserBase::RowWithAliasByBlanks(std::string_view alias_cp437, int row) const {
    const std::string_view alias = TrimBlanks(alias_cp437);
    const int rows = RowCount();
    for (int r = 0; r < rows; ++r) {
        const std::string_view other = AliasOf(RowBytes(r));
        // Finds only aliases that match once blanks are trimmed but not as they stand. An alias
        // that matches outright is passed over here on purpose, so this check says nothing about
        // plain duplicates.
        if (r != row && !SameUserName(other, alias_cp437) && SameUserName(TrimBlanks(other), alias))
            return r;
    }
    return -1;
}

// Returns the smallest lastread number no row uses. With n rows there are n + 1 candidates, 0 to
// n, so at least one is always free and the search cannot run off the end. Rows using 0, 1 and 3
// give 2. Pending inserts are among the rows, so two new users in one transaction get different
// numbers.
int UserBase::FreeLastreadNumber() const {
    const int rows = RowCount();
    std::vector<bool> taken(static_cast<std::size_t>(rows) + 1, false);
    for (int r = 0; r < rows; ++r) {
        const int n = UserOf(RowBytes(r)).lastread_number;
        // Numbers above the row count cannot be the answer and would fall outside the vector.
        if (n <= rows) taken[static_cast<std::size_t>(n)] = true;
    }
    return static_cast<int>(std::find(taken.begin(), taken.end(), false) - taken.begin());
}

// Checks the given values and writes them into `change`, shared by UPDATE, DELETE and INSERT.
// `before` is the row as the statement found it and must not alias change.after, which is written
// while `before` is still compared. On a refusal `change` may be half altered, so the caller must
// drop it and not Put it.
int UserBase::ApplyValues(int row, std::span<const std::optional<ColumnValue>> values,
                          std::span<const unsigned char> before,
                          const std::optional<std::string>& description_before,
                          PendingChange& change, bool inserting) {
    const RowExtras extras{row, &description_before, RowOnLine(row), &config_, &classes_};
    std::string reason;
    for (int col = 0; col < kUserColumnCount && static_cast<std::size_t>(col) < values.size();
         ++col) {
        if (!values[static_cast<std::size_t>(col)]) continue;  // not given
        std::optional<ColumnValue> value = values[static_cast<std::size_t>(col)];
        const UserColumn& c = kUserColumns[static_cast<std::size_t>(col)];
        if (auto* text = std::get_if<std::string>(&*value);
            text != nullptr &&
            (c.kind == ColumnKind::kText || c.kind == ColumnKind::kDescription)) {
            // Text is converted before the comparison below, so that a value in the encoding the
            // record uses is compared with what the record holds. Given text that is the same as
            // the stored text then counts as no change.
            if (!PrepareCp437Text(*text, reason)) return RefuseColumn(row, col, reason);
        }
        if (inserting) {
            // A column not given keeps the default record's value.
            if (std::holds_alternative<std::monostate>(*value)) continue;
        } else if (*value == ReadUserColumn(col, before, extras) &&
                   !(std::holds_alternative<std::monostate>(*value) &&
                     (c.kind == ColumnKind::kDate || c.kind == ColumnKind::kDateTime) &&
                     RecordHoldsColumn(col, static_cast<int>(before.size())))) {
            // A value equal to the one read changes nothing, also in a
            // read-only column or one a short record does not hold. NULL
            // given to a date that reads NULL is written: it clears a date
            // that is no real one (a change of nothing is dropped later).
            continue;
        }
        // This comes after the comparison, so setting a read-only column to the value it already
        // shows passes and only a real change is refused.
        if (!c.writable) return RefuseColumn(row, col, kReadOnly);
        if (!WriteUserColumn(col, *value, change.after, change.description_after, reason,
                             &classes_))
            return RefuseColumn(row, col, reason);
        // A note left by an earlier statement on the same row is erased when the new value needs
        // none, so the notes describe the final value only.
        if (std::string note = StoredAsNote(col, *value, change.after); !note.empty())
            change.notes[col] = std::move(note);
        else
            change.notes.erase(col);
    }
    // Record 0 is the sysop's: never marked deleted, by DELETE or by the column.
    if (row == 0 && (UserOf(change.after).status_flags & kStatusDeleted) &&
        !(UserOf(before).status_flags & kStatusDeleted))
        return RefuseColumn(row, kColDeleted, kRecordZero);
    // A new or changed name must not be another user's.
    const std::string_view name = NameOf(change.after);
    // Exact bytes are compared, so a change of case alone also leads to the check; the row itself
    // is left out of the search and cannot block its own new spelling. Changes that leave the name
    // alone skip the scan of all rows.
    if (inserting || name != NameOf(before)) {
        const int other = RowWithName(name, row);
        if (other >= 0)
            return RefuseColumn(row, kColName, std::string(kNameTaken) + std::to_string(other));
    }
    const std::string_view alias = AliasOf(change.after);
    // An empty alias is never compared, so any number of users may have none.
    if ((inserting || alias != AliasOf(before)) && !alias.empty()) {
        const int other = RowWithAliasByBlanks(alias, row);
        if (other >= 0)
            return RefuseColumn(row, kColAlias, std::string(kAliasTaken) + std::to_string(other));
    }
    return 1;
}

// Lays new values over one row and stores the result as its single pending change. Nothing reaches
// pending_ but the error until all values have passed, so a refused row keeps the state it had
// before the statement.
int UserBase::UpdateRow(int row, std::span<const std::optional<ColumnValue>> values) {
    if (!image_valid_ && !Refresh()) return Refuse(ChangeError::kFiles, std::string(kUnreadable));
    if (row < 0 || row >= RowCount()) return Refuse(ChangeError::kRefused, std::string(kNoSuchRow));
    PendingChange change;
    if (const PendingChange* existing = pending_.Find(row)) {
        // A second statement on the same row continues from the first one's result. `before` stays
        // the file's record throughout, so the change still tells the full difference from the
        // file.
        change = *existing;
    } else {
        change.record = row;
        const auto bytes = RowBytes(row);
        change.before.assign(bytes.begin(), bytes.end());
        change.after = change.before;
    }
    // The description is looked up only when the statement gives one.
    const auto& given = values.size() > kColDescription ? values[kColDescription] : std::nullopt;
    // An inserted row has no description in the file, and a changed one already carries both
    // texts; loading again would overwrite the earlier change with the file's text.
    if (given && !change.inserted && !change.DescriptionChanged()) {
        change.description_before = FileDescription(descriptions_, change.before);
        change.description_after = change.description_before;
    }
    // These are copies because ApplyValues writes into change.after and description_after while
    // comparing with the values the statement read.
    const std::vector<unsigned char> current = change.after;
    const std::optional<std::string> current_description = change.description_after;
    if (!ApplyValues(row, values, current, current_description, change, false)) return 0;
    pending_.Put(std::move(change));
    return 1;
}

// Marks the record instead of removing it, so no row number moves and RowCount stays the same. It
// goes through UpdateRow, which makes DELETE subject to the same checks and the same pending
// change as setting the two columns by hand.
int UserBase::DeleteRow(int row) {
    if (row == 0) return RefuseColumn(row, kColDeleted, kRecordZero);
    if (!image_valid_ && !Refresh()) return Refuse(ChangeError::kFiles, std::string(kUnreadable));
    if (row < 0 || row >= RowCount()) return Refuse(ChangeError::kRefused, std::string(kNoSuchRow));
    // As the edit screen's toggle: the deleted bit set, a permanent mark cleared.
    std::vector<std::optional<ColumnValue>> values(kUserColumnCount);
    // All other entries stay nullopt, which ApplyValues takes as not given.
    values[kColDeleted] = ColumnValue{std::int64_t{1}};
    values[kColPermanent] = ColumnValue{std::int64_t{0}};
    return UpdateRow(row, values);
}

// Builds a new user from the default record, lays the given values over it and numbers it with the
// current row count. In a file of 10 records the first INSERT of a transaction gets row 10 and the
// second 11. `row` is set only on success.
int UserBase::InsertRow(std::span<const std::optional<ColumnValue>> values, int& row) {
    // An INSERT reads no row first: the file is read here.
    if (!image_valid_ && !Refresh()) return Refuse(ChangeError::kFiles, std::string(kUnreadable));
    const int rows = RowCount();
    if (rows >= kMaxAppendUsers) return Refuse(ChangeError::kRefused, std::string(kFull));
    RecordBuffer record(record_length());
    files_.BuildDefaultRecord(kUsersSlot, record, &classes_);
    // The number is below the limit tested above plus one, and is set before the values are
    // applied, so it belongs to the defaults they are compared with.
    record.user().lastread_number = static_cast<std::uint16_t>(FreeLastreadNumber());
    PendingChange change;
    change.record = rows;
    change.inserted = true;
    change.after.assign(record.bytes().begin(),
                        record.bytes().begin() + static_cast<std::ptrdiff_t>(record_length()));
    const std::vector<unsigned char> defaults = change.after;
    if (!ApplyValues(rows, values, defaults, std::nullopt, change, true)) return 0;
    pending_.Put(std::move(change));
    row = rows;
    return 1;
}

// ---- The module ------------------------------------------------------------

namespace {

// The tables of one connection and what new ones start with; the module's
// client data, kept in a registry so that FindUserBase finds them.
struct UsersConnection {
    // The key under which the registry holds this object; DropConnection uses it to find the entry
    // again.
    sqlite3* db = nullptr;
    UserBaseOptions options;
    // The pointers are not owned: each UserBase belongs to its UsersVtab, and Disconnect takes the
    // entry out before it is destroyed. Access goes through RegistryMutex.
    std::vector<std::pair<std::string, UserBase*>> tables;  // in the order created
};

// One lock guards both the map and the table lists of all connections. Being a static inside a
// function, it is constructed on first use, whatever the order in which other statics are set up.
std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}
std::map<sqlite3*, UsersConnection*>& Registry() {
    static std::map<sqlite3*, UsersConnection*> connections;
    return connections;
}

// SQLite allocates nothing here and only knows the address of `base`. VtabOf casts that address
// back, so `base` must stay the first member; the same holds for UsersCursor and CursorOf.
struct UsersVtab {
    sqlite3_vtab base{};  // first: SQLite sees this
    UsersConnection* connection = nullptr;
    std::string name;
    std::unique_ptr<UserBase> users;
};

struct UsersCursor {
    sqlite3_vtab_cursor base{};
    // The scan covers row up to but not including end. Both are fixed by Filter, so rows inserted
    // while the scan runs lie beyond end and are not visited.
    int row = 0;
    int end = 0;
    // Saves reading USER.EXT again when the column is asked for more than once on a row. Filter
    // resets it to -1, since the same row number may have another description by the next scan.
    int description_row = -1;  // the row whose description is held
    std::optional<std::string> description;
    // Comparisons of integer columns with integers that the cursor applies
    // itself (SQLite leaves out those whose value it knew when planning).
    struct Test {
        int column;
        int op;
        std::int64_t value;
    };
    std::vector<Test> tests;
};

UsersVtab* VtabOf(sqlite3_vtab* v) {
    return reinterpret_cast<UsersVtab*>(v);
}
UsersCursor* CursorOf(sqlite3_vtab_cursor* c) {
    return reinterpret_cast<UsersCursor*>(c);
}

// Replaces the table's error text. The old one is freed first, and the new one must come from
// sqlite3_mprintf because SQLite releases it with sqlite3_free. The precision is needed as a
// string_view has no closing NUL.
void SetError(sqlite3_vtab* v, std::string_view message) {
    sqlite3_free(v->zErrMsg);
    v->zErrMsg = sqlite3_mprintf("%.*s", static_cast<int>(message.size()), message.data());
}

// An argument of CREATE VIRTUAL TABLE as written: quotes removed.
std::string Unquote(std::string_view arg) {
    while (!arg.empty() && arg.front() == ' ') arg.remove_prefix(1);
    while (!arg.empty() && arg.back() == ' ') arg.remove_suffix(1);
    // At least two characters are required, or a lone quote would count as both the opening and
    // the closing one.
    if (arg.size() >= 2 && (arg.front() == '\'' || arg.front() == '"') &&
        arg.back() == arg.front()) {
        const char quote = arg.front();
        std::string out;
        for (std::size_t i = 1; i + 1 < arg.size(); ++i) {
            out += arg[i];
            // Of a doubled quote one is kept and the other skipped: 'it''s' gives it's. The loop
            // stops before the last character, which is the closing quote.
            if (arg[i] == quote && arg[i + 1] == quote) ++i;
        }
        return out;
    }
    return std::string(arg);
}

// Declares the columns in the order of kUserColumns. SQLite's column numbers are therefore indexes
// into that array, which BestIndex, Column and the value list of Update all depend on.
std::string Schema() {
    std::string sql = "CREATE TABLE x(";
    for (const UserColumn& c : kUserColumns) {
        if (&c != &kUserColumns[0]) sql += ", ";
        sql += std::string(c.name) + (c.type == ColumnType::kInteger ? " INTEGER" : " TEXT");
    }
    return sql + ")";
}

int Connect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out,
            char** error) {
    auto* connection = static_cast<UsersConnection*>(aux);
    // SQLite passes the module, the database and the table name first, so the user's own arguments
    // start at argv[3]: one is required and two are optional. Naming the module directly as a
    // table gives just the first three and ends here with the usage text.
    if (argc < 4 || argc > 6) {
        *error = sqlite3_mprintf("%s", std::string(kArguments).c_str());
        return SQLITE_ERROR;
    }
    std::string message;
    std::string settings = argc > 4 ? Unquote(argv[4]) : std::string();
    // A settings argument that is missing or empty is looked for from the editor's directory, if
    // the options name one. When nothing is found the path stays empty and UserBase::Open uses the
    // defaults.
    if (settings.empty() && !connection->options.editor_dir.empty()) {
        const SettingsLocation found = LocateSettings("", connection->options.editor_dir);
        if (found.found) settings = found.path;
    }
    const std::string access = argc > 5 ? Unquote(argv[5]) : std::string();
    auto users = UserBase::Open(Unquote(argv[3]), settings, access, message);
    if (!users) {
        *error = sqlite3_mprintf("%s", message.c_str());
        return SQLITE_ERROR;
    }
    const int rc = sqlite3_declare_vtab(db, Schema().c_str());
    if (rc != SQLITE_OK) return rc;
    auto vtab = std::make_unique<UsersVtab>();
    vtab->connection = connection;
    vtab->name = argv[2];
    // Mode and hooks are copied when the table is connected, before any statement can reach it.
    users->mode = connection->options.mode;
    users->before_first_write = connection->options.before_first_write;
    users->settings_read = connection->options.settings_read;
    vtab->users = std::move(users);
    {
        std::lock_guard lock(RegistryMutex());
        // Entered last, when all that could fail has been done. Until the release that follows,
        // the unique_ptr owns the table, so an exception here frees it and leaves no entry behind.
        connection->tables.emplace_back(vtab->name, vtab->users.get());
    }
    *out = &vtab.release()->base;
    return SQLITE_OK;
}

// Serves DROP TABLE as well as the closing of the connection: it frees the objects in memory and
// leaves the user file alone.
int Disconnect(sqlite3_vtab* v) {
    std::unique_ptr<UsersVtab> vtab(VtabOf(v));
    {
        std::lock_guard lock(RegistryMutex());
        auto& tables = vtab->connection->tables;
        // Matched by address and not by name, since tables in different schemas of one connection
        // may share a name. The entry goes before the UserBase is destroyed at the end of the
        // function, so FindUserBase cannot return a dead one.
        std::erase_if(tables, [&](const auto& t) { return t.second == vtab->users.get(); });
    }
    sqlite3_free(v->zErrMsg);
    return SQLITE_OK;
}

// Chooses how Filter will run: idxNum 1 for one record by its number, 2 for tests listed in
// idxStr, 0 for a full scan. The choice reaches Filter only through idxNum, idxStr and the order
// of argv, so both functions must be changed together.
int BestIndex(sqlite3_vtab* v, sqlite3_index_info* info) {
    // Before the first read the header's count stands for the file's.
    const int rows = std::max(1, VtabOf(v)->users->files().slot(kUsersSlot).record_count);
    info->idxNum = 0;
    info->estimatedCost = 10.0 + rows;
    info->estimatedRows = rows;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        // A constraint that is not usable, such as one needing a table later in the join, has no
        // value when Filter runs and must be passed over.
        if (!c.usable || c.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
        if (c.iColumn != -1 && c.iColumn != kColRecord) continue;
        info->aConstraintUsage[i].argvIndex = 1;
        // SQLite may skip its own test because Filter compares the value itself, including text,
        // fractions and numbers out of range.
        info->aConstraintUsage[i].omit = 1;
        info->idxNum = 1;
        info->estimatedCost = 1;
        info->estimatedRows = 1;
        info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
        break;
    }
    // Otherwise comparisons of the plain integer columns with a value are
    // tested on the record's bytes before a row reaches SQLite (idxNum 2,
    // idxStr "column:op," for each); SQLite tests them again unless the value
    // is an integer known now, so a value of another type changes nothing.
    // A comparison of the record number narrows the rows the cursor visits.
    if (info->idxNum == 0) {
        std::string codes;
        int n = 0;
        bool tested_bytes = false;
        for (int i = 0; i < info->nConstraint; ++i) {
            const auto& c = info->aConstraint[i];
            if (!c.usable || c.iColumn < 0) continue;
            const ColumnKind kind = kUserColumns[static_cast<std::size_t>(c.iColumn)].kind;
            // These kinds can be read from the record's bytes alone, which is all RowInteger has.
            // The record number is the exception: it is not tested on bytes but handled by
            // NarrowRows. A kind that needs the settings, the classes or the description must not
            // be added.
            if (kind != ColumnKind::kUnsigned && kind != ColumnKind::kSigned &&
                kind != ColumnKind::kLevel && kind != ColumnKind::kStatusBit &&
                kind != ColumnKind::kRecordNumber)
                continue;
            if (c.op != SQLITE_INDEX_CONSTRAINT_EQ && c.op != SQLITE_INDEX_CONSTRAINT_GT &&
                c.op != SQLITE_INDEX_CONSTRAINT_GE && c.op != SQLITE_INDEX_CONSTRAINT_LT &&
                c.op != SQLITE_INDEX_CONSTRAINT_LE)
                continue;
            sqlite3_value* rhs = nullptr;
            const bool known = sqlite3_vtab_rhs_value(info, i, &rhs) == SQLITE_OK &&
                               sqlite3_value_type(rhs) == SQLITE_INTEGER;
            info->aConstraintUsage[i].argvIndex = ++n;
            // Leaving the test to the cursor alone is right only if the value will surely be an
            // integer, because Filter passes over any other type and then relies on SQLite's own
            // test.
            info->aConstraintUsage[i].omit = known ? 1 : 0;
            // The n-th pair describes argv[n - 1]. For example, column 5 with > and column 7 with
            // = give "5:4,7:2,", where 4 and 2 are SQLite's codes for the operators.
            codes += std::to_string(c.iColumn) + ":" + std::to_string(c.op) + ",";
            tested_bytes = tested_bytes || kind != ColumnKind::kRecordNumber;
        }
        if (n > 0) {
            info->idxNum = 2;
            info->idxStr = sqlite3_mprintf("%s", codes.c_str());
            info->needToFreeIdxStr = 1;
            // The estimate stays as it was without the narrowing, so that
            // SQLite plans every statement as before.
            if (tested_bytes) info->estimatedCost = rows / 2;
        }
    }
    // Rows come in record order.
    if (info->nOrderBy == 1 && !info->aOrderBy[0].desc &&
        (info->aOrderBy[0].iColumn == -1 || info->aOrderBy[0].iColumn == kColRecord))
        info->orderByConsumed = 1;
    return SQLITE_OK;
}

int OpenCursor(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
    *out = &(new UsersCursor)->base;
    return SQLITE_OK;
}

int CloseCursor(sqlite3_vtab_cursor* c) {
    delete CursorOf(c);
    return SQLITE_OK;
}

// A row's integer in a column the constraints may test: the plain numbers,
// levels and status bits, as the column reads them; false for a record that
// does not hold the column (NULL, which passes no comparison).
bool RowInteger(int column, std::span<const unsigned char> bytes, std::int64_t& n) {
    // Empty extras are enough, as BestIndex admits to the tests only columns whose value comes
    // from the bytes alone.
    const ColumnValue value = ReadUserColumn(column, bytes, RowExtras{});
    const auto* number = std::get_if<std::int64_t>(&value);
    if (number == nullptr) return false;
    n = *number;
    return true;
}

// All tests must hold, as the constraints are joined by AND. The bytes come through RowBytes, so
// pending changes are tested and not the values in the file.
bool Passes(const UsersCursor& cursor, const UserBase& users) {
    if (cursor.tests.empty()) return true;
    const auto bytes = users.RowBytes(cursor.row);
    for (const UsersCursor::Test& t : cursor.tests) {
        std::int64_t n = 0;
        if (!RowInteger(t.column, bytes, n)) return false;
        switch (t.op) {
            case SQLITE_INDEX_CONSTRAINT_EQ:
                if (n != t.value) return false;
                break;
            case SQLITE_INDEX_CONSTRAINT_GT:
                if (n <= t.value) return false;
                break;
            case SQLITE_INDEX_CONSTRAINT_GE:
                if (n < t.value) return false;
                break;
            case SQLITE_INDEX_CONSTRAINT_LT:
                if (n >= t.value) return false;
                break;
            case SQLITE_INDEX_CONSTRAINT_LE:
                if (n > t.value) return false;
                break;
            default:
                break;
        }
    }
    return true;
}

// Keeps the cursor's rows to those whose record number compares with
// `value` as `op` says.
void NarrowRows(UsersCursor& cursor, int op, std::int64_t value) {
    // Bounds are kept in 64 bits because `value` may be any SQL integer. Each call narrows what
    // earlier ones left: over 100 rows, > 10 followed by <= 20 gives rows 11 to 20, that is low 11
    // and high 21.
    std::int64_t low = cursor.row, high = cursor.end;  // rows low .. high - 1
    switch (op) {
        case SQLITE_INDEX_CONSTRAINT_EQ:
            low = std::max(low, value);
            // The comparison comes before the + 1, so the largest integer cannot overflow. A value
            // at or past the end leaves high alone, and low alone then makes the range empty.
            if (value < high) high = value + 1;
            break;
        case SQLITE_INDEX_CONSTRAINT_GT:
            low = value < high ? std::max(low, value + 1) : high;
            break;
        case SQLITE_INDEX_CONSTRAINT_GE:
            low = std::max(low, value);
            break;
        case SQLITE_INDEX_CONSTRAINT_LT:
            high = std::min(high, value);
            break;
        case SQLITE_INDEX_CONSTRAINT_LE:
            if (value < high) high = value + 1;
            break;
        default:
            return;
    }
    // Brings the bounds back into the table before the cast to int. Low is limited first since
    // clamp needs its lower bound not above the upper one. A contradiction such as = -5 gives high
    // -4, which clamp raises to low, so the range is empty.
    low = std::min<std::int64_t>(low, cursor.end);
    cursor.row = static_cast<int>(low);
    cursor.end = static_cast<int>(std::clamp<std::int64_t>(high, low, cursor.end));
}

// Moves on to the first row from the current one that passes the tests.
void Skip(UsersCursor* cursor, const UserBase& users) {
    while (cursor->row < cursor->end && !Passes(*cursor, users)) ++cursor->row;
}

// Starts a scan, possibly many times on one cursor in a join, so every field of the cursor is set
// anew. It leaves the cursor on the first matching row or at its end.
int Filter(sqlite3_vtab_cursor* c, int idx_num, const char* idx_str, int argc,
           sqlite3_value** argv) {
    UsersCursor* cursor = CursorOf(c);
    UserBase& users = *VtabOf(c->pVtab)->users;
    if (!users.Refresh()) {
        SetError(c->pVtab, kUnreadable);
        return SQLITE_ERROR;
    }
    cursor->description_row = -1;
    cursor->row = 0;
    cursor->end = users.RowCount();
    if (idx_num == 1 && argc == 1) {
        // The numeric type lets the text '5' find record 5, as a comparison with an integer column
        // would. NULL, words, 5.5 and -1 match no record.
        const int type = sqlite3_value_numeric_type(argv[0]);
        const double wanted = sqlite3_value_double(argv[0]);
        // The range is tested on the double before the cast to int, which would be undefined for a
        // value too large.
        if ((type == SQLITE_INTEGER || type == SQLITE_FLOAT) && wanted >= 0 &&
            wanted < cursor->end && std::floor(wanted) == wanted) {
            cursor->row = static_cast<int>(wanted);
            cursor->end = cursor->row + 1;
        } else {
            cursor->end = 0;
        }
    }
    cursor->tests.clear();
    if (idx_num == 2 && idx_str != nullptr) {
        const char* p = idx_str;
        for (int i = 0; i < argc && *p; ++i) {
            int column = 0, op = 0, used = 0;
            if (std::sscanf(p, "%d:%d,%n", &column, &op, &used) != 2) break;
            // %n gives the length of the pair just read. The pointer moves on before the type is
            // tested, so that a skipped value does not shift the pairs against argv.
            p += used;
            // Skipping a value that is no integer only lets more rows through; SQLite tests this
            // constraint again because BestIndex did not set omit for it.
            if (sqlite3_value_type(argv[i]) != SQLITE_INTEGER) continue;
            const std::int64_t value = sqlite3_value_int64(argv[i]);
            if (column == kColRecord)
                NarrowRows(*cursor, op, value);
            else
                cursor->tests.push_back({column, op, value});
        }
        Skip(cursor, users);
    }
    return SQLITE_OK;
}

int Next(sqlite3_vtab_cursor* c) {
    ++CursorOf(c)->row;
    Skip(CursorOf(c), *VtabOf(c->pVtab)->users);
    return SQLITE_OK;
}

int Eof(sqlite3_vtab_cursor* c) {
    return CursorOf(c)->row >= CursorOf(c)->end;
}

int Column(sqlite3_vtab_cursor* c, sqlite3_context* context, int column) {
    // An UPDATE asks for the columns it does not set this way: they stay as they are.
    if (sqlite3_vtab_nochange(context)) return SQLITE_OK;
    UsersCursor* cursor = CursorOf(c);
    UserBase& users = *VtabOf(c->pVtab)->users;
    const int row = cursor->row;
    RowExtras extras;
    extras.record = row;
    extras.config = &users.config();
    extras.classes = &users.classes();
    // The description and the on-line state cost a file read or a search through the callers, so
    // each is fetched only when its own column is asked for.
    if (column == kColDescription) {
        if (cursor->description_row != row) {
            cursor->description = users.RowDescription(row);
            cursor->description_row = row;
        }
        extras.description = &cursor->description;
    } else if (column == kColOnLine) {
        extras.on_line = users.RowOnLine(row);
    }
    ResultOf(context, ReadUserColumn(column, users.RowBytes(row), extras));
    return SQLITE_OK;
}

int Rowid(sqlite3_vtab_cursor* c, sqlite3_int64* rowid) {
    *rowid = CursorOf(c)->row;
    return SQLITE_OK;
}

// A value given by SQL; nullopt for a column an UPDATE leaves as it is.
std::optional<ColumnValue> ValueOf(sqlite3_value* v) {
    if (sqlite3_value_nochange(v)) return std::nullopt;
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            return ColumnValue{static_cast<std::int64_t>(sqlite3_value_int64(v))};
        case SQLITE_FLOAT: {
            const double d = sqlite3_value_double(v);
            // A whole number written as a float is taken as an integer: 30.0 becomes 30, while
            // 30.5 goes on as text. The limit lies below the largest 64-bit integer, so the cast
            // is defined; infinity fails it too.
            if (std::floor(d) == d && std::fabs(d) < 9.0e18)
                return ColumnValue{static_cast<std::int64_t>(d)};
            break;  // as its text: a column of numbers refuses it
        }
        case SQLITE_NULL:
            return ColumnValue{};
        default:
            break;
    }
    // The text is asked for before the byte count because the call may convert the value, and the
    // count must be that of the converted text.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return ColumnValue{
        std::string(text ? text : "", static_cast<std::size_t>(sqlite3_value_bytes(v)))};
}

// SQLite's one entry for all writes: a single argument is a DELETE, a NULL in argv[0] an INSERT,
// anything else an UPDATE. argv[0] and argv[1] are the old and new rowid, and the columns follow
// from argv[2] in the order of Schema.
int Update(sqlite3_vtab* v, int argc, sqlite3_value** argv, sqlite3_int64* rowid) {
    UserBase& users = *VtabOf(v)->users;
    int ok = 0;
    if (argc == 1) {
        ok = users.DeleteRow(static_cast<int>(sqlite3_value_int64(argv[0])));
    } else {
        std::vector<std::optional<ColumnValue>> values;
        values.reserve(static_cast<std::size_t>(argc - 2));
        for (int i = 2; i < argc; ++i) values.push_back(ValueOf(argv[i]));
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
            // An explicit rowid is refused even when it would be the right one, as InsertRow alone
            // assigns the number.
            if (sqlite3_value_type(argv[1]) != SQLITE_NULL) {
                SetError(v, kRowidGiven);
                return SQLITE_ERROR;
            }
            int row = 0;
            ok = users.InsertRow(values, row);
            if (ok) *rowid = row;
        } else {
            const sqlite3_int64 old_row = sqlite3_value_int64(argv[0]);
            // The rowid is the record's position in the file, so an UPDATE must keep it. The
            // refusal is also stored in pending(), where the program reads it after the rollback.
            if (sqlite3_value_int64(argv[1]) != old_row) {
                users.pending().error = ChangeError::kRefused;
                users.pending().message = std::string(kRowidChanged);
                SetError(v, kRowidChanged);
                return SQLITE_ERROR;
            }
            ok = users.UpdateRow(static_cast<int>(old_row), values);
        }
    }
    if (ok) return SQLITE_OK;
    SetError(v, users.pending().message);
    return SQLITE_ERROR;
}

int Begin(sqlite3_vtab* v) {
    VtabOf(v)->users->BeginTransaction();
    return SQLITE_OK;
}

// The first phase of SQLite's commit, and the one where the file is written, because only here can
// an error still turn the COMMIT into a rollback. Commit itself has nothing left that could fail.
int Sync(sqlite3_vtab* v) {
    UserBase& users = *VtabOf(v)->users;
    if (users.CommitTransaction()) return SQLITE_OK;
    SetError(v, users.pending().message);
    return SQLITE_ERROR;
}

int Commit(sqlite3_vtab* v) {
    VtabOf(v)->users->EndTransaction(false);
    return SQLITE_OK;
}

int Rollback(sqlite3_vtab* v) {
    VtabOf(v)->users->EndTransaction(true);
    return SQLITE_OK;
}

int SavepointStep(sqlite3_vtab* v, int level) {
    VtabOf(v)->users->Savepoint(level);
    return SQLITE_OK;
}

int ReleaseStep(sqlite3_vtab* v, int level) {
    VtabOf(v)->users->Release(level);
    return SQLITE_OK;
}

int RollbackToStep(sqlite3_vtab* v, int level) {
    VtabOf(v)->users->RollbackTo(level);
    return SQLITE_OK;
}

// A method of the module as SQLite calls it: no exception leaves it (memory
// running out is SQLITE_NOMEM, anything else, a hook's too, SQLITE_ERROR).
template <auto Method>
struct Safe;
// Takes the argument types from the method's own signature, so each entry of the module gets a
// wrapper of exactly the type SQLite expects. An exception must not pass through SQLite's C code,
// which has no means to unwind it.
template <typename... Args, int (*Method)(Args...)>
struct Safe<Method> {
    static int Call(Args... args) noexcept {
        try {
            return Method(args...);
        } catch (const std::bad_alloc&) {
            return SQLITE_NOMEM;
        } catch (...) {
            return SQLITE_ERROR;
        }
    }
};

sqlite3_module MakeModule() {
    sqlite3_module m{};
    m.iVersion = 2;  // with savepoints
    m.xCreate = Safe<Connect>::Call;
    // Create and connect are the same, as are destroy and disconnect below, because the table
    // keeps nothing of its own in the database: the user file exists before it and remains after
    // it.
    m.xConnect = Safe<Connect>::Call;
    m.xBestIndex = Safe<BestIndex>::Call;
    m.xDisconnect = Safe<Disconnect>::Call;
    m.xDestroy = Safe<Disconnect>::Call;
    m.xOpen = Safe<OpenCursor>::Call;
    m.xClose = Safe<CloseCursor>::Call;
    m.xFilter = Safe<Filter>::Call;
    m.xNext = Safe<Next>::Call;
    m.xEof = Safe<Eof>::Call;
    m.xColumn = Safe<Column>::Call;
    m.xRowid = Safe<Rowid>::Call;
    m.xUpdate = Safe<Update>::Call;
    m.xBegin = Safe<Begin>::Call;
    m.xSync = Safe<Sync>::Call;
    m.xCommit = Safe<Commit>::Call;
    m.xRollback = Safe<Rollback>::Call;
    m.xSavepoint = Safe<SavepointStep>::Call;
    m.xRelease = Safe<ReleaseStep>::Call;
    m.xRollbackTo = Safe<RollbackToStep>::Call;
    return m;
}

// SQLite keeps a pointer to this structure and does not copy it, so it has to live as long as any
// connection that registered it.
const sqlite3_module kUsersModule = MakeModule();

void DropConnection(void* aux) {
    auto* connection = static_cast<UsersConnection*>(aux);
    {
        std::lock_guard lock(RegistryMutex());
        auto it = Registry().find(connection->db);
        // The entry is erased only if it is still this object's. When the module has been
        // registered again for the same connection, the entry may already belong to the newer
        // object.
        if (it != Registry().end() && it->second == connection) Registry().erase(it);
    }
    delete connection;
}

}  // namespace

int RegisterUsersModule(sqlite3* db, UserBaseOptions options) {
    auto connection = std::make_unique<UsersConnection>();
    connection->db = db;
    connection->options = std::move(options);
    // Ownership passes to SQLite with release(), so the pointer for the registry has to be taken
    // before.
    UsersConnection* raw = connection.get();
    // On failure SQLite calls the destructor itself.
    const int rc = sqlite3_create_module_v2(db, "tarvo_users", &kUsersModule, connection.release(),
                                            DropConnection);
    if (rc != SQLITE_OK) return rc;
    {
        std::lock_guard lock(RegistryMutex());
        Registry()[db] = raw;
    }
    return RegisterKeyFunctions(db);
}

// Finds a table by name, without regard to case, or the one created last when the name is empty;
// nullptr if there is none. The lock covers only the search: the pointer stays good until that
// table is disconnected, which the caller has to rule out while using it.
UserBase* FindUserBase(sqlite3* db, std::string_view table) {
    std::lock_guard lock(RegistryMutex());
    auto it = Registry().find(db);
    if (it == Registry().end() || it->second->tables.empty()) return nullptr;
    const auto& tables = it->second->tables;
    if (table.empty()) return tables.back().second;
    // Searching from the end makes the newest of several tables with the same name win.
    for (auto t = tables.rbegin(); t != tables.rend(); ++t) {
        if (sqlite3_stricmp(t->first.c_str(), std::string(table).c_str()) == 0) return t->second;
    }
    return nullptr;
}

void ResultOf(sqlite3_context* context, const ColumnValue& value) {
    if (const auto* n = std::get_if<std::int64_t>(&value)) {
        sqlite3_result_int64(context, *n);
    } else if (const auto* t = std::get_if<std::string>(&value)) {
        // SQLITE_TRANSIENT makes SQLite take its own copy; Column passes a temporary whose text is
        // gone once the call returns.
        sqlite3_result_text(context, t->data(), static_cast<int>(t->size()), SQLITE_TRANSIENT);
    } else {
        sqlite3_result_null(context);
    }
}
