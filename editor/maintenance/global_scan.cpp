// The global record scan: the pass over the user file with its progress window,
// the order code and buffering switched for the pass and put back, the purge
// log of a batch delete scan.
#include "editor/maintenance/global_scan.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "editor/maintenance/scan_journal.h"
#include "editor/shell/progress.h"
#include "userbase/shared_file.h"

namespace {

constexpr ProgressLayout ProgressFor(const ScanRule& rule) {
    return {{11, 27, 13, 53}, "Writing Record     1", rule.batch_text};
}

// The file's order code and buffering, switched for the pass and put back
// whatever way it ends.
class ScanFileState {
  public:
    ScanFileState(RecordFileTable& files, int slot)
        : files_(files),
          slot_(slot),
          order_code_(files.slot(slot).order_code),
          buffering_(files.slot(slot).buffering) {
        files_.slot(slot_).order_code = 0;  // record numbers are physical
        files_.SetBuffering(slot_, 1);
    }
    ~ScanFileState() {
        files_.slot(slot_).order_code = order_code_;
        files_.SetBuffering(slot_, buffering_);
    }
    ScanFileState(const ScanFileState&) = delete;
    ScanFileState& operator=(const ScanFileState&) = delete;

  private:
    RecordFileTable& files_;
    int slot_;
    int order_code_;
    int buffering_;
};

// Opens the purge log of a batch delete scan for appending (created when
// missing); when it cannot be opened the deletions go unlogged and the exit
// notes say so.
FilePtr OpenPurgeLog(EditorState& state) {
    const std::string& path = state.options.log_path;
    if (path.empty()) return nullptr;
    FilePtr log(std::fopen(path.c_str(), "ab"));
    if (!log) {
        state.exit_notes.push_back("purge log \"" + path +
                                   "\" could not be opened; deletions were not logged");
    }
    return log;
}

}  // namespace

int ScanModeFits(const EditorState& state, int mode) {
    if (mode < 0 || mode >= kScanModeCount) return 0;
    return state.files.slot(kUserSlot).record_length >=
                   kScanRules[static_cast<std::size_t>(mode)].min_record_length
               ? 1
               : 0;
}

int GlobalScan(EditorState& state, int mode, int* changed_count) {
    if (changed_count != nullptr) *changed_count = 0;
    if (mode < 0 || mode >= kScanModeCount) return 0;
    const ScanRule& rule = kScanRules[static_cast<std::size_t>(mode)];
    if (rule.apply == nullptr || !ScanModeFits(state, mode)) return 0;
    RecordFileTable& files = state.files;
    if (!files.slot(kUserSlot).IsOpen()) return 0;

    // Records are taken a buffer's worth at a time and the changed ones of
    // each block written after it: a write makes the stream read the file
    // afresh, so writing in between every read would read each block again
    // for each record changed in it.
    const int record_length = files.slot(kUserSlot).record_length;
    const int block_records = record_length > 0 && kBigBufferSize / record_length > 0
                                  ? kBigBufferSize / record_length
                                  : 1;
    std::vector<RecordBuffer> block;
    try {
        block.assign(static_cast<std::size_t>(block_records), RecordBuffer(record_length));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    ProgressWindow progress(state);
    if (!progress.Open(ProgressFor(rule))) return 0;
    // From here on records may change: the screens re-read the current user.
    state.records_changed = true;

    int completed = 1;
    {
        ScanFileState file_state(files, kUserSlot);
        DateStamp now{};
        DateStampNow(now);
        FilePtr log;
        if (state.options.batch_mode && mode == kScanMarkDeletions) log = OpenPurgeLog(state);
        const ScanPass pass{state.config.record, DayNumberOf(now.date), log.get()};

        const int count = files.slot(kUserSlot).record_count;
        std::vector<int> changed;
        ScanJournal journal(state, mode);
        for (int first = 1; completed && first < count; first += block_records) {
            const int last = std::min(first + block_records, count);
            changed.clear();
            for (int r = first; r < last; ++r) {
                progress.Count(static_cast<unsigned>(r + 1));
                RecordBuffer& record = block[static_cast<std::size_t>(r - first)];
                if (!files.ReadRecord(kUserSlot, r, record)) {
                    completed = 0;  // what changed before the failure is still written
                    break;
                }
                journal.Before(record.bytes());
                if (rule.apply(pass, record.user())) {
                    changed.push_back(r);
                    journal.Changed(r, record.bytes());
                }
            }
            // The journal of the block is on disk before any of its writes.
            if (!journal.Flush()) {
                completed = 0;
                break;
            }
            // Each record the rule changed is read again and changed under
            // its lock, so that no write of the board falls between the read
            // and the write; the board may also have made the change moot.
            for (int r : changed) {
                RecordBuffer& record = block[static_cast<std::size_t>(r - first)];
                int written = 0;
                if (!files.UpdateRecord(kUserSlot, r, record.bytes(),
                                        [&](std::span<unsigned char>) {
                                            written = rule.apply(pass, record.user());
                                            return written;
                                        })) {
                    completed = 0;
                    break;
                }
                if (written && changed_count != nullptr) ++*changed_count;
                if (written && rule.written != nullptr) rule.written(pass, record.user());
            }
        }
    }
    progress.Close();
    return completed;
}
