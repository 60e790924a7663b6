// USER.EXT records: reading with the owner test, rewriting in place, adding in
// the first free record that fits or at the end, freeing, and the storing rule.
// Transfers are positioned (pread/pwrite); the free-record walk reads large
// blocks and fills an index of the free records that later searches look up,
// and the export/import tool works on a copy of the file in memory.
#include "userbase/descriptions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>

namespace {

inline constexpr unsigned char kSignature[2] = {'M', '!'};
inline constexpr int kFirstRecord = 2;
inline constexpr std::size_t kHeadSize = 4;
// The free-record walk reads the file in blocks of this size: a few reads for
// the whole file instead of one per record.
inline constexpr std::size_t kWalkBlock = 1 << 16;
// Capacities are 12 bits: the free-record index has a leaf for each.
inline constexpr int kCapacities = 4096;
inline constexpr std::int32_t kNoFree = INT32_MAX;
// Changed bytes of the in-memory copy that fewer unchanged bytes than this
// part are sent to the file in one write.
inline constexpr std::size_t kMergeGap = 4096;

std::uint16_t Header(std::uint16_t status, int capacity) {
    return static_cast<std::uint16_t>(status * 4096 + capacity);
}

struct RecordHead {
    std::uint16_t owner = 0;
    std::uint16_t status = 0;
    int capacity = 0;
};

int CapacityOf(std::uint16_t header) {
    return header & 0x0FFF;
}

bool IsFreeHeader(std::uint16_t header) {
    return (header >> 12) == kDescriptionFree;
}

RecordHead SplitHead(const unsigned char* bytes) {
    RecordHead head;
    head.owner = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    const auto header = static_cast<std::uint16_t>(bytes[2] | (bytes[3] << 8));
    head.status = static_cast<std::uint16_t>(header >> 12);
    head.capacity = header & 0x0FFF;
    return head;
}

std::string_view CutToLimit(std::string_view text) {
    return text.substr(0, std::min<std::size_t>(text.size(), kMaxDescriptionLength));
}

std::string TextUpToTerminator(const char* bytes, std::size_t size) {
    return {bytes, strnlen(bytes, size)};
}

}  // namespace

bool IsBlankText(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
}

std::string DescriptionsFile::Path() const {
    return path_;
}

std::size_t DescriptionsFile::ReadAt(long offset, void* data, std::size_t size) {
    if (offset < 0) return 0;
    if (cached_) {
        if (static_cast<std::size_t>(offset) >= image_.size()) return 0;
        const std::size_t n = std::min(size, image_.size() - static_cast<std::size_t>(offset));
        if (n > 0) std::memcpy(data, image_.data() + offset, n);
        return n;
    }
    return ::ReadAt(fd_.get(), data, size, static_cast<off_t>(offset));
}

