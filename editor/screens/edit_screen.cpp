// The edit screen: the fixed form and the values of current_record, the lower
// panel (areas or description), the menu bar with its hot keys, the field
// entry, and the commit of every change as it is made.
#include "editor/screens/edit_screen.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "console/form.h"
#include "editor/screens/record_commit.h"
#include "editor/screens/upgrade.h"
#include "editor/screens/v3_fields.h"
#include "editor/shell/colours.h"
#include "editor/shell/dialogs.h"
#include "editor/shell/exits.h"
#include "editor/shell/formatting.h"
#include "editor/shell/main_menu.h"
#include "editor/widgets/expiry_editor.h"
#include "operations/user_columns.h"
#include "userbase/password.h"

namespace {

using console::Attr;
using console::Key;

// ---- Texts, positions and colours ------------------------------------------

struct Pos {
    // Row and column as the console's Print takes them; column 0 is the left edge, where the bar
    // line starts.
    int row;
    int col;
};

constexpr int kMiddleLineRow = 8;
// The divider starts on the same row as the middle line and is 11 cells long, so it covers rows 8
// to 18, down to the last row of labels and values.
constexpr int kDividerRow = 8;
constexpr int kDividerCol = 57;
constexpr int kDividerLength = 11;

// Some entries lie on top of others to colour a hot key letter: "PassWord:" starts at column 44,
// so its W is at 44 + 4 = 48, where the second entry puts the same letter in the hint colour.
// Moving a label means moving its hint letter with it, and the hint has to come after the label in
// the table.
constexpr ScreenText kFixedTexts[] = {
    {2, 1, colours::kLabel, "Name :"},
    {2, 44, colours::kLabel, "PassWord:"},
    {2, 48, colours::kTitleHint, "W"},
    {5, 1, colours::kLabel, "City :"},
    {5, 48, colours::kLabel, "Phone:"},
    {7, 1, colours::kLabel, "Alias:"},
    {7, 28, colours::kLabel, "LCall:"},
    {7, 52, colours::kLabel, "Access:"},
    {9, 1, colours::kLabel, "Calls:"},
    {9, 14, colours::kLabel, "Credit:"},
    {9, 29, colours::kLabel, "Debit:"},
    {9, 43, colours::kLabel, "Lang:"},
    {15, 22, colours::kLabel, "Action:"},
    {16, 22, colours::kLabel, "Demote:"},
    {16, 1, colours::kLabel, "EXpiry:"},
    {16, 2, colours::kTitleHint, "X"},
    // Four brackets of eight over the key string: corner, six lines, corner.
    {17, 24, colours::kLabel,
     "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xBF\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xBF"
     "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xBF\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xBF"},
    {18, 19, colours::kTitleHint, "K"},
    {18, 20, colours::kLabel, "eys:"},
};

// The flags: where each label and value stands, and its row of kFlagTable.
struct FlagPlace {
    int row;
    int label_col;
    int value_col;
    // Index into kFlagTable, which supplies the label text and the rule for YES or NO; a wrong
    // index shows another flag's state beside this place.
    int flag;
};
// The order here matters only for drawing. What ties a place to its flag is the last number, so
// rows can be moved on the screen without touching kFlagTable.
constexpr FlagPlace kFlagPlaces[] = {
    {9, 59, 65, 8},    // MaxEd
    {10, 59, 65, 2},   // FScnR
    {11, 59, 65, 0},   // Hot K
    {12, 59, 65, 7},   // IBMch
    {13, 59, 65, 9},   // More
    {14, 59, 65, 5},   // Tabs
    {15, 59, 65, 4},   // Ulstd
    {16, 59, 65, 1},   // ChAvl
    {17, 59, 65, 10},  // UsdMx
    {18, 59, 65, 6},   // BadLg
    {4, 34, 39, 3},    // Nerd
    {16, 49, 53, 11},  // Cls
};
// Both words take three cells, so either one fully covers the other when a flag changes.
constexpr std::string_view kYes = "YES";
constexpr std::string_view kNo = " NO";

// The lower panel with descriptions off: the areas and the totals.
constexpr ScreenText kAreaLabels[] = {
    {11, 1, colours::kLabel, "Msg. Area:"},    {11, 22, colours::kLabel, "Dnlds Today:"},
    {11, 42, colours::kLabel, "TimeToday:"},   {12, 1, colours::kLabel, "File Area:"},
    {12, 22, colours::kLabel, "Total Dnlds:"}, {12, 42, colours::kLabel, "Scrn Wdth:"},
    {13, 1, colours::kLabel, "File Tran:"},    {13, 22, colours::kLabel, "Total Uplds:"},
    {13, 42, colours::kLabel, "Scrn Lgth:"},   {14, 1, colours::kLabel, "File Comp:"},
    {14, 42, colours::kLabel, "Nulls    :"},
};
// The lower panel with descriptions on.
constexpr ScreenText kDescriptionLabel{14, 1, colours::kLabel, "Description"};
// Shares row 14 with the Description label, and is drawn only with the lastread_debug option. The
// label is nine characters from column 42, so its value starts at column 51.
constexpr ScreenText kLastReadLabel{14, 42, colours::kLabel, "LastRead:"};
// The whole area that changes with the panel mode: rows 11 to 14, columns 0 to 56, which stops one
// column short of the divider at 57.
constexpr int kPanelTop = 11;
constexpr int kPanelBottom = 14;
constexpr int kPanelLeft = 0;
constexpr int kPanelRight = 56;
// The description text uses only rows 11 to 13 and columns 1 to 55, three lines of 55 cells; row
// 14 below them keeps the labels when the lines are cleared.
constexpr int kLinesBottom = 13;
constexpr int kLinesLeft = 1;
constexpr int kLinesRight = 55;

// Values.
constexpr Pos kName{2, 7}, kPassword{2, 53}, kCity{5, 7}, kExt{5, 43}, kPhone{5, 54};
constexpr Pos kAlias{7, 7}, kLastDate{7, 34}, kLastTime{7, 43}, kAccess{7, 59};
constexpr Pos kCalls{9, 7}, kCredit{9, 21}, kDebit{9, 35}, kLanguage{9, 48};
constexpr Pos kExpiryAction{15, 29}, kExpiryDemote{16, 29}, kExpiryKind{16, 8};
constexpr Pos kExpiryValue{16, 13}, kVideo{18, 1}, kHelp{18, 10}, kKeys{18, 24};
constexpr Pos kMessageArea{11, 11}, kDownloadToday{11, 34}, kMinutesToday{11, 52};
constexpr Pos kFileArea{12, 11}, kDownload{12, 34}, kScreenWidth{12, 52};
constexpr Pos kProtocol{13, 11}, kUpload{13, 34}, kScreenLength{13, 52};
constexpr Pos kCompressor{14, 11}, kNulls{14, 52};
constexpr Pos kLastread{14, 51};
constexpr int kNameWidth = 35, kPasswordWidth = 15, kCityWidth = 35, kPhoneWidth = 14;
constexpr int kAliasWidth = 20, kAreaWidth = 9, kLanguageWidth = 8, kCompressorWidth = 9;
constexpr int kCallsWidth = 5, kMoneyWidth = 6, kTotalWidth = 6, kSmallWidth = 4;
constexpr int kLastreadWidth = 5, kDatePartWidth = 2;
// The cells a value may take when it is wider than its field (the totals,
// the minutes of today and the expiry minutes can be): up to the blank before
// the next label.
constexpr int kTotalRoom = 8, kMinutesTodayRoom = 5, kExpiryValueRoom = 9;
constexpr int kProtocolRoom = kEditProtocolRoom;
constexpr Attr kMarkAttr = 0x0C;
constexpr std::string_view kHiddenPassword = "***************";
constexpr std::string_view kExtText = "EXT";
// A name or alias typed with a leading blank, or one that is another user's
// but for blanks around it, is not taken: the field keeps its old text.
constexpr std::string_view kLeadingBlankText = "ERR 1002: No blank before a name or alias.";
constexpr std::string_view kBlanksOnlyText = "ERR 1003: Another user's but for blanks.";
constexpr std::string_view kExtBlank = "   ";
constexpr std::string_view kHangUpText = "HangUp   ";
constexpr std::string_view kDemoteText = "Demote   ";
constexpr std::string_view kNoActionText = "None     ";
// Blanks of the same width as the three action words, used to wipe the action and the demote level
// when they do not apply.
constexpr std::string_view kNineBlanks = "         ";
constexpr std::string_view kByDateText = "Date";
constexpr std::string_view kByTimeText = "Time";
constexpr std::string_view kNoExpiryText = "None";
constexpr std::string_view kEightBlanks = "        ";

// The menu bar.
constexpr std::string_view kBarLine =
    " Edit Access Lang Tran Comp Video Help Flag Prm Del Upgd Srch BROWSE ";
// The bar is printed as one string from column 0 and has to reach exactly to the right edge of the
// window; a word added or shortened in kBarLine stops the build here until the widths agree.
static_assert(kBarLine.size() == kRecordWidth);
// The tags start at 1 and stay positive because Run takes a negative result of the bar as "no item
// chosen".
enum BarTag {
    kEditTag = 1,
    kAccessTag,
    kLangTag,
    kTranTag,
    kCompTag,
    kVideoTag,
    kHelpTag,
    kFlagTag,
    kPrmTag,
    kDelTag,
    kUpgdTag,
    kSrchTag,
    kBrowseTag,
};
// The second number is the column of the word within kBarLine and must be kept in step with it: "
// Edit " fills columns 0 to 5, so Access stands at 6, and Access with its blank puts Lang at 13.
constexpr RecordBarItem kBarItems[] = {
    {kEditTag, 1, "Edit", 'E', "edit the fields"},
    {kAccessTag, 6, "Access", 'A', "pick the access level"},
    {kLangTag, 13, "Lang", 'L', "pick the language"},
    {kTranTag, 18, "Tran", 'T', "pick the protocol"},
    {kCompTag, 23, "Comp", 'C', "pick the compressor"},
    {kVideoTag, 28, "Video", 'V', "pick the video mode"},
    {kHelpTag, 34, "Help", 'H', "pick the help level"},
    {kFlagTag, 39, "Flag", 'F', "switch the user's flags"},
    {kPrmTag, 44, "Prm", 'P', "PERMANENT on or off"},
    {kDelTag, 48, "Del", 'D', "DELETED on or off"},
    {kUpgdTag, 52, "Upgd", 'U', "upgrade by a profile"},
    {kSrchTag, 57, "Srch", 'S', "search for a user"},
    {kBrowseTag, 62, "BROWSE", 'B', "the browse screen"},
};
constexpr std::string_view kHelpTitle = "Edit screen";

// The key help of the field entry (Edit).
constexpr std::string_view kEntryHelpTitle = "Edit the fields";
constexpr std::string_view kEntrySaveKeys = "To save";
constexpr std::string_view kEntrySaveText =
    "Enter through every field, or Up to the last field and Enter there";

// Masks of the field entry.
constexpr std::string_view kPhoneMask = "TTTTTTTTTTTTTT";
// One mask character stands for one cell, so the mask's length is the width of the entry field;
// NumberField relies on this when it works out what the field showed.
constexpr std::string_view kTwoDigits = "%%";
constexpr std::string_view kFiveDigits = "%%%%%";
constexpr std::string_view kSixDigits = "%%%%%%";
constexpr std::string_view kFourDigits = "%%%%";
// The largest values of the 16-bit and 8-bit record fields. Numbers typed into wider entry fields
// are capped to them before the narrowing cast.
constexpr int kMaxWord = 65535;
constexpr int kMaxByte = 255;

// ---- Drawing the values ------------------------------------------------------

UserRecord& User(EditorState& state) {
    return state.current_record.user();
}
std::span<unsigned char> Bytes(EditorState& state) {
    return state.current_record.bytes();
}

void Put(EditorState& state, Pos at, std::string_view text, Attr attr = colours::kField) {
    state.con.Print(at.row, at.col, attr, text);
}

// A total of kilobytes in its field, in a wider unit when it is wider.
std::string FitKilobytes(long long kilobytes) {
    return FitNumber(kilobytes, kTotalWidth, NumberUnit::kKilobytes);
}

// A value that may be wider than its field, at its place (PrintInRoom).
void PutInRoom(EditorState& state, Pos at, std::string_view text, int room) {
    PrintInRoom(state.con, at.row, at.col, text, room);
}

void DrawPasswordValue(EditorState& state) {
    Put(state, kPassword,
        state.config.record.hide_password ? std::string(kHiddenPassword)
                                          : PasswordShown(Bytes(state)));
}

void DrawAccessValue(EditorState& state) {
    Put(state, kAccess, UserLevelText(state, Bytes(state)));
}

void DrawKeysValue(EditorState& state) {
    Put(state, kKeys, FormatKeys(User(state).keys));
}

void DrawLastCallDate(EditorState& state) {
    Put(state, kLastDate, FormatDate(User(state).last_call, state.config.record.date_format));
}

void DrawExpiry(EditorState& state) {
    const UserRecord& u = User(state);
    const std::uint8_t flags = u.expiry_flags;
    if (!(flags & (kExpireByDate | kExpireByTime))) {
        Put(state, kExpiryAction, kNineBlanks);
        Put(state, kExpiryDemote, kNineBlanks);
        Put(state, kExpiryKind, kNoExpiryText);
        PutInRoom(state, kExpiryValue, kEightBlanks, kExpiryValueRoom);
        return;
    }
    const bool hang_up = flags & kExpireHangUp;
    const bool demote = !hang_up && (flags & kExpireDemote);
    Put(state, kExpiryAction, hang_up ? kHangUpText : demote ? kDemoteText : kNoActionText);
    Put(state, kExpiryDemote,
        demote ? LevelText(state, Bytes(state),
                           static_cast<int>(
                               ReadNumber(Bytes(state), FieldId::kExpiryDemoteLevel).value_or(0)))
               : std::string(kNineBlanks));
    if (flags & kExpireByDate) {
        Put(state, kExpiryKind, kByDateText);
        PutInRoom(state, kExpiryValue, FormatDate(u.expiry_date, state.config.record.date_format),
                  kExpiryValueRoom);
    } else {
        Put(state, kExpiryKind, kByTimeText);
        PutInRoom(state, kExpiryValue, FitNumber(u.expiry_minutes, 8), kExpiryValueRoom);
    }
}

void DrawAreaLabels(EditorState& state) {
    PrintTexts(state.con, kAreaLabels);
}

void DrawDescriptionLabels(EditorState& state) {
    console::Console& con = state.con;
    // Clears only the three text lines; row 14 is left alone here and is wiped by ToggleLowerPanel
    // when the panel changes mode.
    con.Fill(kPanelTop, kLinesLeft, kLinesBottom, kLinesRight, ' ', colours::kField);
    con.Print(kDescriptionLabel.row, kDescriptionLabel.col, kDescriptionLabel.attr,
              kDescriptionLabel.text);
    if (state.options.lastread_debug)
        con.Print(kLastReadLabel.row, kLastReadLabel.col, kLastReadLabel.attr, kLastReadLabel.text);
}

void DrawPanelLabels(EditorState& state) {
    if (state.config.record.descriptions)
        DrawDescriptionLabels(state);
    else
        DrawAreaLabels(state);
}

void DrawAreaValues(EditorState& state) {
    const UserRecord& u = User(state);
    const ConfigRecord& cfg = state.config.record;
    Put(state, kMessageArea, PadText(AreaText(Bytes(state), FieldId::kMessageArea), kAreaWidth));
    PutInRoom(state, kDownloadToday, FitKilobytes(u.download_kb_today), kTotalRoom);
    PutInRoom(state, kMinutesToday, FitNumber(u.minutes_today, kSmallWidth), kMinutesTodayRoom);
    Put(state, kFileArea, PadText(AreaText(Bytes(state), FieldId::kFileArea), kAreaWidth));
    PutInRoom(state, kDownload, FitKilobytes(u.download_kb), kTotalRoom);
    Put(state, kScreenWidth, Number(u.screen_width, kSmallWidth));
    PutInRoom(state, kProtocol, ProtocolName(u.protocol), kProtocolRoom);
    PutInRoom(state, kUpload, FitKilobytes(u.upload_kb), kTotalRoom);
    Put(state, kScreenLength, Number(u.screen_length, kSmallWidth));
    Put(state, kCompressor,
        PadText(FieldText(cfg.comp_labels[CompressorRow(u.compressor)]), kCompressorWidth));
    Put(state, kNulls, Number(u.nulls, kSmallWidth));
}

// The user's description, when the record points at one that is in use and
// is the user's own; 0 otherwise.
int ReadUserDescription(EditorState& state, std::string& text) {
    const UserRecord& u = User(state);
    text.clear();
    if (u.description_offset == 0) return 0;
    // The lastread number goes along with the offset to check that the description found there
    // belongs to this user; an offset alone could lead to someone else's text.
    if (state.descriptions.ReadDescription(u.description_offset, u.lastread_number, text)) return 1;
    // A failed read hands back an empty text whatever was put into the string, so callers can go
    // on to split it into lines without looking at the result first.
    text.clear();
    return 0;
}

void DrawDescriptionValues(EditorState& state) {
    console::Console& con = state.con;
    // The lines are printed without padding, so the old text is cleared first; this also leaves
    // the panel empty for a user who has no description.
    con.Fill(kPanelTop, kLinesLeft, kLinesBottom, kLinesRight, ' ', colours::kField);
    std::string text;
    if (ReadUserDescription(state, text)) {
        const auto lines = DescriptionLines(text);
        for (int i = 0; i < 3; ++i)
            con.Print(kPanelTop + i, kLinesLeft, colours::kField, lines[static_cast<size_t>(i)]);
    }
    if (state.options.lastread_debug)
        Put(state, kLastread, Number(User(state).lastread_number, kLastreadWidth), colours::kDebug);
}

void DrawPanelValues(EditorState& state) {
    if (state.config.record.descriptions)
        DrawDescriptionValues(state);
    else
        DrawAreaValues(state);
}

void DrawFixedForm(EditorState& state) {
    console::Console& con = state.con;
    DrawHeaderWords(con);
    DrawFullWidthLine(con, kHeaderLineRow);
    PrintTexts(con, kFixedTexts);
    // The middle line comes before the divider, which starts on the same row: the cell at row 8,
    // column 57 must end up with the divider's character.
    DrawFullWidthLine(con, kMiddleLineRow);
    for (const FlagPlace& f : kFlagPlaces)
        con.Print(f.row, f.label_col, colours::kLabel,
                  kFlagTable[static_cast<size_t>(f.flag)].short_label);
    DrawPanelLabels(state);
    con.VerticalLine(kDividerRow, kDividerCol, kDividerLength, colours::kBorderType,
                     colours::kTitle);
    DrawFullWidthLine(con, kBarLineRow);
}

void DrawBarLine(EditorState& state, BarColours bar) {
    state.con.Print(kBarRow, 0, bar.text, kBarLine);
    for (const RecordBarItem& item : kBarItems) DrawBarItem(state.con, item, bar);
}

// A number of the field entry: the form's buffer, prefilled with the value,
// and what the field showed when the form opened. A value wider than its
// field (totals of a million and more) shows cut; storing that cut text
// would change a field the sysop never touched, so a field that comes back
// as it was shown keeps the record's value.
struct NumberField {
    NumberField(long value, int width, std::string_view mask)
        : text(Number(value, width)), shown(PadText(text, mask.size())) {}
    // Compares the text after the entry with the text shown before it, not the numbers: a total of
    // 1234567 cannot fit six cells, and only an unchanged text tells that the record's own value
    // has to be kept.
    long Value(long current) const { return text == shown ? current : ReadNumber(text); }
    // For record fields narrower than the entry field. A screen width typed as 300 becomes 255;
    // cast to a byte without the cap it would become 44.
    long Capped(long current, long limit) const { return std::min(Value(current), limit); }
    // Must stay declared before shown: members are initialised in this order, and shown is built
    // from text. The form edits this string in place, so the object has to stay where it is until
    // the form has been read.
    std::string text;
    std::string shown;
};

// A message or file area of the field entry: its text, edited in the area's
// 9 cells and scrolling there when the record's field holds more (63
// characters on version 3), and written back trimmed to the record's field.
struct AreaField {
    AreaField(std::span<const unsigned char> record, FieldId area)
        : id(area),
          text(AreaText(record, area)),
          read(text),
          // The oldest records end before the areas: their fields stay in the
          // form as before, and what is typed there has nowhere to go.
          mask(static_cast<std::size_t>(std::max(AreaLength(record, area), kAreaWidth)), '?') {}
    void AddTo(console::Form& form, Pos at) {
        if (static_cast<int>(mask.size()) > kAreaWidth)
            form.ScrollingField(at.row, at.col, text, mask, console::kFieldUpdate, kAreaWidth);
        else
            form.Field(at.row, at.col, text, mask, console::kFieldUpdate);
    }
    // One that fits its cells is trimmed and zero-filled as every text field
    // of the form; a longer one (version 3) is written only when its text
    // changed, so that the bytes after its end stay as the board left them.
    void Store(std::span<unsigned char> record) const {
        const std::string typed = TrimRight(text);
        if (static_cast<int>(mask.size()) <= kAreaWidth || typed != TrimRight(read))
            WriteText(record, id, typed);
    }
    FieldId id;
    std::string text;
    std::string read;  // the text as the record held it
    std::string mask;
};

// Trims a text field of the record and zeroes the rest of its slot.
template <std::size_t N>
void TrimField(char (&field)[N], std::size_t length) {
    SetField(field, TrimRight(FieldText(field)));
    NulPad(field, length);
}

// Blanks around a name do not make another name.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Why the name (or alias, at `offset` of the record) typed is refused, or
// empty: a leading blank, or a record other than `self` holding a text that
// differs from it only by blanks around it (a name also by the case of its
// letters, as user names compare).
std::string_view RefusalOf(EditorState& state, std::string_view typed, std::size_t offset,
                           std::size_t size, int self) {
    if (!typed.empty() && typed.front() == ' ') return kLeadingBlankText;
    RecordFile& f = state.files.slot(0);
    const auto length = static_cast<std::size_t>(f.record_length);
    if (typed.empty() || f.record_count <= 0 || offset + size > length) return {};
    std::vector<unsigned char> records(static_cast<std::size_t>(f.record_count) * length);
    if (!state.files.ReadPhysicalRecords(0, 0, f.record_count, records)) return {};
    for (int r = 0; r < f.record_count; ++r) {
        const char* field = reinterpret_cast<const char*>(records.data() + r * length + offset);
        const std::string_view other(field, strnlen(field, size));
        if (r != self && !SameUserName(other, typed) &&
            SameUserName(TrimBlanks(other), TrimBlanks(typed)))
            return kBlanksOnlyText;
    }
    return {};
}

// ---- The screen --------------------------------------------------------------

class EditScreenRun {
  public:
    EditScreenRun(EditorState& state, RecordScreensMemory& memory)
        : state_(state), con_(state.con), memory_(memory), bar_(RecordBarColours(state)) {}

