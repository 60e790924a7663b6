// kolvinp run as a program: the fixed and delimited report forms, the expiry
// texts, the dates, pagination, the progress output and the exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"
#include "tool_fixture.h"

namespace {

using testsupport::ReadFileText;
using testsupport::RunProgram;
using testsupport::TempDir;
using toolstest::Crlf;
using toolstest::MakeUser;
using toolstest::WriteUsers;

// The tests write a USER.BBS into a temporary directory, run the Kolvin program there and compare
// its report file, standard output and exit code with text built here. Expected reports are put
// together from Header and the user lines with bare line feeds, then passed through Crlf once,
// because the report on disk holds CR LF. RunKolvin returns the date that the header needs along
// with the program's result. Two kinds of user base feed the runs: LineCases varies the fields of
// a record, while NamedUsers gives uniform records for counting lines and pages, and NamedUserLine
// must stay in step with it.
const std::string kBanner = "Kolvin v1.01 - Account expiry report of the user file\n\n";
const std::string kSyntax =
    "    Syntax:   Kolvin  [-switch -switch ... ]\n\n"
    "\t -U<path>     Path to Maximus-CBCS User files\n"
    "\t -R<name>     Report path & name; default: KOLVIN.TXT\n"
    "\t -D           Date format mm/dd/yy; default: dd/mm/yy\n"
    "\t -P<#>        Paginate report to # lines per page\n"
    "\t -A           Ascii delimited format\n"
    "\t -V           Verbose mode\n"
    "\t -?           Program help screen\n\n";

// Formats the local date as the report does, so that it can be compared as text. The year is cut
// to two digits by the remainder: 2024 is tm_year 124 and prints as 24.
std::string Today(bool month_first) {
    std::time_t now = std::time(nullptr);
    std::tm local = *std::localtime(&now);
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d",
                  month_first ? local.tm_mon + 1 : local.tm_mday,
                  month_first ? local.tm_mday : local.tm_mon + 1, local.tm_year % 100);
    return text;
}

// The page header as the report holds it; page 0 stands for no page number.
std::string Header(const std::string& today, unsigned page) {
    // The title line ends at column 78: 29 blanks, 21 characters of title, 20 blanks and the eight
    // of the date. The underline has the title's 21 characters.
    std::string h = "\n" + std::string(29, ' ') + "ACCOUNT EXPIRY REPORT" + std::string(20, ' ') +
                    today + "\n" + std::string(29, ' ') + std::string(21, '-') + "\n";
    // The page number is eight characters after 70 blanks, so it ends in column 78 like the date
    // above it. From page 1000 on it would grow wider.
    if (page != 0) {
        char line[32];
        std::snprintf(line, sizeof line, "Page %3u", page);
        h += std::string(70, ' ') + line;
    }
    // This first line feed ends the page number line, or leaves it blank for page 0, so the header
    // is seven lines in both forms. The page sizes expected below rest on that number.
    h += "\n" + std::string(80, '-') + "\n" +
         "Name                           LastCall Access    Expy Value    Action Demote\n"
         "------------------------------ -------- --------- ---- -------- ------ ---------\n";
    return h;
}

struct KolvinRun {
    testsupport::ProgramResult result;
    std::string today;
};

// Runs Kolvin, again if the date changed meanwhile, so that the header's date is known.
KolvinRun RunKolvin(const std::vector<std::string>& args, const std::filesystem::path& dir,
                    bool month_first = false) {
    // The date is taken before and after the run. If midnight passed in between, the header could
    // hold either day, so the run is repeated with the same arguments; a caller must not depend on
    // the program having run just once.
    for (;;) {
        std::string before = Today(month_first);
        KolvinRun run{RunProgram(KOLVINP, args, dir), before};
        if (Today(month_first) == before) return run;
    }
}

