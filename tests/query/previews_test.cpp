// The preview functions against the editor's own operations on a copy of the
// same base: each scan preview lists exactly the users and fields the
// editor's GlobalScan changes (the delete preview's days as its purge log
// counts them), pack_preview the pack's result; no file is touched; errors.
#include "query/previews.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <tuple>

#include "editor/maintenance/global_scan.h"
#include "editor/maintenance/pack.h"
#include "maintenance/pack_fixture.h"
#include "maintenance/scan_base.h"
#include "operations/user_columns.h"
#include "query/users_table.h"
#include "support/run_program.h"

namespace globaltest {
namespace {

namespace fs = std::filesystem;
using Row = std::vector<ColumnValue>;

// Every file of a directory with its bytes and modification time.
using Snapshot = std::map<std::string, std::pair<std::vector<unsigned char>, std::int64_t>>;
// Looks at one directory level and reads each entry as a file, so the directory must hold no
// subdirectories. Two equal snapshots mean the same names, bytes and times: even a file rewritten
// with identical bytes shows up, through its modification time.
Snapshot Take(const fs::path& dir) {
    Snapshot s;
    for (const auto& e : fs::directory_iterator(dir)) {
        struct stat st {};
        ::stat(e.path().c_str(), &st);
        s[e.path().filename().string()] = {testsupport::ReadFileBytes(e.path()),
                                           st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
    }
    return s;
}

// Keeps two directories apart: the previews read base/ through SQLite, the editor's own operation
// changes copy/. A test calls MakeBase, runs the preview, then OpenCopy and the operation, and
// compares the two results. The destructor may meet a null db_, which sqlite3_close accepts.
class Previews : public GlobalTest {
  protected:
    ~Previews() override { sqlite3_close(db_); }

    // A base of these users with these settings in base/, the connection's
    // users table over it.
    void MakeBase(const std::vector<UserRecord>& users, const ConfigRecord& config) {
        // The module and the functions belong to one connection and must be registered before the
        // CREATE statement names tarvo_users. A failed ASSERT leaves only this helper, not the
        // test that called it.
        fs::create_directories(base_);
        const auto* p = reinterpret_cast<const unsigned char*>(users.data());
        testsupport::WriteFileBytes(base_ / "USER.BBS", {p, p + users.size() * sizeof(UserRecord)});
        const auto* c = reinterpret_cast<const unsigned char*>(&config);
        testsupport::WriteFileBytes(base_ / "TARVO.CFG", {c, c + sizeof config});
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        ASSERT_EQ(RegisterUsersModule(db_), SQLITE_OK);
        ASSERT_EQ(RegisterPreviewFunctions(db_), SQLITE_OK);
        ASSERT_EQ(Exec("CREATE VIRTUAL TABLE temp.users USING tarvo_users('" + Dir(base_) + "', '" +
                       (base_ / "TARVO.CFG").string() + "')"),
                  "");
    }
    // The base copied to copy/ and opened in the editor's slot 0 with the
    // same settings, for the editor's own operation.
    void OpenCopy(const ConfigRecord& config) {
        // The copy must not exist yet: without an overwrite option fs::copy throws on a file that
        // is already there.
        fs::copy(base_, copy_, fs::copy_options::recursive);
        ASSERT_EQ(state.files.DefineRecordFile(kUserSlot, Dir(copy_), "USER.BBS", true), 1);
        ASSERT_EQ(state.files.DefineRecordFile(kPurgeSlot, Dir(copy_), "USER.PRG", false), 1);
        ASSERT_EQ(state.files.DefineRecordFile(kTempSlot, Dir(copy_), "USER.$$$", false), 1);
        // The slots have to be defined before one can be opened, and only the user file is opened
        // here, its header read next. The purge and temp slots are merely given their names for
        // the operation to use.
        ASSERT_EQ(state.files.OpenRecordFile(kUserSlot, 2, 0), 1);
        ASSERT_EQ(state.files.ReadHeader(kUserSlot), 1);
        // The editor's settings are set in memory, from the same record that MakeBase wrote to the
        // file the table reads, so both sides work by equal rules.
        cfg() = config;
    }
    static std::string Dir(const fs::path& p) { return p.string() + "/"; }

    // The error message of a statement, "" when it ran.
    std::string Exec(const std::string& sql) {
        char* message = nullptr;
        const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
        // A failure without a message still gives "error", so an empty result always means
        // success. The text is copied before SQLite's buffer is freed, and freeing a null pointer
        // does nothing.
        std::string text = rc == SQLITE_OK ? "" : message ? message : "error";
        sqlite3_free(message);
        return text;
    }
    // Runs one statement to its end and turns each value into the variant the tests compare. If
    // the statement does not compile, st stays null, the first step returns an error code, and the
    // caller gets no rows along with the recorded failures.
    std::vector<Row> Query(const std::string& sql) {
        std::vector<Row> rows;
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr), SQLITE_OK)
            << sql << ": " << sqlite3_errmsg(db_);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            Row row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                switch (sqlite3_column_type(st, i)) {
                    case SQLITE_INTEGER:
                        row.emplace_back(std::int64_t{sqlite3_column_int64(st, i)});
                        break;
                    case SQLITE_NULL:
                        // NULL becomes a default-built ColumnValue, the same value the pack test
                        // compares a removed record's new_record with.
                        row.emplace_back();
                        break;
                    // Anything else is taken as text; a real number or a blob would arrive here in
                    // its text form too.
                    default:
                        row.emplace_back(
                            std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, i))));
                }
            }
            rows.push_back(std::move(row));
        }
        // The loop also ends on an error, so only SQLITE_DONE shows that the rows are complete.
        EXPECT_EQ(rc, SQLITE_DONE) << sql << ": " << sqlite3_errmsg(db_);
        sqlite3_finalize(st);
        return rows;
    }

    fs::path base_ = dir / "base";
    fs::path copy_ = dir / "copy";
    sqlite3* db_ = nullptr;
};