int DescriptionsFile::WriteAt(long offset, const void* data, std::size_t size) {
    if (offset < 0) return 0;
    if (!cached_) {
        if (!WriteThrough(offset, data, size)) {
            // What reached the file is not known.
            DropFreeIndex();
            return 0;
        }
        NoteWrite(static_cast<std::size_t>(offset), data, size);
        return 1;
    }
    // Only bytes that take a new value are marked. Bytes past the end the
    // file had at the first write since the last flush (the file grows) are
    // all new: they are not marked one by one but taken as changed at the
    // flush.
    const auto start = static_cast<std::size_t>(offset);
    const std::size_t old_size = image_.size();
    if (start + size <= old_size && std::memcmp(image_.data() + start, data, size) == 0) return 1;
    if (!waiting_) {
        changed_.assign(old_size, 0);
        waiting_ = true;
    }
    if (start + size > old_size) {
        // The room asked for is taken at the first growth, so that a run
        // that only rewrites in place never moves the copy.
        if (start + size > image_.capacity() && growth_ <= image_.max_size() - (start + size))
            image_.reserve(start + size + growth_);
        growth_ = 0;
        image_.resize(start + size, 0);
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    unsigned char* image = image_.data() + start;
    const std::size_t marked =
        start < changed_.size() ? std::min(size, changed_.size() - start) : 0;
    if (marked > 0) {
        unsigned char* changed = changed_.data() + start;
        for (std::size_t i = 0; i < marked; ++i) {
            changed[i] |= static_cast<unsigned char>(image[i] != bytes[i]);
            image[i] = bytes[i];
        }
    }
    std::memcpy(image + marked, bytes + marked, size - marked);
    NoteWrite(start, data, size);
    return 1;
}

int DescriptionsFile::WriteThrough(long offset, const void* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd_.get(), static_cast<const char*>(data) + done, size - done,
                                   static_cast<off_t>(offset + static_cast<long>(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done == size ? 1 : 0;
}

int DescriptionsFile::FlushDescriptions() {
    if (!cached_ || !waiting_) return 1;
    // Bytes are marked up to the length the file had at the first write
    // waiting; what it gained since is new throughout.
    const std::size_t marked = changed_.size();
    const std::size_t total = image_.size();
    const unsigned char* flags = changed_.data();
    // The first byte from `from` on that is changed (wanted 1) or not (0);
    // `total` when there is none.
    auto next = [&](std::size_t from, int wanted) -> std::size_t {
        if (from >= marked) return wanted ? std::min(from, total) : total;
        const void* at = std::memchr(flags + from, wanted, marked - from);
        if (at != nullptr)
            return static_cast<std::size_t>(static_cast<const unsigned char*>(at) - flags);
        return wanted ? std::min(marked, total) : total;
    };
    int ok = 1;
    for (std::size_t run = next(0, 1); run < total;) {
        std::size_t run_end = next(run, 0);
        // Runs that only a few unchanged bytes part go out as one write, those
        // bytes as the copy holds them (what the file held when it was read):
        // a write costs more than copying a few kilobytes.
        for (;;) {
            const std::size_t reach = std::min(run_end + kMergeGap, total);
            const std::size_t following = next(run_end, 1);
            if (following >= reach) break;
            run_end = next(following, 0);
        }
        if (!WriteThrough(static_cast<long>(run), image_.data() + run, run_end - run)) ok = 0;
        run = next(run_end, 1);
    }
    std::vector<unsigned char>().swap(changed_);
    waiting_ = false;
    return ok;
}

void DescriptionsFile::ReserveGrowth(std::size_t bytes) {
    growth_ = bytes;
}

long DescriptionsFile::FileSize() const {
    if (cached_) return static_cast<long>(image_.size());
    struct stat st {};
    return ::fstat(fd_.get(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

int DescriptionsFile::OpenDescriptions(const std::string& directory) {
    CloseDescriptions();
    directory_ = directory;
    path_ = directory + "USER.EXT";
    fd_.reset(SharedOpenDescriptor(path_, "r+b"));
    if (fd_) {
        if (variant_ == DescriptionVariant::kExportImport) {
            // The tool walks the whole file: read it once.
            const long size = FileSize();
            if (size < 0) return 0;
            image_.resize(static_cast<std::size_t>(size));
            if (ReadAt(0, image_.data(), image_.size()) != image_.size()) return 0;
            cached_ = true;
            return 1;
        }
        if (variant_ != DescriptionVariant::kEditor) return 1;
        unsigned char signature[2] = {0, 0};
        return ReadAt(0, signature, 2) == 2 && std::memcmp(signature, kSignature, 2) == 0 ? 1 : 0;
    }
    if (variant_ == DescriptionVariant::kExportImport) return 0;
    // The addition tool never creates over a file that exists but cannot be opened.
    if (variant_ == DescriptionVariant::kAddition && DescriptionsExist()) return 0;
    fd_.reset(SharedOpenDescriptor(path_, "w+b"));
    if (!fd_) return 0;
    if (!WriteAt(0, kSignature, 2)) {
        fd_.reset();
        return 0;
    }
    return 1;
}

int DescriptionsFile::OpenExistingDescriptions(const std::string& directory) {
    CloseDescriptions();
    directory_ = directory;
    path_ = directory + "USER.EXT";
    fd_.reset(SharedOpenDescriptor(path_, "r+b"));
    if (fd_) return 1;
    return DescriptionsExist() ? 0 : -1;
}

bool DescriptionsFile::DescriptionsExist() const {
    std::error_code ec;
    return std::filesystem::exists(ResolveExistingPath(path_), ec);
}

void DescriptionsFile::CloseDescriptions() {
    if (fd_) FlushDescriptions();
    DropFreeIndex();
    fd_.reset();
    cached_ = false;
    std::vector<unsigned char>().swap(image_);
    std::vector<unsigned char>().swap(changed_);
    waiting_ = false;
}

int DescriptionsFile::EnsureOpen() {
    if (fd_) return 1;
    if (variant_ != DescriptionVariant::kEditor) return 0;
    return OpenDescriptions(directory_);
}

int DescriptionsFile::ViewDescription(std::int32_t offset, std::uint16_t owner,
                                      std::string_view& text) {
    if (!cached_ || offset < kFirstRecord) return 0;
    const auto start = static_cast<std::size_t>(offset) + kHeadSize;
    if (start > image_.size()) return 0;
    const RecordHead head = SplitHead(image_.data() + offset);
    if (head.owner != owner || head.status != kDescriptionInUse) return 0;
    // The whole capacity, its last byte taken as a terminator, blanks at the
    // end removed.
    const auto capacity = static_cast<std::size_t>(head.capacity);
    if (start + capacity > image_.size()) return 0;
    const char* bytes = reinterpret_cast<const char*>(image_.data() + start);
    std::size_t n = capacity == 0 ? 0 : strnlen(bytes, capacity - 1);
    while (n > 0 && std::isspace(static_cast<unsigned char>(bytes[n - 1]))) --n;
    text = std::string_view(bytes, n);
    return 1;
}

int DescriptionsFile::ReadDescription(std::int32_t offset, std::uint16_t owner, std::string& text) {
    if (variant_ == DescriptionVariant::kExportImport) {
        std::string_view view;
        if (!ViewDescription(offset, owner, view)) return 0;
        text.assign(view);
        return 1;
    }
    if (!EnsureOpen() || offset < kFirstRecord) return 0;
    // The head and up to a buffer's worth of text in one read.
    unsigned char bytes[kHeadSize + kDescriptionBufferSize] = {};
    const std::size_t got = ReadAt(offset, bytes, sizeof bytes);
    if (got < kHeadSize) return 0;
    const RecordHead head = SplitHead(bytes);
    if (head.owner != owner || head.status != kDescriptionInUse) return 0;
    const auto capacity = static_cast<std::size_t>(head.capacity);
    const std::size_t n = std::min<std::size_t>(capacity, kDescriptionBufferSize);
    if (got < kHeadSize + n) return 0;
    char* buffer = reinterpret_cast<char*>(bytes + kHeadSize);
    std::memset(buffer + n, 0, kDescriptionBufferSize - n);
    buffer[kDescriptionBufferSize - 1] = '\0';
    text = TextUpToTerminator(buffer, kDescriptionBufferSize);
    return 1;
}

int DescriptionsFile::WriteRecordAt(std::int32_t offset, std::uint16_t owner, int capacity,
                                    std::string_view text) {
    // The record head and the text buffer (text, terminator, zeros) in one write.
    unsigned char bytes[kHeadSize + kDescriptionBufferSize] = {};
    const std::uint16_t header = Header(kDescriptionInUse, capacity);
    bytes[0] = static_cast<unsigned char>(owner & 0xFF);
    bytes[1] = static_cast<unsigned char>(owner >> 8);
    bytes[2] = static_cast<unsigned char>(header & 0xFF);
    bytes[3] = static_cast<unsigned char>(header >> 8);
    text = CutToLimit(text);
    std::memcpy(bytes + kHeadSize, text.data(), text.size());
    const auto n = static_cast<std::size_t>(std::min(capacity, kDescriptionBufferSize));
    return WriteAt(offset, bytes, kHeadSize + n);
}

std::int32_t DescriptionsFile::RewriteDescription(std::int32_t offset, std::string_view text,
                                                  std::uint16_t owner) {
    if (!EnsureOpen() || offset < kFirstRecord) return 0;
    text = CutToLimit(text);
    unsigned char bytes[kHeadSize];
    if (ReadAt(offset, bytes, kHeadSize) != kHeadSize) return 0;
    const RecordHead head = SplitHead(bytes);
    if (head.capacity < static_cast<int>(text.size()) + 1) {
        FreeDescription(offset);
        return AddDescription(text, owner);
    }
    return WriteRecordAt(offset, owner, head.capacity, text) ? offset : 0;
}

std::int32_t DescriptionsFile::AddDescription(std::string_view text, std::uint16_t owner) {
    if (!EnsureOpen()) return 0;
    text = CutToLimit(text);
    const int needed = static_cast<int>(text.size()) + 1;
    std::int32_t offset = FindFreeDescription(needed);
    int capacity = needed;
    if (offset != 0) {
        unsigned char bytes[kHeadSize];
        if (ReadAt(offset, bytes, kHeadSize) != kHeadSize) return 0;
        capacity = SplitHead(bytes).capacity;
    } else {
        long end = FileSize();
        if (end < 0) return 0;
        // A file without its signature gets it first: offset 0 is never a record.
        if (end < kFirstRecord) {
            if (!WriteAt(0, kSignature, 2)) return 0;
            end = kFirstRecord;
        }
        offset = static_cast<std::int32_t>(end);
    }
    return WriteRecordAt(offset, owner, capacity, text) ? offset : 0;
}

void DescriptionsFile::FreeDescription(std::int32_t offset) {
    if (!EnsureOpen() || offset < kFirstRecord) return;
    unsigned char bytes[kHeadSize];
    if (ReadAt(offset, bytes, kHeadSize) != kHeadSize) return;
    const RecordHead head = SplitHead(bytes);
    if (head.status != kDescriptionInUse) return;
    const std::uint16_t header = Header(kDescriptionFree, head.capacity);
    const unsigned char freed[2] = {static_cast<unsigned char>(header & 0xFF),
                                    static_cast<unsigned char>(header >> 8)};
    WriteAt(offset + 2, freed, 2);
}

std::int32_t DescriptionsFile::WalkRecords(const HeadVisitor& visit, std::size_t* end) {
    if (!EnsureOpen()) return 0;
    // Record heads are taken from a block read ahead of the walk (from the
    // copy in memory when there is one); a head that the block does not hold
    // whole starts the next block. The walk ends where no whole head is left.
    std::vector<unsigned char> block;
    std::size_t block_start = 0;
    std::size_t block_size = 0;
    std::size_t offset = kFirstRecord;
    for (;;) {
        const unsigned char* bytes = nullptr;
        if (end != nullptr) *end = offset;
        if (cached_) {
            if (offset + kHeadSize > image_.size()) return 0;
            bytes = image_.data() + offset;
        } else {
            if (offset + kHeadSize > block_start + block_size) {
                block.resize(kWalkBlock);
                block_start = offset;
                block_size = ReadAt(static_cast<long>(offset), block.data(), block.size());
                if (block_size < kHeadSize) return 0;
            }
            bytes = block.data() + (offset - block_start);
        }
        const RecordHead head = SplitHead(bytes);
        if (visit(static_cast<std::int32_t>(offset), head.owner, head.status, head.capacity))
            return static_cast<std::int32_t>(offset);
        offset += kHeadSize + static_cast<std::size_t>(head.capacity);
    }
}

// ---- The free-record index ------------------------------------------------------

void DescriptionsFile::DropFreeIndex() {
    indexed_ = false;
    std::vector<ChainHead>().swap(chain_);
    free_records_.clear();
    std::vector<std::int32_t>().swap(free_tree_);
}

int DescriptionsFile::BuildFreeIndex() {
    DropFreeIndex();
    if (!EnsureOpen()) return 0;
    const long size = FileSize();
    if (size < 0) return 0;
    free_tree_.assign(2 * kCapacities, kNoFree);
    std::size_t end = kFirstRecord;
    WalkRecords(
        [this](std::int32_t offset, std::uint16_t, std::uint16_t status, int capacity) {
            const std::uint16_t header = Header(status, capacity);
            chain_.push_back({offset, header});
            if (IsFreeHeader(header)) AddFree(capacity, offset);
            return false;
        },
        &end);
    // A walk cut short by a failed read is not the file's walk.
    if (end + kHeadSize <= static_cast<std::size_t>(size)) {
        DropFreeIndex();
        return 0;
    }
    chain_end_ = end;
    known_size_ = static_cast<std::size_t>(size);
    if (!cached_) TakeStamp();
    indexed_ = true;
    return 1;
}

void DescriptionsFile::UpdateFreeTree(int capacity) {
    const auto first = free_records_.lower_bound({capacity, 0});
    std::size_t node = kCapacities + static_cast<std::size_t>(capacity);
    free_tree_[node] =
        first != free_records_.end() && first->first == capacity ? first->second : kNoFree;
    for (node /= 2; node >= 1; node /= 2)
        free_tree_[node] = std::min(free_tree_[2 * node], free_tree_[2 * node + 1]);
}

void DescriptionsFile::AddFree(int capacity, std::int32_t offset) {
    free_records_.insert({capacity, offset});
    UpdateFreeTree(capacity);
}

void DescriptionsFile::RemoveFree(int capacity, std::int32_t offset) {
    free_records_.erase({capacity, offset});
    UpdateFreeTree(capacity);
}

std::int32_t DescriptionsFile::LookUpFree(int needed_capacity) const {
    if (needed_capacity >= kCapacities) return 0;
    // The least offset over the leaves needed_capacity .. kCapacities - 1.
    std::size_t low = kCapacities + static_cast<std::size_t>(std::max(needed_capacity, 0));
    std::size_t high = 2 * kCapacities;  // one past the last leaf
    std::int32_t best = kNoFree;
    while (low < high) {
        if (low & 1) best = std::min(best, free_tree_[low++]);
        if (high & 1) best = std::min(best, free_tree_[--high]);
        low /= 2;
        high /= 2;
    }
    return best == kNoFree ? 0 : best;
}

int DescriptionsFile::HeadNow(std::size_t offset, std::size_t start, const void* data,
                              std::size_t size, unsigned char* head) {
    if (cached_) {
        if (offset + kHeadSize > image_.size()) return 0;
        std::memcpy(head, image_.data() + offset, kHeadSize);
        return 1;
    }
    if (offset >= start && offset + kHeadSize <= start + size) {
        std::memcpy(head, static_cast<const unsigned char*>(data) + (offset - start), kHeadSize);
        return 1;
    }
    return ReadAt(static_cast<long>(offset), head, kHeadSize) == kHeadSize ? 1 : 0;
}

void DescriptionsFile::NoteWrite(std::size_t start, const void* data, std::size_t size) {
    if (!indexed_) return;
    const std::size_t end = start + size;
    // The heads the write touched: a status that changed moves the record
    // into or out of the index.
    auto head = std::lower_bound(chain_.begin(), chain_.end(), start,
                                 [](const ChainHead& h, std::size_t at) {
                                     return static_cast<std::size_t>(h.offset) + kHeadSize <= at;
                                 });
    for (; head != chain_.end() && static_cast<std::size_t>(head->offset) < end; ++head) {
        unsigned char bytes[kHeadSize];
        if (!HeadNow(static_cast<std::size_t>(head->offset), start, data, size, bytes)) {
            DropFreeIndex();
            return;
        }
        const auto header = static_cast<std::uint16_t>(bytes[2] | (bytes[3] << 8));
        if (header == head->header) continue;
        const int capacity = CapacityOf(header);
        if (capacity != CapacityOf(head->header)) {
            DropFreeIndex();
            return;
        }
        if (IsFreeHeader(head->header) && !IsFreeHeader(header)) RemoveFree(capacity, head->offset);
        if (!IsFreeHeader(head->header) && IsFreeHeader(header)) AddFree(capacity, head->offset);
        head->header = header;
    }
    // A file that grew has more of the walk: the heads from where it ended.
    known_size_ = std::max(known_size_, end);
    while (chain_end_ + kHeadSize <= known_size_) {
        unsigned char bytes[kHeadSize];
        if (!HeadNow(chain_end_, start, data, size, bytes)) {
            DropFreeIndex();
            return;
        }
        const auto header = static_cast<std::uint16_t>(bytes[2] | (bytes[3] << 8));
        const auto offset = static_cast<std::int32_t>(chain_end_);
        chain_.push_back({offset, header});
        if (IsFreeHeader(header)) AddFree(CapacityOf(header), offset);
        chain_end_ += kHeadSize + static_cast<std::size_t>(CapacityOf(header));
    }
    if (!cached_) TakeStamp();
}

bool DescriptionsFile::SameStamp() const {
    struct stat now {};
    if (::fstat(fd_.get(), &now) != 0) return false;
    return now.st_ino == stamp_.st_ino && now.st_dev == stamp_.st_dev &&
           now.st_size == stamp_.st_size && now.st_mtim.tv_sec == stamp_.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == stamp_.st_mtim.tv_nsec &&
           now.st_ctim.tv_sec == stamp_.st_ctim.tv_sec &&
           now.st_ctim.tv_nsec == stamp_.st_ctim.tv_nsec;
}

void DescriptionsFile::TakeStamp() {
    if (::fstat(fd_.get(), &stamp_) != 0) DropFreeIndex();
}

std::int32_t DescriptionsFile::FindFreeDescription(int needed_capacity) {
    if (!EnsureOpen()) return 0;
    if (indexed_ && !cached_ && !SameStamp()) DropFreeIndex();
    const bool fresh = !indexed_;
    if (fresh && !BuildFreeIndex()) {
        // No index to be had: the walk itself answers.
        return WalkRecords(
            [needed_capacity](std::int32_t, std::uint16_t, std::uint16_t status, int capacity) {
                return status == kDescriptionFree && capacity >= needed_capacity;
            });
    }
    const std::int32_t found = LookUpFree(needed_capacity);
    if (found == 0 || cached_ || fresh) return found;
    // Written straight through: the record must still be free as indexed,
    // whatever the file's times say, or the file is walked again.
    unsigned char bytes[kHeadSize];
    if (ReadAt(found, bytes, kHeadSize) == kHeadSize) {
        const auto header = static_cast<std::uint16_t>(bytes[2] | (bytes[3] << 8));
        if (IsFreeHeader(header) && CapacityOf(header) >= needed_capacity) return found;
    }
    DropFreeIndex();
    return FindFreeDescription(needed_capacity);
}

std::vector<DescriptionHead> DescriptionsFile::InUseDescriptions() {
    std::vector<DescriptionHead> heads;
    WalkRecords([&heads](std::int32_t offset, std::uint16_t owner, std::uint16_t status, int) {
        if (status == kDescriptionInUse) heads.push_back({offset, owner});
        return false;
    });
    return heads;
}

int DescriptionsFile::IsOwnDescription(std::int32_t offset, std::uint16_t owner) {
    if (!EnsureOpen() || offset < kFirstRecord) return 0;
    unsigned char bytes[kHeadSize];
    if (ReadAt(offset, bytes, kHeadSize) != kHeadSize) return 0;
    const RecordHead head = SplitHead(bytes);
    return head.owner == owner && head.status == kDescriptionInUse ? 1 : 0;
}

int DescriptionsFile::StoreDescription(UserRecord& user, std::string_view text) {
    const bool own = user.description_offset != 0 &&
                     IsOwnDescription(user.description_offset, user.lastread_number);
    if (IsBlankText(text)) {
        if (variant_ == DescriptionVariant::kAddition || user.description_offset == 0) return 0;
        if (own) FreeDescription(user.description_offset);
        user.description_offset = 0;
        return 1;
    }
    const std::int32_t result =
        own ? RewriteDescription(user.description_offset, text, user.lastread_number)
            : AddDescription(text, user.lastread_number);
    if (result == 0) return 0;
    user.description_offset = result;
    return 1;
}
