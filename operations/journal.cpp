// The journal of applied changes: the JSON lines of a run written ahead of
// its record writes and flushed, read back and listed, and the undo plan of
// one journaled record.
#include "operations/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "codepage/cp437.h"
#include "userbase/shared_file.h"
#include "userbase/user_fields.h"

namespace {

using Json = nlohmann::ordered_json;

// Indexed by one half of a byte at a time in AppendHexValue. HexValue reads these digits back and
// takes upper case as well.
constexpr char kHexDigits[] = "0123456789abcdef";

// Gives the digit's value, or -1 for any other character, which FromHex tests for. For example 'c'
// is two past 'a', so it gives 12.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Takes two digits a byte, the high half first: "4a" gives 4 * 16 + 10 = 74. An odd length or a
// character that is no hex digit fails, and out may then hold the bytes decoded so far, so it
// counts only when the result is true. An empty text is valid and gives no bytes.
bool FromHex(std::string_view hex, std::string& out) {
    if (hex.size() % 2 != 0) return false;
    out.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexValue(hex[i]);
        const int low = HexValue(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
    }
    return true;
}

// Keeps two cases apart: JSON null is a value that is absent, while "" is a value that is present
// and empty. PlanUndo compares the optionals and relies on that difference. On failure value is
// left as it was.
bool ValueFromJson(const Json& j, std::optional<std::string>& value) {
    if (j.is_null()) {
        value.reset();
        return true;
    }
    if (!j.is_string()) return false;
    std::string bytes;
    if (!FromHex(j.get<std::string>(), bytes)) return false;
    value = std::move(bytes);
    return true;
}

// One line of JSON; texts that are not valid UTF-8 are written with the
// replacement character rather than failing the run.
std::string Line(const Json& j) {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n';
}

// A text as a JSON string: plain printable ASCII as it is, anything else
// through the JSON library's escaping.
void AppendJsonString(std::string& out, std::string_view text) {
    // Bytes of 0x80 and above are never plain: where char is signed they are negative and fail the
    // first test, where it is unsigned they fail the second. They reach the library, which can
    // replace invalid UTF-8.
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
    });
    if (!plain) {
        out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
        return;
    }
    out += '"';
    out += text;
    out += '"';
}

// The counterpart of ValueFromJson: an absent value becomes null without quotes, and a present one
// a quoted string of two digits a byte, so that 0x4a is written as "4a".
void AppendHexValue(std::string& out, const std::optional<std::string>& value) {
    if (!value) {
        out += "null";
        return;
    }
    out += '"';
    // The bytes are taken as unsigned because a negative char shifted right would stay negative
    // and index before the start of kHexDigits.
    for (unsigned char c : *value) {
        out += kHexDigits[c >> 4];
        out += kHexDigits[c & 0x0f];
    }
    out += '"';
}

// A record's line, written by hand: a run journals thousands of them, and
// the bytes are those the JSON library writes for the same object.
void AppendRecordLine(std::string& out, const JournalRecord& r) {
    out += "{\"record\":";
    out += std::to_string(r.record);
    out += ",\"name\":";
    AppendJsonString(out, r.name);
    out += ",\"lastread_number\":";
    out += std::to_string(r.lastread_number);
    out += ",\"fields\":[";
    for (std::size_t i = 0; i < r.fields.size(); ++i) {
        const JournalField& f = r.fields[i];
        if (i > 0) out += ',';
        out += "{\"field\":";
        AppendJsonString(out, f.field);
        out += ",\"before\":";
        AppendHexValue(out, f.before);
        out += ",\"after\":";
        AppendHexValue(out, f.after);
        out += '}';
    }
    out += ']';
    // The two flags are written only when set; RecordFromJsonChecked reads a missing flag as
    // false.
    if (r.inserted) out += ",\"inserted\":true";
    if (r.replaces) out += ",\"replaces\":true";
    out += "}\n";
}

