// The editor's command-line options: their defaults, the parser of the
// switches (either case, '-' or '/', a value joined or as the next argument)
// and the help text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct Options {
    std::string user_path;  // ends in '/' unless empty
    std::string config_path;
    std::string user_file_name = "USER.BBS";
    std::string log_path;
    std::string access_file;  // -A with a file: the board's access file
    int batch_mode = 0;
    int sort_method = 0;  // 0 no sort, else order number + 1 (1 to 11)
    int sort_reverse = 0;
    int start_position = -1;  // -1 not given
    int lastread_debug = 0;
    int alternate_colours = 0;
    int apply_mouse_speed = 1;
    int no_background = 0;
    int browse_default = 0;
    int mono_attributes = 0;  // preset from the console before parsing
};

// Parses the arguments after the program name into the options. Returns 1, or
// 0 when the help text must be shown (an argument without '-' or '/', an
// unknown switch letter, "-?"); then `refused`, when given, holds which
// argument was refused and why (empty for "-?", which asks for the help). A
// switch given twice takes its last value. A switch that takes a value and
// has none joined to it (-U, -C, -F, -L, -A; -S and -G a number) takes the
// next argument unless that is itself a switch: it begins with '-', or with
// '/' and a switch letter, holds no other '/' and names nothing that exists.
// -A with no value is the alternate-colours switch.
int ParseCommandLine(std::span<const std::string_view> args, Options& options,
                     std::string* refused = nullptr);

// The help text, ready to be written to standard output.
std::string_view HelpText();
