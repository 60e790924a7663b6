// What the pass benchmarks measure against: a plain read() loop over a file
// with a 16 KB buffer, and running the process on one core so that a
// migration counts against neither loop.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <string>
#include <vector>

// Reads the whole file once per iteration, touching one byte of each block.
inline void PlainReadLoop(benchmark::State& state, const std::string& path) {
    std::vector<char> buffer(16384);
    long sum = 0;
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_RDONLY);
        ssize_t n;
        while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) sum += buffer[108];
        ::close(fd);
    }
    benchmark::DoNotOptimize(sum);
}

inline void RunOnOneCore() {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
}
