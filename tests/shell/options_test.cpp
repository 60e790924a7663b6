// The command-line parser as a table of argument lists and the options they
// give, and the help text.
#include "editor/shell/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// One command line and what must come of it. A result of 1 means the program goes on, 0 that it
// stops for the help or a refused argument; such rows have no expect, since the options are not
// compared then.
struct Case {
    std::vector<std::string> args;
    int result;
    std::function<void(Options&)> expect;  // turns the defaults into the expected options
};

// Compares field by field, so a field added to Options has to be added here as well, or a wrong
// value in it goes unnoticed.
bool Same(const Options& a, const Options& b) {
    return a.user_path == b.user_path && a.config_path == b.config_path &&
           a.user_file_name == b.user_file_name && a.log_path == b.log_path &&
           a.access_file == b.access_file && a.batch_mode == b.batch_mode &&
           a.sort_method == b.sort_method && a.sort_reverse == b.sort_reverse &&
           a.start_position == b.start_position && a.lastread_debug == b.lastread_debug &&
           a.alternate_colours == b.alternate_colours &&
           a.apply_mouse_speed == b.apply_mouse_speed && a.no_background == b.no_background &&
           a.browse_default == b.browse_default && a.mono_attributes == b.mono_attributes;
}

void ExpectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // The arguments in one line, only to name the failing row.
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        // The views point into the strings of the case, which outlives the call.
        const std::vector<std::string_view> views(c.args.begin(), c.args.end());
        Options got;
        EXPECT_EQ(ParseCommandLine(views, got), c.result) << shown;
        if (c.expect) {
            // Both sides start from the same defaults and expect sets only what should differ, so
            // a switch that changes some other field by mistake fails as well.
            Options want;
            c.expect(want);
            EXPECT_TRUE(Same(got, want)) << shown;
        }
    }
}

