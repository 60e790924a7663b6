// v3_convert DIR: turns the sample base in DIR into a version 3 base for the
// tool timings: USER.BBS and LASTUSER.BBS widened to 460-byte records, and
// the board's name index USER.IDX beside them.
#include <cstdio>

#include "v3_image.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: v3_convert DIR\n");
        return 2;
    }
    if (!ConvertDirectoryToV3(argv[1])) {
        std::fprintf(stderr, "v3_convert: %s could not be converted\n", argv[1]);
        return 1;
    }
    return 0;
}
