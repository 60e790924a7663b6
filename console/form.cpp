// Entry forms: the mask character sets, field buffers, and the key loop that
// edits the fields of the active window.
#include "console/form.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace console {
namespace {

// Runs an entry form over buffers the caller owns. The Field overloads only register fields; Read
// then checks them, loads each buffer into a working text as long as the mask, and loops over keys
// until one ends the form. Each key is looked up in a table of Reader handlers, and a key missing
// there goes to Type, which asks the mask functions whether and how to store it. Editing touches
// only the working texts, so the buffers change solely on a normal end and an abort just reloads
// them.
bool IsLetter(std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}
bool IsCharacter(std::uint8_t c) {
    return c >= 0x20 && c != 0x7F;
}
bool IsHex(std::uint8_t c) {
    return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
// strchr also finds the terminating NUL of the set, so a zero byte has to be ruled out first.
bool In(std::uint8_t c, const char* set) {
    return c != 0 && std::strchr(set, c) != nullptr;
}

// The characters a file-name position ('F') refuses.
constexpr const char* kNotInFileName = "*?;,=+<>|/[]\"";

}  // namespace

// Control bytes are refused before the mask is looked at. Bytes from 0x80 up pass only '?', 'F'
// and 'W', as the other sets are plain ASCII.
bool MaskAccepts(char mask, std::uint8_t c) {
    if (!IsCharacter(c)) return false;
    switch (mask) {
        case '?':
            return true;
        case '*':
            return c < 0x7F;
        case '%':
            return IsDigit(c) || c == ' ';
        case '#':
            return IsDigit(c);
        case '9':
            return IsDigit(c) || In(c, ".+-");
        case 'T':
            return IsDigit(c) || In(c, "()- ");
        case 'A':
        case 'L':
        case 'M':
        case 'U':
            return IsLetter(c) || c == ' ';
        case 'P':
        case 'X':
            return IsLetter(c) || IsDigit(c) || c == ' ';
        case 'H':
            return IsHex(c);
        case 'D':
            return IsDigit(c) || In(c, "-/");
        case 'Y':
            return In(c, "YyNn");
        case 'F':
            return !In(c, kNotInFileName);
        case 'W':
            // '*' and '?' are in the refused set, so they are let through before it is consulted.
            return c == '*' || c == '?' || !In(c, kNotInFileName);
        default:
            return false;
    }
}

// Changes ASCII letters only; digits, blanks and bytes from 0x80 up come back as they are. It does
// not check the mask's character set, so call MaskAccepts first.
std::uint8_t MaskConvert(char mask, std::uint8_t c, bool word_start) {
    auto upper = [](std::uint8_t x) -> std::uint8_t { return (x >= 'a' && x <= 'z') ? x - 32 : x; };
    auto lower = [](std::uint8_t x) -> std::uint8_t { return (x >= 'A' && x <= 'Z') ? x + 32 : x; };
    switch (mask) {
        case 'L':
            return lower(c);
        case 'U':
            return upper(c);
        case 'M':
            return word_start ? upper(c) : lower(c);
        default:
            return c;
    }
}

Form::Form(Attr field_attr, Attr editing_attr)
    : field_attr_(field_attr), editing_attr_(editing_attr) {}

// Keeps a view of the caller's memory, which must stay valid until the last Read. The size check
// here is what lets StoreText copy without a bound of its own. A refused field is not added, so
// later fields move up one place in the key order.
int Form::Field(int row, int col, std::span<char> buffer, std::string_view mask, int mode) {
    if (mask.empty() || buffer.size() < mask.size()) return 0;
    FieldData f;
    f.row = row;
    f.col = col;
    f.mask = std::string(mask);
    f.mode = mode;
    f.span_buffer = buffer;
    fields_.push_back(std::move(f));
    return 1;
}

// Keeps the string's address, so the string must outlive the form's last Read. Its present length
// does not matter, because storing replaces the whole content.
int Form::Field(int row, int col, std::string& buffer, std::string_view mask, int mode) {
    if (mask.empty()) return 0;
    FieldData f;
    f.row = row;
    f.col = col;
    f.mask = std::string(mask);
    f.mode = mode;
    f.string_buffer = &buffer;
    fields_.push_back(std::move(f));
    return 1;
}

int Form::ScrollingField(int row, int col, std::string& buffer, std::string_view mask, int mode,
                         int width) {
    if (width <= 0 || static_cast<std::size_t>(width) >= mask.size()) return 0;
    if (!Field(row, col, buffer, mask, mode)) return 0;
    fields_.back().width = width;
    return 1;
}

// The field's text from its buffer: up to a NUL or the field's length,
// padded with blanks.
void Form::LoadText(FieldData& f) const {
    std::string_view src;
    if (f.string_buffer) {
        src = *f.string_buffer;
    } else {
        src = std::string_view(f.span_buffer.data(), f.span_buffer.size());
    }
    // With no NUL, find gives npos and the mask's length wins; substr itself stops at the end of a
    // shorter buffer. For a mask of 5, "ab", NUL, "xy" loads as "ab" and three blanks.
    src = src.substr(0, std::min(src.find('\0'), f.mask.size()));
    f.text.assign(src);
    f.text.resize(f.mask.size(), ' ');
}

void Form::StoreText(FieldData& f) const {
    if (f.string_buffer) {
        *f.string_buffer = f.text;
        return;
    }
    std::copy(f.text.begin(), f.text.end(), f.span_buffer.begin());
    // For a mask of 5 and a buffer of 8, the text fills cells 0 to 4, the NUL goes to cell 5 and
    // the rest stays untouched. A buffer exactly as long as the mask gets no NUL.
    if (f.span_buffer.size() > f.text.size()) f.span_buffer[f.text.size()] = '\0';
}

void Form::DrawField(Console& con, const FieldData& f, Attr attr) const {
    if (f.width == 0) {
        con.Print(f.row, f.col, attr, f.text);
        return;
    }
    con.Print(f.row, f.col, attr,
              std::string_view(f.text).substr(static_cast<std::size_t>(f.scroll),
                                              static_cast<std::size_t>(f.width)));
}

void Form::Help(std::string_view title, const KeyHelp& notes) {
    help_title_ = std::string(title);
    help_notes_ = notes;
}

void Form::OnFieldFocus(std::function<void(int field)> on_focus) {
    on_focus_ = std::move(on_focus);
}

// Whether a field holds a right-aligned number: only digit positions in its
// mask, blanks and then at least one digit up to its last cell.
static bool HoldsNumber(std::string_view mask, std::string_view text) {
    if (mask.find_first_not_of("%#") != std::string_view::npos) return false;
    // In "  180" the search for a non-digit starts at cell 2 and finds none, so it counts as a
    // number; "180  " fails on the blank in cell 3.
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return false;
    return text.find_first_not_of("0123456789", first) == std::string_view::npos;
}

struct Form::Reader {
    enum class Next { kGoOn, kDone, kAborted };
    struct KeyAction {
        Key key;
        std::string_view text;
        Next (Reader::*act)();
    };
    static const KeyAction kKeys[];

