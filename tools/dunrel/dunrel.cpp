// Dunrel: exports every user's description to a text report (fixed columns or
// quoted and comma-delimited), imports an edited report back, and on every run
// rebuilds USER.EXT compactly through USER.E$T, correcting the users' offsets.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/tool_common.h"
#include "userbase/descriptions.h"
#include "userbase/file_location.h"
#include "userbase/record_file.h"
#include "userbase/user_record.h"

namespace {

// ---- Texts and formats -------------------------------------------------------

constexpr std::string_view kName = "Dunrel";
constexpr std::string_view kJob = "User description export, import and compaction";
constexpr std::string_view kReportVersion = "1.00";
constexpr char kSyntax[] =
    "    Syntax:  Dunrel [-switch -switch ... ]\n\n"
    "\t -U<path>  Path to Maximus-CBCS User files\n"
    "\t -E        Export records to report file\n"
    "\t -I        Import records from report file\n"
    "\t -A        Ascii delimited format for Export/Import\n"
    "\t -F<name>  Export/Import file path & name\n"
    "\t -?        Program help screen\n\n";
constexpr std::string_view kStatusTexts[] = {
    "Normal Exit",
    "Error; Bad command line",
    "Error; User.Ext file not found",
    "Error; User.Bbs file not found",
    "Error; Out of memory",
    "Error; Processing problem",
    "Error; Access.Ctl file not usable",
    "Error; Unknown",
};

constexpr char kDefaultReport[] = "Dunrel.Txt";
constexpr char kUserFile[] = "USER.BBS";
constexpr char kDescriptionsFile[] = "USER.EXT";
constexpr char kRebuildFile[] = "USER.E$T";
constexpr char kSignature[] = "M!";

constexpr char kReadingInput[] = "Reading input file \"%s\"\n\n";
// Each import line is shown as "%s %05u %-31.31s %.24s\n": the verb, the
// record number, the first 31 characters of the name and the first 24 of the
// description.
constexpr std::size_t kShownName = 31;
constexpr std::size_t kShownDescription = 24;
constexpr char kMismatch[] = "Mismatch ";
constexpr char kImporting[] = "Importing";
constexpr char kWritingOutput[] = "Writing output file \"%s\"\n\n";
// Progress lines: the text, then the counter ("%05u").
constexpr char kScanning[] = "Scanning %-34s  -  ";
constexpr char kWriting[] = "Writing  %-34s  -  ";

constexpr char kRuler[] =
    "|Rec| |_Name__35_characters_____________| |_Description__165_characters_______>\n";
// A report line: the record number in five digits, the name, and the
// description when there is one. Fixed form "%05u %-35s", then " %s";
// delimited form "\"%05u\",\"%s\"", then ",\"%s\"" or ",\"\"".
struct ReportLineTexts {
    std::string_view before_number;
    std::string_view after_number;  // and before the name
    std::size_t name_width;         // the name padded with blanks to this
    std::string_view after_name;
    std::string_view before_description;
    std::string_view after_description;
    std::string_view no_description;
};
constexpr ReportLineTexts kFixedReportLine{"", " ", 35, "", " ", "", ""};
constexpr ReportLineTexts kDelimitedReportLine{"\"", "\",\"", 0, "\"", ",\"", "\"", ",\"\""};
constexpr std::size_t kNumberWidth = 5;

// Report lines are read as at most this many characters, line end included.
constexpr std::size_t kMaxLineLength = 255;
// The report is read in blocks of this size.
constexpr std::size_t kReadBlock = 1 << 16;
// A line shorter than this, line end included, carries nothing.
constexpr std::size_t kMinLineLength = 7;
// The name of an import line is taken as at most 36 characters, the last
// dropped when 36 were taken, so that at most 35 remain; the description
// keeps all of its at most 165, so that a full-length description comes
// back whole from a round trip through the report.
constexpr std::size_t kNameTake = 36;
constexpr std::size_t kDescriptionTake = kMaxDescriptionLength;

enum ExitCode {
    kExitNormal = 0,
    kExitBadCommand = 1,
    kExitNoDescriptions = 2,
    kExitNoUserFile = 3,
    kExitNoMemory = 4,
    kExitProcessing = 5,
    kExitNoClasses = 6
};

// ---- Options -------------------------------------------------------------------

struct Options {
    std::string user_directory;
    std::string report_name;
    bool do_export = false;
    bool do_import = false;
    bool delimited = false;
    // -A<file>: the board's access classes. A description needs no level, so
    // the file is only checked: a batch file that names a wrong one is told
    // before anything changes.
    std::string access_file;
};

// -1 when the command line is good, else the exit code after the syntax text.
int ParseCommandLine(int argc, char** argv, Options& options) {
    options.report_name = FileBesideProgram(ProgramDirectory(), kDefaultReport, "");
    int code =
        tools::ForEachSwitch(argc, argv, kExitBadCommand, [&](const tools::Switch& sw) -> int {
            switch (sw.letter) {
                case 'U':
                    options.user_directory = tools::DirectoryValue(sw.value);
                    break;
                case 'E':
                    options.do_export = true;
                    break;
                case 'I':
                    options.do_import = true;
                    break;
                case 'A':
                    // Alone it asks for the delimited form; with a file, it
                    // names the access classes.
                    if (sw.value.empty())
                        options.delimited = true;
                    else
                        options.access_file = sw.value;
                    break;
                case 'F':
                    options.report_name = sw.value;
                    break;
                case '?':
                    return kExitNormal;
                default:
                    return kExitBadCommand;
            }
            return -1;
        });
    if (options.do_export) options.do_import = false;
    return code;
}

// ---- Report lines read back ------------------------------------------------------

// Reads a report the way a text-mode stream gives it: CR LF arrives as one
// line feed, and a line is at most kMaxLineLength characters with its end
// (the rest of a longer line comes as the next one). The file is read in
// blocks; the bytes between line ends are taken a run at a time.
class ReportReader {
  public:
    explicit ReportReader(std::FILE* stream) : stream_(stream), block_(kReadBlock) {
        std::setvbuf(stream_, nullptr, _IONBF, 0);
    }
    bool ReadLine(std::string& line) {
        line.clear();
        while (line.size() < kMaxLineLength) {
            if (pos_ == end_ && !Fill()) break;
            const char* run = block_.data() + pos_;
            const std::size_t n = std::min(kMaxLineLength - line.size(), end_ - pos_);
            const std::size_t plain = PlainRun(run, n);
            line.append(run, plain);
            pos_ += plain;
            if (plain == n) continue;
            char c = block_[pos_++];
            if (c == '\r' && (pos_ < end_ || Fill()) && block_[pos_] == '\n') {
                ++pos_;
                c = '\n';
            }
            line += c;
            if (c == '\n') break;
        }
        return !line.empty();
    }

