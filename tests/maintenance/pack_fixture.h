// The fixture of the pack and append tests: a user base written into a temp
// directory by a small record builder and opened as start-up opens it, the
// editor state on a scripted console, and a byte-for-byte picture of every
// file in the directory.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/scripted_terminal.h"
#include "editor/shell/editor_state.h"
#include "operations/config_record.h"
#include "support/temp_dir.h"
#include "userbase/user_record.h"

namespace packtest {

namespace fs = std::filesystem;

inline UserRecord MakeUser(std::string_view name, int lastread, std::uint16_t status = 0) {
    UserRecord u;
    std::memset(&u, 0, sizeof u);
    SetField(u.name, name);
    u.length_code = LengthCodeFor(kUserRecordSize);
    u.access_level = 2;
    u.lastread_number = static_cast<std::uint16_t>(lastread);
    u.status_flags = status;
    return u;
}

inline std::vector<unsigned char> Bytes(const std::vector<UserRecord>& users) {
    std::vector<unsigned char> bytes(users.size() * sizeof(UserRecord));
    if (!users.empty()) std::memcpy(bytes.data(), users.data(), bytes.size());
    return bytes;
}

inline std::vector<UserRecord> Records(const std::vector<unsigned char>& bytes) {
    std::vector<UserRecord> users(bytes.size() / sizeof(UserRecord));
    if (!users.empty()) std::memcpy(users.data(), bytes.data(), users.size() * sizeof(UserRecord));
    return users;
}

inline std::string NameOf(const UserRecord& u) {
    return std::string(u.name, strnlen(u.name, sizeof u.name));
}

// The scripted terminal with a hook on every screen it is given: a test can
// act at a point of an operation that reads no key (the pack's progress
// window opening).
class WatchedTerminal : public console::ScriptedTerminal {
  public:
    std::function<void(const console::Screen&)> on_present;
    void Present(const console::Screen& screen) override {
        ScriptedTerminal::Present(screen);
        if (on_present) on_present(screen);
    }
};

// Every file of a directory (not below it) with its bytes; USER.BAK, the
// lastread files' backups and their older generations, the copies taken
// before the pack writes, are left out (their own tests check them).
inline bool IsBackup(const std::string& name) {
    const auto stem_and = [&](std::string_view stem, std::string_view gen) {
        return name.starts_with(stem) && name.size() > stem.size() + gen.size() &&
               name.compare(stem.size(), gen.size(), gen) == 0;
    };
    return name == "USER.BAK" || name == "LASTREAD.BAK" || name.ends_with(".SQB") ||
           stem_and("USER.", "BK") || stem_and("LASTREAD.", "BK");
}
using DirPicture = std::map<std::string, std::vector<unsigned char>>;
inline DirPicture Picture(const fs::path& dir) {
    DirPicture picture;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file() && !IsBackup(entry.path().filename().string()))
            picture[entry.path().filename().string()] = testsupport::ReadFileBytes(entry.path());
    return picture;
}

// An AREA.DAT of 1120-byte records, one per area: its type (1, a directory
// with LASTREAD.BBS; 2, a Squish base with its .SQL file) and its path.
struct AreaEntry {
    std::uint16_t type;
    std::string path;
};
inline void WriteAreaDat(const fs::path& file, const std::vector<AreaEntry>& areas) {
    constexpr std::size_t kLength = 1120;
    std::vector<unsigned char> bytes(areas.size() * kLength, 0);
    for (std::size_t i = 0; i < areas.size(); ++i) {
        unsigned char* r = bytes.data() + i * kLength;
        std::memcpy(r, "ADAT", 4);
        r[4] = kLength & 0xFF;
        r[5] = kLength >> 8;
        r[48] = static_cast<unsigned char>(areas[i].type);
        std::memcpy(r + 50, areas[i].path.c_str(), areas[i].path.size());
    }
    testsupport::WriteFileBytes(file, bytes);
}

// Under `root`: msg/LASTREAD.BBS (8 entries of 0xAA) and sq/base.SQL (8 of
// 0xBB), the two areas that AREA.DAT at `area_dat` names.
inline void WriteAreas(const fs::path& area_dat, const fs::path& root) {
    std::string dir = root.string();
    if (!dir.ends_with('/')) dir += '/';
    WriteAreaDat(area_dat, {{1, dir + "msg"}, {2, dir + "sq/base"}});
    fs::create_directories(root / "msg");
    fs::create_directories(root / "sq");
    testsupport::WriteFileBytes(root / "msg" / "LASTREAD.BBS",
                                std::vector<unsigned char>(2 * 8, 0xAA));
    testsupport::WriteFileBytes(root / "sq" / "base.SQL", std::vector<unsigned char>(4 * 8, 0xBB));
}

class PackTest : public ::testing::Test {
  public:
    PackTest() { ConfigSetDefaults(state.config.record); }

    // Writes USER.BBS and opens it in slot 0 as start-up does, with the two
    // work slots defined.
    void OpenBase(const std::vector<UserRecord>& users) {
        testsupport::WriteFileBytes(dir / "USER.BBS", Bytes(users));
        OpenFile("USER.BBS");
    }
    void OpenFile(const std::string& name) {
        ASSERT_EQ(state.files.DefineRecordFile(kUserSlot, dir.dir(), name, true), 1);
        ASSERT_EQ(state.files.DefineRecordFile(kPurgeSlot, dir.dir(), "USER.PRG", false), 1);
        ASSERT_EQ(state.files.DefineRecordFile(kTempSlot, dir.dir(), "USER.$$$", false), 1);
        ASSERT_EQ(state.files.OpenRecordFile(kUserSlot, 2, 0), 1);
        ASSERT_EQ(state.files.ReadHeader(kUserSlot), 1);
        ASSERT_EQ(state.files.AllocRecordBuffer(kUserSlot, state.current_record), 1);
    }
    RecordFile& User() { return state.files.slot(kUserSlot); }
    std::vector<UserRecord> OnDisk(std::string_view name = "USER.BBS") const {
        return Records(testsupport::ReadFileBytes(dir / name));
    }
    std::vector<std::string> NamesOnDisk(std::string_view name = "USER.BBS") const {
        std::vector<std::string> names;
        for (const UserRecord& u : OnDisk(name)) names.push_back(NameOf(u));
        return names;
    }
    void Put(std::string_view name, std::string_view text) {
        testsupport::WriteFileText(dir / name, text);
    }
    bool Shows(std::string_view text) const {
        for (int r = 0; r < console::kScreenRows; ++r)
            if (term.RowText(r).find(text) != std::string::npos) return true;
        return false;
    }
    // Records what the screen shows whenever the program waits for a key.
    void Yes() { term.PushKey(console::KeyForChar('Y')); }

    testsupport::TempDir dir;
    WatchedTerminal term;
    console::Console con{term};
    EditorState state{con};
};

}  // namespace packtest
