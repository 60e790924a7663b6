// The user base library on damaged files as boards leave them: description
// pointers that lead into another user's text, odd, negative or dangling
// offsets, and USER.EXT walks over capacity-0 chains and records that run
// past the end of the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "userbase/descriptions.h"

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;
using Bytes = std::vector<unsigned char>;

namespace {

void AppendRecord(Bytes& file, std::uint16_t owner, std::uint16_t status, int capacity,
                  std::string_view text) {
    const int header = status * 4096 + capacity;
    file.push_back(static_cast<unsigned char>(owner & 0xFF));
    file.push_back(static_cast<unsigned char>(owner >> 8));
    file.push_back(static_cast<unsigned char>(header & 0xFF));
    file.push_back(static_cast<unsigned char>(header >> 8));
    for (int i = 0; i < capacity; ++i)
        file.push_back(i < static_cast<int>(text.size()) ? static_cast<unsigned char>(text[i]) : 0);
}

// USER.EXT holding one description, "Hello" of the user with lastread number 1,
// at offset 2 (its bytes are offsets 2 to 11).
Bytes OtherUsersText() {
    Bytes file{'M', '!'};
    AppendRecord(file, 1, 0, 6, "Hello");
    return file;
}

struct DamagedPointer {
    const char* what;
    std::int32_t offset;  // held by the user with lastread number 0
};

class StoreThroughDamagedPointer : public ::testing::TestWithParam<DamagedPointer> {
  protected:
    TempDir dir;
};

}  // namespace

// A text stored for a user whose offset does not lead to a record of its own
// lands in a new record; the other user's description stays byte for byte.
TEST_P(StoreThroughDamagedPointer, NeverWritesIntoAnotherUsersText) {
    const Bytes before = OtherUsersText();
    for (DescriptionVariant variant :
         {DescriptionVariant::kEditor, DescriptionVariant::kExportImport,
          DescriptionVariant::kAddition}) {
        WriteFileBytes(dir / "USER.EXT", before);
        DescriptionsFile ext(variant);
        ASSERT_EQ(ext.OpenDescriptions(dir.dir()), 1);
        UserRecord user{};
        user.lastread_number = 0;
        user.description_offset = GetParam().offset;
        EXPECT_EQ(ext.StoreDescription(user, "New"), 1);
        EXPECT_EQ(user.description_offset, static_cast<std::int32_t>(before.size()));
        ext.CloseDescriptions();
        Bytes want = before;
        AppendRecord(want, 0, 0, 4, "New");
        EXPECT_EQ(ReadFileBytes(dir / "USER.EXT"), want);
    }
}

// A blank text drops such a pointer without freeing what it leads to.
TEST_P(StoreThroughDamagedPointer, BlankTextDropsThePointerAndFreesNothing) {
    WriteFileBytes(dir / "USER.EXT", OtherUsersText());
    DescriptionsFile ext(DescriptionVariant::kExportImport);
    ASSERT_EQ(ext.OpenDescriptions(dir.dir()), 1);
    UserRecord user{};
    user.description_offset = GetParam().offset;
    EXPECT_EQ(ext.StoreDescription(user, "  "), 1);
    EXPECT_EQ(user.description_offset, 0);
    ext.CloseDescriptions();
    EXPECT_EQ(ReadFileBytes(dir / "USER.EXT"), OtherUsersText());
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, StoreThroughDamagedPointer,
    ::testing::Values(DamagedPointer{"AnotherUsersRecord", 2}, DamagedPointer{"OddIntoItsHead", 3},
                      DamagedPointer{"IntoItsText", 7}, DamagedPointer{"PastTheEnd", 500},
                      DamagedPointer{"Negative", -5}, DamagedPointer{"TheSignature", 1}),
    [](const auto& info) { return std::string(info.param.what); });

// The user's own record is still rewritten in place and freed as before.
TEST(StoreThroughOwnPointer, RewritesAndFreesInPlace) {
    TempDir dir;
    WriteFileBytes(dir / "USER.EXT", OtherUsersText());
    DescriptionsFile ext(DescriptionVariant::kAddition);
    ASSERT_EQ(ext.OpenDescriptions(dir.dir()), 1);
    UserRecord user{};
    user.lastread_number = 1;
    user.description_offset = 2;
    EXPECT_EQ(ext.StoreDescription(user, "Hi"), 1);
    EXPECT_EQ(user.description_offset, 2);
    Bytes want{'M', '!'};
    AppendRecord(want, 1, 0, 6, "Hi");
    EXPECT_EQ(ReadFileBytes(dir / "USER.EXT"), want);
}

// Walks over damaged USER.EXT files end, and reads never go past a record.
TEST(DamagedDescriptionsFile, WalksEndAndReadsStayInsideTheFile) {
    TempDir dir;
    Bytes chain{'M', '!'};
    for (int i = 0; i < 3000; ++i) AppendRecord(chain, 0, 8, 0, "");  // free, capacity 0
    Bytes past_end{'M', '!'};
    AppendRecord(past_end, 0, 0, 4095, "");
    past_end.resize(40);  // the header promises 4095 bytes, the file holds 36
    Bytes unterminated{'M', '!'};
    AppendRecord(unterminated, 0, 0, 4095, std::string(4095, 'x'));

    std::string text;
    WriteFileBytes(dir / "USER.EXT", chain);
    DescriptionsFile ext(DescriptionVariant::kExportImport);
    ASSERT_EQ(ext.OpenDescriptions(dir.dir()), 1);
    EXPECT_EQ(ext.FindFreeDescription(1), 0);
    EXPECT_EQ(ext.FindFreeDescription(0), 2);
    EXPECT_EQ(ext.ReadDescription(2, 0, text), 0);  // free

    WriteFileBytes(dir / "USER.EXT", past_end);
    ASSERT_EQ(ext.OpenDescriptions(dir.dir()), 1);
    EXPECT_EQ(ext.ReadDescription(2, 0, text), 0);
    DescriptionsFile editor(DescriptionVariant::kEditor);
    editor.SetDirectory(dir.dir());
    EXPECT_EQ(editor.ReadDescription(2, 0, text), 0);

    WriteFileBytes(dir / "USER.EXT", unterminated);
    ASSERT_EQ(ext.OpenDescriptions(dir.dir()), 1);
    EXPECT_EQ(ext.ReadDescription(2, 0, text), 1);
    EXPECT_EQ(text, std::string(4094, 'x'));
    DescriptionsFile editor2(DescriptionVariant::kEditor);
    editor2.SetDirectory(dir.dir());
    EXPECT_EQ(editor2.ReadDescription(2, 0, text), 1);
    EXPECT_EQ(text, std::string(165, 'x'));
}
