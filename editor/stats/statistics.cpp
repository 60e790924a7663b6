// The statistics pass: one read of the user file in file order that sums the
// totals and the calls per access level (on a version 3 base per row of the
// class equivalents) and offers every user to the four rankings.
#include "editor/stats/statistics.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "editor/shell/exits.h"
#include "editor/shell/progress.h"
#include "operations/scan_rules.h"
#include "userbase/record_layout.h"

namespace {

const ProgressLayout kProgress{{11, 26, 13, 52}, "Scanning Record   00001", "Scanning Records"};

// Where one ranking lies in the record: its ten name slots, its ten values
// and, for the best users, the ten detail entries that move with them.
struct Ranking {
    std::size_t names;
    std::size_t values;
    std::size_t value_width;  // 2 or 4 bytes, compared unsigned
    std::size_t details;      // 0 when the ranking has none
};
constexpr Ranking kCallers{offsetof(StatisticsRecord, caller_names),
                           offsetof(StatisticsRecord, caller_calls), 2, 0};
constexpr Ranking kUploaders{offsetof(StatisticsRecord, uploader_names),
                             offsetof(StatisticsRecord, uploader_values), 4, 0};
constexpr Ranking kDownloaders{offsetof(StatisticsRecord, downloader_names),
                               offsetof(StatisticsRecord, downloader_values), 4, 0};
constexpr Ranking kBestUsers{offsetof(StatisticsRecord, best_names),
                             offsetof(StatisticsRecord, best_index), 2,
                             offsetof(StatisticsRecord, best_details)};

// Moves the entries from `place` on one place down; the tenth falls off.
void MakeRoom(unsigned char* first, std::size_t width, int place) {
    const auto p = static_cast<std::size_t>(place);
    std::memmove(first + (p + 1) * width, first + p * width, (kStatPlaces - 1 - p) * width);
}

// (Moves of a constant size: no call for the test that most users end at.)
inline std::uint32_t ValueAt(const unsigned char* values, std::size_t width, int place) {
    const unsigned char* at = values + static_cast<std::size_t>(place) * width;
    if (width == 2) {
        std::uint16_t held;
        std::memcpy(&held, at, sizeof held);
        return held;
    }
    std::uint32_t held;
    std::memcpy(&held, at, sizeof held);
    return held;
}

void Insert(StatisticsRecord& record, const Ranking& ranking, std::uint32_t value,
            const UserRecord& user, const BestUserDetails* details);

// Gives the user the first place whose value is smaller than `value`, moving
// that place and the ones below it down. An equal value never takes a place,
// so the earlier record keeps it, and 0 never enters.
inline void Offer(StatisticsRecord& record, const Ranking& ranking, std::uint32_t value,
                  const UserRecord& user, const BestUserDetails* details = nullptr) {
    const unsigned char* values = reinterpret_cast<const unsigned char*>(&record) + ranking.values;
    if (ValueAt(values, ranking.value_width, kStatPlaces - 1) >= value) return;  // most stop here
    Insert(record, ranking, value, user, details);
}

void Insert(StatisticsRecord& record, const Ranking& ranking, std::uint32_t value,
            const UserRecord& user, const BestUserDetails* details) {
    auto* bytes = reinterpret_cast<unsigned char*>(&record);
    unsigned char* values = bytes + ranking.values;
    const std::size_t width = ranking.value_width;
    int place = 0;
    while (ValueAt(values, width, place) >= value) ++place;
    const auto p = static_cast<std::size_t>(place);

    MakeRoom(values, width, place);
    std::memcpy(values + p * width, &value, width);

    // The first 25 characters of the name, the rest of the slot zero.
    unsigned char* names = bytes + ranking.names;
    MakeRoom(names, kStatNameSize, place);
    unsigned char* slot = names + p * kStatNameSize;
    const void* end = std::memchr(user.name, '\0', kStatNameSize - 1);
    const std::size_t length =
        end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - user.name)
                       : kStatNameSize - 1;
    std::memcpy(slot, user.name, length);
    std::memset(slot + length, 0, kStatNameSize - length);