// The records differ in name and lastread number only. Level 2 prints as "Normal", and 2 January
// has a day unlike its month, so swapped fields would show in "02/01/93". LinesPerPage searches
// for exactly this date and label, so changing either here means changing it there.
std::vector<UserRecord> NamedUsers(int count) {
    std::vector<UserRecord> users;
    for (int i = 0; i < count; ++i) {
        UserRecord u = MakeUser("User " + std::to_string(i + 1), static_cast<std::uint16_t>(i));
        u.access_level = 2;
        u.last_call.date = PackDate(1993, 1, 2);
        users.push_back(u);
    }
    return users;
}

// The number counts from 1 as in the names, so NamedUserLine(1) belongs to the record at index 0.
// Padding to 31 columns covers the 30 of the name and one blank; a longer name would make the
// subtraction wrap around.
std::string NamedUserLine(int i) {
    std::string name = "User " + std::to_string(i);
    return name + std::string(31 - name.size(), ' ') + "02/01/93 Normal    None\n";
}

// ---- Expiry texts, privilege labels, dates and names: one user per case --------

struct LineCase {
    const char* what;
    std::string name;
    int access;
    std::uint16_t last_call;
    // As the cases show, 0x01 stands for expiry by date, 0x02 by time, 0x04 for demotion and 0x08
    // for hanging up. So 0x05 gives "Date" with "Demote", and 0x0A gives "Time" with "Hangup".
    std::uint8_t flags;
    int demote;
    std::uint16_t expiry_date;
    // Signed here, but printed as unsigned: -1 is expected as 4294967295.
    std::int32_t minutes;
    // Both expected lines are held without a line end; the tests append it. Trailing blanks belong
    // to the text, since the demote label is padded to nine columns.
    std::string fixed;
    std::string delimited;
};

// The table serves both the writer of the user file and the tests that read the report back, in
// the same order. A new case therefore needs its fixed and its delimited line, or one of the
// whole-file comparisons fails.
const std::vector<LineCase>& LineCases() {
    // Some cases settle a conflict: with 0x03 the date wins and the 55 minutes are not shown, and
    // with 0x0E demotion wins over hanging up. Levels 9 and 100 have no label and leave nine
    // blanks, in the delimited form too. Minutes are right-aligned in eight columns or zero-filled
    // to eight digits, but ten digits are printed whole. The 36-character name is cut to 30 in the
    // fixed form.
    static const std::vector<LineCase> cases = {
        {"no expiry", "Alice", 2, PackDate(1992, 12, 31), 0x00, 0, 0, 0,
         "Alice                          31/12/92 Normal    None",
         "\"Alice\",\"31/12/92\",\"N\",\"None\",\"\",\"\",\"\""},
        {"date, demote", "Bob", 10, PackDate(2000, 3, 4), 0x05, 2, PackDate(1992, 12, 31), 0,
         "Bob                            04/03/00 SysOp     Date 31/12/92 Demote Normal   ",
         "\"Bob\",\"04/03/00\",\"S\",\"Date\",\"31/12/92\",\"Demote\",\"N\""},
        {"time with demote and hang up: demote first", "Carol", -2, 0, 0x0E, 11, 0, 90,
         "Carol                            /  /   Twit      Time       90 Demote Hidden   ",
         "\"Carol\",\"  /  /  \",\"T\",\"Time\",\"00000090\",\"Demote\",\"H\""},
        {"date, hang up", "Dave", 8, PackDate(1999, 1, 9), 0x09, 0, PackDate(2001, 11, 5), 0,
         "Dave                           09/01/99 AsstSysOp Date 05/11/01 Hangup",
         "\"Dave\",\"09/01/99\",\"A\",\"Date\",\"05/11/01\",\"Hangup\",\"\""},
        {"time, no action", "Eve", 0, PackDate(1980, 1, 1), 0x02, 0, 0, 123456,
         "Eve                            01/01/80 Disgrace  Time   123456 None",
         "\"Eve\",\"01/01/80\",\"D\",\"Time\",\"00123456\",\"None\",\"\""},
        {"both kinds: date first", "Fay", 11, PackDate(2107, 12, 31), 0x03, 0, PackDate(1995, 6, 7),
         55, "Fay                            31/12/07 Hidden    Date 07/06/95 None",
         "\"Fay\",\"31/12/07\",\"H\",\"Date\",\"07/06/95\",\"None\",\"\""},
        {"levels outside the table", "Gus", 9, PackDate(1992, 5, 6), 0x06, 100, 0, 7,
         "Gus                            06/05/92           Time        7 Demote          ",
         "\"Gus\",\"06/05/92\",\"         \",\"Time\",\"00000007\",\"Demote\",\"         \""},
        {"minutes wider than their field", "Hal", 3, PackDate(1992, 5, 6), 0x0A, 0, 0, -1,
         "Hal                            06/05/92 Worthy    Time 4294967295 Hangup",
         "\"Hal\",\"06/05/92\",\"W\",\"Time\",\"4294967295\",\"Hangup\",\"\""},
        {"a name filling the whole field", "Abcdefghij Klmnopqrst Uvwxyzabcd Efg", 1,
         PackDate(1992, 5, 6), 0, 0, 0, 0, "Abcdefghij Klmnopqrst Uvwxyzab 06/05/92 Limited   None",
         "\"Abcdefghij Klmnopqrst Uvwxyzabcd Efg\",\"06/05/92\",\"L\",\"None\",\"\",\"\",\"\""},
    };
    return cases;
}

