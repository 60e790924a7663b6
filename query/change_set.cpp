// The pending changes of a transaction and their commit: the checks against
// the files as they are at the commit, the hook before the first write,
// USER.BAK, and the writes under the record locks; the texts of every
// refusal are in one block.
#include "query/change_set.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <thread>

#include "codepage/cp437.h"
#include "operations/run_guard.h"
#include "userbase/backup.h"
#include "userbase/online.h"
#include "userbase/shared_file.h"
#include "userbase/user_fields.h"

namespace {

constexpr std::string_view kReadOnlyFile = "the user file is open for reading only";
// Fragments such as this one follow "record N" and a space, so they start in lower case and carry
// no full stop; the ones that stand alone are passed to Fail as they are.
constexpr std::string_view kGone = "is no longer in the user file";
constexpr std::string_view kUnreadable = "cannot be read";
constexpr std::string_view kOtherUser = "holds another user since it was read";
constexpr std::string_view kOnLine = "is on line on task";
constexpr std::string_view kLocked = "is locked by another program";
constexpr std::string_view kFileGrew =
    "the board added users since the file was read: nothing written, run it again";
constexpr std::string_view kFull = "the user file is full";
constexpr std::string_view kNameTaken = "the name is taken by record";
constexpr std::string_view kNumberTaken = "its lastread number is taken by record";
constexpr std::string_view kHookFailed = "the journal could not be written: nothing changed";
constexpr std::string_view kNoBackup = "USER.BAK could not be written: nothing changed";
constexpr std::string_view kWriteFailed = "could not be written";
constexpr std::string_view kDescriptionFailed = "its description could not be stored";
constexpr std::string_view kJournalAgainFailed = "could not be journaled again at its write";
constexpr std::string_view kStoppedBy = "stopped by";

// Returns 0, the failure value of CheckChangeSet and CommitChangeSet, so a caller can write
// `return Fail(...)`. It leaves `written` alone, so records already listed there stay listed after
// a stop part-way.
int Fail(ChangeSet& set, ChangeError kind, std::string message) {
    set.error = kind;
    set.message = std::move(message);
    return 0;
}

std::string RecordText(int record) {
    return "record " + std::to_string(record);
}

// Identity is the whole name field, byte for byte, together with the lastread number. A change to
// any other field still counts as the same user and is left to the merge at the write.
bool SameUser(std::span<const unsigned char> a, std::span<const unsigned char> b) {
    const UserRecord x = UserOf(a), y = UserOf(b);
    return std::memcmp(x.name, y.name, sizeof x.name) == 0 &&
           x.lastread_number == y.lastread_number;
}

// Whether another process holds a lock on the bytes, tried as often as a
// write would try to lock them.
bool LockObtainable(const RecordFileTable& files, int fd, long offset, long length) {
    // With locking turned off in the table no test is made and the bytes count as free.
    if (!files.locking_enabled) return true;
    for (int attempt = 1; attempt <= 10; ++attempt) {
        // F_GETLK overwrites the struct with the lock it finds, so it is built afresh for each
        // attempt.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = offset;
        lock.l_len = length;
        // F_GETLK takes no lock; it sets l_type to F_UNLCK when nothing stands in the way. Locks
        // of this same process are not reported. A failing fcntl counts as not free and is tried
        // again.
        if (::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type == F_UNLCK) return true;
        // No wait after the tenth attempt, so a lock that stays costs nine delays.
        if (attempt < 10) std::this_thread::sleep_for(files.lock_retry_delay);
    }
    return false;
}

// Whether no other process holds a lock on the bytes now (one test, no
// retry): a run of records all free is checked with one call.
bool LockFreeNow(const RecordFileTable& files, int fd, long offset, long length) {
    if (!files.locking_enabled) return true;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = offset;
    lock.l_len = length;
    return ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type == F_UNLCK;
}

// Records now in the file; its count is also set in the slot.
int CurrentRecordCount(RecordFile& f) {
    // The size is asked of the file itself, so records appended by another program are counted.
    // The division drops an incomplete record at the end: 2500 bytes with a length of 1000 give 2.
    // On -1 the slot keeps its former count.
    const off_t size = f.stream->Size();
    if (size < 0 || f.record_length <= 0) return -1;
    f.record_count = static_cast<int>(size / f.record_length);
    return f.record_count;
}

}  // namespace

