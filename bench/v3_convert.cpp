// v3_convert DIR: turns the sample base in DIR into a version 3 base for the
// tool timings: USER.BBS and LASTUSER.BBS widened to 460-byte records, and
// the board's name index USER.IDX beside them.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "v3_image.h"

namespace {

std::vector<unsigned char> ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteAll(const std::filesystem::path& file, const std::vector<unsigned char>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Widens one file of 240-byte records; its image after.
std::vector<unsigned char> Convert(const std::filesystem::path& file) {
    const std::vector<unsigned char> v3 = V3Image(ReadAll(file), kRecordLengthV2);
    if (!WriteAll(file, v3)) return {};
    return v3;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: v3_convert DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const std::vector<unsigned char> users = Convert(dir / "USER.BBS");
    if (users.empty() || Convert(dir / "LASTUSER.BBS").empty() ||
        !WriteV3Index((dir / "USER.BBS").string(), users)) {
        std::fprintf(stderr, "v3_convert: %s could not be converted\n", argv[1]);
        return 1;
    }
    return 0;
}
