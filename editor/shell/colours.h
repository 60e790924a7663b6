// The editor's colour roles: fixed attributes, not part of the configuration.
// (With -M or a terminal without colours the console maps each one to
// monochrome as it is drawn.)
#pragma once

#include <cstdint>

namespace colours {

inline constexpr int kBorderType = 0;  // border of every window unless a screen says otherwise
inline constexpr std::uint8_t kTitle = 0x1F;
inline constexpr std::uint8_t kLabel = 0x1B;
inline constexpr std::uint8_t kTitleHint = 0x1E;
inline constexpr std::uint8_t kField = 0x07;
inline constexpr std::uint8_t kEditing = 0x0B;
inline constexpr std::uint8_t kDebug = 0x17;
inline constexpr std::uint8_t kMenuBorder = 0x71;
inline constexpr std::uint8_t kMenu = 0x71;
inline constexpr std::uint8_t kMenuHot = 0x79;
inline constexpr std::uint8_t kMenuUnavailable = 0x70;
inline constexpr std::uint8_t kMenuBar = 0x4F;
inline constexpr std::uint8_t kAlert = 0x4F;
inline constexpr std::uint8_t kAlertHint = 0x4E;
// The menu bar line of the edit and browse screens, normal and with -A.
inline constexpr std::uint8_t kEditBar = 0x71;
inline constexpr std::uint8_t kEditBarHot = 0x79;
inline constexpr std::uint8_t kEditBarAlternate = 0x1E;
inline constexpr std::uint8_t kEditBarHotAlternate = 0x1B;
inline constexpr std::uint8_t kSearchField = 0x07;
inline constexpr std::uint8_t kSearchEditing = 0x0B;

}  // namespace colours
