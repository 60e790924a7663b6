// Builds the sample user base in memory from a seed (nothing depends on the
// clock or the machine) and writes it out. The users, their descriptions, the
// message areas and the lastread entries all come from one pseudo-random stream.
#include "tools/samplebase/sample_base.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>

#include "userbase/access_classes.h"
#include "userbase/name_index.h"
#include "userbase/password.h"
#include "userbase/record_layout.h"
#include "userbase/user_record.h"

namespace samplebase {
namespace {

// ---- Word lists ------------------------------------------------------------

constexpr std::string_view kSysopName = "Eero Lindqvist";

// Pick takes the list's length as the modulus of its draw, so adding or removing a word in any of
// these lists changes what a given seed produces.
constexpr std::string_view kFirstNames[] = {
    "John",    "Mary",   "Pekka",  "Anna",   "Robert",  "Linda", "Jukka",  "Sarah",
    "Michael", "Karen",  "Matti",  "Laura",  "David",   "Susan", "Timo",   "Helen",
    "James",   "Nancy",  "Kari",   "Emily",  "William", "Donna", "Heikki", "Julia",
    "Thomas",  "Sandra", "Antti",  "Maria",  "Richard", "Ruth",  "Ville",  "Paula",
    "Jean",    "Claude", "Hans",   "Ingrid", "Pierre",  "Sofia", "Lars",   "Astrid",
    "Carlos",  "Elena",  "Dmitri", "Olga",   "Kevin",   "Tracy", "Marko",  "Tiina"};

constexpr std::string_view kLastNames[] = {
    "Smith",      "Virtanen", "Johnson",    "Korhonen", "Williams", "Nieminen", "Brown",
    "Makinen",    "Jones",    "Hamalainen", "Miller",   "Laine",    "Davis",    "Heikkinen",
    "Wilson",     "Koskinen", "Anderson",   "Jarvinen", "Taylor",   "Lehtonen", "Thomas",
    "Saarinen",   "Moore",    "Salminen",   "Martin",   "Tanaka",   "Clark",    "Lewis",
    "McAllister", "O'Brien",  "DeLuca",     "MacLeod",  "LeBlanc",  "DiMarco",  "McKenzie",
    "Fitzgerald", "Schmidt",  "Dubois",     "Larsson",  "Petrov",   "Garcia",   "Rossi",
    "Nakamura",   "Kowalski", "Novak",      "Berg",     "Hughes",   "Walsh"};

// Particles of many-word names.
constexpr std::string_view kParticles[] = {"van der", "de la", "von", "van", "de los", "da"};

// These serve as aliases and, for some records, as the whole user name, so a "one word" name can
// hold a blank, as "Night Owl" does. Aliases may repeat between users; names may not, see
// MakeUser.
constexpr std::string_view kHandles[] = {
    "Night Owl", "ByteRider",   "DarkStar", "Modem Mike", "CaptainZ", "PixelPusher",
    "Lurker",    "Fido Fan",    "Sysop Jr", "Archivist",  "Zack",     "Blue Box",
    "Ghost",     "RetroKid",    "Packet",   "EchoMaster", "Wanderer", "Doc",
    "Spinner",   "Quicksilver", "Zephyr",   "Merlin",     "Starfire", "Nomad"};

// Cities, a few with code page 437 letters (0x82 e acute, 0x81 u and 0x84 a
// umlaut, 0x94 o umlaut); literals are split after an escape so that no
// following letter joins it.
constexpr std::string_view kCities[] = {"Helsinki, Finland",
                                        "Tampere, Finland",
                                        "Toronto, ON",
                                        "Montr\x82"
                                        "al, QC",
                                        "Z\x81"
                                        "rich, Switzerland",
                                        "K\x94"
                                        "ln, Germany",
                                        "Portland, OR",
                                        "Austin, TX",
                                        "Leeds, UK",
                                        "Melbourne, Australia",
                                        "Oslo, Norway",
                                        "Springfield, IL",
                                        "Halifax, NS",
                                        "Brisbane, QLD",
                                        "Uppsala, Sweden",
                                        "Lyon, France",
                                        "Seattle, WA",
                                        "Ottawa, ON",
                                        "Auckland, New Zealand",
                                        "Vancouver, BC",
                                        "Rotterdam, Netherlands",
                                        "Denver, CO",
                                        "Turku, Finland",
                                        "Jyv\x84"
                                        "skyl\x84"
                                        ", Finland"};

constexpr std::string_view kPasswordWords[] = {
    "SECRET",   "dragon", "Modem", "falcon",  "TIGER",   "ZMODEM", "hunter",  "Qwerty",
    "sunshine", "BAUD",   "Fido",  "letmein", "Phoenix", "orange", "RAINBOW", "kermit"};

constexpr std::string_view kMessageAreas[] = {"1",    "2",       "3", "GENERAL", "LOCAL",
                                              "ECHO", "NETMAIL", "A", "MUF.CHAT"};
constexpr std::string_view kFileAreas[] = {"1", "2", "UPLOADS", "DOS", "OS2", "GAMES", "NEW", "A"};

// DescriptionText strings these together and cuts the result at the wanted length, so a sentence
// can be of any length but must not be empty, or the text would grow by blanks alone.
constexpr std::string_view kSentences[] = {
    "Long-time caller from the early days of the board.",
    "Runs a point system and picks up mail twice a day.",
    "Interested in amateur radio and packet networks.",
    "Uploads shareware utilities, always scanned and complete.",
    "Asked for more time on the weekend doors.",
    "Knows the echo rules; moderator of the local chat area.",
    "Prefers the full-screen reader and ANSI graphics.",
    "Registered at the user meeting in spring.",
    "Pays the yearly fee by mail.",
    "Was warned once about quoting whole messages.",
    "Helps new callers with their terminal settings.",
    "Collects old games and their documentation.",
    "Writes reviews of new files in the uploads area.",
    "Calls from work at lunch time, slow modem."};

// Text that stays behind the terminator of a reused description record.
constexpr std::string_view kOldText = "an older, longer text that was here before it was rewritten";
// The text of the freed description record.
constexpr std::string_view kFreedText = "Old note about a caller who has left the board.";
inline constexpr int kFreedOwner = 19;  // a lastread number no user holds
// A description's status is stored in the top four bits of the word that also holds its capacity,
// so it must stay below 16.
inline constexpr std::uint16_t kStatusFree = 8;
// The freed text has 47 characters, so 48 holds it and its terminator exactly. A longer kFreedText
// needs a larger capacity, as the copy in MakeDescriptions does not check it.
inline constexpr int kFreedCapacity = 48;

// Description lengths of the first users: the editor's line boundaries.
constexpr int kFixedDescriptionLengths[] = {165, 55, 56, 110, 111, 1};

// ---- AREA.DAT --------------------------------------------------------------

inline constexpr int kAreaRecordLength = 1120;
inline constexpr int kAreaTypeOffset = 48;
inline constexpr int kAreaPathOffset = 50;

// One row gives one AREA.DAT record and, when it has a path, one lastread file. LastreadFile is
// called in table order on the shared stream, so reordering rows changes the reading positions of
// a seed.
struct AreaDef {
    // Also sets the width of an entry in the lastread file: 2 bytes for type 1, 4 bytes for type
    // 2.
    int type;                   // 1 message directory, 2 Squish base
    std::string_view path;      // below the sample directory; empty: no message area
    std::string_view lastread;  // the lastread file below the sample directory
    // Must be at least 1 where there is a path, since it is the modulus of a draw, and must fit in
    // 16 bits for type 1.
    int highest_message;        // largest reading position written
};
constexpr AreaDef kAreas[] = {
    {1, "msg/general/", "msg/general/LASTREAD.BBS", 500},
    {2, "msg/squish/echo", "msg/squish/echo.SQL", 3000},
    {1, "msg/local", "msg/local/LASTREAD.BBS", 120},  // no trailing separator
    {1, "", "", 0},                                   // a file-only area
    {2, "msg/squish/netmail", "msg/squish/netmail.SQL", 40},
};

// ---- Pseudo-random stream (splitmix64) -------------------------------------

class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    // The state moves by an odd constant and unsigned wraparound is well defined, so all 2^64
    // states come by before one repeats. The two multiply steps scramble a copy, not the state.
    // Since everything hangs on the sequence of calls, one draw added or left out changes all that
    // is drawn after it.
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A value from 0 to n - 1.
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
    // Percent(0) is never true and Percent(100) always is; both still use up one draw.
    bool Percent(int p) { return Below(100) < p; }
    // A value from 0 to 2^max_bits - 1, spread over every order of magnitude.
    std::int64_t Wide(int max_bits) {
        // The number of bits is drawn first, then a value within it, so small values are as common
        // as large ones. For Wide(16), 3 bits give a mask of 7 and a value of 0 to 7, while 0 bits
        // give a mask of 0 and the value 0. max_bits must be below 64, or the shift is undefined.
        int bits = Below(max_bits + 1);
        return static_cast<std::int64_t>(Next() & ((std::uint64_t{1} << bits) - 1));
    }
    template <typename T, std::size_t N>
    const T& Pick(const T (&list)[N]) {
        return list[Below(static_cast<int>(N))];
    }