    Form& form;
    Console& con;
    int last = 0;
    int cur = 0;
    int pos = 0;
    // While set, the next accepted character replaces the whole text instead of one cell.
    bool armed = false;
    // Stays as it is when the cursor changes fields.
    bool insert = false;

    FieldData& Field() { return form.fields_[static_cast<std::size_t>(cur)]; }
    int Length() { return static_cast<int>(Field().mask.size()); }
    bool Arms(const FieldData& f) const {
        return f.mode == kFieldReplace || (f.mode == kFieldUpdate && HoldsNumber(f.mask, f.text));
    }
    // A scrolling field keeps the cursor in its cells.
    void Scroll() {
        FieldData& f = Field();
        if (f.width == 0) return;
        if (pos < f.scroll) f.scroll = pos;
        if (pos >= f.scroll + f.width) f.scroll = pos - f.width + 1;
    }
    void GoTo(int next, int next_pos) {
        Field().scroll = 0;
        form.DrawField(con, Field(), form.field_attr_);
        const bool moved = next != cur;
        if (moved) armed = Arms(form.fields_[static_cast<std::size_t>(next)]);
        cur = next;
        pos = next_pos;
        if (moved && form.on_focus_) form.on_focus_(cur);
    }
    void RemoveAt(int at) {
        Field().text.erase(static_cast<std::size_t>(at), 1);
        Field().text.push_back(' ');
    }

