// Entry forms: the mask character sets, field buffers, and the key loop that
// edits the fields of the active window.
#include "console/form.h"

#include <algorithm>
#include <cstring>

namespace console {
namespace {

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
bool In(std::uint8_t c, const char* set) {
    return c != 0 && std::strchr(set, c) != nullptr;
}

// The characters a file-name position ('F') refuses.
constexpr const char* kNotInFileName = "*?;,=+<>|/[]\"";

}  // namespace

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
            return c == '*' || c == '?' || !In(c, kNotInFileName);
        default:
            return false;
    }
}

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

// The field's text from its buffer: up to a NUL or the field's length,
// padded with blanks.
void Form::LoadText(FieldData& f) const {
    std::string_view src;
    if (f.string_buffer) {
        src = *f.string_buffer;
    } else {
        src = std::string_view(f.span_buffer.data(), f.span_buffer.size());
    }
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
    if (f.span_buffer.size() > f.text.size()) f.span_buffer[f.text.size()] = '\0';
}

void Form::DrawField(Console& con, const FieldData& f, Attr attr) const {
    con.Print(f.row, f.col, attr, f.text);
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

    const int last = static_cast<int>(fields_.size()) - 1;
    int cur = 0;
    int pos = 0;
    bool armed = fields_[0].mode == kFieldReplace;
    bool insert = false;
    int result = kFormDone;

    auto go_to = [&](int next, int next_pos) {
        DrawField(con, fields_[cur], field_attr_);
        if (next != cur) armed = fields_[next].mode == kFieldReplace;
        cur = next;
        pos = next_pos;
    };
    auto remove_at = [](std::string& text, int at) {
        text.erase(static_cast<std::size_t>(at), 1);
        text.push_back(' ');
    };

    for (;;) {
        FieldData& f = fields_[cur];
        const int len = static_cast<int>(f.mask.size());
        DrawField(con, f, editing_attr_);
        con.PlaceCursor(f.row, std::min(f.col + pos, con.InteriorWidth() - 1));
        Key key = con.ReadKey();
        if (key == kEsc) {
            result = kFormAborted;
            break;
        }
        if (key == kCtrlEnter || (key == kEnter && cur == last)) break;
        std::uint8_t ch = KeyChar(key);
        switch (key) {
            case kEnter:
            case kTab:
            case kDown:
                go_to(cur == last ? 0 : cur + 1, 0);
                continue;
            case kShiftTab:
            case kUp:
                go_to(cur == 0 ? last : cur - 1, 0);
                continue;
            case kLeft:
                armed = false;
                if (pos > 0) {
                    --pos;
                } else if (cur > 0) {
                    go_to(cur - 1, static_cast<int>(fields_[cur - 1].mask.size()) - 1);
                }
                continue;
            case kRight:
                armed = false;
                if (pos < len - 1) {
                    ++pos;
                } else if (cur < last) {
                    go_to(cur + 1, 0);
                }
                continue;
            case kHome:
                armed = false;
                pos = 0;
                continue;
            case kEnd: {
                armed = false;
                auto end = f.text.find_last_not_of(' ');
                pos = end == std::string::npos ? 0 : std::min(static_cast<int>(end) + 1, len - 1);
                continue;
            }
            case kBackspace:
                armed = false;
                if (pos > 0) remove_at(f.text, --pos);
                continue;
            case kDel:
                armed = false;
                remove_at(f.text, pos);
                continue;
            case kIns:
                armed = false;
                insert = !insert;
                continue;
            default:
                break;
        }
        // The first character of a replace field goes to its start.
        const int at = armed ? 0 : pos;
        if (ch == 0 || !MaskAccepts(f.mask[at], ch)) continue;  // a rejected key does nothing
        if (armed) {
            f.text.assign(len, ' ');
            pos = 0;
            armed = false;
        }
        bool word_start = pos == 0 || !((f.text[pos - 1] >= 'A' && f.text[pos - 1] <= 'Z') ||
                                        (f.text[pos - 1] >= 'a' && f.text[pos - 1] <= 'z'));
        char stored = static_cast<char>(MaskConvert(f.mask[pos], ch, word_start));
        if (insert) {
            f.text.insert(f.text.begin() + pos, stored);
            f.text.pop_back();
        } else {
            f.text[pos] = stored;
        }
        if (pos < len - 1) {
            ++pos;
        } else if (cur < last) {
            go_to(cur + 1, 0);
        }
    }

    for (FieldData& f : fields_) {
        if (result == kFormDone) {
            StoreText(f);
        } else {
            LoadText(f);  // show the buffers as they were
        }
        DrawField(con, f, field_attr_);
    }
    con.screen().cursor_row = saved_row;
    con.screen().cursor_col = saved_col;
    if (!cursor_was_visible) con.HideCursor();
    return result;
}

}  // namespace console
