// USER.EXT: record layout, reuse in place, freeing, the first free record that
// fits, the owner test, the storing rule of each variant, and the free-record
// index against a plain walk on random files.
#include "userbase/descriptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "support/temp_dir.h"

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;
using Bytes = std::vector<unsigned char>;

namespace {

// Checks DescriptionsFile by comparing its results and the bytes it leaves on disk with images
// built here. Record lays out one record, a four-byte head (owner, then status and capacity, low
// byte first) followed by as many text bytes as the capacity says, and Ext puts the signature
// before a list of them. The first tests use small fixed files whose offsets can be added up by
// hand. The later ones run random operations on both DescriptionsFile and WalkingModel, a plain
// model in memory, and require equal offsets and equal files, then let two open objects share one
// file.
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

// The test framework makes a new fixture for each test, so no USER.EXT carries over. File() reads
// the disk anew at each call and therefore shows only what has really been written.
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
    // The first record follows the two signature bytes, hence offset 2. Five letters and a closing
    // zero make the capacity 6.
    EXPECT_EQ(ext.AddDescription("Hello", 7), 2);
    EXPECT_EQ(File(), Ext({Record(7, 0, 6, "Hello")}));

    EXPECT_EQ(ext.RewriteDescription(2, "Hey", 7), 2);  // fits: same place, same capacity
    EXPECT_EQ(File(), Ext({Record(7, 0, 6, "Hey")}));

    // Eleven bytes are needed and the record holds 6. The first record spans 2 to 11, so the new
    // one is appended at 12; the old one keeps its owner, capacity and text, and only its status
    // changes.
    EXPECT_EQ(ext.RewriteDescription(2, "0123456789", 7), 12);  // too long: freed and added
    EXPECT_EQ(File(), Ext({Record(7, 8, 6, "Hey"), Record(7, 0, 11, "0123456789")}));
}

TEST_F(DescriptionsFixture, AddTakesTheFirstFreeRecordThatFitsAndKeepsItsCapacity) {
    WriteFileBytes(dir / "USER.EXT", Ext({Record(1, 8, 4, "abc"), Record(2, 0, 9, "in use"),
                                          Record(3, 8, 20, "old text"), Record(4, 8, 30, "x")}));
    DescriptionsFile ext(DescriptionVariant::kAddition);
    ASSERT_EQ(ext.OpenDescriptions(dir.dir()), 1);
    // The record at 2 is free but holds only 4, and the one at 10 is in use. Their sizes, 4 + 4
    // and 4 + 9, lead to the free record of 20 at offset 23.
    EXPECT_EQ(ext.FindFreeDescription(5), 2 + 8 + 13);
    EXPECT_EQ(ext.AddDescription("new one", 9), 2 + 8 + 13);
    // The capacity must stay 20 although the text needs only 8: a walk finds the next head by it,
    // and a smaller value would lead into the old text.
    EXPECT_EQ(File(), Ext({Record(1, 8, 4, "abc"), Record(2, 0, 9, "in use"),
                           Record(9, 0, 20, "new one"), Record(4, 8, 30, "x")}));
    // The largest free record left holds 30, so nothing fits and 0 is returned. No record can
    // start at 0, where the signature is.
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
    // The first record takes 4 + 8 bytes, so the second starts at 14. The owner matches here,
    // which leaves the status as the reason for the refusal.
    EXPECT_EQ(ext.ReadDescription(14, 6, text), 0);  // free
    EXPECT_EQ(ext.ReadDescription(0, 5, text), 0);   // the signature is no record
    // Past the end: the file is only 26 bytes long.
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
    // The first record takes 4 + 201 bytes, so the second starts at 207. The editor keeps the
    // spaces and the tab at the end of the text.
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
    // 5 letters and 161 zeros make the 166 bytes written; the other 134 of the 300 keep their old
    // content. The capacity in the head still says 300.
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
    // "First text" left a capacity of 11 and "Second" needs 7, so the record is rewritten in place
    // and the user's offset does not move.
    EXPECT_EQ(ext.StoreDescription(user, "Second"), 1);
    EXPECT_EQ(user.description_offset, 2);
    EXPECT_EQ(ext.StoreDescription(user, " \t"), 1);  // blank: freed, offset cleared
    EXPECT_EQ(user.description_offset, 0);
    // Freeing leaves the owner and the text in the file; only the status tells that the record is
    // gone.
    EXPECT_EQ(File(), Ext({Record(4, 8, 11, "Second")}));
}

