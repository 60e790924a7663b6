// Command-line switches of the editor, their values joined or separated, what
// a refused argument is told, and the help text.
#include "editor/shell/options.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "editor/shell/formatting.h"
#include "userbase/shared_file.h"

namespace {

// Why an argument is refused, after the argument itself.
constexpr std::string_view kNotASwitch = ": not a switch (a switch begins with - or /)";
constexpr std::string_view kNoLetter = ": no switch letter after the - or /";
constexpr std::string_view kNoSuchSwitch = ": no such switch";

// The switch letters; of them, the ones whose value may be the next argument.
constexpr std::string_view kSwitchLetters = "ABCDFGILMNPRSUV?";
constexpr std::string_view kPathValueLetters = "ACFLU";
constexpr std::string_view kNumberValueLetters = "GS";

// Used when -S comes without a number or with one outside 1 to 11; a bare -S reads as 0 and so
// gets this method.
constexpr int kDefaultBatchSort = 2;
constexpr int kLastSortMethod = 11;

constexpr std::string_view kHelpText =
    "\n"
    "Tarvo v2.01  Maximus-CBCS specific user base editor\n"
    "Freely distributable; provided as is, without warranty of any kind.\n"
    "\n"
    "    Syntax:  Tarvo [-switch -switch ... ]\n"
    "\n"
    "\t -U<path>  Path to Maximus User files & Area.Dat\n"
    "\t -C<path>  Configuration file path & name\n"
    "\t -B        BIOS screen writing\n"
    "\t -R        CGA snow reduction\n"
    "\t -M        Force monochrome text attributes\n"
    "\t -N        Don't display background screen\n"
    "\t -V        Use Browse screen as default\n"
    "\t -F<name>  User file name; default is USER.BBS\n"
    "\t -P        Automatic Purge for batch files\n"
    "\t -S#[R]    Automatic Sort method for -P\n"
    "\t -L<path>  Optional log file name for -P\n"
    "\t -D        Debug display of the lastread pointer\n"
    "\t -A        Alternate colours for menu systems\n"
    "\t -G###     Start at ### record, zero based\n"
    "\t -I        Never set system mouse sensitivity\n"
    "\t -?        Program help screen\n"
    "\n"
    "\n";

// -G: -1 means "not given"; any other negative number names no record and is
// taken as the first one. Values past the 16-bit range are past every file's
// end and are held at its top.
int StartPosition(std::string_view value) {
    // A bare -G reads as 0 and starts at the first record, while -G-1 has the same effect as
    // leaving the switch out.
    const long n = ReadNumber(value);
    if (n == -1) return -1;
    if (n < 0) return 0;
    return n > 32767 ? 32767 : static_cast<int>(n);
}

void SortSwitch(std::string_view value, Options& options) {
    std::size_t end = 0;
    const long n = ReadNumber(value, &end);
    options.sort_method = n < 1 || n > kLastSortMethod ? kDefaultBatchSort : static_cast<int>(n);
    // `end` is where the number stopped, so the R must follow it directly: for -S3R the value is
    // "3R", the method is 3 and `end` is 1, where the R stands. -SR reads no digits and gives the
    // default method reversed.
    options.sort_reverse = end < value.size() && (value[end] == 'R' || value[end] == 'r') ? 1 : 0;
}

char LetterOf(std::string_view arg) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(arg[1])));
}

// Whether an argument is a switch rather than a value: '/' also begins a
// path, so "/srv/bbs/" or an existing "/bbs" is a value.
bool IsSwitch(std::string_view arg) {
    if (arg.empty()) return false;
    if (arg[0] == '-') return true;
    if (arg[0] != '/' || arg.size() < 2) return false;
    if (kSwitchLetters.find(LetterOf(arg)) == std::string_view::npos) return false;
    if (arg.find('/', 1) != std::string_view::npos) return false;
    std::error_code ec;
    return !std::filesystem::exists(std::filesystem::path(arg), ec);
}

// Whether the argument after a switch without a joined value is its value.
bool TakesNext(char letter, std::span<const std::string_view> rest) {
    if (rest.empty() || IsSwitch(rest[0])) return false;
    if (kPathValueLetters.find(letter) != std::string_view::npos) return true;
    if (kNumberValueLetters.find(letter) == std::string_view::npos) return false;
    const std::string_view next = rest[0];
    return !next.empty() && (std::isdigit(static_cast<unsigned char>(next[0])) || next[0] == '+');
}

int Refuse(std::string* refused, std::string_view arg, std::string_view why) {
    if (refused != nullptr) *refused = std::string(arg) + std::string(why);
    return 0;
}

}  // namespace

int ParseCommandLine(std::span<const std::string_view> args, Options& options,
                     std::string* refused) {
    if (refused != nullptr) refused->clear();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg.empty() || (arg[0] != '-' && arg[0] != '/'))
            return Refuse(refused, arg, kNotASwitch);
        if (arg.size() < 2) return Refuse(refused, arg, kNoLetter);
        const char letter = LetterOf(arg);
        // Values that name paths are taken whole: a cut path would name another file.
        std::string_view value = arg.substr(2);
        const bool separate = value.empty() && TakesNext(letter, args.subspan(i + 1));
        if (separate) value = args[++i];
        switch (letter) {
            case 'A':
                // Alone it is the colours switch; with a file, the access file.
                if (value.empty() && !separate)
                    options.alternate_colours = 1;
                else
                    options.access_file = std::string(value);
                break;
            case 'B':
                break;  // screen writing always goes through the terminal
            case 'C':
                options.config_path = std::string(value);
                break;
            case 'D':
                options.lastread_debug = 1;
                break;
            case 'F':
                options.user_file_name = std::string(value);
                break;
            case 'G':
                options.start_position = StartPosition(value);
                break;
            case 'I':
                options.apply_mouse_speed = 0;
                break;
            case 'L':
                options.log_path = std::string(value);
                break;
            case 'M':
                options.mono_attributes = 1;
                break;
            case 'N':
                options.no_background = 1;
                break;
            case 'P':
                options.batch_mode = 1;
                break;
            case 'R':
                break;  // no snow to reduce on a terminal
            case 'S':
                SortSwitch(value, options);
                break;
            case 'U':
                options.user_path = std::string(value);
                AppendDirSeparator(options.user_path);
                break;
            case 'V':
                options.browse_default = 1;
                break;
            case '?':
                return 0;
            default:
                return Refuse(refused, arg, kNoSuchSwitch);
        }
    }
    return 1;
}

std::string_view HelpText() {
    // The view refers to a string literal, so it stays valid for the whole run and the caller need
    // not copy it.
    return kHelpText;
}
