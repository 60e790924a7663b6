// The pack's plan over records built in memory: which records it keeps, the
// new numbers in the order met, and an order naming a record not held.
#include "operations/pack_plan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "userbase/user_record.h"

namespace {

constexpr std::uint16_t kDel = kStatusDeleted;
constexpr std::uint16_t kPerm = kStatusPermanent;
// The value a step carries in place of a new number when its record is dropped.
constexpr int kGone = PackStep::kRemoved;

// Builds zeroed records that differ in status alone. The bytes are copied because a record can
// start at any offset, as record 2 does at 360 when the length is 180. The length must reach past
// the status field, or the copy would run over the end.
std::vector<unsigned char> Records(const std::vector<std::uint16_t>& status, int length) {
    std::vector<unsigned char> bytes(status.size() * static_cast<std::size_t>(length), 0);
    for (std::size_t i = 0; i < status.size(); ++i)
        std::memcpy(bytes.data() + i * static_cast<std::size_t>(length) +
                        offsetof(UserRecord, status_flags),
                    &status[i], sizeof(std::uint16_t));
    return bytes;
}

struct PlanCase {
    const char* what;
    std::vector<std::uint16_t> status;  // by physical number
    std::vector<int> order;
    int length;
    // The expected result: 1 when the order was followed to its end, 0 when an entry stopped it.
    int whole;
    std::vector<int> new_records;  // in the order met
};

TEST(PlanPack, KeepsRecordZeroPermanentAndUndeletedUsersNumberedInTheOrderMet) {
    // New numbers count the kept records as they are visited. In the sorted case the order 0, 3,
    // 2, 1 gives physical 3 the number 1, drops 2 and gives physical 1 the number 2.
    const PlanCase cases[] = {
        {"file order",
         {0, kDel, 0, kDel | kPerm, kDel, 0},
         {0, 1, 2, 3, 4, 5},
         240,
         1,
         {0, kGone, 1, 2, kGone, 3}},
        {"record 0 deleted is kept", {kDel, kDel, 0}, {0, 1, 2}, 240, 1, {0, kGone, 1}},
        {"other status bits do not count",
         {0, 0x0004, 0x8000 | kDel},
         {0, 1, 2},
         240,
         1,
         {0, 1, kGone}},
        {"a sorted order numbers the kept records as met",
         {0, 0, kDel, 0},
         {0, 3, 2, 1},
         240,
         1,
         {0, 1, kGone, 2}},
        {"180-byte records", {0, kDel, 0}, {0, 1, 2}, 180, 1, {0, kGone, 1}},
        {"an entry past the records held stops the plan",
         {0, kDel, 0},
         {0, 1, 3, 2},
         240,
         0,
         {0, kGone}},
        {"a negative entry stops the plan", {0, 0}, {0, -1, 1}, 240, 0, {0}},
        {"an empty file", {}, {}, 240, 1, {}},
    };
    for (const PlanCase& c : cases) {
        const auto bytes = Records(c.status, c.length);
        std::vector<PackStep> plan{{7, 7}};  // whatever the plan held before is dropped
        EXPECT_EQ(PlanPack(bytes, c.length, c.order, plan), c.whole) << c.what;
        std::vector<int> got;
        // A stopped plan keeps the steps made so far: the order 0, 1, 3, 2 over three records ends
        // at the 3 and leaves two steps.
        for (std::size_t i = 0; i < plan.size(); ++i) {
            EXPECT_EQ(plan[i].physical, c.order[i]) << c.what;
            got.push_back(plan[i].new_record);
        }
        EXPECT_EQ(got, c.new_records) << c.what;
    }
}

TEST(PlanPack, RecordsTooShortToHoldTheStatusArePlannedAsNothing) {
    const std::vector<unsigned char> bytes(3 * 20, 0);
    const std::vector<int> order{0, 1, 2};
    std::vector<PackStep> plan;
    // At 20 bytes a record ends before its status, so no record can be judged and the plan stays
    // empty.
    EXPECT_EQ(PlanPack(bytes, 20, order, plan), 0);
    EXPECT_TRUE(plan.empty());
}

}  // namespace
