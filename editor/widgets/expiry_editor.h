// The expiry editor: the window that chooses how an account expires (by date,
// by minutes of use or never), what then happens (demote, hang up or nothing),
// the date, the minutes and the demote level. One editor serves the account
// (ACCOUNT EXPIRY) and the upgrade profiles (PROFILE ACCOUNT EXPIRY, which adds
// a date relative to the day of the upgrade): each is a layout of this window.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "console/console.h"
#include "editor/shell/editor_state.h"
#include "userbase/access_classes.h"
#include "userbase/user_record.h"

// The values the window edits, with the widths the records give them. (The
// records are packed, so their fields cannot be bound by reference: the
// values travel in this struct and EditExpiryOf copies them in and out.)
struct ExpiryValues {
    int demote_level = 0;  // a version 2 level, or with `classes` a version 3 level number
    std::int32_t minutes = 0;
    DateStamp date{};
    std::uint8_t flags = 0;
    std::int16_t rel_months = 0;  // only a layout with a months value edits it
    // The board's classes when the demote level is a version 3 level: it is
    // then named by its class and picked from the classes. Null: the
    // version 2 access table (on a version 3 base its picker's status line
    // names the classes each level gives).
    const AccessClasses* classes = nullptr;
};

// ---- Layouts -----------------------------------------------------------------

// A place in the window (interior row and column).
struct ExpiryPlace {
    int row, col;
};
struct ExpiryBox {
    int top, left, bottom, right;
};
// One entry of the kind or action list: its row (the column is the layout's),
// its text, hot letter, the flag bit it stands for (0 for None) and the text
// of the value line.
struct ExpiryListEntry {
    int row;
    std::string_view text;
    char hot;
    std::uint8_t flag;
    std::string_view value;
};
// What a bar item does.
enum class ExpiryStep { kKind, kAction, kDate, kMonths, kMinutes, kPriv, kQuit };
struct ExpiryBarItem {
    std::string_view text;
    int col;
    char hot;
    ExpiryStep step;
};
struct ExpiryLabel {
    int row, col;
    std::string_view text;
};

struct ExpiryLayout {
    console::Rect window;  // screen cells, corners inclusive
    std::string_view title;
    int hint_col;  // of "ESC - Abort" in the title line
    int line_rows[2];
    int line_length;
    ExpiryBox boxes[3];
    int list_col;
    // The kind list: None first, then the kinds in the order in which their
    // bits are read (the first set bit gives the kind). A choice clears every
    // kind bit and sets the chosen entry's.
    std::span<const ExpiryListEntry> kinds;
    // The action list: None, Demote, Hang up (Hang up wins when both are set).
    std::span<const ExpiryListEntry> actions;
    std::span<const ExpiryLabel> labels;
    ExpiryPlace kind_value, date_value, months_value, minutes_value, action_value, demote_value;
    int bar_row;
    int bar_length;
    std::span<const ExpiryBarItem> bar;  // the bar opens on the last item (Quit)
};

// The ACCOUNT EXPIRY window of the edit screen and the Global Expiry settings.
extern const ExpiryLayout kAccountExpiryLayout;

// Edits the values in place in a window of the given layout. Returns 1 when
// any of them differs from its value at entry (the date by its displayed
// text), else 0. Esc on the bar puts back the demote level, the flags, the
// minutes and the months, but a date edited in this call stays edited (and
// then the result is 1). Only the kind bits and the action bits of the flags
// are ever changed; the time word of the date is never touched. A months
// value above 32767 is stored as 32767. Writes nothing: the caller stores
// the record.
int EditExpiryIn(EditorState& state, const ExpiryLayout& layout, ExpiryValues& values);

// The account expiry editor (kAccountExpiryLayout).
int EditExpiry(EditorState& state, ExpiryValues& values);

// The same on a record with the fields expiry_demote_level, expiry_minutes,
// expiry_date and expiry_flags (UserRecord, ConfigRecord), changed in place.
// The edit screen's X hot key: remove its hot keys,
// EditExpiryOf(state, state.current_record.user()); on 1 RedrawRecord and
// SaveCurrentRecord; put its hot keys back.
template <typename Record>
int EditExpiryOf(EditorState& state, Record& record) {
    ExpiryValues values;
    values.demote_level = record.expiry_demote_level;  // a version 2 level
    values.minutes = record.expiry_minutes;
    values.date = record.expiry_date;
    values.flags = record.expiry_flags;
    const int changed = EditExpiry(state, values);
    record.expiry_demote_level = static_cast<std::int16_t>(values.demote_level);
    record.expiry_minutes = values.minutes;
    record.expiry_date = values.date;
    record.expiry_flags = values.flags;
    return changed;
}

// The account expiry of a user record (the edit screen's X hot key), edited
// in place. The demote level is read and written through the record's layout
// (a signed version 2 level before version 3, an unsigned version 3 level
// number at the same offset on version 3); `classes`, when given, are the
// board's classes it is picked from. 1 when a value changed, as EditExpiry.
int EditUserExpiry(EditorState& state, std::span<unsigned char> record,
                   const AccessClasses* classes);