// Only the record number and the fields array are required. A missing name or lastread_number
// leaves what r already holds. When the result is false r may be partly filled, so the caller has
// to drop it.
bool RecordFromJsonChecked(const Json& j, JournalRecord& r) {
    if (!j.is_object() || !j.contains("record") || !j["record"].is_number_integer() ||
        !j.contains("fields") || !j["fields"].is_array())
        return false;
    r.record = j["record"].get<int>();
    if (r.record < 0) return false;
    if (j.contains("name") && j["name"].is_string()) r.name = j["name"].get<std::string>();
    if (j.contains("lastread_number") && j["lastread_number"].is_number_unsigned())
        r.lastread_number = j["lastread_number"].get<std::uint16_t>();
    // For a flag that is present but not a boolean, value() throws instead of giving the default.
    // RecordFromJson turns that into a plain failure.
    r.inserted = j.value("inserted", false);
    r.replaces = j.value("replaces", false);
    for (const Json& f : j["fields"]) {
        JournalField field;
        if (!f.is_object() || !f.contains("field") || !f["field"].is_string()) return false;
        field.field = f["field"].get<std::string>();
        // A missing before or after is read like a null one, as an absent value; a value that is
        // neither null nor valid hex fails the whole record.
        if (!ValueFromJson(f.value("before", Json()), field.before) ||
            !ValueFromJson(f.value("after", Json()), field.after))
            return false;
        r.fields.push_back(std::move(field));
    }
    return true;
}

// Keeps the library's exceptions from leaving ReadJournal, so that a bad line ends the reading
// there and the records read before it are kept.
bool RecordFromJson(const Json& j, JournalRecord& r) {
    try {
        return RecordFromJsonChecked(j, r);
    } catch (const Json::exception&) {
        return false;  // a value of the wrong type
    }
}

// Adds a later line of the same record: each field keeps its first before
// and takes the last after. A line that replaces the record's earlier ones
// (journaled again at its write, with the bytes the write replaced) takes
// their place.
void JoinRecord(JournalRecord& into, JournalRecord&& later) {
    // The whole earlier entry goes, with its name, flags and fields; nothing of it is merged.
    if (later.replaces) {
        into = std::move(later);
        return;
    }
    // If one line has a field going from A to B and a later one from B to C, the joined record
    // goes from A to C, so one undo leads back to the state before the run.
    for (JournalField& f : later.fields) {
        auto it = std::find_if(into.fields.begin(), into.fields.end(),
                               [&](const JournalField& g) { return g.field == f.field; });
        if (it == into.fields.end()) {
            into.fields.push_back(std::move(f));
        } else {
            it->after = std::move(f.after);
        }
    }
}

// The end line of a run, or false for a record line.
bool EndFromJson(const Json& j, JournalEnd& end) {
    // A boolean "complete" is what marks an end line; a record line written by AppendRecordLine
    // has no such key.
    if (!j.is_object() || !j.contains("complete") || !j["complete"].is_boolean()) return false;
    end.complete = j["complete"].get<bool>();
    end.written =
        j.contains("written") && j["written"].is_number_integer() ? j["written"].get<int>() : 0;
    // Finish writes "of" only for a run that was cut short. For a complete run with 12 written, of
    // is therefore read as 12 too.
    end.of = j.contains("of") && j["of"].is_number_integer() ? j["of"].get<int>() : end.written;
    return true;
}

// The text has to fit the 64-byte buffer with its terminator; strftime returns 0 when it does not,
// and the result is then empty.
std::string TimeText(const char* format, const std::tm& tm) {
    char text[64];
    const std::size_t n = std::strftime(text, sizeof text, format, &tm);
    return std::string(text, n);
}

