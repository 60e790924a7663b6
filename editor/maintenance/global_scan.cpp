// The global record scan: the pass over the user file with its progress window,
// the order code and buffering switched for the pass and put back, the purge
// log of a batch delete scan.
#include "editor/maintenance/global_scan.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "editor/maintenance/scan_journal.h"
#include "editor/shell/progress.h"
#include "userbase/record_layout.h"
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

    // Records are taken a run of a pass block at a time, under the
    // board's lock on the run: the run is read as the file holds it now, the
    // rule changes its records in place and the changed ones are written
    // before the lock is let go, so that no write of the board falls between
    // a record's read and its write, and the lock is held for one read, the
    // rule and the writes. Records shorter than the layout are changed in a
    // copy of its full size (the rest reads as zero).
    const int record_length = files.slot(kUserSlot).record_length;
    const int block_records = PassBlockRecords(record_length);
    const auto length = static_cast<std::size_t>(record_length);
    const bool short_records = record_length < kUserRecordSize;
    std::vector<unsigned char> block;
    RecordBuffer whole;
    try {
        block.resize(static_cast<std::size_t>(block_records) * length);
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
        const bool classed =
            FindField(LayoutForLength(record_length), FieldId::kLevelEquivalent) != nullptr;
        const ScanPass pass{state.config.record, DayNumberOf(now.date), log.get(),
                            classed ? &state.access_classes : nullptr};

        const int count = files.slot(kUserSlot).record_count;
        std::vector<int> changed;
        // The run the scan is about to make is journaled before the first
        // lock is taken; a block then needs a line of its own only for a
        // record the board changed since.
        ScanJournal journal(state, mode);
        if (!journal.Prepare()) completed = 0;
        auto widen = [&](const unsigned char* bytes) {
            std::memcpy(whole.bytes().data(), bytes, length);
            std::memset(whole.bytes().data() + length, 0, whole.size() - length);
        };
        auto apply = [&](int record, unsigned char* bytes) {
            journal.Before({bytes, length});
            int change = 0;
            if (!short_records) {
                change = rule.apply(pass, *reinterpret_cast<UserRecord*>(bytes));
            } else {
                widen(bytes);
                change = rule.apply(pass, whole.user());
                if (change) std::memcpy(bytes, whole.bytes().data(), length);
            }
            if (change) journal.Changed(record, {bytes, length});
            return change;
        };
        // The run's records, each offered to the rule; the places of those
        // it changed go into `places`.
        auto apply_run = [&](int first, std::span<unsigned char> run, std::vector<int>& places) {
            const auto records = static_cast<int>(run.size() / length);
            for (int p = 0; p < records; ++p) {
                const auto reached = static_cast<unsigned>(first + p + 1);
                if (reached % ProgressWindow::kCounterEvery == 0) progress.Count(reached);
                if (apply(first + p, run.data() + static_cast<std::size_t>(p) * length))
                    places.push_back(p);
            }
        };
        // Under a lock, the records about to be written are journaled first;
        // when that fails, none of them is written and the scan stops.
        auto journaled = [&](std::vector<int>& places) {
            if (journal.Flush()) return true;
            places.clear();
            completed = 0;
            return false;
        };
        for (int first = 1; completed && first < count; first += block_records) {
            const int n = std::min(block_records, count - first);
            const int result = files.UpdateRecordRun(
                kUserSlot, first, n, block,
                [&](std::span<unsigned char> run, std::vector<int>& places) {
                    apply_run(first, run, places);
                    journaled(places);
                },
                changed, RecordFileTable::kRunLockOnce);
            if (result < 0) {
                // The board holds a record of the run: the run is read as
                // it is, and each record the rule changes is read again and
                // changed under its own lock, waited for with the retry rule.
                std::vector<int> candidates;
                if (!files.ReadPhysicalRecords(kUserSlot, first, n, block)) {
                    completed = 0;
                    break;
                }
                apply_run(first, block, candidates);
                journal.DropPending();
                std::vector<int> one;
                for (int p : candidates) {
                    const std::span<unsigned char> bytes =
                        std::span(block).subspan(static_cast<std::size_t>(p) * length, length);
                    if (files.UpdateRecordRun(
                            kUserSlot, first + p, 1, bytes,
                            [&](std::span<unsigned char> record, std::vector<int>& places) {
                                if (apply(first + p, record.data())) places.push_back(0);
                                journaled(places);
                            },
                            one) != 1) {
                        completed = 0;
                        break;
                    }
                    if (!one.empty()) changed.push_back(p);
                    if (!completed) break;
                }
            } else if (result == 0) {
                completed = 0;  // what was written before the failure stays written
            }
            if (changed_count != nullptr) *changed_count += static_cast<int>(changed.size());
            if (rule.written == nullptr) continue;
            for (int p : changed) {
                const unsigned char* bytes = block.data() + static_cast<std::size_t>(p) * length;
                if (short_records) {
                    widen(bytes);
                    bytes = whole.bytes().data();
                }
                rule.written(pass, *reinterpret_cast<const UserRecord*>(bytes));
            }
        }
    }
    progress.Close();
    return completed;
}
