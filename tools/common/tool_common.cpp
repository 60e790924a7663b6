// Switch parsing, console output, the run's access classes, the board's
// record-range lock and CR LF text files shared by the command-line tools.
#include "tools/common/tool_common.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "userbase/record_layout.h"

namespace tools {

namespace {

constexpr char kDoneFormat[] = "Done! (%u - %s)\n";
// The access classes could not be had: the tool, then what names the file or line.
constexpr char kClassesError[] = "%.*s: %s\n";
// The counter: five backspaces over its last value, then "%05u".
constexpr char kBackspaces[] = "\b\b\b\b\b";
// This has to equal the number of backspaces in kBackspaces, or a redrawn counter would not land
// on its old digits.
constexpr std::size_t kCounterWidth = 5;
constexpr std::size_t kTextFileBuffer = 1 << 16;
constexpr std::size_t kStdoutBuffer = 1 << 16;

// Formats into a stack buffer first and goes to the heap only when the result is too long for it.
// The first pass runs on a copy because vsnprintf uses up its argument list, and the second pass
// needs `args` untouched.
std::string VFormat(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    char small[512];
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return {};
    // vsnprintf's count leaves out the closing NUL: 511 characters still fit in `small`, while 512
    // were cut and take the second pass.
    if (static_cast<std::size_t>(n) < sizeof small)
        return std::string(small, static_cast<std::size_t>(n));
    std::string text(static_cast<std::size_t>(n), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

}  // namespace

// The value is a view into the argument, so it holds only as long as the argument does. "/ufoo"
// gives 'U' and "foo"; "-e" gives 'E' and an empty value.
std::optional<Switch> ParseSwitch(std::string_view argument) {
    if (argument.empty() || (argument[0] != '-' && argument[0] != '/')) return std::nullopt;
    if (argument.size() == 1) return Switch{0, {}};
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(argument[1])));
    return Switch{letter, argument.substr(2)};
}

std::string DirectoryValue(std::string_view value) {
    std::string directory(value);
    AppendDirSeparator(directory);
    return directory;
}

long DecimalValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        int digit = text[i] - '0';
        // Tested before multiplying, since signed overflow is undefined. With a 64-bit long,
        // 922337203685477580 still accepts a 7 as its next digit, but an 8 saturates.
        if (value > (LONG_MAX - digit) / 10) {
            value = LONG_MAX;
            break;
        }
        value = value * 10 + digit;
    }
    // The limit is LONG_MAX for both signs, so the negation cannot overflow; a huge negative
    // number ends at -LONG_MAX.
    return negative ? -value : value;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a == b) return true;  // the common case: the name as exported
    // Folds by plain byte ranges and not with toupper, so the locale has no say and bytes above
    // 127 must match exactly.
    auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

std::string ToolTitle(std::string_view name, std::string_view version, std::string_view job) {
    std::string title(name);
    title += " v";
    title += version;
    title += " - ";
    title += job;
    return title;
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = VFormat(format, args);
    va_end(args);
    return text;
}

