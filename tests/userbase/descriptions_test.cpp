// USER.EXT: record layout, reuse in place, freeing, the first free record that
// fits, the owner test, and the storing rule of each variant.
#include "userbase/descriptions.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/temp_dir.h"

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;
using Bytes = std::vector<unsigned char>;

namespace {

Bytes Record(std::uint16_t owner, std::uint16_t status, int capacity, std::string_view text) {
    Bytes b{static_cast<unsigned char>(owner & 0xFF), static_cast<unsigned char>(owner >> 8)};
    const int header = status * 4096 + capacity;
    b.push_back(static_cast<unsigned char>(header & 0xFF));
    b.push_back(static_cast<unsigned char>(header >> 8));
    for (int i = 0; i < capacity; ++i)
        b.push_back(i < static_cast<int>(text.size()) ? static_cast<unsigned char>(text[i]) : 0);
    return b;
}

Bytes Ext(std::initializer_list<Bytes> records) {
    Bytes b{'M', '!'};
    for (const auto& r : records) b.insert(b.end(), r.begin(), r.end());
    return b;
}

struct DescriptionsFixture : ::testing::Test {
    TempDir dir;
    Bytes File() { return ReadFileBytes(dir / "USER.EXT"); }
};

}  // namespace

TEST_F(DescriptionsFixture, EditorCreatesAMissingFileWithTheSignatureOnly) {
    DescriptionsFile ext(DescriptionVariant::kEditor);
    ASSERT_EQ(ext.OpenDescriptions(dir.dir()), 1);
    ext.CloseDescriptions();
    EXPECT_EQ(File(), (Bytes{'M', '!'}));
}

TEST_F(DescriptionsFixture, AddRewriteAndOutgrow) {
    WriteFileBytes(dir / "USER.EXT", Ext({}));
    DescriptionsFile ext(DescriptionVariant::kEditor);
    ASSERT_EQ(ext.OpenDescriptions(dir.dir()), 1);
    EXPECT_EQ(ext.AddDescription("Hello", 7), 2);
    EXPECT_EQ(File(), Ext({Record(7, 0, 6, "Hello")}));

    EXPECT_EQ(ext.RewriteDescription(2, "Hey", 7), 2);  // fits: same place, same capacity
    EXPECT_EQ(File(), Ext({Record(7, 0, 6, "Hey")}));

    EXPECT_EQ(ext.RewriteDescription(2, "0123456789", 7), 12);  // too long: freed and added
    EXPECT_EQ(File(), Ext({Record(7, 8, 6, "Hey"), Record(7, 0, 11, "0123456789")}));
}

TEST_F(DescriptionsFixture, AddTakesTheFirstFreeRecordThatFitsAndKeepsItsCapacity) {
    WriteFileBytes(dir / "USER.EXT", Ext({Record(1, 8, 4, "abc"), Record(2, 0, 9, "in use"),
                                          Record(3, 8, 20, "old text"), Record(4, 8, 30, "x")}));
    DescriptionsFile ext(DescriptionVariant::kAddition);
    ASSERT_EQ(ext.OpenDescriptions(dir.dir()), 1);
    EXPECT_EQ(ext.FindFreeDescription(5), 2 + 8 + 13);
    EXPECT_EQ(ext.AddDescription("new one", 9), 2 + 8 + 13);
    EXPECT_EQ(File(), Ext({Record(1, 8, 4, "abc"), Record(2, 0, 9, "in use"),
                           Record(9, 0, 20, "new one"), Record(4, 8, 30, "x")}));
    EXPECT_EQ(ext.FindFreeDescription(31), 0);
}

TEST_F(DescriptionsFixture, ReadTestsOwnerAndStatus) {
    WriteFileBytes(dir / "USER.EXT", Ext({Record(5, 0, 8, "mine"), Record(6, 8, 8, "freed")}));
    DescriptionsFile ext(DescriptionVariant::kEditor);
    ext.SetDirectory(dir.dir());  // opened on first use
    std::string text;
    EXPECT_EQ(ext.ReadDescription(2, 5, text), 1);
    EXPECT_EQ(text, "mine");
    EXPECT_EQ(ext.ReadDescription(2, 6, text), 0);   // another owner
    EXPECT_EQ(ext.ReadDescription(14, 6, text), 0);  // free
    EXPECT_EQ(ext.ReadDescription(0, 5, text), 0);   // the signature is no record
    EXPECT_EQ(ext.ReadDescription(500, 5, text), 0);
}