void WriteLineCases(const TempDir& dir) {
    std::vector<UserRecord> users;
    for (const LineCase& c : LineCases()) {
        UserRecord u = MakeUser("", 0);
        // Copied as raw bytes, without a terminator, so that the longest name can fill the field
        // to its last byte. Shorter names depend on the rest of the field being zero already.
        std::memcpy(u.name, c.name.data(), std::min(c.name.size(), sizeof u.name));
        u.access_level = static_cast<std::int16_t>(c.access);
        u.last_call.date = c.last_call;
        // No report form shows the time. Setting it anyway proves that it does not leak into a
        // line, and that Carol's blank date comes from the zero date alone.
        u.last_call.time = PackTime(13, 14, 16);
        u.expiry_flags = c.flags;
        u.expiry_demote_level = static_cast<std::int16_t>(c.demote);
        u.expiry_date.date = c.expiry_date;
        u.expiry_minutes = c.minutes;
        users.push_back(u);
    }
    WriteUsers(dir / "USER.BBS", users);
}

// The whole file is compared, so a second header, a form feed or a missing line would fail the
// test as well as a wrong column.
TEST(Kolvin, FixedFormListsEveryCaseWithOneHeaderAndCrLf) {
    TempDir dir;
    WriteLineCases(dir);
    KolvinRun run = RunKolvin({"-U" + dir.dir(), "-R" + (dir / "rep.txt").string()}, dir.path());
    ASSERT_EQ(run.result.exit_code, 0);
    std::string expected = Header(run.today, 0);
    for (const LineCase& c : LineCases()) expected += c.fixed + "\n";
    EXPECT_EQ(ReadFileText(dir / "rep.txt"), Crlf(expected));
}

TEST(Kolvin, DelimitedFormHasNoHeaderAndKeepsWholeNames) {
    TempDir dir;
    WriteLineCases(dir);
    KolvinRun run =
        RunKolvin({"-U" + dir.dir(), "-A", "-R" + (dir / "rep.txt").string()}, dir.path());
    ASSERT_EQ(run.result.exit_code, 0);
    std::string expected;
    for (const LineCase& c : LineCases()) expected += c.delimited + "\n";
    EXPECT_EQ(ReadFileText(dir / "rep.txt"), Crlf(expected));
}

