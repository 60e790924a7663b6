// ACCESS.CTL: parsing and its errors by line, the default classes, finding
// the file beside the user file, and the version 2 equivalent rule over the
// default table and crafted classes.
#include "userbase/access_classes.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

using testsupport::TempDir;
using testsupport::WriteFileText;

namespace {

// A class block; `extra` holds lines such as "OldPriv 2" or "Flags HangUp".
std::string Block(std::string_view name, int level, std::string_view extra = {}) {
    return "Access " + std::string(name) + "\r\n  Level " + std::to_string(level) + "\r\n" +
           std::string(extra) + "End Access\r\n";
}

AccessClasses Parsed(const std::string& text) {
    AccessClasses classes;
    std::string error;
    EXPECT_EQ(classes.Parse(text, error), 1) << error;
    return classes;
}

}  // namespace

TEST(AccessClasses, DefaultClassesAndTheirEquivalents) {
    const AccessClasses classes;
    ASSERT_EQ(classes.classes().size(), 12u);
    struct Row {
        int level;
        const char* name;
        char key;
        int v2;
    };
    const Row rows[] = {
        {0, "Transient", 'T', -2}, {10, "Demoted", 'D', 0}, {20, "Limited", 'L', 1},
        {30, "Normal", 'N', 2},    {40, "Worthy", 'W', 3},  {50, "Privil", 'P', 4},
        {60, "Favored", 'F', 5},   {70, "Extra", 'E', 6},   {80, "Clerk", 'C', 7},
        {90, "AsstSysop", 'A', 8}, {100, "Sysop", 'S', 10}, {65535, "Hidden", 'H', 11}};
    for (const Row& r : rows) {
        EXPECT_EQ(classes.LevelName(r.level), r.name);
        EXPECT_EQ(classes.KeyOf(r.level), r.key);
        EXPECT_EQ(classes.Equivalent(r.level), r.v2) << r.level;
        EXPECT_EQ(classes.LowestWithEquivalent(r.v2), r.level);
    }
    // Between classes: the greatest class not above the level.
    EXPECT_EQ(classes.LevelName(39), "Normal");
    EXPECT_EQ(classes.Equivalent(39), 2);
    EXPECT_EQ(classes.LevelName(65534), "Sysop");
    EXPECT_EQ(classes.LowestWithEquivalent(9), std::nullopt);
    EXPECT_EQ(classes.RowClassesText(AccessRow(2)), "Normal (30)");
}

TEST(AccessClasses, ParsesBlocksKeywordsAndComments) {
    const AccessClasses classes = Parsed(
        "% the board's classes\n"
        "ACCESS   Top Dog   % a comment after the name\n"
        "  level 200\n  DESC The one on top\n  key z\n  oldpriv SysOp\n"
        "  Flags NoLimits  UploadAny\n  MailFlags ShowPvt\n  Limit 5 ignored\n"
        "end access\n"
        "Cost 10 % a keyword outside a block is ignored\n" +
        Block("Lowly", 5));
    ASSERT_EQ(classes.classes().size(), 2u);
    const AccessClass& low = classes.classes()[0];
    const AccessClass& top = classes.classes()[1];
    EXPECT_EQ(low.name, "Lowly");
    EXPECT_EQ(top.name, "Top Dog");
    EXPECT_EQ(top.description, "The one on top");
    EXPECT_EQ(top.key, 'z');
    EXPECT_EQ(top.old_priv, 10);
    EXPECT_EQ(top.flags, (std::vector<std::string>{"NoLimits", "UploadAny"}));
    EXPECT_EQ(top.mail_flags, std::vector<std::string>{"ShowPvt"});
    EXPECT_EQ(top.line, 2);
    // A block without Level has level 10.
    EXPECT_EQ(Parsed("Access NoLevel\nEnd Access\n").classes()[0].level, 10);
    // Below the lowest class: no class, the number as its name.
    EXPECT_EQ(classes.ClassOf(4), nullptr);
    EXPECT_EQ(classes.LevelName(4), "4");
    EXPECT_EQ(classes.KeyOf(4), ' ');
}

TEST(AccessClasses, ErrorsNameTheLine) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {Block("A", 1) + "Access\nEnd Access\n", "ACCESS.CTL line 4: a class without a name"},
        {"Access A\nLevel 1\nAccess B\n",
         "ACCESS.CTL line 3: Access before the End Access of class A"},
        {"\n\nEnd Access\n", "ACCESS.CTL line 3: End Access outside an Access block"},
        {"Access A\nEnd\n", "ACCESS.CTL line 2: End without Access in the block of class A"},
        {"\nAccess A\nLevel 3\n", "ACCESS.CTL line 2: no End Access for class A"},
        {"Access A\nLevel 70000\nEnd Access\n",
         "ACCESS.CTL line 2: Level is not a number from 0 to 65535: 70000"},
        {"Access A\nLevel ten\nEnd Access\n",
         "ACCESS.CTL line 2: Level is not a number from 0 to 65535: ten"},
        {"Access A\nOldPriv 9\nEnd Access\n",
         "ACCESS.CTL line 2: OldPriv is not a version 2 level: 9"},
        {"Access A\nKey\nEnd Access\n", "ACCESS.CTL line 2: Key without a letter"},
        {Block("Normal", 30) + Block("Member", 35) + Block("Other", 30),
         "ACCESS.CTL line 7: two classes of level 30 (Normal and Other)"},
        {"% nothing but a comment\n", "ACCESS.CTL: no Access block"},
    };
    for (const Case& c : cases) {
        AccessClasses classes;
        std::string error;
        EXPECT_EQ(classes.Parse(c.text, error), 0) << c.text;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(classes.classes().size(), 12u) << "a failed parse keeps the classes";
    }
}