  private:
    std::uint64_t state_;
};

// ---- Users -----------------------------------------------------------------

std::uint16_t LastreadFor(int n) {
    // Two neighbouring records exchange their numbers, so the lastread number does not simply rise
    // with the record number. Code that takes one for the other shows up on these two.
    if (n == kSwappedLastread)
        n = kSwappedLastread + 1;
    else if (n == kSwappedLastread + 1)
        n = kSwappedLastread;
    int number = n;
    // Each gap below n pushes the number up by one. With a single gap at g, record g keeps g and
    // record g + 1 gets g + 2, so g + 1 belongs to nobody. The gaps are compared with the record
    // number n, not with the number as it grows.
    for (int gap : kGapAfter) number += gap < n ? 1 : 0;
    return static_cast<std::uint16_t>(number);
}

// Expects a month from 1 to 12, which is the index into the table plus one.
int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
    bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// A date from first_year to the end of June of last_year.
std::uint16_t RandomDate(Random& rng, int first_year, int last_year) {
    // first_year must not be after last_year, or the modulus is no longer a positive span. When
    // both are equal the draw is still made, gives 0, and the date falls in January to June of
    // that year.
    int year = first_year + rng.Below(last_year - first_year + 1);
    // For 2019 to 2025 the latest date is 30 June 2025, the day of the sysop's last call, so no
    // caller is dated after the sysop.
    int month = 1 + rng.Below(year == last_year ? 6 : 12);
    int day = 1 + rng.Below(DaysInMonth(year, month));
    return PackDate(year, month, day);
}

std::string Lower(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char gives for bytes from 0x80 up where it is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}
std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A name whose shape follows the record number: one word, many words, all
// capitals, all small letters, or first and last name with an optional initial.
std::string RandomName(Random& rng, int n) {
    // Both names are drawn before the shape is looked at, so these two draws happen even for a
    // shape that leaves one or both unused.
    std::string first(rng.Pick(kFirstNames));
    std::string last(rng.Pick(kLastNames));
    switch (n % 16) {
        case 3:
            // Records 3, 19, 35 and so on: half get a handle, half a bare first name. That makes
            // only 72 different names, so this shape runs into names already taken sooner than the
            // others.
            return rng.Percent(50) ? std::string(rng.Pick(kHandles)) : first;
        case 7: {
            std::string name = first + " " + std::string(rng.Pick(kFirstNames)) + " " +
                               std::string(rng.Pick(kParticles)) + " " + last;
            // A name may have at most 35 characters. The longest the word lists give is 7 + 1 + 7
            // + 1 + 7 + 1 + 10 = 34; a longer one falls back to one first name and the first
            // particle.
            return name.size() <= 35 ? name : first + " " + std::string(kParticles[0]) + " " + last;
        }
        case 11:
            return Upper(first + " " + last);
        case 15:
            return Lower(first + " " + last);
        default:
            if (rng.Percent(20)) {
                return first + " " + static_cast<char>('A' + rng.Below(26)) + ". " + last;
            }
            return first + " " + last;
    }
}

std::string RandomPhone(Random& rng) {
    char text[32];
    // Five equally likely forms, one of them empty. The longest has 14 characters, well within the
    // buffer, and returning the array as a string copies it up to its terminator.
    switch (rng.Below(5)) {
        case 0:
            std::snprintf(text, sizeof text, "(%03d) 555-%04d", 200 + rng.Below(800),
                          rng.Below(10000));
            break;
        case 1:
            std::snprintf(text, sizeof text, "%03d-555-%04d", 200 + rng.Below(800),
                          rng.Below(10000));
            break;
        case 2:
            std::snprintf(text, sizeof text, "+358 9 %07d", rng.Below(10000000));
            break;
        case 3:
            std::snprintf(text, sizeof text, "0%d-%06d", 1 + rng.Below(9), rng.Below(1000000));
            break;
        default:
            text[0] = '\0';  // left empty at registration
            break;
    }
    return text;
}

std::string RandomPassword(Random& rng) {
    std::string password(rng.Pick(kPasswordWords));
    // The longest password is 8 letters and 2 digits, such as "sunshine99"; the number has no
    // leading zero, so a single digit is possible.
    if (rng.Percent(60)) password += std::to_string(rng.Below(100));
    return password;
}

std::uint8_t RandomProtocol(Random& rng) {
    // One roll is split into bands: 40 percent Zmodem, 10 percent none, 20 percent the codes 251
    // to 254, 27 percent external protocols and 3 percent a code outside the table. A band that
    // needs a second draw makes it only when chosen.
    int roll = rng.Below(100);
    if (roll < 40) return 250;  // Zmodem
    if (roll < 50) return 255;  // None
    if (roll < 70) return static_cast<std::uint8_t>(251 + rng.Below(4));
    if (roll < 97) return static_cast<std::uint8_t>(rng.Below(10));  // external 1 to 10
    return 130;                                                      // no table row
}

std::int16_t RandomLevel(Random& rng) {
    // Mostly ordinary callers; the staff levels are rare.
    static constexpr int kWeighted[] = {2, 2, 2, 2, 2, 2, 3, 3, 3, 1, 1, 4, 4, 5, 0, -2, 6, 11};
    // How often a level is repeated in the list is its weight: 2 stands there six times in 18, so
    // a third of the draws give it.
    return static_cast<std::int16_t>(rng.Pick(kWeighted));
}

// Date and minutes are both filled whatever kind of expiry the flags name, so a record that
// expires by one also carries a value for the other. The demotion level is drawn only with
// kExpireDemote and stays as it was otherwise.
void SetExpiry(Random& rng, UserRecord& user, std::uint8_t flags) {
    static constexpr int kDemoteLevels[] = {2, 1, 0, -2};
    user.expiry_flags = flags;
    user.expiry_date.date = RandomDate(rng, 2024, 2027);
    user.expiry_minutes = 30 + rng.Below(20000);
    if (flags & kExpireDemote)
        user.expiry_demote_level = static_cast<std::int16_t>(rng.Pick(kDemoteLevels));
}

// Takes nothing from the random stream, so editing the sysop's fields leaves the other users of a
// seed unchanged. The lastread number, length code and status are filled in by BuildSampleBase.
UserRecord MakeSysop() {
    UserRecord user{};
    SetField(user.name, kSysopName);
    SetField(user.city, "Helsinki, Finland");
    SetField(user.alias, "Sysop");
    SetField(user.phone, "+358 9 5551234");
    SetField(user.password, "KEYMASTER");
    SetField(user.message_area, "GENERAL");
    SetField(user.file_area, "UPLOADS");
    user.calls = 4821;
    user.help_level = 32;
    user.video_mode = 1;
    user.flags1 = 0x01 | 0x04;
    user.flags2 = 0x02 | 0x10 | kFlags2ClearScreen;
    user.access_level = 10;
    user.status_flags = kStatusPermanent;
    user.screen_width = 80;
    user.screen_length = 25;
    user.credit = 60000;
    user.keys = 0xFFFFFFFFu;
    user.protocol = 250;
    user.upload_kb = 987654;
    user.download_kb = 123456;
    user.compressor = 3;
    user.last_call = {PackDate(2025, 6, 30), PackTime(23, 58, 40)};
    return user;
}

UserRecord MakeUser(Random& rng, int n, std::set<std::string>& names_taken) {
    UserRecord user{};
    std::string name = RandomName(rng, n);
    // Names are compared in small letters, so "JOHN SMITH" clashes with "John Smith". The first 40
    // clashes draw a new name of the same shape; after that the record number is added to the last
    // one tried, as in "Pekka 1603", which ends the search. A large base depends on this: of 16384
    // users 1024 have the one-word shape, which has only 72 names.
    for (int tries = 0; names_taken.count(Lower(name)) != 0; ++tries) {
        name = tries < 40 ? RandomName(rng, n) : name + " " + std::to_string(n);
    }
    names_taken.insert(Lower(name));
    SetField(user.name, name);
    SetField(user.city, rng.Pick(kCities));
    if (rng.Percent(60)) SetField(user.alias, rng.Pick(kHandles));
    SetField(user.phone, RandomPhone(rng));
    SetField(user.password, RandomPassword(rng));
    SetField(user.message_area, rng.Pick(kMessageAreas));
    SetField(user.file_area, rng.Pick(kFileAreas));

    static constexpr int kHelp[] = {6, 6, 6, 4, 4, 4, 4, 2, 2, 2, 32};
    static constexpr int kVideo[] = {1, 1, 1, 1, 1, 1, 0, 0, 2, 2};
    static constexpr int kWidths[] = {80, 80, 80, 80, 80, 80, 132, 40};
    static constexpr int kLengths[] = {24, 24, 25, 25, 25, 43, 50, 23};
    user.help_level = static_cast<std::uint8_t>(rng.Pick(kHelp));
    user.video_mode = static_cast<std::uint8_t>(rng.Pick(kVideo));
    user.nulls = static_cast<std::uint8_t>(rng.Percent(90) ? 0 : 1 + rng.Below(5));
    user.flags1 = static_cast<std::uint8_t>(rng.Below(64));
    // The mask clears bits 0x04 and 0x20, so in ordinary records they are off along with
    // everything above 0x80. The next step sets 0x04 and 0x100 in chosen records only.
    user.flags2 = static_cast<std::uint16_t>(rng.Below(256) & 0xDB);
    // Applies to records 9, 25, 41 and so on. The bits are added after the random flags are drawn,
    // so they are on in these records whatever the draw gave.
    if (n % 16 == 9) {  // bits that no program reads or changes
        user.flags1 |= 0x40;
        user.flags2 |= 0x0104;
    }
    user.screen_width = static_cast<std::uint8_t>(rng.Pick(kWidths));
    user.screen_length = static_cast<std::uint8_t>(rng.Pick(kLengths));
    user.minutes_today = static_cast<std::uint16_t>(rng.Percent(70) ? 0 : rng.Below(91));
    user.credit = static_cast<std::uint16_t>(rng.Percent(60) ? 0 : rng.Below(5001));
    user.debit = static_cast<std::uint16_t>(rng.Percent(70) ? 0 : rng.Below(3001));
    user.language = static_cast<std::uint8_t>(rng.Percent(70) ? 0 : 1 + rng.Below(7));
    user.protocol = RandomProtocol(rng);
    user.compressor = static_cast<std::uint8_t>(rng.Percent(90) ? rng.Below(8) : 8 + rng.Below(8));
    // Joining two draws with AND leaves each bit set one time in four, about 8 of the 32 keys; a
    // quarter of the users get no key at all.
    user.keys = rng.Percent(25) ? 0u : static_cast<std::uint32_t>(rng.Next() & rng.Next());
    if (n % 8 == 6) {  // board data in the reserved area, to be carried through
        for (auto& b : user.reserved_142) b = static_cast<std::uint8_t>(rng.Below(256));
    }

    // Wide(16) reaches at most 65535, so the count fits its 16-bit field. It can also be 0 for a
    // user who has a last call date.
    user.calls = static_cast<std::uint16_t>(rng.Wide(16));
    user.upload_kb = static_cast<std::int32_t>(rng.Wide(24));
    user.download_kb = static_cast<std::int32_t>(rng.Wide(24));
    user.download_kb_today = rng.Percent(70) ? 0 : rng.Below(2048);
    user.last_call = {RandomDate(rng, 2019, 2025),
                      PackTime(rng.Below(24), rng.Below(60), 2 * rng.Below(30))};

    // A run of records walks through the access table one level each, from row 1 on, so each of
    // those levels is present in a base that is large enough. Only the last branch draws from the
    // stream, so moving these ranges changes every later user of a seed.
    if (n >= kFirstLevelRecord && n < kFirstLevelRecord + kAccessLevelCount - 1) {
        user.access_level =
            static_cast<std::int16_t>(kAccessTable[n - kFirstLevelRecord + 1].value);
    } else if (n >= kFirstOddLevelRecord && n < kFirstOddLevelRecord + int(std::size(kOddLevels))) {
        user.access_level = static_cast<std::int16_t>(kOddLevels[n - kFirstOddLevelRecord]);
    } else {
        user.access_level = RandomLevel(rng);
    }

    // Twelve records cover the 3 kinds of expiry times the 4 actions. With k = 5, k / 4 = 1 picks
    // expiry by time and k % 4 = 1 picks demotion. Later records get an expiry 12 percent of the
    // time, with a single kind and at most one action; earlier ones get none.
    if (n >= kFirstExpiryRecord && n < kFirstExpiryRecord + 12) {
        static constexpr std::uint8_t kKinds[] = {kExpireByDate, kExpireByTime,
                                                  kExpireByDate | kExpireByTime};
        static constexpr std::uint8_t kActions[] = {0, kExpireDemote, kExpireHangUp,
                                                    kExpireDemote | kExpireHangUp};
        int k = n - kFirstExpiryRecord;
        SetExpiry(rng, user, kKinds[k / 4] | kActions[k % 4]);
    } else if (n >= kFirstExpiryRecord + 12 && rng.Percent(12)) {
        static constexpr std::uint8_t kKinds[] = {kExpireByDate, kExpireByTime};
        static constexpr std::uint8_t kActions[] = {0, kExpireDemote, kExpireHangUp};
        SetExpiry(rng, user, rng.Pick(kKinds) | rng.Pick(kActions));
    }

    // These overrides come after all draws, so the special records use up the stream like the
    // others. The zero count makes LastreadFile skip the user, and the zero date makes ToVersion3
    // leave the fields about calls empty.
    if (n == kNeverCalledRecord) {
        user.calls = 0;
        user.upload_kb = user.download_kb = user.download_kb_today = 0;
        user.last_call = {0, 0};
    }
    // The largest value the 16-bit count can hold.
    if (n == kMostCallsRecord) user.calls = 65535;
    return user;
}

// ---- Descriptions ----------------------------------------------------------

struct DescriptionEntry {
    // The user's lastread number, not the record number; the two differ after a gap and for the
    // swapped pair.
    std::uint16_t owner;
    std::uint16_t status;
    std::vector<std::uint8_t> text;  // exactly the capacity
    int user;                        // record that points here, -1 for none
};

// The length must be at least 1, since the last character is looked at after the cut.
std::string DescriptionText(Random& rng, int length) {
    std::string text;
    while (static_cast<int>(text.size()) < length) {
        if (!text.empty()) text += ' ';
        text += rng.Pick(kSentences);
    }
    text.resize(length);
    // A cut can fall just after the blank between two sentences, and the text would then end in a
    // blank that is easily lost. Length 29 starting with "Pays the yearly fee by mail.", which has
    // 28 characters, ends in ".." instead.
    if (text.back() == ' ') text.back() = '.';
    return text;
}

DescriptionEntry MakeDescription(Random& rng, std::uint16_t owner, int user, int length) {
    std::string text = DescriptionText(rng, length);
    // One byte more than the text, for its terminator. About one record in six gets 1 to 20 bytes
    // beyond that, never more than 166 in all, so a text of 165 characters has no room to spare.
    int capacity = length + 1;
    if (rng.Percent(17)) capacity = std::min(166, capacity + 1 + rng.Below(20));  // reused record
    DescriptionEntry entry{owner, 0, std::vector<std::uint8_t>(capacity, 0), user};
    std::copy(text.begin(), text.end(), entry.text.begin());
    // Starts behind the terminator, which must stay zero. With length 10 and capacity 16 the text
    // fills bytes 0 to 9, byte 10 is the zero, and bytes 11 to 15 take "onger" from kOldText. A
    // reader that goes by the capacity instead of the terminator shows this old text.
    for (int i = length + 1; i < capacity; ++i) {
        entry.text[i] = static_cast<std::uint8_t>(kOldText[i % kOldText.size()]);
    }
    return entry;
}

std::vector<DescriptionEntry> MakeDescriptions(Random& rng, int count) {
    std::vector<DescriptionEntry> entries;
    for (int n = 0; n < count; ++n) {
        // This user gets no description; the next case stores one under this user's lastread
        // number but has another user's record point to it. That gives a record whose description
        // names a different owner. A base too small to hold the owner leaves both without one.
        if (n == kForeignOwnerRecord) continue;
        if (n == kForeignDescriptionRecord) {
            if (count > kForeignOwnerRecord) {
                entries.push_back(
                    MakeDescription(rng, LastreadFor(kForeignOwnerRecord), n, 20 + rng.Below(100)));
            }
            continue;
        }
        // The first six records take the fixed lengths, so record 0 has the full 165 characters.
        // Of the others about half get a description, of 8 to 165 characters.
        if (n < int(std::size(kFixedDescriptionLengths))) {
            entries.push_back(MakeDescription(rng, LastreadFor(n), n, kFixedDescriptionLengths[n]));
        } else if (rng.Percent(50)) {
            entries.push_back(MakeDescription(rng, LastreadFor(n), n, 8 + rng.Below(158)));
        }
    }
    // Added for any count, so the list is never empty. The -1 means no user record gets its
    // offset.
    DescriptionEntry freed{kFreedOwner, kStatusFree, std::vector<std::uint8_t>(kFreedCapacity, 0),
                           -1};
    std::copy(kFreedText.begin(), kFreedText.end(), freed.text.begin());
    entries.push_back(std::move(freed));
    // Descriptions were written over the years in no particular user order.
    for (std::size_t i = entries.size(); i > 1; --i) {
        // A Fisher-Yates shuffle: each step swaps the last open place with one at or before it,
        // which makes every order equally possible. It must come before BuildSampleBase assigns
        // offsets, as those follow from the final order.
        std::swap(entries[i - 1], entries[rng.Below(static_cast<int>(i))]);
    }
    return entries;
}

// ---- Byte output -----------------------------------------------------------

void PutWord(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t value) {
    // Low byte first, whatever the machine's own order: 1120 is written as 0x60, 0x04. Both bytes
    // must already exist in the vector.
    out[at] = static_cast<std::uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}
void AppendWord(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.resize(out.size() + 2);
    PutWord(out, out.size() - 2, value);
}

// The file is an array indexed by lastread number, so entries must be above the highest number any
// user holds.
std::vector<std::uint8_t> LastreadFile(Random& rng, const AreaDef& area,
                                       const std::vector<UserRecord>& users, int entries) {
    int width = area.type == 1 ? 2 : 4;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(entries) * width, 0);
    for (const UserRecord& user : users) {
        // A skipped user keeps the zero the buffer was filled with. The test on calls comes first,
        // so a user who never called uses no draw.
        if (user.calls == 0 || rng.Percent(30)) continue;  // never read here
        std::uint32_t position = 1 + rng.Below(area.highest_message);
        for (int i = 0; i < width; ++i) {
            // For lastread number 7 in a 4-byte file the entry is at bytes 28 to 31; position 3000
            // is stored there as B8 0B 00 00.
            bytes[user.lastread_number * width + i] =
                static_cast<std::uint8_t>(position >> (8 * i));
        }
    }
    return bytes;
}

