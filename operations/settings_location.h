// Where every program of the suite (the editor, tarvoq, the SQLite extension)
// finds the editor's settings file TARVO.CFG, and where a new one is written:
// one search order for all of them, so that they read the same settings.
#pragma once

#include <string>
#include <string_view>

struct SettingsLocation {
    std::string path;    // the file to read, and the one a save writes
    bool found = false;  // a file is there (path names it as it is on disk)
};

// The search order:
//   1. a file named on the command line, taken whole, found or not;
//   2. TARVO.CFG in the user's settings directory (UserConfigDirectory);
//   3. TARVO.CFG in the editor's directory (editor_dir, ending in '/');
// each found ignoring case when the exact name is absent. With none found,
// a new file goes to the editor's directory when the user may write there,
// else to the user's settings directory (the editor's directory again when
// no home directory is known).
SettingsLocation LocateSettings(std::string_view named, std::string_view editor_dir);

// The directory of the editor program seen from the directory of another
// program of the suite or of the extension (ending in '/'): the same
// directory in an installed or unpacked copy, the editor's directory of the
// build tree, or the installed bin/ seen from lib/tarvo/. program_dir itself
// when no editor is found in any of them.
std::string EditorDirectoryFrom(std::string_view program_dir);
