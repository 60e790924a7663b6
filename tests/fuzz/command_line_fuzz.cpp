// The command lines of the four programs: any switches, letters, values and
// plain words. The three tools run on a sample user base in the work
// directory (their entry points, whole); the editor's switches go through its
// parser. Every value stays inside the work directory: after the first
// character of an argument every '/' becomes '_'. Input: the program (1
// byte), then the arguments separated by NUL bytes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "editor/shell/options.h"
#include "fuzz_support.h"

int dunrel_main(int argc, char** argv);
int kolvin_main(int argc, char** argv);
int pemsa_main(int argc, char** argv);

using namespace fuzzsupport;

namespace {

constexpr std::size_t kMaxArguments = 24;

std::vector<std::string> Arguments(std::span<const unsigned char> bytes) {
    std::vector<std::string> args;
    std::string current;
    for (unsigned char c : bytes) {
        if (c == 0) {
            if (args.size() < kMaxArguments) args.push_back(current);
            current.clear();
            continue;
        }
        current += current.empty() || c != '/' ? static_cast<char>(c) : '_';
    }
    if (!current.empty() && args.size() < kMaxArguments) args.push_back(current);
    return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Split in = SplitInput(data, size, 1);
    std::vector<std::string> args = Arguments(in.rest);
    const auto& dir = FreshWorkDir();
    WriteSample(dir, Sample(kSampleUsers));

    const int program = in.head[0] % 4;
    if (program == 3) {
        std::vector<std::string_view> views(args.begin(), args.end());
        Options options;
        std::string refused;
        const int good = ParseCommandLine(views, options, &refused);
        Check(good == 0 || good == 1, "the editor's parser answers 1 or 0");
        // A refusal names one of the arguments; only the help asked for
        // ("-?") ends the parse without one.
        bool named = refused.empty();
        for (const std::string& a : args)
            named = named || refused.compare(0, a.size() + 1, a + ":") == 0;
        Check(good == 1 ? refused.empty() : named, "a refused argument is named");
        Check(options.sort_method >= 0 && options.sort_method <= 11, "a sort method is 0 to 11");
        Check(options.user_path.empty() || options.user_path.back() == '/',
              "the user path ends in '/'");
        Check(!HelpText().empty(), "the help text is there");
        return 0;
    }
    // The tools' paths are taken from the work directory; Dunrel's default
    // report (beside the program) is named there too, a later -F overriding it.
    std::error_code ec;
    const auto previous = std::filesystem::current_path(ec);
    std::filesystem::current_path(dir, ec);
    Check(!ec, "the work directory is entered");
    int code = 0;
    if (program == 0) {
        args.insert(args.begin(), "-FDUNREL.TXT");
        code = RunEntry(dunrel_main, args);
        Check(code >= 0 && code <= 6, "Dunrel ends with one of its exit codes");
    } else if (program == 1) {
        code = RunEntry(kolvin_main, args);
        Check(code >= 0 && code <= 4, "Kolvin ends with one of its exit codes");
    } else {
        code = RunEntry(pemsa_main, args);
        Check(code >= 0 && code <= 8, "Pemsa ends with one of its exit codes");
    }
    std::filesystem::current_path(previous, ec);
    return 0;
}