// The custom files "<record>.BBS" of the records that have one.
void AddCustomFiles(std::vector<SampleFile>& files, const std::vector<UserRecord>& users) {
    for (int n : kCustomFileRecords) {
        // The list of records is fixed, so a small base simply gets fewer of these files.
        if (n >= static_cast<int>(users.size())) continue;
        std::string text = "Welcome back, " + std::string(FieldText(users[n].name)) +
                           "!\r\nYour personal bulletin for record " + std::to_string(n) + ".\r\n";
        files.push_back(
            {std::to_string(n) + ".BBS", std::vector<std::uint8_t>(text.begin(), text.end())});
    }
}

// ---- Version 3 --------------------------------------------------------------

// Area names longer than the 9 characters version 2 keeps.
constexpr std::string_view kLongAreaSuffixes[] = {".local.discussion", ".fidonet.echo.archive"};
// Seeds the stream of the version 3 fields, apart from the users' own.
inline constexpr std::uint64_t kVersion3Stream = 0x5633F1E1D5ull;

// Returns one class as a block of text with CR LF line ends. A class without an old privilege gets
// no OldPriv line at all rather than a zero.
std::string AccessBlock(std::string_view name, int level, char key, std::optional<int> old_priv) {
    std::string text = "Access " + std::string(name) + "\r\n";
    text += "        Level           " + std::to_string(level) + "\r\n";
    text += "        Desc            " + std::string(name) + "\r\n";
    text += "        Key             " + std::string(1, key) + "\r\n";
    if (old_priv) text += "        OldPriv         " + std::to_string(*old_priv) + "\r\n";
    return text + "End Access\r\n\r\n";
}

