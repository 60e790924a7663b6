// The program-directory rule for the files the programs keep beside
// themselves, and the user's settings directory that stands in for it.
#include "userbase/file_location.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "userbase/shared_file.h"

// Works out paths by looking at the disk, the environment and the running process, and creates
// nothing, so a returned directory may not exist yet. UserConfigDirectory and ProgramDirectory
// return text that ends in '/' or is empty, the form that FileBesideProgram needs, since it joins
// names to directories by plain concatenation.
std::string FileBesideProgram(std::string_view program_dir, std::string_view name,
                              std::string_view fallback_dir) {
    const std::string beside = std::string(program_dir) + std::string(name);
    const std::string found = ResolveExistingPath(beside);
    std::error_code ec;
    if (std::filesystem::exists(found, ec)) return found;
    const std::string dir = program_dir.empty() ? std::string(".") : std::string(program_dir);
    // Making a new file takes search permission on the directory as well as write permission. Here
    // an empty program_dir has to be written as ".", because access fails on an empty path.
    if (::access(dir.c_str(), W_OK | X_OK) == 0) return beside;
    return std::string(fallback_dir) + std::string(name);
}

std::string UserConfigDirectory() {
    std::string base;
    // A relative or empty value is passed over and HOME is tried instead.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == '\0') {
            const struct passwd* pw = ::getpwuid(::getuid());
            home = pw != nullptr ? pw->pw_dir : nullptr;
        }
        if (home == nullptr || home[0] == '\0') return {};
        base = home;
        AppendDirSeparator(base);
        base += ".config";
    }
    AppendDirSeparator(base);
    return base + "tarvo/";
}

std::string ProgramDirectory() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || !self.has_parent_path()) return {};
    std::string directory = self.parent_path().string();
    AppendDirSeparator(directory);
    return directory;
}
