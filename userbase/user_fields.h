// The fields of the 240-byte user record as a table (name, offset, width),
// taken from its layout table, and the field-by-field merge of an edit with a
// record that the board changed in the meantime.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "userbase/record_layout.h"
#include "userbase/user_record.h"

struct UserField {
    std::string_view name;
    std::size_t offset;
    std::size_t size;
};

// The 240-byte layout's fields (kLayout240) as name, offset and width.
consteval std::array<UserField, kLayout240.size()> UserFieldsOfLayout() {
    std::array<UserField, kLayout240.size()> out{};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = {kLayout240[i].name, kLayout240[i].offset, kLayout240[i].width};
    return out;
}
inline constexpr std::array kUserFields = UserFieldsOfLayout();
static_assert(kUserFields.back().offset + kUserFields.back().size == sizeof(UserRecord));

// Merges an edit into the record as it is on disk now: every field in which
// `edited` differs from `base` (the copy the edit started from) comes from
// `edited`, every other field from `disk`. The fields are those of the
// layout of the spans' length (LayoutForLength: a 460-byte record merges its
// version 3 fields one by one); bytes past a layout (a longer record of a
// layout this suite does not know) count as one more field. All four spans
// have the same length; `out` may be `disk`.
void MergeEditedRecord(std::span<const unsigned char> base, std::span<const unsigned char> edited,
                       std::span<const unsigned char> disk, std::span<unsigned char> out);