TEST(Kolvin, MonthFirstDatesInLinesAndHeader) {
    TempDir dir;
    WriteLineCases(dir);
    // Both passes use the same report name, so the second also relies on the first report being
    // replaced.
    for (bool delimited : {false, true}) {
        std::vector<std::string> args = {"-U" + dir.dir(), "-D", "-R" + (dir / "rep.txt").string()};
        if (delimited) args.push_back("-A");
        // The last argument has to agree with the -D switch above; otherwise the expected header
        // would hold the date in the other order.
        KolvinRun run = RunKolvin(args, dir.path(), true);
        ASSERT_EQ(run.result.exit_code, 0);
        std::string report = ReadFileText(dir / "rep.txt");
        // Bob has two dates whose parts differ, 4 March 2000 and 31 December 1992, so one line
        // shows that -D reaches both the last call and the expiry date.
        const std::string bob =
            delimited ? "\"Bob\",\"03/04/00\",\"S\",\"Date\",\"12/31/92\",\"Demote\",\"N\"\r\n"
                      : "Bob                            03/04/00 SysOp     Date 12/31/92 Demote "
                        "Normal   \r\n";
        EXPECT_NE(report.find(bob), std::string::npos) << report;
        if (!delimited) {
            const std::string header = Crlf(Header(run.today, 0));
            EXPECT_EQ(report.substr(0, header.size()), header);
        }
    }
}

// ---- Pagination --------------------------------------------------------------------

TEST(Kolvin, PaginatedReportEndsWithHeaderOnlyPageWhenUsersFillThePages) {
    // Nine lines less the seven of the header leave two users on a page. Four users fill two pages
    // exactly, and the header of the third is already written when the users run out. The report
    // closes with a form feed after it.
    TempDir dir;
    WriteUsers(dir / "USER.BBS", NamedUsers(4));
    KolvinRun run =
        RunKolvin({"-U" + dir.dir(), "-P9", "-R" + (dir / "rep.txt").string()}, dir.path());
    ASSERT_EQ(run.result.exit_code, 0);
    const std::string expected = Header(run.today, 1) + NamedUserLine(1) + NamedUserLine(2) + "\f" +
                                 Header(run.today, 2) + NamedUserLine(3) + NamedUserLine(4) + "\f" +
                                 Header(run.today, 3) + "\f";
    EXPECT_EQ(ReadFileText(dir / "rep.txt"), Crlf(expected));
}

// User lines on each page, as the form feeds divide the report.
std::vector<int> LinesPerPage(const std::string& report) {
    std::vector<int> pages;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = report.find('\f', start);
        // Without a further form feed the length is npos, which takes the rest of the text. When
        // the report ends in a form feed, that rest is empty and counts as a page of 0 lines.
        std::string page = report.substr(start, end == std::string::npos ? end : end - start);
        int lines = 0;
        // Stepping one character past a match lets the next search go on; without the step the
        // same line would be found forever.
        for (std::size_t at = 0; (at = page.find("02/01/93 Normal", at)) != std::string::npos; ++at)
            ++lines;
        pages.push_back(lines);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return pages;
}

struct PageCase {
    // Passed on unchanged, which lets a case try the slash and the lower-case letter, as "/p8"
    // does.
    const char* arg;
    int users;
    std::vector<int> pages;  // user lines per page; the text after the last form feed counts too
};

class KolvinPages : public ::testing::TestWithParam<PageCase> {};

TEST_P(KolvinPages, UserLinesPerPage) {
    const PageCase& c = GetParam();
    TempDir dir;
    WriteUsers(dir / "USER.BBS", NamedUsers(c.users));
    KolvinRun run =
        RunKolvin({"-U" + dir.dir(), c.arg, "-R" + (dir / "rep.txt").string()}, dir.path());
    ASSERT_EQ(run.result.exit_code, 0);
    std::string report = ReadFileText(dir / "rep.txt");
    EXPECT_EQ(LinesPerPage(report), c.pages);
    EXPECT_EQ(report.back(), '\f');
}

