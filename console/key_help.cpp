// Key help: key names, the rows built from the places' key tables, and the
// help window (its layout, placement and the wait for a key).
#include "console/key_help.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace console {
namespace {

struct NamedKey {
    Key key;
    std::string_view name;
};
constexpr std::array<NamedKey, 22> kNamedKeys{{
    {kEnter, "Enter"},
    {kCtrlEnter, "Ctrl+Enter (Ctrl+J, F10)"},  // the keys a terminal can send
    {kEsc, "Esc"},
    {kTab, "Tab"},
    {kShiftTab, "Shift+Tab"},
    {kBackspace, "Backspace"},
    {kHome, "Home"},
    {kEnd, "End"},
    {kUp, "Up"},
    {kDown, "Down"},
    {kLeft, "Left"},
    {kRight, "Right"},
    {kPgUp, "PgUp"},
    {kPgDn, "PgDn"},
    {kIns, "Ins"},
    {kDel, "Del"},
    {kGreyMinus, "-"},
    {kGreyPlus, "+"},
    {kF11, "F11"},
    {kF12, "F12"},
    {0x3900 | ' ', "Space"},
    {0x0E7F, "Ctrl+Backspace"},
}};

// The help window's texts and layout.
constexpr std::string_view kClosingHint = "Any key closes this window";
constexpr std::string_view kTitlePrefix = " Keys: ";
constexpr int kKeyTextGap = 2;     // between the keys and their text
constexpr int kColumnGap = 3;      // between two columns
constexpr int kMaxKeysWidth = 24;  // "Ctrl+Enter (Ctrl+J, F10)"
constexpr int kRangeMinimum = 3;   // names in a run shown as a range

// Whether `next` is `name` with its last character one higher.
bool Follows(const std::string& name, const std::string& next) {
    if (name.empty() || name.size() != next.size()) return false;
    const std::size_t last = name.size() - 1;
    return name.compare(0, last, next, 0, last) == 0 && next[last] == name[last] + 1;
}

}  // namespace

std::string KeyName(Key key) {
    for (const NamedKey& k : kNamedKeys) {
        if (k.key == key) return std::string(k.name);
    }
    char text[16];
    if (key >= kF1 && key <= kF10) {
        std::snprintf(text, sizeof text, "F%d", KeyScan(key) - KeyScan(kF1) + 1);
        return text;
    }
    if (key >= kAlt1 && key <= 0x8100) {
        std::snprintf(text, sizeof text, "Alt+%d", (KeyScan(key) - KeyScan(kAlt1) + 1) % 10);
        return text;
    }
    const std::uint8_t ch = KeyChar(key);
    if (ch == 0) {
        for (char letter = 'A'; letter <= 'Z'; ++letter) {
            if (AltLetter(letter) == key) return std::string("Alt+") + letter;
        }
    } else if (ch >= 1 && ch <= 26) {
        return std::string("Ctrl+") + static_cast<char>('A' + ch - 1);
    } else if (ch >= 0x20) {
        return std::string(1, static_cast<char>(ch));
    }
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(key));
    return text;
}

void KeyHelp::Add(std::string_view name, std::string_view text) {
    if (text.empty() || name.empty()) return;
    // A letter is named in capitals: 'w' and 'W' are one key of the help.
    std::string keys(name);
    if (keys.size() == 1 && keys[0] >= 'a' && keys[0] <= 'z')
        keys[0] = static_cast<char>(keys[0] - 'a' + 'A');
    for (KeyHelpRow& row : rows_) {
        if (row.text == text) {
            if (std::find(row.keys.begin(), row.keys.end(), keys) == row.keys.end())
                row.keys.push_back(keys);
            return;
        }
    }
    rows_.push_back(KeyHelpRow{{keys}, std::string(text)});
}

void KeyHelp::Append(const KeyHelp& other) {
    for (const KeyHelpRow& row : other.rows_) {
        for (const std::string& key : row.keys) Add(key, row.text);
    }
}

void KeyHelp::AddHotKeys(const Console& con) {
    for (const HotKey& hot : con.HotKeys()) Add(hot.key, hot.help);
}

bool KeyHelp::Lists(std::string_view key) const {
    return std::any_of(rows_.begin(), rows_.end(), [key](const KeyHelpRow& row) {
        return std::find(row.keys.begin(), row.keys.end(), key) != row.keys.end();
    });
}

