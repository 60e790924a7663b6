// The journal of a global scan: the whole run's changes, from the rule run on
// a copy of every record, written and flushed once before the first block's
// writes; a record the scan then changes otherwise gets a line of its own
// before its block is written.
#include "editor/maintenance/scan_journal.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "operations/scan_preview.h"

namespace {

// What the journal calls each mode's run.
constexpr std::array<std::string_view, kScanModeCount> kScanStatements{
    "Global UnDelete", "Global Delete", "Global Credit/Debit", "Global Expiry",
    "Global Key Setting"};
constexpr std::string_view kBatchDelete = "Global Delete (batch run)";
constexpr std::string_view kProgram = "tarvop";

// A changed record as the journal holds it: its name and lastread number as
// read, and the fields the rule changed.
JournalRecord JournalRecordOf(int record, std::span<const unsigned char> before,
                              std::span<const unsigned char> after) {
    UserRecord user{};
    std::memcpy(&user, before.data(), std::min(before.size(), sizeof user));
    return {record, JournalNameOf(before), user.lastread_number,
            DiffRecordFields(before, after.first(before.size()))};
}

}  // namespace

void ScanJournal::Before(std::span<const unsigned char> record) {
    const auto length = static_cast<std::size_t>(state_.files.slot(kUserSlot).record_length);
    before_.assign(record.begin(),
                   record.begin() + static_cast<long>(std::min(length, record.size())));
}

bool ScanJournal::Differs(std::span<const unsigned char> after) const {
    return after.size() < before_.size() ||
           std::memcmp(after.data(), before_.data(), before_.size()) != 0;
}

void ScanJournal::Changed(int record, std::span<const unsigned char> after) {
    // What the whole run's lines already hold needs no line (and no flush)
    // of its own: only a record the board changed since then does.
    const auto it = journaled_.find(record);
    if (it != journaled_.end()) {
        const std::size_t n = std::min(before_.size(), sizeof(UserRecord));
        const auto* before = reinterpret_cast<const unsigned char*>(&it->second.before);
        const auto* then = reinterpret_cast<const unsigned char*>(&it->second.after);
        if (after.size() >= n && std::memcmp(before_.data(), before, n) == 0 &&
            std::memcmp(after.data(), then, n) == 0)
            return;
    }
    pending_.push_back(JournalRecordOf(record, before_, after));
    // Its bytes at the write are what the line says was replaced.
    pending_.back().replaces = it != journaled_.end();
}

void ScanJournal::Finish(bool complete, int written) {
    if (writer_.IsOpen()) writer_.Finish({complete, written, planned()});
}

int ScanJournal::JournalWholeRun(bool only_with_changes) {
    std::vector<ScanChange> changes;
    // A read that fails ends the list there; the scan stops at it too.
    PreviewScan(state_.files, kUserSlot, state_.config.record, mode_, ScanToday(), changes,
                &state_.access_classes);
    const auto length = std::min(
        static_cast<std::size_t>(state_.files.slot(kUserSlot).record_length), sizeof(UserRecord));
    const bool any = std::any_of(changes.begin(), changes.end(), [&](const ScanChange& c) {
        return std::memcmp(&c.before, &c.after, length) != 0;
    });
    if (!any && only_with_changes) return 1;
    const RecordFile& file = state_.files.slot(kUserSlot);
    const std::string_view statement = state_.options.batch_mode && mode_ == kScanMarkDeletions
                                           ? kBatchDelete
                                           : kScanStatements[static_cast<std::size_t>(mode_)];
    std::vector<JournalRecord> records;
    records.reserve(changes.size());
    for (const ScanChange& c : changes) {
        const auto* before = reinterpret_cast<const unsigned char*>(&c.before);
        const auto* after = reinterpret_cast<const unsigned char*>(&c.after);
        // A record the rule would write as it is changes nothing to journal.
        if (std::memcmp(before, after, length) == 0) continue;
        records.push_back(JournalRecordOf(c.record, {before, length}, {after, length}));
        journaled_.emplace(c.record, c);
    }
    return writer_.Open(file.directory, file.Path(), statement, kProgram, records);
}

int ScanJournal::Prepare() {
    return writer_.IsOpen() ? 1 : JournalWholeRun(true);
}

int ScanJournal::Flush() {
    if (pending_.empty()) return 1;
    if (!writer_.IsOpen() && !JournalWholeRun(false)) return 0;
    const int written = writer_.Append(pending_);
    pending_.clear();
    return written;
}