    // One visit to the screen. The record is read before the first RedrawRecord, which only draws
    // what current_record holds, and the window is closed on each way out of the loop.
    void Run() {
        if (!OpenRecordWindow(state_)) FatalExit(state_, 1);
        con_.HideCursor();
        DrawFixedForm(state_);
        DrawBarLine(state_, bar_);
        ReadUserAt(state_, state_.current_position, state_.current_record);
        RedrawRecord(state_);
        // The first highlight is on BROWSE; afterwards the last result is handed back to the bar
        // as its next starting choice.
        int choice = kBrowseTag;
        // Built once for the visit. The actions hold this object's address and look up position
        // and record when they run, so they need no rebuilding when another user is shown.
        const std::vector<HotKeyEntry> hot_keys = HotKeys();
        for (;;) {
            console::MenuEnd end = console::MenuEnd::kChosen;
            choice =
                RunRecordBar(con_, kBarItems, choice, kBrowseTag, bar_, hot_keys, end, kHelpTitle);
            const int tag = choice;
            // A negative result has two meanings: with Esc it asks for the main menu, handled
            // below, and with any other ending the menu itself failed, which ends the program with
            // exit code 1.
            if (tag < 0 && end != console::MenuEnd::kEscape) {
                con_.CloseWindow();
                FatalExit(state_, 1);
            }
            DrawBarLine(state_, bar_);
            if (tag == kBrowseTag) {
                // Tells the main loop which screen comes next. The other way out, QUIT, sets
                // nothing here and leaves the code as the main menu left it.
                state_.main_loop_code = kLoopToBrowse;
                break;
            }
            if (tag < 0) {
                if (MainMenuAndAct()) break;
                continue;
            }
            Act(tag);
            // Bar items save through several editors; whichever of them merged a change of the
            // board, this one call brings the form up to date. Hot keys do not pass here and get
            // the same call in HotKeys.
            ShowMergedRecord();
        }
        con_.CloseWindow();
    }

