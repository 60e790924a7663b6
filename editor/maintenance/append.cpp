// Append New Record: the lowest lastread number that no user holds, a default
// record built in a buffer of its own, appended at the end of the user file
// and put last in the index, whatever order is in force.
#include "editor/maintenance/append.h"

#include "editor/index/sort_engine.h"
#include "editor/shell/dialogs.h"

namespace {

constexpr console::Rect kQuestionBox{11, 22, 13, 55};

void ReleaseLastreadNumber(RecordFile& file, int number) {
    file.lastreadInUse[static_cast<std::size_t>(number) / 8] &=
        static_cast<std::uint8_t>(~(1u << (number % 8)));
}

}  // namespace

int AppendNewRecord(EditorState& state) {
    if (!AskYesNo(state, kAppendQuestion, kQuestionBox.top, kQuestionBox.left, kQuestionBox.bottom,
                  kQuestionBox.right))
        return 0;
    RecordFileTable& files = state.files;
    RecordFile& user = files.slot(kUserSlot);
    if (!user.IsOpen()) return 0;
    const int count = user.record_count;
    // The index has no entry for another record.
    if (count >= kMaxUserRecords) {
        ErrorBox(state, kUserFileFullText);
        return 0;
    }
    // The board added a user since the file was opened: an append at the
    // remembered count would overwrite that user.
    const off_t size = user.stream->Size();
    if (size < 0 || size / user.record_length > count) {
        ErrorBox(state, kUserFileGrewText);
        return 0;
    }
    if (!user.lastreadMapValid) LoadSortKeys(state, kUserSlot, kSortRequestLastreadMap);
    const int number = files.AllocLastreadNumber(kUserSlot);
    if (number < 0) return 0;

    RecordBuffer record(user.record_length);
    files.BuildDefaultRecord(kUserSlot, record);
    record.user().lastread_number = static_cast<std::uint16_t>(number);
    // The append writes through the index entry of the new position: it
    // must name the new record before the write, or another user would be
    // overwritten.
    std::int16_t& entry = user.index[static_cast<std::size_t>(count)];
    const std::int16_t old_entry = entry;
    entry = static_cast<std::int16_t>(count);
    if (!files.AppendRecord(kUserSlot, record)) {
        entry = old_entry;
        ReleaseLastreadNumber(user, number);
        ErrorBox(state, kAppendFailedText);
        return 0;
    }
    state.current_position = count;
    state.current_record = std::move(record);
    state.records_changed = true;
    Tone(state, kDoneToneHz, kDoneToneMs);
    state.main_loop_code = kLoopAppended;
    return 1;
}