// The journal directory, made when missing with the user file's read and
// write bits and a search bit for each read bit, and its owner where allowed.
int MakeJournalDirectoryAt(const std::string& dir, const std::string& user_file_path) {
    // A directory that is already there is used with the mode and owner it has; only a new one is
    // adjusted below. Anything else under that name is a failure.
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 1 : 0;
    // The directory starts out private and is opened to others only once the user file's mode is
    // known; without a user file to ask, it stays 0700. EEXIST means that another process made it
    // since the stat above.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return 0;
    struct stat user {};
    if (::stat(user_file_path.c_str(), &user) == 0) {
        // A user file of mode 0640 gives a directory of 0750. A read-only one of 0444 gives 0555,
        // which the chmod below raises to 0755, since the owner must be able to create journals in
        // it.
        mode_t mode = user.st_mode & 0666;
        if (mode & S_IRUSR) mode |= S_IXUSR;
        if (mode & S_IRGRP) mode |= S_IXGRP;
        if (mode & S_IROTH) mode |= S_IXOTH;
        // The owner can be changed by a privileged sysop only.
        if (::chown(dir.c_str(), user.st_uid, user.st_gid) != 0) {
        }
        if (::chmod(dir.c_str(), mode | S_IRWXU) != 0) return 0;
    }
    SyncDirectoryOf(dir);  // the parent: the new entry lasts
    return 1;
}

// Succeeds only when the text has been written in full and fsync has reported success, so a caller
// that waits for the 1 before it changes the records has the journal ahead of them.
int WriteLines(int fd, const std::string& text) {
    return WriteAll(fd, text.data(), text.size()) && ::fsync(fd) == 0 ? 1 : 0;
}

}  // namespace

// Compares raw bytes field by field and returns the fields that differ, with both values. Records
// of different lengths give an empty result, the same as equal records, so a caller that needs to
// tell them apart must compare the lengths itself.
std::vector<JournalField> DiffRecordFields(std::span<const unsigned char> before,
                                           std::span<const unsigned char> after) {
    std::vector<JournalField> out;
    if (before.size() != after.size()) return out;
    const auto add = [&](std::string_view name, std::size_t offset, std::size_t end) {
        // A field that starts at or past the end of a short record is left out. One that is cut by
        // the end is compared only up to it: 20 bytes at offset 100 in a record of 110 give values
        // of 10 bytes.
        if (offset >= end) return;
        const std::string_view b(reinterpret_cast<const char*>(before.data()) + offset,
                                 end - offset);
        const std::string_view a(reinterpret_cast<const char*>(after.data()) + offset,
                                 end - offset);
        if (a != b) out.push_back({std::string(name), std::string(b), std::string(a)});
    };
    const std::size_t length = before.size();
    for (const UserField& f : kUserFields)
        add(f.name, f.offset, std::min(f.offset + f.size, length));
    // Bytes beyond the known UserRecord are journaled as a single field of their own, so that an
    // undo can restore them as well.
    add(kExtraBytesField, sizeof(UserRecord), length);
    return out;
}

// Finish leaves the file open, so this is where the descriptor is closed.
JournalWriter::~JournalWriter() {
    if (fd_ >= 0) ::close(fd_);
}

// The name is appended directly, so user_dir must be empty or end in a separator. The result ends
// in one too, and callers append a file name to it.
std::string JournalDirectory(const std::string& user_dir) {
    std::string dir = user_dir + std::string(kJournalDirName);
    AppendDirSeparator(dir);
    return dir;
}

// Makes the directory without starting a journal. Open does the same step itself and does not need
// this call first.
int EnsureJournalDirectory(const std::string& user_dir, const std::string& user_file_path) {
    return MakeJournalDirectoryAt(JournalDirectory(user_dir), user_file_path);
}

