// tarvoq as a program: the output formats, usage errors and every exit code
// with nothing written, the preview that writes no byte, --apply changing
// exactly the fields named after USER.BAK, the journal's list, and undo
// keeping what the board changed since.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>

#include "operations/journal.h"
#include "tarvoq_fixture.h"

namespace tarvoqtest {
namespace {

namespace fs = std::filesystem;

TEST_F(TarvoqTest, OutputFormats) {
    const std::string sql = "SELECT 7 AS n, 'a,\"b\"' AS t, NULL AS z, 2.5 AS r";
    struct Case {
        const char* format;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"table", "n  t      z    r\n-  -----  -  ---\n7  a,\"b\"     2.5\n"},
        {"csv", "n,t,z,r\r\n7,\"a,\"\"b\"\"\",,2.5\r\n"},
        {"json",
         "[\n  {\n    \"n\": 7,\n    \"t\": \"a,\\\"b\\\"\",\n    \"z\": null,\n    \"r\": 2.5\n  "
         "}\n]\n"},
        {"jsonl", "{\"n\":7,\"t\":\"a,\\\"b\\\"\",\"z\":null,\"r\":2.5}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const auto r = Run({"--format", c.format, sql});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }

    // A line end in a value: quoted in CSV, escaped in JSON, a blank in the
    // table so that its row stays one line.
    const std::string two_lines = "SELECT 'a' || char(10) || 'b' AS m";
    for (const Case& c : std::vector<Case>{{"table", "m\n---\na b\n"},
                                           {"csv", "m\r\n\"a\nb\"\r\n"},
                                           {"jsonl", "{\"m\":\"a\\nb\"}\n"}}) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(Run({"--format", c.format, two_lines}).out, c.out);
    }

    // Names of the file's code page come out as UTF-8, and the table's
    // columns line up by terminal cells, not bytes.
    users[1].name[1] = static_cast<char>(0x81);  // "Ann" -> "Aün"
    WriteUsers(users);
    const auto table = Run({"SELECT name, calls FROM users WHERE record IN (1, 2)"});
    EXPECT_EQ(table.out,
              "name       calls\n"
              "---------  -----\n"
              "A\u00fcn Smith    120\n"
              "Bob Jones      5\n");
    const auto csv = Run({"--format", "csv", "SELECT record, name FROM users WHERE calls > 100"});
    EXPECT_EQ(csv.out, "record,name\r\n1,A\u00fcn Smith\r\n");
}

TEST_F(TarvoqTest, ErrorsEndWithTheirCodeAndWriteNothing) {
    OnLine(2, users[3]);  // Cy Young is on line on task 2
    const crashtest::Files before = Picture();
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err;  // a part of the message
    };
    const std::vector<Case> cases = {
        {{}, 1, "no statement"},
        {{"--format", "xml", "SELECT 1"}, 1, "xml"},
        {{"--undo", "x", "SELECT 1"}, 1, "excludes"},
        {{"SELECT name FROM users WHERE calls >> > 1"}, 1, "offset 38"},
        {{"SELECT nosuch FROM users"}, 1, "no such column: nosuch"},
        {{"BEGIN; SELECT 1"}, 1, "not authorized"},
        {{"-C", "/nonexistent/TARVO.CFG", "SELECT 1"}, 2, ""},
        {{"-U", "/nonexistent/", "SELECT 1"}, 2, ""},
        {{"UPDATE users SET access_level = 99 WHERE record = 1"}, 3, "record 1"},
        {{"UPDATE users SET name = 'Bob Jones' WHERE record = 1"}, 3, "record 1"},
        {{"--apply", "UPDATE users SET credit = 1 WHERE record = 3"}, 4, "task 2"},
        // The preview of that change says the apply would be refused.
        {{"UPDATE users SET credit = 1 WHERE record = 3"}, 0, "--apply would be refused"},
        {{"--expect", "1", "UPDATE users SET credit = 11 WHERE credit = 10"}, 5, "2 users"},
        {{"--apply", "--expect", "3", "UPDATE users SET credit = 11 WHERE credit = 10"},
         5,
         "not 3"},
        {{"--undo", "20200101-000000-0000"}, 1, "no journal run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args.back());
        const auto r = Run(c.args);
        EXPECT_EQ(r.exit_code, c.code) << r.out << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(Picture(), before) << "a file was written";
    }
}

TEST_F(TarvoqTest, APreviewShowsTheChangeAndWritesNoByte) {
    const crashtest::Files before = Picture();
    const auto r =
        Run({"UPDATE users SET credit = credit + 5, keys = with_key(keys, '5') WHERE credit = 10"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string keys =
        "    keys: '" + std::string(32, '.') + "' -> '....5" + std::string(27, '.') + "'\n";
    EXPECT_EQ(r.out, "record 1  Ann Smith\n    credit: 10 -> 15\n" + keys +
                         "record 2  Bob Jones\n    credit: 10 -> 15\n" + keys +
                         "would change 2 users\n");
    EXPECT_EQ(Picture(), before);

    // In a machine format the preview is rows, the summary on standard error.
    const auto json = Run({"--format", "jsonl", "DELETE FROM users WHERE record = 3"});
    EXPECT_EQ(json.exit_code, 0) << json.err;
    EXPECT_EQ(json.out,
              "{\"record\":3,\"name\":\"Cy "
              "Young\",\"column\":\"deleted\",\"old\":0,\"new\":1,\"note\":null}\n");
    EXPECT_NE(json.err.find("would change 1 user"), std::string::npos);
    EXPECT_EQ(Picture(), before);
}

TEST_F(TarvoqTest, ApplyWritesUserBakThenExactlyTheNamedFields) {
    const auto original = UserFile();
    const auto r =
        Run({"--apply", "--expect", "2", "UPDATE users SET credit = 25 WHERE credit = 10"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string id = RunIdIn(r.out);
    ASSERT_FALSE(id.empty()) << r.out;
    EXPECT_NE(r.out.find("changed 2 users"), std::string::npos);

    EXPECT_EQ(testsupport::ReadFileBytes(dir / "USER.BAK"), original);
    std::vector<UserRecord> want = users;
    want[1].credit = 25;
    want[2].credit = 25;
    EXPECT_EQ(UserFile(), BytesOf(want));

    // The journal holds the run: the list in every format names it.
    const auto list = Run({"--journal", "--format", "json"});
    ASSERT_EQ(list.exit_code, 0) << list.err;
    const auto runs = nlohmann::json::parse(list.out);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]["id"], id);
    EXPECT_EQ(runs[0]["users"], 2);
    EXPECT_EQ(runs[0]["statement"], "UPDATE users SET credit = 25 WHERE credit = 10");
    const auto csv = Run({"--journal", "--format", "csv"});
    EXPECT_EQ(csv.out.substr(0, csv.out.find("\r\n")), "id,time,statement,users,state");
    EXPECT_EQ(runs[0]["state"], "done");
}

TEST_F(TarvoqTest, UndoPutsBackWhatTheRunWroteAndKeepsWhatTheBoardChangedSince) {
    const auto applied =
        Run({"--apply", "UPDATE users SET credit = 25, calls = 1 WHERE credit = 10"});
    ASSERT_EQ(applied.exit_code, 0) << applied.err;
    const std::string id = RunIdIn(applied.out);

    // The board then raises Bob's credit (a field the run wrote) and logs
    // another call of Ann (a field the run wrote too, as the board writes it).
    std::vector<UserRecord> now = {OnDisk(0), OnDisk(1), OnDisk(2), OnDisk(3)};
    now[2].credit = 40;
    WriteUsers(now);
    const crashtest::Files before_undo = Picture();

    const auto preview = Run({"--undo", id});
    ASSERT_EQ(preview.exit_code, 0) << preview.err;
    EXPECT_NE(preview.out.find("record 2  Bob Jones\n    calls: 1 -> 5\n    credit: kept"),
              std::string::npos)
        << preview.out;
    EXPECT_NE(preview.out.find("would change 2 users"), std::string::npos) << preview.out;
    EXPECT_EQ(Picture(), before_undo);

    const auto undo = Run({"--undo", id, "--apply"});
    ASSERT_EQ(undo.exit_code, 0) << undo.err;
    std::vector<UserRecord> want = users;
    want[2].credit = 40;
    EXPECT_EQ(UserFile(), BytesOf(want));

    // The undo is a run of its own; undoing it again changes nothing more.
    const auto list = Run({"--journal", "--format", "jsonl"});
    EXPECT_NE(list.out.find("\"statement\":\"undo " + id + "\""), std::string::npos) << list.out;
    const auto again = Run({"--undo", id, "--apply"});
    EXPECT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(UserFile(), BytesOf(want));
}

// A pack after the run renumbered the records: the undo finds each user by
// lastread number and name, and says which it no longer finds.
TEST_F(TarvoqTest, UndoFindsTheUsersAPackMoved) {
    const auto applied = Run({"--apply", "UPDATE users SET credit = 25 WHERE credit = 10"});
    ASSERT_EQ(applied.exit_code, 0) << applied.err;
    WriteUsers({OnDisk(0), OnDisk(2), OnDisk(3)});  // Ann (record 1) packed away
    const auto undo = Run({"--undo", RunIdIn(applied.out), "--apply"});
    EXPECT_EQ(undo.exit_code, 0) << undo.err;
    EXPECT_NE(undo.err.find("record 1 (Ann Smith) not undone: the file no longer holds the user"),
              std::string::npos)
        << undo.err;
    EXPECT_NE(undo.err.find("record 2 (Bob Jones) is record 1 now"), std::string::npos) << undo.err;
    EXPECT_EQ(UserFile(), BytesOf({users[0], users[2], users[3]}));
}

// A write that fails part-way (the descriptions file cannot be written):
// exit 6 naming the records written, and the journal takes them back.
TEST_F(TarvoqTest, AWriteFailingPartWayNamesWhatWasWrittenAndCanBeUndone) {
    const auto identity = testsupport::UnprivilegedIdentity();
    if (!identity) GTEST_SKIP() << "no unprivileged user to run as";
    testsupport::WriteFileText(dir / "USER.EXT", "M!");
    const auto original = UserFile();
    // The sysop's user owns the directory and the user file; USER.EXT stays
    // root's, readable only.
    for (const char* name : {"", "USER.BBS"})
        ASSERT_EQ(::chown((dir / name).c_str(), identity->uid, identity->gid), 0);
    // The program is run from a copy in the directory: the build tree may
    // lie where that user cannot reach it.
    const std::filesystem::path program = dir / "tarvoq";
    std::filesystem::copy_file(TARVOQ, program);
    std::filesystem::permissions(program, std::filesystem::perms(0755));
    const auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"-U", dir.dir()});
        return testsupport::RunProgram(program.string(), args, dir.path(), &*identity);
    };
    const auto r = run({"--apply",
                        "UPDATE users SET credit = 7 WHERE record = 1; "
                        "UPDATE users SET description = 'x' WHERE record = 2"});
    EXPECT_EQ(r.exit_code, 6) << r.out << r.err;
    const std::string id = RunIdIn(r.out);
    EXPECT_NE(r.err.find("written before the failure: record 1; tarvoq --undo " + id),
              std::string::npos)
        << r.err;
    EXPECT_EQ(OnDisk(1).credit, 7);