// Gives null for a scan mode that has no preview, and the loop over the scan cases then skips that
// case.
const char* PreviewOf(int mode) {
    switch (mode) {
        case kScanMarkDeletions:
            return "global_delete_preview";
        case kScanCreditDebit:
            return "global_credit_preview";
        case kScanExpiry:
            return "global_expiry_preview";
        case kScanKeys:
            return "global_keys_preview";
        default:
            return nullptr;
    }
}

// Each case on a fresh base: the preview, then the editor's scan on a copy;
// a second users table over the copy shows what the scan changed.
TEST_F(Previews, EachScanPreviewListsWhatTheEditorsScanChanges) {
    const auto users = VariedUsers();
    for (const ScanCase& c : ScanCases()) {
        const char* function = PreviewOf(c.mode);
        if (function == nullptr) continue;
        SCOPED_TRACE(c.what);
        // The cases share one fixture, so what the last one left must go first: both directories,
        // the editor's open user file and the connection. On the first pass there is nothing to
        // remove and db_ is null.
        fs::remove_all(base_);
        fs::remove_all(copy_);
        state.files.CloseRecordFile(kUserSlot);
        sqlite3_close(db_);
        ConfigRecord config;
        ConfigSetDefaults(config);
        c.settings(config);
        MakeBase(users, config);
        // Taken after the table is created and before the preview runs, so a difference afterwards
        // is the preview's doing.
        const Snapshot untouched = Take(base_);
        const auto preview = Query(std::string("SELECT * FROM ") + function + "()");
        EXPECT_EQ(Take(base_), untouched);
        // Without this, a preview and a scan that both did nothing would agree and prove nothing.
        EXPECT_FALSE(preview.empty());

        OpenCopy(config);
        state.options.batch_mode = 1;
        state.options.log_path = (copy_ / "PURGE.LOG").string();
        ASSERT_EQ(GlobalScan(state, c.mode), 1);
        // Created only after the scan, so this table shows the copy's new state while users still
        // shows the untouched base. Joining the two by record gives the scan's changes.
        ASSERT_EQ(Exec("CREATE VIRTUAL TABLE temp.after USING tarvo_users('" + Dir(copy_) + "', '" +
                       (copy_ / "TARVO.CFG").string() + "')"),
                  "");
        if (c.mode == kScanMarkDeletions) {
            // Users who were deleted before the scan are left out, since only those it newly marks
            // should be listed.
            const auto marked = Query(
                "SELECT u.record, u.name, u.access_level, u.calls FROM users u JOIN after a "
                "ON a.record = u.record WHERE a.deleted = 1 AND u.deleted = 0 ORDER BY u.record");
            // The argument names the table because the connection now has two of them; the earlier
            // call without one ran when there was only users.
            const auto listed = Query(
                "SELECT record, name, access_level, calls, days FROM "
                "global_delete_preview('users') ORDER BY record");
            ASSERT_EQ(listed.size(), marked.size());
            // The purge log names each marked user with the days the test counted.
            const std::string log = testsupport::ReadFileText(copy_ / "PURGE.LOG");
            // Group 1 is the name in a column of exactly 25 characters, group 2 the number of days
            // after its padding. Log lines end in a carriage return and a line feed, so both
            // belong to the pattern.
            const std::regex line("Deleting (.{25}) \\(.{9} +([0-9]+) days\\)\r\n");
            auto at = std::sregex_iterator(log.begin(), log.end(), line);
            // Walks the rows and the log lines in step, which works because the rows are ordered
            // by record and the log is expected in that order too. The first four columns are
            // checked against the joined tables, the days against the log.
            for (std::size_t i = 0; i < listed.size(); ++i, ++at) {
                EXPECT_EQ(Row(listed[i].begin(), listed[i].begin() + 4), marked[i]);
                ASSERT_NE(at, std::sregex_iterator());
                // The name is brought to the log's column width before comparing: a longer one is
                // cut to 25 characters, and one of 6 gets 19 spaces.
                std::string name = std::get<std::string>(listed[i][1]).substr(0, 25);
                name.resize(25, ' ');
                EXPECT_EQ((*at)[1].str(), name);
                EXPECT_EQ(std::to_string(std::get<std::int64_t>(listed[i][4])), (*at)[2].str());
            }
            // No log line may be left over, or the scan marked someone the preview did not list.
            EXPECT_EQ(at, std::sregex_iterator());
        } else {
            std::vector<Row> changed;
            for (const UserColumn& column : kUserColumns) {
                // A raw word is listed only when its date reads the same.
                if (column.name == "record" || column.stamp >= 0) continue;
                const std::string n(column.name);
                // Builds rows of the preview's own shape: record, name, field, old value, new
                // value. IS NOT also catches a change to or from NULL, for which a plain <> would
                // give NULL and lose the row.
                for (Row& r : Query("SELECT u.record, u.name, '" + n + "', u." + n + ", a." + n +
                                    " FROM users u JOIN after a ON a.record = u.record WHERE u." +
                                    n + " IS NOT a." + n))
                    changed.push_back(std::move(r));
            }
            auto listed = Query(std::string("SELECT record, name, field, old, new FROM ") +
                                function + "('users')");
            // The changes were collected column by column and the preview has an order of its own,
            // so both are sorted. The check is on the content of the list, not its order.
            std::sort(changed.begin(), changed.end());
            std::sort(listed.begin(), listed.end());
            EXPECT_EQ(listed, changed);
        }
        EXPECT_EQ(Exec("DROP TABLE temp.after"), "");
    }
}

