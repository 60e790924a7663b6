// The entry point of the loadable extension tarvo_sqlite.so: SQLite's shell
// (.load) and Python's load_extension call sqlite3_tarvosqlite_init, the
// name SQLite derives from the file name, or sqlite3_extension_init when
// asked for. It registers the users table module and its functions.
#ifdef TARVO_SQLITE_EXTENSION
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1
#endif

#include "query/previews.h"
#include "query/users_table.h"

extern "C" {

__attribute__((visibility("default"))) int sqlite3_tarvosqlite_init(
    sqlite3* db, char** error, const sqlite3_api_routines* api) {
#ifdef TARVO_SQLITE_EXTENSION
    SQLITE_EXTENSION_INIT2(api);
#else
    (void)api;
#endif
    int rc = RegisterUsersModule(db);
    if (rc == SQLITE_OK) rc = RegisterPreviewFunctions(db);
    if (rc != SQLITE_OK && error != nullptr)
        *error = sqlite3_mprintf("tarvo_sqlite: the users table could not be registered");
    return rc;
}

__attribute__((visibility("default"))) int sqlite3_extension_init(sqlite3* db, char** error,
                                                                  const sqlite3_api_routines* api) {
    return sqlite3_tarvosqlite_init(db, error, api);
}

}  // extern "C"
