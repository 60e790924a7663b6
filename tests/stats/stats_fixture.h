// The fixture of the statistics tests: a user base written into a temp dir by
// a small record builder and opened in slot 0 as start-up opens it, the
// editor state on a scripted console, and a check of shown cells against a
// table of (row, column, text, attribute).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/scripted_terminal.h"
#include "operations/config_record.h"
#include "editor/shell/editor_state.h"
#include "editor/stats/statistics.h"
#include "support/temp_dir.h"
#include "userbase/user_record.h"

namespace statstest {

inline UserRecord User(std::string_view name, int calls, std::int32_t uploads,
                       std::int32_t downloads, int level = 2) {
    UserRecord u;
    std::memset(&u, 0, sizeof u);
    SetField(u.name, name);
    u.length_code = LengthCodeFor(kUserRecordSize);
    u.access_level = static_cast<std::int16_t>(level);
    u.calls = static_cast<std::uint16_t>(calls);
    u.upload_kb = uploads;
    u.download_kb = downloads;
    return u;
}

inline UserRecord Deleted(UserRecord u) {
    u.status_flags |= kStatusDeleted;
    return u;
}

// Text and attribute expected from an interior position of a window on.
struct Shown {
    int row, col;
    std::string text;  // code page 437 bytes
    console::Attr attr;
};

class StatsTest : public ::testing::Test {
  protected:
    StatsTest() { ConfigSetDefaults(state.config.record); }

    static std::vector<unsigned char> Bytes(const std::vector<UserRecord>& users) {
        std::vector<unsigned char> bytes(users.size() * sizeof(UserRecord));
        if (!users.empty()) std::memcpy(bytes.data(), users.data(), bytes.size());
        return bytes;
    }
    // Writes USER.BBS with these users and opens it in slot 0 for update.
    void OpenBase(const std::vector<UserRecord>& users) {
        testsupport::WriteFileBytes(dir / "USER.BBS", Bytes(users));
        ASSERT_EQ(state.files.DefineRecordFile(kUserSlot, dir.dir(), "USER.BBS", true), 1);
        ReopenBase();
    }
    void ReopenBase() {
        ASSERT_EQ(state.files.OpenRecordFile(kUserSlot, 2, 0), 1);
        ASSERT_EQ(state.files.ReadHeader(kUserSlot), 1);
    }

    // The bytes of n cells of the screen last shown, from a screen position.
    std::string Cells(int row, int col, std::size_t n) const {
        std::string text;
        for (std::size_t i = 0; i < n; ++i)
            text.push_back(static_cast<char>(term.CharAt(row, col + static_cast<int>(i))));
        return text;
    }
    // Every entry of the table, at interior positions of the window whose
    // top-left corner is at (top, left).
    void ExpectShown(int top, int left, const std::vector<Shown>& table) const {
        for (const Shown& s : table) {
            const int row = top + 1 + s.row, col = left + 1 + s.col;
            EXPECT_EQ(Cells(row, col, s.text.size()), s.text)
                << "at " << s.row << "," << s.col << "\n"
                << term.Dump();
            // Blanks between the fields are the window's own: only the
            // characters drawn carry the expected attribute.
            for (std::size_t i = 0; i < s.text.size(); ++i)
                if (s.text[i] != ' ') {
                    EXPECT_EQ(term.AttrAt(row, col + static_cast<int>(i)), s.attr)
                        << "attribute at " << s.row << "," << s.col + static_cast<int>(i);
                }
        }
    }

    testsupport::TempDir dir;
    console::ScriptedTerminal term;
    console::Console con{term};
    EditorState state{con};
    StatisticsMemory memory;
};

// A small base with a tie, a user who never called, a deleted user, a level
// outside the access table and a name longer than a ranking slot.
inline std::vector<UserRecord> SmallBase() {
    return {
        User("Sysop Person", 999, 99999, 9999, 10),  // record 0: in no figure
        User("Annabelle Montgomery-Smythe", 120, 70000, 100, 2),
        User("Bob Baker", 300, 50, 2000, 10),
        Deleted(User("Cy Chan", 40, 0, 5000, -2)),
        User("Di Dove", 0, 0, 0, 9),
        User("Ed Eel", 120, 1000, 0, 2),
        User("Flo Fox", 20, 0, 0, 100),
    };
}
inline constexpr std::string_view kAnnabelleCut = "Annabelle Montgomery-Smyt";

}  // namespace statstest
