// Defaults, reading, conversion and writing of the editor's settings file.
// The record is copied to and from the file byte for byte.
#include "editor/shell/config_record.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

template <std::size_t N>
void CopyText(char (&slot)[N], std::string_view text) {
    SetField(slot, text);
}

// One block of the previous format and where it lands in the current one.
struct CarriedField {
    std::size_t old_offset;
    std::size_t size;
    std::size_t new_offset;
};
constexpr std::array<CarriedField, 9> kCarriedFields{{
    {80, 512, offsetof(ConfigRecord, key_labels)},
    {592, 72, offsetof(ConfigRecord, language_labels)},
    {664, 160, offsetof(ConfigRecord, comp_labels)},
    {824, 192, offsetof(ConfigRecord, access_labels)},
    {1016, 14, offsetof(ConfigRecord, use_sound)},  // use_sound to mouse_y
    {1030, 24, offsetof(ConfigRecord, delete_days)},
    {1054, 32, offsetof(ConfigRecord, delete_key_mask)},
    {1086, 12, offsetof(ConfigRecord, delete_levels)},
    {1098, 2, offsetof(ConfigRecord, delete_expiry_set)},
}};

// The last byte of every text slot is its terminator: a file may hold a slot
// filled to its end, which is then read as the slot's width less one.
template <std::size_t Rows, std::size_t N>
void TerminateSlots(char (&slots)[Rows][N]) {
    for (auto& slot : slots) slot[N - 1] = '\0';
}
void TerminateTextSlots(ConfigRecord& record) {
    TerminateSlots(record.key_labels);
    TerminateSlots(record.language_labels);
    TerminateSlots(record.comp_labels);
    TerminateSlots(record.access_labels);
    for (UpgradeProfile& p : record.profiles) p.title[sizeof p.title - 1] = '\0';
}

}  // namespace

void ConfigSetDefaults(ConfigRecord& record) {
    std::memset(&record, 0, sizeof record);
    std::memcpy(record.header_text, kConfigHeaderText.data(), kConfigHeaderText.size());
    record.version = kConfigVersion;
    record.use_sound = 1;
    record.hide_password = 1;
    record.mouse_x = 50;
    record.mouse_y = 50;
    for (int i = 0; i < kLanguageCount; ++i)
        CopyText(record.language_labels[i], kDefaultLanguageLabels[static_cast<std::size_t>(i)]);
    for (int i = 0; i < kCompressorCount; ++i)
        CopyText(record.comp_labels[i], kDefaultCompressorLabels[static_cast<std::size_t>(i)]);
    for (int k = 0; k < kKeyCount; ++k) {
        CopyText(record.key_labels[k], "User Key Number");
        record.delete_key_mask[k] = 1;
        record.expiry_key_mask[k] = 1;
        record.credit_key_mask[k] = 1;
    }
    for (int a = 0; a < kAccessLevelCount; ++a) {
        CopyText(record.access_labels[a], "Security Level ");
        record.delete_days[a] = 180;
        record.delete_calls[a] = 9999;
    }
    record.delete_all_levels = 0;
    record.delete_all_levels_days = 180;
    for (int k = 0; k < kProfileCount; ++k) {
        std::snprintf(record.profiles[k].title, sizeof record.profiles[k].title, "User Profile %d",
                      k + 1);
        record.profiles[k].access = -9;
    }
}

std::string ConfigPathFor(std::string_view command_line_path, std::string_view program_dir) {
    if (!command_line_path.empty()) return std::string(command_line_path);
    return std::string(program_dir) + std::string(kConfigFileName);
}

void ConvertOldConfig(std::span<const unsigned char, kOldConfigSize> old_file,
                      ConfigRecord& record) {
    auto* bytes = reinterpret_cast<unsigned char*>(&record);
    for (const CarriedField& f : kCarriedFields)
        std::memcpy(bytes + f.new_offset, old_file.data() + f.old_offset, f.size);
}

ConfigFileState ReadConfigFile(const std::string& path, ConfigRecord& record) {
    // The name actually on disk, so that a file found ignoring case is also
    // the one removed.
    const std::string found = ResolveExistingPath(path);
    // Only a regular file can be the settings file: a directory or a device
    // named by -C is neither read nor removed.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(found, ec)) return ConfigFileState::kMissing;
    std::array<unsigned char, kConfigSize> buffer{};
    std::size_t n = 0;
    {
        FilePtr file = SharedOpen(found, "rb");
        if (!file) return ConfigFileState::kMissing;
        n = std::fread(buffer.data(), 1, buffer.size(), file.get());
    }
    const unsigned version = buffer[78] | (buffer[79] << 8);
    if (n == kConfigSize && version == kConfigVersion) {
        std::memcpy(&record, buffer.data(), kConfigSize);
        TerminateTextSlots(record);
        return ConfigFileState::kLoaded;
    }
    std::remove(found.c_str());
    if (n == kOldConfigSize && version == kOldConfigVersion) {
        ConfigSetDefaults(record);
        ConvertOldConfig(
            std::span<const unsigned char, kOldConfigSize>(buffer.data(), kOldConfigSize), record);
        TerminateTextSlots(record);
        return ConfigFileState::kConverted;
    }
    return ConfigFileState::kDiscarded;
}

FilePtr CreateConfigFile(const std::string& path) {
    return SharedOpen(ResolveExistingPath(path), "wb");
}

int WriteConfigRecord(FilePtr file, const ConfigRecord& record) {
    if (!file) return 0;
    ConfigRecord out = record;
    TerminateTextSlots(out);
    const bool written = std::fwrite(&out, 1, sizeof out, file.get()) == sizeof out;
    const bool closed = std::fclose(file.release()) == 0;
    return written && closed ? 1 : 0;
}