    if (ranking.details != 0 && details != nullptr) {
        unsigned char* entries = bytes + ranking.details;
        MakeRoom(entries, sizeof(BestUserDetails), place);
        std::memcpy(entries + p * sizeof(BestUserDetails), details, sizeof(BestUserDetails));
    }
}

inline std::int16_t IndexOf(const UserRecord& record) {
    constexpr std::int32_t kScale = 65535;
    // Copied out first: the record's fields are not aligned for a reference.
    const std::int32_t uploads = record.upload_kb, downloads = record.download_kb;
    const std::int32_t up = std::clamp(uploads, 0, kScale);
    const std::int32_t down = std::clamp(downloads, 0, kScale);
    const std::int32_t calls = record.calls;
    const std::int32_t index = calls * 400 / kScale - down * 100 / kScale + up * 300 / kScale;
    return static_cast<std::int16_t>(index < 0 ? 0 : index);
}

// The setting row of each access level from 0 to 255 (the levels a board
// gives), looked up once per pass instead of once per record. On a version 3
// base the row of a level is that of its class's equivalent, found once for
// each level met.
class LevelRows {
  public:
    LevelRows(const RecordLayout& layout, const AccessClasses& classes)
        : classes_(LevelsAreClasses(layout) ? &classes : nullptr) {
        if (const LayoutField* f = FindField(layout, FieldId::kAccessLevel)) offset_ = f->offset;
        if (classes_ != nullptr) {
            class_rows_.assign(std::size_t{1} << 16, kUnknown);
            return;
        }
        for (int level = 0; level < 256; ++level)
            rows_[static_cast<std::size_t>(level)] =
                static_cast<std::uint8_t>(AccessSettingRow(level));
    }
    // The row of a record (at least kUserRecordSize bytes, or the file's
    // record length when longer).
    int Row(const unsigned char* record) {
        if (classes_ != nullptr) {
            std::uint16_t level;
            std::memcpy(&level, record + offset_, sizeof level);
            std::uint8_t& row = class_rows_[level];
            if (row == kUnknown)
                row = static_cast<std::uint8_t>(AccessSettingRow(classes_->Equivalent(level)));
            return row;
        }
        std::int16_t level;
        std::memcpy(&level, record + offset_, sizeof level);
        return level >= 0 && level < 256 ? rows_[static_cast<std::size_t>(level)]
                                         : AccessSettingRow(level);
    }

  private:
    static constexpr std::uint8_t kUnknown = 0xFF;
    const AccessClasses* classes_;
    std::size_t offset_ = offsetof(UserRecord, access_level);
    std::array<std::uint8_t, 256> rows_{};
    std::vector<std::uint8_t> class_rows_;
};

// The labels of the rows; a version 3 base names a row by its lowest class.
std::array<std::string, kAccessLevelCount> LevelLabels(const RecordLayout& layout,
                                                       const AccessClasses& classes) {
    std::array<std::string, kAccessLevelCount> labels;
    const bool by_class = LevelsAreClasses(layout);
    const auto rows = classes.ClassesByRow();
    for (std::size_t row = 0; row < labels.size(); ++row) {
        labels[row] = kAccessTable[row].label;
        if (!by_class || rows[row].empty()) continue;
        labels[row] = rows[row].front()->name;
        labels[row].resize(kAccessTable[row].label.size(), ' ');
    }
    return labels;
}

void Gather(Statistics& stats, int row, const UserRecord& user) {
    const auto uploads = static_cast<std::uint32_t>(user.upload_kb);
    const auto downloads = static_cast<std::uint32_t>(user.download_kb);
    stats.calls += user.calls;
    stats.uploads += uploads;
    stats.downloads += downloads;
    stats.record.level_calls[row] += user.calls;

    Offer(stats.record, kCallers, user.calls, user);
    Offer(stats.record, kUploaders, uploads, user);
    Offer(stats.record, kDownloaders, downloads, user);
    const BestUserDetails details{user.calls, 0, uploads, downloads};
    Offer(stats.record, kBestUsers, static_cast<std::uint16_t>(IndexOf(user)), user, &details);
}

