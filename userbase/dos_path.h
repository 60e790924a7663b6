// Paths that the board writes into its own files (the message paths of
// AREA.DAT) made usable on this system. A board run under a DOS emulator
// names them as DOS paths, C:\MAX\MSG\GENERAL\, over a host directory tree
// whose names may differ in letter case.
#pragma once

#include <string>
#include <string_view>

// A path read from one of the board's files, ready to open. A path with a
// backslash or a leading drive letter is a DOS path: its backslashes become
// '/', a leading "X:" is replaced by the directory in the environment
// variable TARVO_DRIVE_X (the letter in upper case; the root directory when
// the variable is unset or empty), and every component after the drive is
// found ignoring case when its exact name is absent (a component that is not
// found ends the search and the rest is kept as written). Any other path is
// a path of this system and is returned as it is.
std::string MapBoardPath(std::string_view path);
