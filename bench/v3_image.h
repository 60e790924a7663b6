// Version 3 bases for the benchmarks: a version 2 user file image widened to
// 460-byte records through the layout tables (every field the two versions
// share, the level as the default class of its equivalent), and its name index.
#pragma once

#include <cstring>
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