std::uint32_t Capped(std::uint64_t sum) {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(sum, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

void ClearStatisticsRecord(StatisticsRecord& record) {
    std::memset(&record, 0, sizeof record);
    for (auto* names :
         {record.caller_names, record.uploader_names, record.downloader_names, record.best_names}) {
        for (int place = 0; place < kStatPlaces; ++place)
            std::memcpy(names[place], kBlankEntry.data(), kBlankEntry.size());
    }
}

std::int16_t UserIndex(const UserRecord& record) {
    return IndexOf(record);
}

int BuildStatistics(EditorState& state, StatisticsMemory& memory) {
    if (memory.built) return 1;
    std::unique_ptr<Statistics> stats(new (std::nothrow) Statistics);
    if (!stats) return 0;
    ClearStatisticsRecord(stats->record);
    RecordBuffer buffer;
    if (!state.files.AllocRecordBuffer(kUserSlot, buffer)) return 0;

    ProgressWindow progress(state);
    if (!progress.Open(kProgress)) FatalExit(state, 1);

    // Record numbers are physical for the pass, read through the large buffer.
    RecordFile& file = state.files.slot(kUserSlot);
    const int saved_order = file.order_code;
    const int saved_buffering = file.buffering;
    file.order_code = 0;
    state.files.SetBuffering(kUserSlot, 1);

    // The records come a block at a time, read straight into the block and
    // taken from there; a record shorter than the layout is copied into a
    // buffer of its full size, so that it reads as zeros past its end. A
    // block that cannot be read whole is read record by record, and the pass
    // ends at the record that cannot be read; what was gathered before it stands.
    stats->record_count = file.record_count;
    const auto length = static_cast<std::size_t>(file.record_length);
    const bool short_records = length < static_cast<std::size_t>(kUserRecordSize);
    const int block_records = PassBlockRecords(file.record_length);
    std::vector<unsigned char> block;
    try {
        block.resize(static_cast<std::size_t>(block_records) * length);
    } catch (const std::bad_alloc&) {
        block.clear();
    }
    const RecordLayout& layout = LayoutForLength(file.record_length);
    LevelRows levels(layout, state.access_classes);
    stats->level_labels = LevelLabels(layout, state.access_classes);
    bool readable = true;
    for (int first = 1; readable && first < file.record_count; first += block_records) {
        const int n = std::min(block_records, file.record_count - first);
        const bool whole =
            !block.empty() && state.files.ReadPhysicalRecords(kUserSlot, first, n, block) != 0;
        for (int i = 0; i < n; ++i) {
            const auto reached = static_cast<unsigned>(first + i + 1);
            if (reached % ProgressWindow::kCounterEvery == 0) progress.Count(reached);
            const unsigned char* bytes = buffer.bytes().data();
            if (!whole) {
                if (!state.files.ReadRecord(kUserSlot, first + i, buffer)) {
                    readable = false;
                    break;
                }
            } else if (short_records) {
                std::memcpy(buffer.bytes().data(),
                            block.data() + static_cast<std::size_t>(i) * length, length);
            } else {
                bytes = block.data() + static_cast<std::size_t>(i) * length;
            }
            Gather(*stats, levels.Row(bytes), *reinterpret_cast<const UserRecord*>(bytes));
        }
    }

    file.order_code = saved_order;
    state.files.SetBuffering(kUserSlot, saved_buffering);
    progress.Close();

    stats->record.total_calls = Capped(stats->calls);
    stats->record.total_uploads = Capped(stats->uploads);
    stats->record.total_downloads = Capped(stats->downloads);
    memory.built = std::move(stats);
    return 1;
}

void DiscardStatistics(StatisticsMemory& memory) {
    memory.built.reset();
}
