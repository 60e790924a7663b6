// Where the suite keeps a file that belongs "beside the program" (the editor's
// TARVO.CFG, Dunrel's default report) once the programs are installed in a
// directory that their user cannot write, such as /usr/bin.
#pragma once

#include <string>
#include <string_view>

// The file `name` in `program_dir` (which ends in '/', or is empty for the
// current directory) when a file of that name is already there (found
// ignoring case, and then named as it is on disk) or when that directory is
// writable by the user; otherwise `name` in `fallback_dir` (ending in '/', or
// empty for the current directory).
std::string FileBesideProgram(std::string_view program_dir, std::string_view name,
                              std::string_view fallback_dir);

// The user's own settings directory of the suite, ending in '/':
// $XDG_CONFIG_HOME/tarvo/ when that variable holds an absolute path, else
// $HOME/.config/tarvo/ (the home directory of the password database when HOME
// is unset). Empty when no home directory is known.
std::string UserConfigDirectory();

// The directory of the running program file (/proc/self/exe), ending in '/';
// empty when unknown.
std::string ProgramDirectory();