  private:
    // What the bar items 1 to 12 do; the per-user editors commit their own
    // changes through SaveCurrentRecord.
    void Act(int tag) {
        switch (tag) {
            case kEditTag:
                FieldEntry();
                break;
            case kAccessTag:
                PickAccess(state_);
                break;
            case kLangTag:
                PickLanguage(state_);
                break;
            case kTranTag:
                PickProtocol(state_, memory_.pickers);
                break;
            case kCompTag:
                PickCompressor(state_);
                break;
            case kVideoTag:
                PickVideo(state_);
                break;
            case kHelpTag:
                PickHelp(state_);
                break;
            case kFlagTag:
                // The flags stand in many places on the form, so a change draws the whole record
                // again; without a change the form is left as it is.
                if (EditUserFlags(state_, memory_.flags)) RedrawRecord(state_);
                break;
            case kPrmTag:
                TogglePermanent();
                break;
            case kDelTag:
                ToggleDeleted();
                break;
            case kUpgdTag:
                UpgradeFromProfile(state_);
                break;
            case kSrchTag:
                // A successful search is shown by reading again at current_position, so the
                // position has to be that of the user found before Reread runs.
                if (SearchUsers(state_, memory_.search)) Reread();
                break;
            default:
                break;
        }
    }

    // Esc on the bar: the main menu, then what its code asks. True when the
    // screen must be left.
    bool MainMenuAndAct() {
        // Taken before the menu opens, because the menu can change the setting while the panel on
        // the screen still shows the old mode.
        const std::int16_t panel_shown = state_.config.record.descriptions;
        const int code = OpenMainMenu(state_);
        // The code tells only the last action of the visit: whatever it is,
        // records or their positions that changed are read again, so that the
        // user shown (and written by the next change) is the one at the
        // position.
        if (state_.records_changed && code != kLoopQuit) {
            // Cleared before the reading, so one change causes one reread. On QUIT the flag is
            // left set and nothing is read, as the screen is about to close.
            state_.records_changed = false;
            Reread();  // the header's order, position and count with it
        }
        switch (code) {
            case kLoopAppended:
                DrawRecordCount(state_);
                RedrawRecord(state_);
                break;
            case kLoopQuit:
                return true;
            case kLoopIndexOrdered:
                Reread();
                DrawOrderName(state_);
                break;
            case kLoopPacked:
                DrawOrderName(state_);
                DrawRecordCount(state_);
                Reread();
                break;
            // The code tells only the last toggle of the visit: Hide PassWrd
            // and Descriptions may both have changed, so each redraws both.
            case kLoopPasswordToggled:
            case kLoopDescriptionsToggled: {
                DrawPasswordValue(state_);
                std::int16_t& d = state_.config.record.descriptions;
                // Two tests are needed: if Hide PassWrd was switched last, the code does not
                // mention the panel, and only the comparison with panel_shown reveals that
                // Descriptions changed earlier in the visit.
                if (state_.main_loop_code == kLoopDescriptionsToggled || d != panel_shown) {
                    // The menu has already set the new value, but ToggleLowerPanel flips it
                    // itself, so it is flipped back first. With 0 shown and 1 set in the menu: 1
                    // becomes 0 here, the toggle makes it 1 again and draws the description panel.
                    d = d ? 0 : 1;
                    ToggleLowerPanel(state_);
                }
                break;
            }
            case kLoopGlobalDone:
                Reread();
                break;
            case kLoopDateFormatChanged:
                // Only dates depend on the format: the last call, and the expiry value when it is
                // a date. An expiry in minutes is left alone.
                DrawLastCallDate(state_);
                if (User(state_).expiry_flags & kExpireByDate)
                    Put(state_, kExpiryValue,
                        FormatDate(User(state_).expiry_date, state_.config.record.date_format));
                break;
            default:
                break;
        }
        return false;
    }