// Starts the journal of one run; a writer that is already open refuses. The header line and the
// first records are on disk when this returns 1.
int JournalWriter::Open(const std::string& user_dir, const std::string& user_file_path,
                        std::string_view statement, std::string_view program,
                        std::span<const JournalRecord> first) {
    if (fd_ >= 0) return 0;
    const std::string dir = JournalDirectory(user_dir);
    if (!MakeJournalDirectoryAt(dir, user_file_path)) return 0;

    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The id is built from UTC, so that the order of the ids does not jump when the local clock
    // changes; the time shown to the reader is local, with its offset.
    std::tm utc{}, local{};
    gmtime_r(&now.tv_sec, &utc);
    localtime_r(&now.tv_sec, &local);
    // The four digits are the fraction of the second in 1/65536ths, so that
    // runs of the same second sort in their order too; a clash with a run
    // of the same instant takes the next number.
    const auto fraction =
        static_cast<unsigned>(static_cast<unsigned long long>(now.tv_nsec) * 65536 / 1000000000);
    // Half a second, 500000000 ns, gives 32768 and the digits 8000; if that name is taken, 8001 is
    // tried. The bound of 0xffff keeps the number to four digits, because ids are sorted as text.
    for (unsigned attempt = 0; attempt < 64 && fd_ < 0 && fraction + attempt <= 0xffff; ++attempt) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%04x", fraction + attempt);
        header_.id = TimeText("%Y%m%d-%H%M%S-", utc) + digits;
        path_ = dir + header_.id + std::string(kJournalSuffix);
        // O_EXCL makes the creation fail when the name exists, so two runs cannot end up in one
        // file.
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
        // Only a name clash is worth another number; a full disk or a missing permission would
        // fail again.
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) return 0;
    TakeOverAccess(fd_, user_file_path);
    header_.time = TimeText("%Y-%m-%d %H:%M:%S %z", local);
    header_.statement = std::string(statement);
    header_.program = std::string(program);
    std::error_code ec;
    const std::filesystem::path absolute =
        std::filesystem::absolute(user_dir.empty() ? std::string(".") : user_dir, ec);
    // Stored as an absolute path, so that it still names the place when read from another working
    // directory. If it cannot be worked out, user_dir is stored as given.
    header_.directory = ec ? user_dir : absolute.lexically_normal().string();
    const Json head = {{"id", header_.id},
                       {"time", header_.time},
                       {"statement", header_.statement},
                       {"program", header_.program},
                       {"directory", header_.directory}};
    std::string text = Line(head);
    for (const JournalRecord& r : first) AppendRecordLine(text, r);
    if (!WriteLines(fd_, text)) return 0;
    // The fsync of the file covers its contents; its entry in the directory needs a sync of its
    // own to last through a crash.
    SyncDirectoryOf(path_);
    return 1;
}

// Gathers the lines into one text so that a batch costs a single flush. An empty batch succeeds
// without touching the file.
int JournalWriter::Append(std::span<const JournalRecord> records) {
    if (fd_ < 0) return 0;
    if (records.empty()) return 1;
    std::string text;
    for (const JournalRecord& r : records) AppendRecordLine(text, r);
    return WriteLines(fd_, text);
}

int JournalWriter::Finish(const JournalEnd& end) {
    if (fd_ < 0) return 0;
    Json j = {{"complete", end.complete}, {"written", end.written}};
    if (!end.complete) j["of"] = end.of;
    // Not flushed to disk: no write waits on it, and a crash that loses it
    // leaves a run listed as not written, which undoes the same.
    const std::string text = Line(j);
    return WriteAll(fd_, text.data(), text.size()) ? 1 : 0;
}

// Returns 0 only when the file cannot be opened or its first line is not a header with an id.
// Damage further down still gives 1, with the records read up to that point. Earlier contents of
// run are dropped in either case.
int ReadJournal(const std::string& path, JournalRun& run) {
    run = JournalRun{};
    std::ifstream in(path, std::ios::binary);
    if (!in) return 0;
    std::string line;
    if (!std::getline(in, line)) return 0;
    // Parsing with exceptions turned off gives a discarded value for bad JSON, which is tested
    // here and for the lines below.
    const Json head = Json::parse(line, nullptr, false);
    if (head.is_discarded() || !head.is_object() || !head.contains("id") || !head["id"].is_string())
        return 0;
    const auto text = [&](const char* key) {
        return head.contains(key) && head[key].is_string() ? head[key].get<std::string>()
                                                           : std::string();
    };
    run.header = {text("id"), text("time"), text("statement"), text("program"), text("directory")};
    // A crash during an append can leave half a line at the end. It does not parse, so the loop
    // stops there and run.end stays empty, which JournalStateText shows as "not written".
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        const Json j = Json::parse(line, nullptr, false);
        if (JournalEnd end; !j.is_discarded() && EndFromJson(j, end)) {
            run.end = end;
            break;
        }
        JournalRecord r;
        // A damaged line ends what can be trusted of the file.
        if (j.is_discarded() || !RecordFromJson(j, r)) break;
        // Each record number has one entry in the result, in the order of first appearance;
        // further lines of the same record are joined into it.
        auto it = std::find_if(run.records.begin(), run.records.end(),
                               [&](const JournalRecord& o) { return o.record == r.record; });
        if (it == run.records.end()) {
            run.records.push_back(std::move(r));
        } else {
            JoinRecord(*it, std::move(r));
        }
    }
    return 1;
}