  private:
    // The length of the run before the first line feed or carriage return.
    static std::size_t PlainRun(const char* run, std::size_t n) {
        const void* feed = std::memchr(run, '\n', n);
        const std::size_t limit =
            feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - run) : n;
        const void* ret = std::memchr(run, '\r', limit);
        return ret ? static_cast<std::size_t>(static_cast<const char*>(ret) - run) : limit;
    }
    // The next block, once the last one is used up; false at the end of the file.
    bool Fill() {
        pos_ = 0;
        end_ = std::fread(block_.data(), 1, block_.size(), stream_);
        return end_ > 0;
    }

    std::FILE* stream_;
    std::vector<char> block_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
};

// The fields of one report line, as views into the line.
struct ImportLine {
    long number = 0;
    std::string_view name;
    std::string_view description;
};

bool IsBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}

void TrimTrailingBlanks(std::string_view& text) {
    while (!text.empty() && IsBlankOrTab(text.back())) text.remove_suffix(1);
}

// A cursor over one report line with the moves the two forms are parsed by.
struct LineCursor {
    std::string_view line;
    std::size_t pos = 0;

    bool AtEnd() const { return pos >= line.size(); }
    void SkipBlanks() {
        while (!AtEnd() && IsBlankOrTab(line[pos])) ++pos;
    }
    // To the next double quote, then over every quote there.
    void SkipPastQuotes() {
        while (!AtEnd() && line[pos] != '"') ++pos;
        while (!AtEnd() && line[pos] == '"') ++pos;
    }
    // Up to `limit` characters, stopping before a quote when asked.
    std::string_view Take(std::size_t limit, bool stop_at_quote) {
        std::string_view text = line.substr(std::min(pos, line.size()), limit);
        if (stop_at_quote) text = text.substr(0, text.find('"'));
        pos += text.size();
        return text;
    }
    // A name: up to kNameTake characters, the last dropped when all were taken.
    std::string_view TakeName(bool stop_at_quote) {
        std::string_view name = Take(kNameTake, stop_at_quote);
        if (name.size() == kNameTake) name.remove_suffix(1);
        TrimTrailingBlanks(name);
        return name;
    }
};

