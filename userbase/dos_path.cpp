// Mapping the board's DOS paths onto the host directories of its drives.
#include "userbase/dos_path.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "userbase/shared_file.h"

namespace {

bool HasDriveLetter(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' &&
           std::isalpha(static_cast<unsigned char>(path[0])) != 0;
}

// The host directory of a drive, ending in '/'.
std::string DriveDirectory(char letter) {
    std::string variable = "TARVO_DRIVE_";
    variable += static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    const char* value = std::getenv(variable.c_str());
    std::string dir = value != nullptr && value[0] != '\0' ? value : "/";
    AppendDirSeparator(dir);
    return dir;
}

}  // namespace

std::string MapBoardPath(std::string_view path) {
    const bool drive = HasDriveLetter(path);
    if (!drive && path.find('\\') == std::string_view::npos) return std::string(path);

    std::string rest(drive ? path.substr(2) : path);
    for (char& c : rest)
        if (c == '\\') c = '/';
    // Where the case-blind search starts: the drive's directory, the root for
    // a path from the root, else the current directory.
    std::string mapped;
    if (drive) {
        mapped = DriveDirectory(path[0]);
    } else if (!rest.empty() && rest.front() == '/') {
        mapped = "/";
    }
    std::size_t pos = 0;
    while (pos < rest.size() && rest[pos] == '/') ++pos;

    bool searching = true;
    while (pos < rest.size()) {
        std::size_t end = rest.find('/', pos);
        const bool last = end == std::string::npos;
        if (last) end = rest.size();
        const std::string component = rest.substr(pos, end - pos);
        if (!component.empty()) {
            std::string next = mapped + component;
            if (searching) {
                const std::string found = ResolveExistingPath(next);
                std::error_code ec;
                if (std::filesystem::exists(found, ec))
                    next = found;
                else
                    searching = false;
            }
            mapped = next;
            if (!last) mapped += '/';
        }
        pos = last ? end : end + 1;
    }
    return mapped;
}
