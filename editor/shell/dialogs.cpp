// Alert windows, the timed key wait, the tone and the access-level chooser.
#include "editor/shell/dialogs.h"

#include <algorithm>

#include "console/key_help.h"
#include "console/menu.h"
#include "editor/shell/colours.h"
#include "editor/shell/exits.h"
#include "editor/shell/formatting.h"

namespace {

// The error window and its texts.
constexpr console::Rect kErrorWindow{17, 22, 20, 57};
constexpr std::string_view kErrorHint = "Press ENTER to return to reality";
constexpr long kErrorWaitTicks = 17;

// The access-level chooser: its window, colours and item layout.
constexpr console::Rect kLevelWindow{5, 23, 18, 35};
constexpr console::Attr kLevelWindowAttr = 0x31;
constexpr console::Attr kLevelText = 0x31;
constexpr console::Attr kLevelHot = 0x39;
constexpr console::Attr kLevelUnavailable = 0x31;
constexpr console::Attr kLevelBar = 0x4F;
constexpr int kLevelBarWidth = 11;
constexpr int kLevelTextOffset = 1;
constexpr std::string_view kLevelHelpTitle = "Access level";
constexpr std::string_view kLevelEscHelp = "leave the level as it was";

// The keys of the yes/no question: what each answers (kAskHelp: shows the
// key help and asks on).
constexpr int kAskHelp = -1;
struct AnswerKey {
    console::Key key;
    std::string_view text;
    int answer;
};
const AnswerKey kAnswerKeys[] = {
    {console::kEnter, "yes", 1},
    {console::KeyForChar('Y'), "yes", 1},
    {console::KeyForChar('y'), "yes", 1},
    {console::kEsc, "no", 0},
    {console::KeyForChar('N'), "no", 0},
    {console::KeyForChar('n'), "no", 0},
    {console::kHelpKey, "show this help", kAskHelp},
};
constexpr std::string_view kAskHelpTitle = "Question";

// The band below a question: its text keeps this many blanks from each side.
constexpr int kBandMargin = 1;
constexpr std::string_view kBandCut = "...";

void OpenOrDie(EditorState& state, int top, int left, int bottom, int right, console::Attr border,
               console::Attr interior) {
    if (!state.con.OpenWindow(top, left, bottom, right, colours::kBorderType, border, interior))
        FatalExit(state, 1);
}

// The interior row of an alert's text: the last but one of a taller window.
int AlertRow(int top, int bottom) {
    return bottom - top - 3 < 0 ? 0 : bottom - top - 3;
}

// Opens an alert window, prints the text where the prompt and the message box
// put it, and returns the column just after the text.
int OpenAlert(EditorState& state, std::string_view text, int top, int left, int bottom, int right) {
    OpenOrDie(state, top, left, bottom, right, colours::kAlert, colours::kAlert);
    state.con.HideCursor();
    const int col = (right - static_cast<int>(text.size()) - left - 2) / 2;
    state.con.Print(AlertRow(top, bottom), col, colours::kAlert, text);
    return col + static_cast<int>(text.size());
}

// The error window: its fixed place, widened on both sides for a text longer
// than its interior holds, so that every message is shown whole.
console::Rect ErrorWindowFor(std::string_view text) {
    console::Rect w = kErrorWindow;
    const int needed = static_cast<int>(text.size()) + 1;  // from column 1
    const int extra = needed - (w.Width() - 2);
    if (extra <= 0) return w;
    w.left -= (extra + 1) / 2;
    w.right += extra / 2;
    if (w.left < 0) w.left = 0;
    if (w.right > console::kScreenCols - 1) w.right = console::kScreenCols - 1;
    return w;
}

// The band's window below the question's box: the box's columns, widened
// evenly for the longest line, kept on the screen.
console::Rect BandWindowFor(const console::Rect& box, std::span<const std::string> band) {
    std::size_t longest = 0;
    for (const std::string& line : band) longest = std::max(longest, line.size());
    console::Rect w{box.bottom + 1, box.left, box.bottom + static_cast<int>(band.size()) + 2,
                    box.right};
    const int extra = static_cast<int>(longest) + 2 * kBandMargin - (w.Width() - 2);
    if (extra > 0) {
        w.left -= (extra + 1) / 2;
        w.right += extra / 2;
    }
    if (w.left < 0) {
        w.right -= w.left;
        w.left = 0;
    }
    w.right = std::min(w.right, console::kScreenCols - 1);
    return w;
}

// A line that the band cannot hold loses its start, the end being the part
// that names a file or directory.
std::string FitBandLine(const std::string& line, int width) {
    if (static_cast<int>(line.size()) <= width) return line;
    const auto keep =
        static_cast<std::size_t>(std::max(0, width - static_cast<int>(kBandCut.size())));
    return std::string(kBandCut) + line.substr(line.size() - keep);
}

}  // namespace