std::optional<ImportLine> ParseFixedLine(std::string_view line) {
    if (line.empty() || line[0] < '0' || line[0] > '9') return std::nullopt;
    ImportLine parsed;
    parsed.number = tools::DecimalValue(line);
    LineCursor cursor{line};
    while (!cursor.AtEnd() && !IsBlankOrTab(line[cursor.pos])) ++cursor.pos;
    if (cursor.AtEnd()) return std::nullopt;
    cursor.SkipBlanks();
    parsed.name = cursor.TakeName(false);
    if (!cursor.AtEnd()) {
        cursor.SkipBlanks();
        parsed.description = cursor.Take(kDescriptionTake, false);
    }
    return parsed;
}

std::optional<ImportLine> ParseDelimitedLine(std::string_view line) {
    ImportLine parsed;
    LineCursor cursor{line};
    cursor.SkipPastQuotes();
    parsed.number = tools::DecimalValue(line.substr(cursor.pos));
    cursor.SkipPastQuotes();
    cursor.SkipPastQuotes();
    if (cursor.AtEnd()) return std::nullopt;
    cursor.SkipBlanks();
    parsed.name = cursor.TakeName(true);
    cursor.SkipPastQuotes();
    cursor.SkipPastQuotes();
    if (!cursor.AtEnd()) {
        cursor.SkipBlanks();
        parsed.description = cursor.Take(kDescriptionTake, true);
    }
    return parsed;
}

using tools::SameNameIgnoringCase;

// ---- The run -----------------------------------------------------------------------

// Neighbouring user records changed under one lock of the board on them:
// records first .. first + count - 1 by physical number (the tool build's
// index is the identity), as the file held them under the lock, and which of
// them could be read and which were changed.
struct RecordRun {
    int first = 0;
    int count = 0;
    std::size_t length = 0;
    std::vector<unsigned char> bytes;
    std::vector<char> readable;
    std::vector<char> changed;

    unsigned char* Record(int i) { return bytes.data() + static_cast<std::size_t>(i) * length; }
    void MarkChanged(int i) { changed[static_cast<std::size_t>(i)] = 1; }
};

// Import lines taken together: lines that follow one another in the report
// and whose records lie within kRunRecords of each other are stored under
// one lock on those records.
constexpr int kRunRecords = 64;
constexpr std::size_t kRunLines = 256;

struct ImportRun {
    struct Line {
        int record = 0;
        std::string name;
        std::string description;
    };
    std::vector<Line> lines;
    std::size_t used = 0;  // lines of `lines` in this run; the others keep their room
    int first = 0;
    int last = 0;
    unsigned counted = 0;  // lines of the whole import whose record was read
    std::string shown;

    bool Takes(int record) const {
        if (used == 0) return true;
        return used < kRunLines && std::max(last, record) - std::min(first, record) < kRunRecords;
    }
    void Add(int record, const ImportLine& parsed) {
        if (used == 0) first = last = record;
        first = std::min(first, record);
        last = std::max(last, record);
        if (used == lines.size()) lines.emplace_back();
        Line& line = lines[used++];
        line.record = record;
        line.name.assign(parsed.name);
        line.description.assign(parsed.description);
    }
};

