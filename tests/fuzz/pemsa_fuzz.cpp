// Pemsa's input text: any bytes (line ends, tabs, NULs, overlong text) stored
// as the description of a sample user on task 0. Afterwards the user's record
// holds an offset that leads to a record owned by the user, the LASTUSER
// record holds the same offset when it is that user's (else it is unchanged),
// and no other user's record changed. Input: the record number
// (1 byte; 255 stores the creation note instead), then the text file.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "userbase/descriptions.h"

int pemsa_main(int argc, char** argv);

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Split in = SplitInput(data, size, 1);
    const SampleFiles& sample = PrepareSampleRun(in.rest);
    const auto& dir = WorkDir();

    const int number = in.head[0] == 255 ? 3 : in.head[0] % (kSampleUsers + 2);
    std::vector<std::string> args{"-U" + WorkDirText(), "-R" + std::to_string(number)};
    if (in.head[0] != 255) args.push_back("-F" + WorkDirText() + "IN.TXT");
    Check(RunEntry(pemsa_main, args) == 0, "Pemsa stores any text and ends normally");

    const Bytes users = ReadBytes(dir / "USER.BBS");
    const Bytes last = ReadBytes(dir / "LASTUSER.BBS");
    Check(users.size() == sample.user_file.size() && last.size() == sample.last_user.size(),
          "the user file and the LASTUSER file keep their size");
    for (int i = 0; i < kSampleUsers; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * kRecordBytes;
        const bool same = std::equal(users.begin() + at, users.begin() + at + kRecordBytes,
                                     sample.user_file.begin() + at);
        if (i != number) Check(same, "no other user's record changes");
    }
    if (number >= kSampleUsers) {
        Check(users == sample.user_file && last == sample.last_user,
              "a record number past the file changes no record");
        return 0;
    }
    const std::size_t at = static_cast<std::size_t>(number) * kRecordBytes;
    const std::int32_t offset = Long(&users[at + 236]);
    // The LASTUSER record is this user's when the name (ignoring case) and the
    // lastread number are the same.
    bool on_line = Word(&last[108]) == Word(&users[at + 108]);
    for (std::size_t i = 0; on_line && i < 36; ++i) {
        const int a = std::toupper(last[i]), b = std::toupper(users[at + i]);
        on_line = a == b;
        if (a == 0) break;
    }
    if (!on_line) Check(last == sample.last_user, "another caller's LASTUSER record is left");
    if (offset == Long(&sample.user_file[at + 236]) && last == sample.last_user) return 0;
    if (on_line)
        Check(Long(&last[236]) == offset, "the LASTUSER record holds the user's new offset");
    DescriptionsFile ext(DescriptionVariant::kEditor);
    ext.SetDirectory(WorkDirText());
    std::string text;
    Check(ext.ReadDescription(offset, Word(&users[at + 108]), text) && !IsBlankText(text),
          "the new offset leads to the user's own text");
    return 0;
}
