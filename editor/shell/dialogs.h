// The standard dialogs of the editor (yes/no prompt, message box, error box,
// access-level chooser), the timed key wait and the tone. A window that cannot
// be opened ends the editor with FatalExit(1).
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "editor/shell/editor_state.h"

// Asks a question in an alert window at the given corners; Y, y and Enter
// answer yes (1), N, n and Esc no (0); other keys are ignored.
int AskYesNo(EditorState& state, std::string_view text, int top, int left, int bottom, int right);
// The same question with a band of lines right below its window saying what
// the answer Yes will do ("11 users removed, 239 kept"). The band is as wide
// as the question's window, or wider for a longer line (a line longer than
// the screen is cut at its start); it closes with the question. No lines:
// the question alone.
int AskYesNoWithBand(EditorState& state, std::string_view text, const console::Rect& box,
                     std::span<const std::string> band);
// Opens the same alert window with the text; the caller closes it
// (state.con.CloseWindow()).
void MessageBox(EditorState& state, std::string_view text, int top, int left, int bottom,
                int right);
// Shows the text in the error window with the error tone and waits for a key
// for about a second.
void ErrorBox(EditorState& state, std::string_view text);
// Discards keys typed ahead, then waits at most `limit` clock ticks (1/18.2 s)
// for a key: its character, or -1 when none came.
int WaitForKey(EditorState& state, long limit);
// Sounds a tone when use_sound is set; returns when its duration has passed.
void Tone(EditorState& state, int frequency, int duration_ms);
// Lets the sysop pick an access level from the list of the twelve; the value
// chosen, or `value` unchanged after Esc. `on_highlight` runs with the row
// (0 to 11, kAccessTable order) under the bar each time the bar rests.
int ChooseLevel(EditorState& state, int value,
                const std::function<void(int row)>& on_highlight = {});

// The tones of the editor.
inline constexpr int kSettingToneHz = 402, kSettingToneMs = 60;
inline constexpr int kDoneToneHz = 536, kDoneToneMs = 60;
inline constexpr int kErrorToneHz = 268, kErrorToneMs = 500;