    // For when the records or their order have changed under an unchanged position: the user now
    // at that position replaces the one in memory, and the header is drawn with it.
    void Reread() {
        ReadUserAt(state_, state_.current_position, state_.current_record);
        RedrawRecord(state_);
    }

    // Makes the user at a position current; nothing changes when it cannot
    // be read.
    void GoTo(int position) {
        // The position moves only after the read has succeeded. Position and record have to stay a
        // pair, because the next change saves the record in memory as the user at that position.
        if (!ReadUserAt(state_, position, state_.current_record)) return;
        state_.current_position = position;
        RedrawRecord(state_);
    }

    // Positions count from 0, so 16 users end at 15. An empty file gives -1, which keeps Next from
    // moving.
    int LastPosition() const { return state_.files.slot(kUserSlot).record_count - 1; }

    std::vector<HotKeyEntry> HotKeys() {
        std::vector<HotKeyEntry> keys = {
            {console::kHome, [this] { GoTo(0); }, "first user"},
            {console::kEnd, [this] { GoTo(LastPosition()); }, "last user"},
            {console::kUp, [this] { Previous(); }, "previous user"},
            {console::kGreyMinus, [this] { Previous(); }, "previous user"},
            {console::kDown, [this] { Next(); }, "next user"},
            {console::kGreyPlus, [this] { Next(); }, "next user"},
            {console::kDel, [this] { ToggleDeleted(); }, "DELETED on or off"},
            {console::KeyForChar('W'), [this] { FlipPasswordDisplay(); }, "show/hide the password"},
            {console::KeyForChar('w'), [this] { FlipPasswordDisplay(); }, "show/hide the password"},
            {console::KeyForChar('K'), [this] { EditUserKeys(state_); }, "set the user's keys"},
            {console::KeyForChar('k'), [this] { EditUserKeys(state_); }, "set the user's keys"},
            {console::KeyForChar('X'), [this] { ExpiryEditor(); }, "edit the expiry"},
            {console::KeyForChar('x'), [this] { ExpiryEditor(); }, "edit the expiry"},
            {console::KeyForChar('<'), [this] { StepLevel(-1); }, "access level one down"},
            {console::KeyForChar('>'), [this] { StepLevel(1); }, "access level one up"},
            {console::kTab, [this] { ToggleLowerPanel(state_); }, "areas or description"},
        };
        // The fields a version 3 record adds: only a base that has them has the key.
        if (HasVersion3Fields(state_.files.slot(kUserSlot).record_length)) {
            for (const char c : {'M', 'm'})
                keys.push_back({console::KeyForChar(c), [this] { Version3Fields(); },
                                "more fields (version 3)"});
        }
        for (int bit = 0; bit < 32; ++bit) {
            const char name = kKeyNames[static_cast<size_t>(bit)];
            const Key key = bit < 8 ? console::AltDigit(name) : console::AltLetter(name);
            keys.push_back({key, [this, bit] { FlipKey(bit); }, "switch that user key"});
        }
        for (HotKeyEntry& k : keys) {
            k.action = [this, action = std::move(k.action)] {
                action();
                ShowMergedRecord();
            };
        }
        return keys;
    }

