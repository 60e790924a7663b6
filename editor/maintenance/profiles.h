// The upgrade profiles: the UPGRADE PROFILE CONFIGURATION screen that edits
// the eight profiles of the configuration, the profile expiry editor, and the
// plugging of the Configuration pull-down's screens into the main menu.
#pragma once

#include "editor/widgets/expiry_editor.h"
#include "operations/config_record.h"
#include "editor/shell/editor_state.h"

// The PROFILE ACCOUNT EXPIRY window: the account expiry editor with a date
// relative to the day of the upgrade (Date Rel, flag bit 7, with its months)
// beside the absolute date, the minutes and the actions.
extern const ExpiryLayout kProfileExpiryLayout;

// Edits a profile's demote level, minutes, months, absolute date and expiry
// flags in place. 1 when the demote level, the flags, the minutes or the
// months differ from their values at entry, or the date's shown text does;
// else 0. Esc on the bar puts back all but the date.
int EditProfileExpiry(EditorState& state, UpgradeProfile& profile);

// The menu action of Configuration -> UpGrade Profile. Changes the profiles
// and current_profile in place and sets config_changed for every change kept;
// writes nothing. Returns at once when its window cannot be opened.
void UpgradeProfileScreen(EditorState& state);

// Fills the Configuration entries of state.menu_actions: UpGrade Profile and
// the label, mouse speed and date format screens.
void InstallConfigurationScreens(EditorState& state);
