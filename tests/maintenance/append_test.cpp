// Append New Record: the lowest free lastread number, the default record last
// in the index and current, and each refusal leaving everything unchanged.
#include "editor/maintenance/append.h"

#include <signal.h>
#include <sys/resource.h>

#include "pack_fixture.h"

namespace packtest {
namespace {

using testsupport::ReadFileBytes;

// Runs AppendNewRecord on bases of users with chosen lastread numbers and compares its return
// value, the file on disk and the editor state with what is expected. WithNumbers makes the users,
// one for each number in the order given, and OpenBase puts them in USER.BBS and in the state the
// append works on. A case then bends the index and position, and the answer to the question is
// queued before the call, since the call reads it. A loop over cases closes the user slot at the
// end of each pass, so that the next one opens its own base.
std::vector<UserRecord> WithNumbers(const std::vector<int>& numbers) {
    std::vector<UserRecord> users;
    for (std::size_t i = 0; i < numbers.size(); ++i)
        users.push_back(MakeUser("User " + std::to_string(i), numbers[i]));
    return users;
}

class Append : public PackTest {
  public:
    // Copies the first n entries. Tests pass the count after the append to see the new entry, or
    // the old count to see that nothing moved.
    std::vector<std::int16_t> Index(int n) {
        return {User().index.begin(), User().index.begin() + n};
    }
};

TEST_F(Append, TakesTheLowestFreeLastreadNumber) {
    struct Case {
        std::vector<int> held;
        int expected;
    };
    // In {0, 1, 3} the gap at 2 is taken. {0, 1, 2, 3} has no gap, so the next number is 4. In {5,
    // 0, 6} neither the order nor the larger numbers matter: 1 is the lowest one free.
    for (const Case& c : std::vector<Case>{{{0, 1, 3}, 2}, {{0, 1, 2, 3}, 4}, {{5, 0, 6}, 1}}) {
        SCOPED_TRACE(c.expected);
        // The base of the pass before must not be left for this one. When there is no file, remove
        // returns false and does not throw.
        fs::remove(dir / "USER.BBS");
        OpenBase(WithNumbers(c.held));
        Yes();
        ASSERT_EQ(AppendNewRecord(state), 1);
        const auto users = OnDisk();
        ASSERT_EQ(users.size(), c.held.size() + 1);
        EXPECT_EQ(users.back().lastread_number, c.expected);
        EXPECT_EQ(NameOf(users.back()), "Record created by Tarvo");
        state.files.CloseRecordFile(kUserSlot);
    }
}

TEST_F(Append, NewRecordIsLastInTheIndexAndCurrentWhateverTheOrder) {
    OpenBase(WithNumbers({0, 1, 2}));
    // Positions 1 and 2 are swapped, so position and record number differ. The new entry must hold
    // record number 3 and leave the swapped pair alone, giving 0, 2, 1, 3.
    User().index[1] = 2;
    User().index[2] = 1;
    User().index[3] = 1;  // an entry past the end that names another user
    User().order_code = 4;
    state.current_position = 1;
    state.config.record.use_sound = 1;
    Yes();
    ASSERT_EQ(AppendNewRecord(state), 1);
    EXPECT_EQ(Index(4), (std::vector<std::int16_t>{0, 2, 1, 3}));
    EXPECT_EQ(User().record_count, 4);
    EXPECT_EQ(state.current_position, 3);
    EXPECT_EQ(state.main_loop_code, kLoopAppended);
    EXPECT_TRUE(state.records_changed);
    const auto bytes = ReadFileBytes(dir / "USER.BBS");
    // The fourth record starts at three record sizes. The comparison covers one record's length,
    // so the current record in memory must be the very bytes that were written.
    EXPECT_TRUE(std::equal(state.current_record.bytes().begin(),
                           state.current_record.bytes().begin() + kUserRecordSize,
                           bytes.begin() + 3 * kUserRecordSize));
    ASSERT_FALSE(term.Tones().empty());
    EXPECT_EQ(term.Tones().back().frequency, 536);
}

// Each refusal: the file, the count, the index, the position and the
// current record as they were.
TEST_F(Append, RefusalsChangeNothing) {
    struct Case {
        const char* what;
        int records;
        std::function<void(Append&)> arrange;
        console::Key answer;
        std::string_view message;  // empty: none
    };
    const std::vector<Case> cases = {
        {"declined", 3, [](Append&) {}, console::KeyForChar('N'), ""},
        {"full", kMaxUserRecords, [](Append&) {}, console::KeyForChar('Y'), kUserFileFullText},
        {"grown", 3,
         [](Append& t) {
             // The file gets a fourth record after the base was opened with three, so the count in
             // memory no longer agrees with the file.
             testsupport::WriteFileBytes(t.dir / "USER.BBS", Bytes(WithNumbers({0, 1, 2, 3})));
         },
         console::KeyForChar('Y'), kUserFileGrewText},
        {"not written", 3,
         [](Append&) {
             // Without this, a write past the size limit would end the test process by signal.
             // When the signal is ignored the write fails with an error instead, which is what the
             // append has to handle.
             signal(SIGXFSZ, SIG_IGN);
             rlimit limit{};
             getrlimit(RLIMIT_FSIZE, &limit);
             // The limit is the exact size of the three records, so the fourth has no room for
             // even one byte. Only the soft limit is lowered, so it can be raised again below.
             limit.rlim_cur = 3 * kUserRecordSize;
             setrlimit(RLIMIT_FSIZE, &limit);
         },
         console::KeyForChar('Y'), kAppendFailedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> numbers(static_cast<std::size_t>(c.records));
        // The numbers 0 to records - 1 are all held, so the lowest free one is equal to the count.
        // The last check of the loop relies on this.
        for (int i = 0; i < c.records; ++i) numbers[static_cast<std::size_t>(i)] = i;
        OpenBase(WithNumbers(numbers));
        User().index[1] = 2;
        User().index[2] = 1;
        User().order_code = 4;
        state.current_position = 2;
        state.files.ReadRecord(kUserSlot, 2, state.current_record);
        const RecordBuffer current = state.current_record;
        c.arrange(*this);
        // Taken after arrange, because the "grown" case changes the file itself: there, unchanged
        // means still four records.
        const auto before = ReadFileBytes(dir / "USER.BBS");
        const std::vector<std::int16_t> index = Index(c.records);
        std::string seen;
        term.PushKey(c.answer);
        // Queued behind the answer, so the screen is captured after the question has been
        // answered, while the message stands.
        term.PushCheck([&] { seen = term.Dump(); });
        state.main_loop_code = kLoopNothing;
        state.records_changed = false;
        EXPECT_EQ(AppendNewRecord(state), 0);
        // Raising the soft limit to the hard one needs no privilege. It is done for every case and
        // keeps the limit from reaching later writes of this process.
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_FSIZE, &limit);
        EXPECT_EQ(ReadFileBytes(dir / "USER.BBS"), before);
        EXPECT_EQ(User().record_count, c.records);
        EXPECT_EQ(Index(c.records), index);
        EXPECT_EQ(state.current_position, 2);
        EXPECT_TRUE(std::equal(current.bytes().begin(), current.bytes().end(),
                               state.current_record.bytes().begin()));
        EXPECT_EQ(state.main_loop_code, kLoopNothing);
        if (!c.message.empty()) {
            EXPECT_NE(seen.find(c.message.substr(0, 30)), std::string::npos) << seen;
        }
        // A number taken for a record that was never written is free again.
        if (User().lastreadMapValid) {
            EXPECT_FALSE(User().LastreadMarked(c.records));
        }
        state.files.CloseRecordFile(kUserSlot);
        term.PushCheck([] {});
    }
}

}  // namespace
}  // namespace packtest