    Next Abort() { return Next::kAborted; }
    Next Done() { return Next::kDone; }
    Next Enter() { return cur == last ? Next::kDone : NextField(); }
    Next NextField() {
        GoTo(cur == last ? 0 : cur + 1, 0);
        return Next::kGoOn;
    }
    Next PreviousField() {
        GoTo(cur == 0 ? last : cur - 1, 0);
        return Next::kGoOn;
    }
    Next Left() {
        armed = false;
        if (pos > 0) {
            --pos;
        } else if (cur > 0) {
            // Lands on the last cell, not at the end of the text. GoTo runs after armed was
            // cleared, so it can arm the field just entered.
            GoTo(cur - 1,
                 static_cast<int>(form.fields_[static_cast<std::size_t>(cur - 1)].mask.size()) - 1);
        }
        return Next::kGoOn;
    }
    Next Right() {
        armed = false;
        if (pos < Length() - 1) {
            ++pos;
        } else if (cur < last) {
            GoTo(cur + 1, 0);
        }
        return Next::kGoOn;
    }
    Next Home() {
        armed = false;
        pos = 0;
        return Next::kGoOn;
    }
    Next End() {
        armed = false;
        const auto end = Field().text.find_last_not_of(' ');
        // "ab   " puts the cursor on cell 2, just after the text; a full field of 5 would give 5
        // and is held to 4.
        pos = end == std::string::npos ? 0 : std::min(static_cast<int>(end) + 1, Length() - 1);
        return Next::kGoOn;
    }
    Next Backspace() {
        armed = false;
        if (pos > 0) RemoveAt(--pos);
        return Next::kGoOn;
    }
    Next Delete() {
        armed = false;
        RemoveAt(pos);
        return Next::kGoOn;
    }
    Next Insert() {
        armed = false;
        insert = !insert;
        return Next::kGoOn;
    }
    Next Clear() {
        armed = false;
        Field().text.assign(static_cast<std::size_t>(Length()), ' ');
        pos = 0;
        return Next::kGoOn;
    }
    // Leaves armed alone, so a number can still be replaced after reading the help.
    Next ShowHelp() {
        ShowKeyHelp(con, form.help_title_, form.HelpRows(con));
        return Next::kGoOn;
    }

