// The edit screen's field entry and commit through the scripted console: the
// values typed and what reaches USER.BBS and USER.EXT, Esc writing nothing,
// the descriptions panel, and a write the board's lock refuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "edit_browse_fixture.h"
#include "editor/screens/edit_screen.h"
#include "editor/screens/record_commit.h"
#include "userbase/descriptions.h"

namespace editbrowsetest {
namespace {

// Fields of the entry form in their order, with the areas panel.
enum FieldNumber {
    kNameField = 0,
    kPasswordField = 1,
    kDayField = 5,
    kCallsField = 11,
    kCreditField = 12,
    kDebitField = 13,
    kMessageAreaField = 14,
    kUploadField = 18,
    kScreenWidthField = 20,
    kNullsField = 22,
    kFirstLineField = 14,  // with the descriptions panel
};

class EditEntryTest : public ScreenTest {
  protected:
    // Opens the entry with the bar's E and moves to a field.
    void EnterField(int field) {
        Key(Ch('E'));
        for (int i = 0; i < field; ++i) Key(console::kTab);
    }
    void Finish() { Key(console::kCtrlEnter); }
    void RunAndLeave() {
        Key(Ch('B'));
        EditScreen(state, memory);
    }
    std::int32_t AddDescription(std::string_view text, std::uint16_t owner) {
        DescriptionsFile ext(DescriptionVariant::kEditor);
        EXPECT_EQ(ext.OpenDescriptions(dir.dir()), 1);
        return ext.AddDescription(text, owner);
    }
    // The status half of a description record's header at an offset.
    int DescriptionStatus(std::int32_t offset) {
        const auto bytes = testsupport::ReadFileBytes(dir / "USER.EXT");
        return bytes[static_cast<std::size_t>(offset) + 3] >> 4;
    }
};

UserRecord Sample() {
    UserRecord u = MakeUser("Mary Poppins");
    SetField(u.password, "secret");
    u.calls = 10;
    u.credit = 100;
    u.debit = 5;
    u.last_call.date = PackDate(1994, 6, 1);
    u.last_call.time = PackTime(10, 20, 30);
    SetField(u.message_area, "1");
    return u;
}

TEST_F(EditEntryTest, PasswordIsStoredInProperCase) {
    OpenBase({MakeUser("Sysop", 10), Sample()}, 1);
    EnterField(kPasswordField);
    Type("john smith");
    Finish();
    Check([this] { EXPECT_EQ(Text(2, 53, 15), "***************"); });
    RunAndLeave();
    const UserRecord u = OnDisk(1);
    EXPECT_EQ(std::string(FieldText(u.password)), "John Smith");
    EXPECT_EQ(std::string(FieldText(u.name)), "Mary Poppins");
    // Trimmed and zero-filled to the end of the slot.
    for (std::size_t i = 10; i < sizeof u.password; ++i) EXPECT_EQ(u.password[i], '\0') << i;
    EXPECT_EQ(ToneFrequencies(), std::vector<int>{402});
}

// Numbers above their limits are capped. Totals of a million and more show cut
// in their six-digit fields: left untyped they stay whole, typed in they take
// the value typed.
TEST_F(EditEntryTest, NumbersAboveTheirLimitsAreCappedAndWideOnesKept) {
    UserRecord wide = Sample();
    wide.download_kb_today = 1234567;
    wide.download_kb = 1500000;
    wide.upload_kb = 2000000;
    wide.minutes_today = 12345;
    OpenBase({MakeUser("Sysop", 10), wide}, 1);
    EnterField(kCallsField);
    Type("99999");   // calls: 65535 at most; a full field moves on
    Type("  7000");  // credit, kept without -D like the debit
    Type("    42");  // debit
    for (int i = kDebitField + 1; i < kUploadField; ++i) Key(console::kTab);
    Type("    77");  // total uploads; a full field moves on
    Key(console::kTab);
    Type(" 300");  // screen width: 255 at most
    Key(console::kTab);
    Type(" 999");  // nulls
    Finish();
    Check([this] {
        EXPECT_EQ(Text(9, 7, 5), "65535");
        EXPECT_EQ(Text(9, 21, 6), "  7000");
        EXPECT_EQ(Text(12, 52, 4), " 255");
        EXPECT_EQ(Text(14, 52, 4), " 255");
    });
    RunAndLeave();
    const UserRecord u = OnDisk(1);
    EXPECT_EQ(u.calls, 65535);
    EXPECT_EQ(u.credit, 7000);
    EXPECT_EQ(u.debit, 42);
    EXPECT_EQ(u.screen_width, 255);
    EXPECT_EQ(u.nulls, 255);
    // Packed fields are copied out before the comparison binds references.
    EXPECT_EQ(std::int32_t{u.upload_kb}, 77);
    EXPECT_EQ(u.screen_length, 25) << "fields not typed in keep their values";
    EXPECT_EQ(std::int32_t{u.download_kb_today}, 1234567);
    EXPECT_EQ(std::int32_t{u.download_kb}, 1500000);
    EXPECT_EQ(u.minutes_today, 12345);
}

TEST_F(EditEntryTest, DateTypedWithMonth13IsDecember) {
    OpenBase({MakeUser("Sysop", 10), Sample()}, 1);
    EnterField(kDayField);
    Type("311395");  // the three 2-digit parts, each field moving on when full
    Finish();
    Check([this] { EXPECT_EQ(Text(7, 34, 8), "31-12-95"); });
    RunAndLeave();
    const UserRecord u = OnDisk(1);
    EXPECT_EQ(u.last_call.date, PackDate(1995, 12, 31));
    EXPECT_EQ(u.last_call.time, PackTime(10, 20, 30));
}

TEST_F(EditEntryTest, UntouchedLastCallIsKeptWhateverItsCentury) {
    // Two digits name a year of 1980 to 2079: a form ended without typing in
    // the date must not turn a call of 2085 (shown as 85) into one of 1985.
    UserRecord u = Sample();
    u.last_call.date = PackDate(2085, 9, 21);
    OpenBase({MakeUser("Sysop", 10), u}, 1);
    EnterField(kNameField);
    Type("Jane");
    Finish();
    Check([this] { EXPECT_EQ(Text(7, 34, 8), "21-09-85"); });
    RunAndLeave();
    const UserRecord saved = OnDisk(1);
    EXPECT_EQ(std::string(FieldText(saved.name)), "Jane Poppins");
    EXPECT_EQ(saved.last_call.date, PackDate(2085, 9, 21));
    EXPECT_EQ(saved.last_call.time, PackTime(10, 20, 30));
}

// A name or alias typed with a leading blank, or that is another user's but
// for blanks around it, keeps its old text with an error; the rest is saved.
TEST_F(EditEntryTest, NamesWithBlanksAroundAreRefused) {
    UserRecord padded = MakeUser("Jane Doe  ");  // as an old tool may have left it
    SetField(padded.alias, "Jd ");
    struct Case {
        std::string name;  // typed over the name, empty: left alone
        std::string alias;
        std::string saved_name, saved_alias, error;
    };
    const std::vector<Case> cases = {
        {" Mary", "", "Mary Poppins", "", "ERR 1002: No blank before a name or alias."},
        {"jane doe    ", "", "Mary Poppins", "", "ERR 1003: Another user's but for blanks."},
        {"", "JD", "Mary Poppins", "", "ERR 1003: Another user's but for blanks."},
        {"", " Mp", "Mary Poppins", "", "ERR 1002: No blank before a name or alias."},
        {"Jane", "Mp", "Jane Poppins", "Mp", ""},
    };
    constexpr int kAliasField = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + "|" + c.alias);
        OpenBase({MakeUser("Sysop", 10), Sample(), padded}, 1);
        EnterField(kNameField);
        if (!c.name.empty()) Type(c.name);  // typed over "Mary Poppins" from its start
        for (int i = kNameField; i < kAliasField; ++i) Key(console::kTab);
        if (!c.alias.empty()) Type(c.alias);
        for (int i = kAliasField; i < kCallsField; ++i) Key(console::kTab);
        Type("77   ");
        Finish();
        bool box_seen = false;
        std::string shown;
        Check([&] {
            shown = term.RowText(18);
            box_seen = shown.find("ERR 100") != std::string::npos;
        });
        if (!c.error.empty()) Key(console::kEnter);  // ends the error box's wait
        RunAndLeave();
        EXPECT_EQ(box_seen, !c.error.empty());
        if (box_seen) {
            EXPECT_NE(shown.find(c.error), std::string::npos) << shown;
        }
        const UserRecord u = OnDisk(1);
        EXPECT_EQ(std::string(FieldText(u.name)), c.saved_name);
        EXPECT_EQ(std::string(FieldText(u.alias)), c.saved_alias);
        EXPECT_EQ(u.calls, 77);  // the other fields typed are kept
    }
}

