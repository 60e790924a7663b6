// The journal of a global scan: the records each block of the scan changed,
// with their fields before and after, written to the user directory's
// journal before the block's writes, so that `tarvoq --undo` can take the
// run back.
#pragma once

#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/shell/editor_state.h"
#include "operations/journal.h"
#include "operations/scan_preview.h"
#include "operations/scan_rules.h"

class ScanJournal {
  public:
    ScanJournal(EditorState& state, int mode) : state_(state), mode_(mode) {}

    // The record as read, before the rule may change it.
    void Before(std::span<const unsigned char> record);
    // Whether these bytes differ from the record last given to Before.
    bool Differs(std::span<const unsigned char> after) const;
    // The rule changed the record last given to Before.
    void Changed(int record, std::span<const unsigned char> after);
    // Writes the changed records noted since the last call; 1 when they are
    // on disk or there were none, 0 when the block must not be written. The
    // first call with a change creates the journal with the whole run in it
    // (JournalWholeRun), so that a later block needs a line (and a flush to
    // disk) only for a record whose change differs from the one journaled.
    int Flush();
    // Journals the whole run ahead, when it changes any record, so that the
    // blocks' flushes under the board's lock are rare; 1 when done or there
    // is nothing to journal, 0 when the scan must not start.
    int Prepare();
    // Forgets the changes noted since the last flush (a trial pass whose
    // changes are made again under a lock).
    void DropPending() { pending_.clear(); }
    // The last line, when a journal was opened: the run complete, or cut
    // short after `written` of the records it journaled ahead.
    void Finish(bool complete, int written);
    // The records the run journaled ahead (those whose bytes it changes).
    int planned() const { return static_cast<int>(journaled_.size()); }
    // The run id, once the journal is open (else empty).
    const std::string& run_id() const { return writer_.header().id; }

  private:
    // Opens the journal with every record the run is about to change;
    // `only_with_changes`: opens nothing when there is none.
    int JournalWholeRun(bool only_with_changes);

    EditorState& state_;
    int mode_;
    std::vector<unsigned char> before_;
    std::vector<JournalRecord> pending_;
    std::unordered_map<int, ScanChange> journaled_;  // by record: the change already on disk
    JournalWriter writer_;
};
