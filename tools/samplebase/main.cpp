// mkuserbase: writes the deterministic sample user base into a directory.
// Usage: mkuserbase DIR [COUNT] [--seed N] [--version 2|3]; exit 2 on bad
// usage, 1 when a file cannot be written.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "tools/samplebase/sample_base.h"

namespace {

constexpr std::string_view kUsage =
    "usage: mkuserbase DIR [COUNT] [--seed N] [--version 2|3]  (COUNT 1 to 16384)\n";

struct Options {
    std::string dir;
    int count = samplebase::kDefaultCount;
    std::uint64_t seed = samplebase::kDefaultSeed;
    int version = samplebase::kSampleVersion2;
};

// "--name VALUE" or "--name=VALUE": the value, moving past it; null when
// `arg` is not the option or its value is missing.
const char* OptionValue(std::string_view name, int argc, char** argv, int& i) {
    const std::string_view arg = argv[i];
    if (arg == name) return ++i < argc ? argv[i] : nullptr;
    if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=')
        return argv[i] + name.size() + 1;
    return nullptr;
}

// A decimal number of at most 19 digits, nothing else.
bool ParseNumber(std::string_view text, std::uint64_t& value) {
    // Nineteen nines are still below 2 to the power 64, so the multiplication in the loop cannot
    // overflow. Empty text is refused here, signs and blanks in the loop.
    if (text.empty() || text.size() > 19) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

bool ParseArguments(int argc, char** argv, Options& options) {
    bool have_dir = false;
    bool have_count = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::uint64_t value = 0;
        if (arg.starts_with("--seed")) {
            const char* text = OptionValue("--seed", argc, argv, i);
            if (text == nullptr || !ParseNumber(text, value)) return false;
            options.seed = value;
        } else if (arg.starts_with("--version")) {
            const char* text = OptionValue("--version", argc, argv, i);
            if (text == nullptr || !ParseNumber(text, value) ||
                (value != samplebase::kSampleVersion2 && value != samplebase::kSampleVersion3))
                return false;
            options.version = static_cast<int>(value);
        } else if (!have_dir && !arg.empty() && arg[0] != '-') {
            options.dir = arg;
            have_dir = true;
        } else if (have_dir && !have_count && ParseNumber(arg, value) && value >= 1 &&
                   value <= samplebase::kMaxCount) {
            options.count = static_cast<int>(value);
            have_count = true;
        } else {
            return false;
        }
    }
    return have_dir;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseArguments(argc, argv, options)) {
        std::fputs(kUsage.data(), stderr);
        return 2;
    }
    std::error_code ec;
    std::filesystem::path root = std::filesystem::absolute(options.dir, ec).lexically_normal();
    std::string area_root = root.string();
    while (area_root.size() > 1 && area_root.back() == '/') area_root.pop_back();

    auto files =
        samplebase::BuildSampleBase(options.count, options.seed, area_root, options.version);
    if (ec || files.empty()) {
        std::fprintf(stderr, "mkuserbase: directory path too long: %s\n", options.dir.c_str());
        return 1;
    }
    std::string error;
    if (!samplebase::WriteSampleBase(options.dir, files, error)) {
        std::fprintf(stderr, "mkuserbase: %s\n", error.c_str());
        return 1;
    }
    // AREA.DAT names the areas by absolute paths, as the board writes it: a
    // copy of the directory still points here. A version 3 base has none.
    const bool v3 = options.version == samplebase::kSampleVersion3;
    std::printf("%d users written to %s (seed %llu%s)%s%s%s\n", options.count, area_root.c_str(),
                static_cast<unsigned long long>(options.seed), v3 ? ", version 3" : "",
                v3 ? "" : "; AREA.DAT names its areas in ", v3 ? "" : area_root.c_str(),
                v3 ? "" : "/msg");
    return 0;
}
