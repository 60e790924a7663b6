// TARVO.CFG of any size and content: read, converted from the previous
// format when it is one, and written back. A file that was taken is removed
// when it was converted or discarded and kept when it was loaded (its text
// slots terminated); a record written and read again comes back byte for
// byte. Input: the form (1 byte: 0 as given, 1 cut or padded to the previous
// format's size and version, 2 to the current one's), then the file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "operations/config_record.h"
#include "fuzz_support.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Split in = SplitInput(data, size, 1);
    Bytes file(in.rest.begin(), in.rest.end());
    const int form = in.head[0] % 3;
    if (form != 0) {
        file.resize(form == 1 ? kOldConfigSize : kConfigSize, 0);
        const unsigned version = form == 1 ? kOldConfigVersion : kConfigVersion;
        file[78] = static_cast<unsigned char>(version & 0xFF);
        file[79] = static_cast<unsigned char>(version >> 8);
    }
    const auto& dir = FreshWorkDir();
    const std::string path = (dir / "TARVO.CFG").string();
    WriteBytes(path, file);

    ConfigRecord record;
    ConfigSetDefaults(record);
    const ConfigFileState state = ReadConfigFile(path, record);
    Check(state != ConfigFileState::kMissing, "an existing file is read");
    Check(std::filesystem::exists(path) == (state == ConfigFileState::kLoaded),
          "only a loaded file stays; a converted or discarded one is removed");
    if (state == ConfigFileState::kLoaded) {
        Check(file.size() >= kConfigSize, "a loaded file holds a whole record");
        ConfigRecord expected;
        std::memcpy(&expected, file.data(), kConfigSize);
        TerminateTextSlots(expected);
        Check(std::memcmp(&record, &expected, kConfigSize) == 0,
              "a loaded record is the file's first 2050 bytes, every text slot terminated");
    }
    if (state == ConfigFileState::kConverted)
        Check(record.version == kConfigVersion, "a converted record has the current version");

    Check(WriteConfigRecord(CreateConfigFile(path), record), "the record is written");
    ConfigRecord again;
    ConfigSetDefaults(again);
    Check(ReadConfigFile(path, again) == ConfigFileState::kLoaded &&
              std::memcmp(&again, &record, sizeof record) == 0,
          "a written record reads back byte for byte");
    return 0;
}