struct UserName {
    char name[sizeof(UserRecord::name)];
};

struct UserEntry {
    std::int32_t offset = 0;       // where the user's text stands (then its new place)
    std::int32_t disk_offset = 0;  // what the user record holds
    std::uint16_t lastread_number = 0;
};

class Dunrel {
  public:
    Dunrel(const Options& options, tools::Console& console)
        : options_(options), console_(console), descriptions_(DescriptionVariant::kExportImport) {}

    int Run() {
        AccessClasses classes;
        if (!tools::LoadAccessClasses(kName, options_.access_file, {}, 0, classes))
            return kExitNoClasses;
        files_.DefineRecordFile(0, options_.user_directory, kUserFile);
        if (!descriptions_.OpenDescriptions(options_.user_directory)) return kExitNoDescriptions;
        // Every record is looked at before anything is read or changed: a
        // record of another version met half way would leave an import done
        // in part.
        if (!files_.OpenRecordFile(0, 2, 1) ||
            !files_.ReadHeader(0, RecordFileTable::kCheckEveryRecord))
            return tools::SayOtherVersion(files_.slot(0)), kExitNoUserFile;
        if (!files_.AllocRecordBuffer(0, record_)) return kExitNoMemory;
        if (options_.do_import) Import();
        if (!ScanAndRebuild()) return tools::SayOtherVersion(files_.slot(0)), kExitProcessing;
        return kExitNormal;
    }

    ~Dunrel() {
        descriptions_.CloseDescriptions();
        files_.CloseRecordFile(0);
    }

  private:
    void Import();
    void ImportLines(ImportRun& run);
    // Changes the run's records under the board's lock on them (the record
    // layer's run update): they are read as the file holds them now, `work`
    // changes them and marks the ones it changed, and those are written
    // before the lock is let go. 1 when every changed record was read and
    // written.
    int UpdateRun(int first, int count, const std::function<void(RecordRun&)>& work);
    int ScanAndRebuild();
    int Scan(std::vector<UserEntry>& table);
    // Whether the entry's user has a description, and its text, as a view
    // into the copy of USER.EXT in memory. The copy does not change between
    // the scan and the rebuild, so the two passes read the same text.
    // An offset that leads to no text of the user's own is followed up once:
    // a run cut off after USER.EXT was replaced and before every new offset
    // was written leaves offsets into the old file, while the new one holds
    // the text under the user's lastread number.
    bool ReadEntry(const std::vector<UserEntry>& table, UserEntry& entry, std::string_view& text) {
        if (entry.offset == 0) return false;
        if (descriptions_.ViewDescription(entry.offset, entry.lastread_number, text)) return true;
        const std::int32_t found = UnclaimedTextOf(table, entry.lastread_number);
        if (found == 0) return false;
        entry.offset = found;
        return descriptions_.ViewDescription(found, entry.lastread_number, text) != 0;
    }
    std::int32_t UnclaimedTextOf(const std::vector<UserEntry>& table, std::uint16_t owner);
    // Reads the users into the table (and their names, when asked), a block
    // of records at a time, up to the first record that cannot be read; the
    // number of records read.
    int ReadTable(std::vector<UserEntry>& table, std::vector<UserName>* names);
    int WriteRebuildFile(const std::string& path, const std::string& replaced,
                         std::vector<UserEntry>& table);
    int SetOffsets(const std::vector<std::int32_t>& old_offsets,
                   const std::vector<UserEntry>& table);
    // A board file as the progress lines name it: the directory as given and
    // the board's name of the file (it is found whatever its case).
    std::string ShownPath(std::string_view file) const {
        return options_.user_directory + std::string(file);
    }

