// The statistics pass: one read of the user file in file order that sums the
// totals and the calls per access level and offers every user to the four
// rankings.
#include "editor/stats/statistics.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "editor/shell/exits.h"
#include "editor/shell/progress.h"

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

std::uint32_t ValueAt(const unsigned char* values, std::size_t width, int place) {
    std::uint32_t held = 0;  // little-endian: the low bytes of a 32-bit word
    std::memcpy(&held, values + static_cast<std::size_t>(place) * width, width);
    return held;
}

// Gives the user the first place whose value is smaller than `value`, moving
// that place and the ones below it down. An equal value never takes a place,
// so the earlier record keeps it, and 0 never enters.
void Offer(StatisticsRecord& record, const Ranking& ranking, std::uint32_t value,
           const UserRecord& user, const BestUserDetails* details = nullptr) {
    auto* bytes = reinterpret_cast<unsigned char*>(&record);
    unsigned char* values = bytes + ranking.values;
    const std::size_t width = ranking.value_width;
    if (ValueAt(values, width, kStatPlaces - 1) >= value) return;  // most users stop here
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

void Gather(Statistics& stats, const UserRecord& user) {
    const auto uploads = static_cast<std::uint32_t>(user.upload_kb);
    const auto downloads = static_cast<std::uint32_t>(user.download_kb);
    stats.calls += user.calls;
    stats.uploads += uploads;
    stats.downloads += downloads;
    stats.record.level_calls[AccessSettingRow(user.access_level)] += user.calls;

    Offer(stats.record, kCallers, user.calls, user);
    Offer(stats.record, kUploaders, uploads, user);
    Offer(stats.record, kDownloaders, downloads, user);
    const BestUserDetails details{user.calls, 0, uploads, downloads};
    Offer(stats.record, kBestUsers, static_cast<std::uint16_t>(UserIndex(user)), user, &details);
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
    constexpr std::int32_t kScale = 65535;
    // Copied out first: the record's fields are not aligned for a reference.
    const std::int32_t uploads = record.upload_kb, downloads = record.download_kb;
    const std::int32_t up = std::clamp(uploads, 0, kScale);
    const std::int32_t down = std::clamp(downloads, 0, kScale);
    const std::int32_t calls = record.calls;
    const std::int32_t index = calls * 400 / kScale - down * 100 / kScale + up * 300 / kScale;
    return static_cast<std::int16_t>(index < 0 ? 0 : index);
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

    // The records are seen a buffer's worth at a time in the stream's
    // buffer; a record shorter than the layout is copied into a buffer of
    // its full size, so that it reads as zeros past its end. A block that
    // cannot be seen is read record by record, and the pass ends at the
    // record that cannot be read; what was gathered before it stands.
    stats->record_count = file.record_count;
    const auto length = static_cast<std::size_t>(file.record_length);
    const bool short_records = length < static_cast<std::size_t>(kUserRecordSize);
    for (int next = 1; next < file.record_count;) {
        const std::span<const unsigned char> view =
            state.files.ViewPhysicalRecords(kUserSlot, next, file.record_count - next);
        if (view.empty()) {
            progress.Count(static_cast<unsigned>(next + 1));
            if (!state.files.ReadRecord(kUserSlot, next, buffer)) break;
            Gather(*stats, buffer.user());
            ++next;
            continue;
        }
        for (std::size_t at = 0; at < view.size(); at += length) {
            progress.Count(static_cast<unsigned>(++next));
            const unsigned char* bytes = view.data() + at;
            if (short_records) {
                std::memcpy(buffer.bytes().data(), bytes, length);
                bytes = buffer.bytes().data();
            }
            Gather(*stats, *reinterpret_cast<const UserRecord*>(bytes));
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
