// Kolvin: the report of every user's access level and account expiry, one
// line per user in file order, as a paginated fixed-column listing or as a
// quoted, comma-delimited file; levels of a version 3 base by the board's
// classes. The user file is only read.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/common/tool_common.h"
#include "userbase/record_file.h"
#include "userbase/record_layout.h"
#include "userbase/user_record.h"

namespace {

// ---- Texts and formats -------------------------------------------------------

constexpr std::string_view kName = "Kolvin";
constexpr std::string_view kJob = "Account expiry report of the user file";
constexpr char kSyntax[] =
    "    Syntax:   Kolvin  [-switch -switch ... ]\n\n"
    "\t -U<path>     Path to Maximus-CBCS User files\n"
    "\t -R<name>     Report path & name; default: KOLVIN.TXT\n"
    "\t -D           Date format mm/dd/yy; default: dd/mm/yy\n"
    "\t -P<#>        Paginate report to # lines per page\n"
    "\t -A           Ascii delimited format\n"
    "\t -V           Verbose mode\n"
    "\t -?           Program help screen\n\n";
constexpr char kDefaultReport[] = "KOLVIN.TXT";
constexpr char kUserFile[] = "USER.BBS";
constexpr char kWritingReport[] = "Writing report file \"%s\"\n\n";
constexpr char kCannotCreate[] = "Cannot create report file \"%s\"\n";
// The progress line: the text, then the counter ("%05u").
constexpr char kReadingStart[] = "Reading ";
constexpr char kVerboseLine[] = "Reading %05u - %s\n";

// Dates read day/month/year ("%2.2u/%2.2u/%2.2u"), month first with -D.
constexpr char kNoDate[] = "  /  /  ";

constexpr char kHeaderTitle[] =
    "\n                             ACCOUNT EXPIRY REPORT                    %s\n";
constexpr char kHeaderUnderline[] = "                             ---------------------\n";
constexpr char kHeaderPage[] =
    "                                                                      Page %3u\n";
// Takes the place of the page line in an unpaginated report, so the header has the same height
// either way.
constexpr char kHeaderNoPage[] = "\n";
constexpr char kHeaderColumns[] =
    "--------------------------------------------------------------------------------\n"
    "Name                           LastCall Access    Expy Value    Action Demote\n"
    "------------------------------ -------- --------- ---- -------- ------ ---------\n";
constexpr char kFormFeed[] = "\f";

// A user line: name, last call, privilege label and expiry text, as the
// fixed form "%-30.30s %s %s %s\n" or the delimited "\"%s\",\"%s\",\"%s\",%s\n".
constexpr std::size_t kFixedNameWidth = 30;
// Nine blanks, as wide as the Access column's underline, so a level without a label keeps the
// later columns in place.
constexpr std::string_view kNoLevel = "         ";

struct LineTexts {
    std::string_view before_name;
    std::string_view after_name;   // and before the date
    std::string_view after_date;   // and before the level
    std::string_view after_level;  // and before the expiry text
};
constexpr LineTexts kFixedLine{"", " ", " ", " "};
// The last text closes the level's quotes and adds the comma but opens no new quote, because each
// text in kDelimitedExpiry that can come next brings its own.
constexpr LineTexts kDelimitedLine{"\"", "\",\"", "\",\"", "\","};

// The expiry text: the rule (date or minutes) with what surrounds its value,
// then the action.
struct ExpiryTexts {
    std::string_view by_date;  // then the date
    std::string_view after_date;
    std::string_view by_time;  // then the minutes in 8 places
    char minutes_fill;
    std::string_view after_time;
    std::string_view demote;  // then the demotion level's label
    std::string_view after_demote;
    std::string_view hang_up;
    std::string_view no_action;
    std::string_view no_expiry;
};
// Each action text starts with the blank that separates it from the value. "Date " and an
// 8-character date fill 13 places, which is the Expy column, its blank and the Value column, so
// the action falls under its heading.
constexpr ExpiryTexts kFixedExpiry{"Date ",    "", "Time ",   ' ',     "",
                                   " Demote ", "", " Hangup", " None", "None"};
// Whatever the expiry, these texts add up to four fields: rule, value, action and demotion level.
// "Hangup" and "None" bring an empty level field with them, and no_expiry supplies all four at
// once. With name, date and level in front, a delimited line has seven fields, and a changed text
// has to keep that number.
constexpr ExpiryTexts kDelimitedExpiry{"\"Date\",\"",
                                       "\",",
                                       "\"Time\",\"",
                                       '0',
                                       "\",",
                                       "\"Demote\",\"",
                                       "\"",
                                       "\"Hangup\",\"\"",
                                       "\"None\",\"\"",
                                       "\"None\",\"\",\"\",\"\""};
constexpr std::size_t kMinutesWidth = 8;

constexpr int kDefaultPageLines = 55;
// The height of what WritePageHeader writes: a blank line and the title, the underline, the page
// line or its blank substitute, and three column lines, so 2 + 1 + 1 + 3. It must follow any
// change to the header texts, or pages come out longer or shorter than -P asks.
constexpr int kHeaderLines = 7;

enum ExitCode {
    kExitNormal = 0,
    kExitBadCommand = 1,
    kExitNoReport = 2,
    kExitNoUserFile = 3,
    kExitNoClasses = 3,  // the access classes: a file the report needs, as the user file
    kExitNoMemory = 4
};

// ---- Options -------------------------------------------------------------------

struct Options {
    std::string user_directory;
    std::string report_name = kDefaultReport;
    bool month_first = false;
    bool paginate = false;
    int page_length = 0;  // user lines per page
    bool delimited = false;
    bool verbose = false;
    std::string access_file;  // -A<file>: the board's access classes
};

// -1 when the command line is good, else the exit code after the syntax text.
int ParseCommandLine(int argc, char** argv, Options& options) {
    return tools::ForEachSwitch(argc, argv, kExitBadCommand, [&](const tools::Switch& sw) -> int {
        switch (sw.letter) {
            case 'U':
                options.user_directory = tools::DirectoryValue(sw.value);
                break;
            case 'R':
                options.report_name = sw.value;
                break;
            case 'D':
                options.month_first = true;
                break;
            case 'P': {
                long lines = tools::DecimalValue(sw.value);
                if (lines == 0) lines = kDefaultPageLines;
                lines = std::min<long>(lines, INT_MAX);
                options.paginate = true;
                options.page_length =
                    lines < kHeaderLines + 1 ? 1 : static_cast<int>(lines) - kHeaderLines;
                break;
            }
            case 'A':
                // Alone it asks for the delimited form; with a file, it names
                // the access classes.
                if (sw.value.empty())
                    options.delimited = true;
                else
                    options.access_file = sw.value;
                break;
            case 'V':
                options.verbose = true;
                break;
            default:  // -? included
                return kExitBadCommand;
        }
        return -1;
    });
}

// ---- Report lines --------------------------------------------------------------

// A date in 8 characters, each field (0 to 99 here) in two digits.
void AppendDate(std::string& line, std::uint16_t date, bool month_first) {
    // An unset date still takes 8 characters, so the columns after it stay aligned; in the
    // delimited form the same blanks stand between the quotes.
    if (!DateIsSet(date)) {
        line += kNoDate;
        return;
    }
    const unsigned day = static_cast<unsigned>(DateDay(date));
    const unsigned month = static_cast<unsigned>(DateMonth(date));
    const unsigned year = static_cast<unsigned>(DateYear(date) % 100);
    // Only the first two fields change places; the year stays last. 5 March 2025 gives 05/03/25,
    // or 03/05/25 with month_first.
    const unsigned fields[3] = {month_first ? month : day, month_first ? day : month, year};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) line += '/';
        // Two digits are written by hand, which holds only while a field is below 100; the year
        // was reduced modulo 100 for this, so 2005 gives 5 and prints as 05.
        line += static_cast<char>('0' + fields[i] / 10);
        line += static_cast<char>('0' + fields[i] % 10);
    }
}

