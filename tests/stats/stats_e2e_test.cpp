// Runs the real editor in a real terminal (tmux, 80 x 25) on the sample user
// base: Statistics, Global Statistics shows the record count, totals and
// averages that a sum over the bytes of USER.BBS gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace {

// Little-endian fields at their offsets in a record.
std::uint64_t Field(const std::vector<unsigned char>& bytes, std::size_t at, int width) {
    std::uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = v << 8 | bytes[at + static_cast<std::size_t>(i)];
    return v;
}

std::string Format(const char* format, unsigned long long value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

TEST(StatisticsInTmux, GlobalStatisticsShowsTheSumsOfTheSampleBase) {
    if (!testsupport::HaveTmux()) GTEST_SKIP() << "tmux is not installed: end-to-end test skipped";
    testsupport::TempDir dir;
    const auto base = dir.path() / "base";
    const auto made = testsupport::RunProgram(MKUSERBASE, {base.string()});
    ASSERT_EQ(made.exit_code, 0) << made.err;

    // The sums over records 1 to the last: calls at 128 (16 bits), uploads at
    // 202 and downloads at 206 (32 bits); the record length from the first
    // record's length code at 161.
    const auto bytes = testsupport::ReadFileBytes(base / "USER.BBS");
    ASSERT_GT(bytes.size(), 161u);
    const std::size_t length = bytes[161] == 0 ? 180 : 20u * bytes[161];
    ASSERT_GE(length, 210u);
    const std::uint64_t count = bytes.size() / length;
    std::uint64_t calls = 0, up = 0, down = 0;
    for (std::size_t r = 1; r < count; ++r) {
        calls += Field(bytes, r * length + 128, 2);
        up += Field(bytes, r * length + 202, 4);
        down += Field(bytes, r * length + 206, 4);
    }
    ASSERT_GT(calls, 0u);
    ASSERT_GT(up, 0u);
    // Each row as the window lays it out: labels at columns 2 and 25, totals
    // in 8 cells at 15 (at most 4294967295), averages in 5 at 40; kilobytes
    // too wide for their cells in megabytes (the sample's are).
    ASSERT_GT(up, 99999999u);
    const auto fit = [](std::uint64_t value, std::size_t width, bool kilobytes) {
        std::string text = std::to_string(value);
        if (kilobytes && text.size() > width) text = std::to_string(value / 1024) + "M";
        return std::string(width - std::min(width, text.size()), ' ') + text;
    };
    const auto row = [&fit](std::string_view total_label, std::uint64_t sum,
                            std::string_view average_label, std::uint64_t average, bool kilobytes) {
        std::string line(45, ' ');
        const std::string total = fit(std::min<std::uint64_t>(sum, 4294967295u), 8, kilobytes);
        line.replace(0, total_label.size(), total_label);
        line.replace(13, total.size(), total);
        line.replace(23, average_label.size(), average_label);
        return line.substr(0, 38) + fit(average, 5, kilobytes);
    };
    const std::string expected[] = {
        "Total Records:" + Format(" %5llu", count),
        row("Total Calls:", calls, "Average Calls:", calls / count, false),
        row("Total Uplds:", up, "Average Uplds:", up / count, true),
        row("Total Dnlds:", down, "Average Dnlds:", down / count, true),
    };

    testsupport::TmuxSession tmux("tarvostats", dir.path().string());
    tmux.Line(testsupport::ShellQuote(TARVOP) + " " +
              testsupport::ShellQuote("-U" + base.string() + "/") + " " +
              testsupport::ShellQuote("-C" + base.string() + "/TARVO.CFG") + "; echo EXIT=$?");
    ASSERT_TRUE(tmux.WaitForText("Name :")) << tmux.Capture();
    tmux.Keys("Escape");  // the main menu
    ASSERT_TRUE(tmux.WaitForText("Statistics")) << tmux.Capture();
    tmux.Type("S");
    ASSERT_TRUE(tmux.WaitForText("Top Ten Dnloaders")) << tmux.Capture();
    tmux.Type("S");
    ASSERT_TRUE(tmux.WaitForText("GLOBAL STATISTICS")) << tmux.Capture();
    tmux.WaitFor([&](const std::string& pane) {
        return std::all_of(std::begin(expected), std::end(expected), [&](const std::string& line) {
            return pane.find(line) != std::string::npos;
        });
    });
    const std::string screen = tmux.Capture();
    for (const std::string& line : expected)
        EXPECT_NE(screen.find(line), std::string::npos) << line << "\n" << screen;

    // A key closes the display; Esc leaves the pull-down and QUIT the editor.
    tmux.Type("x");
    ASSERT_TRUE(tmux.WaitForText("GLOBAL STATISTICS", true)) << tmux.Capture();
    tmux.Keys("Escape");
    tmux.Type("Q");
    EXPECT_TRUE(tmux.WaitForText("EXIT=0")) << tmux.Capture();
}

}  // namespace
