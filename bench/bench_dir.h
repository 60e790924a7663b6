// The working directory of a benchmark program: its own below the temporary
// directory, named with the process number, so that runs side by side (other
// builds of the suite on the same machine) never share one.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

inline std::filesystem::path BenchDirectory(const std::string& name) {
    return std::filesystem::temp_directory_path() /
           (name + "-" + std::to_string(static_cast<long>(::getpid())));
}
