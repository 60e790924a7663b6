// The journal of a global scan: the records each block of the scan changed,
// with their fields before and after, written to the user directory's
// journal before the block's writes, so that `tarvoq --undo` can take the
// run back.
#pragma once

#include <span>
#include <vector>

#include "editor/shell/editor_state.h"
#include "operations/journal.h"
#include "operations/scan_rules.h"

class ScanJournal {
  public:
    ScanJournal(const EditorState& state, int mode) : state_(state), mode_(mode) {}

    // The record as read, before the rule may change it.
    void Before(std::span<const unsigned char> record);
    // The rule changed the record last given to Before.
    void Changed(int record, std::span<const unsigned char> after);
    // Writes the changed records noted since the last call (the journal is
    // created with the first of them); 1 when they are on disk or there were
    // none, 0 when the block must not be written.
    int Flush();

  private:
    const EditorState& state_;
    int mode_;
    std::vector<unsigned char> before_;
    std::vector<JournalRecord> pending_;
    JournalWriter writer_;
};