    // A save that merged a change of the board left the merged record in
    // current_record: the whole record is drawn again.
    void ShowMergedRecord() {
        if (!state_.current_record_merged) return;
        // Cleared before drawing so that a merge is shown once; left set, it would redraw the
        // whole form after every later key.
        state_.current_record_merged = false;
        RedrawRecord(state_);
    }

    // Stops at the first user instead of wrapping round to the last; Next does the same at the
    // other end.
    void Previous() {
        if (state_.current_position > 0) GoTo(state_.current_position - 1);
    }
    void Next() {
        if (state_.current_position < LastPosition()) GoTo(state_.current_position + 1);
    }

    // Changes a display setting and not the user, so only the password cell is drawn and no record
    // is saved.
    void FlipPasswordDisplay() {
        std::int16_t& hide = state_.config.record.hide_password;
        hide = hide ? 0 : 1;
        DrawPasswordValue(state_);
    }

    void FlipKey(int bit) {
        // Flips a single bit and leaves the other 31: for bit 3 the mask is 8. The unsigned 32-bit
        // constant keeps the shift defined for bit 31 too.
        User(state_).keys ^= std::uint32_t{1} << bit;
        DrawKeysValue(state_);
        SaveCurrentRecord(state_);
    }

    void StepLevel(int direction) {
        const int level = SteppedLevel(state_, Bytes(state_), direction);
        if (level == UserLevel(Bytes(state_)) || !ChangeUserLevel(state_, Bytes(state_), level))
            return;
        DrawAccessValue(state_);
        SaveCurrentRecord(state_);
    }

