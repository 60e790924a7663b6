// AREA.DAT walked by the lastread maintenance: any signature, record length,
// area types and message paths. Two message areas exist beside it, "A" (one
// file per message: A/LASTREAD.BBS) and "B" (a Squish base: B.SQL). After the
// walk each lastread file differs from its old bytes only in zeroed entries
// of the given numbers (and may have grown to hold one). Paths are kept
// inside the work directory: every slash and backslash of the input becomes '_',
// and every DOS drive letter stands for the work directory.
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "userbase/lastread.h"

using namespace fuzzsupport;

namespace {

constexpr std::uint16_t kNumbers[] = {0, 3, 7, 40, 300, 65535};
constexpr std::size_t kLastreadBytes = 96;

// Whether byte `at` lies in the entry of one of the numbers, for entries of
// `width` bytes.
bool InEntry(std::size_t at, std::size_t width) {
    for (std::uint16_t n : kNumbers) {
        const long entry = static_cast<std::int16_t>(n);
        if (entry < 0) continue;
        const std::size_t start = static_cast<std::size_t>(entry) * width;
        if (at >= start && at < start + width) return true;
    }
    return false;
}

void CheckCleared(const Bytes& before, const Bytes& after, std::size_t width) {
    Check(after.size() >= before.size(), "a lastread file never shrinks");
    if (after.size() > before.size())
        Check(after.size() % width == 0 && InEntry(after.size() - 1, width),
              "a lastread file grows only to hold a given number's entry");
    for (std::size_t i = 0; i < after.size(); ++i) {
        const unsigned char old = i < before.size() ? before[i] : 0;
        if (after[i] != old)
            Check(after[i] == 0 && InEntry(i, width),
                  "only the entries of the given numbers change, and only to zero");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string work = WorkDirText();
    for (char drive = 'A'; drive <= 'Z'; ++drive)
        ::setenv((std::string("TARVO_DRIVE_") + drive).c_str(), work.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes areas(data, data + size);
    for (unsigned char& c : areas)
        if (c == '/' || c == '\\') c = '_';
    const auto& dir = FreshWorkDir();
    WriteBytes(dir / "AREA.DAT", areas);
    std::filesystem::create_directory(dir / "A");
    const Bytes full(kLastreadBytes, 0xA5);
    WriteBytes(dir / "A" / "LASTREAD.BBS", full);
    WriteBytes(dir / "B.SQL", full);

    // The paths of AREA.DAT are relative: they are taken from the work directory.
    std::error_code ec;
    const auto previous = std::filesystem::current_path(ec);
    std::filesystem::current_path(dir, ec);
    Check(!ec, "the work directory is entered");
    RecordFile user_file;
    user_file.directory = "";
    ClearLastreadEntries(user_file, kNumbers);
    std::filesystem::current_path(previous, ec);

    CheckCleared(full, ReadBytes(dir / "A" / "LASTREAD.BBS"), 2);
    CheckCleared(full, ReadBytes(dir / "B.SQL"), 4);
    return 0;
}
