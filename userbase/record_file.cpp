// The record-file slot table: definition, open and close, header, positioned
// reads and writes (locked and flushed record by record in the full build),
// buffering and lastread-number allocation.
#include "userbase/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <numeric>
#include <thread>
#include <vector>

#include "userbase/name_index.h"
#include "userbase/record_layout.h"
#include "userbase/user_fields.h"

namespace {

// Keeps a table of slots, each holding a file's path, its record order, its stream and its counts.
// DefineRecordFile names the file, OpenRecordFile or CreateRecordFile attaches the stream, and
// ReadHeader sets the record length and count that later reads and writes check their arguments
// against. Calls that take a logical number turn it into a place in the file through Physical,
// while the run and view calls take places directly. WriteRecord goes through the stream;
// UpdateRecordRun locks, reads afresh, changes and writes back round it, so that it works on what
// the file holds now.
inline constexpr int kSmallBufferSize = 512;
inline constexpr int kLockAttempts = 10;
#ifndef USERBASE_TOOL_BUILD
inline constexpr long kProbeLength = 500;  // the bytes of the program file the probe locks
#endif

// Makes one attempt and does not wait; F_UNLCK as the type releases the range. These locks belong
// to the process, so they hold off other processes but not a second stream within this one.
int SetLock(int fd, short type, long offset, long length) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = offset;
    lock.l_len = length;
    return ::fcntl(fd, F_SETLK, &lock) == 0 ? 1 : 0;
}

// What is kept of each record before a write, to tell whether its index
// entry must change: its name and its alias side by side.
constexpr std::size_t kNameOffset = offsetof(UserRecord, name);
constexpr std::size_t kAliasOffset = offsetof(UserRecord, alias);
constexpr std::size_t kNameBytes = sizeof(UserRecord::name);
constexpr std::size_t kAliasBytes = sizeof(UserRecord::alias);
constexpr std::size_t kSavedBytes = kNameBytes + kAliasBytes;
// The bytes of a record up to the end of its alias.
constexpr std::size_t kNamesEnd = kAliasOffset + kAliasBytes;
// The 16-byte pieces that cover the two fields (the last of each overlaps
// the one before): where each is in the saved names and in the record. A
// pass compares them for every record it writes, so they are compared in
// line, a piece at a time.
struct NamePiece {
    std::size_t saved, record;
};
constexpr NamePiece kNamePieces[] = {
    {0, kNameOffset},
    {16, kNameOffset + 16},
    {kNameBytes - 16, kNameOffset + kNameBytes - 16},
    {kNameBytes, kAliasOffset},
    {kSavedBytes - 16, kAliasOffset + kAliasBytes - 16},
};
static_assert(kNameBytes == 36 && kAliasBytes == 21, "the pieces above cover these widths");

void SaveNames(std::span<const unsigned char> record, unsigned char* out) {
    if (record.size() >= kNamesEnd) {  // every record the board writes
        std::memcpy(out, record.data() + kNameOffset, kNameBytes);
        std::memcpy(out + kNameBytes, record.data() + kAliasOffset, kAliasBytes);
        return;
    }
    std::fill_n(out, kSavedBytes, 0);
    const auto name = RecordNameField(record);
    const auto alias = RecordAliasField(record);
    std::copy(name.begin(), name.end(), out);
    std::copy(alias.begin(), alias.end(), out + kNameBytes);
}

// Whether a record (at least kNamesEnd bytes) holds the saved names byte for byte.
bool SameNameBytes(const unsigned char* saved, const unsigned char* record) {
    using Piece = std::uint64_t __attribute__((vector_size(16)));
    Piece differ{};
    for (const NamePiece& p : kNamePieces) {
        Piece x, y;
        std::memcpy(&x, saved + p.saved, sizeof x);
        std::memcpy(&y, record + p.record, sizeof y);
        differ |= x ^ y;
    }
    return (differ[0] | differ[1]) == 0;
}

