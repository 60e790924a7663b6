// Command-line switches of the editor and its help text.
#include "editor/shell/options.h"

#include <cctype>

#include "editor/shell/formatting.h"
#include "userbase/shared_file.h"

namespace {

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

}  // namespace

// Returns 1 when every argument was accepted, which includes an empty list, and 0 at the first
// that was not. Switches before the bad one have already been stored in options by then. When a
// switch is repeated, the last one counts.
int ParseCommandLine(std::span<const std::string_view> args, Options& options) {
    for (std::string_view arg : args) {
        if (arg.empty() || (arg[0] != '-' && arg[0] != '/')) return 0;
        if (arg.size() < 2) return 0;
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(arg[1])));
        // Values that name paths are taken whole: a cut path would name another file.
        const std::string_view value = arg.substr(2);
        switch (letter) {
            case 'A':
                options.alternate_colours = 1;
                break;
            case 'B':
                break;  // screen writing always goes through the terminal
            case 'C':
                // The value must be attached to the letter. "-C path" as two arguments stores an
                // empty path here, and the second argument then fails for lack of a leading dash
                // or slash.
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
                // The field is a permission, so this switch clears it where most others set
                // theirs.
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
                // Only this switch turns batch mode on; -S and -L store their values without it.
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
            default:
                // -? has no case of its own and ends here with 0, just like an unknown letter.
                return 0;
        }
    }
    return 1;
}

std::string_view HelpText() {
    // The view refers to a string literal, so it stays valid for the whole run and the caller need
    // not copy it.
    return kHelpText;
}
