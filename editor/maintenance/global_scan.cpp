// The global record scan: the pass over the user file with its progress window,
// the order code and buffering switched for the pass and put back, the purge
// log of a batch delete scan; the keyed-user test, the day count and the log line.
#include "editor/maintenance/global_scan.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "editor/shell/progress.h"
#include "userbase/shared_file.h"

namespace {

constexpr ProgressLayout ProgressFor(const ScanRule& rule) {
    return {{11, 27, 13, 53}, "Writing Record     1", rule.batch_text};
}

constexpr std::array<std::string_view, 12> kMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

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

int KeyMaskAllows(std::uint32_t keys, std::span<const std::uint8_t, kKeyCount> mask) {
    for (int i = 0; i < kKeyCount; ++i) {
        if ((keys >> i) & 1u && mask[static_cast<std::size_t>(i)] == 0) return 0;
    }
    return 1;
}

std::uint32_t DayNumber(unsigned year, unsigned month, unsigned day) {
    const auto m =
        static_cast<std::uint16_t>(static_cast<std::uint16_t>(month * 3057u - 3007u) / 100u);
    std::uint32_t n = m + day;
    if (month > 2) {
        const bool leap = year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
        n -= leap ? 1 : 2;
    }
    const std::uint32_t y = year - 1;
    return 365u * y + y / 4 - y / 100 + y / 400 + n;
}

std::uint32_t DayNumberOf(std::uint16_t date) {
    return DayNumber(1980u + date / 512u, (date / 32u) % 16u, date % 32u);
}

std::uint16_t DaysAway(std::uint32_t today, std::uint16_t last_call_date) {
    const std::uint32_t then = DayNumberOf(last_call_date);
    // A last call after today (clocks that differ, a date typed in) would wrap
    // to some 65 000 days and make the user look long gone.
    if (then > today) return 0;
    return static_cast<std::uint16_t>(today - then);
}

void WritePurgeLine(std::FILE* log, const UserRecord& user, std::uint16_t days,
                    const std::tm& now) {
    const std::string name(FieldText(user.name));
    const std::string_view level =
        kAccessTable[static_cast<std::size_t>(AccessSettingRow(user.access_level))].label;
    const int month = now.tm_mon >= 0 && now.tm_mon < 12 ? now.tm_mon : 0;
    std::fprintf(log, "  %2.2d %3.3s %2.2d:%2.2d:%2.2d TRV  Deleting %-25.25s (%.*s %4u days)\r\n",
                 now.tm_mday, kMonthNames[static_cast<std::size_t>(month)].data(), now.tm_hour,
                 now.tm_min, now.tm_sec, name.c_str(), static_cast<int>(level.size()), level.data(),
                 static_cast<unsigned>(days));
}

int ScanModeFits(const EditorState& state, int mode) {
    if (mode < 0 || mode >= kScanModeCount) return 0;
    return state.files.slot(kUserSlot).record_length >=
                   kScanRules[static_cast<std::size_t>(mode)].min_record_length
               ? 1
               : 0;
}

int GlobalScan(EditorState& state, int mode) {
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
                if (rule.apply(pass, record.user())) changed.push_back(r);
            }
            for (int r : changed) {
                const RecordBuffer& record = block[static_cast<std::size_t>(r - first)];
                if (!files.WriteRecord(kUserSlot, r, record)) {
                    completed = 0;
                    break;
                }
                if (rule.written != nullptr) rule.written(pass, record.user());
            }
        }
    }
    progress.Close();
    return completed;
}
