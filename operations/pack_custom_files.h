// The per-user custom files of the user-file directory, named after record
// numbers ("15.BBS" for record 15): found before a pack, then moved to their
// records' new numbers, or deleted with their removed records, afterwards.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The custom files of one pack, by the old record number that the copy read.
struct CustomFileTable {
    static constexpr int kUnset = -2;    // the record was not met by the copy
    static constexpr int kRemoved = -1;  // its record was removed: the file goes too

    std::vector<std::string> names;  // the name found (case and leading zeros kept); empty: none
    std::vector<int> new_number;     // kUnset, kRemoved, or the retained record's new number
    int found = 0;

    bool Has(int record) const {
        return record >= 0 && record < static_cast<int>(names.size()) &&
               !names[static_cast<std::size_t>(record)].empty();
    }
    // Whether any file found has to be moved or deleted.
    bool AnyChange() const;
};

// The record number a directory entry names as a custom file: one to five
// decimal digits, a dot and "BBS" in any case; -1 for any other name.
int CustomFileNumber(std::string_view name);

// The board's name for the custom file of a record: "%d.BBS".
std::string CustomFileName(int record);

// Fills the table for records 0 to count - 1 from the directory (ending in
// '/', or empty for the current one). The user file's own name is never taken
// for a custom file. Where several names give one number, the board's own
// form "%d.BBS" is taken, else the first in name order; the others are left
// alone. 0 when memory for the table cannot be had.
int FindCustomFiles(const std::string& directory, std::string_view user_file_name, int count,
                    CustomFileTable& table);

// Moves every retained record's file to its new number and then deletes the
// files of removed records. No file is overwritten before it has moved: the
// files that move are renamed to temporary names in the same directory first.
// A file whose new name would be the user file's is left where it is.
void RenumberCustomFiles(const std::string& directory, std::string_view user_file_name,
                         const CustomFileTable& table);