// The version 3 level of a sample user, from its version 2 level.
int LevelV3(const UserRecord& user, int n, const AccessClasses& classes) {
    if (n == kSysopRecord) return kSysopLevelV3;
    if (n >= kFirstOddLevelRecord && n < kFirstOddLevelRecord + int(std::size(kOddLevelsV3)))
        return kOddLevelsV3[n - kFirstOddLevelRecord];
    // Several version 3 classes may stand for one version 2 level; the lowest is taken, and a
    // level that no class stands for becomes kMemberLevel.
    const int base = classes.LowestWithEquivalent(user.access_level).value_or(kMemberLevel);
    // The order of these tests matters: records before the odd-level ones keep their class's exact
    // level, and only later ones may be made members or raised within their class.
    if (n < kFirstOddLevelRecord) return base;
    if (user.access_level == 2 && SampleMember(n)) return kMemberLevel;
    // Some callers stand above their class's own level, still in the class.
    if (n % 11 == 5 && base < kHiddenLevel) return base + 3;
    return base;
}

std::vector<std::uint8_t> ToVersion3(const UserRecord& user, int n, Random& rng,
                                     const AccessClasses& classes) {
    // The version 2 record is copied to the start of a longer zeroed one, so a field that is not
    // written below and lies beyond the copy reads as zero.
    std::vector<std::uint8_t> r(kRecordLengthV3, 0);
    std::memcpy(r.data(), &user, sizeof user);
    r[kLengthCodeOffset] = kLengthCodeV3;
    // Version 2's areas and reserved bytes are version 3's other fields.
    std::fill(r.begin() + 214, r.begin() + 234, 0);
    // All clearing has to be done before the fields are written, or it would wipe new values. The
    // end of each range is exclusive: this one covers bytes 131 and 132.
    std::fill(r.begin() + 131, r.begin() + 133, 0);
    std::fill(r.begin() + 136, r.begin() + 138, 0);
    std::fill(r.begin() + 142, r.begin() + 161, 0);
    std::fill(r.begin() + 166, r.begin() + 174, 0);
    r[191] = 0;
    // Read from the version 2 record, because the area bytes in r have just been cleared.
    std::string message_area(FieldText(user.message_area));
    std::string file_area(FieldText(user.file_area));
    if (n % 6 == 1) message_area += rng.Pick(kLongAreaSuffixes);
    if (n % 6 == 2) file_area += rng.Pick(kLongAreaSuffixes);
    WriteText(r, FieldId::kMessageArea, message_area);
    WriteText(r, FieldId::kFileArea, file_area);

    SetUserLevel(r, LevelV3(user, n, classes), classes);
    // Without demotion the copied level is left alone; with it the level is translated to version
    // 3 like the user's own, and one without an equivalent becomes 0.
    if (user.expiry_flags & kExpireDemote)
        WriteNumber(r, FieldId::kExpiryDemoteLevel,
                    classes.LowestWithEquivalent(user.expiry_demote_level).value_or(0));

    // The bit is cleared in the copied flags first, so it is set only in records whose password is
    // stored again through SetPassword.
    r[offsetof(UserRecord, flags1)] &= static_cast<std::uint8_t>(~kFlags1PasswordDigest);
    if (SampleDigestPassword(n)) {
        r[offsetof(UserRecord, flags1)] |= kFlags1PasswordDigest;
        SetPassword(r, FieldText(user.password));
    }

    const bool called = user.last_call.date != 0;
    const int last_year = called ? DateYear(user.last_call.date) : 2025;
    WriteNumber(r, FieldId::kGroup, rng.Below(4));
    // The remaining 15 percent keep no birth date. The day is drawn last because its range depends
    // on year and month.
    if (rng.Percent(85)) {
        const int year = 1940 + rng.Below(60), month = 1 + rng.Below(12);
        WriteNumber(r, FieldId::kBirthYear, year);
        WriteNumber(r, FieldId::kBirthMonth, month);
        WriteNumber(r, FieldId::kBirthDay, 1 + rng.Below(DaysInMonth(year, month)));
    }
    if (rng.Percent(30)) WriteText(r, FieldId::kDataPhone, RandomPhone(rng));
    WriteNumber(r, FieldId::kSex, rng.Below(3));
    // A user without a last call has no history: the fields from here on stay unwritten.
    if (!called) return r;
    const std::int64_t posted = rng.Wide(16);
    WriteNumber(r, FieldId::kMessagesPosted, posted);
    // Built on top of the posted count, so a user has never read fewer messages than posted.
    WriteNumber(r, FieldId::kMessagesRead, posted + rng.Wide(18));
    WriteNumber(r, FieldId::kCallsToday, rng.Percent(70) ? 0 : 1 + rng.Below(5));
    // The first call and the last password change fall on or before the last call.
    const int first_year = std::min(last_year, 2015 + rng.Below(8));
    // Relies on packed dates comparing in calendar order. With a last call in March 2019 and a
    // drawn year of 2021, first_year becomes 2019, and a first call drawn in May is pulled back to
    // the March date.
    const std::uint16_t first_date =
        std::min(RandomDate(rng, first_year, first_year), user.last_call.date);
    WriteStamp(r, FieldId::kFirstCall,
               {first_date, PackTime(rng.Below(24), rng.Below(60), 2 * rng.Below(30))});
    const std::uint16_t changed = RandomDate(rng, first_year, last_year);
    // std::clamp requires its lower bound not to exceed the upper one, which the std::min above
    // guarantees.
    WriteStamp(r, FieldId::kPasswordChanged,
               {std::clamp(changed, first_date, user.last_call.date),
                PackTime(rng.Below(24), rng.Below(60), 0)});
    WriteNumber(r, FieldId::kFilesUp, rng.Wide(10));
    WriteNumber(r, FieldId::kFilesDown, rng.Wide(12));
    WriteNumber(r, FieldId::kFilesDownToday, rng.Percent(70) ? 0 : rng.Below(20));
    WriteNumber(r, FieldId::kMinutesAddedToday, rng.Percent(85) ? 0 : rng.Below(60));
    const std::int64_t credited = rng.Wide(14);
    WriteNumber(r, FieldId::kPointsCredited, credited);
    // The + 1 lets all credited points be used and keeps the modulus from being zero when none
    // were credited.
    WriteNumber(r, FieldId::kPointsUsed, rng.Below(static_cast<int>(credited) + 1));
    if (rng.Percent(60)) WriteStamp(r, FieldId::kLastFilesCheck, user.last_call);
    return r;
}

}  // namespace

