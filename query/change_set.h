// The changes of one transaction on the users table, waiting to be written,
// and the commit that writes them: every row checked again, the hook before
// the first write, USER.BAK, then each record under its lock.
//
// API (used by the users table, and by tarvoq to preview and report):
//   ChangeSet             the pending rows of the transaction, in the order they
//                         were first changed: PendingChange{record, inserted,
//                         before (bytes as read), after (bytes to write),
//                         description_before/after (code page 437, nullopt =
//                         none)}; PendingChange::Changes() lists the columns
//                         with old and new values (operations/user_columns.h).
//   ChangeSet::error/message/written   the outcome of the last refusal or
//                         commit: error is a ChangeError whose value is the
//                         exit code a program gives (3 refused value, 4 user on
//                         line or lock not had, 6 stopped part-way; written
//                         lists the records written before it stopped).
//   BeforeFirstWrite      int(const ChangeSet&, std::string& error): called
//                         once after every row passed the checks and before
//                         USER.BAK and the first record are written (the
//                         journal goes here); 0 writes nothing.
//   CheckChangeSet        the commit's checks alone (user on line, lock, room,
//                         names), for a preview that wants to say what an
//                         apply would refuse.
//   AtMergedWrite         int(const PendingChange&, replaced, written): called
//                         under a record's lock when the file no longer holds
//                         the bytes the change was read from, with the bytes
//                         the write replaces and the merged ones it writes
//                         (the journal's line again); 0 stops before it.
//   CommitChangeSet       checks, hook, USER.BAK, the writes; a stop signal
//                         (operations/run_guard.h) ends it after the record
//                         being written (error kStopped).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "operations/user_columns.h"
#include "userbase/descriptions.h"
#include "userbase/record_file.h"

// Why a change was not made; the value is the exit code a program gives.
enum class ChangeError : int {
    kNone = 0,
    kFiles = 2,    // the board's files cannot be opened (or USER.BAK not written)
    kRefused = 3,  // a value refused: record, column and reason in the message
    kBusy = 4,     // a user on line, or a record lock not had
    kPartial = 6,  // a write failed part-way; `written` names what was written
    kStopped = 7,  // a stop signal came; `written` names what was written
};

// The most users the user file may hold for an append (the editor's index).
inline constexpr int kMaxAppendUsers = 8192;

struct PendingChange {
    int record = 0;                     // physical record number (an added user: the one it gets)
    bool inserted = false;              // a user added by INSERT
    std::vector<unsigned char> before;  // the record as read (empty for an added user)
    std::vector<unsigned char> after;   // the record to write, record-length bytes
    std::optional<std::string> description_before;  // code page 437; nullopt: none
    std::optional<std::string> description_after;
    std::map<int, std::string> notes;  // by column: what is stored otherwise than given

    bool DescriptionChanged() const { return description_before != description_after; }
    // The columns this change gives new values, old and new.
    std::vector<ColumnChange> Changes() const {
        return DiffUserRows(before, description_before, after, description_after, record);
    }
};

class ChangeSet {
  public:
    const std::vector<PendingChange>& changes() const { return changes_; }
    std::vector<PendingChange>& changes() { return changes_; }
    bool empty() const { return changes_.empty(); }
    std::size_t size() const { return changes_.size(); }
    // The pending change of a record, or null.
    PendingChange* Find(int record);
    const PendingChange* Find(int record) const;
    // Puts a change in (replacing the one of the same record); a change that
    // leaves the user as read is dropped instead.
    void Put(PendingChange change);
    int InsertedCount() const;
    void Clear();

    // The outcome of the last refusal or commit.
    ChangeError error = ChangeError::kNone;
    std::string message;
    std::vector<int> written;  // records written by the last commit (also part-way)
    bool committed = false;    // the last commit wrote every change

  private:
    void Reindex();
    std::vector<PendingChange> changes_;
    std::map<int, std::size_t> by_record_;
    int inserted_ = 0;  // the added users among changes_ (a table asks per row)
};

using BeforeFirstWrite = std::function<int(const ChangeSet&, std::string& error)>;
using AtMergedWrite =
    std::function<int(const PendingChange&, std::span<const unsigned char> replaced,
                      std::span<const unsigned char> written)>;

// What a commit works on: the open user file (slot, opened for update), the
// descriptions file, the directory with the board's task files, and the
// copies of USER.BAK kept (userbase/backup.h).
struct CommitTarget {
    RecordFileTable& files;
    int slot;
    DescriptionsFile& descriptions;
    std::string directory;
    int backup_generations;
};

// Checks every pending row against the files as they are now: the record is
// in the file and unchanged in its name and lastread number, the user is not
// on line on a task (the task is named), its lock can be had, an added user
// fits (kMaxAppendUsers) and its name and lastread number are not taken by a
// user the board added since. 1 when all pass; else 0 with set.error and
// set.message.
int CheckChangeSet(ChangeSet& set, CommitTarget target);

// Writes the set: CheckChangeSet, then the hook, then USER.BAK, then every
// changed record in record order under its lock with the field-level merge
// (as WriteEditedRecord: a field the board changed since the read is kept,
// and `merged` hears of it before the write), the added users at the end,
// each description by the storing rule. Between two records a stop signal
// ends the commit. 1 when all was written (set.committed); else 0 with
// set.error and set.message, and set.written naming what was written before
// the failure.
int CommitChangeSet(ChangeSet& set, CommitTarget target, const BeforeFirstWrite& hook,
                    const AtMergedWrite& merged = {});
