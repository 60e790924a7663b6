// ACCESS.CTL parsing, the default classes, the version 2 equivalent rule and
// the record's version-dependent access level.
#include "userbase/access_classes.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "userbase/record_layout.h"
#include "userbase/shared_file.h"

namespace {

// Keeps a table of access classes sorted by level and translates class levels into version 2
// levels. The table starts with the defaults and is replaced as a whole when a control file parses
// without error; the load functions all end in Parse. Lookups take the highest class at or below a
// level, so they depend on the ascending order that Parse sets up. The free functions at the end
// read and write a record's level and pass it through the table when the record's layout is
// version 3.
struct DefaultClass {
    std::string_view name;
    int level;
    char key;
    int old_priv;
};
// The classes the board ships, each naming its version 2 level.
constexpr std::array<DefaultClass, 12> kDefaultClasses{{
    {"Transient", 0, 'T', -2},
    {"Demoted", 10, 'D', 0},
    {"Limited", 20, 'L', 1},
    {"Normal", 30, 'N', 2},
    {"Worthy", 40, 'W', 3},
    {"Privil", 50, 'P', 4},
    {"Favored", 60, 'F', 5},
    {"Extra", 70, 'E', 6},
    {"Clerk", 80, 'C', 7},
    {"AsstSysop", 90, 'A', 8},
    {"Sysop", 100, 'S', 10},
    {"Hidden", 65535, 'H', 11},
}};

// The version 2 levels a class's place among the classes maps to, lowest first.
constexpr std::array<int, 11> kPlaceLevels{-2, 0, 1, 2, 3, 4, 5, 6, 7, 8, 10};
// Levels the equivalent rule assigns outright. 11 is missing from kPlaceLevels, so a class's place
// alone never yields it.
constexpr int kV2SysOp = 10;
constexpr int kV2AsstSysOp = 8;
constexpr int kV2Twit = -2;
constexpr int kV2Hidden = 11;

// Messages of the parser, after "ACCESS.CTL line N: ".
constexpr std::string_view kErrNoName = "a class without a name";
// A text ending in a space is completed by the detail LineError appends, here the name of the open
// class.
constexpr std::string_view kErrNested = "Access before the End Access of class ";
constexpr std::string_view kErrStrayEnd = "End Access outside an Access block";
constexpr std::string_view kErrBadEnd = "End without Access in the block of class ";
constexpr std::string_view kErrUnclosed = "no End Access for class ";
constexpr std::string_view kErrBadLevel = "Level is not a number from 0 to 65535: ";
constexpr std::string_view kErrBadOldPriv = "OldPriv is not a version 2 level: ";
constexpr std::string_view kErrNoKey = "Key without a letter";
constexpr std::string_view kErrSameLevel = "two classes of level ";
// Belongs to no single line, so Parse puts only the file name before it.
constexpr std::string_view kErrNoClass = "no Access block";
constexpr std::string_view kErrCannotRead = "cannot read ";

// Folds ASCII letters only, whatever the locale. The sizes are compared first because std::equal
// reads as many characters from b as a has.
bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

bool HasWord(const std::vector<std::string>& words, std::string_view word) {
    return std::any_of(words.begin(), words.end(),
                       [&](const std::string& w) { return EqualNoCase(w, word); });
}

bool HasAnyWord(const std::vector<std::string>& words,
                std::initializer_list<std::string_view> any) {
    return std::any_of(any.begin(), any.end(),
                       [&](std::string_view w) { return HasWord(words, w); });
}

// Carriage return counts as blank, which lets Parse split on line feeds alone and still accept CR
// LF files.
std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// The first word of a line and the rest, trimmed.
std::pair<std::string_view, std::string_view> SplitKeyword(std::string_view line) {
    line = Trim(line);
    std::size_t end = 0;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    return {line.substr(0, end), Trim(line.substr(end))};
}

// Trimming before each split means the text starts with a non-blank character, so every pass takes
// at least one character and the loop ends.
std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> out;
    while (!(text = Trim(text)).empty()) {
        auto [word, rest] = SplitKeyword(text);
        out.emplace_back(word);
        text = rest;
    }
    return out;
}