    void ExpiryEditor() {
        WithoutHotKeys(con_, [this] {
            const bool classes = LevelsAreClasses(Bytes(state_));
            if (EditUserExpiry(state_, Bytes(state_), classes ? &state_.access_classes : nullptr)) {
                RedrawRecord(state_);
                SaveCurrentRecord(state_);
            }
        });
    }

    void Version3Fields() {
        WithoutHotKeys(con_, [this] {
            if (EditVersion3Fields(state_)) SaveCurrentRecord(state_);
        });
    }

    void ToggleDeleted() {
        if (!MayDelete(state_, state_.current_position, Bytes(state_))) {
            WithoutHotKeys(con_, [this] { ErrorBox(state_, kSuicidalSysopText); });
            return;
        }
        FlipStatus(kStatusDeleted, kStatusPermanent);
    }

    // Prm has no position or level restriction.
    void TogglePermanent() { FlipStatus(kStatusPermanent, kStatusDeleted); }

    // Flips a status bit; when it is being set and the other (deleted and
    // permanent exclude each other) is set, the other is cleared first.
    void FlipStatus(std::uint16_t bit, std::uint16_t other) {
        UserRecord& u = User(state_);
        // With PERMANENT set, Del clears PERMANENT and then sets DELETED. When the bit asked for
        // is already set, the other one is not touched and the line below only clears the bit.
        if ((u.status_flags & other) && !(u.status_flags & bit))
            u.status_flags &= static_cast<std::uint16_t>(~other);
        u.status_flags ^= bit;
        // Both marks are drawn again because one flip can change both bits.
        DrawPermanentMark(con_, u.status_flags);
        DrawDeletedMark(con_, u.status_flags, UserOnLine(state_, u));
        SaveCurrentRecord(state_);
    }

