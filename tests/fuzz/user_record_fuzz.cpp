// One user record of any version, as arbitrary bytes: every field of its
// layout is read and written back through the readers by field id, which
// must round-trip and stay inside the field; the level setter, the password
// readers and the merge by the record's layout run on it too.
// Input: the record's bytes (any length; the length byte at 161 picks the layout).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "userbase/access_classes.h"
#include "userbase/password.h"
#include "userbase/record_layout.h"
#include "userbase/user_fields.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes record(data, data + size);
    const RecordLayout& layout = LayoutOfRecord(record);
    for (int i = 0; i < static_cast<int>(FieldId::kReserved); ++i) {
        const auto id = static_cast<FieldId>(i);
        const LayoutField* field = FindField(layout, id);
        const bool inside = field != nullptr && field->offset + field->width <= record.size();
        Check(FieldBytes(record, id).has_value() == inside,
              "a field reads where the record holds it");
        Bytes copy = record;
        if (const auto number = ReadNumber(record, id)) {
            Check(WriteNumber(copy, id, *number) == FieldWrite::kWritten, "a number read writes");
            Check(copy == record, "a number written as read changes nothing");
        }
        if (const auto text = ReadText(record, id)) {
            Check(text->size() < field->width || field->width == text->size(),
                  "a text is no longer than its field");
            Check(WriteText(copy, id, *text) == FieldWrite::kWritten, "a text read writes");
            Check(ReadText(copy, id) == std::string(text->substr(0, field->width - 1)),
                  "a text written reads back");
            for (std::size_t at = 0; at < copy.size(); ++at)
                if (at < field->offset || at >= field->offset + field->width)
                    Check(copy[at] == record[at], "a text write stays inside its field");
        }
    }

    Check(!PasswordIsDigest(record) || !PasswordText(record), "a digest is not text");
    const AccessClasses classes;
    Bytes leveled = record;
    const int level = UserLevel(record);
    if (FindField(layout, FieldId::kAccessLevel) != nullptr &&
        FindField(layout, FieldId::kAccessLevel)->offset + 2 <= record.size()) {
        Check(SetUserLevel(leveled, level, classes) == 1, "the level read sets");
        Check(UserLevel(leveled) == level, "the level set reads back");
        if (layout.version == 3)
            Check(ReadNumber(leveled, FieldId::kLevelEquivalent) == classes.Equivalent(level),
                  "a version 3 level carries its equivalent");
        Check(RecordSettingRow(leveled, classes) >= 0 &&
                  RecordSettingRow(leveled, classes) < kAccessLevelCount,
              "every record has a settings row");
    }
    Bytes with_password = record;
    SetPassword(with_password, "Fuzz Password");
    Check(PasswordIsDigest(with_password) == PasswordIsDigest(record),
          "a new password keeps its kind");

    // An edit that changed nothing takes the disk's record whole.
    Bytes disk(record.rbegin(), record.rend());
    Bytes out(record.size());
    MergeEditedRecord(record, record, disk, out);
    Check(out == disk, "an unchanged edit merges to the record on disk");
    return 0;
}
