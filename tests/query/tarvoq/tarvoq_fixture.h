// What the tarvoq tests share: a board directory in a temp dir with users
// built in code, a run of the built program on it, the picture of every file
// below the directory, and the marks of a caller on line.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "crash/crash_fixture.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "userbase/user_record.h"

namespace tarvoqtest {

// A Normal user of a 240-byte record.
inline UserRecord User(std::string_view name, std::uint16_t lastread, std::uint16_t calls = 0) {
    UserRecord u;
    std::memset(&u, 0, sizeof u);
    std::memcpy(u.name, name.data(), std::min(name.size(), sizeof u.name - 1));
    u.lastread_number = lastread;
    u.calls = calls;
    u.access_level = 2;
    u.length_code = LengthCodeFor(kUserRecordSize);
    return u;
}

inline std::vector<unsigned char> BytesOf(const std::vector<UserRecord>& users) {
    std::vector<unsigned char> bytes(users.size() * sizeof(UserRecord));
    if (!users.empty()) std::memcpy(bytes.data(), users.data(), bytes.size());
    return bytes;
}

inline UserRecord RecordIn(const std::vector<unsigned char>& file, int record) {
    UserRecord u;
    std::memcpy(&u, file.data() + static_cast<std::size_t>(record) * sizeof u, sizeof u);
    return u;
}

class TarvoqTest : public ::testing::Test {
  protected:
    // Sysop, then three users of whom Ann and Bob have credit 10.
    void SetUp() override {
        users = {User("Sysop", 0, 50), User("Ann Smith", 1, 120), User("Bob Jones", 2, 5),
                 User("Cy Young", 3, 0)};
        users[0].access_level = 10;
        users[1].credit = 10;
        users[2].credit = 10;
        WriteUsers(users);
    }
    void WriteUsers(const std::vector<UserRecord>& u) {
        testsupport::WriteFileBytes(dir / "USER.BBS", BytesOf(u));
    }
    std::vector<unsigned char> UserFile() const {
        return testsupport::ReadFileBytes(dir / "USER.BBS");
    }
    UserRecord OnDisk(int record) const { return RecordIn(UserFile(), record); }

    testsupport::ProgramResult Run(std::vector<std::string> args) const {
        args.insert(args.begin(), {"-U", dir.dir()});
        return testsupport::RunProgram(TARVOQ, args, dir.path());
    }
    crashtest::Files Picture() const { return crashtest::Picture(dir.path()); }

    // The board's marks of a caller on line on a task: its ACTIVE file and
    // its LASTUSER file holding the caller's record.
    void OnLine(int task, const UserRecord& caller) {
        char active[16], lastuser[16];
        std::snprintf(active, sizeof active, "ACTIVE%02x.BBS", task);
        std::snprintf(lastuser, sizeof lastuser, "LASTUS%02x.BBS", task);
        testsupport::WriteFileText(dir / active, "");
        testsupport::WriteFileBytes(dir / lastuser, BytesOf({caller}));
    }

    // The run id printed by an applied run ("journal run ID").
    static std::string RunIdIn(const std::string& out) {
        const std::string mark = "journal run ";
        const std::size_t at = out.find(mark);
        if (at == std::string::npos) return {};
        const std::size_t end = out.find('\n', at);
        return out.substr(at + mark.size(), end - at - mark.size());
    }

    testsupport::TempDir dir;
    std::vector<UserRecord> users;
};

}  // namespace tarvoqtest
