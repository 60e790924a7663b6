// The one include of SQLite for the query sources: the extension build calls
// SQLite through the routines the loading program hands it, every other build
// through the library linked in.
#pragma once

#ifdef TARVO_SQLITE_EXTENSION
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT3
#else
#include <sqlite3.h>
#endif
