// The Upgd window of the edit screen: the profile row with Restore, the title
// of the profile under the bar, the application of a profile to the current
// user (on a version 3 base through the classes) and the run's one undo copy.
#include "editor/screens/upgrade.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "console/menu.h"
#include "editor/screens/record_commit.h"
#include "editor/shell/colours.h"
#include "editor/shell/formatting.h"
#include "editor/widgets/key_widgets.h"
#include "operations/scan_rules.h"
#include "userbase/record_layout.h"

namespace {

// --- Texts, positions and colours -------------------------------------------

constexpr console::Rect kWindow{12, 18, 20, 60};
constexpr console::Attr kWindowAttr = 0x4F;
// The key hint is part of this line and is printed again from column 17 in its own colour, so the
// spaces before "Enter" must keep it at kHintCol.
constexpr std::string_view kTitleLine = " UPGRADE         Enter=UpGrade ESC=Abort ";
constexpr std::string_view kHint = "Enter=UpGrade ESC=Abort";
constexpr int kHintCol = 17;
constexpr console::Attr kHintAttr = 0x4B;
constexpr int kLineRow = 1, kLineLength = 42;
constexpr console::Attr kLabelAttr = 0x4E;
constexpr int kSelectRow = 3;
constexpr std::string_view kSelectLabel = "Select Profile:";
constexpr int kTitleRow = 5;
constexpr std::string_view kTitleLabel = "Title:";
constexpr int kLabelCol = 1;
constexpr int kProfileTitleCol = 7;
// Titles are padded to this width, so a shorter title wipes out what is left of a longer one shown
// before it.
constexpr std::size_t kProfileTitleWidth = 33;
constexpr console::Attr kProfileTitleAttr = 0x07;

// The eight digits stand at columns 17, 19 and so on up to 31 (17 + 2 * 7), which leaves column 33
// free for Restore.
constexpr int kFirstItemCol = 17, kItemSpacing = 2;
constexpr int kRestoreCol = 33;
// The profile items use their index, 0 to 7, as tag; this is the first value past them, so it can
// never be taken for a profile.
constexpr int kRestoreTag = 8;
constexpr std::string_view kRestoreText = "Restore";
// The key help.
constexpr std::string_view kHelpTitle = "Upgrade";
constexpr std::string_view kProfileHelp = "upgrade the user by that profile";
constexpr std::string_view kRestoreHelp = "put the user back as before the upgrade";
constexpr std::string_view kEnterHelp = "upgrade by the profile under the bar";
constexpr std::string_view kEscHelp = "leave the user as is";
constexpr console::Attr kItemAttr = 0x4B;
constexpr console::Attr kUnavailableAttr = 0x47;
constexpr console::Attr kSelectionAttr = 0x3F;

// A profile whose access holds this value leaves the user's access level alone; any other value, 0
// included, is given to the user.
constexpr std::int16_t kNoAccessChange = -9;
// Marks a profile's expiry as a number of months from now. The bit belongs to the profile and is
// taken out before the flags reach the user.
constexpr std::uint8_t kRelativeDate = 0x80;
constexpr int kKeyBits = 32;

// The century rule matters here because stamps run to 2107: 2000 is a leap year, 2100 is not.
bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12; it indexes the table without a check.
int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The seven values of a user that an upgrade changes, copied between the
// user record and the undo copy (both name them alike).
template <typename From, typename To>
void CopyUpgradedValues(const From& from, To& to) {
    // One list serves both directions, keeping and restoring. A value that ApplyProfile changes
    // but that is not copied here would survive a Restore.
    to.access_level = from.access_level;
    to.expiry_flags = from.expiry_flags;
    to.expiry_demote_level = from.expiry_demote_level;
    to.expiry_date = from.expiry_date;
    to.expiry_minutes = from.expiry_minutes;
    to.credit = from.credit;
    to.keys = from.keys;
}

// The user's values before the upgrade, and whose record they are (with the
// level at 404 of a version 3 user).
void KeepForRestore(EditorState& state) {
    const UserRecord& u = state.current_record.user();
    UpgradeUndo& undo = state.upgrade_undo;
    CopyUpgradedValues(u, undo);
    undo.class_level = static_cast<std::uint16_t>(UserLevel(state.current_record.bytes()));
    undo.present = true;
    undo.record = state.files.slot(kUserSlot).Physical(state.current_position);
    undo.lastread_number = u.lastread_number;
}

void Restore(EditorState& state) {
    CopyUpgradedValues(state.upgrade_undo, state.current_record.user());
    const std::span<unsigned char> record = state.current_record.bytes();
    if (LevelsAreClasses(record))
        WriteNumber(record, FieldId::kAccessLevel, state.upgrade_undo.class_level);
    state.upgrade_undo.Clear();
    state.records_changed = true;
}

void ShowTitle(EditorState& state, int tag) {
    // With the bar on Restore the tag is 8, which is no profile, and the title field is then
    // filled with blanks.
    const std::string_view title = tag >= 0 && tag < kProfileCount
                                       ? FieldText(state.config.record.profiles[tag].title)
                                       : std::string_view{};
    state.con.Print(kTitleRow, kProfileTitleCol, kProfileTitleAttr,
                    PadText(title, kProfileTitleWidth));
}

}  // namespace