TEST_F(DescriptionsFixture, AdditionVariantIgnoresBlankTextAndCreatesAMissingFile) {
    DescriptionsFile ext(DescriptionVariant::kAddition);
    ASSERT_EQ(ext.OpenDescriptions(dir.dir()), 1);
    UserRecord user{};
    user.lastread_number = 3;
    user.description_offset = 2;
    // Unlike in the editor, blank text does not free anything here: the offset already in the user
    // record stays as it was.
    EXPECT_EQ(ext.StoreDescription(user, "  "), 0);
    EXPECT_EQ(user.description_offset, 2);
    user.description_offset = 0;
    EXPECT_EQ(ext.StoreDescription(user, "abc def "), 1);
    EXPECT_EQ(user.description_offset, 2);
    // The space at the end is stored too, so 8 characters and the zero give a capacity of 9.
    EXPECT_EQ(File(), Ext({Record(3, 0, 9, "abc def ")}));
}

TEST_F(DescriptionsFixture, AdditionAndExportRefuseAFileThatExistsButCannotBeOpened) {
    std::filesystem::create_directory(dir / "USER.EXT");  // exists, not openable as a file
    DescriptionsFile add(DescriptionVariant::kAddition);
    EXPECT_EQ(add.OpenDescriptions(dir.dir()), 0);
    DescriptionsFile tool(DescriptionVariant::kExportImport);
    EXPECT_EQ(tool.OpenDescriptions(dir.dir()), 0);
    // The refused opens must leave what stands under the name untouched, not replace it with a new
    // file.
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
    // The stream stayed open after the failed call, so this one goes through. The record follows
    // the two wrong bytes, which are not corrected.
    EXPECT_EQ(ext.AddDescription("abc", 1), 2);
    EXPECT_EQ(File(), (Bytes{'X', 'Y', 1, 0, 4, 0, 'a', 'b', 'c', 0}));
}

TEST_F(DescriptionsFixture, EmptyFileGetsItsSignatureBeforeTheFirstRecord) {
    WriteFileBytes(dir / "USER.EXT", Bytes{});
    DescriptionsFile ext(DescriptionVariant::kAddition);
    ASSERT_EQ(ext.OpenDescriptions(dir.dir()), 1);
    // Without the signature written first, the record would start at 0, the offset that means no
    // description.
    EXPECT_EQ(ext.AddDescription("Hi", 2), 2);
    EXPECT_EQ(File(), Ext({Record(2, 0, 3, "Hi")}));
}

// ---- The free-record index against a walk of the file ----------------------------

namespace {

// The storing operations as they were before the free records were indexed:
// every search for room walks the records from the first. Works on the
// file's bytes in memory.
class WalkingModel {
  public:
    explicit WalkingModel(Bytes bytes) : b_(std::move(bytes)) {}
    const Bytes& bytes() const { return b_; }

    // A record counts as soon as its four-byte head is whole, even if its text is cut off by the
    // end of the file. Each step moves at least 4 bytes, so records of capacity 0 cannot stall the
    // loop. On an empty file the loop does not start.
    std::int32_t FindFree(int needed) const {
        for (std::size_t at = 2; at + 4 <= b_.size(); at += 4 + Capacity(at))
            if (Status(at) == kDescriptionFree && Capacity(at) >= needed)
                return static_cast<std::int32_t>(at);
        return 0;
    }
    std::int32_t Add(std::string_view text, std::uint16_t owner) {
        // The cut comes before the size is worked out, so an overlong text asks only for the room
        // its stored part needs.
        text = text.substr(0, std::min<std::size_t>(text.size(), kMaxDescriptionLength));
        const int needed = static_cast<int>(text.size()) + 1;
        std::int32_t at = FindFree(needed);
        int capacity = needed;
        if (at != 0) {
            // Reused room keeps its own capacity, which leaves the following heads where a walk
            // expects them.
            capacity = Capacity(static_cast<std::size_t>(at));
        } else {
            if (b_.size() < 2) Write(0, Bytes{'M', '!'});
            // Appending goes by the file's real end, not by where the last record claims to end.
            // If a record at 2 with capacity 20 is cut off at byte 16, the new one starts at 16,
            // while a walk steps from 2 to 26 and passes it by.
            at = static_cast<std::int32_t>(b_.size());
        }
        WriteRecord(at, owner, capacity, text);
        return at;
    }
    // Any offset with room for a whole head is accepted, whatever the owner or status found there,
    // so a rewrite in place also turns a free record back into one in use.
    std::int32_t Rewrite(std::int32_t at, std::string_view text, std::uint16_t owner) {
        if (at < 2 || static_cast<std::size_t>(at) + 4 > b_.size()) return 0;
        text = text.substr(0, std::min<std::size_t>(text.size(), kMaxDescriptionLength));
        const int capacity = Capacity(static_cast<std::size_t>(at));
        if (capacity < static_cast<int>(text.size()) + 1) {
            // The freed record is too small for this text, so Add cannot hand the same place back.
            Free(at);
            return Add(text, owner);
        }
        WriteRecord(at, owner, capacity, text);
        return at;
    }
    void Free(std::int32_t at) {
        if (at < 2 || static_cast<std::size_t>(at) + 4 > b_.size()) return;
        const auto a = static_cast<std::size_t>(at);
        // Records already free and those of any other status are left alone.
        if (Status(a) != kDescriptionInUse) return;
        const int header = kDescriptionFree * 4096 + Capacity(a);
        // Only the two bytes of status and capacity are written; owner and text stay.
        Write(a + 2, Bytes{static_cast<unsigned char>(header & 0xFF),
                           static_cast<unsigned char>(header >> 8)});
    }