// The pointer goes into `changes_`, so a later Put or Clear may leave it dangling.
PendingChange* ChangeSet::Find(int record) {
    auto it = by_record_.find(record);
    return it == by_record_.end() ? nullptr : &changes_[it->second];
}

const PendingChange* ChangeSet::Find(int record) const {
    auto it = by_record_.find(record);
    return it == by_record_.end() ? nullptr : &changes_[it->second];
}

void ChangeSet::Put(PendingChange change) {
    // An added user is never "unchanged", even with equal bytes. For an existing record both the
    // bytes and the description must match what was read, so an edit that is taken back removes
    // the pending row.
    const bool unchanged =
        !change.inserted && change.after == change.before && !change.DescriptionChanged();
    auto it = by_record_.find(change.record);
    if (it != by_record_.end()) {
        if (unchanged) {
            changes_.erase(changes_.begin() + static_cast<std::ptrdiff_t>(it->second));
            // The erase moves every later change down one place, so the positions kept in
            // `by_record_` have to be rebuilt.
            Reindex();
        } else {
            // The count moves by the difference between new and old, and must be taken before the
            // old change is overwritten. Replacing an added user by another added user gives 0.
            inserted_ += (change.inserted ? 1 : 0) - (changes_[it->second].inserted ? 1 : 0);
            changes_[it->second] = std::move(change);
        }
        return;
    }
    if (unchanged) return;
    by_record_[change.record] = changes_.size();
    inserted_ += change.inserted ? 1 : 0;
    changes_.push_back(std::move(change));
}

int ChangeSet::InsertedCount() const {
    return inserted_;
}

// Assigning a fresh set also resets the outcome fields, not only the pending rows.
void ChangeSet::Clear() {
    *this = ChangeSet{};
}

// Rebuilds the record index and the added count from `changes_`, which is the source for both.
void ChangeSet::Reindex() {
    by_record_.clear();
    inserted_ = 0;
    for (std::size_t i = 0; i < changes_.size(); ++i) {
        by_record_[changes_[i].record] = i;
        inserted_ += changes_[i].inserted ? 1 : 0;
    }
}