TEST(CommandLine, Switches) {
    // Long enough to show that paths are not cut to a short field. The lambdas that use it hold it
    // by reference, so it must live until ExpectCases returns.
    const std::string long_text(100, 'x');
    // Numbers are read as far as they go. A sort method outside 1 to 11, or none, becomes 2, so
    // -S0, -S12 and -Sx agree, while -S3x gives 3. A start position keeps -1, turns lower values
    // into 0 and stops at 32767, so -G99999 gives 32767. A repeated switch replaces the earlier
    // one completely: -S5R followed by -S3 also drops the reverse order.
    const std::vector<Case> cases = {
        {{}, 1, [](Options&) {}},
        {{"-B"}, 1, [](Options&) {}},
        {{"-R", "/b"}, 1, [](Options&) {}},
        {{"-A"}, 1, [](Options& o) { o.alternate_colours = 1; }},
        {{"/a"}, 1, [](Options& o) { o.alternate_colours = 1; }},
        {{"-d", "-I", "-m", "/N", "-v"},
         1,
         [](Options& o) {
             // Five switches in one line, with both lead characters and both cases of letters. -I
             // is the one that turns something off, as the mouse speed is applied by default.
             o.lastread_debug = 1;
             o.apply_mouse_speed = 0;
             o.mono_attributes = 1;
             o.no_background = 1;
             o.browse_default = 1;
         }},
        {{"/p"}, 1, [](Options& o) { o.batch_mode = 1; }},
        {{"-Uc:/bbs"}, 1, [](Options& o) { o.user_path = "c:/bbs/"; }},
        {{"-u/bbs/"}, 1, [](Options& o) { o.user_path = "/bbs/"; }},
        {{"-U"}, 1, [](Options& o) { o.user_path = ""; }},
        {{"-U" + long_text}, 1, [&](Options& o) { o.user_path = long_text + "/"; }},
        {{"-Cother/Dir/My.Cfg"}, 1, [](Options& o) { o.config_path = "other/Dir/My.Cfg"; }},
        {{"-C" + long_text}, 1, [&](Options& o) { o.config_path = long_text; }},
        {{"-fusers.dat"}, 1, [](Options& o) { o.user_file_name = "users.dat"; }},
        {{"-FABCDEFGHIJ.KLM"}, 1, [](Options& o) { o.user_file_name = "ABCDEFGHIJ.KLM"; }},
        {{"-Lpurge.log"}, 1, [](Options& o) { o.log_path = "purge.log"; }},
        {{"-L" + long_text}, 1, [&](Options& o) { o.log_path = long_text; }},
        {{"-s5r"},
         1,
         [](Options& o) {
             o.sort_method = 5;
             o.sort_reverse = 1;
         }},
        {{"-S11"}, 1, [](Options& o) { o.sort_method = 11; }},
        {{"-S1R"},
         1,
         [](Options& o) {
             // The R is looked for after the digits, so -S1R is method 1 reversed and -S11 is
             // method 11.
             o.sort_method = 1;
             o.sort_reverse = 1;
         }},
        {{"-S0"}, 1, [](Options& o) { o.sort_method = 2; }},
        {{"-S12"}, 1, [](Options& o) { o.sort_method = 2; }},
        {{"-Sx"}, 1, [](Options& o) { o.sort_method = 2; }},
        {{"-S"}, 1, [](Options& o) { o.sort_method = 2; }},
        {{"-S3x"}, 1, [](Options& o) { o.sort_method = 3; }},
        {{"-S5R", "-S3"}, 1, [](Options& o) { o.sort_method = 3; }},
        {{"-G50"}, 1, [](Options& o) { o.start_position = 50; }},
        {{"-G 12abc"}, 1, [](Options& o) { o.start_position = 12; }},
        {{"-G+7"}, 1, [](Options& o) { o.start_position = 7; }},
        {{"-G0"}, 1, [](Options& o) { o.start_position = 0; }},
        {{"-G-1"}, 1, [](Options& o) { o.start_position = -1; }},
        {{"-G-5"}, 1, [](Options& o) { o.start_position = 0; }},
        {{"-G-32768"}, 1, [](Options& o) { o.start_position = 0; }},
        {{"-G99999"}, 1, [](Options& o) { o.start_position = 32767; }},
        {{"-Gx"}, 1, [](Options& o) { o.start_position = 0; }},
        {{"-G5", "-G9"}, 1, [](Options& o) { o.start_position = 9; }},
        {{"-F"}, 1, [](Options& o) { o.user_file_name = ""; }},
        {{"-?"}, 0, nullptr},
        {{"-x"}, 0, nullptr},
        {{"/X"}, 0, nullptr},
        {{"-"}, 0, nullptr},
        {{"/"}, 0, nullptr},
        {{""}, 0, nullptr},
        {{"USER.BBS"}, 0, nullptr},
        {{"-A", "p"}, 1, [](Options& o) { o.access_file = "p"; }},
        {{"-E"}, 0, nullptr},
    };
    ExpectCases(cases);
}