  private:
    // Callers make sure that at + 4 is within the file. Bytes 14 80 read as 0x8014: the low twelve
    // bits give capacity 20, the top four give status 8.
    int Capacity(std::size_t at) const { return (b_[at + 2] | (b_[at + 3] << 8)) & 0x0FFF; }
    int Status(std::size_t at) const { return (b_[at + 2] | (b_[at + 3] << 8)) >> 12; }
    void Write(std::size_t at, const Bytes& data) {
        // The file grows only when the data reaches past its end, for example when a cut-off last
        // record is rewritten.
        if (b_.size() < at + data.size()) b_.resize(at + data.size(), 0);
        std::copy(data.begin(), data.end(), b_.begin() + static_cast<std::ptrdiff_t>(at));
    }
    void WriteRecord(std::int32_t at, std::uint16_t owner, int capacity, std::string_view text) {
        Bytes r = Record(owner, kDescriptionInUse, capacity, text);
        // At most a buffer's worth of text bytes is written. In a larger record the bytes beyond
        // it keep their old content, while the head still states the full capacity.
        r.resize(4 + static_cast<std::size_t>(std::min(capacity, kDescriptionBufferSize)));
        Write(static_cast<std::size_t>(at), r);
    }

    Bytes b_;
};

// A file of records of every status, mostly small capacities so that texts
// compete for the same room; now and then a record larger than the editor's
// buffer, a last record cut off by the end of the file, or a few stray bytes
// after the last whole head.
Bytes RandomExt(std::mt19937& rng) {
    auto below = [&rng](unsigned n) { return static_cast<int>(rng() % n); };
    if (below(20) == 0) return {};  // an empty file: the signature comes with the first record
    Bytes b{'M', '!'};
    const int records = below(40);
    for (int i = 0; i < records; ++i) {
        // Of ten records about five are in use, four free, and one has status 3, which must be
        // stepped over but neither reused nor freed.
        const int kind = below(10);
        const std::uint16_t status = kind < 5 ? kDescriptionInUse : kind < 9 ? kDescriptionFree : 3;
        // Usually 0 to 39; about one in twelve gets 160 to 359, which reaches sizes on both sides
        // of the editor's buffer.
        const int capacity = below(12) == 0 ? 160 + below(200) : below(40);
        const Bytes r = Record(static_cast<std::uint16_t>(below(6)), status, capacity,
                               std::string(static_cast<std::size_t>(below(capacity + 1)), 'a'));
        b.insert(b.end(), r.begin(), r.end());
    }
    // Cuts off 0 to 30 bytes but never the signature, as the limit is also the size less 2.
    if (below(4) == 0)
        b.resize(b.size() - static_cast<std::size_t>(
                                below(std::min<int>(30, static_cast<int>(b.size()) - 2) + 1)));
    // At most three bytes, too few to make a head by themselves.
    if (below(4) == 0)
        for (int i = below(4); i > 0; --i) b.push_back(static_cast<unsigned char>(rng()));
    return b;
}

// An offset a user record might hold: mostly a record's own, sometimes any
// byte of the file (a damaged pointer) or past its end.
std::int32_t RandomOffset(std::mt19937& rng, const Bytes& file) {
    // Collects the heads by the same steps as FindFree, so these are the offsets a walk really
    // visits.
    std::vector<std::int32_t> heads;
    for (std::size_t at = 2; at + 4 <= file.size();
         at += 4 + ((file[at + 2] | (file[at + 3] << 8)) & 0x0FFF))
        heads.push_back(static_cast<std::int32_t>(at));
    // Three times in four a real head is taken, if there is one.
    if (!heads.empty() && rng() % 4 != 0) return heads[rng() % heads.size()];
    // Reaches from 0, inside the signature, to 7 bytes past the end. The added 8 also keeps the
    // divisor above zero for an empty file.
    return static_cast<std::int32_t>(rng() % (file.size() + 8));
}

std::string RandomText(std::mt19937& rng) {
    // Zero to two spaces: empty and blank texts are stored like others by these calls, as the
    // blank rule belongs to StoreDescription.
    if (rng() % 8 == 0) return std::string(rng() % 3, ' ');
    // Mostly 1 to 40 letters, to suit the small capacities; now and then up to 179, past the
    // longest text that is stored.
    const std::size_t n = rng() % 8 == 0 ? rng() % 180 : 1 + rng() % 40;
    std::string text(n, 'x');
    for (char& c : text) c = static_cast<char>('a' + rng() % 26);
    return text;
}

}  // namespace