// Writes the index whole by the board's rule from the file as it is now and
// holds the new one open. Used when the index is missing or its entry count
// is not the record count: such an index is never trusted.
void RebuildNameIndex(RecordFile& f) {
    f.name_index.reset();
    if (!f.stream->SendPending()) return;
    const off_t size = f.stream->Size();
    if (size < 0) return;
    std::vector<unsigned char> records(static_cast<std::size_t>(size / f.record_length) *
                                       static_cast<std::size_t>(f.record_length));
    if (ReadAt(f.stream->fd(), records.data(), records.size(), 0) != records.size()) return;
    const std::string user = ResolveExistingPath(f.Path());
    if (!WriteNameIndexFile(f.name_index_path, NameIndexEntriesOf(records, f.record_length), user))
        return;
    f.name_index = UniqueFd(SharedOpenDescriptor(f.name_index_path, "r+b"));
}

// Whether the index holds one entry for each record of the file before a
// write (an append's record not counted yet).
bool NameIndexInStep(RecordFile& f, bool appended) {
    if (!f.name_index) return false;
    const off_t size = f.stream->Size();
    if (size < 0) return false;
    const long records = static_cast<long>(size / f.record_length) - (appended ? 1 : 0);
    return NameIndexEntryCount(f.name_index.get()) == records;
}

// The slot's index when it keeps one: looked for at the first write since the
// file was opened (a version 3 base, or any base whose index file exists).
bool NameIndexKept(RecordFile& f) {
    if (!f.keep_name_index) return false;
    if (f.name_index_state == RecordFile::kIndexNotLooked) {
        f.name_index_state = RecordFile::kIndexNone;
        const std::string user = ResolveExistingPath(f.Path());
        if (BaseHasNameIndex(user, f.record_length)) {
            f.name_index_path = NameIndexPath(user);
            f.name_index = UniqueFd(SharedOpenDescriptor(f.name_index_path, "r+b"));
            f.name_index_state = RecordFile::kIndexKept;
            if (!NameIndexInStep(f, false)) RebuildNameIndex(f);
        }
    }
    return f.name_index_state == RecordFile::kIndexKept;
}

// Which of a record's two texts a write changed (bit 0 the name, bit 1 the
// alias): the same bytes are the same text; other bytes may still be (what
// follows a terminating zero does not count).
unsigned ChangedNames(const unsigned char* saved, std::span<const unsigned char> record) {
    if (record.size() >= kNamesEnd && SameNameBytes(saved, record.data())) return 0;
    unsigned changed = 0;
    if (!SameFieldText({saved, kNameBytes}, RecordNameField(record))) changed |= 1;
    if (!SameFieldText({saved + kNameBytes, kAliasBytes}, RecordAliasField(record))) changed |= 2;
    return changed;
}

// Records whose name or alias a write changes: the place in the run and
// which of the two (ChangedNames).
using NameChanges = std::vector<std::pair<int, unsigned>>;

// Adds the changes of the listed records of a run to `changes`: `saved`
// holds the run's names as they were (kSavedBytes each). Asked right
// before the records are written, while their bytes are at hand.
void FindNameChanges(std::span<const unsigned char> saved, std::span<const unsigned char> run,
                     std::size_t length, std::span<const int> places, NameChanges& changes) {
    for (const int place : places) {
        const auto p = static_cast<std::size_t>(place);
        if (const unsigned changed =
                ChangedNames(saved.data() + p * kSavedBytes, run.subspan(p * length, length)))
            changes.emplace_back(place, changed);
    }
}

// Brings the index in step with records just written (called while their
// lock is held). Only a word whose text changed is hashed again; every other
// entry keeps its bytes, which a board built for another system may have
// hashed otherwise. The entries from the first changed to the last are read
// and written back with one transfer each.
void WriteNameChanges(RecordFile& f, int first, std::span<const unsigned char> run,
                      const NameChanges& changes) {
    if (changes.empty()) return;
    if (!NameIndexInStep(f, false)) return RebuildNameIndex(f);
    const auto length = static_cast<std::size_t>(f.record_length);
    const auto record = [&](int place) {
        return run.subspan(static_cast<std::size_t>(place) * length, length);
    };
    const int low = changes.front().first;
    std::vector<NameIndexEntry> entries(static_cast<std::size_t>(changes.back().first - low + 1));
    const int fd = f.name_index.get();
    if (!ReadNameIndexEntries(fd, first + low, entries)) return RebuildNameIndex(f);
    for (const auto& [place, changed] : changes) {
        NameIndexEntry& entry = entries[static_cast<std::size_t>(place - low)];
        if (changed & 1) entry.name_hash = BoardNameHash(RecordNameField(record(place)));
        if (changed & 2) entry.alias_hash = BoardNameHash(RecordAliasField(record(place)));
    }
    WriteNameIndexEntries(fd, first + low, entries);
}

