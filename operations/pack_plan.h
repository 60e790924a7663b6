// The pack's plan, with no file written: which records the pack of the user
// file removes and the number each kept record has in the packed file. The
// editor's pack copies by this plan and the query tool's preview lists it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// 1 when the pack keeps a record: record 0 whatever its flags (it is the
// board's first user), a permanent user, and a user not marked deleted.
int PackKeeps(int physical, std::uint16_t status_flags);

// One record met by the pack, in the order it copies them.
struct PackStep {
    static constexpr int kRemoved = -1;
    int physical;    // the record's number in the file before the pack
    int new_record;  // its number in the packed file, kRemoved when removed
};

// Plans the pack of the whole records of `record_length` bytes laid end to
// end in `records`, met in `order` (physical numbers; the identity for a
// file in File Order). Kept records are numbered from 0 in the order met.
// 1 when every entry of the order names a record held in `records`; 0 at
// the first that does not, with the plan of the entries before it (the pack
// cannot copy such a file), and 0 with an empty plan when memory runs out.
int PlanPack(std::span<const unsigned char> records, int record_length, std::span<const int> order,
             std::vector<PackStep>& plan);

// 1 when the plan changes nothing: it covers all `count` records, removes
// none and keeps every one at its number (the packed file would be the file).
int PlanKeepsAll(std::span<const PackStep> plan, int count);

// The records a plan removes and the lastread numbers whose entries the pack
// clears: those of the removed users, in the order met, less any number a
// kept user also holds (a damaged base: that user keeps the positions).
struct PlanRemovals {
    int removed = 0;
    std::vector<std::uint16_t> cleared;
};
PlanRemovals RemovalsOf(std::span<const unsigned char> records, int record_length,
                        std::span<const PackStep> plan);
