// Text given in SQL for a text column: checked for control characters,
// NFC-normalised with utf8proc, then checked character by character against
// the code page 437 codec. The texts of the refusals are in one block.
#include "query/cp437_input.h"

#include <utf8proc.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "codepage/cp437.h"

namespace {

constexpr std::string_view kNotUtf8 = "not valid UTF-8 text";
constexpr const char* kControl = "a control character (%s) at character %zu is not allowed";
constexpr const char* kNoForm = "'%s' (U+%04X) at character %zu has no code page 437 form";

// The name of a control character as a sysop knows it.
std::string ControlName(utf8proc_int32_t cp) {
    switch (cp) {
        case 0x00:
            return "NUL";
        case 0x09:
            return "TAB";
        case 0x0A:
            return "LF";
        case 0x0D:
            return "CR";
        case 0x1B:
            return "ESC";
        default: {
            char name[16];
            std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(cp));
            return name;
        }
    }
}

bool IsControl(utf8proc_int32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
}

struct FreeUtf8proc {
    void operator()(utf8proc_uint8_t* p) const { std::free(p); }
};

// Calls `each(code point, character number from 1, its bytes)` for every
// character; 0 when the text is not UTF-8 or `each` returns 0.
template <typename Each>
int ForEachCharacter(std::string_view text, Each each) {
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    auto left = static_cast<utf8proc_ssize_t>(text.size());
    std::size_t number = 0;
    while (left > 0) {
        utf8proc_int32_t cp = 0;
        const utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
        if (n <= 0) return 0;
        if (!each(cp, ++number,
                  std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n))))
            return 0;
        p += n;
        left -= n;
    }
    return 1;
}

}  // namespace

int PrepareCp437Text(std::string& text, std::string& reason) {
    reason.clear();
    char message[160];
    // Controls first: NFC reads the text up to a NUL.
    const auto no_control = [&](utf8proc_int32_t cp, std::size_t number, std::string_view) {
        if (!IsControl(cp)) return true;
        std::snprintf(message, sizeof message, kControl, ControlName(cp).c_str(), number);
        reason = message;
        return false;
    };
    if (!ForEachCharacter(text, no_control)) {
        if (reason.empty()) reason = std::string(kNotUtf8);
        return 0;
    }
    const std::unique_ptr<utf8proc_uint8_t, FreeUtf8proc> normal(
        utf8proc_NFC(reinterpret_cast<const utf8proc_uint8_t*>(text.c_str())));
    if (!normal) {
        reason = std::string(kNotUtf8);
        return 0;
    }
    const std::string nfc(reinterpret_cast<const char*>(normal.get()));
    const auto has_form = [&](utf8proc_int32_t cp, std::size_t number, std::string_view bytes) {
        if (cp437::UnicodeToCp437(static_cast<char32_t>(cp)) >= 0) return true;
        std::snprintf(message, sizeof message, kNoForm, std::string(bytes).c_str(),
                      static_cast<unsigned>(cp), number);
        reason = message;
        return false;
    };
    if (!ForEachCharacter(nfc, has_form)) {
        if (reason.empty()) reason = std::string(kNotUtf8);
        return 0;
    }
    text = nfc;
    return 1;
}
