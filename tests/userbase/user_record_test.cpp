// Code-table labels, the key string, flag senses and the packed date layout.
#include "userbase/user_record.h"

#include <gtest/gtest.h>

#include <cstring>

// Pins the user record helpers to literal results: table lookups, the key string, flag setters,
// packed dates and fixed-size text fields. Each test builds its own data, so they can run in any
// order. Padding blanks belong to the expected strings.
TEST(UserRecordTables, LabelsForValuesInAndOutOfTheTables) {
    EXPECT_EQ(AccessLabel(10), "SysOp    ");
    EXPECT_EQ(AccessLabel(-2), "Twit     ");
    // A value without a label gives blanks of the column's width, not an empty string.
    EXPECT_EQ(AccessLabel(9), "         ");
    EXPECT_EQ(AccessLetter(8), 'A');
    EXPECT_EQ(AccessLetter(11), 'H');
    EXPECT_EQ(AccessSettingRow(9), 11);  // outside the table counts as Hidden
    EXPECT_EQ(AccessSettingRow(0), 9);
    EXPECT_EQ(HelpLabel(32), "HOTFLASH");
    EXPECT_EQ(HelpLabel(3), "        ");
    EXPECT_EQ(VideoLabel(1), "ANSI    ");
    EXPECT_EQ(VideoLabel(7), "        ");
    EXPECT_EQ(ProtocolLabel(0), "Extern 01");
    EXPECT_EQ(ProtocolLabel(5), "Extern 06");
    // The number shown is the value plus one, and three digits make this label ten characters
    // long.
    EXPECT_EQ(ProtocolLabel(127), "Extern 128");
    EXPECT_EQ(ProtocolLabel(252), "1K-Xmodem");
    EXPECT_EQ(ProtocolLabel(200), "         ");
    EXPECT_EQ(LanguageRow(9), 0);
    EXPECT_EQ(CompressorRow(16), 0);
    EXPECT_EQ(CompressorRow(15), 15);
}

TEST(UserRecordTables, KeyStringShowsDotsForUnsetKeys) {
    // Bit i decides character i from the left, so bit 8 shows as the ninth, the first after the
    // eight digits.
    EXPECT_EQ(KeysText((1u << 0) | (1u << 8)), "1.......A.......................");
    EXPECT_EQ(KeysText(0xFFFFFFFFu), "12345678ABCDEFGHIJKLMNOPQRSTUVWX");
    EXPECT_EQ(KeysText(1u << 31), "...............................X");
}

TEST(UserRecordTables, InvertedFlagsStoreTheOppositeOfTheirLabel) {
    // All flag bytes start at zero, which an inverted flag reads as yes.
    UserRecord user{};
    const FlagInfo& chat = kFlagTable[1];    // ChAvl: bit set means not available
    const FlagInfo& editor = kFlagTable[8];  // MaxEd: flags2 0x08 set means line editor
    EXPECT_TRUE(FlagShownYes(user, chat));
    SetFlagShown(user, chat, false);
    EXPECT_EQ(user.flags1, 0x02);
    SetFlagShown(user, editor, false);
    EXPECT_EQ(user.flags2, 0x08);
    SetFlagShown(user, kFlagTable[11], true);  // Cls: plain sense
    // 0x80 joins the 0x08 set before, so setting one flag must leave its neighbours alone.
    EXPECT_EQ(user.flags2, 0x88);
    SetFlagShown(user, chat, true);
    EXPECT_EQ(user.flags1, 0x00);
}

TEST(UserRecordDates, PackedLayoutOfDateAndTime) {
    const std::uint16_t date = PackDate(1995, 12, 31);
    // 15 * 512 + 12 * 32 + 31 = 8095.
    EXPECT_EQ(date, ((1995 - 1980) << 9) | (12 << 5) | 31);
    EXPECT_EQ(DateYear(date), 1995);
    EXPECT_EQ(DateMonth(date), 12);
    EXPECT_EQ(DateDay(date), 31);
    const std::uint16_t time = PackTime(23, 59, 58);
    EXPECT_EQ(TimeHours(time), 23);
    EXPECT_EQ(TimeMinutes(time), 59);
    EXPECT_EQ(TimeSeconds(time), 58);

    DateStamp now{};
    DateStampNow(now);
    EXPECT_GE(DateYear(now.date), 2020);
    EXPECT_GE(DateMonth(now.date), 1);
    EXPECT_LE(DateMonth(now.date), 12);
}

TEST(UserRecordFields, SetFieldCutsAndTerminates) {
    char field[10];
    // With no zero byte left in the field, a terminator found later must come from SetField.
    std::memset(field, 'x', sizeof field);
    SetField(field, "a very long area name");
    EXPECT_EQ(std::string(field), "a very lo");
    SetField(field, "ab");
    EXPECT_EQ(FieldText(field), "ab");
    EXPECT_EQ(field[9], '\0');
}