    // Bar item Edit: one entry form over the values; the text fields are
    // edited in the record itself, the numbers, dates and description lines
    // in texts that are taken over only when the form ends normally.
    void FieldEntry() {
        UserRecord& u = User(state_);
        const ConfigRecord& cfg = state_.config.record;
        const bool descriptions = cfg.descriptions != 0;
        const bool debug = state_.options.lastread_debug != 0;
        const int date_format = cfg.date_format;
        const std::string any35(kNameWidth, '?'), any15(kPasswordWidth, '?');
        const std::string any20(kAliasWidth, '?');
        const std::string any55(kDescriptionLineLength, '?');
        constexpr int kUpdate = console::kFieldUpdate;

        console::Form form(colours::kField, colours::kEditing);
        console::KeyHelp notes;
        notes.Add(kEntrySaveKeys, kEntrySaveText);
        form.Help(kEntryHelpTitle, notes);
        form.Field(kName.row, kName.col, u.name, any35, kUpdate);
        // A digest is no text to edit: the field shows "(digest)", and what
        // is typed over it becomes the new password's digest.
        const bool digest = PasswordIsDigest(Bytes(state_));
        std::string digest_text(kDigestPasswordText);
        if (digest)
            form.Field(kPassword.row, kPassword.col, digest_text, any15, console::kFieldReplace);
        else
            form.Field(kPassword.row, kPassword.col, u.password, any15, kUpdate);
        form.Field(kCity.row, kCity.col, u.city, any35, kUpdate);
        form.Field(kPhone.row, kPhone.col, u.phone, kPhoneMask, kUpdate);
        form.Field(kAlias.row, kAlias.col, u.alias, any20, kUpdate);
        auto date = TextParts(FormatDate(u.last_call, date_format));
        auto time = TextParts(FormatTime(u.last_call));
        const auto date_shown = date;
        const auto time_shown = time;
        for (int i = 0; i < 3; ++i)
            form.Field(kLastDate.row, kLastDate.col + 3 * i, date[static_cast<size_t>(i)],
                       kTwoDigits, kUpdate);
        for (int i = 0; i < 3; ++i)
            form.Field(kLastTime.row, kLastTime.col + 3 * i, time[static_cast<size_t>(i)],
                       kTwoDigits, kUpdate);
        NumberField calls(u.calls, kCallsWidth, kFiveDigits);
        NumberField credit(u.credit, kMoneyWidth, kSixDigits);
        NumberField debit(u.debit, kMoneyWidth, kSixDigits);
        form.Field(kCalls.row, kCalls.col, calls.text, kFiveDigits, kUpdate);
        form.Field(kCredit.row, kCredit.col, credit.text, kSixDigits, kUpdate);
        form.Field(kDebit.row, kDebit.col, debit.text, kSixDigits, kUpdate);

        NumberField download_today(u.download_kb_today, kTotalWidth, kSixDigits);
        NumberField download(u.download_kb, kTotalWidth, kSixDigits);
        NumberField upload(u.upload_kb, kTotalWidth, kSixDigits);
        NumberField minutes(u.minutes_today, kSmallWidth, kFourDigits);
        NumberField width(u.screen_width, kSmallWidth, kFourDigits);
        NumberField length(u.screen_length, kSmallWidth, kFourDigits);
        NumberField nulls(u.nulls, kSmallWidth, kFourDigits);
        NumberField lastread(u.lastread_number, kLastreadWidth, kFiveDigits);
        std::array<std::string, 3> lines;
        int description_read = 0;
        AreaField message_area(Bytes(state_), FieldId::kMessageArea);
        AreaField file_area(Bytes(state_), FieldId::kFileArea);
        if (!descriptions) {
            message_area.AddTo(form, kMessageArea);
            file_area.AddTo(form, kFileArea);
            form.Field(kDownloadToday.row, kDownloadToday.col, download_today.text, kSixDigits,
                       kUpdate);
            form.Field(kDownload.row, kDownload.col, download.text, kSixDigits, kUpdate);
            form.Field(kUpload.row, kUpload.col, upload.text, kSixDigits, kUpdate);
            form.Field(kMinutesToday.row, kMinutesToday.col, minutes.text, kFourDigits, kUpdate);
            form.Field(kScreenWidth.row, kScreenWidth.col, width.text, kFourDigits, kUpdate);
            form.Field(kScreenLength.row, kScreenLength.col, length.text, kFourDigits, kUpdate);
            form.Field(kNulls.row, kNulls.col, nulls.text, kFourDigits, kUpdate);
        } else {
            std::string text;
            description_read = ReadUserDescription(state_, text);
            lines = DescriptionLines(text);
            for (int i = 0; i < 3; ++i)
                form.Field(kPanelTop + i, kLinesLeft, lines[static_cast<size_t>(i)], any55,
                           kUpdate);
            if (debug)
                form.Field(kLastread.row, kLastread.col, lastread.text, kFiveDigits, kUpdate);
        }

        const std::string old_name(FieldText(u.name)), old_alias(FieldText(u.alias));
        const int result = form.Read(con_);
        if (result == console::kFormError) FatalExit(state_, 1);
        con_.HideCursor();
        TrimField(u.name, kNameWidth);
        if (!digest) TrimField(u.password, kPasswordWidth);
        TrimField(u.city, kCityWidth);
        TrimField(u.phone, kPhoneWidth);
        TrimField(u.alias, kAliasWidth);
        if (!descriptions) {
            message_area.Store(Bytes(state_));
            file_area.Store(Bytes(state_));
        }
        const std::string joined = TrimRight(lines[0] + lines[1] + lines[2]);

        if (result == console::kFormDone) {
            // A date or time that comes back as it was shown keeps the record's
            // word: the parser reads two-digit years below 80 as 1980, so
            // parsing an untouched date of 2000 or later would change it.
            if (date != date_shown) ParseDate(JoinParts(date, '-'), u.last_call, date_format);
            if (time != time_shown) ParseTime(JoinParts(time, ':'), u.last_call);
            u.calls = static_cast<std::uint16_t>(calls.Capped(u.calls, kMaxWord));
            u.debit = static_cast<std::uint16_t>(debit.Value(u.debit));
            // The credit typed is kept in every mode, like the debit beside it.
            u.credit = static_cast<std::uint16_t>(credit.Value(u.credit));
            if (descriptions) {
                // A new lastread number first: the description is then written
                // under it, and stays the user's own (shown, kept by a rebuild).
                if (debug)
                    u.lastread_number =
                        static_cast<std::uint16_t>(lastread.Capped(u.lastread_number, kMaxWord));
                StoreDescription(joined, description_read);
            } else {
                u.download_kb_today =
                    static_cast<std::int32_t>(download_today.Value(u.download_kb_today));
                u.download_kb = static_cast<std::int32_t>(download.Value(u.download_kb));
                u.upload_kb = static_cast<std::int32_t>(upload.Value(u.upload_kb));
                u.minutes_today = static_cast<std::uint16_t>(minutes.Value(u.minutes_today));
                u.screen_width = static_cast<std::uint8_t>(width.Capped(u.screen_width, kMaxByte));
                u.screen_length =
                    static_cast<std::uint8_t>(length.Capped(u.screen_length, kMaxByte));
                u.nulls = static_cast<std::uint8_t>(nulls.Capped(u.nulls, kMaxByte));
            }
            if (!digest)
                SetField(u.password, ProperCase(FieldText(u.password)));
            else if (TrimRight(digest_text) != kDigestPasswordText && !IsBlankText(digest_text))
                SetPassword(Bytes(state_), ProperCase(TrimRight(digest_text)));
            KeepOrRefuse(u.name, old_name, offsetof(UserRecord, name));
            KeepOrRefuse(u.alias, old_alias, offsetof(UserRecord, alias));
            SaveCurrentRecord(state_);
        }
        RedrawRecord(state_);
    }

