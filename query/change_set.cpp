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
#include "userbase/backup.h"
#include "userbase/online.h"
#include "userbase/shared_file.h"

namespace {

constexpr std::string_view kReadOnlyFile = "the user file is open for reading only";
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

int Fail(ChangeSet& set, ChangeError kind, std::string message) {
    set.error = kind;
    set.message = std::move(message);
    return 0;
}

std::string RecordText(int record) {
    return "record " + std::to_string(record);
}

bool SameUser(std::span<const unsigned char> a, std::span<const unsigned char> b) {
    const UserRecord x = UserOf(a), y = UserOf(b);
    return std::memcmp(x.name, y.name, sizeof x.name) == 0 &&
           x.lastread_number == y.lastread_number;
}

// Whether another process holds a lock on the bytes, tried as often as a
// write would try to lock them.
bool LockObtainable(const RecordFileTable& files, int fd, long offset, long length) {
    if (!files.locking_enabled) return true;
    for (int attempt = 1; attempt <= 10; ++attempt) {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = offset;
        lock.l_len = length;
        if (::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type == F_UNLCK) return true;
        if (attempt < 10) std::this_thread::sleep_for(files.lock_retry_delay);
    }
    return false;
}

// Records now in the file; its count is also set in the slot.
int CurrentRecordCount(RecordFile& f) {
    const off_t size = f.stream->Size();
    if (size < 0 || f.record_length <= 0) return -1;
    f.record_count = static_cast<int>(size / f.record_length);
    return f.record_count;
}

}  // namespace

PendingChange* ChangeSet::Find(int record) {
    auto it = by_record_.find(record);
    return it == by_record_.end() ? nullptr : &changes_[it->second];
}

const PendingChange* ChangeSet::Find(int record) const {
    auto it = by_record_.find(record);
    return it == by_record_.end() ? nullptr : &changes_[it->second];
}

void ChangeSet::Put(PendingChange change) {
    const bool unchanged =
        !change.inserted && change.after == change.before && !change.DescriptionChanged();
    auto it = by_record_.find(change.record);
    if (it != by_record_.end()) {
        if (unchanged) {
            changes_.erase(changes_.begin() + static_cast<std::ptrdiff_t>(it->second));
            Reindex();
        } else {
            changes_[it->second] = std::move(change);
        }
        return;
    }
    if (unchanged) return;
    by_record_[change.record] = changes_.size();
    changes_.push_back(std::move(change));
}

int ChangeSet::InsertedCount() const {
    return static_cast<int>(std::count_if(changes_.begin(), changes_.end(),
                                          [](const PendingChange& c) { return c.inserted; }));
}

void ChangeSet::Clear() {
    *this = ChangeSet{};
}

void ChangeSet::Reindex() {
    by_record_.clear();
    for (std::size_t i = 0; i < changes_.size(); ++i) by_record_[changes_[i].record] = i;
}

int CheckChangeSet(ChangeSet& set, CommitTarget target) {
    RecordFile& f = target.files.slot(target.slot);
    if (f.open_mode != 2) return Fail(set, ChangeError::kFiles, std::string(kReadOnlyFile));
    const int count = CurrentRecordCount(f);
    if (count < 0) return Fail(set, ChangeError::kFiles, std::string(kUnreadable));
    const auto length = static_cast<std::size_t>(f.record_length);
    const std::vector<CallerOnLine> callers = CallersOnLine(target.directory);
    std::vector<unsigned char> now(length);
    int first_added = -1, added = 0;
    for (const PendingChange& c : set.changes()) {
        const std::string which = RecordText(c.record);
        if (c.inserted) {
            if (first_added < 0 || c.record < first_added) first_added = c.record;
            ++added;
            continue;
        }
        if (c.record >= count)
            return Fail(set, ChangeError::kBusy, which + " " + std::string(kGone));
        if (!target.files.ReadRecordNow(target.slot, c.record, now))
            return Fail(set, ChangeError::kFiles, which + " " + std::string(kUnreadable));
        if (!SameUser(now, c.before))
            return Fail(set, ChangeError::kBusy, which + " " + std::string(kOtherUser));
        const UserRecord user = UserOf(now);
        for (const CallerOnLine& caller : callers) {
            if (IsOnLine(std::vector{caller}, user))
                return Fail(set, ChangeError::kBusy,
                            which + " (" + cp437::Cp437ToUtf8(caller.name) + ") " +
                                std::string(kOnLine) + " " + std::to_string(caller.task));
        }
        const long offset = static_cast<long>(c.record) * f.record_length;
        if (!LockObtainable(target.files, f.stream->fd(), offset, f.record_length))
            return Fail(set, ChangeError::kBusy, which + " " + std::string(kLocked));
    }
    if (added == 0) return 1;
    if (first_added != count) return Fail(set, ChangeError::kBusy, std::string(kFileGrew));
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
    descriptions.StoreDescription(user, c.description_after ? *c.description_after : "");
    std::memcpy(after.data() + offsetof(UserRecord, description_offset), &user.description_offset,
                sizeof user.description_offset);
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

}  // namespace

int CommitChangeSet(ChangeSet& set, CommitTarget target, const BeforeFirstWrite& hook) {
    set.written.clear();
    set.committed = false;
    set.error = ChangeError::kNone;
    set.message.clear();
    if (set.empty()) {
        set.committed = true;
        return 1;
    }
    if (!CheckChangeSet(set, target)) return 0;
    if (hook) {
        std::string error;
        if (!hook(set, error))
            return Fail(set, ChangeError::kFiles, error.empty() ? std::string(kHookFailed) : error);
    }
    RecordFile& f = target.files.slot(target.slot);
    if (!WriteBackupCopy(ResolveExistingPath(f.Path()), f.directory + kUserBackupName))
        return Fail(set, ChangeError::kFiles, std::string(kNoBackup));

    // Changed records in record order, then the added users in theirs.
    std::vector<std::size_t> order(set.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto& changes = set.changes();
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::pair(changes[a].inserted, changes[a].record) <
               std::pair(changes[b].inserted, changes[b].record);
    });
    for (std::size_t i : order) {
        const PendingChange& c = changes[i];
        std::vector<unsigned char> after = c.after;
        auto stop = [&](std::string_view why) {
            return Fail(
                set, ChangeError::kPartial,
                RecordText(c.record) + " " + std::string(why) + "; " + WrittenText(set.written));
        };
        if (c.DescriptionChanged() && !StoreChangedDescription(target.descriptions, c, after))
            return stop(kDescriptionFailed);
        const int ok = c.inserted
                           ? target.files.AppendRecord(target.slot, after)
                           : target.files.WriteEditedRecord(target.slot, c.record, c.before, after);
        if (!ok) return stop(kWriteFailed);
        set.written.push_back(c.record);
    }
    set.committed = true;
    return 1;
}
