// The settings file on disk: defaults at their byte offsets, reading of current
// files, conversion of the previous format, and removal of files of a wrong
// size or version.
#include "operations/config_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "support/temp_dir.h"
#include "userbase/file_location.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;
using Bytes = std::vector<unsigned char>;
namespace fs = std::filesystem;

// Copies the object representation, so a comparison with file bytes holds only while ConfigRecord
// is laid out in memory exactly as on disk, without padding. The size check of 2050 in
// BytesAtTheirOffsets guards this.
Bytes RecordBytes(const ConfigRecord& r) {
    const auto* p = reinterpret_cast<const unsigned char*>(&r);
    return Bytes(p, p + sizeof r);
}

Bytes DefaultBytes() {
    ConfigRecord r;
    std::memset(&r, 0xEE, sizeof r);  // defaults must not depend on what was there
    ConfigSetDefaults(r);
    return RecordBytes(r);
}

// Low byte first, as the file stores its words. The result is unsigned: a stored -9 comes back as
// 0xFFF7. The caller must leave two bytes at the offset, since nothing is checked here.
unsigned Word(const Bytes& b, std::size_t offset) {
    return b[offset] | (b[offset + 1] << 8);
}
// Reads up to the first NUL, not to the end of a slot, so it is only fit for bytes that are known
// to be terminated. On an unterminated slot it would run on into the next one.
std::string Text(const Bytes& b, std::size_t offset) {
    return std::string(reinterpret_cast<const char*>(b.data() + offset));
}

// Counterpart of Word: 201 is stored as 0xC9, 0x00. Bits above the low 16 are lost.
void PutWord(Bytes& b, std::size_t offset, unsigned value) {
    b[offset] = static_cast<unsigned char>(value & 0xFF);
    b[offset + 1] = static_cast<unsigned char>(value >> 8);
}

// The file's bytes as the record holds them after loading: the last byte of
// every text slot (labels, profile titles) is its terminator.
Bytes Terminated(Bytes b) {
    // The slots of a group lie size bytes apart, starting at offset. Key label 3, for example, has
    // its last byte at 80 + 3 * 16 + 15 = 143.
    struct Slots {
        std::size_t offset, count, size;
    };
    for (const Slots& t : {Slots{80, 32, 16}, Slots{592, 8, 9}, Slots{664, 16, 10},
                           Slots{824, 12, 16}, Slots{1348, 8, 86}}) {
        // A profile is 86 bytes long but its title takes only the first 34, so the terminator is
        // at 33 and not at the end of the stride. Byte 85 would belong to the profile's other
        // settings.
        const std::size_t last = t.offset == 1348 ? 33 : t.size - 1;
        for (std::size_t i = 0; i < t.count; ++i) b[t.offset + i * t.size + last] = 0;
    }
    return b;
}

TEST(ConfigDefaults, BytesAtTheirOffsets) {
    const Bytes b = DefaultBytes();
    ASSERT_EQ(b.size(), 2050u);
    EXPECT_EQ(b[0], '\r');
    EXPECT_EQ(b[1], '\n');
    // Text stops at the first NUL, so a length of 56 also proves that byte 56 is zero. The loop
    // near the end of the test therefore starts at 57.
    EXPECT_EQ(Text(b, 0).size(), 56u);
    EXPECT_EQ(Text(b, 2).substr(0, 11), "Tarvo v2.01");
    EXPECT_EQ(Text(b, 0).substr(52), "\r\n\r\n");
    EXPECT_EQ(Word(b, 78), 201u);
    // The offsets are written out as numbers instead of taken from the struct, so that a field
    // moved in ConfigRecord fails here and does not silently change the file format.
    for (int k = 0; k < 32; ++k) {
        EXPECT_EQ(Text(b, 80 + 16 * k), "User Key Number") << k;
        EXPECT_EQ(b[1096 + k], 1) << "delete key mask " << k;
        EXPECT_EQ(b[1156 + k], 1) << "expiry key mask " << k;
        EXPECT_EQ(b[1312 + k], 1) << "credit key mask " << k;
        EXPECT_EQ(b[1204 + k], 0) << "keyset mask " << k;
    }
    EXPECT_EQ(Text(b, 592), "English ");
    EXPECT_EQ(Text(b, 592 + 9 * 7), "Eight   ");
    EXPECT_EQ(Text(b, 664), "None     ");
    EXPECT_EQ(Text(b, 664 + 10 * 4), "4  LH113 ");
    EXPECT_EQ(Text(b, 664 + 10 * 15), "15 ---   ");
    for (int a = 0; a < 12; ++a) {
        EXPECT_EQ(Text(b, 824 + 16 * a), "Security Level ") << a;
        EXPECT_EQ(Word(b, 1044 + 2 * a), 180u) << a;
        EXPECT_EQ(Word(b, 1068 + 2 * a), 9999u) << a;
    }
    const unsigned words[] = {1, 1, 0, 0, 0, 50, 50, 0};  // use_sound .. date_format
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Word(b, 1016 + 2 * i), words[i]) << i;
    EXPECT_EQ(b[1092], 0);
    EXPECT_EQ(Word(b, 1094), 180u);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(Text(b, 1348 + 86 * k), "User Profile " + std::to_string(k + 1));
        EXPECT_EQ(Word(b, 1348 + 86 * k + 34), 0xFFF7u) << "access -9";
    }
    // The two stretches outside the fields: from the heading's end to the version word at 78, and
    // the tail after the last profile, 1348 + 8 * 86 = 2036. They must be zero even though
    // DefaultBytes filled the record with 0xEE first.
    for (std::size_t i = 57; i < 78; ++i) EXPECT_EQ(b[i], 0) << i;
    for (std::size_t i = 2036; i < 2050; ++i) EXPECT_EQ(b[i], 0) << i;
}