// The entry of a record just appended at `physical`.
void AppendNameIndexEntry(RecordFile& f, int physical, std::span<const unsigned char> record) {
    if (!NameIndexInStep(f, true)) return RebuildNameIndex(f);
    const NameIndexEntry entry = NameIndexEntryOf(record);
    WriteNameIndexEntries(f.name_index.get(), physical, {&entry, 1});
}

// Notes the first record of another version among `count` records read from
// physical number `first` on; 1 when there is none.
int SameVersion(RecordFile& f, const unsigned char* records, std::size_t count, int first) {
    if (count == 1 && f.record_length > static_cast<int>(kLengthCodeOffset) &&
        !IsOtherVersionCode(records[kLengthCodeOffset], f.record_length))
        return 1;  // the common case of one record, without the general loop
    const long at = FirstRecordOfOtherVersion(
        {records, count * static_cast<std::size_t>(f.record_length)}, f.record_length);
    if (at < 0) return 1;
    f.other_version_record = first + at;
    return 0;
}

// Looks at the length byte of every record of the file, read in blocks of
// whole records round the stream; 1 when every one agrees with the first, 0
// when one does not (noted) or the file cannot be read to its last record.
int EveryRecordSameVersion(RecordFile& f) {
    const int per_block = PassBlockRecords(f.record_length);
    const auto length = static_cast<std::size_t>(f.record_length);
    std::vector<unsigned char> block(static_cast<std::size_t>(per_block) * length);
    for (int first = 0; first < f.record_count; first += per_block) {
        const auto count = static_cast<std::size_t>(std::min(per_block, f.record_count - first));
        const off_t offset = static_cast<off_t>(first) * f.record_length;
        if (f.stream->ReadNow(offset, block.data(), count * length) != count * length) return 0;
        if (!SameVersion(f, block.data(), count, first)) return 0;
    }
    return 1;
}

}  // namespace

std::string OtherVersionMessage(const RecordFile& f) {
    if (f.other_version_record < 0) return {};
    return f.Path() + ": record " + std::to_string(f.other_version_record + 1) +
           " is of another version than the first record; the file is not used";
}

// The map holds one bit per number, lowest bit first: number 19 is bit 3 of byte 2, as 19 / 8 is 2
// and 19 % 8 is 3. A number outside the map counts as not marked.
bool RecordFile::LastreadMarked(int number) const {
    if (number < 0 || static_cast<std::size_t>(number) >= kLastreadMapBytes * 8) return false;
    return (lastreadInUse[static_cast<std::size_t>(number) / 8] >> (number % 8)) & 1u;
}

int RecordFileTable::DefineRecordFile(int slot, std::string_view directory,
                                      std::string_view file_name, bool with_index) {
    RecordFile& f = this->slot(slot);
    CloseRecordFile(slot);
    f.directory = std::string(directory);
    AppendDirSeparator(f.directory);
    f.file_name = std::string(file_name);
    f.area_file_name = "AREA.DAT";
    f.record_length = 0;
    f.record_count = 0;
    f.current_record = -1;
    f.open_mode = 0;
    f.buffering = 0;
    f.last_operation = kOpNone;
    if (kToolBuild) with_index = true;
    try {
        if (with_index) {
            f.index.assign(kIndexEntries, 0);
            std::iota(f.index.begin(), f.index.end(), static_cast<std::int16_t>(0));
            f.order_code = 1;
        } else {
            std::vector<std::int16_t>().swap(f.index);
            f.order_code = 0;
        }
        f.sort_keys = std::make_unique<SortKeyCache>();
    } catch (const std::bad_alloc&) {
        return 0;
    }
    f.direction = 0;
    f.lastreadInUse.fill(0);
    f.lastreadMapValid = 0;
    f.keep_name_index = slot == kNameIndexSlot;
    return 1;
}