// Accepts only text that is a number to its last character: "30" passes, while "30x", an empty
// text and a value too large for int give nullopt.
std::optional<int> ParseInt(std::string_view text) {
    int v = 0;
    const char* end = text.data() + text.size();
    if (text.empty()) return std::nullopt;
    // from_chars does not take a leading plus sign, so it is skipped here.
    auto [p, ec] = std::from_chars(text.data() + (text[0] == '+' ? 1 : 0), end, v);
    if (ec != std::errc() || p != end) return std::nullopt;
    return v;
}

// OldPriv: a level number of the access table or its label ("Normal").
std::optional<int> ParseOldPriv(std::string_view text) {
    // A number without a row in the access table, such as 9, falls through to the label search and
    // ends as nullopt.
    if (auto n = ParseInt(text); n && AccessRow(*n) >= 0) return n;
    for (const CodeLabel& row : kAccessTable)
        if (EqualNoCase(Trim(row.label), text)) return row.value;
    return std::nullopt;
}

std::string LineError(int line, std::string_view what, std::string_view detail = {}) {
    return std::string(kAccessFileName) + " line " + std::to_string(line) + ": " +
           std::string(what) + std::string(detail);
}

}  // namespace

AccessClasses::AccessClasses() {
    for (const DefaultClass& d : kDefaultClasses) {
        AccessClass c;
        c.name = d.name;
        c.level = d.level;
        c.description = d.name;
        c.key = d.key;
        c.old_priv = d.old_priv;
        classes_.push_back(std::move(c));
    }
}

// Returns 1, or 0 with a message in `error`. Classes collect in a local list, so a failure at any
// line leaves the current table as it was.
int AccessClasses::Parse(std::string_view text, std::string& error) {
    std::vector<AccessClass> parsed;
    std::optional<AccessClass> open;
    int line_number = 0;
    while (!text.empty()) {
        ++line_number;
        const std::size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        // The last line may lack its line feed; find then gives npos and the whole remainder is
        // consumed.
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        // The cut comes before the keyword split, so a percent sign ends the line anywhere, even
        // inside a description.
        if (const std::size_t comment = line.find('%'); comment != std::string_view::npos)
            line = line.substr(0, comment);
        auto [keyword, rest] = SplitKeyword(line);
        if (keyword.empty()) continue;
        if (EqualNoCase(keyword, "Access")) {
            if (open) return error = LineError(line_number, kErrNested, open->name), 0;
            if (rest.empty()) return error = LineError(line_number, kErrNoName), 0;
            open.emplace();
            open->name = rest;
            // The name doubles as the description until a Desc line replaces it.
            open->description = rest;
            open->line = line_number;
        } else if (EqualNoCase(keyword, "End")) {
            if (!open) return error = LineError(line_number, kErrStrayEnd), 0;
            if (!EqualNoCase(rest, "Access"))
                return error = LineError(line_number, kErrBadEnd, open->name), 0;
            parsed.push_back(std::move(*open));
            // Moving the class out leaves the optional engaged, so without the reset the next
            // Access line would be reported as nested.
            open.reset();
        } else if (!open) {
            continue;  // nothing else means anything outside a block
        } else if (EqualNoCase(keyword, "Level")) {
            const auto level = ParseInt(rest);
            if (!level || *level < 0 || *level > kHiddenLevel)
                return error = LineError(line_number, kErrBadLevel, rest), 0;
            open->level = *level;
        } else if (EqualNoCase(keyword, "Desc")) {
            open->description = rest;
        } else if (EqualNoCase(keyword, "Key")) {
            if (rest.empty()) return error = LineError(line_number, kErrNoKey), 0;
            open->key = rest[0];
        } else if (EqualNoCase(keyword, "OldPriv")) {
            const auto v2 = ParseOldPriv(rest);
            if (!v2) return error = LineError(line_number, kErrBadOldPriv, rest), 0;
            open->old_priv = v2;
        } else if (EqualNoCase(keyword, "Flags")) {
            // Words are appended, so several Flags lines in one block add up.
            for (std::string& w : Words(rest)) open->flags.push_back(std::move(w));
        } else if (EqualNoCase(keyword, "MailFlags")) {
            for (std::string& w : Words(rest)) open->mail_flags.push_back(std::move(w));
        }
    }
    // Reports the line where the block was opened, as the end of the file would not help to find
    // it.
    if (open) return error = LineError(open->line, kErrUnclosed, open->name), 0;
    if (parsed.empty())
        return error = std::string(kAccessFileName) + ": " + std::string(kErrNoClass), 0;
    // ClassOf stops at the first class above the level it seeks, and the place rule counts
    // positions, so both need this order.
    std::stable_sort(parsed.begin(), parsed.end(),
                     [](const AccessClass& a, const AccessClass& b) { return a.level < b.level; });
    // After sorting, equal levels are neighbours, so comparing each class with the one before
    // finds every duplicate.
    for (std::size_t i = 1; i < parsed.size(); ++i) {
        if (parsed[i].level != parsed[i - 1].level) continue;
        // The message points at the class that comes later in the file and names the earlier one
        // first.
        const AccessClass& later = parsed[i].line > parsed[i - 1].line ? parsed[i] : parsed[i - 1];
        const AccessClass& earlier = &later == &parsed[i] ? parsed[i - 1] : parsed[i];
        return error = LineError(
                   later.line, kErrSameLevel,
                   std::to_string(later.level) + " (" + earlier.name + " and " + later.name + ")"),
               0;
    }
    classes_ = std::move(parsed);
    return 1;
}

