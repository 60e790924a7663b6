// Password text, the MD5 digest the board stores for a digest user, and a new
// password by the record's kind. Kept apart from the layout's readers so that
// a program that never sets a password does not need libmd.
#include "userbase/password.h"

#include <md5.h>

#include <cstring>

std::optional<std::string> PasswordText(std::span<const unsigned char> record) {
    return ReadText(record, FieldId::kPassword);
}

std::array<unsigned char, kPasswordDigestBytes> PasswordDigest(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, reinterpret_cast<const std::uint8_t*>(lower.data()), lower.size());
    std::array<unsigned char, kPasswordDigestBytes> digest{};
    MD5Final(digest.data(), &context);
    return digest;
}

void SetPassword(std::span<unsigned char> record, std::string_view text) {
    if (PasswordIsDigest(record)) {
        const auto digest = PasswordDigest(text);
        std::memcpy(record.data() + offsetof(UserRecord, password), digest.data(), digest.size());
        return;
    }
    WriteText(record, FieldId::kPassword, text);
}
