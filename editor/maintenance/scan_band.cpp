// The preview count shown below the question of a global scan.
#include "editor/maintenance/scan_band.h"

#include "operations/scan_preview.h"

// Gives -1 when the preview fails, so that a failure is not mistaken for a scan that would change
// nothing, which gives 0.
int ScanPreviewCount(EditorState& state, int mode) {
    std::vector<ScanChange> changes;
    if (!PreviewScan(state.files, kUserSlot, state.config.record, mode, ScanToday(), changes,
                     &state.access_classes))
        return -1;
    return static_cast<int>(changes.size());
}

std::vector<std::string> ScanPreviewBand(EditorState& state, int mode, const CountText& text) {
    const int count = ScanPreviewCount(state, mode);
    // A failed preview leaves the question without a band; a count of 0 still gets its line.
    if (count < 0) return {};
    return {CountLine(count, text)};
}
