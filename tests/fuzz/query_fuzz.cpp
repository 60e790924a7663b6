// The users table over a damaged or hostile user base: any USER.BBS (any
// length, any length code), any USER.EXT, and a board task on line. Every
// row is read whole (SELECT *): the count is the file's, every text is UTF-8
// that goes back to code page 437. Then a preview transaction updates,
// deletes and inserts and reads again; no byte of any file may change. A file
// whose records disagree in version is refused.
// Input: USER.BBS length (2 bytes, little-endian), flags (1: a task on line
// with record 0 as its caller), then USER.BBS and USER.EXT.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "codepage/cp437.h"
#include "fuzz_support.h"
#include "query/users_table.h"
#include "userbase/record_layout.h"

using namespace fuzzsupport;

namespace {

// Reads every row of the query; the number of rows.
int ReadAll(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    Check(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK, "the query prepares");
    int rows = 0;
    int rc = 0;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        ++rows;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            if (sqlite3_column_type(stmt, i) != SQLITE_TEXT) continue;
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            std::string back;
            Check(cp437::Utf8ToCp437Exact(
                      {text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i))}, back),
                  "every text is UTF-8 of code page 437");
        }
    }
    Check(rc == SQLITE_DONE, "every row reads");
    sqlite3_finalize(stmt);
    return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Split in = SplitInput(data, size, 3);
    const auto& dir = FreshWorkDir();
    const std::size_t user_bytes = std::min<std::size_t>(Word(&in.head[0]), in.rest.size());
    WriteBytes(dir / "USER.BBS", in.rest.first(user_bytes));
    WriteBytes(dir / "USER.EXT", in.rest.subspan(user_bytes));
    if (in.head[2] & 1) {
        WriteBytes(dir / "ACTIVE00.BBS", {});
        WriteBytes(dir / "LASTUSER.BBS", in.rest.first(std::min<std::size_t>(user_bytes, 240)));
    }
    const Bytes user_file = ReadBytes(dir / "USER.BBS");
    const Bytes descriptions = ReadBytes(dir / "USER.EXT");

    sqlite3* db = nullptr;
    Check(sqlite3_open(":memory:", &db) == SQLITE_OK, "a connection opens");
    UserBaseOptions preview;
    preview.mode = QueryMode::kPreview;
    Check(RegisterUsersModule(db, preview) == SQLITE_OK, "the module registers");
    const std::string create =
        "CREATE VIRTUAL TABLE temp.users USING tarvo_users('" + WorkDirText() + "')";
    const bool created = sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;

    // The record length comes from the first record's length code.
    const int length =
        user_file.size() >= 240 ? (user_file[161] == 0 ? 180 : 20 * user_file[161]) : 240;
    const int records = length > 0 ? static_cast<int>(user_file.size() / length) : 0;
    // Records that disagree in version: the file is refused, when the table
    // opens (its last record is of another version) or when its rows are read.
    if (FirstRecordOfOtherVersion(user_file, length) >= 0) {
        if (created) {
            sqlite3_stmt* stmt = nullptr;
            Check(sqlite3_prepare_v2(db, "SELECT * FROM users", -1, &stmt, nullptr) == SQLITE_OK,
                  "the query prepares");
            int rc = 0;
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            }
            Check(rc != SQLITE_DONE, "the rows of records that disagree in version are refused");
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db);
        Check(ReadBytes(dir / "USER.BBS") == user_file, "a refused file is left as it was");
        return 0;
    }
    Check(created, "any user file whose records agree opens");
    Check(ReadAll(db, "SELECT * FROM users") == records, "one row per whole record");

    // Changes in a preview: refusals are fine, reads see what was taken.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "UPDATE users SET credit = 1, keys = with_key(keys, 'A') WHERE record % 3 = 1",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "UPDATE users SET description = 'Fuzzed' WHERE record % 5 = 2", nullptr,
                 nullptr, nullptr);
    sqlite3_exec(db, "DELETE FROM users WHERE record = 1", nullptr, nullptr, nullptr);
    const bool inserted = sqlite3_exec(db, "INSERT INTO users (name) VALUES ('Fuzz Caller')",
                                       nullptr, nullptr, nullptr) == SQLITE_OK;
    Check(ReadAll(db, "SELECT * FROM users") == records + (inserted ? 1 : 0),
          "the transaction sees its own new user");
    // What a program would print of the preview.
    for (const PendingChange& change : FindUserBase(db)->pending().changes())
        Check(!change.Changes().empty() || change.DescriptionChanged() || change.inserted,
              "a pending change changes a column");
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    Check(ReadBytes(dir / "USER.BBS") == user_file, "a preview leaves USER.BBS as it was");
    Check(ReadBytes(dir / "USER.EXT") == descriptions, "a preview leaves USER.EXT as it was");
    return 0;
}