// Checks the changed records run by run first, then the added users against the whole file, and
// stops at the first refusal. The lock tests hold nothing afterwards, so a pass describes the
// moment of the check; WriteChangedRun compares the bytes again at the write.
int CheckChangeSet(ChangeSet& set, CommitTarget target) {
    RecordFile& f = target.files.slot(target.slot);
    if (f.open_mode != 2) return Fail(set, ChangeError::kFiles, std::string(kReadOnlyFile));
    const int count = CurrentRecordCount(f);
    if (count < 0) return Fail(set, ChangeError::kFiles, std::string(kUnreadable));
    const auto length = static_cast<std::size_t>(f.record_length);
    const std::vector<CallerOnLine> callers = CallersOnLine(target.directory);
    int first_added = -1, added = 0;
    // The changed records in record order, read and lock-checked a run of
    // neighbours (up to a pass block) at a time: one read and one lock test
    // for the run where no other program holds a lock in it.
    std::vector<const PendingChange*> changed;
    for (const PendingChange& c : set.changes()) {
        if (!c.inserted) {
            changed.push_back(&c);
            continue;
        }
        if (first_added < 0 || c.record < first_added) first_added = c.record;
        ++added;
    }
    // Sorting pointers leaves the set in the order the rows were first changed, while records that
    // are neighbours in the file come together for the runs below.
    std::sort(changed.begin(), changed.end(),
              [](const PendingChange* a, const PendingChange* b) { return a->record < b->record; });
    const std::size_t block = static_cast<std::size_t>(PassBlockRecords(f.record_length));
    std::vector<unsigned char> run_bytes;
    for (std::size_t k = 0; k < changed.size();) {
        // Finds the end of the run, j being one past it. Records 4, 5, 6 and 9 give the runs 4 to
        // 6 and 9, if a block holds at least three records.
        std::size_t j = k + 1;
        while (j < changed.size() && j - k < block &&
               changed[j]->record == changed[j - 1]->record + 1)
            ++j;
        const int first = changed[k]->record;
        const auto n = static_cast<int>(j - k);
        // The record named is the first of the run past the end. With 10 records in the file, a
        // run from 8 to 11 gives max(8, 10) = 10; a run starting at 12 gives 12.
        if (first + n > count) {
            const int gone = std::max(first, count);
            return Fail(set, ChangeError::kBusy, RecordText(gone) + " " + std::string(kGone));
        }
        const long offset = static_cast<long>(first) * f.record_length;
        run_bytes.resize(static_cast<std::size_t>(n) * length);
        if (f.stream->ReadNow(offset, run_bytes.data(), run_bytes.size()) != run_bytes.size())
            return Fail(set, ChangeError::kFiles,
                        RecordText(first) + " " + std::string(kUnreadable));
        // One test for the run. If it finds a lock, each record is tested by itself further down,
        // which allows retries and lets the message name the locked record.
        const bool run_free =
            LockFreeNow(target.files, f.stream->fd(), offset, static_cast<long>(run_bytes.size()));
        for (std::size_t i = k; i < j; ++i) {
            const PendingChange& c = *changed[i];
            const std::string which = RecordText(c.record);
            const std::span<const unsigned char> now =
                std::span<const unsigned char>(run_bytes).subspan((i - k) * length, length);
            if (!SameUser(now, c.before))
                return Fail(set, ChangeError::kBusy, which + " " + std::string(kOtherUser));
            const UserRecord user = UserOf(now);
            for (const CallerOnLine& caller : callers) {
                // Callers are passed one at a time, so that on a match the name and task for the
                // message are known.
                if (IsOnLine(std::vector{caller}, user))
                    return Fail(set, ChangeError::kBusy,
                                which + " (" + cp437::Cp437ToUtf8(caller.name) + ") " +
                                    std::string(kOnLine) + " " + std::to_string(caller.task));
            }
            const long at = static_cast<long>(c.record) * f.record_length;
            if (!run_free && !LockObtainable(target.files, f.stream->fd(), at, f.record_length))
                return Fail(set, ChangeError::kBusy, which + " " + std::string(kLocked));
        }
        k = j;
    }
    // The checks below concern added users only; without any, the read of the whole file is
    // spared.
    if (added == 0) return 1;
    // The lowest added record number must be exactly the next free one. Users prepared as 120 and
    // 121 for a file of 120 records no longer fit once the board has appended one and the count is
    // 121.
    if (first_added != count) return Fail(set, ChangeError::kBusy, std::string(kFileGrew));
    // Reaching the limit is allowed: 8190 users and 2 added make 8192 and pass, 3 added are
    // refused.
    if (count + added > kMaxAppendUsers)
        return Fail(set, ChangeError::kRefused,
                    std::string(kFull) + " (" + std::to_string(kMaxAppendUsers) + " users)");
    // An added user's name and lastread number against every user the file holds now.
    std::vector<unsigned char> all(static_cast<std::size_t>(count) * length);
    if (count > 0 && !target.files.ReadPhysicalRecords(target.slot, 0, count, all))
        return Fail(set, ChangeError::kFiles, std::string(kUnreadable));
    for (const PendingChange& c : set.changes()) {
        if (!c.inserted) continue;
        const UserRecord mine = UserOf(c.after);
        for (int r = 0; r < count; ++r) {
            // A user the set renames counts with the name it will have.
            const PendingChange* renamed = set.Find(r);
            const UserRecord other = renamed ? UserOf(renamed->after)
                                             : UserOf(std::span(all).subspan(r * length, length));
            // A taken name is a refused value (exit code 3), since the user must be given another
            // one; a taken lastread number below is reported as kBusy (exit code 4), like a file
            // that grew.
            if (SameUserName(FieldText(other.name), FieldText(mine.name)))
                return Fail(set, ChangeError::kRefused,
                            RecordText(c.record) + ": " + std::string(kNameTaken) + " " +
                                std::to_string(r));
            if (other.lastread_number == mine.lastread_number)
                return Fail(set, ChangeError::kBusy,
                            RecordText(c.record) + ": " + std::string(kNumberTaken) + " " +
                                std::to_string(r));
        }
    }
    return 1;
}