TEST_F(Previews, PackPreviewIsThePackOfACopyInFileOrder) {
    auto users = VariedUsers(40);
    users[0].status_flags = kStatusDeleted;  // record 0 is kept whatever its flags
    ConfigRecord config;
    ConfigSetDefaults(config);
    // The removed records are read back from USER.PRG below, which the pack writes under this
    // setting.
    config.pack_save = 1;
    MakeBase(users, config);
    const Snapshot untouched = Take(base_);
    const auto listed = Query("SELECT record, name, removed, new_record FROM pack_preview()");
    EXPECT_EQ(Take(base_), untouched);
    // The preview has a row for each record, kept or removed, so the row index can stand for the
    // record number in the loop below.
    ASSERT_EQ(listed.size(), users.size());

    OpenCopy(config);
    state.options.batch_mode = 1;
    ASSERT_EQ(PackUserFile(state), 1);
    const auto packed = testsupport::ReadFileBytes(copy_ / "USER.BBS");
    const auto purged = testsupport::ReadFileBytes(copy_ / "USER.PRG");
    const auto original = testsupport::ReadFileBytes(base_ / "USER.BBS");
    // Cuts record n out of a file's bytes. It does not check the length itself, so the caller
    // first asserts that the record begins inside the file.
    const auto record = [](const std::vector<unsigned char>& bytes, std::int64_t n) {
        const auto at = bytes.begin() + n * static_cast<std::int64_t>(sizeof(UserRecord));
        return std::vector<unsigned char>(at, at + sizeof(UserRecord));
    };
    // Each counter is both a total and the next position in its output file. If records 0, 1 and 3
    // are kept and 2 is removed, new_record reads 0, 1, NULL, 2, and record 2 is the first in
    // USER.PRG.
    std::int64_t kept = 0, removed = 0;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const Row& r = listed[i];
        EXPECT_EQ(r[0], ColumnValue{static_cast<std::int64_t>(i)});
        EXPECT_EQ(std::get<std::string>(r[1]), std::string(FieldText(users[i].name)));
        if (std::get<std::int64_t>(r[2]) == 1) {
            EXPECT_EQ(r[3], ColumnValue{});
            ASSERT_LT(static_cast<std::size_t>(removed) * sizeof(UserRecord), purged.size());
            EXPECT_EQ(record(purged, removed++), record(original, static_cast<std::int64_t>(i)));
        } else {
            EXPECT_EQ(r[3], ColumnValue{kept});
            ASSERT_LT(static_cast<std::size_t>(kept) * sizeof(UserRecord), packed.size());
            EXPECT_EQ(record(packed, kept++), record(original, static_cast<std::int64_t>(i)));
        }
    }
    // At least one removal is needed for the purge branch to have been tested. The exact sizes
    // then rule out extra records at the end of either file.
    EXPECT_GT(removed, 0);
    EXPECT_EQ(packed.size(), static_cast<std::size_t>(kept) * sizeof(UserRecord));
    EXPECT_EQ(purged.size(), static_cast<std::size_t>(removed) * sizeof(UserRecord));
}