std::string_view UpToNul(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

void AppendLeft(std::string& line, std::string_view text, std::size_t width) {
    line += text;
    if (text.size() < width) line.append(width - text.size(), ' ');
}

// Digits are produced from the last to the first, filling the buffer from its end. The do loop
// runs once even for 0, so that 0 still gives a digit; 42 in width 5 with '0' gives "00042".
void AppendNumber(std::string& line, unsigned long value, std::size_t width, char fill) {
    char digits[24];
    char* first = digits + sizeof digits;
    do {
        *--first = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    const auto n = static_cast<std::size_t>(digits + sizeof digits - first);
    if (n < width) line.append(width - n, fill);
    line.append(first, n);
}

int LoadAccessClasses(std::string_view tool, const std::string& named,
                      const std::string& user_directory, int record_length,
                      AccessClasses& classes) {
    std::string error;
    if (classes.LoadForBase(named, user_directory, record_length, error)) return 1;
    std::fflush(stdout);  // the banner first, as a terminal shows them
    std::fprintf(stderr, kClassesError, static_cast<int>(tool.size()), tool.data(), error.c_str());
    return 0;
}

// The error_code form does not throw: a name that leads to no file, such as a report not yet
// created, simply counts as different.
bool IsSameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return !a.empty() && !b.empty() && std::filesystem::equivalent(a, b, ec) && !ec;
}

// Blocks until the range is free. The descriptor is borrowed and must stay open for writing; POSIX
// record locks belong to the process, so closing any descriptor of the same file drops this one
// too.
RecordRangeLock::RecordRangeLock(int fd, off_t start, off_t length)
    : fd_(fd), start_(start), length_(length) {
    locked_ = Set(F_WRLCK, F_SETLKW);
}

RecordRangeLock::~RecordRangeLock() {
    if (locked_) Set(F_UNLCK, F_SETLK);
}

bool RecordRangeLock::Set(short type, int command) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    // fcntl takes a length of 0 as everything from the start to the end of the file, however far
    // it grows.
    lock.l_start = start_;
    lock.l_len = length_;
    int result;
    // A signal can interrupt the wait for the lock; that is no refusal, so the call is repeated.
    do {
        result = ::fcntl(fd_, command, &lock);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

Console::Console() : terminal_(::isatty(STDOUT_FILENO) == 1) {
    // Into a file or pipe (a batch log) the lines go out in large blocks. The
    // buffer is static: standard output is flushed at exit, after main.
    static char buffer[kStdoutBuffer];
    // setvbuf has to come before any other use of the stream, so a Console must be constructed
    // before the tool prints anything.
    if (!terminal_) std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

void Console::Print(std::string_view text) {
    // The tools are single-threaded: no stream lock per line.
    fwrite_unlocked(text.data(), 1, text.size(), stdout);
}

void Console::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
}

void Console::Banner(std::string_view name, std::string_view job) {
    Print(ToolTitle(name, kToolVersion, job));
    Print("\n\n");
}

void Console::StartCounter(std::string_view text) {
    Print(text);
    counting_ = true;
    // Set in a log as well: if the run fails before the fifth tick, Finish writes 00001, as a
    // terminal would show.
    shown_ = 1;
    if (!terminal_) return;
    std::string first;
    AppendNumber(first, shown_, kCounterWidth, '0');
    Print(first);
    std::fflush(stdout);
}

void Console::Tick(unsigned number) {
    if (number % 5 != 0) return;
    // Remembered before the terminal test because Finish needs it for a log: a run that stops
    // after tick 12 leaves 00010.
    shown_ = number;
    // A log gets the line once, with its final count.
    if (!terminal_) return;
    PrintCounter(number);
    std::fflush(stdout);
}

void Console::EndCounter(unsigned number, std::string_view after) {
    PrintCounter(number);
    Print(after);
    counting_ = false;
}

// On a terminal the cursor must stand right after the five digits of the last count, so nothing
// else may be printed between StartCounter and EndCounter.
void Console::PrintCounter(unsigned number) {
    std::string text = terminal_ ? kBackspaces : "";
    AppendNumber(text, number, kCounterWidth, '0');
    Print(text);
}

// `texts` must hold at least one entry, as the last index is found by subtracting 1 from its size.
// With eight texts, codes 0 to 6 get their own and anything else, negative codes included, gets
// the eighth.
int Console::Finish(int code, std::span<const std::string_view> texts) {
    if (counting_ && !terminal_) {
        std::string count;
        AppendNumber(count, shown_, kCounterWidth, '0');
        Print(count);
    }
    counting_ = false;
    std::size_t row = code >= 0 && static_cast<std::size_t>(code) < texts.size() - 1
                          ? static_cast<std::size_t>(code)
                          : texts.size() - 1;
    // A string_view need not end in a NUL, which "%s" relies on, hence the copy.
    std::string text(texts[row]);
    std::printf(kDoneFormat, static_cast<unsigned>(code), text.c_str());
    std::fflush(stdout);
    return code;
}

TextFile::TextFile(FilePtr stream) : stream_(std::move(stream)) {
    if (stream_ == nullptr) return;
    // The blocks gathered here go to the file as they are, one write each.
    std::setvbuf(stream_.get(), nullptr, _IONBF, 0);
    // Write tests the size only after adding its whole text, so the gathered bytes can pass 65536;
    // the extra quarter (81920 in all) usually spares a reallocation.
    pending_.reserve(kTextFileBuffer + kTextFileBuffer / 4);
}

// A text without a line feed is kept as it is, so one line may be written in several calls. "a\nb"
// becomes "a\r\nb", and a text that already has "\r\n" would get a second carriage return.
void TextFile::Write(std::string_view text) {
    if (stream_ == nullptr) return;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            pending_ += text;
            break;
        }
        pending_.append(text.data(), end);
        pending_ += "\r\n";
        text.remove_prefix(end + 1);
    }
    if (pending_.size() >= kTextFileBuffer) SendPending();
}

// A failed block is dropped, not retried. failed_ stays set from then on, and only the result of
// Close tells of it.
void TextFile::SendPending() {
    if (!pending_.empty() &&
        std::fwrite(pending_.data(), 1, pending_.size(), stream_.get()) != pending_.size())
        failed_ = true;
    pending_.clear();
}

void TextFile::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = VFormat(format, args);
    va_end(args);
    Write(text);
}

// Releasing the stream leaves it null, so the destructor's call after an explicit Close does
// nothing. A file that was never open also gives 0.
int TextFile::Close() {
    if (stream_ == nullptr) return 0;
    SendPending();
    bool ok = !failed_ && std::fflush(stream_.get()) == 0;
    // Closed even after an earlier failure, so that the descriptor is not leaked; fclose can
    // itself report a late write error.
    if (std::fclose(stream_.release()) != 0) ok = false;
    return ok ? 1 : 0;
}

// An empty message means the versions are not the trouble, so this can be called after a failure
// of another kind without printing a misleading reason.
void SayOtherVersion(const RecordFile& f) {
    const std::string message = OtherVersionMessage(f);
    if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
}

}  // namespace tools
