// The check every key help test makes: F1 where the keys queued so far lead,
// the help window showing the texts wanted, then the key that closes it and
// the screen back, cell for cell and with its cursor, as it was before F1.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/scripted_terminal.h"

namespace testsupport {

inline bool ShownAnywhere(const console::ScriptedTerminal& term, const std::string& text) {
    for (int row = 0; row < console::kScreenRows; ++row)
        if (term.RowText(row).find(text) != std::string::npos) return true;
    return false;
}

// Queues F1, a check that every wanted text (UTF-8) is shown with the
// closing hint and no absent one, `close`, and a check that the screen is as
// it was.
inline void QueueKeyHelpCheck(console::ScriptedTerminal& term, std::vector<std::string> wanted,
                              console::Key close = console::kEsc,
                              std::vector<std::string> absent = {}) {
    auto before = std::make_shared<console::Screen>();
    term.PushCheck([&term, before] { *before = term.Shown(); });
    term.PushKey(console::kF1);
    term.PushCheck([&term, wanted, absent] {
        EXPECT_TRUE(ShownAnywhere(term, "Any key closes this window")) << term.Dump();
        for (const std::string& w : wanted)
            EXPECT_TRUE(ShownAnywhere(term, w)) << "wanted: " << w << "\n" << term.Dump();
        for (const std::string& a : absent)
            EXPECT_FALSE(ShownAnywhere(term, a)) << "not wanted: " << a << "\n" << term.Dump();
    });
    term.PushKey(close);
    term.PushCheck([&term, before] {
        EXPECT_TRUE(term.Shown() == *before) << "not as before F1:\n" << term.Dump();
    });
}

}  // namespace testsupport
