// The journal of applied changes: field diffs, the file written and read back
// (permissions, a damaged last line, records joined), the list of runs, and
// the undo plan over a table of cases.
#include "operations/journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "support/temp_dir.h"
#include "userbase/user_record.h"

namespace {

using testsupport::TempDir;

// Bytes past the record stay zero and a shorter length cuts its tail off, so one user can stand
// for a 460-byte or a 180-byte record. The min keeps memcpy inside both the record and the buffer.
std::vector<unsigned char> Bytes(const UserRecord& u, std::size_t length = sizeof(UserRecord)) {
    std::vector<unsigned char> out(length, 0);
    std::memcpy(out.data(), &u, std::min(length, sizeof u));
    return out;
}

UserRecord User(const char* name, std::uint16_t lastread, std::uint16_t credit) {
    UserRecord u{};
    std::strncpy(u.name, name, sizeof u.name - 1);
    u.lastread_number = lastread;
    u.credit = credit;
    u.access_level = 4;
    return u;
}

// The two bytes as they lie in memory, which is how a journaled field holds a 16-bit value: on a
// little-endian machine 10 is 0A 00 and 300 is 2C 01.
std::string Raw16(std::uint16_t v) {
    return std::string(reinterpret_cast<const char*>(&v), 2);
}

TEST(JournalDiff, NamesTheChangedFieldsWithTheirBytes) {
    UserRecord a = User("Ann Smith", 7, 10);
    UserRecord b = a;
    b.credit = 300;
    b.keys = 0x10;
    const auto diff = DiffRecordFields(Bytes(a), Bytes(b));
    ASSERT_EQ(diff.size(), 2u);
    EXPECT_EQ(diff[0].field, "credit");
    EXPECT_EQ(*diff[0].before, Raw16(10));
    EXPECT_EQ(*diff[0].after, Raw16(300));
    EXPECT_EQ(diff[1].field, "keys");

    // A 460-byte record: the bytes past the layout are one more field; a
    // 180-byte record has only the fields it holds.
    auto long_a = Bytes(a, 460), long_b = Bytes(a, 460);
    // Byte 300 lies past the 240 bytes of UserRecord. One changed byte there reports the whole
    // tail, 460 - 240 = 220 bytes.
    long_b[300] = 1;
    const auto extra = DiffRecordFields(long_a, long_b);
    ASSERT_EQ(extra.size(), 1u);
    EXPECT_EQ(extra[0].field, "extra");
    EXPECT_EQ(extra[0].after->size(), 220u);
    EXPECT_TRUE(DiffRecordFields(Bytes(a, 180), Bytes(b, 180)).size() == 1u);  // credit, not keys
}

class JournalFile : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::WriteFileBytes(dir / "USER.BBS", Bytes(User("Ann", 1, 0)));
    }
    // Builds the same user twice with a different credit, so the diff holds exactly one field as
    // long as from and to differ. The name is Ann whatever the record number; a test that needs
    // another sets it afterwards.
    JournalRecord Changed(int record, std::uint16_t lastread, std::uint16_t from,
                          std::uint16_t to) {
        UserRecord a = User("Ann", lastread, from), b = a;
        b.credit = to;
        return {record, "Ann", lastread, DiffRecordFields(Bytes(a), Bytes(b))};
    }
    TempDir dir;
};

