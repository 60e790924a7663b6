// USER.EXT chains as the editor meets them: any bytes after (or instead of)
// the signature, and a user whose offset and lastread number may point
// anywhere. The user's text is read, stored by the storing rule (rewritten
// in place, moved, or added), read back, and stored blank (freed).
// Input: lastread number (2 bytes), offset (4), text length (1), text
// letter (1), then USER.EXT.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "userbase/descriptions.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Split in = SplitInput(data, size, 8);
    const auto& dir = FreshWorkDir();
    WriteBytes(dir / "USER.EXT", in.rest);

    UserRecord user{};
    user.lastread_number = Word(&in.head[0]);
    user.description_offset = Long(&in.head[2]);
    const std::size_t length = in.head[6] % 200;
    const char letter = static_cast<char>('A' + in.head[7] % 26);
    std::string text(length, letter);
    if (length > 2) text[length / 2] = ' ';

    DescriptionsFile ext(DescriptionVariant::kEditor);
    // A wrong signature fails only the operation that opens the file; the
    // ones after it use the open stream, so it is opened first.
    ext.OpenDescriptions(WorkDirText());
    std::string old_text;
    const bool own = ext.IsOwnDescription(user.description_offset, user.lastread_number);
    const bool readable =
        ext.ReadDescription(user.description_offset, user.lastread_number, old_text);
    // A record cut short by the end of the file is the user's but does not read.
    Check(own || !readable, "only the user's own description reads");
    Check(old_text.size() <= kMaxDescriptionLength, "a description read is at most 165 characters");

    const Bytes before = ReadBytes(dir / "USER.EXT");
    if (ext.StoreDescription(user, text) && !IsBlankText(text)) {
        std::string back;
        Check(ext.ReadDescription(user.description_offset, user.lastread_number, back),
              "a stored description reads back");
        Check(back == text.substr(0, kMaxDescriptionLength), "it reads back as it was stored");
        // A record the user did not own is never written: the text went to
        // a free record or to the end of the file.
        if (!own && user.description_offset < static_cast<std::int32_t>(before.size())) {
            Check(before.size() >= static_cast<std::size_t>(user.description_offset) + 4 &&
                      (Word(&before[static_cast<std::size_t>(user.description_offset) + 2]) >>
                       12) == kDescriptionFree,
                  "a text that was not the user's own goes into a free record");
        }
        Check(ext.StoreDescription(user, "") && user.description_offset == 0,
              "a blank text frees the user's description");
    }
    ext.CloseDescriptions();
    return 0;
}