void RecordFileTable::KeepNameIndex(int slot, bool on) {
    RecordFile& f = this->slot(slot);
    f.keep_name_index = on;
    f.name_index.reset();
    f.name_index_state = RecordFile::kIndexNotLooked;
}

int RecordFileTable::CreateRecordFile(int slot, int buffering, int record_length) {
    RecordFile& f = this->slot(slot);
    if (f.IsOpen()) return 0;
    // Mode "wb" empties a file that already exists. The handle is not kept, as OpenRecordFile
    // opens the file again for reading and writing.
    if (SharedOpen(f.Path(), "wb") == nullptr) return 0;
    // The length has to be set by hand: a new file has no first record to take it from, and
    // ReadHeader would fall back to kUserRecordSize.
    f.record_length = record_length;
    f.record_count = 0;
    return OpenRecordFile(slot, 2, buffering);
}

// Mode 1 opens for reading only; any other value opens for both and is stored as 2, which the
// writing methods insist on. The header is not read here, so for an existing file ReadHeader must
// follow before records are used.
int RecordFileTable::OpenRecordFile(int slot, int mode, int buffering) {
    RecordFile& f = this->slot(slot);
    if (f.IsOpen()) return 0;
    const int fd = SharedOpenDescriptor(f.Path(), mode == 1 ? "rb" : "r+b");
    if (fd < 0) return 0;
    // The tool build neither locks nor flushes record by record: its writes
    // gather in the stream buffer (FlushRecordFile reports a failed one).
    f.stream = std::make_unique<BufferedFile>(fd, kToolBuild);
    f.small_buffer = std::make_unique<char[]>(kSmallBufferSize);
    f.stream->SetBuffer({f.small_buffer.get(), kSmallBufferSize});
    f.open_mode = mode == 1 ? 1 : 2;
    f.current_record = -1;
    f.last_operation = kOpNone;
    // SetBuffering does nothing when the state already matches, so the slot must say 0, for the
    // small buffer just set, before the requested state is applied.
    f.buffering = 0;
    SetBuffering(slot, buffering);
    return 1;
}

#ifndef USERBASE_TOOL_BUILD
// Works on a closed slot too. The mode is handed to access, so F_OK asks for existence and R_OK or
// W_OK for permission.
int RecordFileTable::RecordFileExists(int slot, int access_mode) const {
    const RecordFile& f = this->slot(slot);
    return ::access(ResolveExistingPath(f.Path()).c_str(), access_mode) == 0 ? 1 : 0;
}
#endif

void RecordFileTable::SetBuffering(int slot, int on) {
    RecordFile& f = this->slot(slot);
    on = on ? 1 : 0;
    if (!f.IsOpen() || f.buffering == on) return;
    f.last_operation = kOpNone;
    if (on) {
        // If the big buffer cannot be had, the stream simply goes on with the buffer it has.
        if (f.big_buffer == nullptr) f.big_buffer.reset(new (std::nothrow) char[kBigBufferSize]);
        if (f.big_buffer != nullptr) f.stream->SetBuffer({f.big_buffer.get(), kBigBufferSize});
    } else {
        // The stream must be moved to the small buffer before the big one is freed. The tool build
        // keeps the big one for the next time buffering is turned on.
        f.stream->SetBuffer({f.small_buffer.get(), kSmallBufferSize});
        if (!kToolBuild) f.big_buffer.reset();
    }
    f.buffering = on;
}