// pack_files_preview() lists exactly the files the editor's pack of the same
// base then writes: below its directory and in the areas AREA.DAT names
// outside it (a copy of a base still names the original's).
TEST_F(Previews, PackFilesPreviewListsEveryFileThePackWrites) {
    auto users = VariedUsers(12);
    for (std::size_t i = 0; i < users.size(); ++i) {
        // Sets the flags of all twelve users afresh, so exactly records 2 and 5 go. Record 3 has
        // one removal before it and becomes 2; record 6 has two and becomes 4.
        users[i].status_flags = (i == 2 || i == 5) ? kStatusDeleted : 0;
        users[i].lastread_number = static_cast<std::uint16_t>(i);
    }
    ConfigRecord config;
    ConfigSetDefaults(config);
    config.pack_save = 1;
    config.custom_renum = 1;
    MakeBase(users, config);
    // Written before OpenCopy, so that the copy gets the same AREA.DAT. Its areas lie in board/,
    // outside both the base and the copy.
    packtest::WriteAreas(base_ / "AREA.DAT", dir / "board");
    testsupport::WriteFileText(base_ / "3.BBS", "3");
    testsupport::WriteFileText(base_ / "5.BBS", "5");
    OpenCopy(config);
    // The preview has to look at the copy, because the pack runs there and the paths of both are
    // compared.
    ASSERT_EQ(Exec("CREATE VIRTUAL TABLE temp.c USING tarvo_users('" + Dir(copy_) + "', '" +
                   (copy_ / "TARVO.CFG").string() + "')"),
              "");
    std::set<std::string> listed;
    for (const Row& r : Query("SELECT path, file, change FROM pack_files_preview('c')")) {
        // Some listed files do not exist until the pack writes them, which weakly_canonical allows
        // and canonical would not. The snapshots use canonical paths, so the names match as text.
        const std::string path = fs::weakly_canonical(std::get<std::string>(r[0])).string();
        // A file that comes and goes during the pack appears in neither snapshot, so the rows for
        // work files are left out of the comparison.
        if (std::get<std::string>(r[1]) != "work file") listed.insert(path);
    }
    EXPECT_EQ(listed.size(), 9u) << "user file, USER.BAK, USER.PRG, 3.BBS, 5.BBS, 2 x 2 lastread";

    // Every file of the temp dir, below it too, before and after the pack.
    using Files = std::map<std::string, std::pair<std::vector<unsigned char>, std::int64_t>>;
    // Covers the whole temporary directory, not just the copy, so that a write in the board's
    // areas, or a stray one in the original base, is seen as well.
    auto all = [&] {
        Files files;
        for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
            if (!e.is_regular_file()) continue;
            struct stat st {};
            ::stat(e.path().c_str(), &st);
            files[fs::canonical(e.path()).string()] = {
                testsupport::ReadFileBytes(e.path()),
                st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
        }
        return files;
    };
    // Taken after the table and the preview have run, so the difference holds the pack's writes
    // alone.
    const Files before = all();
    state.options.batch_mode = 1;
    ASSERT_EQ(PackUserFile(state), 1);
    const Files after = all();
    std::set<std::string> written;
    // A file counts as written if it is gone or if its bytes or time differ; the next loop adds
    // the new ones. 3.BBS gets in because its old name is gone.
    for (const auto& [path, was] : before) {
        const auto now = after.find(path);
        if (now == after.end() || now->second != was) written.insert(path);
    }
    for (const auto& [path, now] : after)
        if (!before.count(path)) written.insert(path);
    // 3.BBS is renamed to 2.BBS: the old name is the one listed.
    written.erase(fs::weakly_canonical(copy_ / "2.BBS").string());
    EXPECT_EQ(written, listed);

    // Nothing to remove: no file to list (a table opened on the packed file).
    ASSERT_EQ(Exec("CREATE VIRTUAL TABLE temp.d USING tarvo_users('" + Dir(copy_) + "')"), "");
    EXPECT_EQ(Query("SELECT count(*) FROM pack_files_preview('d')"),
              (std::vector<Row>{{ColumnValue{std::int64_t{0}}}}));
}

