// The SET USER KEYS window and the flags window of the edit screen: both edit
// current_record in memory, put it back on Esc, and commit a kept change with
// SaveCurrentRecord.
#include "editor/screens/user_keys_flags.h"

#include <array>
#include <string_view>

#include "console/menu.h"
#include "editor/screens/record_commit.h"
#include "editor/shell/colours.h"
#include "editor/shell/formatting.h"
#include "editor/widgets/key_widgets.h"

namespace {

// --- SET USER KEYS: texts, positions and colours ------------------------------

constexpr console::Rect kKeysWindow{2, 15, 22, 63};
// The title holds the hint and the word Quit as well. The hint is printed again at column 29 in
// its own colour, and the menu's Quit item lands on the word at column 42 (29 + 13).
constexpr std::string_view kKeysTitle = " SET USER KEYS               ESC - Abort  Quit ";
constexpr std::string_view kKeysHint = "ESC - Abort  Quit";
constexpr int kKeysHintCol = 29;
constexpr int kKeysLineRows[] = {1, 10};
constexpr int kKeysLineLength = 48;
constexpr int kKeysDividerCol = 23, kKeysDividerRow = 1, kKeysDividerLength = 19;
constexpr console::Attr kKeyLabelAttr = 0x31;
constexpr console::Attr kKeyLetterAttr = 0x79;
constexpr console::Attr kKeysBar = 0x4F;
// Key items use their bit number, 0 to 31, as tag, so Quit needs a tag outside that range.
constexpr int kQuitRow = 0, kQuitCol = 42, kQuitTag = 33;
constexpr std::string_view kQuitText = "Quit";
// The key help of the keys window.
constexpr std::string_view kKeysHelpTitle = "Set user keys";
constexpr std::string_view kKeyItemHelp = "switch that key ON or OFF";
constexpr std::string_view kQuitHelp = "Quit: keep the keys";
constexpr std::string_view kQuitNoteKeys = "Home, Enter";
constexpr std::string_view kQuitNote = "Quit (the first item): keep the keys";
constexpr std::string_view kKeysEscHelp = "abort: the keys as they were";
// The keys' text on the edit screen (edit window position).
constexpr int kEditKeysRow = 18, kEditKeysCol = 24;

// The four blocks of eight keys.
struct KeyBlock {
    // Places eight consecutive keys, one to a row downwards, with columns for the label, the
    // letter and the ON/OFF item.
    int first_bit, first_row, label_col, letter_col, item_col;
};
// Bit 19 falls in the third block: row 2 + (19 - 16) = 5, with its label at column 25, letter at
// 41 and state at 43. Together the blocks must cover bits 0 to 31 once each.
constexpr std::array<KeyBlock, 4> kKeyBlocks{{
    {0, 2, 1, 17, 19},
    {8, 11, 1, 17, 19},
    {16, 2, 25, 41, 43},
    {24, 11, 25, 41, 43},
}};
constexpr int kKeysPerBlock = 8;

std::string_view KeyStateText(bool on) {
    // Both texts are three characters wide, so one fully covers the other when a key is switched.
    return on ? " ON" : "OFF";
}

// --- Flags window: texts, positions and colours --------------------------------

constexpr console::Rect kFlagsWindow{5, 42, 20, 58};
constexpr console::Attr kFlagsAttr = 0x71;
constexpr console::Attr kFlagsHot = 0x79;
constexpr console::Attr kFlagsBar = 0x4F;
constexpr int kFlagsLineRow = 1, kFlagsLineLength = 15;
constexpr int kFlagFirstRow = 2, kFlagLabelCol = 1, kFlagItemCol = 11;
constexpr std::string_view kAbortText = "Abort";
// Flag items are tagged 0 to 11 by their place in kFlagLines, and the loop takes each tag from
// kAbortTag up as an end of the window. A further flag line would need this tag and kExitTag moved
// up.
constexpr int kAbortRow = 0, kAbortCol = 1, kAbortHot = 'o', kAbortTag = 12;
constexpr std::string_view kExitText = "Exit";
constexpr int kExitRow = 0, kExitCol = 10, kExitTag = 13;
// The key help of the flags window.
constexpr std::string_view kFlagsHelpTitle = "User flags";
constexpr std::string_view kFlagItemHelp = "switch ";
constexpr std::string_view kAbortHelp = "Abort: the flags as they were";
constexpr std::string_view kExitHelp = "Exit: keep the flags";

// The flags in window order: the row of kFlagTable, the hot letter and the
// column where the label shows it.
struct FlagLine {
    int flag;  // row of kFlagTable
    char hot;
    int hot_col;
};
// Labels start at column 1, so the E of "FS Editor", its fourth character, is at column 4. The
// place in this array is the menu tag, and the first number is the row of kFlagTable: tag 0 stands
// for row 8.
constexpr std::array<FlagLine, 12> kFlagLines{{
    {8, 'E', 4},   // FS Editor
    {2, 'R', 4},   // FS Reader
    {0, 'H', 1},   // Hot Keys
    {7, 'I', 1},   // IBM Chars
    {9, 'M', 1},   // More Prmt
    {5, 'T', 5},   // Use Tabs
    {4, 'L', 6},   // User List
    {1, 'A', 6},   // Chat Aval
    {10, 'U', 1},  // Used Max
    {6, 'B', 1},   // Bad LogOn
    {11, 'C', 1},  // Clr Scrn
    {3, 'N', 1},   // Nerd User
}};

const FlagInfo& FlagOf(const FlagLine& line) {
    return kFlagTable[static_cast<std::size_t>(line.flag)];
}

std::string_view YesNo(bool yes) {
    // Padded to the width of YES, so the column stays aligned and no old letter remains.
    return yes ? "YES" : " NO";
}

// Draws just the fixed parts: lines, title, labels and letters. The ON/OFF states are left to the
// menu items, which change while the window is open.
void DrawKeysWindow(EditorState& state) {
    console::Console& con = state.con;
    for (int row : kKeysLineRows) {
        con.HorizontalLine(row, 0, kKeysLineLength, colours::kBorderType, colours::kMenu);
    }
    con.VerticalLine(kKeysDividerRow, kKeysDividerCol, kKeysDividerLength, colours::kBorderType,
                     colours::kMenu);
    con.Print(0, 0, colours::kTitle, kKeysTitle);
    con.Print(0, kKeysHintCol, colours::kTitleHint, kKeysHint);
    const auto& labels = state.config.record.key_labels;
    for (const KeyBlock& block : kKeyBlocks) {
        for (int i = 0; i < kKeysPerBlock; ++i) {
            const int bit = block.first_bit + i;
            const int row = block.first_row + i;
            con.Print(row, block.label_col, kKeyLabelAttr,
                      FieldText(labels[static_cast<std::size_t>(bit)]));
            con.PrintChar(row, block.letter_col, kKeyLetterAttr,
                          static_cast<std::uint8_t>(kKeyNames[static_cast<std::size_t>(bit)]));
        }
    }
}

}  // namespace

