// The fields of the user record as a table (name, offset, width), covering
// every byte of the 240-byte layout, and the field-by-field merge of an edit
// with a record that the board changed in the meantime.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "userbase/user_record.h"

struct UserField {
    std::string_view name;
    std::size_t offset;
    std::size_t size;
};

#define USER_FIELD(f)                                      \
    UserField {                                            \
#f, offsetof(UserRecord, f), sizeof(UserRecord::f) \
    }
inline constexpr std::array kUserFields{
    USER_FIELD(name),
    USER_FIELD(city),
    USER_FIELD(alias),
    USER_FIELD(phone),
    USER_FIELD(lastread_number),
    USER_FIELD(reserved_110),
    USER_FIELD(password),
    USER_FIELD(calls),
    USER_FIELD(help_level),
    USER_FIELD(reserved_131),
    USER_FIELD(video_mode),
    USER_FIELD(nulls),
    USER_FIELD(flags1),
    USER_FIELD(reserved_136),
    USER_FIELD(flags2),
    USER_FIELD(access_level),
    USER_FIELD(reserved_142),
    USER_FIELD(length_code),
    USER_FIELD(minutes_today),
    USER_FIELD(status_flags),
    USER_FIELD(reserved_166),
    USER_FIELD(screen_width),
    USER_FIELD(screen_length),
    USER_FIELD(credit),
    USER_FIELD(debit),
    USER_FIELD(expiry_demote_level),
    USER_FIELD(expiry_date),
    USER_FIELD(expiry_minutes),
    USER_FIELD(expiry_flags),
    USER_FIELD(reserved_191),
    USER_FIELD(last_call),
    USER_FIELD(keys),
    USER_FIELD(language),
    USER_FIELD(protocol),
    USER_FIELD(upload_kb),
    USER_FIELD(download_kb),
    USER_FIELD(download_kb_today),
    USER_FIELD(message_area),
    USER_FIELD(file_area),
    USER_FIELD(compressor),
    USER_FIELD(reserved_235),
    USER_FIELD(description_offset),
};
#undef USER_FIELD

// The table covers the record without gap or overlap.
consteval bool UserFieldsCoverTheRecord() {
    std::size_t next = 0;
    for (const UserField& f : kUserFields) {
        if (f.offset != next) return false;
        next += f.size;
    }
    return next == sizeof(UserRecord);
}
static_assert(UserFieldsCoverTheRecord());

// Merges an edit into the record as it is on disk now: every field in which
// `edited` differs from `base` (the copy the edit started from) comes from
// `edited`, every other field from `disk`; bytes past the 240-byte layout
// (a longer record) count as one more field. All four spans have the same
// length; `out` may be `disk`.
void MergeEditedRecord(std::span<const unsigned char> base, std::span<const unsigned char> edited,
                       std::span<const unsigned char> disk, std::span<unsigned char> out);
