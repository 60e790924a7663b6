// The password of a user record by its version: as text, or on a version 3
// record with the digest bit as the MD5 digest of the password in lower case
// (libmd), and the setting of a new one.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "userbase/record_layout.h"

// The password as text, or nullopt when it is a digest (PasswordIsDigest).
std::optional<std::string> PasswordText(std::span<const unsigned char> record);
// The MD5 digest of the lower-cased text (A-Z folded to a-z), as the board
// stores a password.
std::array<unsigned char, kPasswordDigestBytes> PasswordDigest(std::string_view text);
// Sets a new password: for a digest user the digest of the lower-cased text
// (the bit stays set); for anyone else the text, cut to 15 characters, as
// before (flags1 untouched).
void SetPassword(std::span<unsigned char> record, std::string_view text);
