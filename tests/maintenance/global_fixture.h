// The fixture of the global scan and settings screen tests: a user base in a
// temp dir opened in slot 0 on a scripted console, users away a given number
// of days, the settings window's interior, and a lock that another holder keeps
// on a record.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "operations/config_record.h"
#include "screens/screens_fixture_per_user.h"

namespace globaltest {

using perusertest::MakeUser;

// The date word of the day `days` before today (negative: after today).
inline std::uint16_t DaysAgo(int days) {
    using namespace std::chrono;
    DateStamp now{};
    DateStampNow(now);
    const year_month_day today{year{DateYear(now.date)},
                               month{static_cast<unsigned>(DateMonth(now.date))},
                               day{static_cast<unsigned>(DateDay(now.date))}};
    const year_month_day then{sys_days{today} - std::chrono::days{days}};
    return PackDate(static_cast<int>(then.year()), static_cast<int>(unsigned{then.month()}),
                    static_cast<int>(unsigned{then.day()}));
}

// A Normal user with no expiry, credit or key, last seen `days` ago.
inline UserRecord Away(std::string_view name, int days, int calls = 0) {
    UserRecord u = MakeUser(name);
    u.last_call.date = DaysAgo(days);
    u.calls = static_cast<std::uint16_t>(calls);
    return u;
}

// An open-file-description lock on one record: it conflicts with the
// editor's record locks even inside this process.
class RecordLock {
  public:
    RecordLock(const std::filesystem::path& file, int record, int record_length = 240)
        : fd_(::open(file.c_str(), O_RDWR)) {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = static_cast<off_t>(record) * record_length;
        lock.l_len = record_length;
        held_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
    }
    ~RecordLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    RecordLock(const RecordLock&) = delete;
    RecordLock& operator=(const RecordLock&) = delete;
    bool held() const { return held_; }

  private:
    int fd_;
    bool held_ = false;
};

// The global settings window spans screen rows 1 to 23, columns 4 to 74.
inline constexpr int kInTop = 2, kInLeft = 5;

class GlobalTest : public perusertest::PerUserTest {
  protected:
    GlobalTest() {
        state.config.record.use_sound = 1;
        state.files.lock_retry_delay = std::chrono::milliseconds(1);
    }
    ConfigRecord& cfg() { return state.config.record; }
    // Text and attribute at an interior position of the settings window.
    std::string In(int row, int col, int length) const {
        return At(kInTop + row, kInLeft + col, length);
    }
    console::Attr InAttr(int row, int col) const { return AttrAt(kInTop + row, kInLeft + col); }
    // The error window's first line (screen row 12 of the alert box).
    std::string ScreenRow(int row) const { return At(row, 0, 80); }
    void Type(std::string_view text) {
        for (char c : text) Key(Char(c));
    }

    // Cells of the settings window expected to hold a text in one attribute.
    struct Cell {
        int row, col;
        std::string text;
        console::Attr attr;
    };
    void ExpectCells(const std::vector<Cell>& cells) {
        for (const Cell& c : cells) {
            EXPECT_EQ(In(c.row, c.col, static_cast<int>(c.text.size())), c.text)
                << c.row << "," << c.col;
            for (int i = 0; i < static_cast<int>(c.text.size()); ++i)
                EXPECT_EQ(InAttr(c.row, c.col + i), c.attr) << c.row << "," << c.col + i;
        }
    }

    // Writes and opens a file of the older 180-byte records made of these
    // users cut to that length; returns its bytes.
    std::vector<unsigned char> OpenShortBase(const std::vector<UserRecord>& users) {
        std::vector<unsigned char> bytes;
        for (UserRecord u : users) {
            u.length_code = 0;
            const auto* p = reinterpret_cast<const unsigned char*>(&u);
            bytes.insert(bytes.end(), p, p + 180);
        }
        testsupport::WriteFileBytes(dir / "USER.BBS", bytes);
        EXPECT_EQ(state.files.DefineRecordFile(kUserSlot, dir.dir(), "USER.BBS", true), 1);
        EXPECT_EQ(state.files.OpenRecordFile(kUserSlot, 2, 0), 1);
        EXPECT_EQ(state.files.ReadHeader(kUserSlot), 1);
        EXPECT_EQ(state.files.slot(kUserSlot).record_length, 180);
        return bytes;
    }
};

}  // namespace globaltest
