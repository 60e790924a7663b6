// Dunrel's walk of USER.EXT: users whose offsets and lastread numbers point
// anywhere into a hostile USER.EXT, exported in either report form and then
// rebuilt. Afterwards USER.EXT is compact and every offset leads to its
// user's own record. Input: switches (1 byte), user count (1), then six bytes
// a user (offset, lastread number), then USER.EXT.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "userbase/user_record.h"

int dunrel_main(int argc, char** argv);

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Split counts = SplitInput(data, size, 2);
    const std::size_t users = counts.head[1] % 16 + 1;
    const Split in = SplitInput(counts.rest.data(), counts.rest.size(), users * 6);
    const auto& dir = FreshWorkDir();

    Bytes user_file;
    for (std::size_t i = 0; i < users; ++i) {
        UserRecord user{};
        SetField(user.name, "User " + std::to_string(i + 1));
        user.length_code = LengthCodeFor(kUserRecordSize);
        std::memcpy(&user.description_offset, &in.head[i * 6], 4);
        std::memcpy(&user.lastread_number, &in.head[i * 6 + 4], 2);
        const auto* bytes = reinterpret_cast<const unsigned char*>(&user);
        user_file.insert(user_file.end(), bytes, bytes + sizeof user);
    }
    WriteBytes(dir / "USER.BBS", user_file);
    WriteBytes(dir / "USER.EXT", in.rest);

    const unsigned flags = counts.head[0];
    std::vector<std::string> args{"-U" + WorkDirText(), "-F" + WorkDirText() + "REPORT.TXT"};
    if (flags & 1) args.push_back("-E");
    if (flags & 2) args.push_back("-A");
    Check(RunEntry(dunrel_main, args) == 0, "the rebuild of any USER.EXT ends normally");
    CheckCompactDescriptions(ReadBytes(dir / "USER.BBS"), ReadBytes(dir / "USER.EXT"));
    return 0;
}