// Returns 0 on an open or read error without parsing what was read so far, so a partial file never
// replaces the table.
int AccessClasses::Load(const std::string& path, std::string& error) {
    UniqueFd fd(SharedOpenDescriptor(path, "rb"));
    std::string text;
    int cause = 0;
    if (!fd) {
        cause = errno;
    } else {
        char block[8192];
        for (;;) {
            const ssize_t got = ::read(fd.get(), block, sizeof block);
            // A read interrupted by a signal has not failed and is tried again.
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) cause = errno;
            if (got <= 0) break;
            text.append(block, static_cast<std::size_t>(got));
        }
    }
    if (!fd || cause != 0) {
        error = std::string(kErrCannotRead) + path;
        if (cause != 0) error += std::string(": ") + std::strerror(cause);
        return 0;
    }
    return Parse(text, error);
}

// Returns 2 when no file is found, leaving the table unchanged, otherwise the result of Load. The
// file name is appended directly, so `directory` must end with its separator.
int AccessClasses::LoadBeside(const std::string& directory, std::string& error) {
    const std::string path = ResolveExistingPath(directory + std::string(kAccessFileName));
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return 2;
    return Load(path, error);
}

int AccessClasses::LoadForBase(const std::string& named, const std::string& directory,
                               int record_length, std::string& error) {
    // A file named explicitly must load, whatever the record length; a missing one is an error
    // here, unlike in LoadBeside.
    if (!named.empty()) return Load(named, error);
    if (!LevelsAreClasses(LayoutForLength(record_length))) return 1;
    // Both 1 (loaded) and 2 (no file, current classes kept) count as success.
    return LoadBeside(directory, error) != 0 ? 1 : 0;
}

// Finds the highest class not above `level`: with the default classes 45 gives Worthy (40).
// Returns null when the level lies below the lowest class. The pointer refers into classes_ and
// does not survive a successful Parse.
const AccessClass* AccessClasses::ClassOf(int level) const {
    const AccessClass* found = nullptr;
    for (const AccessClass& c : classes_) {
        if (c.level > level) break;
        found = &c;
    }
    return found;
}

std::string AccessClasses::LevelName(int level) const {
    const AccessClass* c = ClassOf(level);
    return c != nullptr ? c->name : std::to_string(level);
}

std::string AccessClasses::LevelLabel(int level) const {
    // Pads or cuts the name to the width of the access table's labels, so both kinds fit the same
    // column.
    std::string name = LevelName(level);
    name.resize(kAccessTable.front().label.size(), ' ');
    return name;
}

char AccessClasses::KeyOf(int level) const {
    const AccessClass* c = ClassOf(level);
    return c != nullptr ? c->key : ' ';
}