TEST_F(Previews, RefusalsNameTheirCause) {
    // MakeBase is not used here, because the first refusal needs a connection that has the
    // functions but no users table.
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    ASSERT_EQ(RegisterUsersModule(db_), SQLITE_OK);
    ASSERT_EQ(RegisterPreviewFunctions(db_), SQLITE_OK);
    EXPECT_NE(Exec("SELECT * FROM pack_preview()").find("no users table"), std::string::npos);
    // The name works as a function in FROM only; creating a table from it must be refused.
    EXPECT_NE(Exec("CREATE VIRTUAL TABLE temp.p USING pack_preview"), "");

    // A base of the older 180-byte records.
    fs::create_directories(base_);
    std::vector<unsigned char> bytes;
    for (UserRecord u : VariedUsers(10)) {
        // Each user is a copy, so its length code can be cleared and its first 180 bytes taken,
        // which gives a file of 10 x 180 = 1800 bytes.
        u.length_code = 0;
        const auto* p = reinterpret_cast<const unsigned char*>(&u);
        bytes.insert(bytes.end(), p, p + 180);
    }
    testsupport::WriteFileBytes(base_ / "USER.BBS", bytes);
    ASSERT_EQ(Exec("CREATE VIRTUAL TABLE temp.old USING tarvo_users('" + Dir(base_) + "')"), "");
    // The delete and keys previews refuse the short records, while the credit and pack previews
    // run on them. Calls without an argument find the table although it is called old, as it is
    // the only one.
    const struct {
        const char* sql;
        const char* error;  // "" when it runs
    } cases[] = {
        {"SELECT * FROM global_delete_preview()", "at least 200 bytes"},
        {"SELECT * FROM global_keys_preview('old')", "at least 200 bytes"},
        {"SELECT * FROM global_credit_preview()", ""},
        {"SELECT * FROM pack_preview('old')", ""},
        {"SELECT * FROM pack_preview('other')", "no users table named 'other'"},
        {"SELECT * FROM pack_preview(1, 2)", "too many arguments"},
    };
    for (const auto& c : cases) {
        const std::string error = Exec(c.sql);
        if (*c.error == '\0')
            EXPECT_EQ(error, "") << c.sql;
        else
            EXPECT_NE(error.find(c.error), std::string::npos) << c.sql << ": " << error;
    }
    EXPECT_EQ(Query("SELECT count(*), sum(removed) FROM pack_preview()"),
              (std::vector<Row>{{std::int64_t{10}, std::int64_t{1}}}));  // user 7 (0 is kept)
}

