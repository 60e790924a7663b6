// The account expiry editor: the ACCOUNT EXPIRY window that chooses how an
// account expires (date, minutes of use or never), what then happens (demote,
// hang up or nothing), the date, the minutes and the demote level.
#pragma once

#include <cstdint>

#include "editor/shell/editor_state.h"
#include "userbase/user_record.h"

// The four values the window edits, with the widths the records give them.
// (The records are packed, so their fields cannot be bound by reference: the
// values travel in this struct and EditExpiryOf copies them in and out.)
struct ExpiryValues {
    std::int16_t demote_level = 0;
    std::int32_t minutes = 0;
    DateStamp date{};
    std::uint8_t flags = 0;
};

// Edits the four values in place. Returns 1 when any of them differs from its
// value at entry (the date by its displayed text), else 0. Esc on the bar puts
// back the demote level, the flags and the minutes, but a date edited in this
// call stays edited (and then the result is 1). Only bits 0-1 (kind) and 2-3
// (action) of the flags are ever changed; the time word of the date is never
// touched. Writes nothing: the caller stores the record.
int EditExpiry(EditorState& state, ExpiryValues& values);

// The same on a record with the fields expiry_demote_level, expiry_minutes,
// expiry_date and expiry_flags (UserRecord, ConfigRecord), changed in place.
// The edit screen's X hot key: remove its hot keys,
// EditExpiryOf(state, state.current_record.user()); on 1 RedrawRecord and
// SaveCurrentRecord; put its hot keys back.
template <typename Record>
int EditExpiryOf(EditorState& state, Record& record) {
    ExpiryValues values;
    values.demote_level = record.expiry_demote_level;
    values.minutes = record.expiry_minutes;
    values.date = record.expiry_date;
    values.flags = record.expiry_flags;
    const int changed = EditExpiry(state, values);
    record.expiry_demote_level = values.demote_level;
    record.expiry_minutes = values.minutes;
    record.expiry_date = values.date;
    record.expiry_flags = values.flags;
    return changed;
}
