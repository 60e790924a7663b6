// Runs the real editor in a real terminal (tmux, 80 x 25) on a version 3
// sample base: a level picked from the board's classes, an alias, a long
// message area and a field of the version 3 window, each checked on disk byte
// for byte (the level at 404 with its equivalent at 140, 214-233 untouched,
// nothing else changed) and the name index looked up as the board does.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/board_lookup.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace {

using Tmux = testsupport::TmuxSession;
using Bytes = std::vector<unsigned char>;

constexpr std::size_t kRecord = 460;
// Record 4 of the sample: a Favored caller whose password is a digest (so the
// edit form leaves the password's bytes alone) and whose alias is set.
constexpr int kUser = 4;
constexpr std::size_t kLevelAt = 404, kEquivalentAt = 140, kAliasAt = 72, kAliasSize = 21;
constexpr std::size_t kMessageAreaAt = 262, kAreaSize = 64, kSexAt = 191, kBitsAt = 135;
constexpr std::size_t kOldAreasAt = 214, kOldAreasEnd = 234;
constexpr unsigned char kDigestBit = 0x40;
constexpr int kMemberLevel = 35, kNormalV2 = 2, kFemale = 2;
// The picker lists Transient, Demoted, Limited, Normal, Member, ...
constexpr int kMemberRow = 4;
// The edit form's fields before the alias and from the alias to the message area.
constexpr int kDownsToAlias = 4, kDownsToMessageArea = 10;
// Field entry in the version 3 window: birth year, month, day, then the sex.
constexpr int kEntersToSex = 3;
constexpr const char* kAlias = "Ace Pilot";
constexpr const char* kLongArea = "Regional.Finland.Helsinki.Programming.CPlusPlus.Discussion.Abc";

using testsupport::Eventually;

std::uint16_t Word(const Bytes& file, int record, std::size_t at) {
    std::uint16_t w = 0;
    std::memcpy(&w, file.data() + static_cast<std::size_t>(record) * kRecord + at, sizeof w);
    return w;
}

void PutWord(Bytes& file, int record, std::size_t at, std::uint16_t w) {
    std::memcpy(file.data() + static_cast<std::size_t>(record) * kRecord + at, &w, sizeof w);
}

// A text field written as the board writes it: the text, then zeros.
void PutText(Bytes& file, int record, std::size_t at, std::size_t size, const std::string& text) {
    unsigned char* field = file.data() + static_cast<std::size_t>(record) * kRecord + at;
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), text.size());
}

// The offsets where two files differ, for a readable failure.
std::string Differences(const Bytes& want, const Bytes& got) {
    if (want.size() != got.size())
        return "sizes " + std::to_string(want.size()) + " and " + std::to_string(got.size());
    std::string out;
    for (std::size_t i = 0; i < want.size(); ++i)
        if (want[i] != got[i])
            out += " record " + std::to_string(i / kRecord) + " byte " +
                   std::to_string(i % kRecord) + ";";
    return out;
}

std::string LineWith(const std::string& screen, const std::string& text) {
    const std::size_t at = screen.find(text);
    if (at == std::string::npos) return {};
    const std::size_t begin = screen.rfind('\n', at);
    const std::size_t end = screen.find('\n', at);
    return screen.substr(begin == std::string::npos ? 0 : begin + 1,
                         end == std::string::npos ? std::string::npos : end - begin - 1);
}

