// The key scan over the user file (key columns and the lastread map), the
// release and reset of the index, and the Shell and insertion sorts.
#include "editor/index/sort_engine.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <vector>

#include "editor/shell/progress.h"
#include "userbase/record_layout.h"

namespace {

constexpr ProgressLayout kScanLayout{
    {11, 26, 13, 52}, "Scanning Record       1", "  Sort Scan - Reading Record"};

// Where each column's entry comes from in the record: offset of the field
// and a copy that fills the whole entry (a string is cut to one byte less
// than its entry and given its terminating zero), so that a column needs no
// clearing first. Copies of a fixed length are a few moves. The offset of a
// field whose place depends on the version (the access level) is taken from
// the file's layout when the scan starts.
using KeyCopy = void (*)(unsigned char* to, const unsigned char* from);
template <std::size_t N, std::size_t Zeros = 0>
void CopyBytes(unsigned char* to, const unsigned char* from) {
    std::memcpy(to, from, N);
    if constexpr (Zeros != 0) std::memset(to + N, 0, Zeros);
}
// A password entry starts with its kind, so that the comparison can put every
// digest (which has no text to compare) after every text password.
constexpr unsigned char kTextPassword = 1, kDigestPassword = 2;
void CopyTextPassword(unsigned char* to, const unsigned char* from) {
    to[0] = kTextPassword;
    CopyBytes<15, 1>(to + 1, from);
}
struct KeySource {
    std::size_t offset;
    KeyCopy copy;
    FieldId field = FieldId::kReserved;  // when set, the offset comes from the file's layout
};
constexpr KeySource kKeySources[kKeyColumnCount] = {
    {offsetof(UserRecord, name), CopyBytes<35, 1>},
    {offsetof(UserRecord, city), CopyBytes<35, 1>},
    {offsetof(UserRecord, password), CopyTextPassword},
    {offsetof(UserRecord, phone), CopyBytes<14, 1>},
    {offsetof(UserRecord, last_call), CopyBytes<4>},
    {offsetof(UserRecord, access_level), CopyBytes<2>, FieldId::kAccessLevel},
    {offsetof(UserRecord, calls), CopyBytes<2>},
    {offsetof(UserRecord, download_kb), CopyBytes<4>},
    {offsetof(UserRecord, upload_kb), CopyBytes<4>},
    {offsetof(UserRecord, lastread_number), CopyBytes<2>},
};

SortKeyCache& Keys(RecordFile& file) {
    if (!file.sort_keys) file.sort_keys = std::make_unique<SortKeyCache>();
    return *file.sort_keys;
}

// Allocates a column for the file's record count, to be filled whole by
// the scan; false when there is no memory for it.
bool AllocateColumn(SortKeyCache& keys, int column, int count) {
    const auto c = static_cast<std::size_t>(column);
    const int width = kKeyEntryWidth[c];
    try {
        keys.columns[c] = std::make_unique_for_overwrite<unsigned char[]>(
            static_cast<std::size_t>(count) * static_cast<std::size_t>(width));
    } catch (const std::bad_alloc&) {
        keys.columns[c].reset();
        return false;
    }
    keys.entry_width[c] = width;
    keys.record_count[c] = count;
    return true;
}

void ReleaseColumn(SortKeyCache& keys, int column) {
    const auto c = static_cast<std::size_t>(column);
    keys.columns[c].reset();
    keys.entry_width[c] = 0;
    keys.record_count[c] = 0;
}

// What a scan that cannot finish leaves: positions now map to other records.
void AfterFailedScan(EditorState& state, int slot) {
    if (slot != kUserSlot) return;
    state.current_position = 0;
    state.records_changed = true;
}

}  // namespace

void FreeSortKeys(RecordFile& file) {
    Keys(file).Clear();
}

void ResetIndexToIdentity(RecordFile& file) {
    FreeSortKeys(file);
    std::iota(file.index.begin(), file.index.end(), static_cast<std::int16_t>(0));
    file.order_code = 1;
    file.direction = 0;
    file.lastreadMapValid = 0;
}