int RecordFileTable::ReadHeader(int slot, VersionCheck check) {
    RecordFile& f = this->slot(slot);
    if (!f.IsOpen()) return 0;
    unsigned char first[kUserRecordSize];
    // Read round the stream, so that the pass that follows reads the first
    // records into the buffer once.
    const std::size_t got = f.stream->ReadNow(0, first, sizeof first);
    f.record_length = got == sizeof first
                          ? RecordLengthFromCode(first[offsetof(UserRecord, length_code)])
                          : kUserRecordSize;
    f.stream->Seek(0);
    f.current_record = -1;
    f.last_operation = kOpNone;
    const off_t size = f.stream->Size();
    if (size < 0) return 0;
    f.record_count = static_cast<int>(size / f.record_length);
    f.other_version_record = -1;
    if (got != sizeof first || f.record_count < 2 ||
        f.record_length <= static_cast<int>(kLengthCodeOffset))
        return 1;
    if (check == kCheckEveryRecord) return EveryRecordSameVersion(f);
    // The last record: where records of another version are most likely added.
    std::uint8_t last_code = 0;
    const off_t last = static_cast<off_t>(f.record_count - 1) * f.record_length;
    if (f.stream->ReadNow(last + static_cast<off_t>(kLengthCodeOffset), &last_code, 1) == 1 &&
        IsOtherVersionCode(last_code, f.record_length)) {
        f.other_version_record = f.record_count - 1;
        return 0;
    }
    return 1;
}

int RecordFileTable::ReadRecord(int slot, int logical, std::span<unsigned char> buffer) {
    RecordFile& f = this->slot(slot);
    const int physical = f.Physical(logical);
    const auto length = static_cast<std::size_t>(f.record_length);
    if (!f.IsOpen() || physical < 0 || physical >= f.record_count || buffer.size() < length)
        return 0;
    if (!Position(f, physical, kOpRead)) return 0;
    if (f.stream->Read(buffer.data(), length) != length) {
        f.last_operation = kOpNone;
        return 0;
    }
    return SameVersion(f, buffer.data(), 1, physical);
}

int RecordFileTable::ReadPhysicalRecords(int slot, int first, int count,
                                         std::span<unsigned char> buffer) {
    RecordFile& f = this->slot(slot);
    if (!f.IsOpen() || first < 0 || count < 1 || count > f.record_count - first) return 0;
    const auto length = static_cast<std::size_t>(count) * static_cast<std::size_t>(f.record_length);
    if (buffer.size() < length) return 0;
    if (!Position(f, first, kOpRead)) return 0;
    if (f.stream->Read(buffer.data(), length) != length) {
        f.last_operation = kOpNone;
        return 0;
    }
    f.current_record = first + count - 1;  // the next record follows without a seek
    return SameVersion(f, buffer.data(), static_cast<std::size_t>(count), first);
}

std::span<const unsigned char> RecordFileTable::ViewPhysicalRecords(int slot, int first,
                                                                    int max_count) {
    RecordFile& f = this->slot(slot);
    if (!f.IsOpen() || first < 0 || first >= f.record_count || max_count < 1) return {};
    if (max_count > f.record_count - first) max_count = f.record_count - first;
    if (!Position(f, first, kOpRead)) return {};
    const auto length = static_cast<std::size_t>(f.record_length);
    const std::span<const unsigned char> view =
        f.stream->View(length, static_cast<std::size_t>(max_count));
    if (view.empty()) {
        f.last_operation = kOpNone;
        return {};
    }
    f.current_record = first + static_cast<int>(view.size() / length) - 1;
    // Every record of the view, by its length byte: one byte per record.
    if (!SameVersion(f, view.data(), view.size() / length, first)) return {};
    return view;
}

// Ten attempts have nine pauses between them; there is none after the last, since nothing would
// follow it.
int RecordFileTable::LockWithRetry(int fd, short lock_type, long offset, long length) const {
    for (int attempt = 1; attempt <= kLockAttempts; ++attempt) {
        if (SetLock(fd, lock_type, offset, length)) return 1;
        if (attempt < kLockAttempts) std::this_thread::sleep_for(lock_retry_delay);
    }
    return 0;
}

