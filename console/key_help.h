// Key help: the names of key codes, the rows (keys and what they do) that the
// tables defining a place's keys give, and the window that F1 opens over the
// place to show them until any key is pressed.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace console {

// The F1 key, as every menu, form and key loop of the kit reads it.
inline constexpr Key kHelpKey = kF1;

// The name of a key as the help shows it: "F1", "Enter", "Ctrl+Enter (Ctrl+J,
// F10)" (Ctrl+Enter with the keys that do the same where a terminal cannot
// send it),
// "Shift+Tab", "Alt+X", "Alt+1", "Ctrl+Y", "PgUp", a character as itself
// ("W", "<", "-"), "Space" for the blank.
std::string KeyName(Key key);

// One row of a help window: the keys (names) and what they do.
struct KeyHelpRow {
    std::vector<std::string> keys;
    std::string text;
};

// A line of help that a table can hold: what a name on the screen (a column,
// a mark, a value) means there, shown as a row before the keys.
struct KeyNote {
    std::string_view keys;
    std::string_view text;
};

// The rows of one place, built from its key tables.
class KeyHelp {
  public:
    KeyHelp() = default;
    // Starts with the notes, in order.
    explicit KeyHelp(std::span<const KeyNote> notes) {
        for (const KeyNote& n : notes) Add(n.keys, n.text);
    }
    // Adds a key with what it does; a key whose text another row already has
    // joins that row ("Down, Tab"). A letter is named in capitals ('w' and 'W'
    // are one key). An empty text adds nothing.
    void Add(std::string_view keys, std::string_view text);
    void Add(Key key, std::string_view text) { Add(KeyName(key), text); }
    // Adds every row of another help, in order, joined as Add joins them.
    void Append(const KeyHelp& other);
    // Adds what the console's hot keys that carry a help text do.
    void AddHotKeys(const Console& con);

    const std::vector<KeyHelpRow>& rows() const { return rows_; }
    bool Empty() const { return rows_.empty(); }
    // Whether a key name is listed in any row.
    bool Lists(std::string_view key) const;

  private:
    std::vector<KeyHelpRow> rows_;
};

// The keys of a row as shown: names joined by ", ", three or more names that
// differ only in their last character, one after the other, as a range
// ("A..X"; a range after one of the same prefix without it: "Alt+1..8, A..X").
std::string KeysText(const KeyHelpRow& row);

// Colours of the help window (mapped to monochrome by the console when it is on).
struct KeyHelpColours {
    Attr border;
    Attr text;
    Attr keys;
};
inline constexpr KeyHelpColours kKeyHelpColours{0x1F, 0x1B, 0x1E};

// The help window of a place: opened centred over the active window when it
// fits inside it, else centred on the screen; the title on its top border, the
// rows in one column or two, "Any key closes this window" on the last row.
// It waits for any key (hot keys do not run meanwhile), closes and leaves the
// screen, the cursor and the hot keys as they were. 1, or 0 when there was
// nothing to show or the window could not be opened.
int ShowKeyHelp(Console& con, std::string_view title, const KeyHelp& help);

}  // namespace console