// A value joined to its switch or given as the next argument; the next
// argument is taken only when it is not a switch itself.
TEST(CommandLine, JoinedAndSeparatedValues) {
    // -A has two meanings: alone, or before another switch, it picks the alternate colours; with a
    // value it names the access file. A leading slash does not decide by itself: /srv/bbs is taken
    // as a path, /p after -U is the batch switch, and /tmp is a path only because it exists, so
    // that row needs a system that has it.
    const std::vector<Case> cases = {
        {{"-U", "/srv/bbs"}, 1, [](Options& o) { o.user_path = "/srv/bbs/"; }},
        {{"-U/srv/bbs"}, 1, [](Options& o) { o.user_path = "/srv/bbs/"; }},
        {{"/u", "bbs"}, 1, [](Options& o) { o.user_path = "bbs/"; }},
        {{"-C", "/etc/tarvo.cfg"}, 1, [](Options& o) { o.config_path = "/etc/tarvo.cfg"; }},
        {{"-c", "My.Cfg", "-V"},
         1,
         [](Options& o) {
             // -V comes after the value and must be read as a switch of its own, not as part of
             // the path.
             o.config_path = "My.Cfg";
             o.browse_default = 1;
         }},
        {{"-L", "purge.log", "-P"},
         1,
         [](Options& o) {
             o.log_path = "purge.log";
             o.batch_mode = 1;
         }},
        {{"-F", "users.dat"}, 1, [](Options& o) { o.user_file_name = "users.dat"; }},
        {{"-A", "/srv/bbs/ACCESS.CTL"},
         1,
         [](Options& o) { o.access_file = "/srv/bbs/ACCESS.CTL"; }},
        {{"-AACCESS.CTL"}, 1, [](Options& o) { o.access_file = "ACCESS.CTL"; }},
        {{"-A"}, 1, [](Options& o) { o.alternate_colours = 1; }},
        {{"-A", "-D"},
         1,
         [](Options& o) {
             // -D is not taken as a file name, so both switches count.
             o.alternate_colours = 1;
             o.lastread_debug = 1;
         }},
        {{"-S", "5R"},
         1,
         [](Options& o) {
             // A separate value goes through the same reading as a joined one, the R for reverse
             // included.
             o.sort_method = 5;
             o.sort_reverse = 1;
         }},
        {{"-G", "12"}, 1, [](Options& o) { o.start_position = 12; }},
        {{"-S", "-P"},
         1,
         [](Options& o) {
             // With -P next, -S has no value and falls back to method 2, and -P still does its own
             // work.
             o.sort_method = 2;
             o.batch_mode = 1;
         }},
        {{"-G", "x"}, 0, nullptr},  // not a number: refused as a plain word
        // A switch right after keeps the value empty.
        {{"-L", "-U/x/"}, 1, [](Options& o) { o.user_path = "/x/"; }},
        {{"-U", "/p"}, 1, [](Options& o) { o.batch_mode = 1; }},
        {{"-U", "-L", "x.log"}, 1, [](Options& o) { o.log_path = "x.log"; }},
        // A path of one part that exists is a value, not "/t" + "mp".
        {{"-U", "/tmp"}, 1, [](Options& o) { o.user_path = "/tmp/"; }},
        {{"-C"}, 1, [](Options&) {}},
        {{"-U", ""}, 1, [](Options&) {}},
    };
    ExpectCases(cases);
}

TEST(CommandLine, ARefusedArgumentIsNamedWithTheReason) {
    // The first argument that cannot be used is named exactly as typed. In the second row the two
    // before it are fine, so only "extra" appears.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"USER.BBS"}, "USER.BBS: not a switch (a switch begins with - or /)"},
        {{"-U", "/srv/bbs/", "extra"}, "extra: not a switch (a switch begins with - or /)"},
        {{"-P", "-Z"}, "-Z: no such switch"},
        {{"/x"}, "/x: no such switch"},
        {{"-"}, "-: no switch letter after the - or /"},
        {{"-?"}, ""},  // the help asked for is no refusal
    };
    for (const auto& [args, want] : cases) {
        const std::vector<std::string_view> views(args.begin(), args.end());
        Options o;
        // Filled beforehand, so the -? row shows that the parser empties the text when nothing was
        // refused, and does not merely leave it alone.
        std::string refused = "left over";
        // Every row has at least one argument, so args[0] is there to name it.
        EXPECT_EQ(ParseCommandLine(views, o, &refused), 0) << args[0];
        EXPECT_EQ(refused, want) << args[0];
    }
}

TEST(CommandLine, MonochromePresetIsKept) {
    Options o;
    // Set before parsing, as a caller would on a monochrome screen. The parser may only change
    // what the switches name; starting over from default options would lose this.
    o.mono_attributes = 1;
    const std::vector<std::string_view> args = {"-A"};
    ASSERT_EQ(ParseCommandLine(args, o), 1);
    EXPECT_EQ(o.mono_attributes, 1);
}

TEST(CommandLine, HelpTextLines) {
    const std::string text(HelpText());
    // substr from 0 is valid even on an empty text, so an empty help fails the comparison instead
    // of throwing.
    EXPECT_EQ(text.substr(0, 1), "\n");
    EXPECT_NE(text.find("\nTarvo v2.01"), std::string::npos);
    EXPECT_NE(text.find("\n\n    Syntax:  Tarvo [-switch -switch ... ]\n\n"
                        "\t -U<path>  Path to Maximus User files & Area.Dat\n"),
              std::string::npos);
    const std::string tail =
        "\t -G###     Start at ### record, zero based\n"
        "\t -I        Never set system mouse sensitivity\n"
        "\t -?        Program help screen\n\n\n";
    // Has to stop the test: with a shorter text the unsigned subtraction below would wrap to a
    // huge position and substr would throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // Tabs open the switch lines, so adding or removing a switch in the help means changing this
    // count.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\t'), 16);
}

}  // namespace
