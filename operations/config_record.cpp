// Defaults, reading, conversion and writing of the editor's settings file.
// The record is copied to and from the file byte for byte.
#include "operations/config_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "userbase/file_location.h"

namespace {

// Why a file is not taken as the settings, after "<path>: ".
constexpr std::string_view kNotSettings = ", not a settings file of this program";
constexpr std::string_view kNoFile = "no such file";
constexpr std::string_view kNotAFile = "not a file";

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

}  // namespace

void TerminateTextSlots(ConfigRecord& record) {
    TerminateSlots(record.key_labels);
    TerminateSlots(record.language_labels);
    TerminateSlots(record.comp_labels);
    TerminateSlots(record.access_labels);
    for (UpgradeProfile& p : record.profiles) p.title[sizeof p.title - 1] = '\0';
}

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

void ConvertOldConfig(std::span<const unsigned char, kOldConfigSize> old_file,
                      ConfigRecord& record) {
    auto* bytes = reinterpret_cast<unsigned char*>(&record);
    for (const CarriedField& f : kCarriedFields)
        std::memcpy(bytes + f.new_offset, old_file.data() + f.old_offset, f.size);
}

ConfigFileState PeekConfigFile(const std::string& path, ConfigRecord& record,
                               std::string* problem) {
    const auto say = [&](std::string_view why) {
        if (problem != nullptr) *problem = path + ": " + std::string(why);
    };
    // Only a regular file can be the settings file: a directory or a device
    // named by -C is neither read nor removed.
    const std::string found = ResolveExistingPath(path);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(found, ec)) {
        say(std::filesystem::exists(found, ec) ? kNotAFile : kNoFile);
        return ConfigFileState::kMissing;
    }
    std::array<unsigned char, kConfigSize> buffer{};
    std::size_t n = 0;
    {
        FilePtr file = SharedOpen(found, "rb");
        if (!file) {
            say(std::strerror(errno));
            return ConfigFileState::kMissing;
        }
        n = std::fread(buffer.data(), 1, buffer.size(), file.get());
    }
    const unsigned version = buffer[78] | (buffer[79] << 8);
    if (n == kConfigSize && version == kConfigVersion) {
        std::memcpy(&record, buffer.data(), kConfigSize);
        TerminateTextSlots(record);
        return ConfigFileState::kLoaded;
    }
    if (n == kOldConfigSize && version == kOldConfigVersion) {
        ConfigSetDefaults(record);
        ConvertOldConfig(
            std::span<const unsigned char, kOldConfigSize>(buffer.data(), kOldConfigSize), record);
        TerminateTextSlots(record);
        return ConfigFileState::kConverted;
    }
    // A file of one of the two sizes is told by its version, any other by
    // its size.
    std::uintmax_t size = std::filesystem::file_size(found, ec);
    if (ec) size = n;
    if (size == kConfigSize || size == kOldConfigSize)
        say("version " + std::to_string(version) + std::string(kNotSettings));
    else
        say(std::to_string(size) + " bytes" + std::string(kNotSettings));
    return ConfigFileState::kDiscarded;
}

ConfigFileState ReadConfigFile(const std::string& path, ConfigRecord& record) {
    const ConfigFileState state = PeekConfigFile(path, record);
    // The name actually on disk, so that a file found ignoring case is also
    // the one removed.
    if (state == ConfigFileState::kConverted || state == ConfigFileState::kDiscarded)
        std::remove(ResolveExistingPath(path).c_str());
    return state;
}

NewConfigFile CreateConfigFile(const std::string& path, bool make_directory) {
    namespace fs = std::filesystem;
    NewConfigFile result;
    std::error_code ec;
    fs::path target = ResolveExistingPath(path);
    if (fs::is_symlink(target, ec)) {
        target = fs::weakly_canonical(target, ec);
        if (ec) return result;
    }
    const bool exists = fs::exists(target, ec);
    if (exists && ::access(target.c_str(), W_OK) != 0) return result;
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (make_directory && !fs::exists(dir, ec)) {
        fs::create_directories(dir, ec);
        if (ec) return result;
        fs::permissions(dir, fs::perms::owner_all, ec);
    }
    result.target_path = target.string();
    result.temp_path = (dir / kConfigTempName).string();
    // A new file left by a save that was cut short is no one's.
    std::remove(result.temp_path.c_str());
    result.stream = SharedOpen(result.temp_path, "wb");
    if (result.stream && exists) TakeOverAccess(fileno(result.stream.get()), result.target_path);
    return result;
}

int WriteConfigRecord(NewConfigFile file, const ConfigRecord& record) {
    if (!file) return 0;
    ConfigRecord out = record;
    TerminateTextSlots(out);
    std::FILE* stream = file.stream.release();
    bool ok = std::fwrite(&out, 1, sizeof out, stream) == sizeof out;
    ok = std::fflush(stream) == 0 && ok;
    ok = ::fsync(fileno(stream)) == 0 && ok;
    ok = std::fclose(stream) == 0 && ok;
    ok = ok && std::rename(file.temp_path.c_str(), file.target_path.c_str()) == 0;
    if (!ok) {
        std::remove(file.temp_path.c_str());
        return 0;
    }
    SyncDirectoryOf(file.target_path);
    return 1;
}
