// A version 3 base for the editor's tests: 460-byte users written as USER.BBS
// in a temp dir, opened in the user slot with the classes in force, and the
// user at a position read as the current record.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "editor/screens/edit_window.h"
#include "editor/shell/editor_state.h"
#include "operations/v3_classes_fixture.h"
#include "support/temp_dir.h"

namespace v3test {

inline void OpenV3Base(EditorState& state, const testsupport::TempDir& dir,
                       const std::vector<std::vector<unsigned char>>& users,
                       const AccessClasses& classes, int position = 0) {
    std::vector<unsigned char> bytes;
    for (const auto& u : users) bytes.insert(bytes.end(), u.begin(), u.end());
    testsupport::WriteFileBytes(dir / "USER.BBS", bytes);
    state.access_classes = classes;
    ASSERT_EQ(state.files.DefineRecordFile(kUserSlot, dir.dir(), "USER.BBS", true), 1);
    ASSERT_EQ(state.files.OpenRecordFile(kUserSlot, 2, 0), 1);
    ASSERT_EQ(state.files.ReadHeader(kUserSlot), 1);
    ASSERT_EQ(state.files.slot(kUserSlot).record_length, testsupport::kV3RecordLength);
    state.current_position = position;
    state.current_record = RecordBuffer(testsupport::kV3RecordLength);
    ASSERT_EQ(ReadUserAt(state, position, state.current_record), 1);
}

// Record `number` of the user file as it is on disk now.
inline std::vector<unsigned char> V3OnDisk(const testsupport::TempDir& dir, int number) {
    const auto bytes = testsupport::ReadFileBytes(dir / "USER.BBS");
    const auto from = bytes.begin() + number * testsupport::kV3RecordLength;
    return {from, from + testsupport::kV3RecordLength};
}

}  // namespace v3test