// With -P60 there is room for 60 - 7 = 53 users, so 60 users give 53 and 7, and the final 0 is the
// empty text after the last form feed. -P without a number and -P0 both give 48 users, a page of
// 55 lines. A page shorter than the header, as with -P5, still takes one user.
INSTANTIATE_TEST_SUITE_P(
    Values, KolvinPages,
    ::testing::Values(PageCase{"-P60", 60, {53, 7, 0}}, PageCase{"-P", 50, {48, 2, 0}},
                      PageCase{"-P0", 48, {48, 0, 0}}, PageCase{"-P5", 2, {1, 1, 0, 0}},
                      PageCase{"/p8", 3, {1, 1, 1, 0, 0}}, PageCase{"-P10", 4, {3, 1, 0}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// One user fits on a page, so three users give pages 1 to 3 and a fourth with the header only.
// Nothing follows its form feed, hence no page 5.
TEST(Kolvin, PageNumbersCountUp) {
    TempDir dir;
    WriteUsers(dir / "USER.BBS", NamedUsers(3));
    KolvinRun run =
        RunKolvin({"-U" + dir.dir(), "-P5", "-R" + (dir / "rep.txt").string()}, dir.path());
    std::string report = ReadFileText(dir / "rep.txt");
    for (unsigned page = 1; page <= 4; ++page)
        EXPECT_NE(report.find(Crlf(Header(run.today, page))), std::string::npos) << page;
    EXPECT_EQ(report.find("Page   5"), std::string::npos);
}

// The comparison of the whole file also rules out form feeds between the lines.
TEST(Kolvin, DelimitedFormIgnoresPagination) {
    TempDir dir;
    WriteUsers(dir / "USER.BBS", NamedUsers(3));
    KolvinRun run =
        RunKolvin({"-U" + dir.dir(), "-P5", "-A", "-R" + (dir / "rep.txt").string()}, dir.path());
    ASSERT_EQ(run.result.exit_code, 0);
    EXPECT_EQ(ReadFileText(dir / "rep.txt"),
              Crlf("\"User 1\",\"02/01/93\",\"N\",\"None\",\"\",\"\",\"\"\n"
                   "\"User 2\",\"02/01/93\",\"N\",\"None\",\"\",\"\",\"\"\n"
                   "\"User 3\",\"02/01/93\",\"N\",\"None\",\"\",\"\",\"\"\n"));
}

// ---- Standard output ---------------------------------------------------------------

// The report is named as the sysop gave it. Into a pipe (a batch log) the
// counter line comes once with its final count; on a terminal the counter
// moves every fifth user.
TEST(Kolvin, CounterOnATerminalAndInALogAndReportNameAsGiven) {
    TempDir dir;
    WriteUsers(dir / "USER.BBS", NamedUsers(12));
    const std::vector<std::string> args = {"-U" + dir.dir(), "-Rmy-REPORT.txt"};
    const std::string writing = kBanner + "Writing report file \"my-REPORT.txt\"\n\n";
    auto piped = RunProgram(KOLVINP, args, dir.path());
    ASSERT_EQ(piped.exit_code, 0);
    EXPECT_EQ(piped.out, writing + "Reading 00012\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "my-REPORT.txt"));
    auto shown = testsupport::RunProgramOnTerminal(KOLVINP, args, dir.path());
    ASSERT_EQ(shown.exit_code, 0);
    std::string out = shown.out;
    // The terminal turns a line feed into CR LF. Taking out one carriage return per pass undoes
    // this, and the loop ends when no pair is left.
    for (std::size_t at; (at = out.find("\r\n")) != std::string::npos;) out.erase(at, 1);
    // The counter shows user 1, then 5 and 10, and at the end the total of 12. Five backspaces
    // after a number let the next one overwrite its five digits.
    EXPECT_EQ(out, writing + "Reading 00001\b\b\b\b\b00005\b\b\b\b\b00010\b\b\b\b\b00012\n");
}

// Without -R the report gets its default name in the working directory. The verbose form writes
// whole lines with no backspaces, and no separate final count follows.
TEST(Kolvin, VerboseShowsEveryUser) {
    TempDir dir;
    WriteUsers(dir / "USER.BBS", NamedUsers(2));
    KolvinRun run = RunKolvin({"-U" + dir.dir(), "-V"}, dir.path());
    ASSERT_EQ(run.result.exit_code, 0);
    EXPECT_EQ(run.result.out, kBanner +
                                  "Writing report file \"KOLVIN.TXT\"\n\n"
                                  "Reading 00001 - User 1\nReading 00002 - User 2\n");
    EXPECT_EQ(ReadFileText(dir / "KOLVIN.TXT"),
              Crlf(Header(run.today, 0) + NamedUserLine(1) + NamedUserLine(2)));
}

// A user file of zero length is no error: the report is still created, and the counter line shows
// 00000.
TEST(Kolvin, EmptyUserFileGivesHeaderOnly) {
    TempDir dir;
    WriteUsers(dir / "USER.BBS", {});
    KolvinRun run = RunKolvin({"-U" + dir.dir()}, dir.path());
    ASSERT_EQ(run.result.exit_code, 0);
    EXPECT_EQ(run.result.out, kBanner + "Writing report file \"KOLVIN.TXT\"\n\nReading 00000\n");
    EXPECT_EQ(ReadFileText(dir / "KOLVIN.TXT"), Crlf(Header(run.today, 0)));
}

TEST(Kolvin, UserFileFoundIgnoringCaseAndDirectoryWithoutSeparator) {
    TempDir dir;
    WriteUsers(dir / "user.bbs", NamedUsers(1));
    KolvinRun run = RunKolvin({"-U" + dir.path().string()}, dir.path());
    ASSERT_EQ(run.result.exit_code, 0);
    EXPECT_EQ(ReadFileText(dir / "KOLVIN.TXT"), Crlf(Header(run.today, 0) + NamedUserLine(1)));
}

// ---- Exit codes --------------------------------------------------------------------

struct ExitCase {
    const char* what;
    std::vector<std::string> args;
    int code;
    // Whether the help text follows the banner. It does for -? and for a bad command line, both
    // with code 1, but not for a missing user file.
    bool syntax;
};

class KolvinExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(KolvinExit, CodeAndNoReport) {
    const ExitCase& c = GetParam();
    TempDir dir;
    // The working directory holds a good user file, so the cases with a wrong -U would end with 0
    // if the program fell back to it.
    WriteUsers(dir / "USER.BBS", NamedUsers(1));
    std::filesystem::create_directory(dir / "sub");
    testsupport::ProgramResult r = RunProgram(KOLVINP, c.args, dir.path());
    EXPECT_EQ(r.exit_code, c.code);
    EXPECT_EQ(r.out, kBanner + (c.syntax ? kSyntax : ""));
    // The absent report shows that the user file is looked for before the report is created.
    EXPECT_FALSE(std::filesystem::exists(dir / "KOLVIN.TXT"));
}

INSTANTIATE_TEST_SUITE_P(
    Values, KolvinExit,
    ::testing::Values(ExitCase{"help", {"-?"}, 1, true},
                      ExitCase{"unknown letter", {"-X"}, 1, true},
                      ExitCase{"lone dash", {"-"}, 1, true},
                      ExitCase{"not a switch", {"-A", "report.txt"}, 1, true},
                      ExitCase{"no user file", {"-Usub/"}, 3, false},
                      ExitCase{"user file directory missing", {"-Umissing"}, 3, false}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// A report that cannot be created, and one named as the user file it would
// empty before reading it: code 2, the message, the user file unchanged.
class KolvinNoReport : public ::testing::TestWithParam<const char*> {};

TEST_P(KolvinNoReport, EndsWithCodeTwoAndLeavesTheUserFile) {
    TempDir dir;
    WriteUsers(dir / "USER.BBS", NamedUsers(3));
    const std::string users = ReadFileText(dir / "USER.BBS");
    // A hard link is the same file under an unrelated name, so comparing path texts would not
    // notice that the report would overwrite the user file.
    std::filesystem::create_hard_link(dir / "USER.BBS", dir / "LINKED.BBS");
    const std::string report = (dir / GetParam()).string();
    // No -U is given, so the user file is the one in the working directory, while the report is
    // named by its full path. Comparing the two names as given would not match even for USER.BBS.
    testsupport::ProgramResult r = RunProgram(KOLVINP, {"-R" + report}, dir.path());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, kBanner);
    EXPECT_EQ(r.err, "Cannot create report file \"" + report + "\"\n");
    EXPECT_EQ(ReadFileText(dir / "USER.BBS"), users);
}

INSTANTIATE_TEST_SUITE_P(Reports, KolvinNoReport,
                         ::testing::Values("no-such-dir/rep.txt", "USER.BBS", "./USER.BBS",
                                           "LINKED.BBS"),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

}  // namespace
