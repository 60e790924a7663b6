// The preview count shown below the question of a global scan.
#include "editor/maintenance/scan_band.h"

#include "operations/scan_preview.h"

std::vector<std::string> ScanPreviewBand(EditorState& state, int mode, const CountText& text) {
    std::vector<ScanChange> changes;
    if (!PreviewScan(state.files, kUserSlot, state.config.record, mode, ScanToday(), changes))
        return {};
    return {CountLine(static_cast<int>(changes.size()), text)};
}