// Many random files and random sequences of adds, rewrites, frees and
// searches, in each variant: every result and every byte of the file are
// those of the walk from the first record. The export/import variant's
// file is compared after each flush of its copy in memory.
TEST_F(DescriptionsFixture, FreeRecordIndexChoosesAsAWalkOfTheFileDoes) {
    // A fixed seed, so that the round and step named in a failure can be run again.
    std::mt19937 rng(20261220);
    const DescriptionVariant variants[] = {DescriptionVariant::kEditor,
                                           DescriptionVariant::kExportImport,
                                           DescriptionVariant::kAddition};
    // Each variant gets 200 rounds. The loops end at the first failure, because once model and
    // file differ all later results would differ too.
    for (int round = 0; round < 600 && !HasFailure(); ++round) {
        const DescriptionVariant variant = variants[round % 3];
        const bool cached = variant == DescriptionVariant::kExportImport;
        SCOPED_TRACE("round " + std::to_string(round));
        const Bytes start = RandomExt(rng);
        WriteFileBytes(dir / "USER.EXT", start);
        WalkingModel model(start);
        DescriptionsFile ext(variant);
        ext.OpenDescriptions(dir.dir());
        ASSERT_TRUE(ext.IsOpen());
        for (int step = 0; step < 60 && !HasFailure(); ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            const std::string text = RandomText(rng);
            const auto owner = static_cast<std::uint16_t>(rng() % 6);
            switch (rng() % 4) {
                case 0:
                    EXPECT_EQ(ext.AddDescription(text, owner), model.Add(text, owner));
                    break;
                case 1: {
                    // Drawn from the model's bytes, since the file on disk may lag behind when the
                    // variant keeps a copy in memory. A damaged offset can change bytes inside
                    // another record and so move the heads after it; the index has to follow that.
                    const std::int32_t at = RandomOffset(rng, model.bytes());
                    EXPECT_EQ(ext.RewriteDescription(at, text, owner),
                              model.Rewrite(at, text, owner));
                    break;
                }
                case 2: {
                    const std::int32_t at = RandomOffset(rng, model.bytes());
                    ext.FreeDescription(at);
                    model.Free(at);
                    break;
                }
                default: {
                    // Reaches 199, more than a record made by Add can hold, so that sometimes only
                    // the large records fit or none does.
                    const int needed = static_cast<int>(rng() % 200);
                    EXPECT_EQ(ext.FindFreeDescription(needed), model.FindFree(needed));
                }
            }
            // Seven times in eight the copy in memory is not flushed, so several changes gather
            // before the file is compared.
            if (cached && rng() % 8 != 0) continue;
            if (cached) ext.FlushDescriptions();
            ASSERT_EQ(File(), model.bytes());
        }
        ext.CloseDescriptions();
        // Closing must write out what the last steps left in memory.
        EXPECT_EQ(File(), model.bytes());
    }
}

// The editor writes straight to the file while another program may add to
// it: a free record the editor's index still holds but another program took
// meanwhile is not written over.
TEST_F(DescriptionsFixture, EditorSeesAFreeRecordAnotherProgramTook) {
    WriteFileBytes(dir / "USER.EXT", Ext({Record(1, 8, 20, "old"), Record(2, 8, 20, "old")}));
    DescriptionsFile editor(DescriptionVariant::kEditor);
    ASSERT_EQ(editor.OpenDescriptions(dir.dir()), 1);
    EXPECT_EQ(editor.FindFreeDescription(10), 2);  // the index is built
    {
        // The inner block ends this object's life before the editor adds, so its record is
        // complete in the file by then.
        DescriptionsFile other(DescriptionVariant::kAddition);
        ASSERT_EQ(other.OpenDescriptions(dir.dir()), 1);
        // 17 bytes are needed and 20 are free, so it takes the record the editor has just found.
        EXPECT_EQ(other.AddDescription("taken by another", 5), 2);
    }
    // The editor's 13 bytes would fit at 2 as well. It must see that this record is now in use and
    // go on to the next, 4 + 20 bytes further.
    EXPECT_EQ(editor.AddDescription("the editor's", 6), 2 + 24);
    EXPECT_EQ(File(),
              Ext({Record(5, 0, 20, "taken by another"), Record(6, 0, 20, "the editor's")}));
}
