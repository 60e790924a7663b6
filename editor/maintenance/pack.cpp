// The pack of the user file. The old file stays whole until the new one has
// been written completely and flushed to disk; one rename then puts the new
// file in its place, so the user file is never missing or half written. Only
// after that are custom files moved or deleted and lastread entries cleared.
// USER.BAK is taken once nothing can refuse the pack any more.
#include "editor/maintenance/pack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bitset>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

#include "editor/index/sort_engine.h"
#include "editor/maintenance/pack_custom_files.h"
#include "editor/maintenance/user_backup.h"
#include "editor/shell/dialogs.h"
#include "editor/shell/exits.h"
#include "editor/shell/progress.h"
#include "operations/pack_plan.h"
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

constexpr std::size_t kWriteChunk = std::size_t{1} << 16;
constexpr int kLastreadNumbers = 1 << 16;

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

    int Run();
    PackCounts Counts() const { return {static_cast<int>(removed_.size()), retained_}; }

  private:
    int Allocate();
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
    int Abandon();                    // undoes what the pack did so far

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
    std::bitset<kLastreadNumbers> retained_numbers_;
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
};

int Pack::Run() {
    user_path_ = ResolveExistingPath(user_.Path());
    temp_path_ = files_.slot(kTempSlot).Path();
    custom_renum_ = state_.config.record.custom_renum != 0;
    pack_save_ = state_.config.record.pack_save != 0;
    if (!Allocate()) {
        MessageBox(state_, kNoMemoryText, kNoMemoryBox.top, kNoMemoryBox.left, kNoMemoryBox.bottom,
                   kNoMemoryBox.right);
        WaitForKey(state_, kAlertWaitTicks);
        state_.con.CloseWindow();
        if (batch_) state_.exit_notes.emplace_back(kNoMemoryNote);
        return 0;
    }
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
    if (!CreateNewFile()) return Abandon();
    if (!progress_.Open(kPackProgress)) {
        Abandon();
        FatalExit(state_, 1);
    }
    if (!Copy() || !FinishNewFile() || !Replace()) return Abandon();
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
    std::vector<int> order;
    std::vector<PackStep> plan;
    try {
        order.resize(static_cast<std::size_t>(count_));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // Records beyond the remembered count are not in the index.
    for (int p = 0; p < count_; ++p)
        order[static_cast<std::size_t>(p)] = p < user_.record_count ? user_.Physical(p) : p;
    const int whole = PlanPack(std::span(records_.data(), static_cast<std::size_t>(readable_) *
                                                              static_cast<std::size_t>(length_)),
                               length_, order, plan);
    unsigned shown = 0;
    for (const PackStep& step : plan) {
        progress_.Count(++shown);
        const unsigned char* record = records_.data() + static_cast<std::size_t>(step.physical) *
                                                            static_cast<std::size_t>(length_);
        if (!(step.new_record != PackStep::kRemoved ? Retain(step, record)
                                                    : Remove(step.physical, record)))
            return 0;
    }
    return whole;
}

std::uint16_t LastreadNumberOf(const unsigned char* record) {
    std::uint16_t number = 0;
    std::memcpy(&number, record + offsetof(UserRecord, lastread_number), sizeof number);
    return number;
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
    retained_numbers_.set(LastreadNumberOf(record));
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
        // A number that a retained user also holds (a damaged base) stays:
        // that user keeps the reading positions.
        std::vector<std::uint16_t> cleared;
        for (const std::uint16_t n : removed_)
            if (!retained_numbers_.test(n)) cleared.push_back(n);
        if (!cleared.empty()) ClearLastreadEntries(user_, cleared);
    }
    if (!batch_) Tone(state_, kDoneToneHz, kDoneToneMs);
    progress_.Close();
    state_.main_loop_code = kLoopPacked;
}

int Pack::Stop(std::string_view note) {
    if (!batch_) return 0;
    state_.exit_notes.emplace_back(note);
    FatalExit(state_, 1);
}

int Pack::Abandon() {
    if (temp_) temp_.reset();
    std::remove(temp_path_.c_str());
    RestorePurgeFile();
    progress_.Close();
    if (!batch_) ErrorBox(state_, kPackFailedText);
    return Stop(kPackFailedNote);
}

}  // namespace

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
    if (!batch && !AskYesNo(state, kRewriteQuestion, kQuestionBox.top, kQuestionBox.left,
                            kQuestionBox.bottom, kQuestionBox.right))
        return 0;
    Pack pack(state);
    const int packed = pack.Run();
    if (packed && counts != nullptr) *counts = pack.Counts();
    return packed;
}
