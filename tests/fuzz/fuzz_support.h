// What the fuzz targets share: a private work directory per process, whole-file
// helpers, the run of a tool's entry point with a built argument list, a small
// sample user base, and the check that a USER.EXT is the compact file a
// rebuild writes. A failed check aborts, so libFuzzer keeps the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzsupport {

using Bytes = std::vector<unsigned char>;

// The process's work directory, <private>/work/, emptied and made afresh at
// every call. Its parent is private too, so that a ".." in an input still
// lands in a directory of this process. Under /dev/shm when there is one.
const std::filesystem::path& FreshWorkDir();
// The work directory as FreshWorkDir last made it.
const std::filesystem::path& WorkDir();
// The work directory as text with its trailing '/'.
std::string WorkDirText();

Bytes ReadBytes(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, std::span<const unsigned char> bytes);
void WriteText(const std::filesystem::path& file, std::string_view text);

// Sends standard output to /dev/null (silent_tool.cpp does it for the
// targets that run a tool).
void SilenceStandardOutput();

// Runs an entry point of the form main(argc, argv) with "prog" and the arguments.
int RunEntry(int (*entry)(int, char**), const std::vector<std::string>& args);

// The input split into a fixed-size head (zero-filled when the input is
// shorter) and the rest.
struct Split {
    Bytes head;
    std::span<const unsigned char> rest;
};
Split SplitInput(const std::uint8_t* data, std::size_t size, std::size_t head_size);

// The size of the sample base the tools run on.
inline constexpr int kSampleUsers = 24;

// The USER.BBS, USER.EXT and LASTUSER.BBS of a sample base of `count` users,
// built once per process.
struct SampleFiles {
    Bytes user_file;
    Bytes descriptions;
    Bytes last_user;
};
const SampleFiles& Sample(int count);
// Writes the three files of the sample into the directory.
void WriteSample(const std::filesystem::path& dir, const SampleFiles& sample);
// A fresh work directory holding the sample of kSampleUsers users and the
// input file IN.TXT; returns the sample.
const SampleFiles& PrepareSampleRun(std::span<const unsigned char> input_file);

// The 240-byte records of a USER.BBS image of 240-byte records.
inline constexpr std::size_t kRecordBytes = 240;
std::uint16_t Word(const unsigned char* p);
std::int32_t Long(const unsigned char* p);

// Aborts with the message when the condition fails.
void Check(bool condition, const char* what);

// USER.EXT as a rebuild leaves it: "M!", then records in use one after
// another to the end of the file, each pointed to by exactly the users of
// the user file that name it, and owned by that user's lastread number.
// Every user's offset is 0 or one of these records.
void CheckCompactDescriptions(std::span<const unsigned char> user_file,
                              std::span<const unsigned char> descriptions);

}  // namespace fuzzsupport
