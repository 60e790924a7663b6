// The UPGRADE PROFILE CONFIGURATION screen: the shown profile's values, the
// access-level list, the bar with its First/Last/-/+ hot keys and the editing
// of each value; the PROFILE ACCOUNT EXPIRY layout of the expiry editor.
#include "editor/maintenance/profiles.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "console/form.h"
#include "console/menu.h"
#include "editor/shell/colours.h"
#include "editor/shell/config_screens.h"
#include "editor/shell/dialogs.h"
#include "editor/shell/exits.h"
#include "editor/shell/formatting.h"
#include "editor/widgets/key_widgets.h"
#include "editor/widgets/level_grid.h"

namespace {

using console::Attr;

// --- The PROFILE ACCOUNT EXPIRY window ---------------------------------------

constexpr std::uint8_t kRelativeDate = 0x80;

// The rows 4 to 7 lie inside the first box of kProfileExpiryLayout, whose border is on rows 3 and
// 8; moving the box means moving these. The flag in each entry is the expiry_flags bit the kind
// stands for, 0 for None.
constexpr std::array<ExpiryListEntry, 4> kProfileKinds{{
    {4, " None     ", 'N', 0, "None    "},
    {5, " Date Abs ", 'D', kExpireByDate, "Date Abs"},
    {6, " Date Rel ", 'R', kRelativeDate, "Date Rel"},
    {7, " Time     ", 'T', kExpireByTime, "Time    "},
}};
// Rows 11 to 13 fill the second box, bordered on rows 10 and 14.
constexpr std::array<ExpiryListEntry, 3> kProfileActions{{
    {11, " None     ", 'N', 0, "None     "},
    {12, " Demote   ", 'D', kExpireDemote, "Demote   "},
    {13, " Hangup   ", 'H', kExpireHangUp, "HangUp   "},
}};
// The first two label the boxes; the others stand left of the values that the layout places on the
// same rows. "Expiry by    :" is 14 characters from column 20, so its value starts at column 34.
constexpr std::array<ExpiryLabel, 8> kProfileExpiryLabels{{{2, 4, "Expiry"},
                                                           {9, 4, "Action"},
                                                           {3, 20, "Expiry by    :"},
                                                           {5, 20, "Absolute Date:"},
                                                           {7, 20, "Rel Date Mths:"},
                                                           {9, 20, "Expiry Time  :"},
                                                           {11, 20, "Action      :"},
                                                           {13, 20, "Demote to   :"}}};
// The columns leave one blank between items: EXpiry takes 1 to 6 and Action starts at 8. A longer
// text shifts every item after it.
constexpr std::array<ExpiryBarItem, 7> kProfileExpiryBar{{
    {"EXpiry", 1, 'X', ExpiryStep::kKind},
    {"Action", 8, 'A', ExpiryStep::kAction},
    {"AbsDate", 15, 'D', ExpiryStep::kDate},
    {"RelDate", 23, 'R', ExpiryStep::kMonths},
    {"Time", 31, 'T', ExpiryStep::kMinutes},
    {"Priv", 36, 'P', ExpiryStep::kPriv},
    {"Quit", 41, 'Q', ExpiryStep::kQuit},
}};

// --- The profile screen: texts, positions and colours ------------------------

constexpr console::Rect kWindow{1, 4, 23, 74};
// The columns inside kWindow's border: 4 to 74 is 71 columns, less one on either side. Rows run
// from 0 to 20 in the same way, so the bar on row 20 is the last.
constexpr int kWidth = 69;
constexpr std::string_view kHeading =
    " UPGRADE PROFILE CONFIGURATION                Profile       of       ";
static_assert(kHeading.size() == kWidth);
constexpr Attr kHeadingAttr = 0x1F;
// Where "Profile" starts in kHeading. DrawFrame prints kHeadingWords over the same letters to
// recolour them, so the two texts and this column must agree.
constexpr int kHeadingWordsCol = 46;
constexpr std::string_view kHeadingWords = "Profile       of";
constexpr Attr kHeadingWordsAttr = 0x1E;
constexpr int kNumberCol = 54;
constexpr int kCountCol = 63;
// Typed out, while the navigation is bounded by kProfileCount; both have to change together.
constexpr std::string_view kCountText = "    8";
constexpr Attr kNumberAttr = 0x07;
constexpr int kLineRows[] = {1, 19};

// The access box and its level list.
constexpr int kBoxTop = 2, kBoxLeft = 1, kBoxBottom = 18, kBoxRight = 13;
constexpr Attr kBoxAttr = 0x1F;
constexpr int kBoxHeadingRow = 3, kBoxHeadingCol = 3, kBoxLineRow = 4;
constexpr std::string_view kBoxHeading = "Access";
// The levels take rows 5 up to the one above None. DrawLevelList puts None right after the last
// level and the menu puts it on kNoneRow, so both agree only while kAccessLevelCount is 12 (5 + 12
// = 17).
constexpr int kLevelFirstRow = 5, kLevelNameCol = 3;
constexpr int kNoneRow = 17;
constexpr std::string_view kNoneName = "None";
constexpr Attr kLevelAttr = 0x17;
// The list spans columns 2 to 12, the whole inside of the box; the offset of 1 puts the names in
// column 3, which is kLevelNameCol.
constexpr int kListCol = 2, kListWidth = 11, kListTextOffset = 1;
// Must differ from every index into kAccessTable, since those indexes are the tags of the other
// list items.
constexpr int kNoneTag = 12;

struct Label {
    int row;
    std::string_view text;
};
constexpr int kLabelCol = 16;
constexpr Attr kLabelAttr = 0x71;
constexpr std::array<Label, 9> kLabels{{{2, "Profile Title:"},
                                        {4, "Access:"},
                                        {6, "Set Credit:"},
                                        {8, "Credit:"},
                                        {10, "Set Expiry:"},
                                        {12, "Expiry:"},
                                        {14, "Value :"},
                                        {16, "Action:"},
                                        {18, "Demote:"}}};

constexpr int kLegendCol = 36;
constexpr int kMaskHeadingRow = 5;
constexpr std::string_view kMaskHeading = " Key Set Mask                  ";
constexpr Attr kMaskHeadingAttr = 0x3B;
constexpr int kMaskCol = 43;  // the legend column + 7
constexpr Attr kMaskAttr = 0x07;

// The values.
struct Place {
    // Relative to the inside of the window, like the other positions of this screen.
    int row, col;
};
constexpr Place kTitle{2, 35}, kAccess{4, 23}, kSetCredit{6, 29}, kCredit{8, 26};
constexpr Place kSetExpiry{10, 29}, kKind{12, 23}, kValue{14, 23}, kAction{16, 23};
constexpr Place kDemote{18, 23};
constexpr std::size_t kTitleWidth = 33;
// The value texts below are padded to this width, so that a shorter one wipes what a longer one
// left: "None     " covers "Date Abs ".
constexpr std::size_t kValueWidth = 9;
constexpr Attr kValueAttr = 0x07;
constexpr std::string_view kNoAccess = "None     ";
constexpr std::string_view kYes = "YES", kNo = " NO";
constexpr std::string_view kAbsText = "Date Abs ", kRelText = "Date Rel ";
constexpr std::string_view kTimeText = "Time     ", kNoneText = "None     ";
constexpr std::string_view kHangUpText = "HangUp   ", kDemoteText = "Demote   ";
// One mask character for each column of the title; the assertion below keeps the typed width equal
// to the shown one.
constexpr std::string_view kTitleMask = "?????????????????????????????????";
static_assert(kTitleMask.size() == kTitleWidth);
constexpr std::string_view kCreditMask = "%%%%%%";
constexpr long kMaxCredit = 65535;

// The bar on row 20.
constexpr int kBarRow = 20;
constexpr Attr kBarLineAttr = 0x1F;
constexpr Attr kBarText = 0x17;
constexpr Attr kBarHot = 0x1F;
constexpr Attr kBarSelection = 0x4F;
// In the order of kBar, and counted from 1: the item of a tag is kBar[tag - 1]. A new item needs
// its place in both.
enum BarTag {
    kFirstTag = 1,
    kPreviousTag,
    kNextTag,
    kLastTag,
    kAccessTag,
    kTitleTag,
    kCdtSetTag,
    kCreditTag,
    kExpSetTag,
    kExpiryTag,
    kKeysTag,
    kQuitTag,
};
// hot is the key that picks the item and hot_index the letter painted as such, so they have to
// name the same character: in "CdtSet" the S is at index 3.
struct BarItem {
    std::string_view text;
    int col;
    char hot;
    int hot_index;          // where the text shows its hot letter
    std::string_view help;  // what the item does, for the key help (F1)
};
constexpr std::array<BarItem, 12> kBar{{
    {"First", 1, 'F', 0, "first profile"},
    {"-", 7, '-', 0, "previous profile"},
    {"+", 9, '+', 0, "next profile"},
    {"Last", 11, 'L', 0, "last profile"},
    {"Access", 17, 'A', 0, "the access level it gives (None: the level stays)"},
    {"Title", 24, 'T', 0, "type the title shown when a profile is chosen"},
    {"CdtSet", 30, 'S', 3, "YES: it gives the Credit, replacing the user's"},
    {"Credit", 37, 'C', 0, "type the credit it gives"},
    {"EXpSet", 44, 'X', 1, "YES: it gives the Expiry, replacing the user's"},
    {"Expiry", 51, 'E', 0, "the expiry: a date, months from the upgrade, minutes"},
    {"Keys", 58, 'K', 0, "the keys it sets or clears: - leave, OFF clear, ON set"},
    {"QUIT", 64, 'Q', 0, "leave the screen"},
}};
// The key help.
constexpr std::string_view kHelpTitle = "Upgrade profiles";
constexpr std::array<console::KeyNote, 1> kHelpNotes{{
    {"Profile", "what Upgd on the edit screen gives one user at a time"},
}};
constexpr std::string_view kEscHelp = "leave the screen";
constexpr std::string_view kLevelsHelpTitle = "Access level of the profile";
constexpr std::string_view kLevelsEscHelp = "leave the level as it was";
constexpr std::string_view kTitleHelpTitle = "Profile title";
constexpr std::string_view kCreditHelpTitle = "Profile credit";

// The value kept in a profile's access when it gives no level. It is not a level, so it is tested
// for before LevelName or LevelIndex is called.
constexpr std::int16_t kNoAccessChange = -9;
constexpr int kLastProfile = kProfileCount - 1;

std::string Formatted(const char* format, long value) {
    char text[24];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Edits the profiles directly in the configuration record, with no copy to fall back on. Run loops
// over drawing the values, reading the bar and handing the chosen tag to Act; moving between
// profiles only changes current_profile, which Shown uses to find the profile to draw or edit.
class ProfileScreen {
  public:
    explicit ProfileScreen(EditorState& state) : state_(state), con_(state.con) {}

    void Run();

  private:
    // Indexes without a check: Run brings current_profile into range first, and Show is given only
    // 0 to kLastProfile. The reference stays with the profile shown when it was taken, even if
    // Show moves on.
    UpgradeProfile& Shown() { return state_.config.record.profiles[Current()]; }
    int Current() const { return state_.config.record.current_profile; }
    // Draws at once because the hot keys call it while the bar is still waiting for a key, when
    // Run's loop does not come round to redraw. Moving to another profile does not count as a
    // change of the configuration.
    void Show(int profile) {
        state_.config.record.current_profile = static_cast<std::int16_t>(profile);
        DrawValues();
    }
    void Put(Place at, std::string_view text, Attr attr = kValueAttr) {
        con_.Print(at.row, at.col, attr, text);
    }
    // Only marks the configuration as changed and sounds the tone; nothing is written to disk
    // here.
    void Changed() {
        Tone(state_, kSettingToneHz, kSettingToneMs);
        state_.config.config_changed = 1;
    }
    void DrawFrame();
    void DrawLevelList();
    void DrawValues();
    void MarkBarItem(int tag);
    void InstallHotKeys();
    void RemoveHotKeys();
    void Act(int tag);
    void ChooseAccess();
    void EditTitle();
    void EditCredit();
    // Any nonzero flag counts as set and goes to 0; 0 goes to 1.
    static void Toggle(std::uint8_t& flag) { flag = flag == 0 ? 1 : 0; }

    EditorState& state_;
    console::Console& con_;
};

// Draws what stays the same for all profiles, once per opening. DrawValues later prints over it
// without clearing, so each value has to cover its own field.
void ProfileScreen::DrawFrame() {
    con_.Print(0, 0, kHeadingAttr, kHeading);
    // Printed over kHeading, as is the count after it, so the whole heading line has to come
    // first.
    con_.Print(0, kHeadingWordsCol, kHeadingWordsAttr, kHeadingWords);
    con_.Print(0, kCountCol, kNumberAttr, kCountText);
    for (int row : kLineRows)
        con_.HorizontalLine(row, 0, kWidth, colours::kBorderType, colours::kMenuBorder);
    // Fills rows 3 to 17 and columns 2 to 12, the inside of the box, before the names go in; they
    // are printed here without padding.
    con_.Fill(kBoxTop + 1, kBoxLeft + 1, kBoxBottom - 1, kBoxRight - 1, ' ', kBoxAttr);
    DrawBox(con_, kBoxTop, kBoxLeft, kBoxBottom, kBoxRight, colours::kBorderType, kBoxAttr);
    con_.Print(kBoxHeadingRow, kBoxHeadingCol, kBoxAttr, kBoxHeading);
    con_.HorizontalLine(kBoxLineRow, kBoxLeft + 1, kBoxRight - kBoxLeft - 1, colours::kBorderType,
                        kBoxAttr);
    for (int i = 0; i < kAccessLevelCount; ++i)
        con_.Print(kLevelFirstRow + i, kLevelNameCol, kLevelAttr,
                   kAccessTable[static_cast<std::size_t>(i)].label);
    con_.Print(kNoneRow, kLevelNameCol, kLevelAttr, kNoneName);
    for (const Label& l : kLabels) con_.Print(l.row, kLabelCol, kLabelAttr, l.text);
    DrawKeyLegend(con_, kLegendCol);
    con_.Print(kMaskHeadingRow, kLegendCol, kMaskHeadingAttr, kMaskHeading);
    con_.Print(kBarRow, 0, kBarLineAttr, std::string(kWidth, ' '));
}

// Redraws every value of the shown profile, also those that did not change, so an edit only has to
// alter the record and let Run's loop draw it.
void ProfileScreen::DrawValues() {
    const UpgradeProfile& p = Shown();
    // If several kind bits are set, the absolute date wins over the relative one and that over the
    // time. Flags of just 0x80 give kind 2, "Date Rel". The number indexes kKinds below.
    const int kind = (p.expiry_flags & kExpireByDate)   ? 1
                     : (p.expiry_flags & kRelativeDate) ? 2
                     : (p.expiry_flags & kExpireByTime) ? 3
                                                        : 0;
    // Hang up wins over demote when both bits are set; the number indexes kActions.
    const int action = (p.expiry_flags & kExpireHangUp)   ? 2
                       : (p.expiry_flags & kExpireDemote) ? 1
                                                          : 0;
    // Profiles are numbered from 0 in the record and from 1 on the screen: index 0 shows as 1.
    con_.Print(0, kNumberCol, kNumberAttr, Formatted("%5d", Current() + 1));
    Put(kTitle, PadText(FieldText(p.title), kTitleWidth));
    Put(kAccess, p.access == kNoAccessChange ? kNoAccess : LevelName(p.access));
    Put(kSetCredit, p.set_credit ? kYes : kNo);
    Put(kCredit, Formatted("%6u", p.credit), colours::kField);
    Put(kSetExpiry, p.set_expiry ? kYes : kNo);
    static constexpr std::array<std::string_view, 4> kKinds{kNoneText, kAbsText, kRelText,
                                                            kTimeText};
    Put(kKind, kKinds[static_cast<std::size_t>(kind)], colours::kField);
    // Stays blank for kind None, which wipes the date or number of the profile shown before.
    std::string value(kValueWidth, ' ');
    if (kind == 1)
        value = PadText(FormatDate(p.expiry_date, state_.config.record.date_format), kValueWidth);
    if (kind == 2) value = Formatted("%9d", p.rel_months);
    if (kind == 3) value = Formatted("%9ld", p.expiry_minutes);
    Put(kValue, value, colours::kField);
    static constexpr std::array<std::string_view, 3> kActions{kNoneText, kDemoteText, kHangUpText};
    Put(kAction, kActions[static_cast<std::size_t>(action)], colours::kField);
    // The demote level is shown only when demoting is the action in effect; otherwise nine blanks
    // cover the old name, though the profile keeps its level.
    Put(kDemote, action == 1 ? LevelName(p.demote_level) : std::string_view("         "),
        colours::kField);
    // All three texts are three characters wide, so each covers the one before. A mask value that
    // is neither clear nor set shows as " - ".
    for (int bit = 0; bit < kKeyCount; ++bit) {
        const std::uint8_t v = p.key_mask[bit];
        con_.Print(KeyLegendRow(bit), kMaskCol + KeyLegendOffset(bit), kMaskAttr,
                   v == kKeyClear ? "OFF"
                   : v == kKeySet ? " ON"
                                  : " - ");
    }
}

// Repaints the item in the bar's unselected colours while its editor has the keyboard. The tag
// must be one of BarTag, as it is used as an index without a check.
void ProfileScreen::MarkBarItem(int tag) {
    const BarItem& item = kBar[static_cast<std::size_t>(tag - 1)];
    con_.Print(kBarRow, item.col, kBarText, item.text);
    con_.PrintChar(kBarRow, item.col + item.hot_index, kBarHot,
                   static_cast<std::uint8_t>(item.text[static_cast<std::size_t>(item.hot_index)]));
}

// What the bar item with the tag does: its hot key twin says the same.
std::string_view BarHelp(int tag) {
    return kBar[static_cast<std::size_t>(tag - 1)].help;
}

// The handlers hold this object's pointer, so RemoveHotKeys must run before the screen ends. They
// repeat the steps of Act for First, Last, - and +, and stop at either end instead of wrapping
// round.
void ProfileScreen::InstallHotKeys() {
    con_.SetHotKey(
        console::kHome, [this] { Show(0); }, console::kNoKey, BarHelp(kFirstTag));
    con_.SetHotKey(
        console::kEnd, [this] { Show(kLastProfile); }, console::kNoKey, BarHelp(kLastTag));
    con_.SetHotKey(
        console::kUp, [this] { Show(std::max(Current() - 1, 0)); }, console::kNoKey,
        BarHelp(kPreviousTag));
    con_.SetHotKey(
        console::kDown, [this] { Show(std::min(Current() + 1, kLastProfile)); }, console::kNoKey,
        BarHelp(kNextTag));
}

// Has to name the same four keys as InstallHotKeys; one left out would keep calling Show during an
// edit and after the screen is gone.
void ProfileScreen::RemoveHotKeys() {
    for (console::Key key : {console::kHome, console::kEnd, console::kUp, console::kDown})
        con_.RemoveHotKey(key);
}

// Runs the level list as a menu over the names DrawFrame painted. Item tags are indexes into
// kAccessTable, with kNoneTag for None, and are turned back into the stored value after the
// choice.
void ProfileScreen::ChooseAccess() {
    UpgradeProfile& p = Shown();
    console::Menu list;
    list.BeginInActiveWindow();
    list.Help(kLevelsHelpTitle);
    list.DescribeKey(console::kEsc, kLevelsEscHelp);
    for (int i = 0; i < kAccessLevelCount; ++i) {
        const std::string_view name = kAccessTable[static_cast<std::size_t>(i)].label;
        list.Item(kLevelFirstRow + i, kListCol, name, name[0], i);
    }
    list.Item(kNoneRow, kListCol, kNoneName, kNoneName[0], kNoneTag);
    // The list opens on the level the profile has now, so the stored value is first turned into a
    // tag: -9 gives 12.
    const int current = p.access == kNoAccessChange ? kNoneTag : LevelIndex(p.access);
    // On a version 3 base the classes of the level under the bar; None's tag
    // is past the rows: a blank line.
    LevelRowStatus status(state_);
    list.OnHighlight([&status](int tag) { status.Show(tag); });
    list.End(current, console::kMenuTypeList, kListWidth, kListTextOffset, kLevelAttr, kLevelAttr,
             kLevelAttr, kBarSelection);
    const int tag = GetOrExit(state_, list);
    // Esc: the profile is untouched, but the selection bar still has to be painted over.
    if (tag < 0) {
        DrawLevelList();
        return;
    }
    const std::int16_t value =
        tag == kNoneTag
            ? kNoAccessChange
            : static_cast<std::int16_t>(kAccessTable[static_cast<std::size_t>(tag)].value);
    DrawLevelList();
    // Choosing the level already set is no change: None on a profile holding -9 gives -9 again,
    // and neither the tone sounds nor the configuration is marked.
    if (value != p.access) {
        p.access = value;
        Changed();
    }
}

// The level list without a selection bar, as the frame shows it.
void ProfileScreen::DrawLevelList() {
    // The extra pass, with i equal to kAccessLevelCount, prints None on the row after the last
    // level.
    for (int i = 0; i <= kAccessLevelCount; ++i) {
        const std::string_view name =
            i < kAccessLevelCount ? kAccessTable[static_cast<std::size_t>(i)].label : kNoneName;
        // The leading blank puts the name in column 3 and the padding fills all 11 columns, so no
        // part of the selection bar remains.
        con_.Print(kLevelFirstRow + i, kListCol, kLevelAttr,
                   PadText(std::string(" ").append(name), kListWidth));
    }
}

// The form works on the profile's own title buffer, so there is nothing to copy back. A finished
// form counts as a change even if the text is the same.
void ProfileScreen::EditTitle() {
    UpgradeProfile& p = Shown();
    console::Form form(colours::kField, colours::kEditing);
    form.Help(kTitleHelpTitle);
    form.Field(kTitle.row, kTitle.col, std::span<char>(p.title, sizeof p.title), kTitleMask,
               console::kFieldUpdate);
    const int result = form.Read(con_);
    con_.HideCursor();
    // A form that fails ends the editor with code 1; there is no return to the screen.
    if (result == console::kFormError) FatalExit(state_, 1);
    if (result == console::kFormDone) Changed();
}

// Edits a text copy, right-aligned in six columns to fit kCreditMask; the credit is written only
// when the form is finished, so leaving it early keeps the old number.
void ProfileScreen::EditCredit() {
    UpgradeProfile& p = Shown();
    std::string text = Formatted("%6u", p.credit);
    console::Form form(colours::kField, colours::kEditing);
    form.Help(kCreditHelpTitle);
    form.Field(kCredit.row, kCredit.col, text, kCreditMask, console::kFieldUpdate);
    const int result = form.Read(con_);
    con_.HideCursor();
    if (result == console::kFormError) FatalExit(state_, 1);
    if (result != console::kFormDone) return;
    Changed();
    // Six digits can name more than the 16-bit credit holds.
    p.credit = static_cast<std::uint16_t>(std::clamp(ReadNumber(text), 0L, kMaxCredit));
}

// Carries out one bar item other than QUIT, which Run handles itself. The toggles change only the
// record and rely on Run to redraw; the items that open an editor are first repainted by
// MarkBarItem.
void ProfileScreen::Act(int tag) {
    UpgradeProfile& p = Shown();
    switch (tag) {
        case kFirstTag:
            Show(0);
            break;
        case kPreviousTag:
            Show(std::max(Current() - 1, 0));
            break;
        case kNextTag:
            Show(std::min(Current() + 1, kLastProfile));
            break;
        case kLastTag:
            Show(kLastProfile);
            break;
        case kAccessTag:
            MarkBarItem(tag);
            ChooseAccess();
            break;
        case kTitleTag:
            MarkBarItem(tag);
            EditTitle();
            break;
        case kCdtSetTag:
            Toggle(p.set_credit);
            Changed();
            break;
        case kCreditTag:
            MarkBarItem(tag);
            EditCredit();
            break;
        case kExpSetTag:
            Toggle(p.set_expiry);
            Changed();
            break;
        case kExpiryTag:
            MarkBarItem(tag);
            // Nonzero means that a compared value differs from its value at entry, so opening the
            // window and leaving all as it was does not mark the configuration.
            if (EditProfileExpiry(state_, p)) Changed();
            break;
        case kKeysTag:
            MarkBarItem(tag);
            EditKeyTriStateGrid(state_, KeyMask(p.key_mask), kMaskCol);
            break;
        default:
            break;
    }
}

void ProfileScreen::Run() {
    std::int16_t& current = state_.config.record.current_profile;
    // The number comes from the stored configuration and may be out of range; this must come
    // before the first Shown(), which would index past the profiles. An 8 becomes 0, the first
    // profile.
    if (current < 0 || current > kLastProfile) current = 0;
    if (!con_.OpenWindow(kWindow.top, kWindow.left, kWindow.bottom, kWindow.right,
                         colours::kBorderType, colours::kMenuBorder, colours::kMenu))
        return;
    con_.HideCursor();
    DrawFrame();

    console::Menu bar;
    bar.BeginInActiveWindow();
    bar.Help(kHelpTitle, console::KeyHelp(kHelpNotes));
    bar.DescribeKey(console::kEsc, kEscHelp);
    for (std::size_t i = 0; i < kBar.size(); ++i) {
        // Tags count from 1 to match BarTag: i = 0 is First with tag 1, i = 11 is QUIT with tag
        // 12.
        bar.Item(kBarRow, kBar[i].col, kBar[i].text, kBar[i].hot, static_cast<int>(i) + 1);
        bar.ItemHelp(kBar[i].help);
    }
    // The bar starts on QUIT.
    bar.End(kQuitTag, console::kMenuTypeRow, 0, 0, kBarText, kBarHot, kBarText, kBarSelection);

    for (;;) {
        DrawValues();
        // The hot keys live only while the bar waits for a key. They are gone before Act, because
        // the level list and the forms read the keyboard too, and a profile switched beneath them
        // would leave the edit on one profile and the screen on another.
        InstallHotKeys();
        const int tag = GetOrExit(state_, bar);
        RemoveHotKeys();
        // Esc gives a negative tag and leaves as QUIT does; changes made so far stay in the
        // record.
        if (tag < 0 || tag == kQuitTag) break;
        Act(tag);
    }
    con_.CloseWindow();
}

}  // namespace

// The window's 48 columns leave 46 inside its border, which is the length of the lines, the bar
// and the title. Its 19 rows leave rows 0 to 16, so the bar takes the last. hint_col is where
// "ESC" starts in the title.
const ExpiryLayout kProfileExpiryLayout{
    .window = {2, 16, 20, 63},
    .title = " PROFILE ACCOUNT EXPIRY           ESC - Abort ",
    .hint_col = 34,
    .line_rows = {1, 15},
    .line_length = 46,
    .boxes = {{3, 2, 8, 13}, {10, 2, 14, 13}, {2, 18, 14, 43}},
    .list_col = 3,
    .kinds = kProfileKinds,
    .actions = kProfileActions,
    .labels = kProfileExpiryLabels,
    .kind_value = {3, 34},
    .date_value = {5, 34},
    .months_value = {7, 34},
    .minutes_value = {9, 34},
    .action_value = {11, 33},
    .demote_value = {13, 33},
    .bar_row = 16,
    .bar_length = 46,
    .bar = kProfileExpiryBar,
};

// The expiry editor works on ExpiryValues, not on a profile, so the five fields are copied in,
// edited and copied out again.
int EditProfileExpiry(EditorState& state, UpgradeProfile& profile) {
    ExpiryValues values;
    values.demote_level = profile.demote_level;
    values.minutes = profile.expiry_minutes;
    values.rel_months = profile.rel_months;
    values.date = profile.expiry_date;
    values.flags = profile.expiry_flags;
    const int changed = EditExpiryIn(state, kProfileExpiryLayout, values);
    // Copied back whatever the result is: Esc does not restore the date, so a 0 alone does not
    // prove that the values are as they were.
    profile.demote_level = values.demote_level;
    profile.expiry_minutes = values.minutes;
    profile.rel_months = values.rel_months;
    profile.expiry_date = values.date;
    profile.expiry_flags = values.flags;
    return changed;
}

// The screen object lasts only for this call; Run has taken its hot keys out again by the time it
// returns.
void UpgradeProfileScreen(EditorState& state) {
    ProfileScreen(state).Run();
}

// Only stores the functions; each screen runs when its menu entry is chosen. Other entries of
// menu_actions keep what they hold.
void InstallConfigurationScreens(EditorState& state) {
    MainMenuActions& a = state.menu_actions;
    a.upgrade_profile = UpgradeProfileScreen;
    a.access_labels = AccessLabelsScreen;
    a.key_labels = KeyLabelsScreen;
    a.language_labels = LanguageLabelsScreen;
    a.comp_labels = CompLabelsScreen;
    a.mouse_speed = MouseSpeedScreen;
    a.date_format = DateFormatScreen;
    a.backup_copies = BackupCopiesScreen;
}
