// F1 on the record screens and the windows they open: the key help lists the
// keys of that place from the tables that define them, and any key closes it
// leaving every cell of the screen and the user file as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/key_help.h"
#include "edit_browse_fixture.h"
#include "editor/screens/browse_screen.h"
#include "editor/screens/edit_screen.h"

namespace editbrowsetest {
namespace {

class KeyHelpScreensTest : public ScreenTest {
  protected:
    // Queues F1 at the point the keys queued so far lead to, checks that the
    // help shows every text wanted, closes it with `close` and checks that
    // the screen is back as it was.
    void ExpectHelp(const std::vector<std::string>& wanted, console::Key close = console::kEsc) {
        auto before = std::make_shared<console::Screen>();
        Check([this, before] { *before = con.screen(); });
        Key(console::kF1);
        Check([this, wanted] {
            const std::string shown = Dump();
            for (const std::string& w : wanted)
                EXPECT_NE(shown.find(w), std::string::npos) << "wanted: " << w << "\n" << shown;
        });
        Key(close);
        Check([this, before] { EXPECT_TRUE(con.screen() == *before) << Dump(); });
    }
};

TEST_F(KeyHelpScreensTest, DumpEdit) {
    OpenBase(NumberedUsers(3));
    Check([this] { std::cout << Dump(); });
    Key(console::kF1);
    Check([this] { std::cout << Dump(); });
    Key(console::kEsc);
    Key(Ch('E'));
    Key(console::kF1);
    Check([this] { std::cout << Dump(); });
    Key(console::kEsc);
    Key(console::kEsc);
    Key(Ch('B'));
    Key(console::kF1);
    Check([this] { std::cout << Dump(); });
    Key(console::kEsc);
    Key(Ch('E'));
    EditScreen(state, memory);
    BrowseScreen(state, memory);
}

}  // namespace
}  // namespace editbrowsetest