namespace {

// Stores a changed description by the storing rule and puts its offset into
// the record to be written. 1 when the file now holds the text for the user.
int StoreChangedDescription(DescriptionsFile& descriptions, const PendingChange& c,
                            std::vector<unsigned char>& after) {
    UserRecord user = UserOf(after);
    // No description is handed over as an empty text; `user` is a copy, and only its offset is put
    // back into `after`.
    descriptions.StoreDescription(user, c.description_after ? *c.description_after : "");
    std::memcpy(after.data() + offsetof(UserRecord, description_offset), &user.description_offset,
                sizeof user.description_offset);
    // Success is judged by the result and not by a return value: a removed description must leave
    // offset 0, and a stored one must read back under the user's lastread number as the same text.
    if (!c.description_after) return user.description_offset == 0 ? 1 : 0;
    std::string text;
    return user.description_offset != 0 &&
                   descriptions.ReadDescription(user.description_offset, user.lastread_number,
                                                text) &&
                   text == *c.description_after
               ? 1
               : 0;
}

std::string WrittenText(const std::vector<int>& written) {
    if (written.empty()) return "no record was written";
    std::string text = "records written:";
    for (int r : written) {
        text += ' ';
        text += std::to_string(r);
    }
    return text;
}

// Writes changes of consecutive records under one lock on their run: each
// record as edited (`afters`) when the file still holds the bytes it was read
// from, else merged into what the file holds now, `merged` told of the bytes
// replaced first. The records written are added to `written`; 1 when all
// were, else 0 (with `journal_failed` when `merged` refused the next one).
int WriteChangedRun(const CommitTarget& target, std::span<const PendingChange* const> run,
                    std::vector<std::vector<unsigned char>>& afters, const AtMergedWrite& merged,
                    std::vector<int>& written, bool& journal_failed) {
    const auto length = static_cast<std::size_t>(target.files.slot(target.slot).record_length);
    journal_failed = false;
    // Sizes are tested before any lock is taken, because the callback below cuts `length` bytes
    // from each of these buffers.
    for (std::size_t p = 0; p < run.size(); ++p)
        if (run[p]->before.size() < length || afters[p].size() < length) return 0;
    const int first = run.front()->record;
    std::vector<unsigned char> bytes(run.size() * length);
    std::vector<int> places;
    // The callback gets the run's bytes as read from the file, edits them in place and lists the
    // positions it changed; `places` then tells which positions were written.
    const int result = target.files.UpdateRecordRun(
        target.slot, first, static_cast<int>(run.size()), bytes,
        [&](std::span<unsigned char> read, std::vector<int>& changed) {
            for (std::size_t p = 0; p < read.size() / length; ++p) {
                const PendingChange& c = *run[p];
                const std::span<unsigned char> disk = read.subspan(p * length, length);
                const std::span<const unsigned char> base(c.before.data(), length);
                std::vector<unsigned char>& after = afters[p];
                if (std::equal(disk.begin(), disk.end(), base.begin())) {
                    std::copy_n(after.begin(), length, disk.begin());
                } else {
                    // The merge puts its result into `disk` itself, so the bytes about to be
                    // replaced must be copied first for `merged`.
                    const std::vector<unsigned char> replaced(disk.begin(), disk.end());
                    MergeEditedRecord(base, std::span(after).first(length), disk, disk);
                    if (merged && !merged(c, replaced, disk)) {
                        // Returning here leaves this record and the later ones out of `changed`,
                        // while the earlier ones of the run stay listed.
                        journal_failed = true;
                        return;
                    }
                    // Keeps `afters` equal to what goes into the record once fields of the file
                    // were merged in.
                    std::copy(disk.begin(), disk.end(), after.begin());
                }
                changed.push_back(static_cast<int>(p));
            }
        },
        places);
    // Positions become record numbers: a run from 40 with places 0 and 1 adds 40 and 41.
    for (int p : places) written.push_back(first + p);
    return result == 1 && !journal_failed && places.size() == run.size() ? 1 : 0;
}

}  // namespace