    const Options& options_;
    tools::Console& console_;
    RecordFileTable files_;
    DescriptionsFile descriptions_;
    RecordBuffer record_;
    RecordRun run_;
    std::vector<int> places_;
    // The texts in use that no user's offset leads to, with their owners, in
    // owner order; built when the first offset that leads nowhere is met.
    bool unclaimed_built_ = false;
    struct Unclaimed {
        std::uint16_t owner;
        std::int32_t offset;  // 0 once taken
    };
    std::vector<Unclaimed> unclaimed_;
};

std::int32_t Dunrel::UnclaimedTextOf(const std::vector<UserEntry>& table, std::uint16_t owner) {
    if (!unclaimed_built_) {
        unclaimed_built_ = true;
        // The texts in use, in file order, and which of them a user's own
        // offset leads to.
        const std::vector<DescriptionHead> heads = descriptions_.InUseDescriptions();
        std::vector<char> claimed(heads.size(), 0);
        for (const UserEntry& u : table) {
            if (u.disk_offset == 0 ||
                !descriptions_.IsOwnDescription(u.disk_offset, u.lastread_number))
                continue;
            const auto at = std::lower_bound(
                heads.begin(), heads.end(), u.disk_offset,
                [](const DescriptionHead& h, std::int32_t offset) { return h.offset < offset; });
            if (at != heads.end() && at->offset == u.disk_offset) claimed[at - heads.begin()] = 1;
        }
        for (std::size_t i = 0; i < heads.size(); ++i)
            if (!claimed[i]) unclaimed_.push_back({heads[i].owner, heads[i].offset});
        std::stable_sort(unclaimed_.begin(), unclaimed_.end(),
                         [](const Unclaimed& a, const Unclaimed& b) { return a.owner < b.owner; });
    }
    // Only a text that is the one of its owner's left unclaimed is taken, and
    // only once.
    const auto [first, last] =
        std::equal_range(unclaimed_.begin(), unclaimed_.end(), Unclaimed{owner, 0},
                         [](const Unclaimed& a, const Unclaimed& b) { return a.owner < b.owner; });
    if (last - first != 1 || first->offset == 0) return 0;
    const std::int32_t offset = first->offset;
    first->offset = 0;
    return offset;
}

void Dunrel::Import() {
    FilePtr stream = SharedOpen(options_.report_name, "r");
    if (stream == nullptr) return;
    console_.Printf(kReadingInput, options_.report_name.c_str());
    // A line adds at most one record, no longer than the line and its head:
    // USER.EXT grows by less than twice the report.
    struct stat report_stat {};
    if (::fstat(fileno(stream.get()), &report_stat) == 0 && report_stat.st_size > 0)
        descriptions_.ReserveGrowth(2 * static_cast<std::size_t>(report_stat.st_size));
    ReportReader reader(stream.get());
    std::string line;
    ImportRun run;
    const RecordFile& user_file = files_.slot(0);
    while (reader.ReadLine(line)) {
        if (line[0] == ';' || line[0] == '|' || line.size() < kMinLineLength) continue;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        auto parsed = options_.delimited ? ParseDelimitedLine(line) : ParseFixedLine(line);
        if (!parsed || parsed->number < 1 || parsed->number > INT_MAX) continue;
        // A line for no record of the file is passed over uncounted.
        const int logical = static_cast<int>(parsed->number - 1);
        const int physical = user_file.Physical(logical);
        if (physical < 0 || physical >= user_file.record_count) continue;
        if (!run.Takes(physical)) ImportLines(run);
        run.Add(physical, *parsed);
    }
    ImportLines(run);
    if (run.counted > 0) console_.Print("\n");
    // The imported texts reach USER.EXT before the rebuild starts, so that
    // they stay even when the rebuild cannot run. A failed write is not
    // reported: the rebuild works from the copy in memory and writes them all.
    descriptions_.FlushDescriptions();
}