std::string DateText(std::uint16_t date, bool month_first) {
    std::string text;
    AppendDate(text, date, month_first);
    return text;
}

// The privilege label of a level: 9 characters, or 1 letter in the delimited
// form; 9 blanks in both forms for a level outside the table. On a base whose
// levels are class numbers (`classes` not null), the class's name or Key.
void AppendLevel(std::string& line, int level, bool delimited, const AccessClasses* classes) {
    if (classes != nullptr) {
        if (delimited)
            line += classes->KeyOf(level);
        else
            line += classes->LevelLabel(level);
    } else if (AccessRow(level) < 0)
        line += kNoLevel;
    else if (delimited)
        line += AccessLetter(level);
    else
        line += AccessLabel(level);
}

// The report's view of one record: its fields, its levels as the record's
// layout holds them, and the classes that name them (null on a version 2 base).
struct ReportRecord {
    const UserRecord& user;
    int level;
    int demote_level;
    const AccessClasses* classes;
};

void AppendExpiry(std::string& line, const ReportRecord& record, const Options& options) {
    const UserRecord& user = record.user;
    const ExpiryTexts& t = options.delimited ? kDelimitedExpiry : kFixedExpiry;
    if (user.expiry_flags & kExpireByDate) {
        line += t.by_date;
        AppendDate(line, user.expiry_date.date, options.month_first);
        line += t.after_date;
    } else if (user.expiry_flags & kExpireByTime) {
        line += t.by_time;
        tools::AppendNumber(line, static_cast<std::uint32_t>(user.expiry_minutes), kMinutesWidth,
                            t.minutes_fill);
        line += t.after_time;
    } else {
        line += t.no_expiry;
        return;
    }
    if (user.expiry_flags & kExpireDemote) {
        line += t.demote;
        AppendLevel(line, record.demote_level, options.delimited, record.classes);
        line += t.after_demote;
    } else if (user.expiry_flags & kExpireHangUp) {
        line += t.hang_up;
    } else {
        line += t.no_action;
    }
}

