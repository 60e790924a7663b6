// Version 3 bases for the benchmarks: a version 2 user file image widened to
// 460-byte records through the layout tables (every field the two versions
// share, the level as the default class of its equivalent), and its name index.
#pragma once

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "userbase/access_classes.h"
#include "userbase/name_index.h"
#include "userbase/record_layout.h"

// The records of a version 2 image (records of `length` bytes) as version 3
// records, in the same order.
inline std::vector<unsigned char> V3Image(std::span<const unsigned char> image, int length) {
    const AccessClasses classes;
    const RecordLayout& from = LayoutForLength(length);
    const auto step = static_cast<std::size_t>(length);
    std::vector<unsigned char> out;
    out.reserve(image.size() / step * kRecordLengthV3);
    std::vector<unsigned char> record(kRecordLengthV3);
    for (std::size_t at = 0; at + step <= image.size(); at += step) {
        const std::span<const unsigned char> old = image.subspan(at, step);
        std::fill(record.begin(), record.end(), 0);
        record[kLengthCodeOffset] = kLengthCodeV3;
        for (const LayoutField& f : from.fields) {
            if (f.id == FieldId::kReserved || f.id == FieldId::kLengthCode ||
                f.id == FieldId::kAccessLevel || f.id == FieldId::kExpiryDemoteLevel)
                continue;
            if (f.type == FieldType::kText) {
                if (const auto text = ReadText(old, f.id)) WriteText(record, f.id, *text);
            } else if (const auto value = ReadNumber(old, f.id)) {
                WriteNumber(record, f.id, *value);
            }
        }
        const auto level_of = [&](FieldId id) {
            const int v2 = static_cast<int>(ReadNumber(old, id).value_or(0));
            return classes.LowestWithEquivalent(v2).value_or(v2 < 0 ? 0 : v2 * 10);
        };
        SetUserLevel(record, level_of(FieldId::kAccessLevel), classes);
        WriteNumber(record, FieldId::kExpiryDemoteLevel, level_of(FieldId::kExpiryDemoteLevel));
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

// Writes the board's index of a version 3 image beside `user_file`.
inline int WriteV3Index(const std::string& user_file, std::span<const unsigned char> image) {
    const auto entries = NameIndexEntriesOf(image, kRecordLengthV3);
    return WriteNameIndexFile(NameIndexPath(user_file), entries, user_file);
}

// Turns the version 2 base in `dir` into a version 3 base: USER.BBS and
// LASTUSER.BBS (when there is one) widened to 460-byte records, and the
// board's name index USER.IDX beside them. 1 when done.
inline int ConvertDirectoryToV3(const std::filesystem::path& dir) {
    const auto convert = [](const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<unsigned char> v2{std::istreambuf_iterator<char>(in),
                                            std::istreambuf_iterator<char>()};
        const std::vector<unsigned char> v3 = V3Image(v2, kRecordLengthV2);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(v3.data()),
                  static_cast<std::streamsize>(v3.size()));
        return out ? v3 : std::vector<unsigned char>{};
    };
    const std::vector<unsigned char> users = convert(dir / "USER.BBS");
    if (users.empty()) return 0;
    if (std::filesystem::exists(dir / "LASTUSER.BBS") && convert(dir / "LASTUSER.BBS").empty())
        return 0;
    return WriteV3Index((dir / "USER.BBS").string(), users);
}
