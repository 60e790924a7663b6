// The editor's program-wide state, created once by start-up and handed to every
// screen and operation: options, configuration, the record-file slots, the
// current user, the request code of the main loop, and the tables through which
// main plugs in the screens, the menu's operations and the batch run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "editor/shell/options.h"
#include "operations/config_record.h"
#include "userbase/access_classes.h"
#include "userbase/descriptions.h"
#include "userbase/online.h"
#include "userbase/record_file.h"

// Record-file slots of the editor.
inline constexpr int kUserSlot = 0;   // the user file
inline constexpr int kPurgeSlot = 1;  // USER.PRG, records kept by the pack
inline constexpr int kTempSlot = 2;   // USER.$$$, the pack's new file
// More records than the index of the user file can hold are refused.
inline constexpr int kMaxUserRecords = 8192;

// Values of main_loop_code: what an operation asks the screens to do.
enum MainLoopCode {
    kLoopNothing = 0,
    kLoopAppended = 1,
    kLoopQuit = 2,
    kLoopIndexOrdered = 3,
    kLoopToBrowse = 4,
    kLoopToEdit = 5,
    kLoopPacked = 6,
    kLoopPasswordToggled = 7,
    kLoopDescriptionsToggled = 8,
    kLoopGlobalDone = 9,
    kLoopDateFormatChanged = 10,
};

struct EditorState;

// A screen routine: opens its window, runs until main_loop_code is 2, 4 or 5,
// closes its window and returns.
using ScreenRoutine = std::function<void(EditorState&)>;
using Operation = std::function<void(EditorState&)>;

// The two screens of the main loop.
struct ScreenTable {
    ScreenRoutine edit;
    ScreenRoutine browse;
};

// The operations the main menu offers; an empty entry does nothing when chosen.
struct MainMenuActions {
    Operation append_new_record;  // File
    Operation pack_user_file;
    Operation global_statistics;  // Statistics
    Operation call_percentages;
    Operation best_ten_users;
    std::function<void(EditorState&, int list)> top_ten;  // 0 callers, 1 up, 2 down
    Operation global_delete;                              // Global
    Operation global_expiry;
    Operation key_setting;
    Operation credit_debit;
    Operation upgrade_profile;  // Configuration
    Operation access_labels;
    Operation key_labels;
    Operation language_labels;
    Operation comp_labels;
    Operation mouse_speed;
    Operation date_format;
    Operation backup_copies;
    std::function<void(EditorState&, int order)> select_index_order;  // order 0 to 11
};

// The steps of the unattended run (-P); an empty step is skipped.
struct BatchActions {
    std::function<void(EditorState&, int order, int reverse)> apply_index_order;
    Operation global_scan_delete;  // marks the users the Global Delete settings select
    Operation pack_user_file;
};

// The one upgrade of the run that Restore can take back (Upgd on the edit
// screen): the user's values before the upgrade, and which record it was.
// It is keyed by the physical record number and the user's lastread number,
// so that it applies only to the user that was upgraded; an operation that
// renumbers records or moves users between them (a sort, the pack) calls
// Clear() as well.
struct UpgradeUndo {
    bool present = false;
    int record = -1;  // physical record number in the user file
    std::uint16_t lastread_number = 0;
    std::int16_t access_level = 0;
    std::uint8_t expiry_flags = 0;
    std::int16_t expiry_demote_level = 0;
    DateStamp expiry_date{};
    std::int32_t expiry_minutes = 0;
    std::uint16_t credit = 0;
    std::uint32_t keys = 0;

    void Clear() { present = false; }
};

struct EditorState {
    explicit EditorState(console::Console& console) : con(console) {}
    EditorState(const EditorState&) = delete;
    EditorState& operator=(const EditorState&) = delete;

    console::Console& con;
    Options options;
    Configuration config;
    RecordFileTable files;
    DescriptionsFile descriptions{DescriptionVariant::kEditor};
    AccessClasses access_classes;

    std::string program_path;  // the program's own file (/proc/self/exe)
    std::string program_dir;   // its directory, ending in '/', or empty
    int screen_rows = console::kScreenRows;

    int current_position = 0;  // index position of the current user
    RecordBuffer current_record;
    // current_record as it was last read from or written to the file, and the
    // physical record it came from (-1: none): a save compares the file with
    // it, so that a change the board made meanwhile is merged, not lost.
    RecordBuffer current_base;
    int current_base_record = -1;
    // Set when a save wrote such a merge: current_record then holds what was
    // written, and the screen shown draws it again (and clears the flag).
    bool current_record_merged = false;
    int main_loop_code = kLoopNothing;
    int direction_switch = 0;  // 0 Normal, 1 Reverse: the direction of the next index order
    // Set by every operation that changes records or how positions map to
    // them (a sort, a failed key scan, a global scan, Append, the pack,
    // Restore): after the main menu returns, the screens re-read the current
    // user (and the browse screen its page) whatever main_loop_code says,
    // and clear it.
    bool records_changed = false;
    UpgradeUndo upgrade_undo;
    // Set in a batch run once USER.BAK was taken: the run's one copy, taken
    // before its first change, serves every later step.
    bool run_backup_taken = false;

    // Who is on line on the board's tasks, looked up as users are shown.
    OnLineWatch online;

    ScreenTable screens;
    MainMenuActions menu_actions;
    BatchActions batch;
    Operation discard_statistics;  // releases the cached statistics, if any

    // Lines printed on standard error ("tarvop: " and the note) after the
    // terminal is put back at the end of the run: what a batch run could not
    // do, for the log of the batch file.
    std::vector<std::string> exit_notes;
    // What the steps of a batch run did ("sorted by Last Name", "770 users
    // marked", ...): printed as one line after the notes, joined by "; ".
    std::vector<std::string> batch_summary;

    // Puts the real terminal back before the process ends (set by main).
    std::function<void()> restore_terminal;

    // Kept for the exit: the cursor at start-up and, with -N, the screen.
    int start_cursor_row = 0;
    int start_cursor_col = 0;
    std::unique_ptr<console::Screen> saved_screen;
};
