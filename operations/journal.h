// The journal of applied changes: one file of JSON lines per run in the user
// directory's TARVO.JNL/, written and flushed to disk before the records it
// describes, holding every changed field's bytes before and after; reading
// it back, the list of runs, and the plan that puts a journaled record back.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The journal directory, beside USER.BBS.
inline constexpr std::string_view kJournalDirName = "TARVO.JNL";
inline constexpr std::string_view kJournalSuffix = ".jsonl";
// The field name of the user's description in USER.EXT.
inline constexpr std::string_view kDescriptionField = "description";
// The field name of the bytes past the 240-byte layout of a longer record.
inline constexpr std::string_view kExtraBytesField = "extra";

// One changed field: a field of the record layout (kUserFields) with its raw
// bytes, or the description (CP437 bytes as stored; no value for none).
struct JournalField {
    std::string field;
    std::optional<std::string> before;
    std::optional<std::string> after;
};

// One changed record: its physical number, the name (UTF-8) and lastread
// number it had before the change (an added user: the ones it was given),
// and the fields that changed (an added user: none).
struct JournalRecord {
    int record = -1;
    std::string name;
    std::uint16_t lastread_number = 0;
    std::vector<JournalField> fields;
    bool inserted = false;  // a user the run appended
    // Journaled again at the write, with the bytes the write replaced: the
    // record's earlier lines (written ahead of the run) no longer count.
    bool replaces = false;
};

// What a run's first line says of it.
struct JournalHeader {
    std::string id;         // UTC date, time and fraction of the second (hex): sorts by time
    std::string time;       // local time of the run, "YYYY-MM-DD HH:MM:SS +hhmm"
    std::string statement;  // what the run did (SQL, or the editor's operation)
    std::string program;
    std::string directory;  // the user directory
};

// What a run's last line says of how it ended: every record written
// (complete), or cut short after `written` of the `of` records it meant to
// write. A run killed outright has no such line.
struct JournalEnd {
    bool complete = false;
    int written = 0;
    int of = 0;
};

struct JournalRun {
    JournalHeader header;
    std::vector<JournalRecord> records;
    std::optional<JournalEnd> end;
};

// The fields of the layout (clipped to the records' length) in which two
// records of the same length differ, and the bytes past the layout as one
// more field; the description is the caller's to add.
std::vector<JournalField> DiffRecordFields(std::span<const unsigned char> before,
                                           std::span<const unsigned char> after);

// Writes one run's journal. Open creates the file (and the directory when
// missing) with the permissions of the user file, writes the header and
// flushes file and directory to disk; Append adds record lines and flushes
// them. Both return 1 when everything is on disk, else 0.
class JournalWriter {
  public:
    JournalWriter() = default;
    ~JournalWriter();
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;

    // user_dir ends in '/' or is empty (the current directory); the
    // journal takes the access of user_file_path. The header's id, time and
    // directory are filled in here. `first`, the run's first record lines,
    // go out with the header under the same flush.
    int Open(const std::string& user_dir, const std::string& user_file_path,
             std::string_view statement, std::string_view program,
             std::span<const JournalRecord> first = {});
    int Append(std::span<const JournalRecord> records);
    // The last line: how the run ended (written, not waited for on disk).
    int Finish(const JournalEnd& end);

    bool IsOpen() const { return fd_ >= 0; }
    const JournalHeader& header() const { return header_; }
    const std::string& path() const { return path_; }

  private:
    int fd_ = -1;
    JournalHeader header_;
    std::string path_;
};

// The journal directory of a user directory (ending in '/').
std::string JournalDirectory(const std::string& user_dir);
// Makes the journal directory when it is missing, with the user file's read
// and write bits; 1 when it is there.
int EnsureJournalDirectory(const std::string& user_dir, const std::string& user_file_path);

// Reads a run's file. A record line that does not parse at the end of the
// file (a run killed while appending) is ignored; a record appearing on more
// than one line is joined (first before, last after), except that a line
// that `replaces` takes the place of the lines before it; the end line fills
// `end`. 1 when the header and the lines before any damage were read.
int ReadJournal(const std::string& path, JournalRun& run);

// The file of the run with this id in the user directory's journal, or
// empty when there is none.
std::string JournalPathOf(const std::string& user_dir, std::string_view id);

struct JournalSummary {
    std::string id;
    std::string time;
    std::string statement;
    int users = 0;
    std::optional<JournalEnd> end;
};
// How a listed run ended: "done", "cut short at N of M", or "not written"
// for a run with no end line (killed outright, or before its first write).
std::string JournalStateText(const std::optional<JournalEnd>& end);
// Every run of the user directory's journal, oldest first; files that do not
// read as a journal are left out.
std::vector<JournalSummary> ListJournal(const std::string& user_dir);

// The name of a record as the journal gives it: UTF-8 of the code page 437
// bytes up to the first NUL.
std::string JournalNameOf(std::span<const unsigned char> record);

// Whether the record holds the journaled user: the same lastread number (as
// the run left it, when it changed it) and the same name (before or after
// the run, when it changed it).
bool HoldsJournaledUser(const JournalRecord& journaled, std::span<const unsigned char> record);

enum class UndoState {
    kPlanned,    // the plan holds the record to write (it may equal the current one)
    kOtherUser,  // the record now holds another user (the file was packed since)
    kTooShort,   // a journaled field lies past the end of the record
};

struct UndoPlan {
    UndoState state = UndoState::kPlanned;
    std::vector<unsigned char> bytes;        // the record with the fields put back
    std::optional<std::string> description;  // the description to store (when restored)
    bool description_restored = false;
    std::vector<std::string> restored;  // fields put back to their value before the run
    std::vector<std::string> kept;      // fields changed since the run, left as they are
};

// Puts back, in a copy of the current record (and description), every
// journaled field whose current bytes are the ones the run wrote; a field
// that already holds its value from before the run needs nothing, and one
// that holds neither is kept and listed. The record must still hold the
// journaled user (HoldsJournaledUser); after a pack the caller may find the
// user in another record and plan there.
// A user the run appended cannot leave the file in place: the plan marks
// the user deleted (the pack removes it), listed as the field "status_flags".
UndoPlan PlanUndo(const JournalRecord& journaled, std::span<const unsigned char> current,
                  const std::optional<std::string>& current_description);
