// The fixture of the index tests: a user base written by the test and opened
// in slot 0, the editor state with the index orders installed on a scripted
// console that keeps every title the sorts showed, and readers of the index.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/index/index_orders.h"
#include "screens/edit_browse_fixture.h"

namespace indextest {

using editbrowsetest::MakeUser;

// A scripted terminal that also keeps, of every screen shown, the rows of
// the scan's and the title's windows (row 12 interactive, row 21 in batch)
// while they show a scan or a sort, as code page 437 bytes.
class WindowRowsTerminal : public console::ScriptedTerminal {
  public:
    void Present(const console::Screen& screen) override {
        ScriptedTerminal::Present(screen);
        for (int row : {12, 21}) {
            std::string text;
            for (int c = 0; c < console::kScreenCols; ++c)
                text += static_cast<char>(screen.CharAt(row, c));
            for (const char* mark : {"Indexing by", "Scanning Record", "Sort Scan"})
                if (text.find(mark) != std::string::npos) {
                    rows.push_back(text);
                    break;
                }
        }
    }
    // Those rows that hold `mark`.
    std::vector<std::string> RowsWith(std::string_view mark) const {
        std::vector<std::string> out;
        for (const std::string& r : rows)
            if (r.find(mark) != std::string::npos) out.push_back(r);
        return out;
    }
    std::vector<std::string> rows;
};

class IndexTest : public ::testing::Test {
  protected:
    IndexTest() {
        ConfigSetDefaults(state.config.record);
        state.descriptions.SetDirectory(dir.dir());
        InstallIndexOrders(state);
    }

    void WriteBase(const std::vector<UserRecord>& users) {
        std::vector<unsigned char> bytes(users.size() * sizeof(UserRecord));
        if (!users.empty()) std::memcpy(bytes.data(), users.data(), bytes.size());
        testsupport::WriteFileBytes(dir / "USER.BBS", bytes);
    }
    // USER.BBS with these users, open for update in slot 0.
    void OpenBase(const std::vector<UserRecord>& users) {
        WriteBase(users);
        RecordFileTable& files = state.files;
        ASSERT_EQ(files.DefineRecordFile(kUserSlot, dir.dir(), "USER.BBS", true), 1);
        ASSERT_EQ(files.OpenRecordFile(kUserSlot, 2, 0), 1);
        ASSERT_EQ(files.ReadHeader(kUserSlot), 1);
        ASSERT_EQ(files.AllocRecordBuffer(kUserSlot, state.current_record), 1);
        state.current_position = 0;
    }

    RecordFile& File() { return state.files.slot(kUserSlot); }
    // Index entries 0 to count - 1.
    std::vector<int> Entries() {
        const RecordFile& f = File();
        return std::vector<int>(f.index.begin(), f.index.begin() + f.record_count);
    }
    // The names of the users at the first `count` positions (all when -1),
    // read through the record layer.
    std::vector<std::string> NamesInOrder(int count = -1) {
        std::vector<std::string> names;
        RecordBuffer buffer;
        for (int i = 0; i < (count < 0 ? File().record_count : count); ++i) {
            EXPECT_EQ(state.files.ReadRecord(kUserSlot, i, buffer), 1);
            names.emplace_back(FieldText(buffer.user().name));
        }
        return names;
    }
    // `length` cells of a screen row as code page 437 bytes.
    std::string Cells(int row, int col, int length) const {
        std::string out;
        for (int c = col; c < col + length; ++c) out += static_cast<char>(term.CharAt(row, c));
        return out;
    }

    testsupport::TempDir dir;
    WindowRowsTerminal term;
    console::Console con{term};
    EditorState state{con};
    RecordScreensMemory memory;
};

}  // namespace indextest
