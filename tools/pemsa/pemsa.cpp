// Pemsa: stores a description for one user record, from a text file or as a
// dated note that the record was created, in USER.EXT, and puts its offset into
// the user's record and, when it holds the same user, the task's LASTUSER record.
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

#include "tools/common/tool_common.h"
#include "userbase/descriptions.h"
#include "userbase/record_file.h"
#include "userbase/user_record.h"

namespace {

// ---- Texts and formats -------------------------------------------------------

constexpr std::string_view kName = "Pemsa";
constexpr std::string_view kJob = "Adds a user description while the caller is on line";
constexpr char kSyntax[] =
    "    Syntax:  Pemsa [-switch -switch ... ]\n\n"
    "\t -U<path>  Path to Maximus-CBCS User files\n"
    "\t -F<name>  Optional import file path & name\n"
    "\t -N        Task number, default is zero\n"
    "\t -R        User record number; zero based\n"
    "\t -D        Date format mm/dd/yy; default: dd/mm/yy\n"
    "\t -?        Program help screen\n\n";
constexpr std::string_view kStatusTexts[] = {
    "Normal Exit",
    "Error; Bad command line",
    "Error; Accessing User.Ext",
    "Error; User.Bbs file not found",
    "Error; Lastuser file not found",
    "Error; Out of memory",
    "Error; Missing record number",
    "Error; Input file not found",
    "Error; Access.Ctl file not usable",
    "Error; Unknown",
};

constexpr char kUserFile[] = "USER.BBS";
constexpr char kLastUserTask0[] = "LASTUSER.BBS";
constexpr char kLastUserTask[] = "LASTUS%02x.BBS";
constexpr char kReadingInput[] = "Reading input file \"%s\"\n\n";
constexpr char kCreatedNote[] = "* Record Created: %s";

enum ExitCode {
    kExitNormal = 0,
    kExitBadCommand = 1,
    kExitDescriptions = 2,
    kExitNoUserFile = 3,
    kExitNoLastUser = 4,
    kExitNoMemory = 5,
    kExitNoRecordNumber = 6,
    kExitNoInputFile = 7,
    kExitNoClasses = 8
};

constexpr int kUserSlot = 0;
constexpr int kLastUserSlot = 1;

// ---- Options -------------------------------------------------------------------

struct Options {
    std::string user_directory;
    std::string input_name;  // empty: the creation note is stored
    long task = 0;
    long record = -1;
    bool month_first = false;
    // -A<file>: the board's access classes. A description needs no level, so
    // the file is only checked: a batch file that names a wrong one is told
    // before anything changes.
    std::string access_file;
};

// -1 when the command line is good, else the exit code after the syntax text.
int ParseCommandLine(int argc, char** argv, Options& options) {
    if (argc < 2) return kExitNormal;
    return tools::ForEachSwitch(argc, argv, kExitBadCommand, [&](const tools::Switch& sw) -> int {
        switch (sw.letter) {
            case 'U':
                options.user_directory = tools::DirectoryValue(sw.value);
                break;
            case 'F':
                options.input_name = sw.value;
                break;
            case 'N':
                options.task = tools::DecimalValue(sw.value);
                break;
            case 'R':
                options.record = tools::DecimalValue(sw.value);
                break;
            case 'D':
                options.month_first = true;
                break;
            case 'A':
                if (sw.value.empty()) return kExitBadCommand;
                options.access_file = sw.value;
                break;
            case '?':
                return kExitNormal;
            default:
                return kExitBadCommand;
        }
        return -1;
    });
}

std::string LastUserName(long task) {
    if (task == 0) return kLastUserTask0;
    return tools::Format(kLastUserTask, static_cast<unsigned>(task));
}

// ---- The text ------------------------------------------------------------------

// The file's text as one line: a line feed becomes a blank, a carriage return
// is dropped, a tab becomes two blanks; at most 165 characters are kept.
std::string TextFromFile(std::FILE* stream) {
    std::string text;
    const auto limit = static_cast<std::size_t>(kMaxDescriptionLength);
    int c;
    while (text.size() < limit && (c = std::getc(stream)) != EOF) {
        if (c == '\r') continue;
        if (c == '\n') {
            text += ' ';
        } else if (c == '\t') {
            text += ' ';
            if (text.size() < limit) text += ' ';
        } else {
            text += static_cast<char>(c);
        }
    }
    // The text is a C string: it ends at a NUL byte the file may hold.
    return text.substr(0, text.find('\0'));
}

std::string CreationNote() {
    std::time_t now = std::time(nullptr);
    std::string calendar = std::ctime(&now);
    while (!calendar.empty() && calendar.back() == '\n') calendar.pop_back();
    return tools::Format(kCreatedNote, calendar.c_str());
}

// ---- The run -------------------------------------------------------------------

class Pemsa {
  public:
    Pemsa(const Options& options, tools::Console& console)
        : options_(options), console_(console), descriptions_(DescriptionVariant::kAddition) {}
    ~Pemsa() {
        descriptions_.CloseDescriptions();
        files_.CloseRecordFile(kUserSlot);
        files_.CloseRecordFile(kLastUserSlot);
    }

