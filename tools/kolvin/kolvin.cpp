// Kolvin: the report of every user's access level and account expiry, one
// line per user in file order, as a paginated fixed-column listing or as a
// quoted, comma-delimited file. The user file is only read.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/common/tool_common.h"
#include "userbase/record_file.h"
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
constexpr char kReadingStart[] = "Reading 00001";
constexpr char kVerboseLine[] = "Reading %05u - %s\n";

// Dates read day/month/year ("%2.2u/%2.2u/%2.2u"), month first with -D.
constexpr char kNoDate[] = "  /  /  ";

constexpr char kHeaderTitle[] =
    "\n                             ACCOUNT EXPIRY REPORT                    %s\n";
constexpr char kHeaderUnderline[] = "                             ---------------------\n";
constexpr char kHeaderPage[] =
    "                                                                      Page %3u\n";
constexpr char kHeaderNoPage[] = "\n";
constexpr char kHeaderColumns[] =
    "--------------------------------------------------------------------------------\n"
    "Name                           LastCall Access    Expy Value    Action Demote\n"
    "------------------------------ -------- --------- ---- -------- ------ ---------\n";
constexpr char kFormFeed[] = "\f";

constexpr char kFixedLine[] = "%-30.30s %s %s %s\n";
constexpr char kDelimitedLine[] = "\"%s\",\"%s\",\"%s\",%s\n";
constexpr std::string_view kNoLevel = "         ";

struct ExpiryTexts {
    const char* by_date;  // followed by the date
    const char* by_time;  // with the minutes
    const char* demote;   // with the demotion level's label
    std::string_view hang_up;
    std::string_view no_action;
    std::string_view no_expiry;
};
constexpr ExpiryTexts kFixedExpiry{"Date %s", "Time %8lu", " Demote %s",
                                   " Hangup", " None",     "None"};
constexpr ExpiryTexts kDelimitedExpiry{"\"Date\",\"%s\",",  "\"Time\",\"%08lu\",",
                                       "\"Demote\",\"%s\"", "\"Hangup\",\"\"",
                                       "\"None\",\"\"",     "\"None\",\"\",\"\",\"\""};

constexpr int kDefaultPageLines = 55;
constexpr int kHeaderLines = 7;

enum ExitCode {
    kExitNormal = 0,
    kExitBadCommand = 1,
    kExitNoReport = 2,
    kExitNoUserFile = 3,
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
                options.delimited = true;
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
std::string DateText(std::uint16_t date, bool month_first) {
    if (!DateIsSet(date)) return kNoDate;
    const unsigned day = static_cast<unsigned>(DateDay(date));
    const unsigned month = static_cast<unsigned>(DateMonth(date));
    const unsigned year = static_cast<unsigned>(DateYear(date) % 100);
    const unsigned fields[3] = {month_first ? month : day, month_first ? day : month, year};
    std::string text = "00/00/00";
    for (int i = 0; i < 3; ++i) {
        text[static_cast<std::size_t>(3 * i)] = static_cast<char>('0' + fields[i] / 10);
        text[static_cast<std::size_t>(3 * i + 1)] = static_cast<char>('0' + fields[i] % 10);
    }
    return text;
}

// The privilege label of a level: 9 characters, or 1 letter in the delimited
// form; 9 blanks in both forms for a level outside the table.
std::string LevelText(int level, bool delimited) {
    if (AccessRow(level) < 0) return std::string(kNoLevel);
    if (delimited) return std::string(1, AccessLetter(level));
    return std::string(AccessLabel(level));
}

std::string ExpiryText(const UserRecord& user, const Options& options) {
    const ExpiryTexts& t = options.delimited ? kDelimitedExpiry : kFixedExpiry;
    std::string text;
    if (user.expiry_flags & kExpireByDate) {
        text =
            tools::Format(t.by_date, DateText(user.expiry_date.date, options.month_first).c_str());
    } else if (user.expiry_flags & kExpireByTime) {
        text = tools::Format(
            t.by_time, static_cast<unsigned long>(static_cast<std::uint32_t>(user.expiry_minutes)));
    } else {
        return std::string(t.no_expiry);
    }
    if (user.expiry_flags & kExpireDemote) {
        text +=
            tools::Format(t.demote, LevelText(user.expiry_demote_level, options.delimited).c_str());
    } else if (user.expiry_flags & kExpireHangUp) {
        text += t.hang_up;
    } else {
        text += t.no_action;
    }
    return text;
}

std::string UserLine(const UserRecord& user, const Options& options) {
    std::string name(FieldText(user.name));
    std::string last_call = DateText(user.last_call.date, options.month_first);
    std::string level = LevelText(user.access_level, options.delimited);
    std::string expiry = ExpiryText(user, options);
    return tools::Format(options.delimited ? kDelimitedLine : kFixedLine, name.c_str(),
                         last_call.c_str(), level.c_str(), expiry.c_str());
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
    if (!files.OpenRecordFile(0, 1, 1) || !files.ReadHeader(0)) {
        files.CloseRecordFile(0);
        return kExitNoUserFile;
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
    console.Printf(kWritingReport, tools::CapitalisedName(options.report_name).c_str());
    if (!options.verbose) console.Print(kReadingStart);

    const bool fixed = !options.delimited;
    unsigned next_page = 2;
    int page_line = 1;
    if (fixed) WritePageHeader(report, today, options, 1);

    const int count = files.slot(0).record_count;
    unsigned listed = 0;
    for (int i = 0; i < count; ++i) {
        if (!files.ReadRecord(0, i, record)) break;
        const UserRecord& user = record.user();
        const unsigned number = static_cast<unsigned>(i) + 1;
        if (options.verbose)
            console.Printf(kVerboseLine, number, std::string(FieldText(user.name)).c_str());
        else
            console.Tick(number);
        report.Write(UserLine(user, options));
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
    files.CloseRecordFile(0);
    return kExitNormal;
}

}  // namespace

int main(int argc, char** argv) {
    int code = Run(argc, argv);
    std::fflush(stdout);
    return code;
}
