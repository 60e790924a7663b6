// The field-by-field merge of an edited user record.
#include "userbase/user_fields.h"

#include <algorithm>
#include <cstring>

namespace {

// Decides for the range as a whole: one byte differing between base and edited takes all of it
// from edited, over any change disk has there.
void MergeRange(std::span<const unsigned char> base, std::span<const unsigned char> edited,
                std::span<const unsigned char> disk, std::span<unsigned char> out,
                std::size_t offset, std::size_t size) {
    const bool changed = std::memcmp(base.data() + offset, edited.data() + offset, size) != 0;
    const unsigned char* from = (changed ? edited : disk).data() + offset;
    // When out is disk, an unchanged range is already in place.
    if (from != out.data() + offset) std::memmove(out.data() + offset, from, size);
}

}  // namespace

void MergeEditedRecord(std::span<const unsigned char> base, std::span<const unsigned char> edited,
                       std::span<const unsigned char> disk, std::span<unsigned char> out) {
    const std::size_t n = std::min({base.size(), edited.size(), disk.size(), out.size()});
    const RecordLayout& layout = LayoutForLength(static_cast<int>(n));
    std::size_t end = 0;
    for (const LayoutField& f : layout.fields) {
        // A field cut off by n is left to the tail merge below.
        if (f.offset + f.width > n) break;
        MergeRange(base, edited, disk, out, f.offset, f.width);
        end = f.offset + f.width;
    }
    // With fields ending at 240 and n = 260, the last 20 bytes are merged as one range.
    if (n > end) MergeRange(base, edited, disk, out, end, n - end);
}
