// The browse screen: the user file a page of 16 users at a time in the current
// index order, in one of three column layouts, with a movable highlight, kept
// fast by a cache of 40 consecutive records around the page shown.
#pragma once

#include <functional>
#include <vector>

#include "editor/screens/edit_window.h"

// The screen routine of the main loop: runs until EDIT (main_loop_code 5, back
// to the edit screen on the highlighted user) or QUIT in the main menu (2).
void BrowseScreen(EditorState& state, RecordScreensMemory& memory);

inline constexpr int kCacheRecords = 40;
inline constexpr int kPageRows = 16;
inline constexpr int kCacheEmpty = 32000;  // cache start of an empty cache
inline constexpr int kBrowseLayouts = 3;

// One opening of the browse screen: its cache, page and highlight. Run is the
// whole screen; the rest is public for the screen's own keys and for tests.
class BrowseView {
  public:
    BrowseView(EditorState& state, RecordScreensMemory& memory);
    BrowseView(const BrowseView&) = delete;
    BrowseView& operator=(const BrowseView&) = delete;

    // The whole screen: Open, the bar and its keys until EDIT or QUIT, Close.
    void Run();
    // Allocates the cache, opens and draws the window and the first page; 0
    // (with main_loop_code 5) when the screen cannot be shown.
    int Open();
    // Puts the user file's buffering back, closes the window, frees the cache.
    void Close();

    // Brings the cache in line with the page that shows `position` on the
    // current highlight row, reading records only when the page leaves it.
    void FillCache(int position);
    // Moves the highlight to `position`: on the page only the highlight and
    // the header change, otherwise the page scrolls under the highlight row.
    void MoveTo(int position);
    // FillCache(current_position), the header status and the 16 rows.
    void RedrawPage();

    int cache_start() const { return cache_start_; }
    int page_offset() const { return page_offset_; }
    int highlight_row() const { return highlight_row_; }
    // Records read from the user file since the screen opened.
    long records_read() const { return records_read_; }

  private:
    int Count() const;
    RecordBuffer* Cached(int position);
    std::vector<CallerOnLine> callers_;  // on line when the page was last drawn
    // After a save from the page: the cached row takes the change, or the
    // whole record written when the save merged a change of the board.
    void KeepSaved(RecordBuffer& cached, const std::function<void()>& copy_change);
    void EmptyCache();
    void MoveHighlight(int row);
    void DrawFixedParts();
    void DrawLayout();
    void DrawRow(int row);
    void DrawHeaderStatus();
    std::vector<HotKeyEntry> HotKeys();
    void Act(int tag);
    bool MainMenuAndAct();
    void ToggleDeleted();
    void StepLevel(int direction);  // -1 one level down, +1 up
    void NextLayout(int delta);

    EditorState& state_;
    RecordScreensMemory& memory_;
    const BarColours bar_;
    std::vector<RecordBuffer> cache_;
    int cache_start_ = kCacheEmpty;
    int page_offset_ = 0;
    int highlight_row_ = 0;
    bool first_fill_ = true;
    int filled_order_ = -1;
    int filled_direction_ = -1;
    int filled_count_ = -1;
    long records_read_ = 0;
};