int LoadSortKeys(EditorState& state, int slot, unsigned request) {
    RecordFileTable& files = state.files;
    RecordFile& file = files.slot(slot);
    SortKeyCache& keys = Keys(file);
    if (request != 0 && !file.lastreadMapValid) request |= kSortRequestLastreadMap;
    if (request != kSortRequestLastreadMap) FreeSortKeys(file);
    const int saved_order = file.order_code;
    file.order_code = 0;

    // The empty request: File Order starts from the identity.
    if (request == 0) {
        ResetIndexToIdentity(file);
        return 1;
    }
    const int count = file.record_count;
    unsigned loaded = 0;  // columns allocated by this scan
    bool out_of_memory = false;
    for (int c = 0; c < kKeyColumnCount; ++c) {
        if (!(request & SortRequestFor(static_cast<SortKeyColumn>(c))) || keys.Present(c)) continue;
        if (!AllocateColumn(keys, c, count)) {
            out_of_memory = true;
            break;
        }
        loaded |= SortRequestFor(static_cast<SortKeyColumn>(c));
    }
    if (out_of_memory) {
        ResetIndexToIdentity(file);
        AfterFailedScan(state, slot);
        return 0;
    }
    const bool build_map = (request & kSortRequestLastreadMap) && !file.lastreadMapValid;
    if (loaded == 0 && !build_map) {
        file.order_code = saved_order;
        return 1;
    }

    // From here a failure returns at once, the file left unindexed.
    auto fail = [&] {
        for (int c = 0; c < kKeyColumnCount; ++c)
            if (loaded & SortRequestFor(static_cast<SortKeyColumn>(c))) ReleaseColumn(keys, c);
        AfterFailedScan(state, slot);
        return 0;
    };
    // Records are read a pass block at a time straight into the block and
    // taken from there; a record shorter than the layout is copied into a
    // record of the full size (the rest reads as zero).
    const int length = file.record_length;
    const int block_records = PassBlockRecords(length);
    RecordBuffer record;
    std::vector<unsigned char> block;
    if (!files.AllocRecordBuffer(slot, record)) return fail();
    try {
        block.resize(static_cast<std::size_t>(block_records) * static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
        return fail();
    }
    const bool short_records = length < kUserRecordSize;
    const bool switch_buffering = file.buffering == 0;
    if (switch_buffering) files.SetBuffering(slot, 1);
    auto restore_buffering = [&] {
        if (switch_buffering) files.SetBuffering(slot, 0);
    };
    ProgressWindow window(state);
    if (!window.Open(kScanLayout)) {
        restore_buffering();
        return fail();
    }
    // A map built anew holds only the numbers the file holds now (not those
    // of users a pack has removed).
    if (build_map) file.lastreadInUse.fill(0);
    // The columns to fill, each with where its entries go.
    struct Fill {
        unsigned char* entry;
        std::size_t width;
        KeySource from;
    };
    std::array<Fill, kKeyColumnCount> fills;
    std::size_t fill_count = 0;
    const RecordLayout& layout = LayoutForLength(length);
    for (int c = 0; c < kKeyColumnCount; ++c) {
        if (!(loaded & SortRequestFor(static_cast<SortKeyColumn>(c)))) continue;
        KeySource from = kKeySources[c];
        if (const LayoutField* f = FindField(layout, from.field)) from.offset = f->offset;
        fills[fill_count++] = {keys.columns[static_cast<std::size_t>(c)].get(),
                               static_cast<std::size_t>(kKeyEntryWidth[c]), from};
    }
    // Only a version 3 record can hold its password as a digest.
    unsigned char* passwords = (loaded & kSortRequestPasswords) && layout.version == 3
                                   ? keys.columns[kPasswordsColumn].get()
                                   : nullptr;
    for (int r = 0; r < count; ++r) {
        if ((r + 1) % ProgressWindow::kCounterEvery == 0)
            window.Count(static_cast<unsigned>(r + 1));
        const int in_block = r % block_records;
        if (in_block == 0 &&
            !files.ReadPhysicalRecords(slot, r, std::min(block_records, count - r), block)) {
            window.Close();
            restore_buffering();
            return fail();
        }
        const unsigned char* bytes =
            block.data() + static_cast<std::size_t>(in_block) * static_cast<std::size_t>(length);
        if (short_records) {
            std::memcpy(record.bytes().data(), bytes, static_cast<std::size_t>(length));
            bytes = record.bytes().data();
        }
        for (std::size_t i = 0; i < fill_count; ++i) {
            Fill& f = fills[i];
            f.from.copy(f.entry, bytes + f.from.offset);
            f.entry += f.width;
        }
        if (passwords != nullptr && PasswordIsDigest({bytes, static_cast<std::size_t>(length)})) {
            unsigned char* entry = passwords + static_cast<std::size_t>(r) * kPasswordEntryWidth;
            entry[0] = kDigestPassword;
            entry[1] = 0;
        }
        if (build_map) {
            std::uint16_t number;
            std::memcpy(&number, bytes + offsetof(UserRecord, lastread_number), sizeof number);
            // Numbers past the map's 8208 bits are left out.
            file.MarkLastread(number);
        }
    }
    window.Close();
    restore_buffering();
    if (build_map) file.lastreadMapValid = 1;
    file.order_code = saved_order;
    return 1;
}

void ShellSort(std::span<std::int16_t> entries, const EntryCompare& compare) {
    const std::size_t n = entries.size();
    if (n < 2) return;
    std::size_t h = 1;
    while (h < n) h = 3 * h + 1;
    for (h /= 3; h != 0; h /= 3) {
        for (std::size_t k = h; k < n; ++k) {
            std::size_t j = k - h;
            while (compare(entries[j], entries[j + h]) > 0) {
                std::swap(entries[j], entries[j + h]);
                if (j < h) break;
                j -= h;
            }
        }
    }
}

void InsertionSort(std::span<std::int16_t> entries, const EntryCompare& compare) {
    const std::size_t n = entries.size();
    for (std::size_t i = 1; i < n; ++i) {
        const std::int16_t entry = entries[i];
        // Entries 0 to i - 1 are sorted: find the first that must come after
        // this one; it goes there, after every entry equal to it.
        if (compare(entries[i - 1], entry) <= 0) continue;
        std::size_t low = 0, high = i - 1;
        while (low < high) {
            const std::size_t mid = low + (high - low) / 2;
            if (compare(entries[mid], entry) > 0)
                high = mid;
            else
                low = mid + 1;
        }
        std::memmove(&entries[low + 1], &entries[low], (i - low) * sizeof(std::int16_t));
        entries[low] = entry;
    }
}
