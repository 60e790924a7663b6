// Plugs the pack and the append into the main menu and the batch run, and
// says what the pack did (and a stop signal that came while it finished).
#include "editor/maintenance/pack_and_append.h"

#include <string>

#include "editor/maintenance/append.h"
#include "editor/maintenance/counts.h"
#include "editor/maintenance/global_scan.h"
#include "editor/maintenance/pack.h"

namespace {

constexpr CountText kRecords{"record", "records"};
constexpr std::string_view kNothingToPack = "Nothing to pack - user file unchanged";
constexpr std::string_view kNotRewritten = ": nothing to pack, user file not rewritten";
// After "Stopped by SIGTERM", when the signal came once the pack had renamed
// its new file into place (the pack is then finished first).
constexpr std::string_view kStopFinished = ": pack finished first";

// A stop signal that came during a pack that ran to its end.
void SayStoppedAfterPack(EditorState& state) {
    if (StopRequested()) SayEditorStopped(state, StopSignal(), kStopFinished);
}

// The pack from the menu: the count of removed and kept records after it,
// or that there was nothing to do.
void PackFromMenu(EditorState& state) {
    PackCounts counts;
    if (!PackUserFile(state, &counts)) return;
    SayStoppedAfterPack(state);
    if (!counts.rewritten) {
        ShowCount(state, kNothingToPack);
        return;
    }
    ShowCount(state, CountLine(counts.removed, kRecords) + " removed, " +
                         std::to_string(counts.kept) + " kept");
}

// The pack of the batch run: the same counts in the summary line, the
// lastread files it cleared entries in when it removed anyone, and what the question's band would
// add (no AREA.DAT, lastread files outside the user directory).
void PackInBatch(EditorState& state) {
    PackCounts counts;
    if (!PackUserFile(state, &counts)) return;
    std::string line = "pack removed " + CountLine(counts.removed, kRecords) + ", kept " +
                       std::to_string(counts.kept);
    if (!counts.rewritten) {
        state.batch_summary.push_back(line.append(kNotRewritten));
    } else {
        if (counts.removed > 0) line += ", " + CountLine(counts.lastread_files, kLastreadFiles);
        state.batch_summary.push_back(line);
        const std::vector<std::string> facts = PackFactLines(counts);
        state.batch_summary.insert(state.batch_summary.end(), facts.begin() + 1, facts.end());
    }
    SayStoppedAfterPack(state);
}

}  // namespace

void InstallPackAndAppend(EditorState& state) {
    state.menu_actions.append_new_record = [](EditorState& s) { AppendNewRecord(s); };
    state.menu_actions.pack_user_file = PackFromMenu;
    state.batch.pack_user_file = PackInBatch;
}
