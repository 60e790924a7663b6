// The global scan's preview: the mode's rule applied to a copy of each record
// read in physical order, the changed ones kept with their state before.
#include "operations/scan_preview.h"

#include <algorithm>
#include <new>
#include <vector>

std::uint32_t ScanToday() {
    DateStamp now{};
    DateStampNow(now);
    return DayNumberOf(now.date);
}

int PreviewScan(RecordFileTable& files, int slot, const ConfigRecord& config, int mode,
                std::uint32_t today, std::vector<ScanChange>& changes,
                const AccessClasses* classes) {
    changes.clear();
    if (mode < 0 || mode >= kScanModeCount) return 0;
    const ScanRule& rule = kScanRules[static_cast<std::size_t>(mode)];
    const RecordFile& file = files.slot(slot);
    if (rule.apply == nullptr || !file.IsOpen() || file.record_length < rule.min_record_length)
        return 0;
    const ScanPass pass{config, today, nullptr, classes};
    try {
        // A pass block at a time, each record offered to the rule in a
        // record buffer of the full layout (a short record reads as zeros
        // past its end).
        const auto length = static_cast<std::size_t>(file.record_length);
        const int block_records = PassBlockRecords(file.record_length);
        std::vector<unsigned char> block(static_cast<std::size_t>(block_records) * length);
        RecordBuffer record(file.record_length);
        for (int first = 1; first < file.record_count; first += block_records) {
            const int n = std::min(block_records, file.record_count - first);
            // A block that cannot be read whole is read a record at a time,
            // up to the first record that cannot be read.
            const bool whole = files.ReadPhysicalRecords(slot, first, n, block) != 0;
            for (int p = 0; p < n; ++p) {
                if (whole) {
                    std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(p * length), length,
                                record.bytes().begin());
                } else if (!files.ReadPhysicalRecords(slot, first + p, 1, record.bytes())) {
                    return 0;
                }
                ScanChange change{first + p, record.user(), record.user()};
                if (rule.apply(pass, record.bytes())) {
                    change.after = record.user();
                    changes.push_back(change);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return 0;  // the list holds what was found before
    }
    return 1;
}