// The extension registers the functions too: the stock shell lists what the
// library linked here lists.
TEST_F(Previews, TheExtensionInTheSqliteShellHasThem) {
#ifdef TARVO_SANITIZED_MODULE
    GTEST_SKIP() << "the module of a sanitized build loads only into a sanitized program";
#endif
    constexpr char kShell[] = "/usr/bin/sqlite3";
    if (!fs::exists(kShell)) GTEST_SKIP() << "no " << kShell << " (Debian package sqlite3)";
    ConfigRecord config;
    ConfigSetDefaults(config);
    ScanCases()[1].settings(config);  // delete every level after 180 days
    MakeBase(VariedUsers(), config);
    std::string expected;
    // UNION ALL gives two rows, a text list of record numbers and an integer sum. Each is turned
    // into one line, the way the shell prints the results of its two statements.
    for (const Row& r : Query("SELECT group_concat(record) FROM global_delete_preview() UNION ALL "
                              "SELECT sum(removed) FROM pack_preview()"))
        expected += (std::holds_alternative<std::string>(r[0])
                         ? std::get<std::string>(r[0])
                         : std::to_string(std::get<std::int64_t>(r[0]))) +
                    "\n";
    std::string module = TARVO_SQLITE_MODULE;
    module.resize(module.size() - 3);  // as a sysop types it, without ".so"
    // The shell is a separate process with its own in-memory database; it shares only the base's
    // files and settings with the connection above.
    const auto r = testsupport::RunProgram(
        kShell, {":memory:", ".load " + module,
                 "CREATE VIRTUAL TABLE temp.users USING tarvo_users('" + Dir(base_) + "', '" +
                     (base_ / "TARVO.CFG").string() + "')",
                 "SELECT group_concat(record) FROM global_delete_preview()",
                 "SELECT sum(removed) FROM pack_preview()"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, expected) << r.err;
    // Guards against two nearly empty results that happen to agree: the list must hold several
    // record numbers to pass this length.
    EXPECT_GT(expected.size(), 8u);
}

}  // namespace
}  // namespace globaltest
