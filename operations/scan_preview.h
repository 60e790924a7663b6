// What a global scan would change, without writing: the rule of one mode run
// on a copy of each record of the user file as the editor's scan runs it,
// listing each record it changed with the record before and after.
#pragma once

#include <cstdint>
#include <vector>

#include "operations/config_record.h"
#include "operations/scan_rules.h"
#include "userbase/record_file.h"

// A record the scan would change: its physical number and its fields before
// and after the rule (the first 240 bytes; longer records keep the rest).
struct ScanChange {
    int record;
    UserRecord before;
    UserRecord after;
};

// DayNumber of today's local date, the day a scan run now counts from.
std::uint32_t ScanToday();

// Runs the rule of `mode` (kScanRules) with the settings of `config` and a
// pass of `today` without purge log on a copy of each record of the file in
// `slot`, from record 1 to the last one its record count holds, in physical
// order whatever the index, and lists the records it changed. Nothing is
// written and the rule's after-write step is not called. 1 when every record
// was read; 0 when the mode is not one of the scan's or its rule needs longer
// records than the file's (nothing listed), or at the first record that
// cannot be read (the changes before it listed: the scan stops there too),
// or when memory runs out (the changes found before it listed).
// `classes` are the base's access classes (null: the board's defaults).
int PreviewScan(RecordFileTable& files, int slot, const ConfigRecord& config, int mode,
                std::uint32_t today, std::vector<ScanChange>& changes,
                const AccessClasses* classes = nullptr);