int EditUserKeys(EditorState& state) {
    console::Console& con = state.con;
    // The table is taken out for the whole run of the window and put back at the single return,
    // after any save.
    auto hot_keys = con.SaveHotKeys();
    con.ClearHotKeys();
    UserRecord& user = state.current_record.user();
    // Needed twice: to undo the edits on Esc and to tell whether the keys really differ at the
    // end.
    const std::uint32_t copy = user.keys;

    OpenWindowOrExit(state, kKeysWindow, colours::kMenuBorder, colours::kMenu);
    con.HideCursor();
    DrawKeysWindow(state);

    console::Menu menu;
    menu.BeginInActiveWindow();
    console::KeyHelp notes;
    notes.Add(kQuitNoteKeys, kQuitNote);
    menu.Help(kKeysHelpTitle, notes);
    menu.DescribeKey(console::kEsc, kKeysEscHelp);
    menu.Item(kQuitRow, kQuitCol, kQuitText, '\n', kQuitTag);
    menu.ItemHelp(kQuitHelp);
    for (const KeyBlock& block : kKeyBlocks) {
        for (int i = 0; i < kKeysPerBlock; ++i) {
            const int bit = block.first_bit + i;
            const std::uint32_t mask = 1u << bit;
            // The handler switches the key directly in current_record and rewrites its own item,
            // so the menu runs on without being rebuilt. bit and mask are captured by value
            // because they are gone once the loop ends; user and menu outlive the menu's run.
            menu.Item(block.first_row + i, block.item_col, KeyStateText((user.keys & mask) != 0),
                      kKeyNames[static_cast<std::size_t>(bit)], bit, 0, [&, bit, mask] {
                          user.keys ^= mask;
                          menu.SetItemText(bit, KeyStateText((user.keys & mask) != 0));
                      });
            menu.ItemHelp(kKeyItemHelp);
        }
    }
    menu.End(kQuitTag, console::kMenuTypeList, 0, 0, colours::kMenu, colours::kMenu, colours::kMenu,
             kKeysBar);
    // The returned tag is not needed: the handlers have already made the changes, and only Esc has
    // to be told apart from Quit.
    GetOrExit(state, menu);
    const bool escaped = menu.EndedByEsc();
    if (escaped) user.keys = copy;
    con.CloseWindow();

    int changed = 0;
    // Compares the values, not the key presses: a key switched on and off again counts as
    // unchanged and nothing is written.
    if (!escaped && user.keys != copy) {
        // Row and column belong to the edit window, so this must come after CloseWindow.
        con.Print(kEditKeysRow, kEditKeysCol, colours::kField, FormatKeys(user.keys));
        SaveCurrentRecord(state);
        changed = 1;
    }
    con.RestoreHotKeys(std::move(hot_keys));
    return changed;
}

