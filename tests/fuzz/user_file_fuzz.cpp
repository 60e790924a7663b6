// USER.BBS as the board or a damaged copy leaves it: any length, any record
// length code in the first record. The expiry report reads it through the
// tool build's record layer, then every record is read and written back
// through the same layer, which must leave the file byte for byte as it was.
// Kolvin refuses a file with a record of another version anywhere; the
// layer's header refuses one whose last record is of another version, and a
// record of another version between them fails its read.
// Input: one byte of report switches, then the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "userbase/record_file.h"
#include "userbase/record_layout.h"

int kolvin_main(int argc, char** argv);

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Split in = SplitInput(data, size, 1);
    const auto& dir = FreshWorkDir();
    WriteBytes(dir / "USER.BBS", in.rest);

    const unsigned flags = in.head[0];
    std::vector<std::string> args{"-U" + WorkDirText(), "-R" + WorkDirText() + "REPORT.TXT"};
    if (flags & 1) args.push_back("-A");
    if (flags & 2) args.push_back("-D");
    if (flags & 4) args.push_back("-P" + std::to_string(flags >> 4));
    if (flags & 8) args.push_back("-V");
    // The records that disagree in version, as the record layer sees them.
    const int length =
        in.rest.size() >= 240 ? RecordLengthFromCode(in.rest[kLengthCodeOffset]) : 240;
    const long whole = static_cast<long>(in.rest.size()) / length;
    const long other = FirstRecordOfOtherVersion(in.rest, length);
    const bool refused =
        whole >= 2 && length > static_cast<int>(kLengthCodeOffset) &&
        IsOtherVersionCode(
            in.rest[static_cast<std::size_t>((whole - 1) * length) + kLengthCodeOffset], length);
    // Kolvin looks at every record before it begins its report.
    const bool any_other = whole >= 2 && length > static_cast<int>(kLengthCodeOffset) && other >= 0;
    const int code = RunEntry(kolvin_main, args);
    Check(code == (any_other ? 3 : 0),
          "the report of any user file ends normally, unless its records disagree in version");
    Check(ReadBytes(dir / "USER.BBS") == Bytes(in.rest.begin(), in.rest.end()),
          "the report leaves the user file as it was");

    RecordFileTable files;
    files.DefineRecordFile(0, WorkDirText(), "USER.BBS");
    Check(files.OpenRecordFile(0, 2, flags & 0x10 ? 1 : 0), "an existing user file opens");
    if (refused) {
        Check(!files.ReadHeader(0) && files.slot(0).other_version_record == whole - 1,
              "a last record of another version refuses the file");
        return 0;
    }
    Check(files.ReadHeader(0), "a user file whose records agree opens");
    const RecordFile& f = files.slot(0);
    Check(
        f.record_length > 0 && f.record_count == static_cast<int>(in.rest.size()) / f.record_length,
        "the record count is the whole records the file holds");
    RecordBuffer record(f.record_length);
    for (int i = 0; i < f.record_count && i < kIndexEntries; ++i) {
        if (i == other) {
            Check(!files.ReadRecord(0, i, record) && f.other_version_record == i,
                  "a record of another version does not read");
            break;
        }
        Check(files.ReadRecord(0, i, record), "every whole record reads");
        Check(files.WriteRecord(0, i, record), "every record read writes back");
    }
    Check(files.FlushRecordFile(0), "the writes reach the file");
    files.CloseRecordFile(0);
    Check(ReadBytes(dir / "USER.BBS") == Bytes(in.rest.begin(), in.rest.end()),
          "records written back as read leave the file byte for byte as it was");
    return 0;
}
