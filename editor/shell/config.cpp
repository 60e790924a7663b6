// The configuration file as the sysop meets it: loading at start-up, "Save
// Changes", and the question at QUIT.
#include "editor/shell/config.h"

#include "editor/shell/dialogs.h"
#include "editor/shell/mouse.h"
#include "userbase/file_location.h"

namespace {

// Both the message box and the question sit in this window.
constexpr int kTop = 11, kLeft = 22, kBottom = 13, kRight = 56;
constexpr std::string_view kWriting = "Writing CFG file...";
constexpr std::string_view kNotSaved = "Configuration not saved!";
constexpr std::string_view kOfferSave = "Save Configuration Changes?";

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

}  // namespace

void ConfigLoad(EditorState& state) {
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

void ConfigOfferSave(EditorState& state) {
    if (state.config.config_changed == 0) return;
    if (AskYesNo(state, kOfferSave, kTop, kLeft, kBottom, kRight)) ConfigSave(state);
}
