// The SQL functions over the 32-character key strings of the users table:
// has_key(keys, 'A') is 1 when the key is set, with_key and without_key give
// the string with the key set or cleared. A NULL key string gives NULL.
#include <cstdint>
#include <string>
#include <string_view>

#include "operations/user_columns.h"
#include "query/users_table.h"

namespace {

// Gives SQL one callback for testing, setting and clearing a key, registered under three names.
// The action travels as the function's user data: registration packs the enum value into the
// pointer and the callback unpacks it. The key string is parsed into a 32-bit mask, the one bit is
// tested or changed, and a changed mask is turned back into text.
enum class KeyAction { kTest, kSet, kClear };

void KeyFunctionOf(sqlite3_context* context, sqlite3_value** argv) {
    const auto action =
        static_cast<KeyAction>(reinterpret_cast<std::intptr_t>(sqlite3_user_data(context)));
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* keys_text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const auto* key_text = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    std::uint32_t keys = 0;
    if (keys_text == nullptr || !ParseKeysText(keys_text, keys)) {
        sqlite3_result_error(context, "not a key string of 32 characters (key name or '.')", -1);
        return;
    }
    // A NULL key becomes empty text, which fails the length test below and ends in the error,
    // unlike a NULL key string, which gives NULL.
    const std::string_view key = key_text ? key_text : "";
    const int bit = key.size() == 1 ? KeyBit(key[0]) : -1;
    if (bit < 0) {
        sqlite3_result_error(context, "not a key: one of 12345678ABCDEFGHIJKLMNOPQRSTUVWX", -1);
        return;
    }
    // Bit 3, for example, gives mask 8: setting ORs it in, and clearing ANDs with its complement,
    // so the other 31 keys stay as they were.
    const std::uint32_t mask = 1u << bit;
    if (action == KeyAction::kTest) {
        sqlite3_result_int(context, (keys & mask) != 0 ? 1 : 0);
        return;
    }
    const std::string text = KeysText(action == KeyAction::kSet ? keys | mask : keys & ~mask);
    // SQLITE_TRANSIENT makes SQLite copy the text before this call returns, which is needed
    // because the string is local.
    sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// No exception leaves a function SQLite calls.
void KeyFunction(sqlite3_context* context, int, sqlite3_value** argv) noexcept {
    try {
        KeyFunctionOf(context, argv);
    } catch (...) {
        sqlite3_result_error_nomem(context);
    }
}

}  // namespace

int RegisterKeyFunctions(sqlite3* db) {
    struct Function {
        const char* name;
        KeyAction action;
    };
    constexpr Function kFunctions[] = {{"has_key", KeyAction::kTest},
                                       {"with_key", KeyAction::kSet},
                                       {"without_key", KeyAction::kClear}};
    for (const Function& f : kFunctions) {
        // The fixed count of 2 arguments lets the callback read argv[0] and argv[1] without
        // checking how many it got.
        const int rc = sqlite3_create_function(
            db, f.name, 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
            reinterpret_cast<void*>(static_cast<std::intptr_t>(f.action)), KeyFunction, nullptr,
            nullptr);
        if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}