std::string KeysText(const KeyHelpRow& row) {
    std::string text;
    std::string last_prefix;  // of the range written last
    const std::size_t n = row.keys.size();
    for (std::size_t i = 0; i < n;) {
        std::size_t end = i;  // the last name of the run starting at i
        while (end + 1 < n && Follows(row.keys[end], row.keys[end + 1])) ++end;
        if (!text.empty()) text += ", ";
        if (end - i + 1 >= kRangeMinimum) {
            // A range after a range of the same prefix leaves the prefix out
            // ("Alt+1..8, A..X").
            const std::string& first = row.keys[i];
            const std::string prefix = first.substr(0, first.size() - 1);
            text += (prefix == last_prefix ? first.substr(prefix.size()) : first) + ".." +
                    row.keys[end].back();
            last_prefix = prefix;
            i = end + 1;
        } else {
            text += row.keys[i];
            last_prefix.clear();
            ++i;
        }
    }
    return text;
}

int ShowKeyHelp(Console& con, std::string_view title, const KeyHelp& help) {
    const std::vector<KeyHelpRow>& rows = help.rows();
    if (rows.empty()) return 0;
    std::vector<std::string> keys;
    for (const KeyHelpRow& row : rows) keys.push_back(KeysText(row));

    // One column when the rows fit the screen's height, else two, each as wide
    // as its keys and texts; the wider texts are cut where the two would not
    // fit the screen's width.
    const int n = static_cast<int>(rows.size());
    const int max_rows = kScreenRows - 3;  // border and the closing hint
    const int columns = n <= max_rows ? 1 : 2;
    const int per_column = (n + columns - 1) / columns;
    std::array<int, 2> keys_width{0, 0}, text_width{0, 0};
    for (int i = 0; i < n; ++i) {
        const std::size_t c = static_cast<std::size_t>(i / per_column);
        keys_width[c] =
            std::max(keys_width[c], static_cast<int>(keys[static_cast<std::size_t>(i)].size()));
        keys_width[c] = std::min(keys_width[c], kMaxKeysWidth);
        text_width[c] = std::max(text_width[c],
                                 static_cast<int>(rows[static_cast<std::size_t>(i)].text.size()));
    }
    auto used = [&] {
        int w = 0;
        for (int c = 0; c < columns; ++c)
            w += keys_width[static_cast<std::size_t>(c)] + kKeyTextGap +
                 text_width[static_cast<std::size_t>(c)];
        return w + (columns - 1) * kColumnGap + 2;
    };
    while (used() > kScreenCols - 2) {
        std::size_t wider = text_width[0] >= text_width[1] || columns == 1 ? 0 : 1;
        --text_width[wider];
    }
    const int title_width = static_cast<int>(kTitlePrefix.size() + title.size()) + 2;
    int inner_width = std::max({used(), static_cast<int>(kClosingHint.size()) + 2, title_width});
    inner_width = std::min(inner_width, kScreenCols - 2);
    const int height = std::min(per_column + 1, max_rows) + 2;
    const int width = inner_width + 2;

    // Over the active window when it holds the help, else over the screen.
    Rect area{0, 0, kScreenRows - 1, kScreenCols - 1};
    if (con.HasWindow()) {
        const Rect w = con.WindowRect();
        if (w.Height() >= height && w.Width() >= width) area = w;
    }
    const int top = area.top + (area.Height() - height) / 2;
    const int left = area.left + (area.Width() - width) / 2;

    const bool cursor_was_visible = con.CursorVisible();
    const int cursor_row = con.screen().cursor_row;
    const int cursor_col = con.screen().cursor_col;
    const KeyHelpColours c = kKeyHelpColours;
    if (!con.OpenWindow(top, left, top + height - 1, left + width - 1, 0, c.border, c.text))
        return 0;
    con.HideCursor();
    std::string heading(kTitlePrefix);
    heading.append(title).append(" ");
    con.Title(heading, TitlePlace::kCentre, c.border);
    for (int i = 0; i < n; ++i) {
        const std::size_t column = static_cast<std::size_t>(i / per_column);
        const int row = i % per_column;
        const int col =
            column == 0 ? 1 : 1 + keys_width[0] + kKeyTextGap + text_width[0] + kColumnGap;
        const std::string& k = keys[static_cast<std::size_t>(i)];
        con.Print(row, col, c.keys, k.substr(0, static_cast<std::size_t>(keys_width[column])));
        const std::string& text = rows[static_cast<std::size_t>(i)].text;
        con.Print(row, col + keys_width[column] + kKeyTextGap, c.text,
                  text.substr(0, static_cast<std::size_t>(std::max(text_width[column], 0))));
    }
    con.PrintCentred(height - 3, c.keys, kClosingHint);

    std::vector<HotKey> hot_keys = con.SaveHotKeys();
    con.ClearHotKeys();
    con.ReadKey();
    con.RestoreHotKeys(std::move(hot_keys));
    con.CloseWindow();
    con.screen().cursor_row = cursor_row;
    con.screen().cursor_col = cursor_col;
    if (cursor_was_visible) con.ShowCursor();
    return 1;
}

}  // namespace console
