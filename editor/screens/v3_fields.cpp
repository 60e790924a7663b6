// The version 3 fields window: a table of the fields it shows (label, place,
// how the value is edited), each read and written by its id through the
// record's layout, which gives its width, type and range.
#include "editor/screens/v3_fields.h"

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "console/form.h"
#include "editor/screens/edit_window.h"
#include "editor/shell/colours.h"
#include "editor/shell/dialogs.h"
#include "editor/shell/exits.h"
#include "editor/shell/formatting.h"
#include "editor/widgets/key_widgets.h"
#include "userbase/record_layout.h"

namespace {

// ---- Texts, positions and colours ------------------------------------------

constexpr console::Rect kWindow{5, 8, 17, 71};
constexpr std::string_view kTitle = " VERSION 3 FIELDS                           ESC - Abort  ";
constexpr int kHintCol = 44;
constexpr std::string_view kHint = "ESC - Abort";
constexpr int kLineRow = 1;
constexpr int kLineLength = 62;
constexpr std::string_view kHelpTitle = "Version 3 fields";
constexpr std::string_view kSaveKeys = "To keep";
constexpr std::string_view kSaveText = "Enter through every field, or Ctrl+Enter";
constexpr std::string_view kSexKeys = "Sex";
constexpr std::string_view kSexText = "U unknown, M male, F female";
constexpr std::string_view kBirthKeys = "Birth date";
constexpr std::string_view kBirthText = "year-month-day; 0 for unknown parts";
constexpr std::string_view kNotVersion3Text = "Version 3 only: this base has no such fields.";
constexpr std::string_view kRefusedText = ": does not fit, kept as it was.";

// How a value is shown and edited.
enum class Shown {
    kNumber,     // digits, as many as the field's width can hold
    kText,       // the field's text, up to its width less the terminator
    kStamp,      // date (in the configured order) and time, as the edit screen's LCall
    kSex,        // one letter: U, M, F
    kBirthDate,  // year-month-day of three fields
};
struct Place {
    FieldId id;
    int row;
    int col;  // of the label; the value follows at col + kValueOffset
    std::string_view label;
    Shown shown;
};
constexpr int kValueOffset = 14;
constexpr Place kPlaces[] = {
    {FieldId::kBirthYear, 2, 1, "Birth date:", Shown::kBirthDate},
    {FieldId::kSex, 3, 1, "Sex       :", Shown::kSex},
    {FieldId::kDataPhone, 4, 1, "Data phone:", Shown::kText},
    {FieldId::kGroup, 5, 1, "Group     :", Shown::kNumber},
    {FieldId::kFirstCall, 6, 1, "First call:", Shown::kStamp},
    {FieldId::kPasswordChanged, 7, 1, "PW change :", Shown::kStamp},
    {FieldId::kLastFilesCheck, 8, 1, "Files chk :", Shown::kStamp},
    {FieldId::kFilesUp, 2, 36, "Files up   :", Shown::kNumber},
    {FieldId::kFilesDown, 3, 36, "Files down :", Shown::kNumber},
    {FieldId::kFilesDownToday, 4, 36, "Files today:", Shown::kNumber},
    {FieldId::kPointsCredited, 5, 36, "Points cred:", Shown::kNumber},
    {FieldId::kPointsUsed, 6, 36, "Points used:", Shown::kNumber},
    {FieldId::kMessagesPosted, 7, 36, "Msgs posted:", Shown::kNumber},
    {FieldId::kMessagesRead, 8, 36, "Msgs read  :", Shown::kNumber},
    {FieldId::kCallsToday, 9, 36, "Calls today:", Shown::kNumber},
    {FieldId::kMinutesAddedToday, 10, 36, "Mins added :", Shown::kNumber},
};
// The letters of the sex byte's values 0, 1, 2.
constexpr std::string_view kSexLetters = "UMF";
constexpr std::string_view kTwoDigits = "%%";
constexpr std::string_view kFourDigits = "%%%%";
constexpr int kMonthCol = 5, kDayCol = 8;  // of the birth date, after the year
constexpr int kTimeCol = 9;                // of a stamp's time, after its date
constexpr int kMaxMonth = 12, kMaxDay = 31;

// ---- The values --------------------------------------------------------------

// The decimal digits the largest value of a field's width takes.
std::size_t DigitsOf(const LayoutField& f) {
    return f.width == 1 ? 3 : f.width == 2 ? 5 : 10;
}

std::string Digits(std::int64_t value, std::size_t width) {
    char text[24];
    std::snprintf(text, sizeof text, "%*lld", static_cast<int>(width),
                  static_cast<long long>(value));
    return text;
}

// One field of the form: its texts as shown and as edited. A value that
// comes back as it was shown keeps the record's bytes.
struct Entry {
    const Place* place;
    std::vector<std::string> texts;
    std::vector<std::string> shown;
};

std::string SexText(std::int64_t value) {
    return value >= 0 && value < static_cast<std::int64_t>(kSexLetters.size())
               ? std::string(1, kSexLetters[static_cast<std::size_t>(value)])
               : std::to_string(value);
}

class Version3FieldsWindow {
  public:
    explicit Version3FieldsWindow(EditorState& state)
        : state_(state), con_(state.con), record_(state.current_record.bytes()) {}

