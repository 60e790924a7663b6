// The record-file layer: a fixed table of slots, each naming one file of
// fixed-length records (USER.BBS and its work files), with its stream, buffer,
// index, sort-key block and lastread bitmap. Every read and write of a user
// record goes through here; the full build locks and flushes every record it writes.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "userbase/access_classes.h"
#include "userbase/buffered_file.h"
#include "userbase/build_config.h"
#include "userbase/shared_file.h"
#include "userbase/user_record.h"

// A record buffer: at least 240 bytes, or the record length when longer, so
// that records of a later board's longer layout round-trip whole.
class RecordBuffer {
  public:
    RecordBuffer() : bytes_(kUserRecordSize, 0) {}
    explicit RecordBuffer(int record_length)
        : bytes_(static_cast<std::size_t>(record_length > kUserRecordSize ? record_length
                                                                          : kUserRecordSize),
                 0) {}

    UserRecord& user() { return *reinterpret_cast<UserRecord*>(bytes_.data()); }
    const UserRecord& user() const { return *reinterpret_cast<const UserRecord*>(bytes_.data()); }
    std::span<unsigned char> bytes() { return bytes_; }
    std::span<const unsigned char> bytes() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }

  private:
    std::vector<unsigned char> bytes_;
};

// Sort-key columns of the sort engine: one optional column per key kind,
// absent until a key scan loads it; entries are indexed by physical record
// number, a fixed number of bytes each (strings with their terminating zero).
struct SortKeyCache {
    std::array<std::unique_ptr<unsigned char[]>, kSortKeyColumns> columns;
    std::array<int, kSortKeyColumns> entry_width{};   // bytes per entry; 0 while absent
    std::array<int, kSortKeyColumns> record_count{};  // records the column was loaded for
    bool Present(int column) const { return entry_width[static_cast<std::size_t>(column)] != 0; }
    const unsigned char* Entry(int column, int record) const {
        const auto c = static_cast<std::size_t>(column);
        return columns[c].get() + static_cast<std::size_t>(record) * entry_width[c];
    }
    void Clear() {
        for (auto& c : columns) c.reset();
        entry_width.fill(0);
        record_count.fill(0);
    }
};

inline constexpr int kBigBufferSize = 16384;
// What a whole-file pass reads with one transfer, straight into a block of
// its own (ReadPhysicalRecords), or changes as one run (UpdateRecordRun):
// fewer, larger reads than the stream's buffer makes, no copy per record.
inline constexpr int kPassBlockBytes = 65536;
// The records of such a block: at least one.
constexpr int PassBlockRecords(int record_length) {
    return record_length > 0 && kPassBlockBytes / record_length > 0
               ? kPassBlockBytes / record_length
               : 1;
}

enum RecordOperation { kOpNone = 0, kOpRead = 1, kOpWrite = 2 };

struct RecordFile {
    std::string directory;  // ends in '/' unless empty
    std::string file_name;
    std::string area_file_name = "AREA.DAT";
    int record_length = 0;
    int record_count = 0;
    int current_record = -1;  // physical number last read or written; -1 at the start
    int open_mode = 0;        // 0 closed, 1 read, 2 update
    int buffering = 0;        // 0 the stream's default buffer, 1 the 16384-byte buffer
    int last_operation = kOpNone;
    std::unique_ptr<char[]> big_buffer;    // declared before the stream: outlives it
    std::unique_ptr<char[]> small_buffer;  // the stream's default 512-byte buffer
    std::unique_ptr<BufferedFile> stream;  // null when closed
    std::vector<std::int16_t> index;       // empty when the slot has no index
    std::unique_ptr<SortKeyCache> sort_keys;
    int order_code = 0;  // 0 no index, 1 file order, n+1 index order n
    int direction = 0;
    std::array<std::uint8_t, kLastreadMapBytes> lastreadInUse{};
    int lastreadMapValid = 0;
    long seek_count = 0;  // seeks made since definition (observed by tests and benchmarks)
    // The board's name index beside the file (see userbase/name_index.h),
    // kept in step with every record written: looked for at the first write
    // after the file is opened, then held open until it is closed.
    bool keep_name_index = false;  // the user file's slot keeps it
    enum NameIndexState { kIndexNotLooked, kIndexNone, kIndexKept };
    NameIndexState name_index_state = kIndexNotLooked;
    UniqueFd name_index;  // -1 while the index is missing (the next write rebuilds it)
    std::string name_index_path;
    std::vector<unsigned char> name_index_saved;  // a run's names before its change
    // The first record found to be of another version than the file's (its
    // length byte names another version; see FirstRecordOfOtherVersion), or
    // -1: set by ReadHeader, which refuses such a file, and by every read,
    // which fails on such a record.
    long other_version_record = -1;