    int Run() {
        AccessClasses classes;
        if (!tools::LoadAccessClasses(kName, options_.access_file, {}, 0, classes))
            return kExitNoClasses;
        files_.DefineRecordFile(kUserSlot, options_.user_directory, kUserFile);
        files_.DefineRecordFile(kLastUserSlot, options_.user_directory,
                                LastUserName(options_.task));
        // A missing USER.EXT is created only once both user files have opened,
        // so that a wrong directory is left as it was; one that exists but
        // cannot be opened is refused first.
        const int opened = descriptions_.OpenExistingDescriptions(options_.user_directory);
        if (opened == 0) return kExitDescriptions;
        // A file whose records disagree in version is not used, wherever the
        // odd record stands: every record is looked at.
        if (!files_.OpenRecordFile(kUserSlot, 2, 0) ||
            !files_.ReadHeader(kUserSlot, RecordFileTable::kCheckEveryRecord))
            return tools::SayOtherVersion(files_.slot(kUserSlot)), kExitNoUserFile;
        if (!files_.OpenRecordFile(kLastUserSlot, 2, 0) || !files_.ReadHeader(kLastUserSlot))
            return kExitNoLastUser;
        if (opened < 0 && !descriptions_.OpenDescriptions(options_.user_directory))
            return kExitDescriptions;
        if (!files_.AllocRecordBuffer(kUserSlot, record_) ||
            !files_.AllocRecordBuffer(kLastUserSlot, last_user_))
            return kExitNoMemory;

        std::string text;
        if (!options_.input_name.empty()) {
            FilePtr input = SharedOpen(options_.input_name, "rb");
            if (input == nullptr) return kExitNoInputFile;
            console_.Printf(kReadingInput, options_.input_name.c_str());
            text = TextFromFile(input.get());
        } else {
            text = CreationNote();
        }
        Store(text);
        return kExitNormal;
    }

  private:
    // Failures here are silent: what was written before one stays.
    void Store(const std::string& text) {
        if (IsBlankText(text)) return;
        if (options_.record < 0 || options_.record >= files_.slot(kUserSlot).record_count) return;
        const int number = static_cast<int>(options_.record);
        {
            // The board's lock is held from reading the user's record to the
            // flushed write of its new offset, so a board task's rewrite of the
            // record falls before the read or after the write, never between.
            const tools::RecordRangeLock lock = LockRecord(kUserSlot, number);
            if (!files_.ReadRecordNow(kUserSlot, number, record_)) return;
            // Rewritten in place only in the user's own record, else added anew.
            if (!descriptions_.StoreDescription(record_.user(), text)) return;
            files_.WriteRecord(kUserSlot, number, record_);
            files_.FlushRecordFile(kUserSlot);
        }
        // The LASTUSER record is the on-line caller's copy: it takes the offset
        // only while it holds the user just written, not a caller who has
        // come on line on the task since.
        const tools::RecordRangeLock lock = LockRecord(kLastUserSlot, 0);
        if (!files_.ReadRecordNow(kLastUserSlot, 0, last_user_)) return;
        UserRecord& on_line = last_user_.user();
        const UserRecord& user = record_.user();
        if (on_line.lastread_number != user.lastread_number ||
            !tools::SameNameIgnoringCase(FieldText(on_line.name), FieldText(user.name)))
            return;
        on_line.description_offset = user.description_offset;
        files_.WriteRecord(kLastUserSlot, 0, last_user_);
        files_.FlushRecordFile(kLastUserSlot);
    }

    // The board's lock on one record of a slot's file.
    tools::RecordRangeLock LockRecord(int slot, int number) {
        const RecordFile& file = files_.slot(slot);
        return tools::RecordRangeLock(
            file.stream->fd(), static_cast<off_t>(number) * file.record_length, file.record_length);
    }

    const Options& options_;
    tools::Console& console_;
    RecordFileTable files_;
    DescriptionsFile descriptions_;
    RecordBuffer record_;
    RecordBuffer last_user_;  // the LASTUSER file may have another record length
};

}  // namespace

int main(int argc, char** argv) {
    tools::Console console;
    console.Banner(kName, kJob);
    Options options;
    int code = ParseCommandLine(argc, argv, options);
    if (code >= 0) {
        console.Print(kSyntax);
    } else if (options.record == -1) {
        code = kExitNoRecordNumber;
    } else {
        Pemsa pemsa(options, console);
        code = pemsa.Run();
    }
    return console.Finish(code, kStatusTexts);
}
