// Walks the board's AREA.DAT for the lastread files of its message areas
// (LASTREAD.BBS or the .SQL file), names their backups, and zeroes the entries
// of given lastread numbers in them.
#include "userbase/lastread.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "userbase/dos_path.h"
#include "userbase/shared_file.h"

namespace {

inline constexpr std::size_t kAreaRecordRead = 1120;
inline constexpr std::size_t kTypeOffset = 48;
inline constexpr std::size_t kPathOffset = 50;
inline constexpr unsigned char kSignature[4] = {'A', 'D', 'A', 'T'};
inline constexpr char kLastreadName[] = "LASTREAD.BBS";
inline constexpr char kLastreadBackupName[] = "LASTREAD.BAK";
inline constexpr char kSquishExtension[] = ".SQL";
inline constexpr char kSquishBackupExtension[] = ".SQB";

std::uint16_t Word(const unsigned char* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

// The lastread file an area record names, and its entry size; an empty path
// for a record without a message area.
LastreadFile AreaLastread(const unsigned char* record) {
    const std::uint16_t type = Word(record + kTypeOffset);
    const char* path_field = reinterpret_cast<const char*>(record + kPathOffset);
    const std::string path(path_field, strnlen(path_field, kAreaRecordRead - kPathOffset));
    if (path.empty() || (type != 1 && type != 2)) return {};
    // A board under a DOS emulator names its areas by DOS paths.
    LastreadFile file{MapBoardPath(path), 4};
    if (type == 1) {
        AppendDirSeparator(file.path);
        file.path += kLastreadName;
        file.entry_size = 2;
    } else {
        file.path += kSquishExtension;
    }
    return file;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

int ListLastreadFiles(const RecordFile& user_file, std::vector<LastreadFile>& files) {
    files.clear();
    FilePtr areas = SharedOpen(user_file.directory + user_file.area_file_name, "rb");
    if (areas == nullptr) return 0;
    unsigned char record[kAreaRecordRead];
    if (std::fread(record, 1, sizeof record, areas.get()) != sizeof record) return 0;
    if (std::memcmp(record, kSignature, sizeof kSignature) != 0) return 0;
    const std::uint16_t record_length = Word(record + 4);
    for (long i = 1;; ++i) {
        LastreadFile file = AreaLastread(record);
        if (!file.path.empty()) {
            file.path = ResolveExistingPath(file.path);
            const bool listed = std::any_of(files.begin(), files.end(), [&](const LastreadFile& f) {
                return f.path == file.path;
            });
            if (!listed && IsRegularFile(file.path)) files.push_back(file);
        }
        // A zero record length would read the first record forever.
        if (record_length == 0) return 1;
        if (record_length != kAreaRecordRead &&
            std::fseek(areas.get(), i * static_cast<long>(record_length), SEEK_SET) != 0)
            return 1;
        if (std::fread(record, 1, sizeof record, areas.get()) != sizeof record) return 1;
    }
}

std::string LastreadBackupPath(const std::string& lastread_path) {
    const std::size_t slash = lastread_path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : lastread_path.substr(0, slash + 1);
    const std::string name = lastread_path.substr(dir.size());
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && strcasecmp(name.c_str() + dot, kSquishExtension) == 0)
        return dir + name.substr(0, dot) + kSquishBackupExtension;
    return dir + kLastreadBackupName;
}

void ClearLastreadEntries(std::span<const LastreadFile> files,
                          std::span<const std::uint16_t> numbers) {
    static constexpr unsigned char kZeros[4] = {0, 0, 0, 0};
    for (const LastreadFile& lastread : files) {
        FilePtr file = SharedOpen(lastread.path, "r+b");
        if (file == nullptr) continue;
        const long entry_size = lastread.entry_size;
        for (std::uint16_t number : numbers) {
            // The board indexes entries by the number taken as a signed word.
            const long entry = static_cast<std::int16_t>(number);
            if (std::fseek(file.get(), entry * entry_size, SEEK_SET) != 0) continue;
            std::fwrite(kZeros, 1, static_cast<std::size_t>(entry_size), file.get());
        }
    }
}

void ClearLastreadEntries(const RecordFile& user_file, std::span<const std::uint16_t> numbers) {
    std::vector<LastreadFile> files;
    if (ListLastreadFiles(user_file, files)) ClearLastreadEntries(files, numbers);
}
