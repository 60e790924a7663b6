// The field-by-field merge of an edited user record.
#include "userbase/user_fields.h"

#include <algorithm>
#include <cstring>

namespace {

// Copies one range whole, from edited if the edit changed any byte of it, else from disk. With
// base 5 and disk 7, an edited 5 gives 7 and an edited 6 gives 6: the edit wins a conflict.
void MergeRange(std::span<const unsigned char> base, std::span<const unsigned char> edited,
                std::span<const unsigned char> disk, std::span<unsigned char> out,
                std::size_t offset, std::size_t size) {
    const bool changed = std::memcmp(base.data() + offset, edited.data() + offset, size) != 0;
    const unsigned char* from = (changed ? edited : disk).data() + offset;
    if (from != out.data() + offset) std::memmove(out.data() + offset, from, size);
}

}  // namespace

void MergeEditedRecord(std::span<const unsigned char> base, std::span<const unsigned char> edited,
                       std::span<const unsigned char> disk, std::span<unsigned char> out) {
    const std::size_t n = std::min({base.size(), edited.size(), disk.size(), out.size()});
    for (const UserField& f : kUserFields) {
        // Stopping is right because the table is in offset order. A field cut by the end is not
        // merged, and its bytes in out stay as they were.
        if (f.offset + f.size > n) break;  // a short (180-byte) record ends inside the layout
        MergeRange(base, edited, disk, out, f.offset, f.size);
    }
    if (n > sizeof(UserRecord))
        MergeRange(base, edited, disk, out, sizeof(UserRecord), n - sizeof(UserRecord));
}
