// The line below a scan's question: how many users the run will change, from
// the preview of the scan on the file as it is when the question is asked.
#pragma once

#include <string>
#include <vector>

#include "editor/maintenance/counts.h"
#include "editor/shell/editor_state.h"

// The number of records the mode's rule would change now, or -1 when the
// preview cannot read the whole file.
int ScanPreviewCount(EditorState& state, int mode);

// "27 users will be marked": the count of records the mode's rule would
// change now (operations/scan_preview.h) and `text`. Empty (the question
// alone) when the preview cannot read the whole file.
std::vector<std::string> ScanPreviewBand(EditorState& state, int mode, const CountText& text);
