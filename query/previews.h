// The previews of the editor's bulk operations as SQL table-valued functions
// over the user base of a users table: what Global Delete, Expiry, Keys and
// Credit/Debit with the configuration's settings, and the pack, would do,
// computed by the editor's own rule code and written nowhere.
//
//   global_delete_preview()   record, name, access_level, days, calls: the
//                             users the delete scan would mark; days since the
//                             last call as its test counts them.
//   global_expiry_preview()   record, name, field, old, new: one row per field
//   global_keys_preview()     the scan would change, under the users table's
//   global_credit_preview()   column name and in its form (keys as
//                             "1.3.....A...", dates as YYYY-MM-DD). A user the
//                             scan selects but whose values it leaves as they
//                             are shows no row.
//   pack_preview()            record, name, removed (0/1), new_record (the
//                             number after the pack, NULL when removed), every
//                             record in file order, as the batch run packs.
//   pack_files_preview()      path, file, change: every file that pack
//                             would write (the user file, its work file,
//                             USER.BAK, USER.PRG, custom files, the name
//                             index USER.IDX when the base keeps one,
//                             lastread files and their backups) and what it does to
//                             each; no row when it would remove nobody.
//
// Each function reads the user file and the settings of the users table
// named by its optional argument ('users' when absent), as the file holds
// it now: changes of the running statement not yet written are not seen.
#pragma once

#include "query/sqlite_api.h"

// Registers the six functions on the connection; SQLITE_OK or SQLite's code.
int RegisterPreviewFunctions(sqlite3* db);
