// The edit and browse screens on a version 3 base (460-byte records): levels
// shown and stepped by the board's classes, the areas at 262 and 326, the
// window of the fields version 3 adds, digest passwords and their search.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "edit_browse_fixture.h"
#include "editor/screens/browse_screen.h"
#include "editor/screens/edit_screen.h"
#include "editor/screens/search.h"
#include "support/board_lookup.h"
#include "support/key_help_check.h"
#include "userbase/access_classes.h"
#include "userbase/password.h"
#include "userbase/record_layout.h"

namespace editbrowsetest {
namespace {

using Record = std::vector<unsigned char>;

// The default classes plus one between two of them, as boards add them.
constexpr std::string_view kMemberClass = "Access Member\n Level 35\n Key M\nEnd Access\n";

std::uint16_t Word(const Record& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// A version 3 user at a level, with the fields the screens show set as a
// new user has them.
Record V3User(std::string_view name, int level) {
    Record r = testsupport::V3Record(name);
    WriteNumber(r, FieldId::kAccessLevel, level);
    WriteNumber(r, FieldId::kHelpLevel, 6);
    WriteNumber(r, FieldId::kProtocol, 255);
    WriteNumber(r, FieldId::kScreenWidth, 80);
    WriteNumber(r, FieldId::kScreenLength, 25);
    return r;
}

class Version3Test : public ScreenTest {
  protected:
    // Writes USER.BBS of these records and opens it as start-up does, with
    // the classes of `classes_text` after the default ones (or alone).
    void OpenV3(const std::vector<Record>& users, std::string_view classes_text = kMemberClass,
                int position = 0, bool with_defaults = true) {
        Record bytes;
        for (const Record& u : users) bytes.insert(bytes.end(), u.begin(), u.end());
        testsupport::WriteFileBytes(dir / "USER.BBS", bytes);
        std::string text;
        const AccessClasses defaults;
        const std::vector<AccessClass> none;
        for (const AccessClass& c : with_defaults ? defaults.classes() : none)
            text += "Access " + c.name + "\n Level " + std::to_string(c.level) + "\n Key " +
                    std::string(1, c.key) + "\n" +
                    (c.old_priv ? " OldPriv " + std::to_string(*c.old_priv) + "\n" : "") +
                    "End Access\n";
        text += classes_text;
        std::string error;
        ASSERT_EQ(state.access_classes.Parse(text, error), 1) << error;
        state.config.record.hide_password = 0;
        ASSERT_EQ(state.files.DefineRecordFile(kUserSlot, dir.dir(), "USER.BBS", true), 1);
        ASSERT_EQ(state.files.OpenRecordFile(kUserSlot, 2, 0), 1);
        ASSERT_EQ(state.files.ReadHeader(kUserSlot), 1);
        ASSERT_EQ(state.files.AllocRecordBuffer(kUserSlot, state.current_record), 1);
        state.current_position = position;
    }
    Record UserOnDisk(int number) const {
        const auto bytes = FileBytes();
        const auto at = bytes.begin() + number * testsupport::kV3RecordLength;
        return Record(at, at + testsupport::kV3RecordLength);
    }
    // The offsets at which two records differ.
    static std::vector<std::size_t> Changed(const Record& a, const Record& b) {
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (a[i] != b[i]) at.push_back(i);
        return at;
    }
    // Runs the edit screen on the keys queued, leaving by BROWSE.
    void RunEdit() {
        Key(Ch('B'));
        EditScreen(state, memory);
    }
};

// ---- Levels ------------------------------------------------------------------

TEST_F(Version3Test, EditScreenShowsTheLevelAsItsClassName) {
    struct Case {
        std::string_view classes;
        int level;
        std::string shown;
    } cases[] = {
        {kMemberClass, 35, "Member   "},
        {kMemberClass, 39, "Member   "},  // the greatest class not above the level
        {kMemberClass, 30, "Normal   "},
        {kMemberClass, 65535, "Hidden   "},
        {"", 35, "Normal   "},
        // A name longer than the field is cut to its 9 cells.
        {"Access VeryLongClassName\n Level 45\nEnd Access\n", 47, "VeryLongC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        state.access_classes = AccessClasses();
        OpenV3({V3User("Sysop", 100), V3User("Ann", c.level)}, c.classes, 1);
        Check([&] { EXPECT_EQ(Text(7, 59, 9), c.shown) << Dump(); });
        RunEdit();
        state.files.CloseRecordFile(kUserSlot);
    }
}

TEST_F(Version3Test, LevelNoClassCoversIsShownAsItsNumber) {
    // Without the defaults: the lowest class is at 20.
    OpenV3({V3User("Sysop", 100), V3User("Ann", 7)}, "Access Low\n Level 20\nEnd Access\n", 1,
           false);
    Check([&] { EXPECT_EQ(Text(7, 59, 9), "7        ") << Dump(); });
    RunEdit();
}

TEST_F(Version3Test, LevelStepsWriteTheLevelAndItsEquivalentAndNothingElse) {
    struct Case {
        char key;
        int from, to, equivalent;
        std::string shown;
    } cases[] = {
        {'<', 30, 20, 1, "Limited  "},   // Normal down to Limited (OldPriv 1)
        {'>', 30, 35, -1, "Member   "},  // up to Member, which has no OldPriv
        {'>', 35, 40, 3, "Worthy   "},
        {'>', 32, 35, -1, "Member   "},     // from inside Normal to the next class
        {'<', 32, 30, 2, "Normal   "},      // from inside Normal down to Normal's own level
        {'<', 1000, 100, 10, "Sysop    "},  // above Sysop's level: Sysop, not the class below
        {'<', 0, 0, 0, ""},                 // Transient: no class below, nothing written
        {'>', 65535, 65535, 0, ""},         // Hidden: no class above
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.key) + std::to_string(c.from));
        state.access_classes = AccessClasses();
        OpenV3({V3User("Sysop", 100), V3User("Ann", c.from)}, kMemberClass, 1);
        const Record before = UserOnDisk(1);
        Key(Ch(c.key));
        if (!c.shown.empty()) Check([&] { EXPECT_EQ(Text(7, 59, 9), c.shown); });
        RunEdit();
        const Record after = UserOnDisk(1);
        if (c.to == c.from) {
            EXPECT_EQ(after, before);
        } else {
            EXPECT_EQ(Word(after, 404), c.to);
            // Member's equivalent comes from its place among the 13 classes.
            const int equivalent =
                c.equivalent >= 0 ? c.equivalent : state.access_classes.Equivalent(35);
            EXPECT_EQ(static_cast<std::int16_t>(Word(after, 140)), equivalent);
            for (const std::size_t at : Changed(before, after))
                EXPECT_TRUE(at == 404 || at == 405 || at == 140 || at == 141) << at;
        }
        state.files.CloseRecordFile(kUserSlot);
    }
}

TEST_F(Version3Test, ASysopClassUserCannotBeDeleted) {
    OpenV3({V3User("Sysop", 100), V3User("Boss", 100), V3User("Ann", 30)}, kMemberClass, 1);
    Key(console::kDel);  // refused with the error box: the key read ends it
    Key(console::kEnter);
    Key(console::kDown);
    Key(console::kDel);
    RunEdit();
    EXPECT_EQ(Word(UserOnDisk(1), 164) & kStatusDeleted, 0);
    EXPECT_EQ(Word(UserOnDisk(2), 164) & kStatusDeleted, kStatusDeleted);
}

// ---- Areas -------------------------------------------------------------------

TEST_F(Version3Test, AnAreaOf40CharactersIsWrittenAt262AndScrollsInItsField) {
    Record ann = V3User("Ann", 30);
    // What version 2 would take for the areas: reserved bytes and calls today.
    for (std::size_t i = 214; i < 232; ++i) ann[i] = 0xA5;
    WriteNumber(ann, FieldId::kCallsToday, 3);
    WriteText(ann, FieldId::kFileArea, "FILES.UPLOADS.ALL.OF.THEM");
    OpenV3({V3User("Sysop", 100), ann}, kMemberClass, 1);
    const Record before = UserOnDisk(1);
    const std::string area = "MUSIC.ELECTRONIC.SYNTHESIZERS.AND.MORE.X";
    ASSERT_EQ(area.size(), 40u);
    Check([&] { EXPECT_EQ(Text(12, 11, 9), "FILES.UPL") << Dump(); });
    Key(Ch('E'));
    for (int i = 0; i < 14; ++i) Key(console::kTab);  // to Msg. Area
    Type(area);
    // The field keeps its 9 cells, the cursor after the text in the last.
    Check([&] {
        EXPECT_EQ(Text(11, 11, 9), area.substr(32) + " ");
        EXPECT_EQ(Text(11, 20, 2), "  ") << "nothing drawn past the field";
    });
    Key(console::kHome);
    Check([&] { EXPECT_EQ(Text(11, 11, 9), area.substr(0, 9)); });
    Key(console::kCtrlEnter);
    Check([&] { EXPECT_EQ(Text(11, 11, 9), area.substr(0, 9)); });
    RunEdit();
    const Record after = UserOnDisk(1);
    EXPECT_EQ(ReadText(after, FieldId::kMessageArea), area);
    EXPECT_EQ(ReadText(after, FieldId::kFileArea), "FILES.UPLOADS.ALL.OF.THEM");
    EXPECT_TRUE(std::equal(after.begin() + 214, after.begin() + 234, before.begin() + 214));
    for (const std::size_t at : Changed(before, after)) EXPECT_TRUE(at >= 262 && at < 326) << at;
}

TEST_F(Version3Test, AnAreaOf63CharactersIsTheMostItsFieldTakes) {
    OpenV3({V3User("Sysop", 100), V3User("Ann", 30)}, kMemberClass, 1);
    Key(Ch('E'));
    for (int i = 0; i < 15; ++i) Key(console::kTab);  // to File Area
    Type(std::string(70, 'F'));
    Key(console::kCtrlEnter);
    RunEdit();
    const Record after = UserOnDisk(1);
    EXPECT_EQ(ReadText(after, FieldId::kFileArea), std::string(63, 'F'));
    EXPECT_EQ(after[326 + 63], 0);
    EXPECT_EQ(after[390], 0) << "the byte after the field";
}

// ---- Passwords ---------------------------------------------------------------

// A user whose password is stored as the digest of "secret".
Record DigestUser(std::string_view name) {
    Record r = V3User(name, 30);
    r[135] |= kFlags1PasswordDigest;
    SetPassword(r, "secret");
    return r;
}

constexpr std::array<unsigned char, 16> kMd5Newpass = {
    0xe6, 0x05, 0x3e, 0xb8, 0xd3, 0x5e, 0x02, 0xae, 0x40, 0xbe, 0xee, 0xac, 0xef, 0x20, 0x3c, 0x1a};
constexpr std::array<unsigned char, 16> kMd5Secret = {
    0x5e, 0xbe, 0x22, 0x94, 0xec, 0xd0, 0xe0, 0xf0, 0x8e, 0xab, 0x76, 0x90, 0xd2, 0xa6, 0xee, 0x69};

TEST_F(Version3Test, ANewPasswordForADigestUserIsStoredAsTheDigestOfItsLowerCase) {
    OpenV3({V3User("Sysop", 100), DigestUser("Ann")}, kMemberClass, 1);
    ASSERT_TRUE(std::equal(kMd5Secret.begin(), kMd5Secret.end(), UserOnDisk(1).begin() + 112));
    const Record before = UserOnDisk(1);
    Check([&] { EXPECT_EQ(Text(2, 53, 15), "(digest)       ") << Dump(); });
    Key(Ch('E'));
    Key(console::kTab);
    Type("NEWPASS");  // the first character clears "(digest)"
    Key(console::kCtrlEnter);
    Check([&] { EXPECT_EQ(Text(2, 53, 15), "(digest)       "); });
    RunEdit();
    const Record after = UserOnDisk(1);
    EXPECT_TRUE(std::equal(kMd5Newpass.begin(), kMd5Newpass.end(), after.begin() + 112));
    EXPECT_NE(after[135] & kFlags1PasswordDigest, 0);
    for (const std::size_t at : Changed(before, after)) EXPECT_TRUE(at >= 112 && at < 128) << at;
}

TEST_F(Version3Test, ADigestLeftAsShownOrBlankedKeepsItsBytes) {
    for (const bool blank : {false, true}) {
        SCOPED_TRACE(blank);
        OpenV3({V3User("Sysop", 100), DigestUser("Ann")}, kMemberClass, 1);
        const Record before = UserOnDisk(1);
        Key(Ch('E'));
        if (blank) Keys({console::kTab, console::kCtrlY});
        Key(console::kCtrlEnter);
        RunEdit();
        EXPECT_EQ(Changed(before, UserOnDisk(1)), std::vector<std::size_t>{});
        state.files.CloseRecordFile(kUserSlot);
    }
}

TEST_F(Version3Test, PasswordSearchSkipsDigestPasswords) {
    // Ann's digest bytes spell a text that the search would match as text.
    Record ann = V3User("Ann", 30);
    WriteText(ann, FieldId::kPassword, "Findme");
    ann[135] |= kFlags1PasswordDigest;
    Record bob = V3User("Bob", 30);
    WriteText(bob, FieldId::kPassword, "Findme");
    OpenV3({V3User("Sysop", 100), ann, bob});
    SearchState search;
    Key(Ch('W'));
    Type("findme");
    Key(console::kEnter);
    ASSERT_EQ(SearchUsers(state, search), 1) << Dump();
    EXPECT_EQ(state.current_position, 2);
}

// ---- The version 3 fields window ---------------------------------------------

TEST_F(Version3Test, TheFieldsWindowShowsAndWritesVersion3Fields) {
    Record ann = V3User("Ann", 30);
    WriteNumber(ann, FieldId::kFilesUp, 1234567);
    WriteText(ann, FieldId::kDataPhone, "555-0199");
    WriteNumber(ann, FieldId::kSex, 1);
    OpenV3({V3User("Sysop", 100), ann}, kMemberClass, 1);
    const Record before = UserOnDisk(1);
    testsupport::QueueKeyHelpCheck(term, {"more fields (version 3)"});
    Key(Ch('M'));
    Check([&] {
        EXPECT_TRUE(testsupport::ShownAnywhere(term, "Files up   :     1234567")) << Dump();
        EXPECT_TRUE(testsupport::ShownAnywhere(term, "Data phone:   555-0199")) << Dump();
        EXPECT_TRUE(testsupport::ShownAnywhere(term, "Sex       :   M")) << Dump();
    });
    Type("19700517F");  // birth year, month, day, then sex
    Key(console::kCtrlEnter);
    RunEdit();
    const Record after = UserOnDisk(1);
    EXPECT_EQ(ReadNumber(after, FieldId::kBirthYear), 1970);
    EXPECT_EQ(ReadNumber(after, FieldId::kBirthMonth), 5);
    EXPECT_EQ(ReadNumber(after, FieldId::kBirthDay), 17);
    EXPECT_EQ(ReadNumber(after, FieldId::kSex), 2);
    EXPECT_EQ(ReadNumber(after, FieldId::kFilesUp), 1234567) << "untouched";
    for (const std::size_t at : Changed(before, after))
        EXPECT_TRUE(at == 136 || at == 137 || at == 390 || at == 391 || at == 191) << at;
}

TEST_F(Version3Test, AValueTooLargeForItsFieldIsRefusedTheOthersKept) {
    OpenV3({V3User("Sysop", 100), V3User("Ann", 30)}, kMemberClass, 1);
    const Record before = UserOnDisk(1);
    Key(Ch('M'));
    Key(console::kUp);  // wraps to the last field: minutes added today (2 bytes)
    Type("99999");
    Key(console::kUp);  // calls today
    Type("7");
    Key(console::kCtrlEnter);
    Check([&] { EXPECT_TRUE(testsupport::ShownAnywhere(term, "kept as it was")) << Dump(); });
    Key(console::kEnter);  // ends the error box's wait
    RunEdit();
    const Record after = UserOnDisk(1);
    EXPECT_EQ(ReadNumber(after, FieldId::kMinutesAddedToday), 0);
    EXPECT_EQ(ReadNumber(after, FieldId::kCallsToday), 7);
    for (const std::size_t at : Changed(before, after)) EXPECT_TRUE(at == 232 || at == 233) << at;
}

TEST_F(Version3Test, EscInTheFieldsWindowWritesNothing) {
    OpenV3({V3User("Sysop", 100), V3User("Ann", 30)}, kMemberClass, 1);
    const Record before = FileBytes();
    Key(Ch('M'));
    Type("1999");
    Key(console::kEsc);
    RunEdit();
    EXPECT_EQ(FileBytes(), before);
    EXPECT_TRUE(term.Tones().empty()) << "no save, no setting tone";
}

TEST_F(ScreenTest, OnAVersion2BaseTheFieldsKeyDoesNothing) {
    OpenBase({MakeUser("Sysop", 10), MakeUser("Ann")}, 1);
    const auto before = FileBytes();
    testsupport::QueueKeyHelpCheck(term, {"Edit screen"}, console::kEsc, {"more fields"});
    Key(Ch('M'));
    Check([&] { EXPECT_FALSE(testsupport::ShownAnywhere(term, "VERSION 3")) << Dump(); });
    Key(Ch('B'));
    EditScreen(state, memory);
    EXPECT_EQ(FileBytes(), before);
}

// ---- Expiry ------------------------------------------------------------------

TEST_F(Version3Test, TheDemoteLevelIsAClassLevelWrittenUnsignedAt180) {
    Record ann = V3User("Ann", 30);
    ann[190] = kExpireByDate | kExpireDemote;
    WriteNumber(ann, FieldId::kExpiryDemoteLevel, 35);
    OpenV3({V3User("Sysop", 100), ann}, kMemberClass, 1);
    const Record before = UserOnDisk(1);
    Check([&] { EXPECT_EQ(Text(16, 29, 9), "Member   ") << Dump(); });
    Key(Ch('X'));
    Key(Ch('P'));  // Priv: the list of the classes, on Member
    Check([&] { EXPECT_TRUE(testsupport::ShownAnywhere(term, "Member     35")) << Dump(); });
    Key(Ch('H'));  // Hidden
    Key(Ch('Q'));
    Check([&] { EXPECT_EQ(Text(16, 29, 9), "Hidden   ") << Dump(); });
    RunEdit();
    const Record after = UserOnDisk(1);
    EXPECT_EQ(Word(after, 180), 65535);
    for (const std::size_t at : Changed(before, after)) EXPECT_TRUE(at == 180 || at == 181) << at;
}

// ---- Browse ------------------------------------------------------------------

TEST_F(Version3Test, BrowseShowsClassNamesAndDigests) {
    OpenV3({V3User("Sysop", 100), V3User("Ann", 35), DigestUser("Bob"), V3User("Cy", 65535)});
    Check([&] {
        EXPECT_EQ(Text(3, 51, 9), "Sysop    ") << Dump();
        EXPECT_EQ(Text(4, 51, 9), "Member   ");
        EXPECT_EQ(Text(5, 51, 9), "Normal   ");
        EXPECT_EQ(Text(6, 51, 9), "Hidden   ");
    });
    Key(console::kDown);
    Key(Ch('>'));  // Ann: Member up to Worthy
    Check([&] { EXPECT_EQ(Text(4, 51, 9), "Worthy   "); });
    Keys({console::kTab, console::kTab});  // the passwords' layout
    Check([&] { EXPECT_EQ(Text(5, 2, 15), "(digest)       ") << Dump(); });
    Key(Ch('E'));
    BrowseScreen(state, memory);
    EXPECT_EQ(Word(UserOnDisk(1), 404), 40);
    EXPECT_EQ(Word(UserOnDisk(1), 140), 3);
}

}  // namespace
}  // namespace editbrowsetest
