// The index orders on a version 3 base: the Privilege Level order sorts by
// the level at 404 (the word at 140 is left stale on purpose), and the
// Password order puts every digest password after every text password in
// both directions.
#include <cstring>

#include "index_fixture.h"
#include "operations/v3_classes_fixture.h"
#include "userbase/password.h"
#include "userbase/record_layout.h"

namespace indextest {
namespace {

using v3test::V3User;

// These numbers go to ApplyIndexOrder as its order argument; the tests pass the direction
// separately, 0 for normal and 1 for reverse.
constexpr int kPrivilegeOrder = 6, kPasswordOrder = 4;

class IndexV3Test : public IndexTest {
  protected:
    // Joins the raw records back to back, so the first argument is physical record 0, the one both
    // tests expect to stay in front. A failed ASSERT returns from this helper only; the calling
    // test still runs on.
    void OpenV3(const std::vector<std::vector<unsigned char>>& users) {
        std::vector<unsigned char> bytes;
        for (const auto& u : users) bytes.insert(bytes.end(), u.begin(), u.end());
        testsupport::WriteFileBytes(dir / "USER.BBS", bytes);
        RecordFileTable& files = state.files;
        ASSERT_EQ(files.DefineRecordFile(kUserSlot, dir.dir(), "USER.BBS", true), 1);
        ASSERT_EQ(files.OpenRecordFile(kUserSlot, 2, 0), 1);
        ASSERT_EQ(files.ReadHeader(kUserSlot), 1);
        ASSERT_EQ(files.AllocRecordBuffer(kUserSlot, state.current_record), 1);
    }
    // The names at every position, read through the index.
    std::vector<std::string> NamesInOrder() {
        std::vector<std::string> names;
        // The buffer is sized for a version 3 record, unlike the default one in the fixture's
        // method of the same name, which this one hides.
        RecordBuffer buffer(testsupport::kV3RecordLength);
        for (int i = 0; i < File().record_count; ++i) {
            EXPECT_EQ(state.files.ReadRecord(kUserSlot, i, buffer), 1);
            names.emplace_back(FieldText(buffer.user().name));
        }
        return names;
    }
    std::vector<unsigned char> WithPassword(std::string_view name, std::string_view password,
                                            bool digest) {
        auto r = V3User(name, 30, classes);
        // The flag has to be set before SetPassword, which keeps the kind of password the record
        // already has.
        if (digest) r[135] |= kFlags1PasswordDigest;
        SetPassword(r, password);
        return r;
    }
    const AccessClasses classes = v3test::MemberClasses();
};

// Record 0 stays first in both directions. The others sort from high to low, with 65535 as the
// highest level: 65535, 100, 35, 30, 0. Their words at 140 are -2, 0, 8, 10 and 11, so a sort by
// those would give exactly the reversed list.
TEST_F(IndexV3Test, PrivilegeSortsByTheLevelAt404) {
    // The stale words at 140 would give the opposite order.
    OpenV3({V3User("Sysop", 100, classes), V3User("Thirty", 30, classes, 10),
            V3User("Hidden", 65535, classes, -2), V3User("Member", 35, classes, 8),
            V3User("Zero", 0, classes, 11), V3User("Sysop Two", 100, classes, 0)});
    for (int reverse : {0, 1}) {
        ApplyIndexOrder(state, kPrivilegeOrder, reverse);
        const std::vector<std::string> normal{"Sysop",  "Hidden", "Sysop Two",
                                              "Member", "Thirty", "Zero"};
        const std::vector<std::string> reversed{"Sysop",  "Zero",      "Thirty",
                                                "Member", "Sysop Two", "Hidden"};
        EXPECT_EQ(NamesInOrder(), reverse ? reversed : normal) << reverse;
    }
}

TEST_F(IndexV3Test, DigestPasswordsSortAfterEveryTextPassword) {
    OpenV3({WithPassword("Sysop", "secret", false), WithPassword("Dee One", "aaaa", true),
            WithPassword("Tex Beta", "beta", false), WithPassword("Dee Two", "zzzz", true),
            WithPassword("Tex Alpha", "ALPHA", false), WithPassword("Tex Empty", "", false)});
    ApplyIndexOrder(state, kPasswordOrder, 0);
    auto names = NamesInOrder();
    // Only the first four names are compared, which leaves the order of the two digest users among
    // themselves open.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
              (std::vector<std::string>{"Sysop", "Tex Empty", "Tex Alpha", "Tex Beta"}));
    ApplyIndexOrder(state, kPasswordOrder, 1);
    names = NamesInOrder();
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
              (std::vector<std::string>{"Sysop", "Tex Beta", "Tex Alpha", "Tex Empty"}));
    for (int reverse : {0, 1}) {
        ApplyIndexOrder(state, kPasswordOrder, reverse);
        names = NamesInOrder();
        // Positions 4 and 5 must hold the "Dee" users in reverse too; simply turning the normal
        // order round behind record 0 would move them to positions 1 and 2.
        for (std::size_t i = 4; i < names.size(); ++i)
            EXPECT_EQ(names[i].substr(0, 4), "Dee ") << reverse << " at " << i;
    }
}

}  // namespace
}  // namespace indextest
