// The batch run's delete scan through the built editor (the pack that follows
// removes the users it marked): the purge log lines appended by successive
// runs, and a log that cannot be opened.
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "global_fixture.h"
#include "operations/config_record.h"
#include "support/run_program.h"

namespace globaltest {
namespace {

// Each test builds a small user base in a temporary directory, runs the program on it as a
// separate process, then judges the exit code, the stderr text, the names left in USER.BBS and,
// where one is written, the log. The configuration is written once per test in SetUp, and
// WriteBase must come before each Run because the pack rewrites the user file. The fixture holds
// no results between runs; they are read back from disk.
class GlobalBatchRun : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("TERM", "xterm", 1);
        setenv("LINES", "25", 1);
        setenv("COLUMNS", "80", 1);
        setenv("LANG", "C.UTF-8", 1);
        ConfigRecord config{};
        ConfigSetDefaults(config);
        config.delete_levels[7] = 1;  // Normal users away over 180 days
        ASSERT_EQ(WriteConfigRecord(CreateConfigFile((dir / "TARVO.CFG").string()), config), 1);
    }
    void WriteBase() {
        // Sysop is away longest, yet stays: the scan does not visit record 0. Of the others, 400
        // and 200 days exceed the 180-day limit and 3 does not, so two users go. The long name
        // tests the log's name column.
        const std::vector<UserRecord> users = {Away("Sysop", 500), Away("Gone Away", 400),
                                               Away("Recent", 3),
                                               Away("Bartholomew Fitzgerald-Smythe", 200)};
        const auto* p = reinterpret_cast<const unsigned char*>(users.data());
        testsupport::WriteFileBytes(dir / "USER.BBS", {p, p + users.size() * sizeof(UserRecord)});
    }
    testsupport::ProgramResult Run(const std::string& log) {
        return testsupport::RunProgram(
            TARVOP, {"-P", "-L" + log, "-U" + dir.dir(), "-C" + (dir / "TARVO.CFG").string()},
            dir.path());
    }
    // The names in the user file. The batch run packs after its scan, so the
    // users the scan marked are gone from it.
    std::vector<std::string> Names() {
        const auto bytes = testsupport::ReadFileBytes(dir / "USER.BBS");
        std::vector<std::string> names;
        for (std::size_t at = 0; at + sizeof(UserRecord) <= bytes.size();
             at += sizeof(UserRecord)) {
            UserRecord user;
            std::memcpy(&user, bytes.data() + at, sizeof user);
            names.emplace_back(FieldText(user.name));
        }
        return names;
    }
    const std::vector<std::string> kKept{"Sysop", "Recent"};
    testsupport::TempDir dir;
};

TEST_F(GlobalBatchRun, EachRunAppendsItsDeletionsToThePurgeLog) {
    const std::string log = (dir / "PURGE.LOG").string();
    // The name column holds 25 characters and a blank, so the longer name is cut after
    // "Fitzgerald-Sm".
    const std::string lines =
        "Deleting Gone Away                 (Normal     400 days)\r\n"
        "Deleting Bartholomew Fitzgerald-Sm (Normal     200 days)\r\n";
    for (int run = 1; run <= 2; ++run) {
        // The previous run packed both users away; without a new base the second run would mark
        // nobody and log nothing.
        WriteBase();
        const auto r = Run(log);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err,
                  "tarvop: 2 users marked; pack removed 2 records, kept 2, 0 lastread files; no "
                  "AREA.DAT: no lastread entries cleared\n");
        EXPECT_EQ(Names(), kKept);
    }
    const std::string text = testsupport::ReadFileText(log);
    const std::regex stamp(
        "  [0-3][0-9] (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
        "[0-2][0-9]:[0-5][0-9]:[0-5][0-9] TRV  ");
    std::string rest;
    std::size_t at = 0;
    int count = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        // Must stop the test: npos + 2 wraps to 1, so the loop would start over and never end.
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(at, end + 2 - at);
        // The stamp is 2 + 15 + 6 = 23 characters; substr(23) throws on a shorter line.
        ASSERT_GE(line.size(), 23u);
        EXPECT_TRUE(std::regex_match(line.substr(0, 23), stamp)) << line;
        rest += line.substr(23);
        at = end + 2;
        ++count;
    }
    EXPECT_EQ(count, 4);
    EXPECT_EQ(rest, lines + lines);
}

TEST_F(GlobalBatchRun, ALogThatCannotBeOpenedIsReportedAndTheScanStillRuns) {
    WriteBase();
    // The parent directory is never created, so opening the log fails, yet the exit code stays 0.
    const std::string log = (dir / "no-such-dir" / "PURGE.LOG").string();
    const auto r = Run(log);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "tarvop: purge log \"" + log +
                         "\" could not be opened; deletions were not logged\n"
                         "tarvop: 2 users marked; pack removed 2 records, kept 2, 0 lastread "
                         "files; no AREA.DAT: no lastread entries cleared\n");
    EXPECT_EQ(Names(), kKept);
}

}  // namespace
}  // namespace globaltest
