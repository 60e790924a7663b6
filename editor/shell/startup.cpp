// Start-up of the editor, the unattended run, the main loop and the about
// window: everything between the parsed command line and the exits.
#include "editor/shell/startup.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>

#include "editor/shell/colours.h"
#include "editor/shell/config.h"
#include "editor/shell/dialogs.h"
#include "editor/shell/exits.h"
#include "operations/run_guard.h"
#include "operations/settings_location.h"
#include "userbase/record_layout.h"
#include "userbase/shared_file.h"

namespace {

// The background: a full-screen window of light shade behind every other one.
constexpr console::Rect kBackground{0, 0, 24, 79};
constexpr int kBackgroundBorder = 5;
constexpr console::Attr kBackgroundBorderAttr = 0x00;
constexpr console::Attr kBackgroundAttr = 0x7F;
constexpr std::uint8_t kLightShade = 0xB0;
constexpr console::Attr kClearedAttr = 0x07;

// Messages of opening the user base, shown in a window at rows 20 to 22.
constexpr console::Rect kUserBaseBox{20, 8, 22, 70};
constexpr std::string_view kAccessDenied = "Access to user base denied!";
constexpr std::string_view kCreateQuestion = "User file not found, create it?";
constexpr long kDeniedWaitTicks = 180;
constexpr int kNewRecordLength = 240;
// Below the create question, the file it would create: a band of the alert
// colour with blank borders, as wide as the question or, for a long path,
// as the screen.
constexpr console::Rect kCreatePathBand{22, 8, 24, 70};
constexpr console::Rect kWidePathBand{22, 0, 24, 79};
constexpr int kBlankBorder = 5;
constexpr std::string_view kCutPathMark = "...";
// The notes of a start-up that ends, after "<path>: ".
constexpr std::string_view kPathNoteGap = ": ";
constexpr std::string_view kNotCreatedCause = "could not be created";
constexpr std::string_view kTooManyRecords = " records, more than the 8192 the editor can hold";
// A user file that ends in part of a record: said, and kept by a pack.
constexpr std::string_view kPartialTail = " bytes past the last whole record";
constexpr std::string_view kPartialTailKept = "; a pack keeps them at its end";

// The about window: rows offset + 3 to offset + 18, columns 8 to 70.
constexpr int kAboutTop = 3, kAboutBottom = 18, kAboutLeft = 8, kAboutRight = 70;
constexpr console::Attr kAboutAttr = 0x3F;
struct AboutLine {
    int row;
    console::Attr attr;
    std::string_view text;
};
constexpr std::array<AboutLine, 10> kAboutLines{{
    {1, 0x3F, "Tarvo  -  The Maximus-CBCS User Base Editor"},
    {2, 0x3B, "Version 2.01"},
    {4, 0x30, "Tarvo, version 2.01,"},
    {5, 0x30, "edits the user base of the board:"},
    {6, 0x30, "the callers in USER.BBS"},
    {7, 0x30, "and their descriptions in USER.EXT."},
    {9, 0x3B, "An external user base editor for the Maximus BBS package"},
    {11, 0x31, "Maximus-CBCS is a bulletin board system package"},
    {12, 0x31, "of its own authors, who hold its copyright."},
    {13, 0x3B, "F1 - keys"},
}};

constexpr int kBatchAboutOffset = -1;
// After "Stopped by SIGTERM" when a signal came during a batch step that ran
// to its end: the sort writes nothing, the delete scan and the pack say
// themselves how far a signal in them got.
constexpr std::string_view kStoppedByText = "Stopped by ";
constexpr std::string_view kStoppedInSort = " during the sort: nothing written";
constexpr std::string_view kStoppedAfterScan = " after the delete scan: user file not packed";
constexpr std::string_view kStoppedAfterPack = " after the pack";
constexpr int kCreateAboutOffset = 0;

// "<path>: <cause>" for the exit notes; the cause of a failed open is
// found by opening the file again.
std::string PathNote(const std::string& path, std::string_view cause) {
    return path + std::string(kPathNoteGap) + std::string(cause);
}
std::string OpenFailure(const std::string& path) {
    const std::string resolved = ResolveExistingPath(path);
    UniqueFd fd(::open(resolved.c_str(), O_RDWR | O_CLOEXEC));
    return PathNote(resolved, fd ? "not a readable user file" : std::strerror(errno));
}

// The absolute path of the file the create question names.
std::string FullPath(const std::string& path) {
    std::error_code ec;
    const std::string full = std::filesystem::absolute(path, ec).lexically_normal().string();
    return ec ? path : full;
}
// A path cut at the front to the room there is.
std::string FrontCut(const std::string& text, std::size_t room) {
    if (text.size() <= room) return text;
    return std::string(kCutPathMark) + text.substr(text.size() - room + kCutPathMark.size());
}

// Opens the band below the user base box with one line of text: as wide as
// the box, or as the screen for a longer text, which is cut at the front to
// the room there is. The caller closes it.
void OpenBandBelowBox(EditorState& state, const std::string& text) {
    console::Console& con = state.con;
    const console::Rect band = static_cast<int>(text.size()) <= kCreatePathBand.Width() - 2
                                   ? kCreatePathBand
                                   : kWidePathBand;
    if (!con.OpenWindow(band.top, band.left, band.bottom, band.right, kBlankBorder, colours::kAlert,
                        colours::kAlert))
        FatalExit(state, 1);
    con.Print(0, 0, colours::kAlert, FrontCut(text, static_cast<std::size_t>(band.Width() - 2)));
}

// Asks whether to create the missing user file, showing below the question
// the full path of the file.
int AskToCreate(EditorState& state, const std::string& path) {
    console::Console& con = state.con;
    OpenBandBelowBox(state, FullPath(path));
    const console::Rect& box = kUserBaseBox;
    const int yes = AskYesNo(state, kCreateQuestion, box.top, box.left, box.bottom, box.right);
    con.CloseWindow();
    return yes;
}

// Says so when the user file ends in part of a record: in an error box, or
// in a batch run in the notes of its end.
void ReportPartialRecord(EditorState& state) {
    const RecordFile& user = state.files.slot(kUserSlot);
    const off_t size = user.stream->Size();
    const off_t whole = static_cast<off_t>(user.record_count) * user.record_length;
    if (size <= whole) return;
    const std::string name = std::filesystem::path(ResolveExistingPath(user.Path())).filename();
    const std::string text = name + ": " + std::to_string(size - whole) + std::string(kPartialTail);
    if (state.options.batch_mode)
        state.exit_notes.push_back(text + std::string(kPartialTailKept));
    else
        ErrorBox(state, text);
}

}  // namespace