TEST_F(EditEntryTest, EscWritesNothingAndShowsTheOldValues) {
    OpenBase({MakeUser("Sysop", 10), Sample()}, 1);
    const auto before = FileBytes();
    EnterField(kNameField);
    Type("Somebody Else");
    Key(console::kTab);
    Type("pass");
    Key(console::kEsc);
    Check([this] {
        EXPECT_EQ(Text(2, 7, 13), "Mary Poppins ");
        EXPECT_FALSE(con.CursorVisible());
    });
    RunAndLeave();
    EXPECT_EQ(FileBytes(), before);
    EXPECT_TRUE(term.Tones().empty());
}

TEST_F(EditEntryTest, DescriptionEditedAddedAndCleared) {
    const std::string old_text = "Likes umbrellas.";
    const std::int32_t offset = AddDescription(old_text, 3);
    auto users = NumberedUsers(3);
    users[1] = Sample();
    users[1].lastread_number = 3;
    users[1].description_offset = offset;
    users[2].lastread_number = 4;
    OpenBase(users, 1);
    state.config.record.descriptions = 1;

    // Rewritten in place: a shorter text keeps the record.
    EnterField(kFirstLineField);
    for (int i = 0; i < 55; ++i) Key(console::kDel);
    Type("Flies.");
    Finish();
    Check([this] { EXPECT_EQ(Text(11, 1, 7), "Flies. "); });
    // Cleared: all three lines empty remove the description and the EXT mark.
    EnterField(kFirstLineField);
    for (int i = 0; i < 55; ++i) Key(console::kDel);
    Finish();
    Check([this] {
        EXPECT_EQ(Text(5, 43, 3), "   ");
        EXPECT_EQ(Text(11, 1, 55), std::string(55, ' '));
    });
    // Added for a user without one: 120 characters over the three lines.
    Key(console::kDown);
    EnterField(kFirstLineField);
    const std::string long_text(120, 'x');
    Type(long_text);
    Finish();
    Check([this] {
        EXPECT_EQ(Text(5, 43, 3), "EXT");
        EXPECT_EQ(Text(12, 1, 55), std::string(55, 'x'));
        EXPECT_EQ(Text(13, 1, 11), "xxxxxxxxxx ");
    });
    RunAndLeave();

    EXPECT_EQ(OnDisk(1).description_offset, 0);
    EXPECT_EQ(DescriptionStatus(offset), 8) << "the old record is free";
    const std::int32_t added = OnDisk(2).description_offset;
    ASSERT_NE(added, 0);
    DescriptionsFile ext(DescriptionVariant::kEditor);
    ASSERT_EQ(ext.OpenDescriptions(dir.dir()), 1);
    std::string text;
    ASSERT_EQ(ext.ReadDescription(added, 4, text), 1);
    EXPECT_EQ(text, long_text);
    EXPECT_GT(added, offset) << "the freed record (capacity 17) is too small for 121 bytes";
    // The shorter text was written over the old one in place, before it was freed.
    const auto ext_bytes = testsupport::ReadFileBytes(dir / "USER.EXT");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ext_bytes.data()) + offset + 4), "Flies.");
}

