// The console kit's names for the code page 437 glyph table, which lives with
// the board's file formats (userbase/cp437.h) so that programs without a
// screen convert the records' texts by the same table.
#pragma once

#include "userbase/cp437.h"

namespace console {

using cp437::AppendUtf8;
using cp437::Cp437ToUnicode;
using cp437::Cp437ToUtf8;
using cp437::UnicodeToCp437;
using cp437::Utf8ToCp437;

}  // namespace console
