// The pack of the user file. The old file stays whole until the new one has
// been written completely and flushed to disk; one rename then puts the new
// file in its place, so the user file is never missing or half written. Only
// after that are custom files moved or deleted and lastread entries cleared.
// USER.BAK and the backups of the lastread files are taken once nothing can
// refuse the pack any more. A pack that would remove nobody and keep the
// order writes nothing. The pack holds the base's run lock; a stop signal
// before the rename abandons it with its work files removed, one after it
// waits until the pack is complete.
#include "editor/maintenance/pack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

#include "editor/index/sort_engine.h"
#include "editor/maintenance/counts.h"
#include "editor/maintenance/global_scan.h"
#include "editor/maintenance/user_backup.h"
#include "editor/shell/dialogs.h"
#include "editor/shell/exits.h"
#include "editor/shell/progress.h"
#include "operations/pack_custom_files.h"
#include "operations/pack_plan.h"
#include "operations/run_guard.h"
#include "userbase/lastread.h"
#include "userbase/name_index.h"
#include "userbase/online.h"
#include "userbase/shared_file.h"

namespace {

// The alert windows of the pack.
constexpr console::Rect kQuestionBox{11, 22, 13, 55};
constexpr console::Rect kNoMemoryBox{11, 22, 13, 56};
constexpr long kAlertWaitTicks = 17;

const ProgressLayout kPackProgress{
    {11, 27, 13, 53}, "Writing Record    00001", "  Pack Scan - Writing Record     1"};
constexpr std::string_view kAdjustingCustomFiles = "Adjusting Custom Files ";
constexpr std::string_view kAdjustingLastread = "Adjusting L.R. Pointers";
constexpr console::Attr kStageAttr = 0x4F;

// Notes left for a batch file's log when the pack stops.
constexpr std::string_view kNoMemoryNote = "not enough memory; the user file was not packed";
constexpr std::string_view kPurgeFileNote = "USER.PRG cannot be used; the user file was not packed";
constexpr std::string_view kPackFailedNote = "the pack failed; the user file is unchanged";

// After "Stopped by SIGTERM", when a signal stops the pack before its rename;
// the refusal of a base that another run holds names the step.
constexpr std::string_view kStopNotStarted = ": pack not started, nothing written";
constexpr std::string_view kStopAbandoned =
    ": pack abandoned, work files removed, user file unchanged";
constexpr std::string_view kPackStep = "pack";

// The facts below the question.
constexpr CountText kUsersRemoved{"user removed", "users removed"};
constexpr std::string_view kKept = " kept, ";
constexpr std::string_view kAlsoUnder = "lastread files also under ";
constexpr std::string_view kNoAreaFile = "no AREA.DAT: no lastread entries cleared";

constexpr std::size_t kWriteChunk = std::size_t{1} << 16;

namespace fs = std::filesystem;

class Pack {
  public:
    explicit Pack(EditorState& state)
        : state_(state),
          files_(state.files),
          user_(state.files.slot(kUserSlot)),
          batch_(state.options.batch_mode != 0),
          length_(user_.record_length),
          progress_(state) {}
    Pack(const Pack&) = delete;
    Pack& operator=(const Pack&) = delete;

    // Reads the file and plans the pack without writing: 0 when memory runs
    // out. Whole() says whether the plan covers the whole file (the pack can
    // copy it), Counts() what the pack would do.
    int Plan();
    bool Whole() const { return planned_whole_; }
    int Run();
    PackCounts Counts() const;

  private:
    int Allocate();
    bool NothingToDo() const;
    std::string OutsideDirectory() const;
    int BackUpLastreadFiles();
    int PreparePurgeFile();
    void RestorePurgeFile();
    int CreateNewFile();
    int Copy();
    int Retain(const PackStep& step, const unsigned char* record);
    int Remove(int physical, const unsigned char* record);
    int FinishNewFile();
    int Replace();
    void ReadNameIndexToMove();
    void AfterReplace();
    int Stop(std::string_view note);  // refusal before anything was changed
    void Discard();                   // removes the work files, puts USER.PRG back
    int Abandon();                    // undoes what the pack did so far
    int AbandonStopped();             // the same for a stop signal, said as one

