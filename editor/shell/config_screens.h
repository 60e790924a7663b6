// The configuration screens of the Configuration pull-down: the four label
// tables (access levels, keys, languages, compression programs), the mouse
// sensitivity and the date format. Each changes ConfigRecord in place and
// sets config_changed when a change is kept; none writes the file.
#pragma once

#include "editor/shell/editor_state.h"

// The label screens: one entry form over the table's slots; a normal end
// keeps what was typed (at most the slot's width, NUL-terminated) and marks
// the configuration changed, Esc leaves every slot as it was. A window that
// cannot be opened: nothing happens.
void AccessLabelsScreen(EditorState& state);
void KeyLabelsScreen(EditorState& state);
void LanguageLabelsScreen(EditorState& state);
void CompLabelsScreen(EditorState& state);

// MOUSE SENSITIVITY: steps mouse_x and mouse_y (0 to 100) one at a time,
// setting the mouse at once; Esc puts the mouse and both settings back as
// they were on entry.
void MouseSpeedScreen(EditorState& state);

// BACKUP COPIES: the number of copies a backup keeps (USER.BAK and the
// older ones; the lastread files' the same), 1 to 99, in one entry field. A
// normal end with a new number stores it and marks the configuration
// changed; Esc, a blank or 0 leaves it. A window that cannot be opened:
// nothing happens.
void BackupCopiesScreen(EditorState& state);

// The date format list: a format other than the one in force is stored,
// marks the configuration changed and asks the screens to redraw
// (main_loop_code 10). A window that cannot be opened ends the editor.
void DateFormatScreen(EditorState& state);