int RecordFileTable::WriteRecord(int slot, int logical, std::span<const unsigned char> buffer) {
    RecordFile& f = this->slot(slot);
    if (f.open_mode != 2) return 0;
    const int physical = f.Physical(logical);
    if (physical < 0 || physical > f.record_count) return 0;
    if (buffer.size() < static_cast<std::size_t>(f.record_length)) return 0;
    if (!Position(f, physical, kOpWrite)) return 0;
    const bool appending = physical == f.record_count;
    if (appending) ++f.record_count;
    // A write that does not happen must not leave the count raised: the next
    // append would leave a hole of one record in the file.
    auto fail = [&] {
        f.last_operation = kOpNone;
        if (appending) --f.record_count;
        return 0;
    };

    const long offset = static_cast<long>(physical) * f.record_length;
    const long length = f.record_length;
    bool locked = false;
#ifndef USERBASE_TOOL_BUILD
    if (locking_enabled) {
        if (!LockWithRetry(f.stream->fd(), F_WRLCK, offset, length)) return fail();
        locked = true;
    }
#endif
    // The names the record held, for its index entry: read under the lock.
    const bool indexed = NameIndexKept(f);
    unsigned char saved[kSavedBytes];
    if (indexed && !appending) {
        unsigned char was[kNamesEnd] = {};
        f.stream->ReadNow(offset, was, std::min<std::size_t>(kNamesEnd, f.record_length));
        SaveNames(was, saved);
    }
    // The full build's stream writes straight to the file: the record is
    // there before the lock is released.
    const bool written = f.stream->Write(buffer.data(), static_cast<std::size_t>(length)) == 1;
    if (written && indexed) {
        const auto record = buffer.first(static_cast<std::size_t>(length));
        if (appending) {
            AppendNameIndexEntry(f, physical, record);
        } else {
            const int place = 0;
            NameChanges changes;
            FindNameChanges(saved, record, record.size(), {&place, 1}, changes);
            WriteNameChanges(f, physical, record, changes);
        }
    }
    if (locked) SetLock(f.stream->fd(), F_UNLCK, offset, length);
    if (!written) return fail();
    return 1;
}

int RecordFileTable::ReadRecordNow(int slot, int logical, std::span<unsigned char> buffer) {
    RecordFile& f = this->slot(slot);
    if (!f.IsOpen()) return 0;
    const int physical = f.Physical(logical);
    if (physical < 0 || physical >= f.record_count) return 0;
    const auto length = static_cast<std::size_t>(f.record_length);
    if (buffer.size() < length) return 0;
    // Writes the stream holds back go first, so that the read sees them.
    if (!f.stream->SendPending()) return 0;
    const off_t offset = static_cast<off_t>(physical) * f.record_length;
    if (f.stream->ReadNow(offset, buffer.data(), length) != length) return 0;
    return SameVersion(f, buffer.data(), 1, physical);
}

// The result says whether to go on, `locked` whether there is a lock to release. They differ when
// locking is off or unavailable: the result is 1 and `locked` is false.
int RecordFileTable::LockRun(int fd, long offset, long length, RunLock attempts,
                             bool& locked) const {
    locked = false;
#ifndef USERBASE_TOOL_BUILD
    if (!locking_enabled) return 1;
    locked = attempts == kRunLockOnce ? SetLock(fd, F_WRLCK, offset, length)
                                      : LockWithRetry(fd, F_WRLCK, offset, length);
    return locked ? 1 : 0;
#else
    // The tools wait for the board to let go of its records.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = offset;
    lock.l_len = length;
    int result;
    // A signal can interrupt the wait; that is no refusal, so the request is made again.
    do {
        result = ::fcntl(fd, attempts == kRunLockOnce ? F_SETLK : F_SETLKW, &lock);
    } while (result != 0 && errno == EINTR);
    locked = result == 0;
    // Held by another process: not had. Any other refusal: no locks here.
    return locked || (errno != EAGAIN && errno != EACCES) ? 1 : 0;
#endif
}

