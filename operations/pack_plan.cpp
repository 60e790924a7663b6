// The pack's plan: the keep rule on each record's status flags and the new
// numbers of the kept records in the order the pack meets them.
#include "operations/pack_plan.h"

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <cstring>
#include <new>

#include "userbase/user_record.h"

int PackKeeps(int physical, std::uint16_t status_flags) {
    // The permanent flag outranks the deleted flag, so a record carrying both stays.
    return physical == 0 || (status_flags & kStatusPermanent) != 0 ||
                   (status_flags & kStatusDeleted) == 0
               ? 1
               : 0;
}

int PlanPack(std::span<const unsigned char> records, int record_length, std::span<const int> order,
             std::vector<PackStep>& plan) {
    plan.clear();
    // The status flags must lie wholly inside a record; this also rules out a zero or negative
    // length before the division below.
    if (record_length < static_cast<int>(offsetof(UserRecord, status_flags) + 2)) return 0;
    const std::size_t length = static_cast<std::size_t>(record_length);
    // Whole records only: a partial record at the end is not counted, and an order entry naming it
    // fails the range check.
    const std::size_t held = records.size() / length;
    try {
        plan.reserve(order.size());
    } catch (const std::bad_alloc&) {
        return 0;
    }
    int kept = 0;
    for (const int physical : order) {
        if (physical < 0 || static_cast<std::size_t>(physical) >= held) return 0;
        std::uint16_t status = 0;
        // Copied bytewise because a record may start at an address not aligned for a 16-bit read.
        std::memcpy(&status,
                    records.data() + static_cast<std::size_t>(physical) * length +
                        offsetof(UserRecord, status_flags),
                    sizeof status);
        // The counter advances only for kept records: order 0, 1, 2 with 1 removed gives new
        // numbers 0, -1, 1.
        plan.push_back({physical, PackKeeps(physical, status) ? kept++ : PackStep::kRemoved});
    }
    return 1;
}

int PlanKeepsAll(std::span<const PackStep> plan, int count) {
    if (static_cast<int>(plan.size()) != count) return 0;
    return std::all_of(plan.begin(), plan.end(),
                       [](const PackStep& s) { return s.new_record == s.physical; })
               ? 1
               : 0;
}

// Does no range checks of its own, so the plan must come from a successful PlanPack over the same
// records and length.
PlanRemovals RemovalsOf(std::span<const unsigned char> records, int record_length,
                        std::span<const PackStep> plan) {
    const auto length = static_cast<std::size_t>(record_length);
    // One bit for each 16-bit value, so no lastread number can fall outside the set.
    std::bitset<1 << 16> kept_numbers;
    std::vector<std::uint16_t> removed;
    for (const PackStep& step : plan) {
        std::uint16_t n = 0;
        std::memcpy(&n,
                    records.data() + static_cast<std::size_t>(step.physical) * length +
                        offsetof(UserRecord, lastread_number),
                    sizeof n);
        if (step.new_record == PackStep::kRemoved)
            removed.push_back(n);
        else
            kept_numbers.set(n);
    }
    PlanRemovals result;
    result.removed = static_cast<int>(removed.size());
    // Waits until the whole plan is read, since a kept user met later may share a removed user's
    // number. Two removed users sharing a number list it twice.
    for (const std::uint16_t n : removed)
        if (!kept_numbers.test(n)) result.cleared.push_back(n);
    return result;
}
