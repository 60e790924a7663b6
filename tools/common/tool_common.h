// The pieces the three command-line tools share: switch parsing, the title
// banner, the progress counter and status line on standard output, the
// board's access classes of a run, the board's lock on a range of user
// records, and text files written with CR LF ends.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "userbase/access_classes.h"
#include "userbase/record_file.h"
#include "userbase/shared_file.h"

namespace tools {

// The version every tool's banner shows.
inline constexpr std::string_view kToolVersion = "1.01";

// One command-line switch: its letter in upper case (0 when the argument is a
// lone '-' or '/') and the text after the letter.
struct Switch {
    char letter;
    std::string_view value;
};
// The switch an argument introduces with '-' or '/'; nullopt for any other argument.
std::optional<Switch> ParseSwitch(std::string_view argument);

// Hands every argument to `take` as a switch. `take` returns -1 to go on or a
// code to stop with; an argument that is not a switch stops with `not_switch`.
// Returns -1 when every argument was taken.
template <typename Take>
int ForEachSwitch(int argc, char** argv, int not_switch, Take take) {
    for (int i = 1; i < argc; ++i) {
        auto sw = ParseSwitch(argv[i]);
        if (!sw) return not_switch;
        if (int code = take(*sw); code >= 0) return code;
    }
    return -1;
}

// A directory switch's value with the separator added when missing.
std::string DirectoryValue(std::string_view value);

// The decimal number at the start of a text (leading blanks and a sign
// allowed), 0 when there is none; values past the range of long saturate.
long DecimalValue(std::string_view text);

// True when the names are equal but for the case of the letters A to Z.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

// "Name vX.XX - job": the one-line title of a tool.
std::string ToolTitle(std::string_view name, std::string_view version, std::string_view job);

// printf into a string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Report and progress lines are built field by field with these, as printf
// would write the fields but without parsing a format per field.
// The text up to its first NUL byte: what "%s" prints of it.
std::string_view UpToNul(std::string_view text);
// The text left-aligned and padded with blanks to `width` ("%-*s"); a longer
// text is kept whole.
void AppendLeft(std::string& line, std::string_view text, std::size_t width);
// The value in decimal, right-aligned in `width` places filled with `fill`
// (' ' as "%*lu", '0' as "%0*lu"); a longer number is kept whole.
void AppendNumber(std::string& line, unsigned long value, std::size_t width, char fill);

// The access classes of a run: the file that -A<file> named (`named`, read
// whatever the base's version, so that a mistyped name is never passed over),
// else the ACCESS.CTL beside the user file in `user_directory` of a version 3
// base (AccessClasses::LoadForBase; a tool that needs no levels passes a
// record length of 0), else the board's twelve defaults.
// 1 when `classes` holds them; 0 when the named file is missing or
// unreadable or a file read is malformed, said on standard error after the
// tool's name ("Dunrel: cannot read /x/ACCESS.CTL: No such file or
// directory", "...: ACCESS.CTL line 4: Key without a letter").
int LoadAccessClasses(std::string_view tool, const std::string& named,
                      const std::string& user_directory, int record_length, AccessClasses& classes);

// True when both names lead to one existing file (through a different
// spelling, a link or a case-found name): a report must never be created over
// a file the same run reads, or the run would empty it before reading it.
bool IsSameFile(const std::string& a, const std::string& b);

// Says on standard error why the user file was refused when its records
// disagree in version (OtherVersionMessage); nothing otherwise.
void SayOtherVersion(const RecordFile& f);

// The board's write lock on a range of a user file, waited for and held from
// reading the records there to the flushed write of their change: a board
// task that rewrites a record it read before would otherwise put its old
// fields back. Without locks on the file system the records are written all
// the same.
class RecordRangeLock {
  public:
    RecordRangeLock(int fd, off_t start, off_t length);
    ~RecordRangeLock();
    RecordRangeLock(const RecordRangeLock&) = delete;
    RecordRangeLock& operator=(const RecordRangeLock&) = delete;

  private:
    bool Set(short type, int command);

    int fd_;
    off_t start_;
    off_t length_;
    bool locked_ = false;
};

// Standard output of a tool. On a terminal a progress counter is rewritten in
// place with backspaces and flushed at once so that it moves; into a file or
// pipe (a batch log) each progress line is written once, with its final
// count, and the stream stays fully buffered.
class Console {
  public:
    Console();
    void Print(std::string_view text);
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The title with version 1.01 and a blank line.
    void Banner(std::string_view name, std::string_view job);
    // The text of a progress line before its counter; on a terminal the
    // counter starts at 00001.
    void StartCounter(std::string_view text);
    // The running counter on a terminal: "\b\b\b\b\b%05u" when the number is a
    // multiple of 5.
    void Tick(unsigned number);
    // The counter's final value and what follows it ("\n", "\n\n").
    void EndCounter(unsigned number, std::string_view after);
    // "Done! (%u - %s)\n" with the code's text (the last text for codes past
    // the table); returns the code. A progress line a failure cut short gets
    // in a log the count a terminal shows last.
    int Finish(int code, std::span<const std::string_view> texts);

  private:
    void PrintCounter(unsigned number);
    bool terminal_;
    bool counting_ = false;  // a progress line waits for its count
    unsigned shown_ = 0;     // the count a terminal shows now
};

// A text file that ends its lines with CR LF: every '\n' written becomes
// "\r\n", every other byte is written as it is.
class TextFile {
  public:
    explicit TextFile(FilePtr stream);
    TextFile(TextFile&&) = default;
    TextFile& operator=(TextFile&&) = delete;
    ~TextFile() { Close(); }
    bool IsOpen() const { return stream_ != nullptr; }
    void Write(std::string_view text);
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Closes the file; 1 when every write reached it.
    int Close();

  private:
    // Lines gather here, their ends already CR LF, and reach the stream in
    // blocks of about 64 KB.
    void SendPending();
    std::string pending_;
    FilePtr stream_;
    bool failed_ = false;
};

}  // namespace tools
