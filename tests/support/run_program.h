// Runs a built program as a child process with arguments, in a working
// directory, and returns what it printed and how it ended.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/unprivileged.h"

namespace testsupport {

struct ProgramResult {
    int exit_code = -1;  // -1 when the program did not exit normally
    std::string out;     // standard output
    std::string err;     // standard error
};

// With `identity` the program runs as that user (see unprivileged.h).
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& working_dir = {},
                         const Identity* identity = nullptr);

}  // namespace testsupport
