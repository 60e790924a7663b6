// Upgrade from profile: the edit screen's Upgd window, which gives the user
// shown one of the eight upgrade profiles in one step, or takes the last
// upgrade of the run back (Restore) while that user is shown.
#pragma once

#include <cstdint>
#include <span>

#include "editor/shell/editor_state.h"
#include "operations/config_record.h"
#include "userbase/access_classes.h"
#include "userbase/user_record.h"

// The last date a DateStamp holds: 31 December 2107.
inline constexpr std::uint16_t kLastStampDate = PackDate(2107, 12, 31);

// `from` moved forward by `months` months (a negative count counts as 0):
// the same day of the new month, or its last day when the month is shorter;
// a date past 31 December 2107 becomes that date. The time word is kept.
DateStamp AddMonths(DateStamp from, int months);

// Gives the profile to the user as the upgrade does, with `now` as the day
// and time of the upgrade: the expiry (a relative date becomes a date `now`
// plus the months), the access level, the credit and the keys.
void ApplyProfile(const UpgradeProfile& profile, DateStamp now, UserRecord& user);
// The same on a record's bytes of any version: a version 3 user gets, for the
// version 2 levels the profile names (access, demote level), the lowest class
// whose equivalent each is (LevelForSetting), its level set at 404 with the
// equivalent at 140.
void ApplyProfile(const UpgradeProfile& profile, DateStamp now, std::span<unsigned char> record,
                  const AccessClasses& classes);

// Whether Restore is offered for the user at `position` of the user file:
// an upgrade is held and the record there is the one upgraded, with the same
// lastread number.
bool RestoreAvailable(const EditorState& state, int position);

// The action of the edit screen's Upgd item on current_record (the edit
// window active, the edit screen's hot keys removed). A profile chosen or a
// Restore redraws the record and writes it back with SaveCurrentRecord; Esc
// changes nothing. Choosing a profile sets current_profile (config_changed is
// not touched) and keeps the user's values for Restore.
void UpgradeFromProfile(EditorState& state);
