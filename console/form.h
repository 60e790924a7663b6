// Entry forms: fields with masks on the active window, read together; Enter on
// the last field or Ctrl+Enter (F10) ends normally, Esc aborts and leaves the
// buffers as they were.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/key_help.h"

namespace console {

// Field modes.
inline constexpr int kFieldNew = 0;      // the field starts blank
inline constexpr int kFieldUpdate = 1;   // the buffer's text is shown and edited
inline constexpr int kFieldReplace = 2;  // shown; the first character typed clears it
                                         // (a cursor or editing key first keeps it)
// An update field that holds a right-aligned number (a mask of '%' and '#'
// only, blanks then digits up to its last cell) works as a replace field:
// "  180" with 365 typed becomes "365  ".

// Read results.
inline constexpr int kFormDone = 0;
inline constexpr int kFormAborted = 1;
inline constexpr int kFormError = -1;  // no field, no window, or a field off the interior

// Whether a mask character accepts a character byte:
//   '?' any character        '*' letter, digit, punctuation or blank
//   '%' digit or blank       '#' digit            '9' digit . + -
//   'T' digit ( ) - blank    'A' letter or blank
//   'L' 'M' 'U' letter or blank (lower, by word position, upper case)
//   'P' 'X' letter, digit or blank                'H' hex digit
//   'D' digit - /            'Y' Y y N n
//   'F' any but * ? ; , = + < > | / [ ] "         'W' as 'F' plus * and ?
// Any other mask character accepts nothing. Control bytes (below 0x20, 0x7F)
// are never characters.
bool MaskAccepts(char mask, std::uint8_t ch);
// The character as the mask stores it: case conversion of 'L' and 'U'; for
// 'M' upper case at the start of a word (`word_start`), else lower case.
std::uint8_t MaskConvert(char mask, std::uint8_t ch, bool word_start);

class Form {
  public:
    // Begins a form: the attribute of fields at rest and of the field being
    // edited.
    Form(Attr field_attr, Attr editing_attr);

    // A field at an interior position of the window active when Read runs; as
    // long as the mask. The buffer holds the text (up to its end or a NUL)
    // and receives, when the form ends normally, what the field shows padded
    // with blanks to the field's length, then a NUL when there is room.
    // Returns 1, or 0 when the buffer is shorter than the mask or the mask is
    // empty.
    int Field(int row, int col, std::span<char> buffer, std::string_view mask, int mode);
    // The same with a string buffer, resized to the mask's length on a normal end.
    int Field(int row, int col, std::string& buffer, std::string_view mask, int mode);
    // A string field longer than the cells it is shown in: the text scrolls
    // in `width` cells to keep the cursor in view, and shows from its start
    // when the cursor is elsewhere. 0 when the width is not below the mask's
    // length.
    int ScrollingField(int row, int col, std::string& buffer, std::string_view mask, int mode,
                       int width);

    // The key help (F1) of the form: its title and rows listed before the
    // form's own keys.
    void Help(std::string_view title, const KeyHelp& notes = {});

    // Runs with the field's number (0 up, in the order the fields were
    // defined) when Read starts on the first field and each time the cursor
    // moves on to another field: for a screen that says something about the
    // field being typed in.
    void OnFieldFocus(std::function<void(int field)> on_focus);

    // Reads the form: kFormDone, kFormAborted or kFormError. Keys: characters
    // the mask accepts are typed over (Ins toggles inserting), the field ends
    // move to the next field; Left/Right move in a field and across to the
    // neighbouring field; Home/End go to the start and end of the text;
    // Backspace and Del delete; Ctrl+Y clears the field; Up/Shift-Tab and
    // Down/Tab/Enter move between fields in the order defined (wrapping);
    // Enter on the last field and Ctrl+Enter anywhere end normally; Esc
    // aborts; F1 shows the key help. The cursor is shown while the form reads
    // and put back as it was.
    int Read(Console& con);
    // The rows the key help shows (notes, hot keys with a help text, the
    // form's keys).
    KeyHelp HelpRows(const Console& con) const;

    int FieldCount() const { return static_cast<int>(fields_.size()); }

  private:
    struct FieldData {
        int row = 0, col = 0;
        std::string mask;
        int mode = 0;
        std::span<char> span_buffer;
        std::string* string_buffer = nullptr;
        std::string text;  // what the field shows while the form runs
        int width = 0;     // cells shown; 0: as long as the mask
        int scroll = 0;    // the first character shown
    };
    struct Reader;  // one run of Read: the key table and the loop's state
    void LoadText(FieldData& f) const;
    void StoreText(FieldData& f) const;
    void DrawField(Console& con, const FieldData& f, Attr attr) const;

    Attr field_attr_;
    Attr editing_attr_;
    std::vector<FieldData> fields_;
    std::string help_title_ = "Entry form";
    KeyHelp help_notes_;
    std::function<void(int field)> on_focus_;
};

}  // namespace console
