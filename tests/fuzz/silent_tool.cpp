// Linked into the targets that run a tool's entry point: the tools' standard
// output goes to /dev/null before the first input (libFuzzer reports on
// standard error).
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::SilenceStandardOutput();
    return 0;
}
