// Finding, moving and deleting the custom files of a pack.
#include "operations/pack_custom_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

#include "userbase/shared_file.h"

namespace {

constexpr int kMaxDigits = 5;
constexpr std::string_view kExtension = "BBS";
// Temporary names of files on the move: "RN" and the old number, then a
// suffix letter until a free name is found.
constexpr char kMoveNameFormat[] = "RN%05d.$%c$";

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (std::toupper(x) != std::toupper(y)) return false;
    }
    return true;
}

// Renames without replacing anything at the new name; 1 when done.
int MoveNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 1;
    if (errno != EINVAL && errno != ENOSYS) return 0;
    // A file system without the no-replace rename: look first.
    if (::access(to.c_str(), F_OK) == 0) return 0;
    return std::rename(from.c_str(), to.c_str()) == 0 ? 1 : 0;
}

}  // namespace

bool CustomFileTable::AnyChange() const {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].empty()) continue;
        const int n = new_number[i];
        if (n == kRemoved || (n >= 0 && n != static_cast<int>(i))) return true;
    }
    return false;
}

int CustomFileNumber(std::string_view name) {
    const std::size_t dot = name.find('.');
    if (dot == 0 || dot == std::string_view::npos || dot > kMaxDigits) return -1;
    if (!SameIgnoringCase(name.substr(dot + 1), kExtension)) return -1;
    int number = 0;
    for (std::size_t i = 0; i < dot; ++i) {
        if (name[i] < '0' || name[i] > '9') return -1;
        number = number * 10 + (name[i] - '0');
    }
    return number;
}

std::string CustomFileName(int record) {
    return std::to_string(record) + ".BBS";
}

int FindCustomFiles(const std::string& directory, std::string_view user_file_name, int count,
                    CustomFileTable& table) {
    try {
        table.names.assign(static_cast<std::size_t>(count), std::string());
        table.new_number.assign(static_cast<std::size_t>(count), CustomFileTable::kUnset);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    table.found = 0;
    FileSearch search;
    FindEntry entry;
    for (int more = search.FindFirst(directory + "*.BBS", 0, entry); more == 0;
         more = search.FindNext(entry)) {
        if (SameIgnoringCase(entry.name, user_file_name)) continue;
        const int number = CustomFileNumber(entry.name);
        if (number < 0 || number >= count) continue;
        std::string& held = table.names[static_cast<std::size_t>(number)];
        if (held.empty()) {
            held = entry.name;
            ++table.found;
        } else if (held != CustomFileName(number) &&
                   (entry.name == CustomFileName(number) || entry.name < held)) {
            held = entry.name;
        }
    }
    return 1;
}

void RenumberCustomFiles(const std::string& directory, std::string_view user_file_name,
                         const CustomFileTable& table) {
    struct Move {
        std::size_t record;
        std::string parked;  // the temporary name
    };
    std::vector<Move> moves;
    // Every file that moves is parked first, so that none is overwritten
    // while its own record's file still waits to leave that name.
    for (std::size_t i = 0; i < table.names.size(); ++i) {
        const int n = table.new_number[i];
        if (table.names[i].empty() || n < 0 || n == static_cast<int>(i)) continue;
        if (SameIgnoringCase(CustomFileName(n), user_file_name)) continue;
        for (char suffix = 'A'; suffix <= 'Z'; ++suffix) {
            char parked[32];
            std::snprintf(parked, sizeof parked, kMoveNameFormat, static_cast<int>(i), suffix);
            if (MoveNoReplace(directory + table.names[i], directory + parked)) {
                moves.push_back({i, parked});
                break;
            }
        }
    }
    for (std::size_t i = 0; i < table.names.size(); ++i)
        if (!table.names[i].empty() && table.new_number[i] == CustomFileTable::kRemoved)
            std::remove((directory + table.names[i]).c_str());
    for (const Move& move : moves) {
        const std::string target = CustomFileName(table.new_number[move.record]);
        if (MoveNoReplace(directory + move.parked, directory + target)) continue;
        // Something unforeseen holds the new name: the file keeps its own.
        MoveNoReplace(directory + move.parked, directory + table.names[move.record]);
    }
}