DateStamp AddMonths(DateStamp from, int months) {
    // Months are counted from 0 here so that division carries into the year. November plus 3 gives
    // t = 10 + 3 = 13: one year on, and 13 % 12 + 1 = 2, February.
    const int t = DateMonth(from.date) - 1 + std::max(months, 0);
    const int year = DateYear(from.date) + t / 12;
    const int month = t % 12 + 1;
    DateStamp to = from;
    // Tested before packing, so a year beyond the last one a stamp can hold never reaches
    // PackDate.
    if (year > DateYear(kLastStampDate)) {
        to.date = kLastStampDate;
    } else {
        // 31 January plus one month asks for day 31 of February and gets 28, or 29 in a leap year.
        to.date = PackDate(year, month, std::min(DateDay(from.date), DaysInMonth(year, month)));
    }
    return to;
}

void ApplyProfile(const UpgradeProfile& p, DateStamp now, UserRecord& u) {
    ApplyProfile(p, now, {reinterpret_cast<unsigned char*>(&u), sizeof u}, AccessClasses{});
}

void ApplyProfile(const UpgradeProfile& p, DateStamp now, std::span<unsigned char> record,
                  const AccessClasses& classes) {
    UserRecord& u = *reinterpret_cast<UserRecord*>(record.data());
    // A version 3 user gets the lowest class of each level the profile names.
    const bool classes_apply = LevelsAreClasses(record);
    if (p.set_expiry != 0) {
        if (p.expiry_flags & kRelativeDate) {
            u.expiry_flags =
                static_cast<std::uint8_t>((p.expiry_flags & ~kRelativeDate) | kExpireByDate);
            u.expiry_date = AddMonths(now, p.rel_months);
        } else {
            u.expiry_flags = p.expiry_flags;
            u.expiry_date = p.expiry_date;
        }
        if (classes_apply)
            WriteNumber(record, FieldId::kExpiryDemoteLevel,
                        LevelForSetting(record, p.demote_level, classes));
        else
            u.expiry_demote_level = p.demote_level;
        u.expiry_minutes = p.expiry_minutes;
    }
    if (p.access != kNoAccessChange) {
        if (classes_apply)
            SetUserLevel(record, LevelForSetting(record, p.access, classes), classes);
        else
            u.access_level = p.access;
    }
    if (p.set_credit != 0) u.credit = p.credit;
    for (int bit = 0; bit < kKeyBits; ++bit) {
        const std::uint32_t mask = std::uint32_t{1} << bit;
        if (p.key_mask[bit] == kKeyClear) u.keys &= ~mask;
        if (p.key_mask[bit] == kKeySet) u.keys |= mask;
    }
}

bool RestoreAvailable(const EditorState& state, int position) {
    const UpgradeUndo& undo = state.upgrade_undo;
    // The lastread number is compared with current_record, not with a record read at `position`,
    // so the caller must pass the position current_record came from.
    return undo.present && undo.record >= 0 &&
           state.files.slot(kUserSlot).Physical(position) == undo.record &&
           state.current_record.user().lastread_number == undo.lastread_number;
}

void UpgradeFromProfile(EditorState& state) {
    std::int16_t& current = state.config.record.current_profile;
    if (current < 0 || current >= kProfileCount) current = 0;
    const bool restore = RestoreAvailable(state, state.current_position);

    console::Console& con = state.con;
    OpenWindowOrExit(state, kWindow, kWindowAttr, kWindowAttr);
    con.HideCursor();
    con.Print(0, 0, kWindowAttr, kTitleLine);
    con.Print(0, kHintCol, kHintAttr, kHint);
    con.HorizontalLine(kLineRow, 0, kLineLength, colours::kBorderType, kWindowAttr);
    con.Print(kSelectRow, kLabelCol, kLabelAttr, kSelectLabel);
    con.Print(kTitleRow, kLabelCol, kLabelAttr, kTitleLabel);

    console::Menu menu;
    menu.BeginInActiveWindow();
    menu.Help(kHelpTitle);
    menu.DescribeKey(console::kEnter, kEnterHelp);
    menu.DescribeKey(console::kEsc, kEscHelp);
    for (int k = 0; k < kProfileCount; ++k) {
        const char digit = static_cast<char>('1' + k);
        menu.Item(kSelectRow, kFirstItemCol + kItemSpacing * k, std::string(1, digit), digit, k);
        menu.ItemHelp(kProfileHelp);
    }
    menu.Item(kSelectRow, kRestoreCol, kRestoreText, 'R', kRestoreTag,
              restore ? 0 : console::kItemUnavailable);
    menu.ItemHelp(kRestoreHelp);
    menu.OnHighlight([&state](int tag) { ShowTitle(state, tag); });
    menu.End(current, console::kMenuTypeRow, 0, 0, kItemAttr, kItemAttr, kUnavailableAttr,
             kSelectionAttr);
    const int tag = GetOrExit(state, menu);
    con.CloseWindow();
    if (tag < 0) return;

    if (tag == kRestoreTag) {
        Restore(state);
    } else {
        current = static_cast<std::int16_t>(tag);
        KeepForRestore(state);
        DateStamp now{};
        DateStampNow(now);
        ApplyProfile(state.config.record.profiles[tag], now, state.current_record.bytes(),
                     state.access_classes);
    }
    RedrawRecord(state);
    SaveCurrentRecord(state);
}