int RecordFileTable::UpdateRecordRun(int slot, int first, int count,
                                     std::span<unsigned char> buffer, const RunChange& change,
                                     std::vector<int>& places, RunLock lock) {
    RecordFile& f = this->slot(slot);
    places.clear();
    if (f.open_mode != 2 || first < 0 || count < 1 || count > f.record_count - first) return 0;
    const auto length = static_cast<std::size_t>(f.record_length);
    const std::size_t run = static_cast<std::size_t>(count) * length;
    if (buffer.size() < run) return 0;
    const long offset = static_cast<long>(first) * f.record_length;
    const int fd = f.stream->fd();
    bool locked = false;
    if (!LockRun(fd, offset, static_cast<long>(run), lock, locked)) return -1;
    // A run cut short by the end of the file gives `change` its whole records.
    std::size_t got = f.stream->ReadNow(offset, buffer.data(), run) / length * length;
    // A record of another version ends the run before it: it is not changed.
    if (!SameVersion(f, buffer.data(), got / length, first))
        got = static_cast<std::size_t>(f.other_version_record - first) * length;
    int ok = got == run ? 1 : 0;
    const int readable = static_cast<int>(got / length);
    // The names the records hold now, for their index entries.
    const bool indexed = NameIndexKept(f);
    std::vector<unsigned char>& saved = f.name_index_saved;
    if (indexed) {
        saved.resize(static_cast<std::size_t>(readable) * kSavedBytes);
        for (int r = 0; r < readable; ++r)
            SaveNames(buffer.subspan(static_cast<std::size_t>(r) * length, length),
                      saved.data() + static_cast<std::size_t>(r) * kSavedBytes);
    }
    if (got > 0) change(buffer.first(got), places);
    // Neighbours go out with one write; `done` counts the places written.
    std::size_t done = 0;
    NameChanges changes;
    for (std::size_t i = 0; i < places.size();) {
        const int place = places[i];
        if (place < 0 || place >= readable) {
            ok = 0;
            break;
        }
        std::size_t j = i + 1;
        while (j < places.size() && places[j] == places[j - 1] + 1 && places[j] < readable) ++j;
        const std::size_t at = static_cast<std::size_t>(place) * length;
        const std::size_t known = changes.size();
        if (indexed)
            FindNameChanges(saved, buffer, length, std::span(places).subspan(i, j - i), changes);
        if (!f.stream->WriteNow(offset + static_cast<off_t>(at), buffer.data() + at,
                                (j - i) * length)) {
            changes.resize(known);
            ok = 0;
            break;
        }
        done = j;
        i = j;
    }
    places.resize(done);
    if (indexed) WriteNameChanges(f, first, buffer, changes);
    if (locked) SetLock(fd, F_UNLCK, offset, static_cast<long>(run));
    return ok;
}

#ifndef USERBASE_TOOL_BUILD
int RecordFileTable::UpdateRecord(int slot, int logical, std::span<unsigned char> buffer,
                                  const RecordChange& change) {
    const int physical = this->slot(slot).Physical(logical);
    if (physical < 0) return 0;
    std::vector<int> places;
    return UpdateRecordRun(
               slot, physical, 1, buffer,
               [&](std::span<unsigned char> record, std::vector<int>& changed) {
                   if (change(record)) changed.push_back(0);
               },
               places) == 1
               ? 1
               : 0;
}

// Saves an edit without losing what others wrote meanwhile. `base` is the record as it was before
// the edit; if the file still holds it, `edited` goes in whole, else the two sets of changes are
// merged. Returns 1 for a plain write, 2 for a merged one and 0 on failure.
int RecordFileTable::WriteEditedRecord(int slot, int logical, std::span<const unsigned char> base,
                                       std::span<unsigned char> edited) {
    const auto length = static_cast<std::size_t>(this->slot(slot).record_length);
    if (base.size() < length || edited.size() < length) return 0;
    base = base.first(length);
    std::vector<unsigned char> now(length);
    int merged = 0;
    const int written = UpdateRecord(slot, logical, now, [&](std::span<unsigned char> disk) {
        if (std::equal(disk.begin(), disk.end(), base.begin())) {
            std::copy_n(edited.begin(), length, disk.begin());
        } else {
            MergeEditedRecord(base, edited.first(length), disk, disk);
            // The caller's copy takes over the merged record, so that it matches what goes to the
            // file.
            std::copy(disk.begin(), disk.end(), edited.begin());
            merged = 1;
        }
        return 1;
    });
    if (!written) return 0;
    return merged ? 2 : 1;
}
#endif

// Passes the number one past the last record. WriteRecord appends only if Physical gives that same
// number back.
int RecordFileTable::AppendRecord(int slot, std::span<const unsigned char> buffer) {
    // WriteRecord itself restores the count when the appending write fails.
    return WriteRecord(slot, this->slot(slot).record_count, buffer);
}

