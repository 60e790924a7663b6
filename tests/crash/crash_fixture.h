// What the crash tests share: a directory whose files are put back to a
// saved picture before each run, and the picture itself.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace crashtest {

namespace fs = std::filesystem;

// Every file below a directory, by its path relative to it, with its bytes.
using Files = std::map<std::string, std::vector<unsigned char>>;

inline Files Picture(const fs::path& dir) {
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), dir).string()] =
                testsupport::ReadFileBytes(entry.path());
    return files;
}

// Empties the directory and writes the files of a picture into it.
inline void Restore(const fs::path& dir, const Files& files) {
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
    for (const auto& [name, bytes] : files) {
        fs::create_directories((dir / name).parent_path());
        testsupport::WriteFileBytes(dir / name, bytes);
    }
}

}  // namespace crashtest
