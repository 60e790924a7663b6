// Tests of the SET USER KEYS and flags windows: what is written and when, what
// Esc and Abort put back, the display sense of each flag, and the hot keys.
#include "editor/screens/user_keys_flags.h"

#include "editor/shell/formatting.h"
#include "screens_fixture_per_user.h"

namespace perusertest {
namespace {

using console::kCtrlEnter;
using console::kEsc;

// Interiors: the keys window from screen row 3, column 16; the flags window
// from row 6, column 43.
constexpr int kKeysTop = 3, kKeysLeft = 16;
constexpr int kFlagsTop = 6, kFlagsLeft = 43;

class KeysFlagsTest : public PerUserTest {
  protected:
    void Start(std::uint32_t keys, std::uint8_t flags1 = 0, std::uint16_t flags2 = 0) {
        UserRecord user = MakeUser("Kay Flagg");
        user.keys = keys;
        user.flags1 = flags1;
        user.flags2 = flags2;
        OpenBase({MakeUser("Sysop"), user}, 1);
        OpenEditWindow();
        con.Print(18, 24, colours::kField, std::string(32, '#'));
    }
    std::string Keys_(int row, int col, int length) const {
        return At(kKeysTop + row, kKeysLeft + col, length);
    }
    std::string Flags(int row, int col, int length) const {
        return At(kFlagsTop + row, kFlagsLeft + col, length);
    }
    FlagsEditorState flags_state;
};

constexpr std::uint32_t kBitA = 1u << 8, kBitX = 1u << 31;

TEST_F(KeysFlagsTest, KeyToggledTwiceIsNotWritten) {
    Start(0x00000F0F);
    const auto before = FileBytes();
    Check([&] { EXPECT_EQ(Keys_(11, 19, 3), " ON"); });  // key A
    Key(Char('a'));
    Check([&] { EXPECT_EQ(Keys_(11, 19, 3), "OFF"); });
    Keys({Char('A'), kCtrlEnter});
    EXPECT_EQ(EditUserKeys(state), 0);
    EXPECT_EQ(state.current_record.user().keys, 0x00000F0Fu);
    EXPECT_EQ(FileBytes(), before);
    EXPECT_TRUE(term.Tones().empty());
    EXPECT_EQ(EditAt(18, 24, 32), std::string(32, '#'));
}

TEST_F(KeysFlagsTest, EscRestoresBit31AndLeavesTheKeyText) {
    Start(kBitA);
    const auto before = FileBytes();
    Keys({Char('X'), Char('1'), kEsc});
    EXPECT_EQ(EditUserKeys(state), 0);
    EXPECT_EQ(state.current_record.user().keys, kBitA);
    EXPECT_EQ(FileBytes(), before);
    EXPECT_EQ(EditAt(18, 24, 32), std::string(32, '#'));
    EXPECT_TRUE(term.Tones().empty());
}

// The keys a terminal can send for Ctrl+Enter (Ctrl+J reads as Ctrl+Enter)
// and F10 close both windows keeping the change.
TEST_F(KeysFlagsTest, CtrlJAndF10CloseBothWindowsKeepingTheChange) {
    const console::Key ctrl_j = console::KeyForChar('\n');
    Start(0);
    Keys({Char('B'), ctrl_j});
    EXPECT_EQ(EditUserKeys(state), 1);
    EXPECT_EQ(OnDisk(1).keys, 1u << 9);
    Keys({Char('C'), console::kF10});
    EXPECT_EQ(EditUserKeys(state), 1);
    EXPECT_EQ(OnDisk(1).keys, 3u << 9);
    Keys({Char('H'), ctrl_j});
    EXPECT_EQ(EditUserFlags(state, flags_state), 1);
    EXPECT_EQ(OnDisk(1).flags1, 0x01);
    Keys({Char('R'), console::kF10});
    EXPECT_EQ(EditUserFlags(state, flags_state), 1);
    EXPECT_EQ(OnDisk(1).flags1, 0x05);
    EXPECT_EQ(con.WindowCount(), 1);
}

TEST_F(KeysFlagsTest, KeptKeysAreShownAndWritten) {
    Start(kBitA);
    Keys({Char('X'), Char('1'), kCtrlEnter});
    EXPECT_EQ(EditUserKeys(state), 1);
    const std::uint32_t keys = kBitA | kBitX | 1u;
    EXPECT_EQ(OnDisk(1).keys, keys);
    EXPECT_EQ(EditAt(18, 24, 32), FormatKeys(keys));
    EXPECT_EQ(EditAttr(18, 24), colours::kField);
    EXPECT_EQ(ToneCount(402), 1);
}

TEST_F(KeysFlagsTest, KeysWindowLayoutAndHotKeysPutBack) {
    SetField(state.config.record.key_labels[31], "Last Key Label");
    Start(kBitX);
    bool ran = false;
    con.SetHotKey(Char('k'), [&] { ran = true; });
    Check([&] {
        EXPECT_EQ(Keys_(0, 0, 47), " SET USER KEYS               ESC - Abort  Quit ");
        EXPECT_EQ(AttrAt(kKeysTop, kKeysLeft + 29), colours::kTitleHint);
        EXPECT_EQ(AttrAt(kKeysTop, kKeysLeft + 42), 0x4F);  // starts on Quit
        EXPECT_EQ(Keys_(2, 1, 15), "User Key Number");
        EXPECT_EQ(AttrAt(kKeysTop + 2, kKeysLeft + 1), 0x31);
        EXPECT_EQ(Keys_(2, 17, 5), "1 OFF");
        EXPECT_EQ(AttrAt(kKeysTop + 2, kKeysLeft + 17), 0x79);
        EXPECT_EQ(Keys_(18, 25, 14), "Last Key Label");
        EXPECT_EQ(Keys_(18, 41, 5), "X  ON");
        EXPECT_EQ(Keys_(9, 41, 5), "P OFF");                                  // bit 23
        EXPECT_EQ(Keys_(11, 41, 5), "Q OFF");                                 // bit 24
        EXPECT_EQ(con.screen().CharAt(kKeysTop + 10, kKeysLeft + 23), 0xC5);  // lines cross
        EXPECT_FALSE(con.HasHotKey(Char('k')));
    });
    Key(Char('k'));  // key K, not the hot key
    Key(kEsc);
    EXPECT_EQ(EditUserKeys(state), 0);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(con.HasHotKey(Char('k')));
}

TEST_F(KeysFlagsTest, FlagsShowTheirSense) {
    // Window order and whether the label reads YES when its bit is set.
    struct Line {
        std::string_view label;
        bool yes_when_set;
    } lines[] = {
        {"FS Editor", false}, {"FS Reader", true}, {"Hot Keys ", true},  {"IBM Chars", true},
        {"More Prmt", true},  {"Use Tabs ", true}, {"User List", false}, {"Chat Aval", false},
        {"Used Max ", true},  {"Bad LogOn", true}, {"Clr Scrn ", true},  {"Nerd User", true},
    };
    for (bool set : {false, true}) {
        SCOPED_TRACE(set ? "all bits set" : "all bits clear");
        Start(0, set ? 0x3F : 0, set ? 0xDB : 0);
        Check([&] {
            for (int n = 0; n < 12; ++n) {
                const Line& line = lines[n];
                EXPECT_EQ(Flags(n + 2, 1, 9), line.label);
                EXPECT_EQ(Flags(n + 2, 11, 3), set == line.yes_when_set ? "YES" : " NO")
                    << line.label;
            }
            EXPECT_EQ(AttrAt(kFlagsTop + 2, kFlagsLeft + 4), 0x79);   // E of FS Editor
            EXPECT_EQ(AttrAt(kFlagsTop + 9, kFlagsLeft + 6), 0x79);   // A of Chat Aval
            EXPECT_EQ(AttrAt(kFlagsTop + 0, kFlagsLeft + 10), 0x4F);  // opens on Exit
        });
        Key(kEsc);
        EXPECT_EQ(EditUserFlags(state, flags_state), 0);
        state.files.CloseRecordFile(kUserSlot);
        con.CloseWindow();
    }
}

TEST_F(KeysFlagsTest, ChoosingFsEditorSetsBitThreeAndExitWrites) {
    // Undefined bits of both fields are carried through untouched.
    Start(0, 0xC0, 0xFF24);
    Check([&] { EXPECT_EQ(Flags(2, 11, 3), "YES"); });
    Key(Char('e'));
    Check([&] {
        EXPECT_EQ(Flags(2, 11, 3), " NO");
        EXPECT_EQ(AttrAt(kFlagsTop + 2, kFlagsLeft + 11), 0x4F);  // reopened on it
    });
    Key(kCtrlEnter);
    EXPECT_EQ(EditUserFlags(state, flags_state), 1);
    EXPECT_EQ(OnDisk(1).flags2, 0xFF2C);
    EXPECT_EQ(OnDisk(1).flags1, 0xC0);
    EXPECT_EQ(ToneCount(402), 1);
    EXPECT_EQ(flags_state.last_chosen, 13);
}

TEST_F(KeysFlagsTest, AbortEscAndUnchangedExitWriteNothing) {
    Start(0, 0x01, 0x0002);
    const auto before = FileBytes();
    Keys({Char('H'), Char('I'), Char('n'), Char('o')});  // Abort
    EXPECT_EQ(EditUserFlags(state, flags_state), 0);
    EXPECT_EQ(state.current_record.user().flags1, 0x01);
    EXPECT_EQ(state.current_record.user().flags2, 0x0002);
    // The next visit opens on Abort, the item chosen last.
    Check([&] { EXPECT_EQ(AttrAt(kFlagsTop, kFlagsLeft + 1), 0x4F); });
    Keys({Char('C'), kEsc});
    EXPECT_EQ(EditUserFlags(state, flags_state), 0);
    EXPECT_EQ(state.current_record.user().flags2, 0x0002);
    // After Esc it opens on Exit again; a flag toggled twice is no change.
    Check([&] { EXPECT_EQ(AttrAt(kFlagsTop, kFlagsLeft + 10), 0x4F); });
    Keys({Char('B'), Char('B'), kCtrlEnter});
    EXPECT_EQ(EditUserFlags(state, flags_state), 0);
    EXPECT_EQ(FileBytes(), before);
    EXPECT_TRUE(term.Tones().empty());
    EXPECT_EQ(con.WindowCount(), 1);
}

}  // namespace
}  // namespace perusertest