// Ids with a slash or a leading dot are refused, so "../x" cannot lead out of the journal
// directory. The result is empty for those and when no regular file has the name.
std::string JournalPathOf(const std::string& user_dir, std::string_view id) {
    if (id.empty() || id.find('/') != std::string_view::npos || id.front() == '.') return {};
    std::string path = JournalDirectory(user_dir) + std::string(id) + std::string(kJournalSuffix);
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) ? path : std::string();
}

std::vector<JournalSummary> ListJournal(const std::string& user_dir) {
    std::vector<JournalSummary> runs;
    std::error_code ec;
    // A missing directory sets ec, which ends the loop before its first step and gives an empty
    // list, not an exception.
    for (std::filesystem::directory_iterator it(JournalDirectory(user_dir), ec), end;
         !ec && it != end; it.increment(ec)) {
        // extension() returns the last dot and what follows it, so kJournalSuffix has to start
        // with its only dot to match.
        if (it->path().extension() != kJournalSuffix) continue;
        JournalRun run;
        if (!ReadJournal(it->path().string(), run)) continue;
        runs.push_back({run.header.id, run.header.time, run.header.statement,
                        static_cast<int>(run.records.size()), run.end});
    }
    // A directory is listed in no particular order. The ids begin with the date and time, so
    // sorting them as text puts the oldest run first.
    std::sort(runs.begin(), runs.end(),
              [](const JournalSummary& a, const JournalSummary& b) { return a.id < b.id; });
    return runs;
}

std::string JournalStateText(const std::optional<JournalEnd>& end) {
    if (!end) return "not written";
    if (end->complete) return "done";
    return "cut short at " + std::to_string(end->written) + " of " + std::to_string(end->of);
}

// Relies on the name being the first field of a UserRecord. The length is limited to the field and
// to the record, so a name that fills its field without a terminator is taken whole. It is
// converted to UTF-8 because the journal is JSON.
std::string JournalNameOf(std::span<const unsigned char> record) {
    const std::size_t size = std::min(record.size(), sizeof(UserRecord::name));
    const char* name = reinterpret_cast<const char*>(record.data());
    return cp437::Cp437ToUtf8(std::string_view(name, strnlen(name, size)));
}

// Tells whether the record at the journaled position still belongs to the same user, since the
// position alone does not prove it. Both the lastread number and the name must agree.
bool HoldsJournaledUser(const JournalRecord& journaled, std::span<const unsigned char> record) {
    const std::size_t at = offsetof(UserRecord, lastread_number);
    if (record.size() < at + sizeof journaled.lastread_number) return false;
    const auto field = [&](std::string_view name) -> const JournalField* {
        for (const JournalField& f : journaled.fields)
            if (f.field == name) return &f;
        return nullptr;
    };
    const std::string_view lastread(reinterpret_cast<const char*>(record.data()) + at,
                                    sizeof journaled.lastread_number);
    // When the run changed this number, the record may hold the new value, or the old one if the
    // write never took place or was undone. Both values must be present here; PlanUndo checks that
    // before it calls.
    if (const JournalField* f = field("lastread_number"); f != nullptr && f->after) {
        if (lastread != *f->after && lastread != *f->before) return false;
    } else {
        std::uint16_t number = 0;
        // Copied out because the bytes of a span need not be aligned for a 16-bit read.
        std::memcpy(&number, lastread.data(), sizeof number);
        if (number != journaled.lastread_number) return false;
    }
    const std::string name = JournalNameOf(record);
    if (name == journaled.name) return true;
    // A run that renamed the user: the record may hold the new name.
    const JournalField* renamed = field("name");
    return renamed != nullptr && renamed->after &&
           std::string_view(reinterpret_cast<const char*>(record.data()), renamed->after->size()) ==
               *renamed->after;
}