    const auto undo = run({"--undo", id, "--apply"});
    EXPECT_EQ(undo.exit_code, 0) << undo.out << undo.err;
    EXPECT_EQ(UserFile(), original);
}

}  // namespace
}  // namespace tarvoqtest

namespace tarvoqtest {
namespace {

// The manual page describes every long option the help text lists.
TEST(TarvoqManPage, DescribesEveryOptionOfTheHelp) {
    const auto help = testsupport::RunProgram(TARVOQ, {"--help"});
    EXPECT_EQ(help.exit_code, 0);
    const std::string page = testsupport::ReadFileText(TARVOQ_MAN_PAGE);
    const std::regex option("--([a-z]+)");
    int options = 0;
    for (std::sregex_iterator it(help.out.begin(), help.out.end(), option), end; it != end; ++it) {
        ++options;
        EXPECT_NE(page.find("\\-\\-" + (*it)[1].str()), std::string::npos) << (*it)[0].str();
    }
    EXPECT_GE(options, 8) << help.out;
}

// The installed page names the extension where the install put it, for any
// prefix, and says what Python needs to load it.
TEST(TarvoqManPage, NamesTheExtensionOfTheInstallation) {
    testsupport::TempDir out;
    const std::string page = (out / "tarvoq.1.gz").string();
    const auto made = testsupport::RunProgram(
        CMAKE_PROGRAM, {"-DSOURCE=" + std::string(TARVOQ_MAN_PAGE), "-DOUTPUT=" + page,
                        "-DEXTENSION_DIR=/opt/bbs/lib/tarvo", "-P", MAN_PAGE_SCRIPT});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const auto text = testsupport::RunProgram("/bin/gzip", {"-dc", page});
    ASSERT_EQ(text.exit_code, 0) << text.err;
    EXPECT_NE(text.out.find(".load /opt/bbs/lib/tarvo/tarvo_sqlite"), std::string::npos);
    EXPECT_NE(text.out.find("load_extension(\"/opt/bbs/lib/tarvo/tarvo_sqlite\")"),
              std::string::npos);
    EXPECT_EQ(text.out.find("EXTENSION_DIR"), std::string::npos);
    EXPECT_EQ(text.out.find("/usr/lib/tarvo"), std::string::npos);
    EXPECT_NE(text.out.find("enable_load_extension"), std::string::npos);
}

}  // namespace
}  // namespace tarvoqtest

