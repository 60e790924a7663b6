// What the query tests share: a user record built in code, a user file of
// such records in a temporary directory, and a connection with the users
// table over it whose statements return their rows as text.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "query/users_table.h"
#include "support/temp_dir.h"
#include "userbase/user_record.h"

namespace querytest {

using Bytes = std::vector<unsigned char>;

// A record of `length` bytes (at least the 240 of the layout are built, the
// rest cut off or left zero) with a name, a lastread number and whatever
// `fill` sets.
inline Bytes MakeRecord(std::string_view name, int lastread,
                        const std::function<void(UserRecord&)>& fill = {}, int length = 240) {
    UserRecord u{};
    SetField(u.name, name);
    u.lastread_number = static_cast<std::uint16_t>(lastread);
    u.length_code = LengthCodeFor(length);
    u.help_level = 6;
    u.protocol = 255;
    if (fill) fill(u);
    Bytes bytes(static_cast<std::size_t>(length), 0);
    std::memcpy(bytes.data(), &u, std::min<std::size_t>(sizeof u, bytes.size()));
    return bytes;
}

inline Bytes Join(const std::vector<Bytes>& records) {
    Bytes all;
    for (const Bytes& r : records) all.insert(all.end(), r.begin(), r.end());
    return all;
}

// A connection with `users` over a directory.
class Connection {
  public:
    explicit Connection(const std::string& directory, const std::string& config = {},
                        UserBaseOptions options = {}) {
        sqlite3_open(":memory:", &db_);
        EXPECT_EQ(RegisterUsersModule(db_, std::move(options)), SQLITE_OK);
        std::string sql = "CREATE VIRTUAL TABLE temp.users USING tarvo_users('" + directory + "'";
        if (!config.empty()) sql += ", '" + config + "'";
        created_ = Exec(sql + ")");
    }
    ~Connection() { sqlite3_close(db_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool created() const { return created_; }
    sqlite3* db() const { return db_; }
    UserBase& users() { return *FindUserBase(db_, "users"); }
    const std::string& error() const { return error_; }

    // Runs the statements; true when all ran, else the message in error().
    bool Exec(const std::string& sql) {
        char* message = nullptr;
        const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
        error_ = message ? message : "";
        sqlite3_free(message);
        return rc == SQLITE_OK;
    }
    // The rows of one query, each column as text ("NULL" for NULL), joined by '|'.
    std::vector<std::string> Rows(const std::string& sql) {
        std::vector<std::string> rows;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(db_) << " in " << sql;
            return rows;
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                if (i) row += '|';
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                row += t ? t : "NULL";
            }
            rows.push_back(row);
        }
        sqlite3_finalize(stmt);
        return rows;
    }
    std::string One(const std::string& sql) {
        const auto rows = Rows(sql);
        return rows.empty() ? "<no row>" : rows.front();
    }

  private:
    sqlite3* db_ = nullptr;
    bool created_ = false;
    std::string error_;
};

}  // namespace querytest
