// The user search of the edit and browse screens: a bar of search kinds with a
// preview of the search text, the entry of the text, and the scan from the
// next start position in index order, with its progress window.
#pragma once

#include <string>

#include "editor/shell/editor_state.h"

// Search kinds; they are also the tags of the search bar.
inline constexpr int kSearchNone = 0;
inline constexpr int kSearchName = 1;  // name, then alias
inline constexpr int kSearchCity = 2;
inline constexpr int kSearchPhone = 3;
inline constexpr int kSearchPassword = 4;
inline constexpr int kSearchFindNext = 5;  // the last searched kind, from next_start
inline constexpr int kSearchTextLength = 35;

// The search state kept for the whole run (created once, with these starting
// values, and handed to every search of the run by both screens).
struct SearchState {
    std::string text = std::string(kSearchTextLength, ' ');  // always 35 characters
    int last_searched_kind = kSearchNone;  // kind of the last scan, 0 before the first
    int last_chosen_kind = kSearchNone;    // last kind chosen on the bar (preview width)
    int remembered_choice = kSearchName;   // bar item to start on (1..5; else 1)
    int next_start = 0;                    // index position where the next scan begins
};

// Whether FindNext can be chosen: a search text that is not all blanks and a
// next start inside the user file.
bool FindNextAvailable(const SearchState& search, int record_count);

// Whether `field` contains `text` (already trimmed) as a substring, letters A
// to Z compared without regard to case and every other byte exactly. An empty
// text is contained in every field.
bool SearchMatches(std::string_view field, std::string_view text);

// Runs the search window over the user file of slot 0. Returns 1 when a user
// was found: state.current_position is then that user's index position and the
// caller re-reads and redraws (the edit screen re-reads current_record and
// redraws it; the browse screen calls FillCache and RedrawPage). Returns 0
// after Esc, an empty or all-blank text, or a scan that found nothing
// ("Search Failed" was shown). current_record is not touched; the screen behind
// the search is put back as it was.
int SearchUsers(EditorState& state, SearchState& search);
