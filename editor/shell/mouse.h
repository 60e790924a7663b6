// The system mouse's sensitivity. The editor has no pointer support, so no
// mouse is ever found: the sensitivity reads 50 and 50 and setting it does
// nothing (with a mouse it would be set only when apply_mouse_speed is on).
#pragma once

#include "editor/shell/editor_state.h"

struct MouseSensitivity {
    int x = 50;
    int y = 50;
};

inline MouseSensitivity GetMouseSensitivity() {
    return {};
}
inline void SetMouseSensitivity(EditorState& /*state*/, int /*x*/, int /*y*/) {}
