// Version 3 fixtures for the tests of the per-level settings: the board's
// twelve default classes plus "Member" (level 35, no OldPriv) as an ACCESS.CTL,
// and 460-byte users built by hand with a level set as the board sets it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "support/board_lookup.h"
#include "userbase/access_classes.h"
#include "userbase/user_record.h"

namespace v3test {

// The default classes with their OldPriv lines, and Member between Normal and
// Worthy without one: by its place (4 of 13) its equivalent is Normal.
inline std::string MemberAccessCtl() {
    constexpr int kNoOldPriv = 99;  // no OldPriv line
    struct Block {
        const char* name;
        int level;
        char key;
        int old_priv;
    };
    static constexpr Block kBlocks[] = {
        {"Transient", 0, 'T', -2},  {"Demoted", 10, 'D', 0},         {"Limited", 20, 'L', 1},
        {"Normal", 30, 'N', 2},     {"Member", 35, 'M', kNoOldPriv}, {"Worthy", 40, 'W', 3},
        {"Privil", 50, 'P', 4},     {"Favored", 60, 'F', 5},         {"Extra", 70, 'E', 6},
        {"Clerk", 80, 'C', 7},      {"AsstSysop", 90, 'A', 8},       {"Sysop", 100, 'S', 10},
        {"Hidden", 65535, 'H', 11},
    };
    std::string text = "% the board's classes and one of our own\r\n";
    for (const Block& b : kBlocks) {
        text += "Access " + std::string(b.name) + "\r\n        Level " + std::to_string(b.level) +
                "\r\n        Desc " + b.name + "\r\n        Key " + std::string(1, b.key) + "\r\n";
        if (b.old_priv != kNoOldPriv)
            text += "        OldPriv " + std::to_string(b.old_priv) + "\r\n";
        text += "End Access\r\n";
    }
    return text;
}

inline AccessClasses MemberClasses() {
    AccessClasses classes;
    std::string error;
    EXPECT_EQ(classes.Parse(MemberAccessCtl(), error), 1) << error;
    return classes;
}

// A version 3 user of this level (404, and its equivalent at 140), with
// `stale` at 140 instead when given (what a board may leave there).
inline std::vector<unsigned char> V3User(std::string_view name, int level,
                                         const AccessClasses& classes, int stale = -100) {
    std::vector<unsigned char> r = testsupport::V3Record(name);
    r[264] = 0;  // no stray byte in the message area
    EXPECT_EQ(SetUserLevel(r, level, classes), 1);
    if (stale != -100) {
        const auto word = static_cast<std::uint16_t>(stale);
        std::memcpy(r.data() + 140, &word, sizeof word);
    }
    return r;
}

// The fields every version keeps at the same place, through the 240-byte view.
inline UserRecord& View(std::vector<unsigned char>& record) {
    return *reinterpret_cast<UserRecord*>(record.data());
}

inline std::uint16_t Word(const std::vector<unsigned char>& bytes, std::size_t offset) {
    std::uint16_t w;
    std::memcpy(&w, bytes.data() + offset, sizeof w);
    return w;
}

}  // namespace v3test