class ConfigFileTest : public ::testing::Test {
  protected:
    // Must stay declared before path, whose initializer uses it: members are initialized in order
    // of declaration. Each test gets a fixture, and so a directory, of its own.
    TempDir dir;
    std::string path = (dir / "TARVO.CFG").string();
};

TEST_F(ConfigFileTest, MissingFileLeavesTheRecord) {
    ConfigRecord r;
    ConfigSetDefaults(r);
    // Any value other than the default 50 will do: it shows that a missing file neither resets the
    // record nor loads anything into it.
    r.mouse_x = 7;
    EXPECT_EQ(ReadConfigFile(path, r), ConfigFileState::kMissing);
    EXPECT_EQ(r.mouse_x, 7);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// -C may name something that is no file at all: it is not read and never
// removed (an empty directory would go with rmdir, a FIFO would block the read).
TEST_F(ConfigFileTest, NonRegularPathIsLeftAlone) {
    const fs::path empty_dir = dir / "cfgdir";
    const fs::path fifo = dir / "cfgfifo";
    fs::create_directory(empty_dir);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& p : {empty_dir, fifo}) {
        ConfigRecord r;
        ConfigSetDefaults(r);
        EXPECT_EQ(ReadConfigFile(p.string(), r), ConfigFileState::kMissing) << p;
        EXPECT_EQ(RecordBytes(r), DefaultBytes()) << p;
        EXPECT_TRUE(fs::exists(p)) << p;
    }
}

TEST_F(ConfigFileTest, CurrentFileIsTakenWholeAndLongerFilesToo) {
    Bytes file = DefaultBytes();
    // The pattern also overwrites the terminators: byte 95, the last of key label 0, becomes 95 *
    // 7 mod 256 = 153. That is why the loaded record is compared with Terminated(file), while the
    // file on disk must keep the raw bytes.
    for (std::size_t i = 80; i < 2050; ++i) file[i] = static_cast<unsigned char>(i * 7);
    PutWord(file, 78, 201);
    // With 30 bytes more, the record is still taken from the first 2050 and the 0x55 tail is
    // ignored.
    for (std::size_t extra : {0u, 30u}) {
        Bytes on_disk = file;
        on_disk.resize(2050 + extra, 0x55);
        WriteFileBytes(path, on_disk);
        ConfigRecord r;
        ConfigSetDefaults(r);
        EXPECT_EQ(ReadConfigFile(path, r), ConfigFileState::kLoaded);
        EXPECT_EQ(RecordBytes(r), Terminated(file));
        EXPECT_EQ(ReadFileBytes(path), on_disk) << "a loaded file is left as it is";
    }
}

