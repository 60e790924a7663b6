// Dunrel's import of an edited report, in the fixed-column form or the quoted
// comma-delimited form, into a sample user base; the run ends with the
// rebuild, so USER.EXT must come out compact with every offset leading to
// its user's own record. Input: switches (1 byte), then the report.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"

int dunrel_main(int argc, char** argv);

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Split in = SplitInput(data, size, 1);
    const SampleFiles& sample = PrepareSampleRun(in.rest);
    const auto& dir = WorkDir();

    std::vector<std::string> args{"-U" + WorkDirText(), "-I", "-F" + WorkDirText() + "IN.TXT"};
    if (in.head[0] & 1) args.push_back("-A");
    Check(RunEntry(dunrel_main, args) == 0, "an import of any report ends normally");
    const Bytes users = ReadBytes(dir / "USER.BBS");
    Check(users.size() == sample.user_file.size(), "the import keeps every user");
    CheckCompactDescriptions(users, ReadBytes(dir / "USER.EXT"));
    return 0;
}
