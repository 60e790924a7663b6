// The sample user base of the benchmarks that run on one: written fresh in a
// directory of the benchmark's own, as version 2 or widened to version 3.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_dir.h"
#include "tools/samplebase/sample_base.h"
#include "v3_image.h"

// A sample base of `users` users in its own directory named after `name`
// (with "-v3" for 460-byte records, the board's name index beside them).
inline std::filesystem::path SampleBaseDirectory(const std::string& name, int users, int length) {
    const auto d = BenchDirectory(length == kRecordLengthV3 ? name + "-v3" : name);
    std::filesystem::remove_all(d);
    const auto files = samplebase::BuildSampleBase(users, samplebase::kDefaultSeed, d.string());
    std::string error;
    if (!samplebase::WriteSampleBase(d, files, error)) std::fprintf(stderr, "%s\n", error.c_str());
    if (length == kRecordLengthV3 && !ConvertDirectoryToV3(d))
        std::fprintf(stderr, "%s could not be converted\n", d.c_str());
    return d;
}