TEST_F(ConfigFileTest, FoundIgnoringCase) {
    Bytes file = DefaultBytes();
    // The low byte of mouse_x, at 1016 + 2 * 5. The default 50 leaves the high byte zero, so the
    // field reads as 77.
    file[1026] = 77;
    WriteFileBytes(dir / "tarvo.cfg", file);
    ConfigRecord r;
    ConfigSetDefaults(r);
    EXPECT_EQ(ReadConfigFile(path, r), ConfigFileState::kLoaded);
    EXPECT_EQ(r.mouse_x, 77);
}

TEST_F(ConfigFileTest, WrongSizeOrVersionIsRemoved) {
    struct Case {
        std::size_t size;
        unsigned version;
    };
    // Size and version have to agree: the first two cases pair each format's size with the other's
    // version. The 1111-byte case shows that the previous format must be exactly 1110 bytes,
    // unlike the current one, which may be longer. Files of 0 and 79 bytes end before the version
    // word is complete.
    const Case cases[] = {{2050, 200}, {1110, 201}, {2049, 201}, {1111, 200},
                          {0, 0},      {79, 0},     {2050, 202}, {1109, 200}};
    for (const Case& c : cases) {
        Bytes file(c.size, 0x41);
        // The version word takes bytes 78 and 79, so a shorter file has no room for it and PutWord
        // would write past the vector.
        if (c.size >= 80) PutWord(file, 78, c.version);
        WriteFileBytes(path, file);
        ConfigRecord r;
        ConfigSetDefaults(r);
        EXPECT_EQ(ReadConfigFile(path, r), ConfigFileState::kDiscarded) << c.size;
        EXPECT_EQ(RecordBytes(r), DefaultBytes()) << c.size;
        EXPECT_FALSE(std::filesystem::exists(path)) << c.size << " " << c.version;
    }
}

TEST_F(ConfigFileTest, PreviousFormatIsConverted) {
    // A version 200 file with a distinct pattern in every byte.
    Bytes old(1110);
    for (std::size_t i = 0; i < old.size(); ++i) old[i] = static_cast<unsigned char>(i * 13 + 1);
    // Has to follow the fill, which would otherwise overwrite the version and make the file one to
    // discard.
    PutWord(old, 78, 200);
    WriteFileBytes(path, old);

    ConfigRecord r;
    ConfigSetDefaults(r);
    r.mouse_x = 1;  // the conversion starts from the defaults, not from this
    ASSERT_EQ(ReadConfigFile(path, r), ConfigFileState::kConverted);
    EXPECT_FALSE(std::filesystem::exists(path)) << "the old file is removed";

    // Built from the defaults, with only the carried ranges laid over them. The first 80 bytes are
    // not carried, so the heading and the version become the current ones.
    Bytes expected = DefaultBytes();
    auto carry = [&](std::size_t from, std::size_t size, std::size_t to) {
        std::memcpy(expected.data() + to, old.data() + from, size);
    };
    carry(80, 512, 80);     // key labels
    carry(592, 72, 592);    // language labels
    carry(664, 160, 664);   // compression labels
    carry(824, 192, 824);   // access labels
    // Stops at 1030 on purpose: there the old format has its delete days, the current one
    // date_format. Two more bytes would put the first delete day into date_format, which has to
    // keep its default.
    carry(1016, 14, 1016);  // use_sound .. mouse_y
    carry(1030, 24, 1044);  // delete days
    carry(1054, 32, 1096);  // delete key mask
    carry(1086, 12, 1032);  // delete levels
    carry(1098, 2, 1128);   // delete_expiry_set
    // The carried labels brought pattern bytes into their terminator positions, and loading must
    // have cut those too.
    EXPECT_EQ(RecordBytes(r), Terminated(expected));
    EXPECT_EQ(r.version, 201);
    EXPECT_EQ(r.date_format, 0);
    for (int a = 0; a < 12; ++a) EXPECT_EQ(r.delete_calls[a], 9999);
}

TEST_F(ConfigFileTest, WriteGivesTheRecordByteForByte) {
    ConfigRecord r;
    ConfigSetDefaults(r);
    r.use_sound = 0;
    // A change in the last profile, which starts at 1348 + 7 * 86 = 1950, shows that the record is
    // written to its far end.
    r.profiles[7].credit = 1234;
    ASSERT_EQ(WriteConfigRecord(CreateConfigFile(path), r), 1);
    EXPECT_EQ(ReadFileBytes(path), RecordBytes(r));
    EXPECT_FALSE(fs::exists(dir / "TARVO.$$$"));
    // With no directory to create the work file in, the failure of CreateConfigFile has to come
    // out of WriteConfigRecord as 0.
    EXPECT_EQ(WriteConfigRecord(CreateConfigFile((dir / "no" / "such" / "x.cfg").string()), r), 0);
}