int RecordFileTable::FlushRecordFile(int slot) {
    RecordFile& f = this->slot(slot);
    // A closed slot has nothing to write, which counts as success.
    if (!f.IsOpen()) return 1;
    return f.stream->Flush();
}

void RecordFileTable::CloseRecordFile(int slot) {
    RecordFile& f = this->slot(slot);
    if (!f.IsOpen()) return;
    f.stream.reset();
    f.big_buffer.reset();
    f.small_buffer.reset();
    f.name_index.reset();
    f.name_index_state = RecordFile::kIndexNotLooked;
    f.open_mode = 0;
    f.buffering = 0;
    f.current_record = -1;
    f.last_operation = kOpNone;
}

// An open file is left alone, and neither that nor a failed removal is reported.
void RecordFileTable::DeleteRecordFile(int slot) {
    const RecordFile& f = this->slot(slot);
    if (f.IsOpen()) return;
    std::remove(ResolveExistingPath(f.Path()).c_str());
}

// The size comes from the slot's record length, so ReadHeader or CreateRecordFile must have set it
// first.
int RecordFileTable::AllocRecordBuffer(int slot, RecordBuffer& out) const {
    try {
        out = RecordBuffer(this->slot(slot).record_length);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

// Hands out the lowest free number: with 0, 1 and 3 marked among five records it gives 2, and with
// all of 0 to 4 marked it gives 5. The number is marked at once, so the next call gives another.
// Returns -1 when the slot is closed or its map is not valid.
int RecordFileTable::AllocLastreadNumber(int slot) {
    RecordFile& f = this->slot(slot);
    if (!f.IsOpen() || !f.lastreadMapValid) return -1;
    int n = 0;
    while (n < f.record_count && f.LastreadMarked(n)) ++n;
    f.MarkLastread(n);
    return n;
}

void RecordFileTable::BuildDefaultRecord(int slot, RecordBuffer& buffer,
                                         const AccessClasses* classes) const {
    const int record_length = this->slot(slot).record_length;
    if (buffer.size() < static_cast<std::size_t>(record_length))
        buffer = RecordBuffer(record_length);
    const std::size_t clear = record_length > 0 ? static_cast<std::size_t>(record_length)
                                                : static_cast<std::size_t>(kUserRecordSize);
    std::fill_n(buffer.bytes().begin(), std::min(clear, buffer.size()), 0);
    UserRecord& user = buffer.user();
    std::memcpy(user.name, "Record created by Tarvo", 24);
    user.help_level = 6;
    user.protocol = 255;
    user.screen_width = 80;
    user.screen_length = 25;
    user.length_code = LengthCodeFor(record_length > 0 ? record_length : kUserRecordSize);
    if (record_length == kRecordLengthV3) {
        // Version 3 keeps the areas at 262 and 326 and the level at 404.
        WriteText(buffer.bytes(), FieldId::kMessageArea, "1");
        WriteText(buffer.bytes(), FieldId::kFileArea, "1");
        static const AccessClasses kDefaults;
        const AccessClasses& in_force = classes != nullptr ? *classes : kDefaults;
        SetUserLevel(buffer.bytes(), in_force.LowestWithEquivalent(0).value_or(0), in_force);
    } else {
        SetField(user.message_area, "1");
        SetField(user.file_area, "1");
    }
    DateStampNow(user.last_call);
    if (!kToolBuild) user.flags2 |= kFlags2ClearScreen;
}

#ifndef USERBASE_TOOL_BUILD
int RecordFileTable::ProbeLocking(const std::string& program_path) {
    locking_enabled = 0;
    BufferedFile self(SharedOpenDescriptor(program_path, "rb"), false);
    if (self.fd() < 0) return 0;
    // A read lock: the program file is open for reading only.
    if (LockWithRetry(self.fd(), F_RDLCK, 0, kProbeLength)) {
        SetLock(self.fd(), F_UNLCK, 0, kProbeLength);
        locking_enabled = 1;
    }
    return locking_enabled;
}
#endif
