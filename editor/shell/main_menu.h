// The pull-down main menu: the bar, its File, Statistics, Global,
// Configuration and Index pull-downs, About and QUIT. Built afresh at every
// opening from the settings; the operations come from state.menu_actions.
#pragma once

#include "console/menu.h"
#include "editor/shell/editor_state.h"

// Runs the menu. Sets main_loop_code to 0 first and to 2 when it closes with
// QUIT; the toggles set it to 7 or 8. Returns the tag it closed with, or -1
// (with `end`, when given, telling Esc on the bar from a menu that failed).
int MainMenu(EditorState& state, console::MenuEnd* end = nullptr);

// What a screen does on Esc on its menu bar: runs the menu, ends the editor
// with FatalExit(1) when the menu failed, and offers to save a changed
// configuration when QUIT was chosen. Returns main_loop_code.
int OpenMainMenu(EditorState& state);