TEST_F(DescriptionsFixture, EditorReadsAtMost165CharactersExportReadsTheWholeTrimmed) {
    const std::string long_text(200, 'z');
    WriteFileBytes(dir / "USER.EXT",
                   Ext({Record(1, 0, 201, long_text), Record(2, 0, 12, "spaced \t  ")}));
    std::string text;
    DescriptionsFile editor(DescriptionVariant::kEditor);
    ASSERT_EQ(editor.OpenDescriptions(dir.dir()), 1);
    EXPECT_EQ(editor.ReadDescription(2, 1, text), 1);
    EXPECT_EQ(text, std::string(165, 'z'));
    EXPECT_EQ(editor.ReadDescription(2 + 205, 2, text), 1);
    EXPECT_EQ(text, "spaced \t  ");

    DescriptionsFile tool(DescriptionVariant::kExportImport);
    ASSERT_EQ(tool.OpenDescriptions(dir.dir()), 1);
    EXPECT_EQ(tool.ReadDescription(2, 1, text), 1);
    EXPECT_EQ(text, std::string(200, 'z'));
    EXPECT_EQ(tool.ReadDescription(2 + 205, 2, text), 1);
    EXPECT_EQ(text, "spaced");
}

TEST_F(DescriptionsFixture, RewriteOfALargeRecordWritesOnly166TextBytes) {
    const std::string old_text(300, 'o');
    WriteFileBytes(dir / "USER.EXT", Ext({Record(1, 0, 300, old_text)}));
    DescriptionsFile ext(DescriptionVariant::kEditor);
    ASSERT_EQ(ext.OpenDescriptions(dir.dir()), 1);
    EXPECT_EQ(ext.RewriteDescription(2, "short", 1), 2);
    std::string expected = "short" + std::string(161, '\0') + std::string(134, 'o');
    EXPECT_EQ(File(), Ext({Record(1, 0, 300, expected)}));
}

TEST_F(DescriptionsFixture, StoringRuleOfTheEditor) {
    WriteFileBytes(dir / "USER.EXT", Ext({}));
    DescriptionsFile ext(DescriptionVariant::kEditor);
    ASSERT_EQ(ext.OpenDescriptions(dir.dir()), 1);
    UserRecord user{};
    user.lastread_number = 4;
    EXPECT_EQ(ext.StoreDescription(user, "   "), 0);  // blank and none: nothing
    EXPECT_EQ(ext.StoreDescription(user, "First text"), 1);
    EXPECT_EQ(user.description_offset, 2);
    EXPECT_EQ(ext.StoreDescription(user, "Second"), 1);
    EXPECT_EQ(user.description_offset, 2);
    EXPECT_EQ(ext.StoreDescription(user, " \t"), 1);  // blank: freed, offset cleared
    EXPECT_EQ(user.description_offset, 0);
    EXPECT_EQ(File(), Ext({Record(4, 8, 11, "Second")}));
}

TEST_F(DescriptionsFixture, AdditionVariantIgnoresBlankTextAndCreatesAMissingFile) {
    DescriptionsFile ext(DescriptionVariant::kAddition);
    ASSERT_EQ(ext.OpenDescriptions(dir.dir()), 1);
    UserRecord user{};
    user.lastread_number = 3;
    user.description_offset = 2;
    EXPECT_EQ(ext.StoreDescription(user, "  "), 0);
    EXPECT_EQ(user.description_offset, 2);
    user.description_offset = 0;
    EXPECT_EQ(ext.StoreDescription(user, "abc def "), 1);
    EXPECT_EQ(user.description_offset, 2);
    EXPECT_EQ(File(), Ext({Record(3, 0, 9, "abc def ")}));
}

TEST_F(DescriptionsFixture, AdditionAndExportRefuseAFileThatExistsButCannotBeOpened) {
    std::filesystem::create_directory(dir / "USER.EXT");  // exists, not openable as a file
    DescriptionsFile add(DescriptionVariant::kAddition);
    EXPECT_EQ(add.OpenDescriptions(dir.dir()), 0);
    DescriptionsFile tool(DescriptionVariant::kExportImport);
    EXPECT_EQ(tool.OpenDescriptions(dir.dir()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "USER.EXT"));
}

TEST_F(DescriptionsFixture, ExportVariantNeverCreatesTheFile) {
    DescriptionsFile tool(DescriptionVariant::kExportImport);
    EXPECT_EQ(tool.OpenDescriptions(dir.dir()), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "USER.EXT"));
}

TEST_F(DescriptionsFixture, EditorWithAWrongSignatureFailsOnceThenUsesTheStream) {
    WriteFileBytes(dir / "USER.EXT", Bytes{'X', 'Y'});
    DescriptionsFile ext(DescriptionVariant::kEditor);
    ext.SetDirectory(dir.dir());
    EXPECT_EQ(ext.AddDescription("abc", 1), 0);  // the call that opened it fails
    EXPECT_TRUE(ext.IsOpen());
    EXPECT_EQ(ext.AddDescription("abc", 1), 2);
    EXPECT_EQ(File(), (Bytes{'X', 'Y', 1, 0, 4, 0, 'a', 'b', 'c', 0}));
}

TEST_F(DescriptionsFixture, EmptyFileGetsItsSignatureBeforeTheFirstRecord) {
    WriteFileBytes(dir / "USER.EXT", Bytes{});
    DescriptionsFile ext(DescriptionVariant::kAddition);
    ASSERT_EQ(ext.OpenDescriptions(dir.dir()), 1);
    EXPECT_EQ(ext.AddDescription("Hi", 2), 2);
    EXPECT_EQ(File(), Ext({Record(2, 0, 3, "Hi")}));
}