void LoadAccessClasses(EditorState& state) {
    std::string error;
    if (state.access_classes.LoadForBase(state.options.access_file, state.options.user_path,
                                         state.files.slot(kUserSlot).record_length, error))
        return;
    state.exit_notes.push_back(error);
    FatalExit(state, 1);
}

std::string ReadProgramPath() {
    std::array<char, PATH_MAX> buffer{};
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    return n > 0 ? std::string(buffer.data(), static_cast<std::size_t>(n)) : std::string();
}

std::string ProgramDirOf(std::string_view program_path) {
    const std::size_t slash = program_path.rfind('/');
    if (slash == std::string_view::npos) return {};
    return std::string(program_path.substr(0, slash + 1));
}

int AboutBox(EditorState& state, int offset) {
    console::Console& con = state.con;
    if (!con.OpenWindow(offset + kAboutTop, kAboutLeft, offset + kAboutBottom, kAboutRight,
                        colours::kBorderType, kAboutAttr, kAboutAttr))
        return 0;
    for (const AboutLine& line : kAboutLines) con.PrintCentred(line.row, line.attr, line.text);
    return 1;
}

void PrepareState(EditorState& state) {
    console::Console& con = state.con;
    state.screen_rows = console::kScreenRows;
    if (!con.terminal().HasColours()) state.options.mono_attributes = 1;
    con.SetMono(state.options.mono_attributes != 0);

    state.program_dir = ProgramDirOf(state.program_path);
    state.files.ProbeLocking(state.program_path);
    ConfigSetDefaults(state.config.record);
    state.config.config_changed = 0;

    state.start_cursor_row = con.screen().cursor_row;
    state.start_cursor_col = con.screen().cursor_col;

    // Saves write to the file read, or with none found where a new one goes.
    state.config.config_path = LocateSettings(state.options.config_path, state.program_dir).path;
    ConfigLoad(state);

    const Options& o = state.options;
    if (!state.files.DefineRecordFile(kUserSlot, o.user_path, o.user_file_name, true) ||
        !state.files.DefineRecordFile(kPurgeSlot, o.user_path, "USER.PRG", false) ||
        !state.files.DefineRecordFile(kTempSlot, o.user_path, "USER.$$$", false))
        FatalExit(state, 1);
    state.descriptions.SetDirectory(o.user_path);
}

void SetUpScreen(EditorState& state) {
    console::Console& con = state.con;
    if (state.options.no_background) {
        state.saved_screen = std::make_unique<console::Screen>(con.screen());
        con.screen().Clear(con.MapAttr(kClearedAttr));
        con.screen().cursor_row = 0;
        con.screen().cursor_col = 0;
        con.Refresh();
        return;
    }
    if (!con.OpenWindow(kBackground.top, kBackground.left, kBackground.bottom, kBackground.right,
                        kBackgroundBorder, kBackgroundBorderAttr, kBackgroundAttr, kLightShade))
        FatalExit(state, 1);
    con.Refresh();
}

