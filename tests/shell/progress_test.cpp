// The progress window of the long passes: where its texts and counter land in
// each form, and that the counter moves only on every fifth record.
#include "editor/shell/progress.h"

#include <gtest/gtest.h>

#include "shell_harness.h"

namespace {

using shelltest::Harness;

constexpr ProgressLayout kLayout{
    {11, 26, 13, 52}, "Scanning Record       1", "  Sort Scan - Reading Record"};

TEST(ProgressWindow, InteractiveCounterEveryFifthRecord) {
    Harness h;
    ProgressWindow progress(h.state);
    ASSERT_EQ(progress.Open(kLayout), 1);
    EXPECT_EQ(h.Text(12, 28, 23), "Scanning Record       1");
    EXPECT_EQ(h.AttrAt(12, 28), 0x4F);
    EXPECT_EQ(h.AttrAt(11, 26), 0x4F) << "border in the alert colour";
    for (unsigned r = 1; r <= 7; ++r) progress.Count(r);
    EXPECT_EQ(h.Text(12, 46, 5), "    5") << "7 records show 5, not 7";
    progress.Count(8190);
    EXPECT_EQ(h.Text(12, 46, 5), " 8190");
    progress.Close();
    EXPECT_EQ(h.con.WindowCount(), 0);
    EXPECT_TRUE(h.Showed("8190")) << "the final count reaches the terminal before closing";
}

TEST(ProgressWindow, BatchForm) {
    Harness h;
    h.state.options.batch_mode = 1;
    ProgressWindow progress(h.state);
    ASSERT_EQ(progress.Open(kLayout), 1);
    EXPECT_EQ(h.Text(21, 10, 11), "Batch Mode:");
    EXPECT_EQ(h.AttrAt(21, 10), 0x1F);
    EXPECT_EQ(h.Text(21, 27, 28), "  Sort Scan - Reading Record");
    EXPECT_EQ(h.AttrAt(21, 29), 0x17);
    EXPECT_EQ(h.Text(21, 56, 5), "    1");
    EXPECT_EQ(h.AttrAt(21, 60), 0x1F);
    progress.Count(10);
    EXPECT_EQ(h.Text(21, 56, 5), "   10");
}

}  // namespace

namespace {

// The counter writes only the characters that changed, yet a stage text
// printed over it never shows through: the next count is drawn whole.
TEST(ProgressWindow, CounterIsWholeAfterATextOverIt) {
    Harness h;
    ProgressWindow progress(h.state);
    ASSERT_EQ(progress.Open(kLayout), 1);
    progress.Count(95);
    progress.Count(100);
    EXPECT_EQ(h.Text(12, 46, 5), "  100");
    progress.Print(1, 0x4F, "Adjusting L.R. Pointers");
    EXPECT_EQ(h.Text(12, 46, 5), "nters");
    progress.Count(105);
    EXPECT_EQ(h.Text(12, 46, 5), "  105");
    progress.Count(99995);
    progress.Count(100000);
    EXPECT_EQ(h.Text(12, 46, 6), "100000");
}

}  // namespace