    // A changed name or alias that is refused gets its old text back, and
    // the sysop is told why; the other fields typed are kept.
    template <std::size_t N>
    void KeepOrRefuse(char (&field)[N], const std::string& old, std::size_t offset) {
        if (FieldText(field) == old) return;
        const int self = state_.files.slot(0).Physical(state_.current_position);
        const std::string_view why = RefusalOf(state_, FieldText(field), offset, N, self);
        if (why.empty()) return;
        SetField(field, old);
        NulPad(field, N - 1);
        WithoutHotKeys(con_, [&] { ErrorBox(state_, why); });
    }

    // The description typed: a blank text removes the user's description (and
    // its pointer, also one whose record could not be read); any other text
    // replaces the user's own record or is added as a new one.
    void StoreDescription(const std::string& text, int was_read) {
        UserRecord& u = User(state_);
        DescriptionsFile& file = state_.descriptions;
        if (IsBlankText(text)) {
            // Frees only a record that was read as the user's own. An offset that could not be
            // read may belong to someone else, so then only the pointer is dropped.
            if (was_read) file.FreeDescription(u.description_offset);
            u.description_offset = 0;
            return;
        }
        // A text typed over a description that could not be read is added as a new record, and the
        // old offset is simply replaced. The pointer changes only in memory here; FieldEntry saves
        // the user record afterwards.
        const std::int32_t offset =
            was_read ? file.RewriteDescription(u.description_offset, text, u.lastread_number)
                     : file.AddDescription(text, u.lastread_number);
        // An offset of 0 means the text was not stored; the old pointer then stays instead of
        // being wiped.
        if (offset != 0) u.description_offset = offset;
    }

    EditorState& state_;
    console::Console& con_;
    // Belongs to the caller and outlives this object: the pickers, the flag editor and the search
    // find their state from the previous visit in it.
    RecordScreensMemory& memory_;
    const BarColours bar_;
};

}  // namespace

// Cuts by length and not at words. With lines of 55, a text of 120 characters gives 55, 55 and 10;
// anything past the third line is dropped, and lines the text does not reach stay empty.
std::array<std::string, 3> DescriptionLines(std::string_view text) {
    std::array<std::string, 3> lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t start = i * kDescriptionLineLength;
        // The test keeps substr from being given a start beyond the end of the text, which would
        // throw.
        if (start < text.size()) lines[i] = std::string(text.substr(start, kDescriptionLineLength));
    }
    return lines;
}

// Draws the header and every value from current_record without reading the user file, so the
// caller must have the right record in memory. The labels are not drawn, so the fixed form has to
// be on the screen already.
void RedrawRecord(EditorState& state) {
    console::Console& con = state.con;
    const UserRecord& u = User(state);
    const ConfigRecord& cfg = state.config.record;
    DrawPermanentMark(con, u.status_flags);
    DrawDeletedMark(con, u.status_flags, UserOnLine(state, u));
    DrawOrderName(state);
    DrawPosition(state);
    DrawRecordCount(state);
    Put(state, kName, PadText(FieldText(u.name), kNameWidth));
    DrawPasswordValue(state);
    Put(state, kCity, PadText(FieldText(u.city), kCityWidth));
    // Depends on the pointer alone: EXT also appears for a user whose description cannot be read,
    // while the panel then stays empty.
    Put(state, kExt, u.description_offset != 0 ? kExtText : kExtBlank, kMarkAttr);
    Put(state, kPhone, PadText(FieldText(u.phone), kPhoneWidth));
    Put(state, kAlias, PadText(FieldText(u.alias), kAliasWidth));
    DrawLastCallDate(state);
    Put(state, kLastTime, FormatTime(u.last_call));
    DrawAccessValue(state);
    Put(state, kCalls, Number(u.calls, kCallsWidth));
    Put(state, kCredit, Number(u.credit, kMoneyWidth));
    Put(state, kDebit, Number(u.debit, kMoneyWidth));
    // LanguageRow turns the stored language value into a row of the label table, as CompressorRow
    // does for the compressor.
    Put(state, kLanguage,
        PadText(FieldText(cfg.language_labels[LanguageRow(u.language)]), kLanguageWidth));
    for (const FlagPlace& f : kFlagPlaces)
        con.Print(f.row, f.value_col, colours::kField,
                  FlagShownYes(u, kFlagTable[static_cast<size_t>(f.flag)]) ? kYes : kNo);
    DrawExpiry(state);
    Put(state, kVideo, VideoName(u.video_mode));
    Put(state, kHelp, HelpName(u.help_level));
    DrawKeysValue(state);
    DrawPanelValues(state);
}

// Flips the setting itself, so a caller that has already set the new value must undo it first, as
// MainMenuAndAct does.
void ToggleLowerPanel(EditorState& state) {
    std::int16_t& descriptions = state.config.record.descriptions;
    descriptions = descriptions ? 0 : 1;
    // Wipes all four rows before the new labels go in, since neither mode's labels and values
    // cover everything the other one drew.
    state.con.Fill(kPanelTop, kPanelLeft, kPanelBottom, kPanelRight, ' ', colours::kLabel);
    // The descriptions file is not needed while the areas are shown, so it is closed when the
    // panel leaves description mode.
    if (!descriptions) state.descriptions.CloseDescriptions();
    DrawPanelLabels(state);
    DrawPanelValues(state);
}

void EditScreen(EditorState& state, RecordScreensMemory& memory) {
    // The run object lasts for one visit; whatever has to survive until the next one is kept in
    // state and memory.
    EditScreenRun(state, memory).Run();
}
