// The shared pieces of the fuzz targets.
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "tools/samplebase/sample_base.h"

namespace fuzzsupport {

namespace {

std::filesystem::path MakePrivateRoot() {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path();
    // mkdtemp replaces the six X's in place, so the pattern has to be a writable string;
    // afterwards it holds the name of the directory that was made.
    std::string pattern = (base / "tarvo-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    return pattern;
}

// Member order matters: work is built from root, so root has to be declared first. The destructor
// runs at a normal exit of the process; an abort, as from a failed Check, skips it and leaves the
// directory on disk.
struct PrivateRoot {
    std::filesystem::path root = MakePrivateRoot();
    std::filesystem::path work = root / "work";
    ~PrivateRoot() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

// The directory is made at the first call and kept for the whole process, so every path handed out
// refers to the same root.
PrivateRoot& Root() {
    static PrivateRoot root;
    return root;
}

}  // namespace

const std::filesystem::path& FreshWorkDir() {
    PrivateRoot& r = Root();
    std::error_code ec;
    // Whatever an input left beside the work directory goes too.
    for (const auto& entry : std::filesystem::directory_iterator(r.root, ec))
        std::filesystem::remove_all(entry.path(), ec);
    std::filesystem::create_directory(r.work, ec);
    return r.work;
}

const std::filesystem::path& WorkDir() {
    // Names the directory without creating it; until FreshWorkDir has run, nothing need exist
    // there.
    return Root().work;
}

std::string WorkDirText() {
    return Root().work.string() + "/";
}

Bytes ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened gives an empty result, the same as an empty file.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& file, std::span<const unsigned char> bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const std::filesystem::path& file, std::string_view text) {
    WriteBytes(file, std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
}

void SilenceStandardOutput() {
    // Text already buffered goes to the old destination before the descriptor is replaced.
    std::fflush(stdout);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
}

int RunEntry(int (*entry)(int, char**), const std::vector<std::string>& args) {
    std::vector<std::string> copies;
    // argv will point into these strings, so the list is completed before the first pointer is
    // taken; a string added later could move them.
    copies.reserve(args.size() + 1);
    copies.push_back("prog");
    copies.insert(copies.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : copies) argv.push_back(a.data());
    // The closing null is not counted in argc, which is the number of strings, "prog" included.
    argv.push_back(nullptr);
    const int code = entry(static_cast<int>(copies.size()), argv.data());
    std::fflush(stdout);
    return code;
}

Split SplitInput(const std::uint8_t* data, std::size_t size, std::size_t head_size) {
    Split split;
    split.head.assign(head_size, 0);
    // With 1 byte of input and a head of 2, n is 1: the head becomes that byte and a zero, and the
    // rest is empty. The rest is a view into the caller's data, not a copy.
    const std::size_t n = size < head_size ? size : head_size;
    if (n > 0) std::memcpy(split.head.data(), data, n);
    split.rest = std::span<const unsigned char>(data + n, size - n);
    return split;
}

const SampleFiles& Sample(int count) {
    static std::map<int, SampleFiles> built;
    auto it = built.find(count);
    if (it != built.end()) return it->second;
    // References into a std::map survive later insertions, so a returned sample stays valid when
    // another count is built.
    SampleFiles& sample = built[count];
    for (const auto& file : samplebase::BuildSampleBase(count, samplebase::kDefaultSeed, "/none")) {
        if (file.relative_path == "USER.BBS") sample.user_file = file.bytes;
        if (file.relative_path == "USER.EXT") sample.descriptions = file.bytes;
        if (file.relative_path == "LASTUSER.BBS") sample.last_user = file.bytes;
    }
    Check(!sample.user_file.empty() && !sample.descriptions.empty() && !sample.last_user.empty(),
          "the sample base has USER.BBS, USER.EXT and LASTUSER.BBS");
    return sample;
}

void WriteSample(const std::filesystem::path& dir, const SampleFiles& sample) {
    WriteBytes(dir / "USER.BBS", sample.user_file);
    WriteBytes(dir / "USER.EXT", sample.descriptions);
    WriteBytes(dir / "LASTUSER.BBS", sample.last_user);
}

const SampleFiles& PrepareSampleRun(std::span<const unsigned char> input_file) {
    // Emptying the directory comes first; done later it would delete the sample and IN.TXT.
    const auto& dir = FreshWorkDir();
    const SampleFiles& sample = Sample(kSampleUsers);
    WriteSample(dir, sample);
    WriteBytes(dir / "IN.TXT", input_file);
    return sample;
}

std::uint16_t Word(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::int32_t Long(const unsigned char* p) {
    // Each byte is widened to unsigned before the shift, so a high top byte never shifts into a
    // sign bit. FF FF FF FF gives -1.
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
        (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
}

void Check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

void CheckCompactDescriptions(std::span<const unsigned char> user_file,
                              std::span<const unsigned char> descriptions) {
    Check(descriptions.size() >= 2 && descriptions[0] == 'M' && descriptions[1] == '!',
          "USER.EXT starts with its signature");
    // offset -> owner of every record, walking from the signature to the end.
    std::map<std::int32_t, std::uint16_t> records;
    std::size_t at = 2;
    while (at < descriptions.size()) {
        // The four head bytes must be there before the header word at +2 is read.
        Check(at + 4 <= descriptions.size(), "no record head is cut by the end of USER.EXT");
        const std::uint16_t header = Word(&descriptions[at + 2]);
        // The top 4 bits of the header are the record's state, 0 for in use, and the low 12 its
        // text capacity. A header of 0x0010 is a record in use with 16 bytes of text.
        Check(header >> 12 == 0, "every record of a rebuilt USER.EXT is in use");
        const std::size_t capacity = header & 0x0FFF;
        Check(capacity >= 1 && at + 4 + capacity <= descriptions.size(),
              "every record of a rebuilt USER.EXT lies whole inside the file");
        // The capacity of at least 1 keeps this index out of the head. For a record at 2 with
        // capacity 16, the terminator is at 21 and the next record starts at 22.
        Check(descriptions[at + 4 + capacity - 1] == 0, "every text ends in its terminator");
        records[static_cast<std::int32_t>(at)] = Word(&descriptions[at]);
        at += 4 + capacity;
    }
    std::set<std::int32_t> pointed;
    for (std::size_t r = 0; r + kRecordBytes <= user_file.size(); r += kRecordBytes) {
        const std::int32_t offset = Long(&user_file[r + 236]);
        // 0 stands for no description and cannot be mistaken for a record, as the first one starts
        // at 2.
        if (offset == 0) continue;
        auto it = records.find(offset);
        Check(it != records.end(), "every user's offset is 0 or leads to a record");
        Check(it->second == Word(&user_file[r + 108]), "a user's record is owned by that user");
        Check(pointed.insert(offset).second, "no two users share a record");
    }
    // Each offset in pointed was found in records, so equal counts mean equal sets: no record is
    // left without a user.
    Check(pointed.size() == records.size(), "every record of a rebuilt USER.EXT has its user");
}

}  // namespace fuzzsupport
