// A small fixture for the search, picker, expiry, keys/flags and key-grid
// tests: a user base written in a temp dir and opened in slot 0, the editor
// state on a scripted console, and helpers that read the screen and the file.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/scripted_terminal.h"
#include "editor/shell/colours.h"
#include "editor/screens/edit_window.h"
#include "editor/shell/editor_state.h"
#include "support/temp_dir.h"
#include "userbase/user_record.h"

namespace perusertest {

// A user with the fields the tests look at; everything else zero.
inline UserRecord MakeUser(std::string_view name, std::string_view alias = {},
                           std::string_view city = {}, std::string_view phone = {},
                           std::string_view password = {}) {
    UserRecord u;
    std::memset(&u, 0, sizeof u);
    SetField(u.name, name);
    SetField(u.alias, alias);
    SetField(u.city, city);
    SetField(u.phone, phone);
    SetField(u.password, password);
    u.length_code = LengthCodeFor(kUserRecordSize);
    u.access_level = 2;
    u.help_level = 6;
    u.protocol = 255;
    return u;
}

// The edit screen's window, which the per-user editors draw into after they
// close their own.
inline constexpr console::Rect kEditWindow{1, 4, 23, 74};

class PerUserTest : public ::testing::Test {
  protected:
    PerUserTest() { ConfigSetDefaults(state.config.record); }

    // Writes USER.BBS with these users, opens it in slot 0 for update and
    // reads the user at `position` into current_record.
    void OpenBase(const std::vector<UserRecord>& users, int position = 0) {
        std::vector<unsigned char> bytes(users.size() * sizeof(UserRecord));
        if (!users.empty()) std::memcpy(bytes.data(), users.data(), bytes.size());
        testsupport::WriteFileBytes(dir / "USER.BBS", bytes);
        ASSERT_EQ(state.files.DefineRecordFile(kUserSlot, dir.dir(), "USER.BBS", true), 1);
        ASSERT_EQ(state.files.OpenRecordFile(kUserSlot, 2, 0), 1);
        ASSERT_EQ(state.files.ReadHeader(kUserSlot), 1);
        state.current_position = position;
        state.current_record = RecordBuffer(state.files.slot(kUserSlot).record_length);
        if (!users.empty()) {
            ASSERT_EQ(ReadUserAt(state, position, state.current_record), 1);
        }
    }

    // The record at a physical number as the file holds it now.
    UserRecord OnDisk(int number) const {
        const auto bytes = testsupport::ReadFileBytes(dir / "USER.BBS");
        UserRecord u;
        std::memcpy(&u, bytes.data() + static_cast<std::size_t>(number) * sizeof u, sizeof u);
        return u;
    }
    std::vector<unsigned char> FileBytes() const {
        return testsupport::ReadFileBytes(dir / "USER.BBS");
    }

    void OpenEditWindow() {
        ASSERT_EQ(con.OpenWindow(kEditWindow.top, kEditWindow.left, kEditWindow.bottom,
                                 kEditWindow.right, 0, colours::kTitle, colours::kLabel),
                  1);
    }

    // Screen text (code page 437 bytes) at screen cells of the model.
    std::string At(int row, int col, int length) const {
        std::string text;
        for (int i = 0; i < length; ++i)
            text += static_cast<char>(con.screen().CharAt(row, col + i));
        return text;
    }
    console::Attr AttrAt(int row, int col) const { return con.screen().AttrAt(row, col); }
    // The same at an interior position of the edit window.
    std::string EditAt(int row, int col, int length) const {
        return At(kEditWindow.top + 1 + row, kEditWindow.left + 1 + col, length);
    }
    console::Attr EditAttr(int row, int col) const {
        return AttrAt(kEditWindow.top + 1 + row, kEditWindow.left + 1 + col);
    }

    // Queues a check that runs when the program next waits for a key. Every
    // check queued and every key must be used by the end of the test.
    void Check(std::function<void()> check) {
        ++checks_queued_;
        term.PushCheck([this, check = std::move(check)] {
            ++checks_run_;
            check();
        });
    }
    void TearDown() override {
        EXPECT_EQ(checks_run_, checks_queued_) << "a screen check was never reached";
        EXPECT_EQ(term.PendingKeys(), 0) << "keys left unread";
    }
    void Keys(std::initializer_list<console::Key> keys) { term.PushKeys(keys); }
    void Key(console::Key key) { term.PushKey(key); }
    static console::Key Char(char c) { return console::KeyForChar(c); }

    int ToneCount(int frequency) const {
        int n = 0;
        for (const auto& t : term.Tones()) n += t.frequency == frequency ? 1 : 0;
        return n;
    }

    testsupport::TempDir dir;
    console::ScriptedTerminal term;
    console::Console con{term};
    EditorState state{con};

  private:
    int checks_queued_ = 0;
    int checks_run_ = 0;
};

}  // namespace perusertest
