// The global scan's preview: the mode's rule applied to a copy of each record
// read in physical order, the changed ones kept with their state before.
#include "operations/scan_preview.h"

#include <new>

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
        RecordBuffer record(file.record_length);
        for (int r = 1; r < file.record_count; ++r) {
            if (!files.ReadPhysicalRecords(slot, r, 1, record.bytes())) return 0;
            ScanChange change{r, record.user(), record.user()};
            if (rule.apply(pass, record.bytes())) {
                change.after = record.user();
                changes.push_back(change);
            }
        }
    } catch (const std::bad_alloc&) {
        return 0;  // the list holds what was found before
    }
    return 1;
}
