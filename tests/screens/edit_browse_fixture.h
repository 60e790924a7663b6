// The fixture of the edit and browse screen tests: a user base written into a
// temp dir by a small record builder and opened in slot 0, the editor state on
// a scripted console, and helpers that read the screen model and the files.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/scripted_terminal.h"
#include "editor/screens/edit_window.h"
#include "operations/config_record.h"
#include "editor/shell/editor_state.h"
#include "support/temp_dir.h"
#include "userbase/user_record.h"

namespace editbrowsetest {

// A plain user: the name and the few fields a new user has; the rest zero.
inline UserRecord MakeUser(std::string_view name, int level = 2) {
    UserRecord u;
    std::memset(&u, 0, sizeof u);
    SetField(u.name, name);
    u.length_code = LengthCodeFor(kUserRecordSize);
    u.access_level = static_cast<std::int16_t>(level);
    u.help_level = 6;
    u.protocol = 255;
    u.screen_width = 80;
    u.screen_length = 25;
    u.lastread_number = 0;
    return u;
}

// Users named "User 0", "User 1", ... with their number as lastread number.
inline std::vector<UserRecord> NumberedUsers(int count) {
    std::vector<UserRecord> users;
    for (int i = 0; i < count; ++i) {
        users.push_back(MakeUser("User " + std::to_string(i)));
        users.back().lastread_number = static_cast<std::uint16_t>(i);
        users.back().calls = static_cast<std::uint16_t>(i);
    }
    return users;
}

// The record window's interior starts at screen row 2, column 5.
inline constexpr int kTop = 2;
inline constexpr int kLeft = 5;

class ScreenTest : public ::testing::Test {
  protected:
    ScreenTest() {
        ConfigSetDefaults(state.config.record);
        state.descriptions.SetDirectory(dir.dir());
    }

    static std::vector<unsigned char> Bytes(const std::vector<UserRecord>& users) {
        std::vector<unsigned char> bytes(users.size() * sizeof(UserRecord));
        if (!users.empty()) std::memcpy(bytes.data(), users.data(), bytes.size());
        return bytes;
    }

    // Writes USER.BBS with these users and opens it in slot 0 for update, as
    // start-up does; current_position is `position`.
    void OpenBase(const std::vector<UserRecord>& users, int position = 0) {
        testsupport::WriteFileBytes(dir / "USER.BBS", Bytes(users));
        ASSERT_EQ(state.files.DefineRecordFile(kUserSlot, dir.dir(), "USER.BBS", true), 1);
        ASSERT_EQ(state.files.OpenRecordFile(kUserSlot, 2, 0), 1);
        ASSERT_EQ(state.files.ReadHeader(kUserSlot), 1);
        ASSERT_EQ(state.files.AllocRecordBuffer(kUserSlot, state.current_record), 1);
        state.current_position = position;
    }
    // Rewrites USER.BBS behind the editor's back (same size).
    void RewriteBase(const std::vector<UserRecord>& users) {
        testsupport::WriteFileBytes(dir / "USER.BBS", Bytes(users));
    }

    UserRecord OnDisk(int number) const {
        const auto bytes = FileBytes();
        UserRecord u;
        std::memcpy(&u, bytes.data() + static_cast<std::size_t>(number) * sizeof u, sizeof u);
        return u;
    }
    std::vector<unsigned char> FileBytes() const {
        return testsupport::ReadFileBytes(dir / "USER.BBS");
    }

    // The glyphs (UTF-8) of `length` cells at an interior position of the
    // record window, as last shown.
    std::string Text(int row, int col, int length) const {
        const std::string line = term.RowText(kTop + row);
        // RowText holds one glyph per cell; walk the UTF-8 sequences.
        std::size_t at = 0;
        int cell = 0;
        const int first = kLeft + col;
        std::size_t begin = std::string::npos;
        while (at < line.size() && cell < first + length) {
            if (cell == first) begin = at;
            const unsigned char c = static_cast<unsigned char>(line[at]);
            const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            at += static_cast<std::size_t>(n);
            ++cell;
        }
        if (begin == std::string::npos) return {};
        return line.substr(begin, at - begin);
    }
    console::Attr AttrAt(int row, int col) const { return term.AttrAt(kTop + row, kLeft + col); }
    std::uint8_t Char(int row, int col) const { return term.CharAt(kTop + row, kLeft + col); }
    // The whole screen as shown, for failure messages.
    std::string Dump() const { return term.Dump(); }

    void Check(std::function<void()> check) { term.PushCheck(std::move(check)); }
    void Keys(std::initializer_list<console::Key> keys) { term.PushKeys(keys); }
    void Key(console::Key key) { term.PushKey(key); }
    void Type(std::string_view text) { term.PushText(text); }
    static console::Key Ch(char c) { return console::KeyForChar(c); }

    std::vector<int> ToneFrequencies() const {
        std::vector<int> f;
        for (const auto& t : term.Tones()) f.push_back(t.frequency);
        return f;
    }

    testsupport::TempDir dir;
    console::ScriptedTerminal term;
    console::Console con{term};
    EditorState state{con};
    RecordScreensMemory memory;
};

}  // namespace editbrowsetest
