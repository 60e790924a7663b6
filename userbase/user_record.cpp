// Code-table look-ups, the key string, flag senses and the current date stamp.
#include "userbase/user_record.h"

#include <cstdio>
#include <ctime>

// Turns the numbers of a user record into the fixed-width text the editor shows, and stamps the
// current local time. Access, help, video and protocol labels share one table search, and its miss
// result, -1, becomes blanks or a default row. The two flag functions are inverses, so a value
// written by one reads back the same through the other.
void DateStampNow(DateStamp& stamp) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm counts years from 1900 and months from 0, while PackDate takes the calendar year and
    // months from 1.
    stamp.date = PackDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    stamp.time = PackTime(local.tm_hour, local.tm_min, local.tm_sec);
}

namespace {

template <std::size_t N>
int RowOf(const std::array<CodeLabel, N>& table, int value) {
    for (std::size_t i = 0; i < N; ++i) {
        if (table[i].value == value) return static_cast<int>(i);
    }
    return -1;
}

// The view returned points into the table or at the caller's blank text, so both must outlive it;
// the callers here pass constants and literals.
template <std::size_t N>
std::string_view LabelOf(const std::array<CodeLabel, N>& table, int value, std::string_view blank) {
    int row = RowOf(table, value);
    return row < 0 ? blank : table[static_cast<std::size_t>(row)].label;
}

}  // namespace

int AccessRow(int level) {
    return RowOf(kAccessTable, level);
}

int AccessSettingRow(int level) {
    int row = AccessRow(level);
    // Hidden is the last row, so level 9, which is in no row, gives 11 and the result is a valid
    // index.
    return row < 0 ? kAccessLevelCount - 1 : row;
}

std::string_view AccessLabel(int level) {
    return LabelOf(kAccessTable, level, "         ");
}

char AccessLetter(int level) {
    int row = AccessRow(level);
    return row < 0 ? ' ' : kAccessTable[static_cast<std::size_t>(row)].label[0];
}

std::string_view HelpLabel(int value) {
    return LabelOf(kHelpTable, value, "        ");
}

std::string_view VideoLabel(int value) {
    return LabelOf(kVideoTable, value, "        ");
}

std::string ProtocolLabel(int value) {
    if (value >= 0 && value <= 127) {
        char text[16];
        std::snprintf(text, sizeof text, "Extern %02d", value + 1);
        return text;
    }
    return std::string(LabelOf(kProtocolTable, value, "         "));
}

std::string KeysText(std::uint32_t keys) {
    std::string text(kKeyNames);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // With keys 0x101, bits 0 and 8 keep '1' and 'A' and the other characters become dots.
        if ((keys & (1u << i)) == 0) text[i] = '.';
    }
    return text;
}

namespace {

std::uint16_t FlagField(const UserRecord& user, const FlagInfo& flag) {
    return flag.field == 1 ? user.flags1 : user.flags2;
}

}  // namespace

bool FlagShownYes(const UserRecord& user, const FlagInfo& flag) {
    bool set = (FlagField(user, flag) & flag.mask) != 0;
    // For "Chat Aval", which is inverted, a set bit 0x02 reads NO and a clear one YES.
    return set != flag.inverted;
}

void SetFlagShown(UserRecord& user, const FlagInfo& flag, bool yes) {
    bool set = yes != flag.inverted;
    if (flag.field == 1) {
        auto mask = static_cast<std::uint8_t>(flag.mask);
        user.flags1 = static_cast<std::uint8_t>(set ? user.flags1 | mask : user.flags1 & ~mask);
    } else {
        user.flags2 =
            static_cast<std::uint16_t>(set ? user.flags2 | flag.mask : user.flags2 & ~flag.mask);
    }
}
