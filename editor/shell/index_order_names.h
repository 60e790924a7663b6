// The names of the twelve index orders as the menus and screens show them,
// with the hot character of each in the Index menu. Order n is held by a
// user file whose order_code is n + 1 (0: no index).
#pragma once

#include <array>
#include <string_view>

struct IndexOrderName {
    std::string_view text;
    char hot;
};

inline constexpr std::array<IndexOrderName, 12> kIndexOrderNames{{
    {"File Order ", 'F'},
    {"2nd Name   ", '2'},
    {"1st Name   ", '1'},
    {"Location   ", 'L'},
    {"PassWord   ", 'W'},
    {"Date Lcall ", 'D'},
    {"Privilege  ", 'P'},
    {"Call Count ", 'C'},
    {"Kb DnLoads ", 'K'},
    {"Kb UpLoads ", 'U'},
    {"Telephone  ", 'T'},
    {"LR Pointer ", 'R'},
}};

// The name shown for a user file's order_code ("None" without an index).
constexpr std::string_view IndexOrderNameForCode(int order_code) {
    if (order_code < 1 || order_code > static_cast<int>(kIndexOrderNames.size()))
        return "None       ";
    return kIndexOrderNames[static_cast<std::size_t>(order_code - 1)].text;
}