TEST_F(JournalFile, IsWrittenWithTheUserFilesAccessAndReadBack) {
    ::chmod((dir / "USER.BBS").c_str(), 0640);
    JournalWriter w;
    ASSERT_EQ(
        w.Open(dir.dir(), (dir / "USER.BBS").string(), "UPDATE users SET credit = 5", "tarvoq"), 1);
    JournalRecord withdesc = Changed(2, 12, 1, 2);
    // The description's text is not part of the user record, so DiffRecordFields cannot yield it
    // and it is added by hand; nullopt says there was none before. Bytes 82 and FF here are not
    // valid UTF-8, which shows whether raw bytes survive the file.
    withdesc.fields.push_back({"description", std::nullopt, std::string("caf\x82 \xff", 6)});
    const std::vector<JournalRecord> first{Changed(1, 11, 0, 5), withdesc, {3, "Bo", 13, {}, true}};
    ASSERT_EQ(w.Append(first), 1);
    // A later block naming a record again is joined with the first line.
    ASSERT_EQ(w.Append(std::vector<JournalRecord>{Changed(1, 11, 5, 9)}), 1);

    struct stat st {};
    ASSERT_EQ(::stat((dir / "TARVO.JNL").c_str(), &st), 0);
    // The directory's access follows from the user file's 0640, with the search bit added where
    // reading is allowed: owner 6 becomes 7, group 4 becomes 5, others stay 0.
    EXPECT_EQ(st.st_mode & 0777, 0750u);
    ASSERT_EQ(::stat(w.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(JournalPathOf(dir.dir(), w.header().id), w.path());
    EXPECT_EQ(JournalPathOf(dir.dir(), "../USER"), "");

    JournalRun run;
    // The writer is still open and Finish has not been called, so what Append wrote must already
    // be visible to a reader.
    ASSERT_EQ(ReadJournal(w.path(), run), 1);
    EXPECT_EQ(run.header.id, w.header().id);
    EXPECT_EQ(run.header.statement, "UPDATE users SET credit = 5");
    EXPECT_EQ(run.header.program, "tarvoq");
    ASSERT_EQ(run.records.size(), 3u);
    EXPECT_TRUE(run.records[2].inserted);
    EXPECT_FALSE(run.records[0].inserted);
    EXPECT_EQ(run.records[0].record, 1);
    EXPECT_EQ(run.records[0].lastread_number, 11);
    ASSERT_EQ(run.records[0].fields.size(), 1u);
    // Record 1 was journaled as 0 to 5 and then as 5 to 9. Joining keeps the first before and the
    // last after, giving 0 to 9, which is what an undo of the whole run needs.
    EXPECT_EQ(*run.records[0].fields[0].before, Raw16(0));
    EXPECT_EQ(*run.records[0].fields[0].after, Raw16(9));
    ASSERT_EQ(run.records[1].fields.size(), 2u);
    EXPECT_FALSE(run.records[1].fields[1].before.has_value());
    EXPECT_EQ(*run.records[1].fields[1].after, std::string("caf\x82 \xff", 6));
}

// The lines as the file holds them: names escaped as JSON, a line that
// replaces the record's earlier one, and the end line with the run's state.
TEST_F(JournalFile, RecordLinesEscapeNamesAndTheEndLineGivesTheState) {
    JournalWriter w;
    ASSERT_EQ(w.Open(dir.dir(), (dir / "USER.BBS").string(), "x", "tarvop"), 1);
    JournalRecord odd = Changed(1, 11, 0, 5);
    odd.name = "A\"b\\c\x01 Zo\xc3\xab \xff";
    JournalRecord again = Changed(2, 12, 3, 4);
    // A replacing line discards the record's earlier one instead of joining it. Record 2 was first
    // journaled as 0 to 9; joined with 3 to 4 it would read 0 to 4, but replaced it reads 3 to 4.
    again.replaces = true;
    ASSERT_EQ(w.Append(std::vector<JournalRecord>{odd, Changed(2, 12, 0, 9)}), 1);
    ASSERT_EQ(w.Append(std::vector<JournalRecord>{again}), 1);
    JournalRun run;
    ASSERT_EQ(ReadJournal(w.path(), run), 1);
    EXPECT_FALSE(run.end.has_value());
    EXPECT_EQ(JournalStateText(run.end), "not written");
    ASSERT_EQ(w.Finish({false, 1, 2}), 1);

    std::ifstream in(w.path());
    std::string line;
    std::getline(in, line);  // the header
    std::getline(in, line);
    EXPECT_EQ(line,
              "{\"record\":1,\"name\":\"A\\\"b\\\\c\\u0001 Zo\xc3\xab \xef\xbf\xbd\","
              "\"lastread_number\":11,\"fields\":[{\"field\":\"credit\",\"before\":\"0000\","
              "\"after\":\"0500\"}]}");
    // This reads record 2's first line and steps over it: the replaced line stays in the file, and
    // the replacing one follows it.
    std::getline(in, line);
    std::getline(in, line);
    EXPECT_NE(line.find(",\"replaces\":true}"), std::string::npos) << line;
    std::getline(in, line);
    EXPECT_EQ(line, "{\"complete\":false,\"written\":1,\"of\":2}");

    ASSERT_EQ(ReadJournal(w.path(), run), 1);
    ASSERT_EQ(run.records.size(), 2u);
    EXPECT_EQ(run.records[0].name, "A\"b\\c\x01 Zo\xc3\xab \xef\xbf\xbd");
    // The line journaled at the write stands for the record: its before.
    EXPECT_EQ(*run.records[1].fields.at(0).before, Raw16(3));
    EXPECT_EQ(*run.records[1].fields.at(0).after, Raw16(4));
    EXPECT_EQ(JournalStateText(run.end), "cut short at 1 of 2");
    EXPECT_EQ(JournalStateText(JournalEnd{true, 2, 2}), "done");
    const auto runs = ListJournal(dir.dir());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].end->written, 1);
}