int AskYesNoWithBand(EditorState& state, std::string_view text, const console::Rect& box,
                     std::span<const std::string> band) {
    if (band.empty()) return AskYesNo(state, text, box.top, box.left, box.bottom, box.right);
    const console::Rect w = BandWindowFor(box, band);
    OpenOrDie(state, w.top, w.left, w.bottom, w.right, colours::kAlert, colours::kAlert);
    const int width = w.Width() - 2 - 2 * kBandMargin;
    for (std::size_t i = 0; i < band.size(); ++i) {
        const std::string line = FitBandLine(band[i], width);
        state.con.Print(static_cast<int>(i),
                        kBandMargin + (width - static_cast<int>(line.size())) / 2, colours::kAlert,
                        line);
    }
    const int yes = AskYesNo(state, text, box.top, box.left, box.bottom, box.right);
    state.con.CloseWindow();
    return yes;
}

int AskYesNo(EditorState& state, std::string_view text, int top, int left, int bottom, int right) {
    console::Console& con = state.con;
    const int row = AlertRow(top, bottom);
    const int answer_col = OpenAlert(state, text, top, left, bottom, right) + 1;
    con.Print(row, answer_col, colours::kAlertHint, "Y");
    con.PlaceCursor(row, answer_col);
    con.FlushKeys();
    con.ShowCursor();
    int yes = -1;
    while (yes < 0) {
        const console::Key key = con.ReadKey();
        for (const AnswerKey& k : kAnswerKeys) {
            if (k.key != key) continue;
            if (k.answer == kAskHelp) {
                console::KeyHelp help;
                for (const AnswerKey& a : kAnswerKeys) help.Add(a.key, a.text);
                console::ShowKeyHelp(con, kAskHelpTitle, help);
            } else {
                yes = k.answer;
            }
        }
    }
    con.CloseWindow();
    con.HideCursor();
    return yes;
}

void MessageBox(EditorState& state, std::string_view text, int top, int left, int bottom,
                int right) {
    OpenAlert(state, text, top, left, bottom, right);
}

void ErrorBox(EditorState& state, std::string_view text) {
    console::Console& con = state.con;
    const console::Rect w = ErrorWindowFor(text);
    OpenOrDie(state, w.top, w.left, w.bottom, w.right, colours::kAlert, colours::kAlert);
    con.HideCursor();
    con.Print(0, 1, colours::kAlert, text);
    Tone(state, kErrorToneHz, kErrorToneMs);
    con.Print(1, 1, colours::kAlert, kErrorHint);
    WaitForKey(state, kErrorWaitTicks);
    con.CloseWindow();
}

int WaitForKey(EditorState& state, long limit) {
    state.con.FlushKeys();
    const console::Key key = state.con.ReadKeyWithin(limit);
    return key == console::kNoKey ? -1 : console::KeyChar(key);
}

void Tone(EditorState& state, int frequency, int duration_ms) {
    if (state.config.record.use_sound != 0) state.con.Tone(frequency, duration_ms);
}

int ChooseLevel(EditorState& state, int value, const std::function<void(int row)>& on_highlight) {
    console::Console& con = state.con;
    OpenOrDie(state, kLevelWindow.top, kLevelWindow.left, kLevelWindow.bottom, kLevelWindow.right,
              kLevelWindowAttr, kLevelWindowAttr);
    con.HideCursor();
    console::Menu menu;
    menu.BeginInActiveWindow();
    menu.Help(kLevelHelpTitle);
    menu.DescribeKey(console::kEsc, kLevelEscHelp);
    for (int i = 0; i < kAccessLevelCount; ++i) {
        const std::string_view name = kAccessTable[static_cast<std::size_t>(i)].label;
        menu.Item(i, 0, name, name[0], i);
    }
    if (on_highlight) menu.OnHighlight(on_highlight);
    menu.End(LevelIndex(value), console::kMenuTypeList, kLevelBarWidth, kLevelTextOffset,
             kLevelText, kLevelHot, kLevelUnavailable, kLevelBar);
    const int tag = menu.Get(con);
    if (menu.LastEnd() == console::MenuEnd::kError) FatalExit(state, 1);
    con.CloseWindow();
    if (tag < 0) return value;
    return kAccessTable[static_cast<std::size_t>(tag)].value;
}