int Dunrel::UpdateRun(int first, int count, const std::function<void(RecordRun&)>& work) {
    RecordRun& run = run_;
    run.first = first;
    run.count = count;
    run.length = static_cast<std::size_t>(files_.slot(0).record_length);
    run.bytes.resize(static_cast<std::size_t>(count) * run.length);
    run.readable.assign(static_cast<std::size_t>(count), 0);
    run.changed.assign(static_cast<std::size_t>(count), 0);
    int unwritten = 0;  // changed records that could not be read
    const int result = files_.UpdateRecordRun(
        0, first, count, run.bytes,
        [&](std::span<unsigned char> records, std::vector<int>& places) {
            const auto readable = static_cast<int>(records.size() / run.length);
            std::fill_n(run.readable.begin(), readable, 1);
            work(run);
            // Every record from the first changed one to the last is written,
            // the unchanged ones as they were read under the lock, so that
            // the run goes out in one write.
            int low = -1, high = -1;
            for (int i = 0; i < count; ++i) {
                if (!run.changed[static_cast<std::size_t>(i)]) continue;
                if (i >= readable) {
                    ++unwritten;
                    continue;
                }
                if (low < 0) low = i;
                high = i;
            }
            for (int i = low; low >= 0 && i <= high; ++i) places.push_back(i);
        },
        places_);
    return result == 1 && unwritten == 0 ? 1 : 0;
}

// The lines of a run are given their texts in the order of the report, each
// record as the file held it under the run's lock; the lines are shown after
// the lock is let go.
void Dunrel::ImportLines(ImportRun& run) {
    if (run.used == 0) return;
    std::string& shown = run.shown;
    shown.clear();
    UpdateRun(run.first, run.last - run.first + 1, [&](RecordRun& records) {
        for (std::size_t n = 0; n < run.used; ++n) {
            const ImportRun::Line& entry = run.lines[n];
            const int at = entry.record - records.first;
            if (!records.readable[static_cast<std::size_t>(at)]) continue;
            // The record is worked on in the one record buffer, as a record
            // read alone would be.
            unsigned char* bytes = records.Record(at);
            std::memcpy(record_.bytes().data(), bytes, records.length);
            ++run.counted;
            UserRecord& user = record_.user();
            const bool match = SameNameIgnoringCase(entry.name, FieldText(user.name));
            shown += match ? kImporting : kMismatch;
            shown += ' ';
            tools::AppendNumber(shown, static_cast<unsigned long>(entry.record) + 1, kNumberWidth,
                                '0');
            shown += ' ';
            tools::AppendLeft(shown, tools::UpToNul(entry.name).substr(0, kShownName), kShownName);
            shown += ' ';
            shown += tools::UpToNul(entry.description).substr(0, kShownDescription);
            shown += '\n';
            if (!match) continue;
            // A text rewritten in place leaves the record as it is: no write needed.
            const std::int32_t old_offset = user.description_offset;
            if (descriptions_.StoreDescription(user, entry.description) &&
                user.description_offset != old_offset) {
                std::memcpy(bytes, record_.bytes().data(), records.length);
                records.MarkChanged(at);
            }
        }
    });
    console_.Print(shown);
    run.used = 0;
}

int Dunrel::ReadTable(std::vector<UserEntry>& table, std::vector<UserName>* names) {
    constexpr int kBlock = 256;
    const RecordFile& user_file = files_.slot(0);
    const int count = user_file.record_count;
    const auto length = static_cast<std::size_t>(user_file.record_length);
    std::vector<unsigned char> block(kBlock * length);
    auto take = [&](const unsigned char* bytes) {
        // A record shorter than the layout is taken through the record
        // buffer, as a record read alone would be.
        if (length < sizeof(UserRecord)) {
            std::memcpy(record_.bytes().data(), bytes, length);
            bytes = record_.bytes().data();
        }
        const auto& user = *reinterpret_cast<const UserRecord*>(bytes);
        UserEntry& entry = table.emplace_back();
        entry.offset = entry.disk_offset = user.description_offset;
        entry.lastread_number = user.lastread_number;
        if (names != nullptr) std::memcpy(names->emplace_back().name, user.name, sizeof user.name);
    };
    int i = 0;
    while (i < count) {
        // The records a block read reaches: those the index leads to in place.
        int n = 0;
        while (n < kBlock && i + n < count && user_file.Physical(i + n) == i + n) ++n;
        if (n > 0 && files_.ReadPhysicalRecords(0, i, n, block)) {
            for (int k = 0; k < n; ++k) take(block.data() + static_cast<std::size_t>(k) * length);
            i += n;
            continue;
        }
        // One at a time, to the first record that cannot be read.
        if (!files_.ReadRecord(0, i, record_)) break;
        take(record_.bytes().data());
        ++i;
    }
    return i;
}