    int Run() {
        OpenWindowOrExit(state_, kWindow, colours::kMenuBorder, colours::kMenu);
        con_.HideCursor();
        con_.Print(0, 0, colours::kTitle, kTitle);
        con_.Print(0, kHintCol, colours::kTitleHint, kHint);
        con_.HorizontalLine(kLineRow, 0, kLineLength, colours::kBorderType, colours::kMenu);
        std::vector<Entry> entries;
        entries.reserve(std::size(kPlaces));
        for (const Place& p : kPlaces) {
            con_.Print(p.row, p.col, colours::kMenu, p.label);
            entries.push_back(Load(p));
        }
        console::Form form(colours::kField, colours::kEditing);
        console::KeyHelp notes;
        notes.Add(kSaveKeys, kSaveText);
        notes.Add(kSexKeys, kSexText);
        notes.Add(kBirthKeys, kBirthText);
        form.Help(kHelpTitle, notes);
        for (Entry& e : entries) AddFields(form, e);
        const int result = form.Read(con_);
        con_.HideCursor();
        if (result == console::kFormError) FatalExit(state_, 1);
        int changed = 0;
        std::string refused;
        if (result == console::kFormDone) {
            for (const Entry& e : entries) {
                if (e.texts == e.shown) continue;
                const int stored = Store(e);
                if (stored > 0) changed = 1;
                if (stored < 0 && refused.empty()) refused = std::string(e.place->label);
            }
        }
        con_.CloseWindow();
        if (!refused.empty()) {
            while (!refused.empty() && (refused.back() == ':' || refused.back() == ' '))
                refused.pop_back();
            ErrorBox(state_, refused + std::string(kRefusedText));
        }
        return changed;
    }

  private:
    const LayoutField& Field(FieldId id) const { return *FindField(LayoutOfRecord(record_), id); }
    std::int64_t Number(FieldId id) const { return ReadNumber(record_, id).value_or(0); }
    int DateFormat() const { return state_.config.record.date_format; }

    Entry Load(const Place& p) const {
        Entry e{&p, {}, {}};
        switch (p.shown) {
            case Shown::kNumber:
                e.texts = {Digits(Number(p.id), DigitsOf(Field(p.id)))};
                break;
            case Shown::kText:
                e.texts = {PadText(ReadText(record_, p.id).value_or(""), Field(p.id).width - 1)};
                break;
            case Shown::kSex:
                e.texts = {SexText(Number(p.id))};
                break;
            case Shown::kBirthDate:
                e.texts = {Digits(Number(FieldId::kBirthYear), 4),
                           Digits(Number(FieldId::kBirthMonth), 2),
                           Digits(Number(FieldId::kBirthDay), 2)};
                break;
            case Shown::kStamp: {
                const DateStamp stamp = ReadStamp(record_, p.id).value_or(DateStamp{});
                const auto date = TextParts(FormatDate(stamp, DateFormat()));
                const auto time = TextParts(FormatTime(stamp));
                e.texts = {date[0], date[1], date[2], time[0], time[1], time[2]};
                break;
            }
        }
        e.shown = e.texts;
        return e;
    }