// With -D the lastread number typed becomes the description's owner too, so
// the description stays the user's own.
TEST_F(EditEntryTest, NewLastreadNumberKeepsTheDescriptionOwned) {
    const std::int32_t offset = AddDescription("Keeps her umbrella.", 3);
    auto users = NumberedUsers(2);
    users[1] = Sample();
    users[1].lastread_number = 3;
    users[1].description_offset = offset;
    OpenBase(users, 1);
    state.config.record.descriptions = 1;
    state.options.lastread_debug = 1;
    EnterField(kFirstLineField + 3);  // the three description lines, then LastRead
    Type("    9");
    Finish();
    Check([this] { EXPECT_EQ(Text(11, 1, 19), "Keeps her umbrella."); });
    RunAndLeave();

    const UserRecord u = OnDisk(1);
    EXPECT_EQ(u.lastread_number, 9);
    DescriptionsFile ext(DescriptionVariant::kEditor);
    ASSERT_EQ(ext.OpenDescriptions(dir.dir()), 1);
    std::string text;
    ASSERT_EQ(ext.ReadDescription(u.description_offset, 9, text), 1);
    EXPECT_EQ(text, "Keeps her umbrella.");
}

// The board holds the record's lock for longer than the retries: the change
// cannot be written, and the sysop is told so after the tone.
TEST_F(EditEntryTest, RefusedWriteIsReported) {
    OpenBase(NumberedUsers(2), 1);
    state.files.locking_enabled = 1;
    state.files.lock_retry_delay = std::chrono::milliseconds(1);
    const auto before = FileBytes();

    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = open((dir / "USER.BBS").c_str(), O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0;
        lock.l_len = 0;
        const char ok = fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        char c;
        (void)!read(release[0], &c, 1);
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');

    Key(console::AltDigit('1'));
    bool box_seen = false;
    Check([&] {
        box_seen = term.RowText(18).find("User record not saved!") != std::string::npos;
        EXPECT_EQ(ToneFrequencies(), (std::vector<int>{402, 268})) << "the tone comes first";
    });
    Key(console::kEnter);
    RunAndLeave();
    const char go = 'g';
    (void)!write(release[1], &go, 1);
    waitpid(child, nullptr, 0);

    EXPECT_TRUE(box_seen) << Dump();
    EXPECT_EQ(FileBytes(), before);
    // Once the lock is gone the same commit goes through and says nothing.
    state.current_position = 1;
    ASSERT_EQ(state.files.ReadRecord(kUserSlot, 1, state.current_record), 1);
    state.current_record.user().keys = 1;
    term.ClearTones();
    EXPECT_EQ(SaveCurrentRecord(state), 1);
    EXPECT_EQ(OnDisk(1).keys, 1u);
    EXPECT_EQ(ToneFrequencies(), std::vector<int>{402});
}

}  // namespace
}  // namespace editbrowsetest