    EditorState& state_;
    RecordFileTable& files_;
    RecordFile& user_;
    const bool batch_;
    const int length_;
    std::string user_path_;  // the user file as it is named on disk
    std::string temp_path_;
    int count_ = 0;     // records that the pack copies
    int readable_ = 0;  // whole records read from the file
    std::vector<unsigned char> records_;
    std::vector<unsigned char> tail_;  // bytes past the last whole record, carried to the end
    std::vector<std::uint16_t> removed_;
    std::vector<PackStep> plan_;
    bool planned_whole_ = false;
    int planned_removed_ = 0;
    // The lastread numbers the removed users leave free and the files whose
    // entries of them are cleared (none when no number is left to clear).
    std::vector<std::uint16_t> cleared_;
    std::vector<LastreadFile> lastread_files_;
    bool area_file_found_ = false;
    CustomFileTable custom_;
    bool custom_renum_ = false;
    bool pack_save_ = false;
    // USER.PRG as this pack found it, to be put back when the pack is abandoned.
    bool purge_open_ = false;
    bool purge_created_ = false;
    off_t purge_whole_ = 0;
    std::vector<unsigned char> purge_tail_;
    UniqueFd temp_;
    std::vector<unsigned char> out_;
    // The board's name index: the old entries move with their records when
    // the old index is trusted (one entry per record), else each retained
    // record's entry is made by the board's rule.
    bool name_index_ = false;
    std::string index_path_;
    std::vector<NameIndexEntry> old_entries_;
    std::vector<NameIndexEntry> new_entries_;
    int retained_ = 0;
    ProgressWindow progress_;
    // The base's run lock, from before the records are read to the end of
    // the pack; let go before a stop ends the editor, so that no lock file
    // is left behind.
    RunLock lock_;
};

std::uint16_t LastreadNumberOf(const unsigned char* record) {
    std::uint16_t number = 0;
    std::memcpy(&number, record + offsetof(UserRecord, lastread_number), sizeof number);
    return number;
}

int Pack::Plan() {
    user_path_ = ResolveExistingPath(user_.Path());
    temp_path_ = files_.slot(kTempSlot).Path();
    custom_renum_ = state_.config.record.custom_renum != 0;
    pack_save_ = state_.config.record.pack_save != 0;
    if (!Allocate()) return 0;
    std::vector<int> order;
    try {
        order.resize(static_cast<std::size_t>(count_));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // Records beyond the remembered count are not in the index.
    for (int p = 0; p < count_; ++p)
        order[static_cast<std::size_t>(p)] = p < user_.record_count ? user_.Physical(p) : p;
    planned_whole_ = PlanPack(std::span(records_.data(), static_cast<std::size_t>(readable_) *
                                                             static_cast<std::size_t>(length_)),
                              length_, order, plan_) != 0;
    PlanRemovals removals = RemovalsOf(records_, length_, plan_);
    planned_removed_ = removals.removed;
    cleared_ = std::move(removals.cleared);
    area_file_found_ = ListLastreadFiles(user_, lastread_files_) != 0;
    if (cleared_.empty()) lastread_files_.clear();
    return 1;
}

// Nobody removed and every record keeping its number: the packed file would
// be the file as it is.
bool Pack::NothingToDo() const {
    return planned_whole_ && PlanKeepsAll(plan_, count_);
}

// The directory of the first lastread file written that lies outside the
// user file's directory tree: a pack on a copy of a base whose AREA.DAT names
// the original's areas writes there.
std::string Pack::OutsideDirectory() const {
    std::error_code ec;
    const fs::path home = fs::weakly_canonical(fs::absolute(user_.directory, ec), ec);
    for (const LastreadFile& f : lastread_files_) {
        const fs::path dir = fs::weakly_canonical(fs::absolute(f.path, ec), ec).parent_path();
        const auto [h, d] = std::mismatch(home.begin(), home.end(), dir.begin(), dir.end());
        // The user directory ends in '/', giving an empty last component.
        if (h != home.end() && !(h->empty() && std::next(h) == home.end())) return dir.string();
    }
    return {};
}

PackCounts Pack::Counts() const {
    PackCounts c;
    c.removed = planned_removed_;
    c.kept = static_cast<int>(plan_.size()) - planned_removed_;
    c.lastread_files = static_cast<int>(lastread_files_.size());
    c.area_file_found = area_file_found_;
    c.outside_directory = OutsideDirectory();
    c.rewritten = !NothingToDo();
    return c;
}

// Backups of the lastread files whose entries the pack clears, beside them.
int Pack::BackUpLastreadFiles() {
    for (const LastreadFile& f : lastread_files_) {
        const std::string backup = LastreadBackupPath(f.path);
        if (!WriteFileBackup(state_, f.path, backup)) {
            RestorePurgeFile();
            return RefuseWithoutBackup(state_, backup);
        }
    }
    return 1;
}

int Pack::Run() {
    if (!TakeEditorRunLock(state_, lock_, kPackStep)) return 0;
    if (!Plan()) {
        MessageBox(state_, kNoMemoryText, kNoMemoryBox.top, kNoMemoryBox.left, kNoMemoryBox.bottom,
                   kNoMemoryBox.right);
        WaitForKey(state_, kAlertWaitTicks);
        state_.con.CloseWindow();
        if (batch_) state_.exit_notes.emplace_back(kNoMemoryNote);
        return 0;
    }
    if (StopRequested()) {
        lock_.Release();
        SayEditorStopped(state_, StopSignal(), kStopNotStarted);
        return 0;
    }
    if (NothingToDo()) return 1;
    if (pack_save_ && !PreparePurgeFile()) {
        if (!batch_) ErrorBox(state_, kPurgeFileUnusableText);
        return Stop(kPurgeFileNote);
    }
    // Nothing refuses the pack from here on: the copy is taken right before
    // the first byte is written.
    if (!WriteUserBackup(state_)) {
        RestorePurgeFile();
        return RefuseWithoutBackup(state_);
    }
    if (!BackUpLastreadFiles()) return 0;
    // The backups stay: they are whole copies of the files as they are.
    if (StopRequested()) return AbandonStopped();
    if (!CreateNewFile()) return Abandon();
    if (!progress_.Open(kPackProgress)) {
        Abandon();
        FatalExit(state_, 1);
    }
    if (!Copy() || !FinishNewFile()) return StopRequested() ? AbandonStopped() : Abandon();
    // The last moment to stop: from the rename on, the pack runs to its end
    // (the new index, the custom files, the lastread entries), and the
    // signal is said after it.
    if (StopRequested()) return AbandonStopped();
    if (!Replace()) return Abandon();
    AfterReplace();
    return 1;
}

// The records of the file, the removed-pointer list and the custom-file
// table. The records to copy are those of the index and any the board has
// added since the file was opened (they stand last, in file order).
int Pack::Allocate() {
    const off_t size = user_.stream->Size();
    if (size < 0) return 0;
    const int on_disk = static_cast<int>(std::min<off_t>(size / length_, kMaxUserRecords));
    count_ = std::max(user_.record_count, on_disk);
    try {
        records_.resize(static_cast<std::size_t>(on_disk) * static_cast<std::size_t>(length_));
        removed_.reserve(static_cast<std::size_t>(count_));
        out_.reserve(kWriteChunk);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    readable_ = static_cast<int>(ReadAt(user_.stream->fd(), records_.data(), records_.size(), 0) /
                                 static_cast<std::size_t>(length_));
    // A partial record at the end (a truncated file, or one the board is
    // still writing) is not the pack's to judge: its bytes end the new file.
    if (on_disk < kMaxUserRecords && size > static_cast<off_t>(records_.size())) {
        try {
            tail_.resize(static_cast<std::size_t>(size) - records_.size());
        } catch (const std::bad_alloc&) {
            return 0;
        }
        if (ReadAt(user_.stream->fd(), tail_.data(), tail_.size(),
                   static_cast<off_t>(records_.size())) != tail_.size())
            return 0;
    }
    ReadNameIndexToMove();
    if (!custom_renum_) return 1;
    return FindCustomFiles(user_.directory, fs::path(user_path_).filename().string(), count_,
                           custom_);
}

void Pack::ReadNameIndexToMove() {
    name_index_ = BaseHasNameIndex(user_path_, length_);
    if (!name_index_) return;
    index_path_ = NameIndexPath(user_path_);
    if (!ReadNameIndex(index_path_, old_entries_) ||
        old_entries_.size() != static_cast<std::size_t>(readable_))
        old_entries_.clear();
    new_entries_.reserve(static_cast<std::size_t>(readable_));
}

// Opens USER.PRG, or creates it when there is none (in any case of its
// name). An existing one that cannot be opened, or whose records have
// another length than the user file's, is not used.
int Pack::PreparePurgeFile() {
    RecordFile& purge = files_.slot(kPurgeSlot);
    std::error_code ec;
    if (!fs::exists(ResolveExistingPath(purge.Path()), ec)) {
        if (!files_.CreateRecordFile(kPurgeSlot, 1, length_)) return 0;
        purge_open_ = purge_created_ = true;
        return 1;
    }
    if (!files_.OpenRecordFile(kPurgeSlot, 2, 1) || !files_.ReadHeader(kPurgeSlot)) {
        files_.CloseRecordFile(kPurgeSlot);
        return 0;
    }
    if (purge.record_count == 0) {
        purge.record_length = length_;
    } else if (purge.record_length != length_) {
        files_.CloseRecordFile(kPurgeSlot);
        return 0;
    }
    // Bytes after the last whole record are overwritten by the first append:
    // kept to be put back.
    const off_t size = purge.stream->Size();
    purge_whole_ = static_cast<off_t>(purge.record_count) * purge.record_length;
    if (size > purge_whole_) {
        purge_tail_.resize(static_cast<std::size_t>(size - purge_whole_));
        if (::pread(purge.stream->fd(), purge_tail_.data(), purge_tail_.size(), purge_whole_) !=
            static_cast<ssize_t>(purge_tail_.size())) {
            files_.CloseRecordFile(kPurgeSlot);
            return 0;
        }
    }
    purge_open_ = true;
    return 1;
}

void Pack::RestorePurgeFile() {
    if (!purge_open_) return;
    if (!purge_created_) {
        const int fd = files_.slot(kPurgeSlot).stream->fd();
        if (::ftruncate(fd, purge_whole_) == 0 && !purge_tail_.empty())
            ::pwrite(fd, purge_tail_.data(), purge_tail_.size(), purge_whole_);
    }
    files_.CloseRecordFile(kPurgeSlot);
    if (purge_created_) files_.DeleteRecordFile(kPurgeSlot);
    purge_open_ = false;
}

// USER.$$$, with the user file's permissions so that the board keeps its
// access once it has replaced the user file.
int Pack::CreateNewFile() {
    temp_ = UniqueFd(::open(temp_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!temp_) return 0;
    TakeOverAccess(temp_.get(), user_path_);
    return 1;
}

// Copies by the pack's plan (operations/pack_plan.h); an index entry outside
// the records read ends the copy.
int Pack::Copy() {
    unsigned shown = 0;
    for (const PackStep& step : plan_) {
        if (StopRequested()) return 0;
        progress_.Count(++shown);
        const unsigned char* record = records_.data() + static_cast<std::size_t>(step.physical) *
                                                            static_cast<std::size_t>(length_);
        if (!(step.new_record != PackStep::kRemoved ? Retain(step, record)
                                                    : Remove(step.physical, record)))
            return 0;
    }
    return planned_whole_ ? 1 : 0;
}

int Pack::Retain(const PackStep& step, const unsigned char* record) {
    if (out_.size() + static_cast<std::size_t>(length_) > kWriteChunk) {
        if (!WriteAll(temp_.get(), out_.data(), out_.size())) return 0;
        out_.clear();
    }
    out_.insert(out_.end(), record, record + length_);
    if (name_index_)
        new_entries_.push_back(
            old_entries_.empty()
                ? NameIndexEntryOf(std::span(record, static_cast<std::size_t>(length_)))
                : old_entries_[static_cast<std::size_t>(step.physical)]);
    if (custom_.Has(step.physical))
        custom_.new_number[static_cast<std::size_t>(step.physical)] = step.new_record;
    ++retained_;
    return 1;
}

int Pack::Remove(int physical, const unsigned char* record) {
    removed_.push_back(LastreadNumberOf(record));
    // The sysop asked for removed users to be kept: one that cannot be
    // saved stops the pack.
    if (pack_save_ && !files_.AppendRecord(kPurgeSlot, std::span(record, length_))) return 0;
    if (custom_.Has(physical))
        custom_.new_number[static_cast<std::size_t>(physical)] = CustomFileTable::kRemoved;
    return 1;
}

// Everything of the new file and of USER.PRG on disk before the replace.
int Pack::FinishNewFile() {
    if (!WriteAll(temp_.get(), out_.data(), out_.size())) return 0;
    out_.clear();
    if (!tail_.empty() && !WriteAll(temp_.get(), tail_.data(), tail_.size())) return 0;
    if (::fsync(temp_.get()) != 0) return 0;
    if (::close(temp_.release()) != 0) return 0;
    if (!pack_save_) return 1;
    return files_.FlushRecordFile(kPurgeSlot) && ::fsync(files_.slot(kPurgeSlot).stream->fd()) == 0;
}

// The old name index goes before the user file changes and the new one,
// written whole, follows the new file: the board rebuilds a missing index,
// but one of the old order with the new count would hide users from it.
int Pack::Replace() {
    if (name_index_ && !RemoveNameIndex(index_path_)) return 0;
    if (std::rename(temp_path_.c_str(), user_path_.c_str()) != 0) {
        if (name_index_ && !old_entries_.empty())
            WriteNameIndexFile(index_path_, old_entries_, user_path_);
        return 0;
    }
    SyncDirectoryOf(user_path_);
    if (name_index_) WriteNameIndexFile(index_path_, new_entries_, user_path_);
    return 1;
}

void Pack::AfterReplace() {
    const int buffering = user_.buffering;
    files_.CloseRecordFile(kUserSlot);
    // The file on disk is complete; without it open every later save would be lost.
    if (!files_.OpenRecordFile(kUserSlot, 2, buffering) || !files_.ReadHeader(kUserSlot)) {
        if (pack_save_) files_.CloseRecordFile(kPurgeSlot);
        FatalExit(state_, 1);
    }
    ResetIndexToIdentity(user_);
    if (state_.discard_statistics) state_.discard_statistics(state_);
    state_.current_position = 0;
    state_.records_changed = true;
    state_.upgrade_undo.Clear();  // the records have new numbers

    if (custom_renum_ && custom_.found > 0 && custom_.AnyChange()) {
        progress_.Print(1, kStageAttr, kAdjustingCustomFiles);
        RenumberCustomFiles(user_.directory, fs::path(user_path_).filename().string(), custom_);
    }
    if (pack_save_) {
        files_.CloseRecordFile(kPurgeSlot);
        if (removed_.empty() && purge_created_) files_.DeleteRecordFile(kPurgeSlot);
    }
    if (!removed_.empty()) {
        progress_.Print(1, kStageAttr, kAdjustingLastread);
        if (!cleared_.empty()) ClearLastreadEntries(lastread_files_, cleared_);
    }
    if (!batch_) Tone(state_, kDoneToneHz, kDoneToneMs);
    progress_.Close();
    state_.main_loop_code = kLoopPacked;
}

int Pack::Stop(std::string_view note) {
    lock_.Release();
    if (!batch_) return 0;
    state_.exit_notes.emplace_back(note);
    FatalExit(state_, 1);
}

void Pack::Discard() {
    if (temp_) temp_.reset();
    std::remove(temp_path_.c_str());
    RestorePurgeFile();
    progress_.Close();
}

int Pack::Abandon() {
    Discard();
    if (!batch_) ErrorBox(state_, kPackFailedText);
    return Stop(kPackFailedNote);
}

int Pack::AbandonStopped() {
    Discard();
    lock_.Release();
    SayEditorStopped(state_, StopSignal(), kStopAbandoned);
    return 0;
}

}  // namespace

std::vector<std::string> PackFactLines(const PackCounts& counts) {
    std::vector<std::string> lines{CountLine(counts.removed, kUsersRemoved) + ", " +
                                   std::to_string(counts.kept) + std::string(kKept) +
                                   CountLine(counts.lastread_files, kLastreadFiles)};
    if (counts.removed > 0 && !counts.area_file_found)
        lines.emplace_back(kNoAreaFile);
    else if (!counts.outside_directory.empty())
        lines.push_back(std::string(kAlsoUnder) + counts.outside_directory);
    return lines;
}

int PackUserFile(EditorState& state, PackCounts* counts) {
    RecordFile& user = state.files.slot(kUserSlot);
    if (!user.IsOpen() || user.record_length <= 0) return 0;
    const bool batch = state.options.batch_mode != 0;
    if (BoardTaskActive(user.directory)) {
        const console::Rect& box = kQuestionBox;
        MessageBox(state, kTaskActiveText, box.top, box.left, box.bottom, box.right);
        Tone(state, kErrorToneHz, kErrorToneMs);
        WaitForKey(state, kAlertWaitTicks);
        state.con.CloseWindow();
        if (batch) state.exit_notes.emplace_back(kTaskActiveNote);
        return 0;
    }
    if (!batch) {
        // What the pack will do, from the file as it is now; the pack itself
        // reads it again once the question is answered.
        Pack preview(state);
        std::vector<std::string> facts;
        // With nobody to remove and the order kept the question is still
        // asked (its band says so), and Yes then writes nothing.
        if (preview.Plan() && preview.Whole()) facts = PackFactLines(preview.Counts());
        if (!AskYesNoWithBand(state, kRewriteQuestion, kQuestionBox, facts)) return 0;
    }
    // From here a stop signal is the pack's to judge (see Pack::Run); the
    // caller says one that came after the rename.
    const StopSignals signals;
    Pack pack(state);
    const int packed = pack.Run();
    if (packed && counts != nullptr) *counts = pack.Counts();
    return packed;
}