std::string SampleAccessControl() {
    std::string text = "% Access classes of the sample base: the board's own and Member.\r\n\r\n";
    const AccessClasses defaults;
    for (const AccessClass& c : defaults.classes()) {
        text += AccessBlock(c.name, c.level, c.key, c.old_priv);
        // The Member class goes right after the class less than 10 levels below it, which keeps
        // the file in the order of the defaults. It appears once as long as only one default level
        // lies in that span.
        if (c.level < kMemberLevel && c.level + 10 > kMemberLevel)
            text += AccessBlock("Member", kMemberLevel, 'M', std::nullopt);
    }
    return text;
}

// Needs a count of at least 1, since one record is always copied as the caller on line. An empty
// result means that an area path does not fit its AREA.DAT field, which can happen only for
// version 2.
std::vector<SampleFile> BuildSampleBase(int count, std::uint64_t seed, const std::string& area_root,
                                        int version) {
    Random rng(seed);
    std::vector<SampleFile> files;

    std::vector<UserRecord> users;
    // The sysop's name is entered here because MakeSysop does not touch the set; MakeUser then
    // treats it as taken.
    std::set<std::string> names_taken{Lower(std::string(kSysopName))};
    for (int n = 0; n < count; ++n) {
        users.push_back(n == kSysopRecord ? MakeSysop() : MakeUser(rng, n, names_taken));
        users.back().lastread_number = LastreadFor(n);
        users.back().length_code = LengthCodeFor(kUserRecordSize);
        // Assigned, not added to: the status comes from the two predicates alone, whatever the
        // record held before.
        users.back().status_flags = static_cast<std::uint16_t>(
            (SampleDeleted(n) ? kStatusDeleted : 0) | (SamplePermanent(n) ? kStatusPermanent : 0));
    }

    // The two leading bytes put the first description at offset 2, so the 0 a fresh user record
    // holds never matches a real one.
    SampleFile ext{"USER.EXT", {'M', '!'}};
    for (const DescriptionEntry& entry : MakeDescriptions(rng, count)) {
        // The size before the entry is added is the entry's offset. If the first has a capacity of
        // 56, it is at 2 and the next at 2 + 4 + 56 = 62.
        if (entry.user >= 0)
            users[entry.user].description_offset = static_cast<std::int32_t>(ext.bytes.size());
        AppendWord(ext.bytes, entry.owner);
        // Status in the top four bits, capacity in the lower twelve: the freed entry gives 8 *
        // 4096 + 48 = 32816. The capacity must therefore stay below 4096.
        AppendWord(ext.bytes, static_cast<std::uint16_t>(entry.status * 4096 + entry.text.size()));
        ext.bytes.insert(ext.bytes.end(), entry.text.begin(), entry.text.end());
    }

    const std::size_t online = kOnlineRecord < count ? kOnlineRecord : 0;
    if (version == kSampleVersion3) {
        const std::string control = SampleAccessControl();
        // The classes are read from the same text that goes into ACCESS.CTL, so the levels in the
        // user file agree with the file delivered beside it.
        AccessClasses classes;
        std::string error;
        classes.Parse(control, error);
        // A stream of its own, so a seed gives the same users and descriptions in both versions,
        // and new version 3 fields do not disturb them.
        Random fields(seed ^ kVersion3Stream);
        SampleFile user_file{"USER.BBS", {}};
        std::vector<std::uint8_t> online_record;
        for (int n = 0; n < count; ++n) {
            const auto record = ToVersion3(users[static_cast<std::size_t>(n)], n, fields, classes);
            user_file.bytes.insert(user_file.bytes.end(), record.begin(), record.end());
            if (static_cast<std::size_t>(n) == online) online_record = record;
        }
        // The board's name index beside the user file, as the board keeps it.
        SampleFile index_file{"USER.IDX", {}};
        // Eight bytes for each entry: the name hash, then the alias hash, both low byte first.
        // This reads user_file, so it must run before that is moved into the list.
        for (const NameIndexEntry& entry : NameIndexEntriesOf(user_file.bytes, kRecordLengthV3))
            for (const std::uint32_t word : {entry.name_hash, entry.alias_hash})
                for (int shift = 0; shift < 32; shift += 8)
                    index_file.bytes.push_back(static_cast<std::uint8_t>(word >> shift));
        files.push_back(std::move(user_file));
        files.push_back(std::move(index_file));
        files.push_back(std::move(ext));
        files.push_back({"LASTUSER.BBS", std::move(online_record)});
        files.push_back({"ACCESS.CTL", std::vector<std::uint8_t>(control.begin(), control.end())});
        AddCustomFiles(files, users);
        return files;
    }

    SampleFile user_file{"USER.BBS", {}};
    // The struct's memory is the file's record, so the users are copied as they lie. This has to
    // wait until the description offsets are set, and the same holds for the LASTUSER copy below.
    user_file.bytes.resize(users.size() * sizeof(UserRecord));
    std::memcpy(user_file.bytes.data(), users.data(), user_file.bytes.size());
    files.push_back(std::move(user_file));
    files.push_back(std::move(ext));
    const auto* online_bytes = reinterpret_cast<const std::uint8_t*>(&users[online]);
    files.push_back({"LASTUSER.BBS", {online_bytes, online_bytes + sizeof(UserRecord)}});

    int entries = 0;
    // Taken from the highest lastread number and not from the count, because the gaps push numbers
    // past the number of users.
    for (const UserRecord& user : users) entries = std::max(entries, user.lastread_number + 1);
    SampleFile area_file{"AREA.DAT",
                         std::vector<std::uint8_t>(std::size(kAreas) * kAreaRecordLength, 0)};
    for (std::size_t i = 0; i < std::size(kAreas); ++i) {
        const AreaDef& area = kAreas[i];
        std::size_t base = i * kAreaRecordLength;
        std::memcpy(&area_file.bytes[base], "ADAT", 4);
        PutWord(area_file.bytes, base + 4, kAreaRecordLength);
        PutWord(area_file.bytes, base + kAreaTypeOffset, static_cast<std::uint16_t>(area.type));
        // The record itself stays in the file, so the areas keep their places, but it gets no path
        // and no lastread file.
        if (area.path.empty()) continue;
        std::string path = area_root + "/" + std::string(area.path);
        // The field runs from byte 50 to the record's end, 1070 bytes. A path of 1069 still leaves
        // the last byte zero as its terminator; one of 1070 is refused.
        if (path.size() >= kAreaRecordLength - kAreaPathOffset) return {};
        std::memcpy(&area_file.bytes[base + kAreaPathOffset], path.data(), path.size());
        files.push_back({std::string(area.lastread), LastreadFile(rng, area, users, entries)});
    }
    files.push_back(std::move(area_file));

    AddCustomFiles(files, users);
    return files;
}

// Returns 1 when all files are written, else 0 with the reason in error. It stops at the first
// failure, and files written before it stay on disk.
int WriteSampleBase(const std::filesystem::path& dir, std::span<const SampleFile> files,
                    std::string& error) {
    for (const SampleFile& file : files) {
        std::filesystem::path path = dir / file.relative_path;
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) {
            error = "cannot create " + path.parent_path().string() + ": " + ec.message();
            return 0;
        }
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(path.c_str(), "wb"),
                                                            &std::fclose);
        bool ok = out != nullptr && std::fwrite(file.bytes.data(), 1, file.bytes.size(),
                                                out.get()) == file.bytes.size();
        // Saved at once, because closing the file or building the message may change errno.
        int saved = errno;
        // Buffered data may reach the disk only on closing, so a full disk can show up here first.
        // The pointer is released so that its deleter does not close the file a second time.
        if (ok && std::fclose(out.release()) != 0) {
            ok = false;
            saved = errno;
        }
        if (!ok) {
            error = "cannot write " + path.string() + ": " + std::strerror(saved);
            return 0;
        }
    }
    return 1;
}

}  // namespace samplebase
