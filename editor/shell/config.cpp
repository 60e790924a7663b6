// The configuration file as the sysop meets it: loading at start-up, "Save
// Changes" and the timed note of where it saved, and the question at QUIT.
#include "editor/shell/config.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "editor/shell/dialogs.h"
#include "editor/shell/exits.h"
#include "editor/shell/mouse.h"
#include "userbase/file_location.h"

namespace {

// Both the message box and the question sit in this window.
constexpr int kTop = 11, kLeft = 22, kBottom = 13, kRight = 56;
constexpr std::string_view kWriting = "Writing CFG file...";
constexpr std::string_view kNotSaved = "Configuration not saved!";
constexpr std::string_view kOfferSave = "Save Configuration Changes?";
// After Save Changes, for about two seconds or until a key: where the
// settings went, in a window widened (and the path cut at its front) to fit.
constexpr std::string_view kSavedTo = "Settings saved to ";
constexpr long kSavedWaitTicks = 36;
constexpr int kScreenColumns = 80;
constexpr std::string_view kCutMark = "...";

// Whether a path names the editor's own settings file (its name, ignoring
// case): a damaged one of those is removed, as the board's tools expect;
// any other file that -C names is never the editor's to remove.
bool NamesTheSettingsFile(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    return name.size() == kConfigFileName.size() &&
           std::equal(name.begin(), name.end(), kConfigFileName.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) ==
                      std::toupper(static_cast<unsigned char>(b));
           });
}

void ApplyMouse(EditorState& state) {
    SetMouseSensitivity(state, state.config.record.mouse_x, state.config.record.mouse_y);
}

// The user's settings directory is made by the first save; any other
// directory (the program's, one named by -C) must be there already.
bool InUserConfigDirectory(const std::string& path) {
    const std::string dir = UserConfigDirectory();
    return !dir.empty() && path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
           path.find('/', dir.size()) == std::string::npos;
}

// The note's text and its window, centred on the screen, never narrower
// than the save's own window.
void ShowSavedTo(EditorState& state) {
    std::error_code ec;
    std::string path =
        std::filesystem::absolute(state.config.config_path, ec).lexically_normal().string();
    if (ec) path = state.config.config_path;
    const std::size_t room = kScreenColumns - 4 - kSavedTo.size();
    if (path.size() > room)
        path = std::string(kCutMark) + path.substr(path.size() - room + kCutMark.size());
    const std::string text = std::string(kSavedTo) + path;
    const int width = std::max(kRight - kLeft + 1, static_cast<int>(text.size()) + 4);
    const int left = (kScreenColumns - width) / 2;
    MessageBox(state, text, kTop, left, kBottom, left + width - 1);
    state.con.Refresh();
    WaitForKey(state, kSavedWaitTicks);
    state.con.CloseWindow();
}

}  // namespace

void ConfigLoad(EditorState& state) {
    // A file of another name that is no settings file (-C naming the user
    // file by mistake, say) is left as it is and the editor does not start:
    // removing it, or saving over it later, would destroy it.
    if (!NamesTheSettingsFile(state.config.config_path)) {
        ConfigRecord scratch{};
        std::string problem;
        if (PeekConfigFile(state.config.config_path, scratch, &problem) ==
            ConfigFileState::kDiscarded) {
            state.exit_notes.push_back(problem);
            FatalExit(state, 1);
        }
    }
    switch (ReadConfigFile(state.config.config_path, state.config.record)) {
        case ConfigFileState::kLoaded:
            ApplyMouse(state);
            break;
        case ConfigFileState::kConverted:
            // The old file is gone by now: converted settings that could not
            // be written are still to be saved, and QUIT offers that.
            if (!ConfigSave(state)) state.config.config_changed = 1;
            ApplyMouse(state);
            break;
        case ConfigFileState::kMissing:
        case ConfigFileState::kDiscarded:
            break;
    }
}

int ConfigSave(EditorState& state) {
    NewConfigFile file =
        CreateConfigFile(state.config.config_path, InUserConfigDirectory(state.config.config_path));
    int saved = 0;
    if (file) {
        MessageBox(state, kWriting, kTop, kLeft, kBottom, kRight);
        saved = WriteConfigRecord(std::move(file), state.config.record);
        state.con.CloseWindow();
    }
    if (!saved) {
        ErrorBox(state, kNotSaved);
        return 0;
    }
    state.config.config_changed = 0;
    return 1;
}

void ConfigSaveChanges(EditorState& state) {
    if (ConfigSave(state)) ShowSavedTo(state);
}

void ConfigOfferSave(EditorState& state) {
    if (state.config.config_changed == 0) return;
    if (AskYesNo(state, kOfferSave, kTop, kLeft, kBottom, kRight)) ConfigSave(state);
}
