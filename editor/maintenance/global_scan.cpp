// The global record scan: the pass over the user file with its progress window,
// the order code and buffering switched for the pass and put back, the purge
// log of a batch delete scan.
#include "editor/maintenance/global_scan.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "editor/maintenance/scan_band.h"
#include "editor/maintenance/scan_journal.h"
#include "editor/maintenance/user_backup.h"
#include "editor/shell/dialogs.h"
#include "editor/shell/exits.h"
#include "editor/shell/progress.h"
#include "operations/run_guard.h"
#include "userbase/record_layout.h"
#include "userbase/shared_file.h"

namespace {

// What the pass says when another run holds the base or a signal stops it.
constexpr std::string_view kProgram = "tarvop";
constexpr std::string_view kBusyText = "User base in use by ";
constexpr std::string_view kStoppedText = "Stopped by ";
constexpr std::string_view kUndoLabel = "Undo: ";
constexpr std::string_view kUndoCommand = "tarvoq --undo ";
constexpr std::string_view kUndoTail = " --apply";
constexpr int kBusyExitCode = 4;
constexpr std::string_view kScanStep = "delete scan";
constexpr std::string_view kNotStarted = ": scan not started, nothing written";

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

namespace {

// "Stopped by SIGTERM: 12 of 40 users written".
std::string StoppedWrittenText(const ScanOutcome& outcome) {
    return StoppedByText(outcome.stop_signal) + ": " + std::to_string(outcome.changed) + " of " +
           std::to_string(outcome.planned) + " users written";
}

}  // namespace

std::string StoppedByText(int signal) {
    return std::string(kStoppedText) + StopSignalName(signal);
}

void SayEditorStopped(EditorState& state, int signal, std::string_view what) {
    const std::string text = StoppedByText(signal) + std::string(what);
    if (state.options.batch_mode || signal != SIGINT) {
        state.exit_notes.push_back(text);
        FatalExit(state, kStoppedExitStatus);
    }
    ErrorBox(state, text);
}

int TakeEditorRunLock(EditorState& state, RunLock& lock, std::string_view step,
                      std::string* holder) {
    const RecordFile& user = state.files.slot(kUserSlot);
    if (lock.Take(user.directory, user.Path(), kProgram,
                  std::chrono::seconds(kRunLockWaitSeconds)) != RunLock::kBusy)
        return 1;
    const std::string text = std::string(kBusyText) + RunLockHolderText(lock.holder());
    if (holder != nullptr) *holder = RunLockHolderText(lock.holder());
    if (state.options.batch_mode) {
        state.exit_notes.push_back(text + "; " + std::string(step) + " not run");
        FatalExit(state, kBusyExitCode);
    }
    ErrorBox(state, text);
    return 0;
}

std::string ScanStoppedText(const ScanOutcome& outcome) {
    std::string text = StoppedWrittenText(outcome);
    if (!outcome.run_id.empty())
        text += "; " + std::string(kUndoCommand) + outcome.run_id + std::string(kUndoTail) +
                " puts them back";
    return text;
}

namespace {

// Says how a pass that a signal stopped ended: in a batch run as the exit
// notes and the end of the run (code 7); interactively in messages, after
// which SIGTERM and SIGHUP end the editor too.
void SayScanOutcome(EditorState& state, const ScanOutcome& outcome) {
    if (outcome.stop_signal == 0) return;
    if (state.options.batch_mode || outcome.stop_signal != SIGINT) {
        state.exit_notes.push_back(ScanStoppedText(outcome));
        FatalExit(state, kStoppedExitStatus);
    }
    ErrorBox(state, StoppedWrittenText(outcome));
    if (!outcome.run_id.empty())
        ErrorBox(state, std::string(kUndoLabel) + std::string(kUndoCommand) + outcome.run_id +
                            std::string(kUndoTail));
}

}  // namespace

int GlobalScan(EditorState& state, int mode, int* changed_count, ScanOutcome* outcome_out,
               ScanBackup backup) {
    ScanOutcome outcome;
    const auto done = [&](int result) {
        if (changed_count != nullptr) *changed_count = outcome.changed;
        if (outcome_out != nullptr) *outcome_out = outcome;
        return result;
    };
    if (mode < 0 || mode >= kScanModeCount) return done(0);
    const ScanRule& rule = kScanRules[static_cast<std::size_t>(mode)];
    if (rule.apply == nullptr || !ScanModeFits(state, mode)) return done(0);
    RecordFileTable& files = state.files;
    if (!files.slot(kUserSlot).IsOpen()) return done(0);
    // One applied run at a time writes the base; a directory the lock file
    // cannot be made in takes no journal either, and the pass says so then.
    RunLock lock;
    if (!TakeEditorRunLock(state, lock, kScanStep, &outcome.holder)) {
        outcome.busy = true;
        return done(0);
    }
    // From the lock to the journal's last line a stop signal only ends the
    // pass between blocks; one that came before (in a batch run, during its
    // sort) stops it with nothing written, not even the backup.
    std::optional<StopSignals> signals(std::in_place);
    if (StopRequested()) {
        outcome.stop_signal = StopSignal();
        done(0);
        signals.reset();
        lock.Release();
        SayEditorStopped(state, outcome.stop_signal, kNotStarted);
        return 0;
    }
    // The copy is taken under the lock: no other run writes while it is read.
    const bool back_up = backup == ScanBackup::kAlways || (backup == ScanBackup::kWhenChanging &&
                                                           ScanPreviewCount(state, mode) != 0);
    if (back_up && !BackUpUserFile(state)) {
        outcome.no_backup = true;
        return done(0);
    }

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
    std::vector<char> differs;  // by place in the block: the rule changed its bytes
    try {
        block.resize(static_cast<std::size_t>(block_records) * length);
        differs.resize(static_cast<std::size_t>(block_records));
    } catch (const std::bad_alloc&) {
        return done(0);
    }
    ProgressWindow progress(state);
    if (!progress.Open(ProgressFor(rule))) return done(0);
    // From here on records may change: the screens re-read the current user.
    state.records_changed = true;

    int completed = 1;
    {
        ScanFileState file_state(files, kUserSlot);
        DateStamp now{};
        DateStampNow(now);
        FilePtr log;
        if (state.options.batch_mode && mode == kScanMarkDeletions) log = OpenPurgeLog(state);
        const ScanPass pass{state.config.record, DayNumberOf(now.date), log.get(),
                            &state.access_classes};

        const int count = files.slot(kUserSlot).record_count;
        std::vector<int> changed;
        // The run the scan is about to make is journaled before the first
        // lock is taken; a block then needs a line of its own only for a
        // record the board changed since.
        ScanJournal journal(state, mode);
        if (!journal.Prepare()) completed = 0;
        lock.SetRun(journal.run_id());
        outcome.planned = journal.planned();
        auto widen = [&](const unsigned char* bytes) {
            std::memcpy(whole.bytes().data(), bytes, length);
            std::memset(whole.bytes().data() + length, 0, whole.size() - length);
        };
        // A record the rule rewrites as it was may be written, but is not
        // counted, journaled or logged.
        auto apply = [&](int record, unsigned char* bytes, int place) {
            journal.Before({bytes, length});
            int change = 0;
            if (!short_records) {
                change = rule.apply(pass, {bytes, length});
            } else {
                widen(bytes);
                change = rule.apply(pass, whole.bytes());
                if (change) std::memcpy(bytes, whole.bytes().data(), length);
            }
            const bool changed_bytes = change && journal.Differs({bytes, length});
            differs[static_cast<std::size_t>(place)] = changed_bytes ? 1 : 0;
            if (changed_bytes) journal.Changed(record, {bytes, length});
            return change;
        };
        // The run's records, each offered to the rule; the places of those
        // it changed go into `places`.
        auto apply_run = [&](int first, std::span<unsigned char> run, std::vector<int>& places) {
            const auto records = static_cast<int>(run.size() / length);
            for (int p = 0; p < records; ++p) {
                const auto reached = static_cast<unsigned>(first + p + 1);
                if (reached % ProgressWindow::kCounterEvery == 0) progress.Count(reached);
                if (apply(first + p, run.data() + static_cast<std::size_t>(p) * length, p))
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
        // A stop signal ends the pass after the block being written.
        bool stopped = false;
        for (int first = 1; completed && first < count; first += block_records) {
            if (StopRequested()) {
                stopped = true;
                break;
            }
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
                    if (StopRequested()) {
                        stopped = true;
                        break;
                    }
                    const std::span<unsigned char> bytes =
                        std::span(block).subspan(static_cast<std::size_t>(p) * length, length);
                    if (files.UpdateRecordRun(
                            kUserSlot, first + p, 1, bytes,
                            [&](std::span<unsigned char> record, std::vector<int>& places) {
                                if (apply(first + p, record.data(), p)) places.push_back(0);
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
            std::erase_if(changed, [&](int p) { return !differs[static_cast<std::size_t>(p)]; });
            outcome.changed += static_cast<int>(changed.size());
            if (rule.written == nullptr) continue;
            for (int p : changed) {
                std::span<const unsigned char> bytes(
                    block.data() + static_cast<std::size_t>(p) * length, length);
                if (short_records) {
                    widen(bytes.data());
                    bytes = whole.bytes();
                }
                rule.written(pass, bytes);
            }
        }
        if (stopped) {
            outcome.stop_signal = StopSignal();
            completed = 0;
        }
        outcome.run_id = journal.run_id();
        journal.Finish(completed != 0, outcome.changed);
    }
    signals.reset();
    lock.Release();
    progress.Close();
    done(completed);
    SayScanOutcome(state, outcome);
    return completed;
}