int EditUserFlags(EditorState& state, FlagsEditorState& flags_state) {
    console::Console& con = state.con;
    UserRecord& user = state.current_record.user();
    // Both fields are kept, since the twelve flags are spread over them; they serve the undo and
    // the test for a change.
    const std::uint8_t flags1 = user.flags1;
    const std::uint16_t flags2 = user.flags2;

    OpenWindowOrExit(state, kFlagsWindow, kFlagsAttr, kFlagsAttr);
    con.HideCursor();
    con.HorizontalLine(kFlagsLineRow, 0, kFlagsLineLength, colours::kBorderType, kFlagsAttr);
    for (std::size_t n = 0; n < kFlagLines.size(); ++n) {
        const int row = kFlagFirstRow + static_cast<int>(n);
        con.Print(row, kFlagLabelCol, kFlagsAttr, FlagOf(kFlagLines[n]).long_label);
        con.PrintChar(row, kFlagLines[n].hot_col, kFlagsHot,
                      static_cast<std::uint8_t>(kFlagLines[n].hot));
    }

    int tag = -1;
    // Each pass handles one choice. The menu is built anew so that its YES and NO texts are read
    // from the record after the last switch.
    for (;;) {
        console::Menu menu;
        menu.BeginInActiveWindow();
        menu.Help(kFlagsHelpTitle);
        menu.DescribeKey(console::kEsc, kAbortHelp);
        menu.Item(kAbortRow, kAbortCol, kAbortText, kAbortHot, kAbortTag);
        menu.ItemHelp(kAbortHelp);
        menu.Item(kExitRow, kExitCol, kExitText, '\n', kExitTag);
        menu.ItemHelp(kExitHelp);
        for (std::size_t n = 0; n < kFlagLines.size(); ++n) {
            // The tag is the place in kFlagLines, not the row of kFlagTable; FlagOf makes the step
            // from one to the other.
            menu.Item(kFlagFirstRow + static_cast<int>(n), kFlagItemCol,
                      YesNo(FlagShownYes(user, FlagOf(kFlagLines[n]))), kFlagLines[n].hot,
                      static_cast<int>(n));
            menu.ItemHelp(std::string(kFlagItemHelp).append(FlagOf(kFlagLines[n]).long_label));
        }
        // Within the loop this puts the bar back on the flag just switched, and on a later visit
        // on the item that ended the last one. A negative value means Exit.
        menu.End(flags_state.last_chosen >= 0 ? flags_state.last_chosen : kExitTag,
                 console::kMenuTypeList, 0, 0, kFlagsAttr, kFlagsHot, colours::kMenuUnavailable,
                 kFlagsBar);
        tag = GetOrExit(state, menu);
        // Stored before the test below, so the item that ends the window is remembered too, and
        // Esc resets the memory with its negative tag.
        flags_state.last_chosen = tag;
        if (tag < 0 || tag >= kAbortTag) break;
        const FlagInfo& flag = FlagOf(kFlagLines[static_cast<std::size_t>(tag)]);
        // Reads and sets the flag by its shown YES or NO, the same reading the menu text uses, so
        // nothing here depends on how the flag is stored.
        SetFlagShown(user, flag, !FlagShownYes(user, flag));
    }

    int written = 0;
    if (tag == kExitTag) {
        // A flag switched twice is back at its entry value, so leaving with Exit then writes
        // nothing and returns 0.
        if (user.flags1 != flags1 || user.flags2 != flags2) {
            SaveCurrentRecord(state);
            written = 1;
        }
    } else {
        // Reached by both Abort and Esc. The switches were made directly in current_record, so the
        // entry values must be put back here.
        user.flags1 = flags1;
        user.flags2 = flags2;
    }
    con.CloseWindow();
    return written;
}