    void AddFields(console::Form& form, Entry& e) {
        const Place& p = *e.place;
        const int row = p.row, col = p.col + kValueOffset;
        constexpr int kUpdate = console::kFieldUpdate;
        switch (p.shown) {
            case Shown::kNumber:
                form.Field(row, col, e.texts[0], std::string(e.texts[0].size(), '%'), kUpdate);
                break;
            case Shown::kText:
                form.Field(row, col, e.texts[0], std::string(e.texts[0].size(), '?'), kUpdate);
                break;
            case Shown::kSex:
                form.Field(row, col, e.texts[0], "U", kUpdate);
                break;
            case Shown::kBirthDate:
                con_.Print(row, col + kMonthCol - 1, colours::kMenu, "-");
                con_.Print(row, col + kDayCol - 1, colours::kMenu, "-");
                form.Field(row, col, e.texts[0], kFourDigits, kUpdate);
                form.Field(row, col + kMonthCol, e.texts[1], kTwoDigits, kUpdate);
                form.Field(row, col + kDayCol, e.texts[2], kTwoDigits, kUpdate);
                break;
            case Shown::kStamp:
                con_.Print(row, col, colours::kMenu, "  -  -     :  :  ");
                for (int i = 0; i < 3; ++i) {
                    form.Field(row, col + 3 * i, e.texts[static_cast<std::size_t>(i)], kTwoDigits,
                               kUpdate);
                    form.Field(row, col + kTimeCol + 3 * i,
                               e.texts[static_cast<std::size_t>(3 + i)], kTwoDigits, kUpdate);
                }
                break;
        }
    }

    // Writes one changed entry: 1 written, 0 nothing to write, -1 refused
    // (the value does not fit; nothing of the entry written).
    int Store(const Entry& e) {
        const Place& p = *e.place;
        switch (p.shown) {
            case Shown::kNumber:
                return Written(WriteNumber(record_, p.id, ::ReadNumber(e.texts[0])));
            case Shown::kText:
                return Written(WriteText(record_, p.id, TrimRight(e.texts[0])));
            case Shown::kSex: {
                const std::size_t value = kSexLetters.find(e.texts[0][0]);
                if (e.texts[0] == " ") return Written(WriteNumber(record_, p.id, 0));
                if (value == std::string_view::npos) return -1;
                return Written(WriteNumber(record_, p.id, static_cast<std::int64_t>(value)));
            }
            case Shown::kBirthDate: {
                const long year = ::ReadNumber(e.texts[0]);
                const long month = ::ReadNumber(e.texts[1]);
                const long day = ::ReadNumber(e.texts[2]);
                if (month > kMaxMonth || day > kMaxDay) return -1;
                if (WriteNumber(record_, FieldId::kBirthYear, year) != FieldWrite::kWritten)
                    return -1;
                WriteNumber(record_, FieldId::kBirthMonth, month);
                WriteNumber(record_, FieldId::kBirthDay, day);
                return 1;
            }
            case Shown::kStamp: {
                DateStamp stamp = ReadStamp(record_, p.id).value_or(DateStamp{});
                const std::array<std::string, 3> date{e.texts[0], e.texts[1], e.texts[2]};
                const std::array<std::string, 3> time{e.texts[3], e.texts[4], e.texts[5]};
                // The untouched half keeps its word (see the edit screen's LCall).
                if (date != std::array<std::string, 3>{e.shown[0], e.shown[1], e.shown[2]})
                    ParseDate(JoinParts(date, '-'), stamp, DateFormat());
                if (time != std::array<std::string, 3>{e.shown[3], e.shown[4], e.shown[5]})
                    ParseTime(JoinParts(time, ':'), stamp);
                return Written(WriteStamp(record_, p.id, stamp));
            }
        }
        return 0;
    }

    static int Written(FieldWrite w) { return w == FieldWrite::kWritten ? 1 : -1; }

    EditorState& state_;
    console::Console& con_;
    std::span<unsigned char> record_;
};

bool HasLayoutFields(const RecordLayout& layout) {
    for (const Place& p : kPlaces)
        if (FindField(layout, p.id) == nullptr) return false;
    return true;
}

}  // namespace

bool HasVersion3Fields(int record_length) {
    return HasLayoutFields(LayoutForLength(record_length));
}

int EditVersion3Fields(EditorState& state) {
    if (!HasLayoutFields(LayoutOfRecord(state.current_record.bytes()))) {
        ErrorBox(state, kNotVersion3Text);
        return 0;
    }
    return Version3FieldsWindow(state).Run();
}
