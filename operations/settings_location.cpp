// The one search order for TARVO.CFG and the place of a new one, and the
// editor's directory as another program of the suite finds it.
#include "operations/settings_location.h"

#include <unistd.h>

#include <array>
#include <filesystem>
#include <system_error>

#include "operations/config_record.h"
#include "userbase/file_location.h"
#include "userbase/shared_file.h"

namespace {

constexpr std::string_view kEditorProgram = "tarvop";

// Where the editor sits relative to another program's directory: beside it
// (installed in one bin/, or unpacked in one folder), the build tree
// (query/tarvoq/ and query/ beside editor/), the installed extension
// (lib/tarvo/ beside bin/).
constexpr std::array<std::string_view, 4> kEditorPlaces = {"", "../../editor/", "../editor/",
                                                           "../../bin/"};

// The settings file in dir when one is there, as it is named on disk.
bool FoundIn(std::string_view dir, std::string& path) {
    const std::string found = ResolveExistingPath(std::string(dir) + std::string(kConfigFileName));
    std::error_code ec;
    if (!std::filesystem::exists(found, ec)) return false;
    path = found;
    return true;
}

}  // namespace

SettingsLocation LocateSettings(std::string_view named, std::string_view editor_dir) {
    SettingsLocation where;
    if (!named.empty()) {
        where.path = std::string(named);
        std::error_code ec;
        where.found = std::filesystem::exists(ResolveExistingPath(where.path), ec);
        return where;
    }
    const std::string user_dir = UserConfigDirectory();
    if ((!user_dir.empty() && FoundIn(user_dir, where.path)) || FoundIn(editor_dir, where.path)) {
        where.found = true;
        return where;
    }
    const std::string dir = editor_dir.empty() ? std::string(".") : std::string(editor_dir);
    const bool writable = ::access(dir.c_str(), W_OK | X_OK) == 0;
    where.path = std::string(writable || user_dir.empty() ? editor_dir : user_dir) +
                 std::string(kConfigFileName);
    return where;
}

std::string EditorDirectoryFrom(std::string_view program_dir) {
    for (std::string_view place : kEditorPlaces) {
        const std::string dir = std::string(program_dir) + std::string(place);
        if (::access((dir + std::string(kEditorProgram)).c_str(), X_OK) == 0)
            return std::filesystem::path(dir).lexically_normal().string();
    }
    return std::string(program_dir);
}