    std::string Path() const { return directory + file_name; }
    bool IsOpen() const { return open_mode != 0; }
    // Physical record number for a logical one (through the index when there
    // is one and an order is in force);
    // -1 when the logical number is outside the index. (Inline: every read
    // of a pass asks.)
    int Physical(int logical) const {
        // Order code 0: no index in force (also while a key scan reads the file).
        if (index.empty() || order_code == 0) return logical;
        if (logical < 0 || logical >= static_cast<int>(index.size())) return -1;
        return index[static_cast<std::size_t>(logical)];
    }
    // Sets the bit of a lastread number; numbers past the bitmap are left out.
    // (Inline: a key scan marks one per record.)
    void MarkLastread(int number) {
        if (number < 0 || static_cast<std::size_t>(number) >= kLastreadMapBytes * 8) return;
        lastreadInUse[static_cast<std::size_t>(number) / 8] |=
            static_cast<std::uint8_t>(1u << (number % 8));
    }
    bool LastreadMarked(int number) const;
};

// The slot of the user file in every program: the one that keeps the
// board's name index unless told otherwise (KeepNameIndex).
inline constexpr int kNameIndexSlot = 0;
// What a program says when a file was refused because its records disagree
// in version (other_version_record is set): "<path>: record N (counting from
// 1) is of another version than the first record; the file is not used".
// Empty when the file was not refused for that.
std::string OtherVersionMessage(const RecordFile& f);

class RecordFileTable {
  public:
    RecordFileTable() = default;
    RecordFileTable(const RecordFileTable&) = delete;
    RecordFileTable& operator=(const RecordFileTable&) = delete;

    RecordFile& slot(int n) { return slots_.at(static_cast<std::size_t>(n)); }
    const RecordFile& slot(int n) const { return slots_.at(static_cast<std::size_t>(n)); }