// Works out an undo on a copy and writes nothing. All fields are checked before the first is
// restored, so a plan that is refused still carries the current bytes unchanged.
UndoPlan PlanUndo(const JournalRecord& journaled, std::span<const unsigned char> current,
                  const std::optional<std::string>& current_description) {
    UndoPlan plan;
    plan.bytes.assign(current.begin(), current.end());
    plan.description = current_description;
    // Cuts a field at the end of the record just as DiffRecordFields does, so a record of
    // unchanged length gives the journaled sizes again. An unknown field name gives false.
    const auto range_of = [&](std::string_view name, std::size_t& offset, std::size_t& end) {
        if (name == kExtraBytesField) {
            offset = sizeof(UserRecord);
            end = current.size();
            return offset < end;
        }
        for (const UserField& f : kUserFields) {
            if (f.name != name) continue;
            offset = f.offset;
            end = std::min(f.offset + f.size, current.size());
            return offset < end;
        }
        return false;
    };

    for (const JournalField& f : journaled.fields) {
        if (f.field == kDescriptionField) continue;
        std::size_t offset = 0, end = 0;
        // A field journaled with 10 bytes that now spans 20, or the other way round, refuses the
        // whole undo. The exact sizes are also what keeps the copying below within the field.
        if (!range_of(f.field, offset, end) || !f.before || !f.after ||
            f.before->size() != end - offset || f.after->size() != end - offset) {
            plan.state = UndoState::kTooShort;
            return plan;
        }
    }
    if (!HoldsJournaledUser(journaled, current)) {
        plan.state = UndoState::kOtherUser;
        return plan;
    }

    // A record that the run added is undone by marking it deleted; its other bytes stay. If it is
    // already marked, nothing is listed as restored.
    if (journaled.inserted) {
        const std::size_t at = offsetof(UserRecord, status_flags);
        std::uint16_t status = 0;
        if (current.size() < at + sizeof status) {
            plan.state = UndoState::kTooShort;
            return plan;
        }
        std::memcpy(&status, current.data() + at, sizeof status);
        if ((status & kStatusDeleted) == 0) {
            status |= kStatusDeleted;
            std::memcpy(plan.bytes.data() + at, &status, sizeof status);
            plan.restored.emplace_back("status_flags");
        }
        return plan;
    }

    for (const JournalField& f : journaled.fields) {
        if (f.field == kDescriptionField) {
            // Optionals are compared, so an absent description equals only an absent one. A
            // description that the run added is undone by making it absent again.
            if (current_description == f.after && f.after != f.before) {
                plan.description = f.before;
                plan.description_restored = true;
                plan.restored.push_back(f.field);
            } else if (current_description != f.before) {
                plan.kept.push_back(f.field);
            }
            continue;
        }
        std::size_t offset = 0, end = 0;
        range_of(f.field, offset, end);
        const std::string_view now(reinterpret_cast<const char*>(current.data()) + offset,
                                   end - offset);
        // With 10 journaled as before and 20 as after, a current 20 goes back to 10. A current 10
        // needs nothing and is not listed. A current 35 was changed since, so it stays and is
        // reported as kept.
        if (now == *f.after && *f.after != *f.before) {
            std::copy(f.before->begin(), f.before->end(),
                      plan.bytes.begin() + static_cast<long>(offset));
            plan.restored.push_back(f.field);
        } else if (now != *f.before) {
            plan.kept.push_back(f.field);
        }
    }
    return plan;
}