TEST_F(JournalFile, ALineCutShortByACrashEndsTheRun) {
    JournalWriter w;
    ASSERT_EQ(w.Open(dir.dir(), (dir / "USER.BBS").string(), "x", "tarvoq"), 1);
    ASSERT_EQ(w.Append(std::vector<JournalRecord>{Changed(1, 11, 0, 5)}), 1);
    { std::ofstream(w.path(), std::ios::app) << "{\"record\":2,\"name\":\"Bo"; }
    JournalRun run;
    // The half line for record 2 is dropped and the read still succeeds with record 1, so a run
    // that stopped in the middle of a write keeps its complete lines.
    ASSERT_EQ(ReadJournal(w.path(), run), 1);
    EXPECT_EQ(run.records.size(), 1u);
    // A file without its header is no journal.
    testsupport::WriteFileText(dir / "TARVO.JNL" / "bad.jsonl", "{\"record\":1}\n");
    EXPECT_EQ(ReadJournal((dir / "TARVO.JNL" / "bad.jsonl").string(), run), 0);
}

TEST_F(JournalFile, ListsTheRunsOldestFirst) {
    // Runs of the same second sort in the order they were made.
    {
        JournalWriter first, second;
        ASSERT_EQ(first.Open(dir.dir(), (dir / "USER.BBS").string(), "a", "tarvoq"), 1);
        ASSERT_EQ(second.Open(dir.dir(), (dir / "USER.BBS").string(), "b", "tarvoq"), 1);
        EXPECT_LT(first.header().id, second.header().id);
        const auto made = ListJournal(dir.dir());
        ASSERT_EQ(made.size(), 2u);
        EXPECT_EQ(made[0].statement, "a");
        std::filesystem::remove_all(dir / "TARVO.JNL");
    }
    std::filesystem::create_directory(dir / "TARVO.JNL");
    // The newer run is written first and has the lower suffix (00aa against ffff), so neither the
    // order of creation nor the suffix can give the expected order; the date at the front of the
    // id must.
    testsupport::WriteFileText(
        dir / "TARVO.JNL" / "20261220-100000-00aa.jsonl",
        "{\"id\":\"20261220-100000-00aa\",\"time\":\"t2\",\"statement\":\"b\"}\n"
        "{\"record\":1,\"fields\":[]}\n{\"record\":2,\"fields\":[]}\n");
    testsupport::WriteFileText(
        dir / "TARVO.JNL" / "20251220-100000-ffff.jsonl",
        "{\"id\":\"20251220-100000-ffff\",\"time\":\"t1\",\"statement\":\"a\"}\n");
    testsupport::WriteFileText(dir / "TARVO.JNL" / "notes.txt", "not a run\n");
    const auto runs = ListJournal(dir.dir());
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].id, "20251220-100000-ffff");
    EXPECT_EQ(runs[0].users, 0);
    EXPECT_EQ(runs[1].statement, "b");
    EXPECT_EQ(runs[1].users, 2);
    EXPECT_TRUE(ListJournal((dir / "nowhere/").string()).empty());
}

