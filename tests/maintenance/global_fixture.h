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

#include "editor/shell/config_record.h"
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
};

}  // namespace globaltest