// The user's report line, with its line end, into `line`.
void BuildUserLine(std::string& line, const ReportRecord& record, const Options& options) {
    const LineTexts& t = options.delimited ? kDelimitedLine : kFixedLine;
    const UserRecord& user = record.user;
    const std::string_view name = FieldText(user.name);
    line.clear();
    line += t.before_name;
    if (options.delimited)
        line += name;
    else
        tools::AppendLeft(line, name.substr(0, kFixedNameWidth), kFixedNameWidth);
    line += t.after_name;
    AppendDate(line, user.last_call.date, options.month_first);
    line += t.after_date;
    AppendLevel(line, record.level, options.delimited, record.classes);
    line += t.after_level;
    AppendExpiry(line, record, options);
    line += '\n';
}

void WritePageHeader(tools::TextFile& report, const std::string& today, const Options& options,
                     unsigned page) {
    report.Printf(kHeaderTitle, today.c_str());
    report.Write(kHeaderUnderline);
    if (options.paginate)
        report.Printf(kHeaderPage, page);
    else
        report.Write(kHeaderNoPage);
    report.Write(kHeaderColumns);
}

// ---- The run ---------------------------------------------------------------------

int Run(int argc, char** argv) {
    tools::Console console;
    console.Banner(kName, kJob);

    Options options;
    if (int code = ParseCommandLine(argc, argv, options); code >= 0) {
        console.Print(kSyntax);
        return code;
    }

    RecordFileTable files;
    files.DefineRecordFile(0, options.user_directory, kUserFile);
    // Every record is looked at before the report is begun: a file whose
    // records disagree in version is refused with the last report kept.
    if (!files.OpenRecordFile(0, 1, 1) ||
        !files.ReadHeader(0, RecordFileTable::kCheckEveryRecord)) {
        tools::SayOtherVersion(files.slot(0));
        files.CloseRecordFile(0);
        return kExitNoUserFile;
    }
    // The classes name the levels of a version 3 base; a file that -A names
    // is checked on any base.
    const bool classed = LevelsAreClasses(LayoutForLength(files.slot(0).record_length));
    AccessClasses classes;
    if (!tools::LoadAccessClasses(kName, options.access_file, options.user_directory,
                                  files.slot(0).record_length, classes)) {
        files.CloseRecordFile(0);
        return kExitNoClasses;
    }
    RecordBuffer record;
    if (!files.AllocRecordBuffer(0, record)) {
        files.CloseRecordFile(0);
        return kExitNoMemory;
    }

    DateStamp now{};
    DateStampNow(now);
    const std::string today = DateText(now.date, options.month_first);

    // A report named as the user file would empty it before it is read.
    const bool over_users =
        tools::IsSameFile(options.report_name, ResolveExistingPath(files.slot(0).Path()));
    tools::TextFile report(over_users ? nullptr : SharedOpen(options.report_name, "w"));
    if (!report.IsOpen()) {
        std::fprintf(stderr, kCannotCreate, options.report_name.c_str());
        files.CloseRecordFile(0);
        return kExitNoReport;
    }
    console.Printf(kWritingReport, options.report_name.c_str());
    if (!options.verbose) console.StartCounter(kReadingStart);

    const bool fixed = !options.delimited;
    unsigned next_page = 2;
    int page_line = 1;
    if (fixed) WritePageHeader(report, today, options, 1);

    const int count = files.slot(0).record_count;
    unsigned listed = 0;
    std::string line;
    bool read_all = true;
    for (int i = 0; i < count; ++i) {
        // A record that cannot be read (or has become one of another version
        // since the start) leaves the report short: the run has failed. The
        // report ends without failing where the records pass the index.
        if (!files.ReadRecord(0, i, record)) {
            read_all = files.slot(0).Physical(i) < 0;
            break;
        }
        const UserRecord& user = record.user();
        const unsigned number = static_cast<unsigned>(i) + 1;
        if (options.verbose)
            console.Printf(kVerboseLine, number, std::string(FieldText(user.name)).c_str());
        else
            console.Tick(number);
        const ReportRecord report_record{
            user, UserLevel(record.bytes()),
            static_cast<int>(ReadNumber(record.bytes(), FieldId::kExpiryDemoteLevel).value_or(0)),
            classed ? &classes : nullptr};
        BuildUserLine(line, report_record, options);
        report.Write(line);
        listed = number;
        if (fixed && options.paginate && ++page_line > options.page_length) {
            report.Write(kFormFeed);
            WritePageHeader(report, today, options, next_page++);
            page_line = 1;
        }
    }
    if (fixed && options.paginate) report.Write(kFormFeed);

    report.Close();
    if (!options.verbose) console.EndCounter(listed, "\n");
    if (!read_all) tools::SayOtherVersion(files.slot(0));
    files.CloseRecordFile(0);
    return read_all ? kExitNormal : kExitNoUserFile;
}

}  // namespace

int main(int argc, char** argv) {
    int code = Run(argc, argv);
    std::fflush(stdout);
    return code;
}