// The first rule that applies wins: the hidden level, an explicit OldPriv, the flags, and last the
// place among the classes. A HangUp flag therefore has no effect on a class that has an OldPriv.
int AccessClasses::EquivalentOfClass(std::size_t index) const {
    const AccessClass& c = classes_[index];
    if (c.level == kHiddenLevel) return kV2Hidden;
    if (c.old_priv) return *c.old_priv;
    if (HasWord(c.flags, "HangUp")) return kV2Hidden;
    if (HasAnyWord(c.flags, {"NoFileLimit", "NoLimits"}) && HasWord(c.mail_flags, "ShowPvt") &&
        HasWord(c.mail_flags, "MsgAttrAny"))
        return kV2SysOp;
    if (HasAnyWord(c.mail_flags, {"LocalEditor", "WriteRdOnly", "NoRealName"}) ||
        HasAnyWord(c.flags, {"UploadAny", "DloadHidden", "ShowHidden"}))
        return kV2AsstSysOp;
    // Scales the index to twelve places. With thirteen classes, a class at index 4 gets 4 * 12 /
    // 13 = 3, and kPlaceLevels[3] is 2. Place 11 is past the table's eleven entries and becomes
    // 10.
    const std::size_t place = index * 12 / classes_.size();
    return place < kPlaceLevels.size() ? kPlaceLevels[place] : kV2SysOp;
}

int AccessClasses::Equivalent(int level) const {
    // Checked before the lookup, because the table need not have a class at this level and a lower
    // one would answer instead.
    if (level == kHiddenLevel) return kV2Hidden;
    const AccessClass* c = ClassOf(level);
    if (c == nullptr) return kV2Twit;
    return EquivalentOfClass(static_cast<std::size_t>(c - classes_.data()));
}

// The classes are in ascending order, so the first match is the lowest. With the defaults, 2 gives
// 30 and 9 gives nullopt.
std::optional<int> AccessClasses::LowestWithEquivalent(int v2_level) const {
    for (std::size_t i = 0; i < classes_.size(); ++i)
        if (EquivalentOfClass(i) == v2_level) return classes_[i].level;
    return std::nullopt;
}

// Groups the classes by the access table row of their equivalent, ascending by level within a row.
// The pointers are valid only while classes_ stays unchanged.
std::array<std::vector<const AccessClass*>, kAccessLevelCount> AccessClasses::ClassesByRow() const {
    std::array<std::vector<const AccessClass*>, kAccessLevelCount> rows;
    for (std::size_t i = 0; i < classes_.size(); ++i) {
        const int row = AccessRow(EquivalentOfClass(i));
        if (row >= 0) rows[static_cast<std::size_t>(row)].push_back(&classes_[i]);
    }
    return rows;
}

// Lists a row's classes, for example "Normal (30), Member (35)". The text is empty for a row out
// of range or without classes.
std::string AccessClasses::RowClassesText(int row) const {
    std::string text;
    if (row < 0 || row >= kAccessLevelCount) return text;
    const auto rows = ClassesByRow();
    for (const AccessClass* c : rows[static_cast<std::size_t>(row)]) {
        if (!text.empty()) text += ", ";
        text += c->name + " (" + std::to_string(c->level) + ")";
    }
    return text;
}

// The presence of the equivalent field decides, since only such records hold class levels.
bool LevelsAreClasses(const RecordLayout& layout) {
    return FindField(layout, FieldId::kLevelEquivalent) != nullptr;
}
bool LevelsAreClasses(std::span<const unsigned char> record) {
    return LevelsAreClasses(LayoutOfRecord(record));
}

int UserLevel(std::span<const unsigned char> record) {
    return static_cast<int>(ReadNumber(record, FieldId::kAccessLevel).value_or(0));
}

// Writes the level first and returns 0 if that fails, before the equivalent is touched. In a
// version 3 record the equivalent follows from the same call, so the two fields stay in step: with
// the default classes, level 45 stores 3 beside it.
int SetUserLevel(std::span<unsigned char> record, int level, const AccessClasses& classes) {
    const bool v3 = FindField(LayoutOfRecord(record), FieldId::kLevelEquivalent) != nullptr;
    if (WriteNumber(record, FieldId::kAccessLevel, level) != FieldWrite::kWritten) return 0;
    if (v3) WriteNumber(record, FieldId::kLevelEquivalent, classes.Equivalent(level));
    return 1;
}

// Version 3 levels are translated through `classes` rather than read from the stored equivalent,
// so the row follows the table now loaded.
int RecordSettingRow(std::span<const unsigned char> record, const AccessClasses& classes) {
    const int level = UserLevel(record);
    if (LayoutOfRecord(record).version == 3) return AccessSettingRow(classes.Equivalent(level));
    return AccessSettingRow(level);
}
