// Fixed-width text helpers, DOS date and time texts, the key string and the
// value-table look-ups of the editor's screens.
#include "editor/shell/formatting.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

namespace {

// Linear search: the first entry with the value wins, and a value not in the table yields the
// caller's `absent` row instead of an error.
template <std::size_t N>
int IndexIn(const std::array<CodeLabel, N>& table, int value, int absent) {
    for (std::size_t i = 0; i < N; ++i) {
        if (table[i].value == value) return static_cast<int>(i);
    }
    return absent;
}

// The three numbers of a date text in day, month, year order for a format.
struct DateOrder {
    int day, month, year;  // character positions
};
// Indexed by the date format: 0 is day-month-year, 1 month-day-year, 2 year-month-day. It must
// agree with the order in which FormatDate prints, or a shown date would not read back as itself.
constexpr std::array<DateOrder, 3> kDateOrders{{{0, 3, 6}, {3, 0, 6}, {6, 3, 0}}};

const DateOrder& OrderFor(int date_format) {
    // Any other format counts as 0, as it does in FormatDate.
    return kDateOrders[date_format >= 0 && date_format <= 2 ? date_format : 0];
}

// The substring runs to the end of the text, and ReadNumber stops at the separator. The position
// must lie within the text, since substr throws beyond it; the callers check for 8 characters
// first.
unsigned NumberAt(std::string_view text, int position) {
    return static_cast<unsigned>(ReadNumber(text.substr(static_cast<std::size_t>(position))));
}

}  // namespace

// Tries the plain number, then ever larger units, until the text fits, right-aligned. Division
// drops the remainder: 1234567 as a count in width 5 is too long, so it becomes "1234k".
std::string FitNumber(long long value, int width, NumberUnit unit) {
    struct Scale {
        long long factor;
        std::array<std::string_view, 4> suffixes;
    };
    constexpr Scale kCounts{1000, {"", "k", "M", "G"}};
    // The value is already in kilobytes, so the first step up is M: 2048 in width 3 gives " 2M".
    constexpr Scale kKilobytes{1024, {"", "M", "G", "T"}};
    const Scale& scale = unit == NumberUnit::kKilobytes ? kKilobytes : kCounts;
    // At least 1, so that n - 1 below cannot wrap around.
    const std::size_t n = static_cast<std::size_t>(std::max(width, 1));
    std::string text;
    long long scaled = value;
    for (std::string_view suffix : scale.suffixes) {
        if (scaled == 0 && value != 0) break;  // "0M" would say nothing
        text = std::to_string(scaled).append(suffix);
        if (text.size() <= n) return std::string(n - text.size(), ' ') + text;
        scaled /= scale.factor;
    }
    // No unit fitted, so the last text tried is longer than n; its first n - 1 characters stay and
    // the mark takes the last place.
    text.resize(n - 1);
    return text + kNumberCutMark;
}

std::string PadText(std::string_view text, std::size_t n) {
    std::string out(text.substr(0, n));
    out.resize(n, ' ');
    return out;
}

// Clears from the first NUL through index n, so the field needs n + 1 characters for the full
// effect. Text longer than n, or without a NUL, is left unchanged.
void NulPad(std::span<char> field, std::size_t n) {
    std::size_t i = 0;
    while (i < field.size() && field[i] != '\0') ++i;
    for (; i <= n && i < field.size(); ++i) field[i] = '\0';
}

std::string TrimRight(std::string_view text) {
    std::size_t n = text.size();
    while (n > 0 && text[n - 1] == ' ') --n;
    return std::string(text.substr(0, n));
}

// Every non-letter ends a word, so "o'brien-smith" becomes "O'Brien-Smith".
std::string ProperCase(std::string_view text) {
    std::string out(text);
    bool in_word = false;
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalpha(u)) {
            c = static_cast<char>(in_word ? std::tolower(u) : std::toupper(u));
            in_word = true;
        } else {
            in_word = false;
        }
    }
    return out;
}

