// USER.EXT: the "M!" signature and the variable-length description records
// that user records point to. The editor, the export/import tool and the
// online addition tool use the file in slightly different ways (variants).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "userbase/shared_file.h"
#include "userbase/user_record.h"

inline constexpr int kMaxDescriptionLength = 165;
inline constexpr int kDescriptionBufferSize = 166;
inline constexpr std::uint16_t kDescriptionInUse = 0;
inline constexpr std::uint16_t kDescriptionFree = 8;

enum class DescriptionVariant {
    kEditor,        // opens on first use, creates a missing file, tests the signature
    kExportImport,  // reads whole records, trailing blanks removed
    kAddition,      // creates a missing file
};

// True for an empty text or one of blanks only.
bool IsBlankText(std::string_view text);

// Where a record in use stands and whose it is.
struct DescriptionHead {
    std::int32_t offset;
    std::uint16_t owner;
};

class DescriptionsFile {
  public:
    explicit DescriptionsFile(DescriptionVariant variant) : variant_(variant) {}

    // Sets the directory (ending in '/' or empty) for the editor's open on first use.
    void SetDirectory(std::string directory) { directory_ = std::move(directory); }
    // Opens directory + "USER.EXT". Editor: "r+b", creating the file with "M!"
    // when it cannot be opened; 1 when the signature is right. Export/import:
    // "r+b" only. Addition: "r+b", or, when the file does not exist, created
    // with "M!". 0 on failure.
    int OpenDescriptions(const std::string& directory);
    // Opens an existing directory + "USER.EXT" with "r+b" and creates nothing:
    // 1 when open, -1 when there is no such file, 0 when it exists but cannot
    // be opened. Lets the addition tool check its other files before it
    // creates this one.
    int OpenExistingDescriptions(const std::string& directory);
    // Export/import: its writes change the copy in memory and wait here; this
    // sends the bytes they changed to the file in file order, runs of changed
    // bytes that only a few unchanged ones part as one write. 1 when every
    // run was written (or none waited).
    // The other variants write at once and have nothing waiting.
    int FlushDescriptions();
    // Export/import: room for the file to grow by this many bytes without
    // the copy in memory being moved, taken when it first grows (only what
    // is used is ever touched).
    void ReserveGrowth(std::size_t bytes);
    // Closes the file, first sending any writes still waiting.
    void CloseDescriptions();
    bool IsOpen() const { return static_cast<bool>(fd_); }
    std::string Path() const;

    // 1 and the text when the record at offset is in use and owned by owner.
    int ReadDescription(std::int32_t offset, std::uint16_t owner, std::string& text);
    // The export/import variant's read without a copy: the text as a view
    // into the copy in memory, valid until the next write or close.
    int ViewDescription(std::int32_t offset, std::uint16_t owner, std::string_view& text);
    // The offset the text now stands at, 0 on failure.
    std::int32_t RewriteDescription(std::int32_t offset, std::string_view text,
                                    std::uint16_t owner);
    std::int32_t AddDescription(std::string_view text, std::uint16_t owner);
    void FreeDescription(std::int32_t offset);
    std::int32_t FindFreeDescription(int needed_capacity);
    // Every record in use, in file order.
    std::vector<DescriptionHead> InUseDescriptions();

    // 1 when the record at offset is in use and tagged with owner: the only
    // record a user's description may be rewritten or freed in.
    int IsOwnDescription(std::int32_t offset, std::uint16_t owner);

    // The storing rule for one user: a blank text frees the user's description
    // (not in the addition variant), any other text is rewritten in place or
    // added. An offset that does not lead to the user's own record (a damaged
    // pointer into another user's text, a free record, the middle of a record)
    // is never written through: the pointer is dropped and a new record added.
    // Returns 1 when the record (its description_offset set) must be written
    // back, 0 when it stays as it was.
    int StoreDescription(UserRecord& user, std::string_view text);

  private:
    // Walks the record heads in file order from the first record until
    // visit(offset, owner, status, capacity) returns true (that offset is
    // returned) or no whole head is left (0).
    // The offset where the walk ended goes to *end when asked.
    using HeadVisitor = std::function<bool(std::int32_t, std::uint16_t, std::uint16_t, int)>;
    std::int32_t WalkRecords(const HeadVisitor& visit, std::size_t* end = nullptr);

    // The free records, found by one walk and kept up to date by every
    // write, so that a search for room is a look-up, not a walk: the record
    // heads of the walk in file order, and the free ones by capacity.
    // A write that changes a head's capacity (only a damaged offset leads
    // there) changes the walk itself: the index is dropped and the next
    // search walks again.
    struct ChainHead {
        std::int32_t offset;
        std::uint16_t header;
    };
    int BuildFreeIndex();
    void DropFreeIndex();
    // Brings the index up to date after a write of size bytes (data) at start.
    void NoteWrite(std::size_t start, const void* data, std::size_t size);
    // The 4 head bytes at offset as they are now; data (written at start)
    // is used where it covers them.
    int HeadNow(std::size_t offset, std::size_t start, const void* data, std::size_t size,
                unsigned char* head);
    void AddFree(int capacity, std::int32_t offset);
    void RemoveFree(int capacity, std::int32_t offset);
    void UpdateFreeTree(int capacity);
    // The first free record of at least this capacity in file order, 0 when none.
    std::int32_t LookUpFree(int needed_capacity) const;
    // Written straight through, the file may also change under another
    // program (the addition tool beside the editor): the index is kept only
    // while the file's size and times are those its last use left.
    bool SameStamp() const;
    void TakeStamp();
    int EnsureOpen();
    int WriteRecordAt(std::int32_t offset, std::uint16_t owner, int capacity,
                      std::string_view text);
    // Positioned transfers: the bytes read (fewer at the end of the file),
    // and 1 when every byte was written. The export/import tool reads the
    // whole file into `image_` once, serves every read from it and writes
    // into it, marking in `changed_` every byte that took a new value.
    std::size_t ReadAt(long offset, void* data, std::size_t size);
    int WriteAt(long offset, const void* data, std::size_t size);
    int WriteThrough(long offset, const void* data, std::size_t size);
    long FileSize() const;
    bool DescriptionsExist() const;

    DescriptionVariant variant_;
    std::string directory_;
    std::string path_;
    UniqueFd fd_;
    bool cached_ = false;
    std::vector<unsigned char> image_;
    // One flag a byte of image_, as long as the file was at the first write
    // waiting (bytes past it are all new).
    std::vector<unsigned char> changed_;
    bool waiting_ = false;    // writes wait in image_ for the flush
    std::size_t growth_ = 0;  // room to take at the first growth

    bool indexed_ = false;
    std::vector<ChainHead> chain_;
    std::size_t chain_end_ = 0;   // the first offset with no whole head after it
    std::size_t known_size_ = 0;  // the file's length as the index knows it
    std::set<std::pair<int, std::int32_t>> free_records_;  // capacity, offset
    // A tree of minimums over the capacities: leaf c holds the first free
    // offset of capacity c, each inner node the least of its two children.
    std::vector<std::int32_t> free_tree_;
    struct stat stamp_ {};
};