    // A character the mask accepts at the cursor (at the start of an armed
    // field, which it clears first) is typed; others do nothing.
    void Type(std::uint8_t ch) {
        FieldData& f = Field();
        const int len = Length();
        // An armed field will take the character in its first cell wherever the cursor stands, so
        // that cell's mask decides. The test comes before the clearing, so a refused character
        // leaves the old text intact.
        const int at = armed ? 0 : pos;
        if (ch == 0 || !MaskAccepts(f.mask[static_cast<std::size_t>(at)], ch)) return;
        if (armed) {
            f.text.assign(static_cast<std::size_t>(len), ' ');
            pos = 0;
            armed = false;
        }
        auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
        // Any non-letter before the cursor starts a word: under an all-'M' mask, "ann-lee" is
        // stored as "Ann-Lee".
        const bool word_start = pos == 0 || !letter(f.text[static_cast<std::size_t>(pos - 1)]);
        const char stored =
            static_cast<char>(MaskConvert(f.mask[static_cast<std::size_t>(pos)], ch, word_start));
        if (insert) {
            // The last cell drops off to keep the length: 'x' inserted at cell 1 of "abc  " gives
            // "axbc ".
            f.text.insert(f.text.begin() + pos, stored);
            f.text.pop_back();
        } else {
            f.text[static_cast<std::size_t>(pos)] = stored;
        }
        // A filled field passes the cursor on to the next. In the last field it stays on the last
        // cell, and typing does not end the form.
        if (pos < len - 1) {
            ++pos;
        } else if (cur < last) {
            GoTo(cur + 1, 0);
        }
    }
};

// The form's keys, in the order the key help lists them; keys with the same
// text share a row.
const Form::Reader::KeyAction Form::Reader::kKeys[] = {
    {kEnter, "next field; on the last field: end and keep", &Reader::Enter},
    {kCtrlEnter, "end and keep what was typed", &Reader::Done},
    {kEsc, "abort: every field as it was", &Reader::Abort},
    {kDown, "next field (from the last: the first)", &Reader::NextField},
    {kTab, "next field (from the last: the first)", &Reader::NextField},
    {kUp, "previous field (from the first: the last)", &Reader::PreviousField},
    {kShiftTab, "previous field (from the first: the last)", &Reader::PreviousField},
    {kLeft, "move in the field, on into the next one", &Reader::Left},
    {kRight, "move in the field, on into the next one", &Reader::Right},
    {kHome, "go to the start of the field", &Reader::Home},
    {kEnd, "go to the end of the text", &Reader::End},
    {kBackspace, "delete the character before the cursor", &Reader::Backspace},
    {kDel, "delete the character under the cursor", &Reader::Delete},
    {kIns, "switch between typing over and inserting", &Reader::Insert},
    {kCtrlY, "clear the field", &Reader::Clear},
    {kHelpKey, "show this help", &Reader::ShowHelp},
};

// What typing does, listed after the keys.
constexpr std::string_view kTypingKeys = "Characters";
constexpr std::string_view kTypingText = "typed in; a digit first replaces a number";

KeyHelp Form::HelpRows(const Console& con) const {
    // Works on a copy, so repeated calls do not add to the stored notes.
    KeyHelp help = help_notes_;
    help.AddHotKeys(con);
    for (const Reader::KeyAction& k : Reader::kKeys) {
        // A key taken by a hot key is left out here, so the form's own text for it is not listed.
        if (!con.HasHotKey(k.key)) help.Add(k.key, k.text);
    }
    help.Add(kTypingKeys, kTypingText);
    return help;
}

int Form::Read(Console& con) {
    if (fields_.empty() || !con.HasWindow()) return kFormError;
    for (const FieldData& f : fields_) {
        if (f.row < 0 || f.col < 0 || f.row >= con.InteriorHeight() ||
            f.col >= con.InteriorWidth()) {
            return kFormError;
        }
    }
    for (FieldData& f : fields_) {
        LoadText(f);
        if (f.mode == kFieldNew) f.text.assign(f.mask.size(), ' ');
        DrawField(con, f, field_attr_);
    }
    const bool cursor_was_visible = con.CursorVisible();
    const int saved_row = con.screen().cursor_row;
    const int saved_col = con.screen().cursor_col;
    con.ShowCursor();

    Reader r{*this, con};
    r.last = static_cast<int>(fields_.size()) - 1;
    r.armed = r.Arms(fields_[0]);
    if (on_focus_) on_focus_(0);
    Reader::Next next = Reader::Next::kGoOn;
    while (next == Reader::Next::kGoOn) {
        FieldData& f = r.Field();
        r.Scroll();
        DrawField(con, f, editing_attr_);
        con.PlaceCursor(f.row, std::min(f.col + r.pos - f.scroll, con.InteriorWidth() - 1));
        Key key = con.ReadKey();
        if (IsCtrlEnter(key)) key = kCtrlEnter;  // F10 where the terminal cannot send it
        const Reader::KeyAction* action = nullptr;
        for (const Reader::KeyAction& k : Reader::kKeys) {
            if (k.key == key) action = &k;
        }
        if (action) {
            next = (r.*(action->act))();
        } else {
            r.Type(KeyChar(key));
        }
    }
    const int result = next == Reader::Next::kDone ? kFormDone : kFormAborted;

    for (FieldData& f : fields_) {
        if (result == kFormDone) {
            StoreText(f);
        } else {
            LoadText(f);  // show the buffers as they were
        }
        f.scroll = 0;
        DrawField(con, f, field_attr_);
    }
    con.screen().cursor_row = saved_row;
    con.screen().cursor_col = saved_col;
    if (!cursor_was_visible) con.HideCursor();
    return result;
}

}  // namespace console