// Reads every user into the table (offset and owner), writing the report
// lines with -E. 0 when the report cannot be created or a record cannot be
// read (the report then holds the lines of the users before it).
int Dunrel::Scan(std::vector<UserEntry>& table) {
    const int count = files_.slot(0).record_count;
    const bool fixed = !options_.delimited;
    // A report named as USER.BBS or USER.EXT would empty the file this pass reads.
    const bool over_input =
        tools::IsSameFile(options_.report_name, ResolveExistingPath(files_.slot(0).Path())) ||
        tools::IsSameFile(options_.report_name,
                          ResolveExistingPath(options_.user_directory + kDescriptionsFile));
    tools::TextFile report(options_.do_export && !over_input ? SharedOpen(options_.report_name, "w")
                                                             : nullptr);
    if (options_.do_export) {
        if (!report.IsOpen()) return 0;
        console_.Printf(kWritingOutput, options_.report_name.c_str());
        if (fixed) {
            report.Write(";");
            report.Write(tools::ToolTitle(kName, kReportVersion, kJob));
            report.Write("\n");
            report.Write(kRuler);
        }
    }
    console_.StartCounter(tools::Format(kScanning, ShownPath(kUserFile).c_str()));
    std::vector<UserName> names;
    if (options_.do_export) names.reserve(static_cast<std::size_t>(count));
    const int read = ReadTable(table, options_.do_export ? &names : nullptr);
    std::string line;
    std::string_view text;
    for (int i = 0; i < count; ++i) {
        const unsigned number = static_cast<unsigned>(i) + 1;
        console_.Tick(number);
        if (i >= read) return 0;
        if (!options_.do_export) continue;
        UserEntry& entry = table[static_cast<std::size_t>(i)];
        const ReportLineTexts& t = fixed ? kFixedReportLine : kDelimitedReportLine;
        line.assign(t.before_number);
        tools::AppendNumber(line, number, kNumberWidth, '0');
        line += t.after_number;
        tools::AppendLeft(line, FieldText(names[static_cast<std::size_t>(i)].name), t.name_width);
        line += t.after_name;
        if (ReadEntry(table, entry, text)) {
            line += t.before_description;
            line += text;
            line += t.after_description;
        } else {
            line += t.no_description;
        }
        line += '\n';
        report.Write(line);
    }
    console_.EndCounter(static_cast<unsigned>(count), "\n");
    report.Close();
    return 1;
}

// Writes the compact file: the signature, then each described user's record
// in user-file order; each entry's offset becomes the record's new offset, or
// 0 when its description could not be read. 0 when the file cannot be
// created, or when a write fails (the file is then removed).
int Dunrel::WriteRebuildFile(const std::string& path, const std::string& replaced,
                             std::vector<UserEntry>& table) {
    FilePtr out = SharedOpen(path, "wb");
    if (out == nullptr) return 0;
    // The new USER.EXT keeps the old one's permissions (and owner, as root),
    // so the board can still write it after the rename.
    TakeOverAccess(fileno(out.get()), replaced);
    std::vector<char> buffer(1 << 16);
    std::setvbuf(out.get(), buffer.data(), _IOFBF, buffer.size());
    bool ok = std::fwrite(kSignature, 1, 2, out.get()) == 2;
    std::int32_t position = 2;
    std::string_view text;
    static constexpr char kTerminator = '\0';
    for (std::size_t i = 0; ok && i < table.size(); ++i) {
        console_.Tick(static_cast<unsigned>(i) + 1);
        UserEntry& entry = table[i];
        if (!ReadEntry(table, entry, text)) {
            entry.offset = 0;
            continue;
        }
        const std::uint16_t capacity = static_cast<std::uint16_t>(text.size() + 1);
        const std::uint16_t head[2] = {
            entry.lastread_number, static_cast<std::uint16_t>(kDescriptionInUse * 4096 + capacity)};
        // Written without the stream lock: the tool is single-threaded.
        ok = fwrite_unlocked(head, sizeof head, 1, out.get()) == 1 &&
             fwrite_unlocked(text.data(), 1, text.size(), out.get()) == text.size() &&
             fwrite_unlocked(&kTerminator, 1, 1, out.get()) == 1;
        entry.offset = position;
        position += static_cast<std::int32_t>(sizeof head + capacity);
    }
    if (ok) ok = std::fflush(out.get()) == 0 && ::fsync(fileno(out.get())) == 0;
    if (std::fclose(out.release()) != 0) ok = false;
    if (!ok) std::remove(path.c_str());
    return ok ? 1 : 0;
}

