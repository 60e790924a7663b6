// Walks the board's AREA.DAT and zeroes the lastread entries of given lastread
// numbers in every message area's lastread file (LASTREAD.BBS or the .SQL file).
#include "userbase/lastread.h"

#include <cstring>

#include "userbase/dos_path.h"

namespace {

inline constexpr std::size_t kAreaRecordRead = 1120;
inline constexpr std::size_t kTypeOffset = 48;
inline constexpr std::size_t kPathOffset = 50;
inline constexpr unsigned char kSignature[4] = {'A', 'D', 'A', 'T'};

std::uint16_t Word(const unsigned char* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

void ClearArea(const unsigned char* record, std::span<const std::uint16_t> numbers) {
    const std::uint16_t type = Word(record + kTypeOffset);
    const char* path_field = reinterpret_cast<const char*>(record + kPathOffset);
    const std::string path(path_field, strnlen(path_field, kAreaRecordRead - kPathOffset));
    if (path.empty() || (type != 1 && type != 2)) return;

    // A board under a DOS emulator names its areas by DOS paths.
    std::string lastread_path = MapBoardPath(path);
    long entry_size = 4;
    if (type == 1) {
        AppendDirSeparator(lastread_path);
        lastread_path += "LASTREAD.BBS";
        entry_size = 2;
    } else {
        lastread_path += ".SQL";
    }
    FilePtr file = SharedOpen(lastread_path, "r+b");
    if (file == nullptr) return;
    static constexpr unsigned char kZeros[4] = {0, 0, 0, 0};
    for (std::uint16_t number : numbers) {
        // The board indexes entries by the number taken as a signed word.
        const long entry = static_cast<std::int16_t>(number);
        if (std::fseek(file.get(), entry * entry_size, SEEK_SET) != 0) continue;
        std::fwrite(kZeros, 1, static_cast<std::size_t>(entry_size), file.get());
    }
}

}  // namespace

void ClearLastreadEntries(const RecordFile& user_file, std::span<const std::uint16_t> numbers) {
    FilePtr areas = SharedOpen(user_file.directory + user_file.area_file_name, "rb");
    if (areas == nullptr) return;
    unsigned char record[kAreaRecordRead];
    if (std::fread(record, 1, sizeof record, areas.get()) != sizeof record) return;
    if (std::memcmp(record, kSignature, sizeof kSignature) != 0) return;
    const std::uint16_t record_length = Word(record + 4);
    for (long i = 1;; ++i) {
        ClearArea(record, numbers);
        // A zero record length would read the first record forever.
        if (record_length == 0) return;
        if (record_length != kAreaRecordRead &&
            std::fseek(areas.get(), i * static_cast<long>(record_length), SEEK_SET) != 0)
            return;
        if (std::fread(record, 1, sizeof record, areas.get()) != sizeof record) return;
    }
}
