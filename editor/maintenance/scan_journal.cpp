// The journal of a global scan: each changed record's fields noted as the
// scan reads it, and written ahead of the block's writes.
#include "editor/maintenance/scan_journal.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "console/cp437.h"

namespace {

// What the journal calls each mode's run.
constexpr std::array<std::string_view, kScanModeCount> kScanStatements{
    "Global UnDelete", "Global Delete", "Global Credit/Debit", "Global Expiry",
    "Global Key Setting"};
constexpr std::string_view kBatchDelete = "Global Delete (batch run)";
constexpr std::string_view kProgram = "tarvop";

}  // namespace

void ScanJournal::Before(std::span<const unsigned char> record) {
    const auto length = static_cast<std::size_t>(state_.files.slot(kUserSlot).record_length);
    before_.assign(record.begin(),
                   record.begin() + static_cast<long>(std::min(length, record.size())));
}

void ScanJournal::Changed(int record, std::span<const unsigned char> after) {
    UserRecord user{};  // the name and lastread number of the record as read
    std::memcpy(&user, before_.data(), std::min(before_.size(), sizeof user));
    const std::string_view name(user.name, strnlen(user.name, sizeof user.name));
    pending_.push_back({record, console::Cp437ToUtf8(name), user.lastread_number,
                        DiffRecordFields(before_, after.first(before_.size()))});
}

int ScanJournal::Flush() {
    if (pending_.empty()) return 1;
    if (!writer_.IsOpen()) {
        const RecordFile& file = state_.files.slot(kUserSlot);
        const std::string_view statement = state_.options.batch_mode && mode_ == kScanMarkDeletions
                                               ? kBatchDelete
                                               : kScanStatements[static_cast<std::size_t>(mode_)];
        if (!writer_.Open(file.directory, file.Path(), statement, kProgram)) return 0;
    }
    const int written = writer_.Append(pending_);
    pending_.clear();
    return written;
}