void OpenUserBase(EditorState& state) {
    RecordFileTable& files = state.files;
    console::Console& con = state.con;
    // Every record is looked at once here: no screen or operation of the
    // session then meets a record of another version half way.
    if (files.OpenRecordFile(kUserSlot, 2, 0) &&
        files.ReadHeader(kUserSlot, RecordFileTable::kCheckEveryRecord)) {
        files.AllocRecordBuffer(kUserSlot, state.current_record);
    } else {
        files.CloseRecordFile(kUserSlot);
        const std::string path = files.slot(kUserSlot).Path();
        // Whatever ends the editor here, the log says which file and why.
        const std::string mixed = OtherVersionMessage(files.slot(kUserSlot));
        state.exit_notes.push_back(mixed.empty() ? OpenFailure(path) : mixed);
        if (state.options.batch_mode) FatalExit(state, 1);
        if (!AboutBox(state, kCreateAboutOffset)) FatalExit(state, 1);
        const console::Rect& box = kUserBaseBox;
        if (files.RecordFileExists(kUserSlot, 0)) {
            // Records of another version: why, below the box (the path is
            // the exit note's).
            const bool why = !mixed.empty();
            const std::string note_start = path + std::string(kPathNoteGap);
            if (why)
                OpenBandBelowBox(
                    state, mixed.starts_with(note_start) ? mixed.substr(note_start.size()) : mixed);
            MessageBox(state, kAccessDenied, box.top, box.left, box.bottom, box.right);
            WaitForKey(state, kDeniedWaitTicks);
            con.CloseWindow();
            if (why) con.CloseWindow();
            con.CloseWindow();
            FatalExit(state, 1);
        }
        state.exit_notes.pop_back();  // missing, and the sysop decides
        if (!AskToCreate(state, path)) {
            con.CloseWindow();
            NormalExit(state);
        }
        errno = 0;
        int created = files.CreateRecordFile(kUserSlot, 0, kNewRecordLength);
        if (created) {
            files.AllocRecordBuffer(kUserSlot, state.current_record);
            files.BuildDefaultRecord(kUserSlot, state.current_record);
            created = files.WriteRecord(kUserSlot, 0, state.current_record);
        }
        const int cause = errno;
        con.CloseWindow();
        if (!created) {
            state.exit_notes.push_back(
                PathNote(path, cause != 0 ? std::strerror(cause) : kNotCreatedCause));
            FatalExit(state, 1);
        }
    }
    const RecordFile& user = files.slot(kUserSlot);
    if (user.record_count > kMaxUserRecords) {
        state.exit_notes.push_back(
            PathNote(ResolveExistingPath(user.Path()),
                     std::to_string(user.record_count) + std::string(kTooManyRecords)));
        FatalExit(state, 2);
    }
    ReportPartialRecord(state);
    state.current_position = 0;
}

namespace {

// Ends the batch run with code 7 when a stop signal came during the step
// just done.
void EndIfStopped(EditorState& state, std::string_view after) {
    if (!StopRequested()) return;
    if (!after.empty())
        state.exit_notes.push_back(std::string(kStoppedByText) + StopSignalName(StopSignal()) +
                                   std::string(after));
    FatalExit(state, kStoppedExitStatus);
}

}  // namespace

void BatchRun(EditorState& state) {
    if (!AboutBox(state, kBatchAboutOffset)) FatalExit(state, 1);
    const Options& o = state.options;
    BatchActions& batch = state.batch;
    // SIGINT, SIGTERM and SIGHUP stop the run between its steps; the steps
    // that write finish or undo what they are writing first.
    const StopSignals signals;
    if (o.sort_method != 0 && batch.apply_index_order) {
        batch.apply_index_order(state, o.sort_method - 1, o.sort_reverse);
        EndIfStopped(state, kStoppedInSort);
    }
    if (batch.global_scan_delete) {
        batch.global_scan_delete(state);
        EndIfStopped(state, kStoppedAfterScan);
    }
    if (batch.pack_user_file) {
        batch.pack_user_file(state);
        EndIfStopped(state, kStoppedAfterPack);
    }
    state.con.CloseWindow();
    state.files.CloseRecordFile(kUserSlot);
    NormalExit(state);
}

void ApplyStartPosition(EditorState& state) {
    const int start = state.options.start_position;
    if (start == -1) return;
    const int count = state.files.slot(kUserSlot).record_count;
    state.current_position = start < count ? start : count - 1;
    if (state.current_position < 0) state.current_position = 0;
}

void MainLoop(EditorState& state) {
    bool browse = state.options.browse_default != 0;
    for (;;) {
        const ScreenRoutine& screen = browse ? state.screens.browse : state.screens.edit;
        if (!screen) FatalExit(state, 1);
        screen(state);
        switch (state.main_loop_code) {
            case kLoopQuit:
                state.files.CloseRecordFile(kUserSlot);
                NormalExit(state);
            case kLoopToBrowse:
                browse = true;
                break;
            case kLoopToEdit:
                browse = false;
                break;
            default:
                break;
        }
    }
}

void RunEditor(EditorState& state) {
    PrepareState(state);
    SetUpScreen(state);
    OpenUserBase(state);
    LoadAccessClasses(state);
    if (state.options.batch_mode) BatchRun(state);
    ApplyStartPosition(state);
    MainLoop(state);
}
