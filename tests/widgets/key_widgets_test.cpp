// Tests of the key legend and the two key grids: where each key sits, what
// Esc and Exit keep, when the configuration is marked changed, the cycles.
#include "editor/widgets/key_widgets.h"

#include <array>

#include "screens/screens_fixture_per_user.h"

namespace perusertest {
namespace {

using console::kCtrlEnter;
using console::kDown;
using console::kEnter;
using console::kEsc;

// A settings window whose interior starts at screen row 1, column 1.
constexpr int kTop = 1, kLeft = 1;
constexpr int kLegend = 40, kGrid = kLegend + 7;

class KeyWidgetsTest : public PerUserTest {
  protected:
    KeyWidgetsTest() {
        con.OpenWindow(0, 0, 24, 79, 0, 0x31, 0x31);
        DrawKeyLegend(con, kLegend);
    }
    std::string In(int row, int col, int length) const {
        return At(kTop + row, kLeft + col, length);
    }
    console::Attr InAttr(int row, int col) const { return AttrAt(kTop + row, kLeft + col); }
    // Moves the grid's bar from bit 0 to a bit and chooses it.
    void Choose(int bit) {
        for (int i = 0; i < bit; ++i) Key(kDown);
        Key(kEnter);
        for (int i = 0; i < bit; ++i) Key(console::kUp);
    }
    std::array<std::uint8_t, 32> mask{};
};

TEST_F(KeyWidgetsTest, LegendBoxAndLines) {
    EXPECT_EQ(con.screen().CharAt(kTop + 4, kLeft + kLegend - 1), 0xDA);
    EXPECT_EQ(con.screen().CharAt(kTop + 18, kLeft + kLegend + 31), 0xD9);
    EXPECT_EQ(InAttr(4, kLegend - 1), 0x3B);
    EXPECT_EQ(In(6, kLegend, 31), " Key 1     Key C     Key N     ");
    EXPECT_EQ(In(16, kLegend, 31), "           Key M     Key X     ");
    EXPECT_EQ(InAttr(6, kLegend), 0x3F);
    EXPECT_EQ(In(17, kLegend, 31), " Exit" + std::string(26, ' '));
    EXPECT_EQ(InAttr(17, kLegend + 1), 0x07);
    // Key bit i sits on its legend line, 7 columns into its legend column.
    const std::pair<int, char> keys[] = {{0, '1'},  {9, 'B'},  {10, 'C'},
                                         {20, 'M'}, {21, 'N'}, {31, 'X'}};
    for (const auto& [bit, letter] : keys) {
        EXPECT_EQ(static_cast<char>(con.screen().CharAt(
                      kTop + KeyLegendRow(bit), kLeft + kLegend + KeyLegendOffset(bit) + 5)),
                  letter);
    }
}

TEST_F(KeyWidgetsTest, YesNoGridShowsEachByteBesideItsKey) {
    mask[0] = 1;
    mask[20] = 7;  // any nonzero byte is YES
    Check([&] {
        EXPECT_EQ(In(6, kGrid, 3), "YES");
        EXPECT_EQ(InAttr(6, kGrid), 0x4F);  // opens on bit 0
        EXPECT_EQ(In(7, kGrid, 3), " NO");
        EXPECT_EQ(In(16, kGrid + 10, 3), "YES");  // bit 20: key M
        EXPECT_EQ(In(6, kGrid + 20, 3), " NO");   // bit 21: key N
        EXPECT_EQ(In(17, kGrid - 6, 4), "Exit");
    });
    Key(kEsc);
    EXPECT_EQ(EditKeyYesNoGrid(state, mask, kGrid), 0);
}

TEST_F(KeyWidgetsTest, GridLeftWithEscIsUnchangedAndConfigUntouched) {
    mask.fill(1);
    const auto before = mask;
    Choose(0);
    Choose(5);
    Choose(31);
    Check([&] { EXPECT_EQ(In(16, kGrid + 20, 3), " NO"); });
    Key(kEsc);
    EXPECT_EQ(EditKeyYesNoGrid(state, mask, kGrid), 0);
    EXPECT_EQ(mask, before);
    EXPECT_EQ(state.config.config_changed, 0);
    EXPECT_EQ(ToneCount(402), 3);
    EXPECT_EQ(InAttr(17, kGrid - 6), 0x07);
}

TEST_F(KeyWidgetsTest, ExitKeepsChangesAndMarksTheConfigOnlyAfterAChoice) {
    Key(kCtrlEnter);
    EXPECT_EQ(EditKeyYesNoGrid(state, mask, kGrid), 0);
    EXPECT_EQ(state.config.config_changed, 0);

    Choose(3);
    Key(kCtrlEnter);
    EXPECT_EQ(EditKeyYesNoGrid(state, mask, kGrid), 1);
    EXPECT_EQ(mask[3], 1);
    EXPECT_EQ(state.config.config_changed, 1);
    EXPECT_EQ(In(9, kGrid, 3), "YES");
    EXPECT_EQ(InAttr(17, kGrid - 6), 0x07);  // Exit drawn again without the bar
}

TEST_F(KeyWidgetsTest, TriStateCyclesLeaveOffOnAndBack) {
    mask[10] = kKeySet;
    for (int i = 0; i < 3; ++i) Choose(0);
    Check([&] { EXPECT_EQ(In(6, kGrid, 3), " - "); });
    Choose(1);
    Check([&] { EXPECT_EQ(In(7, kGrid, 3), "OFF"); });
    Choose(2);
    Choose(2);
    Check([&] {
        EXPECT_EQ(In(8, kGrid, 3), " ON");
        EXPECT_EQ(In(6, kGrid + 10, 3), " ON");
    });
    Choose(10);
    Key(kCtrlEnter);
    EXPECT_EQ(EditKeyTriStateGrid(state, mask, kGrid), 1);
    EXPECT_EQ(mask[0], kKeyLeave);
    EXPECT_EQ(mask[1], kKeyClear);
    EXPECT_EQ(mask[2], kKeySet);
    EXPECT_EQ(mask[10], kKeyLeave);
    EXPECT_EQ(state.config.config_changed, 1);
}

}  // namespace
}  // namespace perusertest
