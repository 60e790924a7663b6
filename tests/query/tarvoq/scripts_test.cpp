// tarvoq as a script runs it: statements from a file or standard input, the
// output switches (--quiet, --no-header, --null, one JSON document, the run
// as JSON), --columns, the guard on a change of every user, the values a
// script gives (ISO times, padded names, text outside code page 437) and
// short option errors.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tarvoq_fixture.h"

namespace tarvoqtest {
namespace {

// Extends the shared fixture with a run that goes through a shell, because the fixture's Run
// passes arguments but no input. The tests check exit codes, printed text and the bytes left on
// disk. The fixture's four users are written again before each test, so record numbers and
// starting values (Ann is record 1 with credit 10) hold in each.
class TarvoqScriptTest : public TarvoqTest {
  protected:
    // Runs tarvoq with standard input read from a file holding `input`.
    testsupport::ProgramResult RunWithInput(const std::string& input,
                                            const std::vector<std::string>& args) const {
        // The input file lands in the board directory itself, so a Picture taken before this call
        // would differ afterwards even if tarvoq wrote nothing.
        testsupport::WriteFileText(dir / "input.sql", input);
        // Run is bypassed here, so -U has to be given again. Arguments are wrapped in single
        // quotes without escaping: one that holds a single quote would break the command line.
        std::string command = std::string("exec '") + TARVOQ + "' -U '" + dir.dir() + "'";
        for (const std::string& a : args) command += " '" + a + "'";
        command += " < '" + (dir / "input.sql").string() + "'";
        return testsupport::RunProgram("/bin/sh", {"-c", command}, dir.path());
    }
};

TEST_F(TarvoqScriptTest, StatementsComeFromAFileOrStandardInput) {
    const std::string sql = "SELECT name FROM users WHERE record = 1;\nSELECT 2 AS n;\n";
    testsupport::WriteFileText(dir / "q.sql", sql);
    // The rule under a heading is as wide as the widest cell, here 9 dashes for "Ann Smith" and 1
    // for n, and an empty line parts the two results.
    const std::string want = "name\n---------\nAnn Smith\n\nn\n-\n2\n";
    EXPECT_EQ(Run({"-f", (dir / "q.sql").string()}).out, want);
    EXPECT_EQ(Run({"--file", (dir / "q.sql").string()}).out, want);
    EXPECT_EQ(RunWithInput(sql, {"-"}).out, want);
    EXPECT_EQ(RunWithInput(sql, {}).out, want);  // no statement, input not a terminal
    EXPECT_EQ(RunWithInput(sql, {"-f", "-"}).out, want);

    // Statements of a file run in one transaction: a refusal in the second
    // leaves the first unwritten.
    testsupport::WriteFileText(dir / "change.sql",
                               "UPDATE users SET credit = 1 WHERE record = 1;\n"
                               "UPDATE users SET access_level = 99 WHERE record = 2;\n");
    // Record 1 starts with credit 10, so the first UPDATE of the script is a real change: had it
    // reached the disk, the comparison below would fail.
    const auto original = UserFile();
    const auto refused = Run({"--apply", "-f", (dir / "change.sql").string()});
    EXPECT_EQ(refused.exit_code, 3) << refused.err;
    EXPECT_EQ(UserFile(), original);

    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Giving both a file and a statement is reported ahead of an unreadable file: "csv" names no
    // file here, yet with a statement beside it the answer is "not both".
    const std::vector<Case> errors = {
        {{"-f", (dir / "none.sql").string()}, "cannot read"},
        {{"-f", (dir / "q.sql").string(), "SELECT 1"}, "not both"},
        // -f used to name the format: the message says what it is now.
        {{"-f", "csv", "SELECT 1"}, "not both"},
        {{"-f", "csv"}, "--format csv names the output format"},
        {{"-f", (dir / "empty.sql").string()}, "no statement given"},
    };
    // The table above holds only the path, so creating the file here is early enough. It must
    // exist before the loop, or the case would meet a missing file instead of one with nothing but
    // blanks.
    testsupport::WriteFileText(dir / "empty.sql", "  \n");
    for (const Case& c : errors) {
        SCOPED_TRACE(c.args.back());
        const auto r = Run(c.args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    // Empty input is an error like the blank file, not a successful run of no statements.
    EXPECT_EQ(RunWithInput("", {}).exit_code, 1);
}

TEST_F(TarvoqScriptTest, OutputSwitches) {
    const std::string sql = "SELECT 1 AS a, NULL AS b, 'x' AS c";
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // Columns are two blanks apart and a NULL prints as nothing. Without a header, b has width 0,
    // which leaves four blanks between 1 and x; with --null NULL the column grows to 4 and its
    // heading moves to the right edge.
    const std::vector<Case> cases = {
        {{"--no-header", sql}, "1    x\n"},
        {{"--null", "NULL", sql}, "a     b  c\n-  ----  -\n1  NULL  x\n"},
        {{"--format", "csv", "--no-header", "--null", "\\N", sql}, "1,\\N,x\r\n"},
        // JSON keeps its own null and its names.
        {{"--format", "jsonl", "--no-header", "--null", "-", sql},
         "{\"a\":1,\"b\":null,\"c\":\"x\"}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const auto r = Run(c.args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }

    // Several statements in JSON: one document, one array per statement.
    const auto json = Run({"--format", "json",
                           "SELECT name FROM users WHERE record < 2; "
                           "UPDATE users SET calls = 1 WHERE record = 9; SELECT 3 AS n"});
    // Record 9 does not exist among the four users, so the UPDATE changes nothing but still takes
    // its place as an empty array. A script can therefore find a result by the statement's
    // position.
    ASSERT_EQ(json.exit_code, 0) << json.err;
    const auto document = nlohmann::json::parse(json.out);
    // Both sides are parsed before they are compared, so spacing and line breaks in the output do
    // not matter.
    EXPECT_EQ(document, nlohmann::json::parse(R"([[{"name":"Sysop"},{"name":"Ann Smith"}],
                                                  [], [{"n":3}]])"));
}

TEST_F(TarvoqScriptTest, AnAppliedRunSaysItsIdAndCountAsAScriptReadsThem) {
    // Ann and Bob are the users with credit 10, hence the count of 2 below.
    const std::string change = "UPDATE users SET credit = 3 WHERE credit = 10";
    const auto quiet = Run({"--apply", "--quiet", change});
    ASSERT_EQ(quiet.exit_code, 0) << quiet.err;
    const std::string id = RunIdIn(quiet.out);
    ASSERT_FALSE(id.empty()) << quiet.out;
    EXPECT_EQ(quiet.out, "journal run " + id + "\nchanged 2 users\n");

    for (const char* format : {"json", "jsonl"}) {
        SCOPED_TRACE(format);
        const auto r = Run({"--apply", "--quiet", "--format", format,
                            "UPDATE users SET credit = credit + 1 WHERE record IN (1, 2)"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // The whole of standard output is parsed as one value, so a stray line of text there would
        // fail the test. The run id in words is looked for on standard error instead.
        const auto summary = nlohmann::json::parse(r.out);
        EXPECT_EQ(summary["changed"], 2);
        EXPECT_EQ(summary["run"], RunIdIn(r.err));
    }
    // Credit went to 3 in the quiet run, then up by 1 in each of the two formats: 3 + 1 + 1 = 5.
    // The next UPDATE sets that same 5 and so has nothing to change.
    EXPECT_EQ(OnDisk(1).credit, 5);
    // Nothing to change: no run, and the script still reads an object.
    const auto none =
        Run({"--apply", "--format", "jsonl", "UPDATE users SET credit = 5 WHERE record = 1"});
    EXPECT_EQ(none.exit_code, 0) << none.err;
    EXPECT_EQ(none.out, "{\"run\":null,\"changed\":0}\n");
}

TEST_F(TarvoqScriptTest, AChangeOfEveryUserNeedsExpectOrAll) {
    const auto original = UserFile();
    // The picture covers the whole directory, so a journal or backup left by a refused run would
    // show as well as a changed record.
    const crashtest::Files before = Picture();
    // Three ways to reach every user: no WHERE, a WHERE that is true for all four, and a WHERE
    // that belongs only to the subquery.
    for (const std::string sql :
         {"UPDATE users SET nulls = 1", "UPDATE users SET nulls = 1 WHERE calls >= 0",
          "UPDATE users SET nulls = (SELECT 1 WHERE 1)"}) {
        SCOPED_TRACE(sql);
        const auto r = Run({"--apply", sql});
        EXPECT_EQ(r.exit_code, 5) << r.err;
        EXPECT_NE(r.out.find("would change 4 users"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("every user; give --expect 4 or --all"), std::string::npos) << r.err;
        EXPECT_EQ(Picture(), before);
    }
    // No WHERE, though some users keep their value: still every user's row.
    users[1].nulls = 1;
    // Record 1 now holds the value already, so only three records would differ, yet the run is
    // still refused with code 5.
    WriteUsers(users);
    EXPECT_EQ(Run({"--apply", "UPDATE users SET nulls = 1"}).exit_code, 5);
    // A WHERE that leaves users out is applied as before.
    EXPECT_EQ(Run({"--apply", "UPDATE users SET nulls = 2 WHERE record = 2"}).exit_code, 0);
    // The count given must match the 4 users reached. Each apply from here on sets a value not yet
    // on disk, so none of them passes merely for having nothing to do.
    EXPECT_EQ(Run({"--apply", "--expect", "4", "UPDATE users SET nulls = 3"}).exit_code, 0);
    EXPECT_EQ(Run({"--apply", "--all", "UPDATE users SET nulls = 4"}).exit_code, 0);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(OnDisk(r).nulls, 4) << r;
    EXPECT_NE(UserFile(), original);
    // A preview never needs them.
    EXPECT_EQ(Run({"UPDATE users SET nulls = 5"}).exit_code, 0);
}

TEST_F(TarvoqScriptTest, ValuesAScriptGives) {
    users[2].last_call.date = 0;
    users[2].last_call.time = PackTime(31, 33, 2);  // as a damaged record holds it
    WriteUsers(users);
    // A date word of 0 makes last_call NULL whatever the time word holds, printed as an empty CSV
    // field. The raw time stays readable in its own column, so the damage is not hidden.
    const auto read = Run({"--format", "csv",
                           "SELECT level_name, level_label, last_call, last_call_time_word "
                           "FROM users WHERE record IN (0, 2)"});
    EXPECT_EQ(read.out,
              "level_name,level_label,last_call,last_call_time_word\r\n"
              "SysOp,Security Level,,0\r\n"
              "Normal,Security Level,," +
                  std::to_string(PackTime(31, 33, 2)) + "\r\n");

    // The T form is accepted, and the odd second is lost in storing: 10:00:01 becomes 10:00:00.
    // The preview reports that beside the new value and still exits with 0.
    const auto time = Run({"UPDATE users SET last_call = '2024-05-06T10:00:01' WHERE record = 1"});
    EXPECT_EQ(time.exit_code, 0) << time.err;
    EXPECT_EQ(time.out,
              "record 1  Ann Smith\n"
              "    last_call: NULL -> '2024-05-06 10:00:00' (10:00:01 -> stored as 10:00:00)\n"
              "would change 1 user\n");

    // Taken once, after the last WriteUsers, and compared after every refusal, so the cases must
    // all leave the directory untouched.
    const crashtest::Files before = Picture();
    struct Case {
        std::string sql;
        std::string err;
    };
    // Positions in the messages count characters from 1, not bytes: "Espoo" takes 1 to 5, the
    // blank is 6 and the euro sign 7. In the last case the tab follows one letter, so it is
    // character 2.
    const std::vector<Case> refused = {
        {"UPDATE users SET name = 'Ann Smith ' WHERE record = 1", "leading or trailing blanks"},
        {"UPDATE users SET name = ' Maria' WHERE record = 1", "leading or trailing blanks"},
        {"UPDATE users SET alias = 'Al ' WHERE record = 1", "column alias: leading or trailing"},
        {"INSERT INTO users (name) VALUES ('Maria ')", "leading or trailing blanks"},
        {"UPDATE users SET city = 'Espoo €' WHERE record = 1",
         "column city: '€' (U+20AC) at character 7 has no code page 437 form"},
        {"UPDATE users SET city = 'a' || char(9) WHERE record = 1",
         "column city: a control character (TAB) at character 2"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.sql);
        const auto r = Run({"--apply", c.sql});
        EXPECT_EQ(r.exit_code, 3) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(Picture(), before);
    }
    // A decomposed é is stored as the code page's one byte.
    ASSERT_EQ(Run({"--apply", "UPDATE users SET city = 'Caf' || char(101, 769) WHERE record = 1"})
                  .exit_code,
              0);
    // The base letter (101) and the combining accent (769) must be composed before the code page
    // lookup; é is 0x82 in code page 437. Building a string from the field stops at the first zero
    // byte, so extra bytes after it would fail too.
    EXPECT_EQ(std::string(OnDisk(1).city), "Caf\x82");
}

TEST_F(TarvoqScriptTest, ColumnsListAndShortOptionErrors) {
    const auto list = Run({"--columns", "--format", "csv"});
    ASSERT_EQ(list.exit_code, 0) << list.err;
    // A search backwards from position 0 can match only at the start, so this tests that the list
    // begins with the heading.
    EXPECT_EQ(list.out.rfind("column,type,writable,meaning\r\n", 0), 0u) << list.out;
    // The leading line break ties each match to the start of a row; otherwise "name" could also be
    // found inside "level_name". The wording of the meaning column is left open.
    for (const char* line : {"\r\nname,text,yes,", "\r\nlevel_name,text,no,",
                             "\r\nlast_call_date_word,integer,no,", "\r\ncalls,integer,yes,"})
        EXPECT_NE(list.out.find(line), std::string::npos) << line;
    EXPECT_NE(Run({"--help"}).out.find("--columns"), std::string::npos);

    // A negative number, a word and a number too long for an integer type all get the same
    // message. The statement itself is valid, so only the option can cause the failure.
    for (const char* value : {"-1", "x", "99999999999999999999999999999999999"}) {
        SCOPED_TRACE(value);
        const auto r = Run({"--expect", value, "SELECT 1"});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "tarvoq: --expect: a count of 0 or more\n");
    }
}

}  // namespace
}  // namespace tarvoqtest