namespace tarvoqtest {
namespace {

// The copies of USER.BAK an apply keeps: --backups, else TARVO_BACKUPS, else
// five; a count out of range is refused.
TEST_F(TarvoqTest, BackupsKeepTheNumberAsked) {
    auto copies = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path())) {
            const std::string name = e.path().filename().string();
            if (name.starts_with("USER.BAK") || name.starts_with("USER.BK")) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    for (int credit = 1; credit <= 3; ++credit) {
        const auto r =
            Run({"--apply", "--backups", "2",
                 "UPDATE users SET credit = " + std::to_string(credit) + " WHERE record = 1"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    EXPECT_EQ(copies(), (std::vector<std::string>{"USER.BAK", "USER.BK1"}));

    ::setenv("TARVO_BACKUPS", "3", 1);
    for (int credit = 4; credit <= 6; ++credit)
        ASSERT_EQ(Run({"--apply",
                       "UPDATE users SET credit = " + std::to_string(credit) + " WHERE record = 1"})
                      .exit_code,
                  0);
    EXPECT_EQ(copies(), (std::vector<std::string>{"USER.BAK", "USER.BK1", "USER.BK2"}));
    ::setenv("TARVO_BACKUPS", "0", 1);
    const auto refused = Run({"--apply", "UPDATE users SET credit = 9 WHERE record = 1"});
    ::unsetenv("TARVO_BACKUPS");
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.err.find("--backups"), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace tarvoqtest