TEST(AccessClasses, EquivalentRuleOverCraftedClasses) {
    // Thirteen classes: the defaults and Member (35, no OldPriv) between two of them.
    std::string text;
    const AccessClasses defaults;
    for (const AccessClass& c : defaults.classes())
        text += Block(c.name, c.level, "OldPriv " + std::to_string(*c.old_priv) + "\n");
    text += Block("Member", 35);
    const AccessClasses member = Parsed(text);
    EXPECT_EQ(member.Equivalent(35), 2);  // place 4 of 13: 4 * 12 / 13 = 3, Normal
    EXPECT_EQ(member.LevelName(36), "Member");
    EXPECT_EQ(member.RowClassesText(AccessRow(2)), "Normal (30), Member (35)");
    EXPECT_EQ(member.ClassesByRow()[static_cast<std::size_t>(AccessRow(10))].size(), 1u);

    // No OldPriv anywhere: flags decide, else the place among the classes.
    const AccessClasses flags =
        Parsed(Block("Zero", 0) + Block("Gone", 5, "Flags hangup\n") +
               Block("Boss", 7, "Flags NoFileLimit\nMailFlags ShowPvt MsgAttrAny\n") +
               Block("HalfBoss", 8, "Flags NoLimits\nMailFlags ShowPvt\n") +
               Block("Helper", 9, "MailFlags NoRealName\n") +
               Block("Uploader", 11, "Flags DloadHidden\n") + Block("Plain", 12) +
               Block("Top", 65535, "OldPriv 2\n"));
    EXPECT_EQ(flags.Equivalent(0), -2);      // place 0
    EXPECT_EQ(flags.Equivalent(5), 11);      // HangUp: Hidden
    EXPECT_EQ(flags.Equivalent(7), 10);      // SysOp by its flags
    EXPECT_EQ(flags.Equivalent(8), 3);       // a mail flag short of SysOp: place 3 of 8, entry 4
    EXPECT_EQ(flags.Equivalent(9), 8);       // AsstSysOp by a mail flag
    EXPECT_EQ(flags.Equivalent(11), 8);      // AsstSysOp by a flag
    EXPECT_EQ(flags.Equivalent(12), 8);      // place 6 of 8: entry 72 / 8 = 9, AsstSysOp
    EXPECT_EQ(flags.Equivalent(65535), 11);  // 65535 is Hidden whatever its OldPriv
    EXPECT_EQ(flags.LowestWithEquivalent(8), 9);

    // More than twelve classes: the top place reaches past the list and is SysOp.
    std::string many;
    for (int i = 0; i < 14; ++i) many += Block("C" + std::to_string(i), i * 10);
    const AccessClasses fourteen = Parsed(many);
    EXPECT_EQ(fourteen.Equivalent(0), -2);
    EXPECT_EQ(fourteen.Equivalent(130), 10);  // 13 * 12 / 14 = 11: past the list
    EXPECT_EQ(fourteen.Equivalent(120), 10);  // 12 * 12 / 14 = 10: SysOp
    EXPECT_EQ(fourteen.Equivalent(110), 8);   // 11 * 12 / 14 = 9: AsstSysOp
}

TEST(AccessClasses, FoundBesideTheUserFileOrNamed) {
    TempDir dir;
    AccessClasses classes;
    std::string error;
    EXPECT_EQ(classes.LoadBeside(dir.dir(), error), 2) << "none: the defaults";
    EXPECT_EQ(classes.classes().size(), 12u);
    WriteFileText(dir / "access.ctl", Block("Only", 1));
    EXPECT_EQ(classes.LoadBeside(dir.dir(), error), 1) << error;
    ASSERT_EQ(classes.classes().size(), 1u);
    EXPECT_EQ(classes.classes()[0].name, "Only");

    const std::string missing = dir.dir() + "NOPE.CTL";
    EXPECT_EQ(classes.Load(missing, error), 0);
    EXPECT_EQ(error.rfind("cannot read " + missing, 0), 0u) << error;
    EXPECT_EQ(classes.Load(dir.dir(), error), 0) << "a directory cannot be read";
    EXPECT_EQ(error.rfind("cannot read " + dir.dir(), 0), 0u) << error;
    WriteFileText(dir / "BAD.CTL", "Access\n");
    EXPECT_EQ(classes.Load(dir.dir() + "BAD.CTL", error), 0);
    EXPECT_EQ(error, "ACCESS.CTL line 1: a class without a name");
}