// The order matters: the checks change no record, the hook can still refuse with nothing written,
// and USER.BAK is copied before the first record changes. From the write loop on, a failure leaves
// earlier records written, and `written` names them.
int CommitChangeSet(ChangeSet& set, CommitTarget target, const BeforeFirstWrite& hook,
                    const AtMergedWrite& merged) {
    set.written.clear();
    set.committed = false;
    set.error = ChangeError::kNone;
    set.message.clear();
    // An empty set succeeds at once, without checks, hook or a new USER.BAK.
    if (set.empty()) {
        set.committed = true;
        return 1;
    }
    if (!CheckChangeSet(set, target)) return 0;
    if (hook) {
        std::string error;
        // The hook's own error text is used when it gives one, else the general one.
        if (!hook(set, error))
            return Fail(set, ChangeError::kFiles, error.empty() ? std::string(kHookFailed) : error);
    }
    RecordFile& f = target.files.slot(target.slot);
    if (!WriteBackupCopy(ResolveExistingPath(f.Path()), f.directory + kUserBackupName,
                         target.backup_generations))
        return Fail(set, ChangeError::kFiles, std::string(kNoBackup));

    // Changed records in record order, then the added users in theirs.
    std::vector<std::size_t> order(set.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto& changes = set.changes();
    // False sorts before true, so changed records precede added ones. Changed 9, added 120 and
    // changed 4 are written as 4, 9, 120. Added users need rising order because AppendRecord is
    // given no record number.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::pair(changes[a].inserted, changes[a].record) <
               std::pair(changes[b].inserted, changes[b].record);
    });
    // Neighbouring records go under one lock, a pass block at most; a stop
    // signal ends the commit between two runs (the one being written is
    // finished).
    const auto block = static_cast<std::size_t>(PassBlockRecords(f.record_length));
    for (std::size_t k = 0; k < order.size();) {
        if (StopRequested())
            return Fail(set, ChangeError::kStopped,
                        std::string(kStoppedBy) + " " + StopSignalName(StopSignal()));
        // Builds the part-way message, for example "record 9 could not be written; records
        // written: 4 5".
        const auto stop = [&](int record, std::string_view why) {
            return Fail(
                set, ChangeError::kPartial,
                RecordText(record) + " " + std::string(why) + "; " + WrittenText(set.written));
        };
        const PendingChange& head = changes[order[k]];
        if (head.inserted) {
            // The description goes first, since its offset is part of the record to append. The
            // copy keeps the pending change as it was.
            std::vector<unsigned char> after = head.after;
            if (head.DescriptionChanged() &&
                !StoreChangedDescription(target.descriptions, head, after))
                return stop(head.record, kDescriptionFailed);
            if (!target.files.AppendRecord(target.slot, after))
                return stop(head.record, kWriteFailed);
            set.written.push_back(head.record);
            ++k;
            continue;
        }
        std::vector<const PendingChange*> run{&head};
        std::size_t j = k + 1;
        while (j < order.size() && run.size() < block && !changes[order[j]].inserted &&
               changes[order[j]].record == run.back()->record + 1)
            run.push_back(&changes[order[j++]]);
        // The descriptions first; one that cannot be stored ends the run
        // before its record.
        std::vector<std::vector<unsigned char>> afters;
        const PendingChange* description_failed = nullptr;
        for (std::size_t p = 0; p < run.size(); ++p) {
            afters.push_back(run[p]->after);
            if (run[p]->DescriptionChanged() &&
                !StoreChangedDescription(target.descriptions, *run[p], afters.back())) {
                description_failed = run[p];
                // Cuts the run to the records before the failed one, keeping `run` and `afters`
                // the same length; those are still written before the commit stops. The run is
                // empty if the first one failed.
                run.resize(p);
                afters.pop_back();
                break;
            }
        }
        bool journal_failed = false;
        const std::size_t before_run = set.written.size();
        if (!run.empty() &&
            !WriteChangedRun(target, run, afters, merged, set.written, journal_failed)) {
            // The count written from this run is the index of the first one that was not: with 4
            // and 5 written of 4, 5, 6 it is 2, so record 6 is named. The minimum keeps the index
            // in range when all were written but the call still failed.
            const std::size_t in_run = std::min(set.written.size() - before_run, run.size() - 1);
            const int failed = run[in_run]->record;
            return stop(failed, journal_failed ? kJournalAgainFailed : kWriteFailed);
        }
        // Reported only after the shortened run is written, so that `written` includes its
        // records.
        if (description_failed != nullptr)
            return stop(description_failed->record, kDescriptionFailed);
        k = j;
    }
    set.committed = true;
    return 1;
}