    // Fills the slot as a closed file. The tool build always makes an index.
    int DefineRecordFile(int slot, std::string_view directory, std::string_view file_name,
                         bool with_index = true);
    // Whether the slot keeps the board's name index beside its file (where
    // the base has one); DefineRecordFile turns it on for kNameIndexSlot only.
    void KeepNameIndex(int slot, bool on);
    int CreateRecordFile(int slot, int buffering, int record_length);
    int OpenRecordFile(int slot, int mode, int buffering);
#ifndef USERBASE_TOOL_BUILD
    // 1 when the file exists and allows the access (0 existence, 2 write, 4 read).
    int RecordFileExists(int slot, int access_mode) const;
#endif
    void SetBuffering(int slot, int on);
    // Takes the record length from the first record and the count from the
    // file length. 0 when the file cannot be read, or when a record it looks
    // at is of another version than the first (other_version_record then
    // names the first such record). kCheckEnds looks at the last record only;
    // the records between are looked at as they are read: ReadRecord,
    // ReadRecordNow, ReadPhysicalRecords, ViewPhysicalRecords and
    // UpdateRecordRun fail on a record of another version (a run changes
    // none from there on), naming it in other_version_record, so that no
    // program changes a file whose records disagree in version.
    // kCheckEveryRecord looks at every record's length byte now, with one
    // pass of block reads round the stream: for a program that would
    // otherwise have done part of its work when it meets such a record.
    enum VersionCheck { kCheckEnds, kCheckEveryRecord };
    int ReadHeader(int slot, VersionCheck check = kCheckEnds);
    int ReadRecord(int slot, int logical, std::span<unsigned char> buffer);
    int ReadRecord(int slot, int logical, RecordBuffer& buffer) {
        return ReadRecord(slot, logical, buffer.bytes());
    }
    // Reads `count` consecutive records by physical number, from `first` on,
    // whatever the index, in one transfer (a whole-file pass in file order).
    // Fails, like ReadRecord, when one of them is outside the file or cannot
    // be read whole.
    int ReadPhysicalRecords(int slot, int first, int count, std::span<unsigned char> buffer);
    // The records from physical number `first` on, whatever the index, seen
    // in the slot's buffer without a copy: at least one whole record and at
    // most `max_count`, as many as the buffer holds from there (it is read
    // afresh when it holds none). The stream then stands after them, so that
    // the next call for the records that follow goes on without a seek. Empty
    // when `first` is outside the file, or its record cannot be read whole or
    // is longer than the buffer, or a record of the view is of another version
    // (noted in other_version_record). The view lasts until the next call on
    // the slot.
    std::span<const unsigned char> ViewPhysicalRecords(int slot, int first, int max_count);
    // Reads a record as the file holds it now, with one read of just its
    // bytes: nothing read ahead earlier is used (for a read under a lock
    // taken after the stream read ahead). 1, or 0 when it cannot be read.
    int ReadRecordNow(int slot, int logical, std::span<unsigned char> buffer);
    int ReadRecordNow(int slot, int logical, RecordBuffer& buffer) {
        return ReadRecordNow(slot, logical, buffer.bytes());
    }
    int WriteRecord(int slot, int logical, std::span<const unsigned char> buffer);
    int WriteRecord(int slot, int logical, const RecordBuffer& buffer) {
        return WriteRecord(slot, logical, buffer.bytes());
    }
    int AppendRecord(int slot, std::span<const unsigned char> buffer);
    // Changes a run of records under one lock: `count` consecutive records
    // from physical number `first` on, whatever the index. The bytes of the
    // whole run are locked, the run is read into `buffer` as the file holds
    // it now, with one read, and given to `change` (the records one after
    // another, record_length bytes each), which changes records in place and
    // puts the places in the run of those it changed into `places`, in
    // ascending order. Those records are written straight to the file
    // (neighbours with one write; what the stream read ahead takes the new
    // bytes) and the lock is released: no write of the board falls between
    // the read and the writes, and the lock is held for just these. On
    // return `places` holds the places of the records written.
    // The lock: in the full build only when locking is on, taken with the
    // retry rule of WriteRecord; in the tool build waited for, and the run
    // is changed without one where the file system has no locks. With
    // kRunLockOnce one attempt is made, for a caller that would rather take
    // another way than wait (the records one at a time under their own locks).
    // 1 when the run was read and every record listed written; -1 when the
    // lock was not had (nothing is read or written); 0 when the run was cut
    // short by the end of the file or an error (`change` is given the whole
    // records read) or a write failed (the records before it are written).
    enum RunLock { kRunLockRetry, kRunLockOnce };
    using RunChange = std::function<void(std::span<unsigned char> run, std::vector<int>& places)>;
    int UpdateRecordRun(int slot, int first, int count, std::span<unsigned char> buffer,
                        const RunChange& change, std::vector<int>& places,
                        RunLock lock = kRunLockRetry);
#ifndef USERBASE_TOOL_BUILD
    // Reads a record as it is in the file now and writes it back changed, with
    // the record's bytes locked across both (when locking is on), so that no
    // write of the board can fall between them. `change` receives the record
    // read and returns 1 to have it written, 0 to leave it. Returns 1 when the
    // record was read (and written, if asked), 0 when it could not be locked,
    // read or written.
    using RecordChange = std::function<int(std::span<unsigned char>)>;
    int UpdateRecord(int slot, int logical, std::span<unsigned char> buffer,
                     const RecordChange& change);
    // Writes a record edited from a copy read earlier (`base`): when the file
    // still holds `base`, `edited` is written; otherwise the fields changed by
    // the edit are merged into the record as it is now and that is written,
    // and `edited` receives it. Returns 1 written as edited, 2 written merged,
    // 0 not written.
    int WriteEditedRecord(int slot, int logical, std::span<const unsigned char> base,
                          std::span<unsigned char> edited);
#endif
    int AppendRecord(int slot, const RecordBuffer& buffer) {
        return AppendRecord(slot, buffer.bytes());
    }
    // Writes what the stream holds back (the tool build gathers writes);
    // 1 when every write since the last flush reached the file.
    int FlushRecordFile(int slot);
    // Closes the stream; what it holds is written first.
    void CloseRecordFile(int slot);
    void DeleteRecordFile(int slot);
    int AllocRecordBuffer(int slot, RecordBuffer& out) const;
    int AllocLastreadNumber(int slot);
    // The record written for a new user (lastread number left 0 for the caller).
    // On a 460-byte file: length byte 23, the areas at 262 and 326, and the
    // level of the lowest class whose version 2 equivalent is Disgrace (the
    // level of a version 2 default record) with that equivalent at 140; the
    // board's default classes unless `classes` is given.
    void BuildDefaultRecord(int slot, RecordBuffer& buffer,
                            const AccessClasses* classes = nullptr) const;

#ifndef USERBASE_TOOL_BUILD
    // Start-up probe: locks and unlocks the first 500 bytes of the program's own
    // file; sets and returns locking_enabled.
    int ProbeLocking(const std::string& program_path);
    int locking_enabled = 0;
#endif
    // Wait between attempts to lock a record (ten attempts in all).
    std::chrono::milliseconds lock_retry_delay{1000};

  private:
    // Seeks unless the stream already stands at the record for this kind of
    // transfer; records the position state. 0 when the seek fails.
    int Position(RecordFile& f, int physical, RecordOperation kind) {
        if (f.current_record + 1 != physical || f.last_operation != kind) {
            if (!f.stream->Seek(static_cast<off_t>(physical) * f.record_length)) {
                f.last_operation = kOpNone;
                return 0;
            }
            ++f.seek_count;
            f.last_operation = kind;
        }
        f.current_record = physical;
        return 1;
    }
    // Takes the write lock on a run's bytes as UpdateRecordRun says; 1 when
    // the run may be changed, with `locked` set when a lock was taken.
    int LockRun(int fd, long offset, long length, RunLock attempts, bool& locked) const;
    // Takes a lock on a byte range with the retry rule (ten attempts, one
    // delay apart); 1 when it was had.
    int LockWithRetry(int fd, short lock_type, long offset, long length) const;

    std::array<RecordFile, kSlotCount> slots_;
};