// Puts each user's new offset into its record; every record is tried. A
// block of records is changed under the board's lock on the records from the
// block's first changed one to its last.
int Dunrel::SetOffsets(const std::vector<std::int32_t>& old_offsets,
                       const std::vector<UserEntry>& table) {
    constexpr std::size_t kBlock = kRunRecords;
    int ok = 1;
    for (std::size_t first = 0; first < table.size(); first += kBlock) {
        const std::size_t n = std::min(kBlock, table.size() - first);
        std::size_t low = n, high = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (table[first + i].offset == old_offsets[first + i]) continue;
            low = std::min(low, i);
            high = i;
        }
        if (low == n) continue;
        const auto start = static_cast<int>(first + low);
        if (!UpdateRun(start, static_cast<int>(high - low + 1), [&](RecordRun& records) {
                for (int i = 0; i < records.count; ++i) {
                    const auto entry = static_cast<std::size_t>(start + i);
                    if (table[entry].offset == old_offsets[entry]) continue;
                    records.MarkChanged(i);
                    if (!records.readable[static_cast<std::size_t>(i)]) continue;
                    RecordBuffer& record = record_;
                    std::memcpy(record.bytes().data(), records.Record(i), records.length);
                    record.user().description_offset = table[entry].offset;
                    std::memcpy(records.Record(i), record.bytes().data(), records.length);
                }
            }))
            ok = 0;
    }
    return ok;
}

int Dunrel::ScanAndRebuild() {
    std::vector<UserEntry> table;
    table.reserve(static_cast<std::size_t>(files_.slot(0).record_count));
    if (!Scan(table)) return 0;

    const std::string descriptions_path =
        ResolveExistingPath(options_.user_directory + kDescriptionsFile);
    console_.StartCounter(tools::Format(kWriting, ShownPath(kDescriptionsFile).c_str()));
    // The whole new file is written and flushed before it replaces the old
    // one; until the rename every user record and USER.EXT stay as they were.
    const std::string rebuild_path = options_.user_directory + kRebuildFile;
    std::vector<std::int32_t> old_offsets;
    for (const UserEntry& entry : table) old_offsets.push_back(entry.disk_offset);
    if (!WriteRebuildFile(rebuild_path, descriptions_path, table)) return 0;
    console_.EndCounter(static_cast<unsigned>(table.size()), "\n\n");
    descriptions_.CloseDescriptions();
    if (std::rename(rebuild_path.c_str(), descriptions_path.c_str()) != 0) {
        std::remove(rebuild_path.c_str());
        return 0;
    }
    return SetOffsets(old_offsets, table);
}

}  // namespace

int main(int argc, char** argv) {
    tools::Console console;
    console.Banner(kName, kJob);
    Options options;
    int code = ParseCommandLine(argc, argv, options);
    if (code >= 0) {
        console.Print(kSyntax);
    } else {
        Dunrel dunrel(options, console);
        code = dunrel.Run();
    }
    return console.Finish(code, kStatusTexts);
}