long ReadNumber(std::string_view text, std::size_t* end) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long value = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        // Stops adding digits once nine significant ones are held, which keeps the value within a
        // 32-bit long. Further digits are still skipped, so `end` lands after the whole number.
        if (value < 100000000L) value = value * 10 + (text[i] - '0');
        ++i;
    }
    if (end != nullptr) *end = i;
    return negative ? -value : value;
}

std::string FormatDate(DateStamp stamp, int date_format) {
    if (!DateIsSet(stamp.date)) return "  -  -  ";
    const auto day = static_cast<unsigned>(DateDay(stamp.date));
    const auto month = static_cast<unsigned>(DateMonth(stamp.date));
    const auto yy = static_cast<unsigned>(DateYear(stamp.date) % 100);
    unsigned first = day, second = month, third = yy;
    if (date_format == 1) {
        first = month;
        second = day;
    } else if (date_format == 2) {
        first = yy;
        third = day;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%2.2u-%2.2u-%2.2u", first, second, third);
    return text;
}

// Changes only the date half of the stamp. "31-12-99" in format 0 gives year field 19, month 12
// and day 31, packed as 9728 + 384 + 31 = 10143.
void ParseDate(std::string_view text, DateStamp& stamp, int date_format) {
    if (text.size() != 8) {
        stamp.date = 0;
        return;
    }
    const DateOrder& order = OrderFor(date_format);
    // The remainders hold each number to its bit field (5 bits day, 4 month, 7 year), so none
    // spills into its neighbour when packed.
    const unsigned day = NumberAt(text, order.day) % 32;
    unsigned month = NumberAt(text, order.month) % 16;
    const unsigned year_number = NumberAt(text, order.year) % 128;
    // Two digits name a year of 1980 to 2079: 80 to 99 the 1900s, 00 to 79
    // the 2000s (the date word holds years from 1980 on). A text of zeros or
    // blanks ("  -  -  ", as no date is shown) stays no date.
    const bool no_date = day == 0 && month == 0 && year_number == 0;
    const unsigned year_field = no_date            ? 0
                                : year_number < 80 ? year_number + 20
                                                   : year_number - 80;
    if (month > 12) month = 12;
    stamp.date = static_cast<std::uint16_t>((year_field << 9) | (month << 5) | day);
}

std::string FormatTime(DateStamp stamp) {
    char text[16];
    std::snprintf(text, sizeof text, "%2.2u:%2.2u:%2.2u",
                  static_cast<unsigned>(TimeHours(stamp.time)),
                  static_cast<unsigned>(TimeMinutes(stamp.time)),
                  static_cast<unsigned>(TimeSeconds(stamp.time)));
    return text;
}

void ParseTime(std::string_view text, DateStamp& stamp) {
    if (text.size() != 8) {
        stamp.time = 0;
        return;
    }
    // The word stores seconds in steps of two: "13:45:31" packs 13, 45 and 15.
    unsigned hours = NumberAt(text, 0) % 32;
    unsigned minutes = NumberAt(text, 3) % 64;
    unsigned halves = (NumberAt(text, 6) / 2) % 32;
    // These limits act after the remainders, so hour 24 becomes 23 but 33 has already become 1.
    if (hours > 23) hours = 23;
    if (minutes > 59) minutes = 59;
    if (halves > 29) halves = 29;
    stamp.time = static_cast<std::uint16_t>((hours << 11) | (minutes << 5) | halves);
}

std::string FormatKeys(std::uint32_t keys) {
    return KeysText(keys);
}

std::string_view LevelName(int value) {
    return AccessLabel(value);
}
int LevelIndex(int value) {
    return AccessSettingRow(value);
}
std::string_view VideoName(int value) {
    return VideoLabel(value);
}
// A value not in the table selects row 2; HelpIndex falls back to row 3 and ProtocolIndex to row
// 0.
int VideoIndex(int value) {
    return IndexIn(kVideoTable, value, 2);
}
std::string_view HelpName(int value) {
    return HelpLabel(value);
}
int HelpIndex(int value) {
    return IndexIn(kHelpTable, value, 3);
}
std::string ProtocolName(int value) {
    return ProtocolLabel(value);
}
int ProtocolIndex(int value) {
    return IndexIn(kProtocolTable, value, 0);
}