TEST_F(ConfigFileTest, ReplacementKeepsTheModeAndFollowsALink) {
    ConfigRecord r;
    ConfigSetDefaults(r);
    fs::create_directory(dir / "real");
    const fs::path real = dir / "real" / "tarvo.cfg";
    WriteFileBytes(real, Bytes(2050, 1));
    // Mode 0640 differs from the 0644 a new file gets under the common umask 022, so a replacement
    // that did not copy the mode would be noticed.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(real, dir / "link.cfg");
    ASSERT_EQ(WriteConfigRecord(CreateConfigFile((dir / "link.cfg").string()), r), 1);
    EXPECT_TRUE(fs::is_symlink(dir / "link.cfg")) << "the link stays a link";
    EXPECT_EQ(ReadFileBytes(real), RecordBytes(r));
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The work file belongs beside the link's target, not beside the link, so this is the
    // directory where a leftover would lie.
    EXPECT_FALSE(fs::exists(dir / "real" / "TARVO.$$$"));
}

// A write that fails halfway (a disk that takes no more) must not touch the
// settings already on disk. The new file goes through /dev/full here.
TEST_F(ConfigFileTest, FailedWriteKeepsTheOldFileAndRemovesTheNewOne) {
    const Bytes old(2050, 7);
    WriteFileBytes(path, old);
    ConfigRecord r;
    ConfigSetDefaults(r);
    NewConfigFile file = CreateConfigFile(path);
    ASSERT_TRUE(file);
    ASSERT_EQ(file.temp_path, (dir / "TARVO.$$$").string());
    // Opening /dev/full succeeds and writing to it fails for lack of space. A buffered stream may
    // report that only when flushed or closed, so the result 0 has to cover those steps as well.
    file.stream = SharedOpen("/dev/full", "wb");
    ASSERT_TRUE(file.stream);
    EXPECT_EQ(WriteConfigRecord(std::move(file), r), 0);
    EXPECT_EQ(ReadFileBytes(path), old);
    // The stream no longer leads to the work file, so its removal has to go by temp_path.
    EXPECT_FALSE(fs::exists(dir / "TARVO.$$$"));
}

TEST_F(ConfigFileTest, TextSlotsWithoutTerminatorAreReadBoundedAndWrittenTerminated) {
    Bytes file = DefaultBytes();
    std::memset(file.data() + 592, 'L', 9);             // language 0: nine letters, no NUL
    // The access word follows directly at 1348 + 34. Its value -9, checked below, shows that
    // terminating the title did not spill into it.
    std::memset(file.data() + 1348, 'T', 34);           // profile 1's title fills its slot
    std::memset(file.data() + 824 + 16 * 11, 'H', 16);  // the last access label
    WriteFileBytes(path, file);
    ConfigRecord r;
    ConfigSetDefaults(r);
    ASSERT_EQ(ReadConfigFile(path, r), ConfigFileState::kLoaded);
    // The ninth letter gives way to the terminator, leaving eight; in the same way the title keeps
    // 33 of 34 and the access label 15 of 16.
    EXPECT_EQ(FieldText(r.language_labels[0]), "LLLLLLLL");
    EXPECT_EQ(FieldText(r.language_labels[1]), "Two     ");  // the next slot is its own
    EXPECT_EQ(FieldText(r.profiles[0].title), std::string(33, 'T'));
    EXPECT_EQ(FieldText(r.access_labels[11]), std::string(15, 'H'));
    EXPECT_EQ(r.profiles[0].access, -9);

    // A slot filled in memory is written with its terminator all the same.
    std::memset(r.key_labels[3], 'K', 16);
    ASSERT_EQ(WriteConfigRecord(CreateConfigFile(path), r), 1);
    const Bytes written = ReadFileBytes(path);
    // Only the last byte of the slot is given up: the letter before it is still there.
    EXPECT_EQ(written[80 + 16 * 3 + 14], 'K');
    EXPECT_EQ(written[80 + 16 * 3 + 15], 0);
    EXPECT_EQ(written[592 + 8], 0);
    EXPECT_EQ(written[1348 + 33], 0);
}

}  // namespace