TEST(PlanUndo, PutsBackWhatTheRunWroteAndKeepsWhatChangedSince) {
    const UserRecord before = [] {
        UserRecord u = User("Ann", 7, 10);
        u.calls = 3;
        u.keys = 1;
        return u;
    }();
    UserRecord after = before;
    after.credit = 50;
    after.keys = 3;
    after.status_flags = 1;
    // The diff yields status_flags, credit and keys in record order, and the description is added
    // last. The restored lists in the cases below follow this same order.
    JournalRecord j{4, "Ann", 7, DiffRecordFields(Bytes(before), Bytes(after))};
    j.fields.push_back({"description", std::string("old"), std::nullopt});

    struct Case {
        const char* what;
        void (*change_now)(UserRecord&);  // what happened to the record since the run
        std::optional<std::string> description_now;
        UndoState state;
        std::vector<std::string> restored, kept;
        void (*expect)(UserRecord&);  // the written record, from `before`
    };
    const std::vector<Case> cases = {
        {"nothing changed since",
         [](UserRecord&) {},
         std::nullopt,
         UndoState::kPlanned,
         {"status_flags", "credit", "keys", "description"},
         {},
         [](UserRecord&) {}},
        {"board raised the credit and made a call",
         [](UserRecord& u) {
             // The run left 50 here, so 80 is a later change and undo must keep it. The run did
             // not touch calls, so it appears in neither list, yet its new value has to survive in
             // the written bytes.
             u.credit = 80;
             u.calls = 4;
         },
         std::nullopt,
         UndoState::kPlanned,
         {"status_flags", "keys", "description"},
         {"credit"},
         [](UserRecord& u) {
             u.credit = 80;
             u.calls = 4;
         }},
        {"credit already back, description rewritten",
         [](UserRecord& u) { u.credit = 10; },
         std::string("new"),
         UndoState::kPlanned,
         {"status_flags", "keys"},
         {"description"},
         [](UserRecord&) {}},
        {"record now holds another user",
         [](UserRecord& u) { u.lastread_number = 8; },
         std::nullopt,
         UndoState::kOtherUser,
         {},
         {},
         nullptr},
        {"a new user was given the freed lastread number",
         [](UserRecord& u) { std::strcpy(u.name, "Bo"); },
         std::nullopt,
         UndoState::kOtherUser,
         {},
         {},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UserRecord now = after;
        c.change_now(now);
        const UndoPlan plan = PlanUndo(j, Bytes(now), c.description_now);
        EXPECT_EQ(plan.state, c.state);
        // This must come before the call of expect, which is null in the cases for another user.
        if (c.state != UndoState::kPlanned) continue;
        // A field whose value is already the one from before the run is in neither list: with
        // credit back at 10 there is nothing to restore and nothing to keep.
        EXPECT_EQ(plan.restored, c.restored);
        EXPECT_EQ(plan.kept, c.kept);
        UserRecord want = before;
        c.expect(want);
        EXPECT_EQ(plan.bytes, Bytes(want));
        // The run left the user without a description, so the old text goes back only if there is
        // still none now.
        EXPECT_EQ(plan.description_restored, c.description_now == std::nullopt);
        if (plan.description_restored) {
            EXPECT_EQ(plan.description, std::string("old"));
        }
    }

    // A user the run appended is marked deleted, once.
    const JournalRecord added{9, "Ann", 7, {}, true};
    const UndoPlan mark = PlanUndo(added, Bytes(before), std::nullopt);
    UserRecord marked = before;
    marked.status_flags |= kStatusDeleted;
    EXPECT_EQ(mark.bytes, Bytes(marked));
    // The deleted mark is already set, so a second undo of the same added user has nothing left to
    // restore.
    EXPECT_EQ(PlanUndo(added, Bytes(marked), std::nullopt).restored.size(), 0u);

    // A journaled field past the end of a shorter record is refused.
    JournalRecord keys_only{4, "Ann", 7, {}};
    // Only keys is taken over, because it lies past byte 180 while credit lies before it; the
    // refusal below therefore comes from this one field.
    for (const JournalField& f : j.fields)
        if (f.field == "keys") keys_only.fields.push_back(f);
    EXPECT_EQ(PlanUndo(keys_only, Bytes(after, 180), std::nullopt).state, UndoState::kTooShort);
}

}  // namespace