TEST(EditorOnVersion3Base, LevelAliasAreaAndVersion3FieldOnDiskAndInTheIndex) {
    if (!testsupport::HaveTmux()) GTEST_SKIP() << "tmux is not installed: end-to-end test skipped";
    testsupport::TempDir dir;
    const auto base = dir.path() / "base";
    const auto made = testsupport::RunProgram(MKUSERBASE, {base.string(), "250", "--version", "3"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const auto user_file = base / "USER.BBS";
    const auto index_file = base / "USER.IDX";
    const Bytes before = testsupport::ReadFileBytes(user_file);
    ASSERT_EQ(before.size(), 250 * kRecord);
    ASSERT_TRUE(before[kUser * kRecord + kBitsAt] & kDigestBit);
    ASSERT_NE(Word(before, kUser, kLevelAt), kMemberLevel);
    ASSERT_EQ(testsupport::NameIndexFaults(user_file, index_file), "");

    using testsupport::ShellQuote;
    Tmux tmux("tarvov3e2e", dir.path().string());
    ASSERT_TRUE(tmux.WaitForText("$")) << tmux.Capture();
    tmux.Line(ShellQuote(TARVOP) + " " + ShellQuote("-U" + base.string() + "/") + " " +
              ShellQuote("-C" + base.string() + "/TARVO.CFG") + " -G" + std::to_string(kUser) +
              "; echo EXIT=$?; echo DO\"\"NE");
    ASSERT_TRUE(tmux.WaitForText("Record     4 of")) << tmux.Capture();

    // The level through the picker of the board's classes.
    tmux.Type("A");
    ASSERT_TRUE(tmux.WaitForText("Member")) << tmux.Capture();
    tmux.Keys("Home");
    for (int i = 0; i < kMemberRow; ++i) tmux.Keys("Down");
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitForText("Access:Member")) << tmux.Capture();

    // The alias and a message area longer than its field on the screen.
    tmux.Type("E");
    for (int i = 0; i < kDownsToAlias; ++i) tmux.Keys("Down");
    for (std::size_t i = 0; i < kAliasSize; ++i) tmux.Keys("DC");
    tmux.Type(kAlias);
    for (int i = 0; i < kDownsToMessageArea; ++i) tmux.Keys("Down");
    for (std::size_t i = 0; i < kAreaSize; ++i) tmux.Keys("DC");
    tmux.Type(kLongArea);
    tmux.Keys("C-j");
    ASSERT_TRUE(tmux.WaitForText(std::string("Alias:") + kAlias)) << tmux.Capture();
    // The area shows its start in its field and leaves its neighbour alone.
    const std::string area_line = LineWith(tmux.Capture(), "Msg. Area:");
    EXPECT_NE(area_line.find("Msg. Area:Regional.  Dnlds Today:"), std::string::npos) << area_line;

    // A field of the version 3 window: the sex.
    tmux.Type("M");
    ASSERT_TRUE(tmux.WaitForText("VERSION 3 FIELDS")) << tmux.Capture();
    for (int i = 0; i < kEntersToSex; ++i) tmux.Keys("Enter");
    tmux.Type("F");
    tmux.Keys("C-j");
    ASSERT_TRUE(tmux.WaitForText("VERSION 3 FIELDS", /*gone=*/true)) << tmux.Capture();

    Bytes want = before;
    PutWord(want, kUser, kLevelAt, kMemberLevel);
    PutWord(want, kUser, kEquivalentAt, kNormalV2);
    PutText(want, kUser, kAliasAt, kAliasSize, kAlias);
    PutText(want, kUser, kMessageAreaAt, kAreaSize, kLongArea);
    want[kUser * kRecord + kSexAt] = kFemale;
    EXPECT_TRUE(Eventually([&] { return testsupport::ReadFileBytes(user_file) == want; }))
        << Differences(want, testsupport::ReadFileBytes(user_file));
    const Bytes after = testsupport::ReadFileBytes(user_file);
    for (std::size_t i = kOldAreasAt; i < kOldAreasEnd; ++i)
        EXPECT_EQ(after[kUser * kRecord + i], before[kUser * kRecord + i]) << "byte " << i;
    EXPECT_EQ(testsupport::NameIndexFaults(user_file, index_file), "");

    tmux.Keys("Escape");  // a lone Esc: the session pauses after it
    ASSERT_TRUE(tmux.WaitForText("Configuration")) << tmux.Capture();
    tmux.Type("Q");
    ASSERT_TRUE(tmux.WaitForText("\nDONE")) << tmux.Capture();
    EXPECT_NE(tmux.Capture().find("EXIT=0"), std::string::npos) << tmux.Capture();
    EXPECT_EQ(testsupport::ReadFileBytes(user_file), want);
    EXPECT_EQ(testsupport::NameIndexFaults(user_file, index_file), "");
}

}  // namespace
