// The entry point of the loadable extension tarvo_sqlite.so: SQLite's shell
// (.load) and Python's load_extension call sqlite3_tarvosqlite_init, the
// name SQLite derives from the file name, or sqlite3_extension_init when
// asked for. It registers the users table module and its functions; a table
// that names no settings file finds the editor's as the editor does.
#ifdef TARVO_SQLITE_EXTENSION
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1
#endif

#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "operations/settings_location.h"
#include "query/previews.h"
#include "query/users_table.h"

namespace {

// The directory of this module's own file (ending in '/'), empty when unknown.
std::string ModuleDirectory() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&ModuleDirectory), &info) == 0 ||
        info.dli_fname == nullptr)
        return {};
    std::error_code ec;
    const std::filesystem::path file = std::filesystem::canonical(info.dli_fname, ec);
    if (ec || !file.has_parent_path()) return {};
    return file.parent_path().string() + "/";
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int sqlite3_tarvosqlite_init(
    sqlite3* db, char** error, const sqlite3_api_routines* api) {
#ifdef TARVO_SQLITE_EXTENSION
    SQLITE_EXTENSION_INIT2(api);
#else
    (void)api;
#endif
    UserBaseOptions options;
    options.editor_dir = EditorDirectoryFrom(ModuleDirectory());
    int rc = RegisterUsersModule(db, options);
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
