// A console reporter for Google Benchmark that also remembers each benchmark's
// time (the median over repetitions), so a benchmark program can print ratios
// against the natural limit it measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string& name = run.run_name.function_name;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || (run.run_type == Run::RT_Iteration && !seconds_.count(name))) {
                seconds_[name] = run.GetAdjustedRealTime();
                counters_[name] = run.counters;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Time(const std::string& name) const {
        auto it = seconds_.find(name);
        return it == seconds_.end() ? 0.0 : it->second;
    }
    double Counter(const std::string& name, const std::string& counter) const {
        auto it = counters_.find(name);
        if (it == counters_.end()) return 0.0;
        auto c = it->second.find(counter);
        return c == it->second.end() ? 0.0 : static_cast<double>(c->second);
    }
    void PrintRatio(const char* label, const std::string& measured,
                    const std::string& limit) const {
        const double m = Time(measured), l = Time(limit);
        if (m > 0 && l > 0) std::printf("%s: %.2fx\n", label, m / l);
    }

  private:
    std::map<std::string, double> seconds_;
    std::map<std::string, benchmark::UserCounters> counters_;
};

// Runs the registered benchmarks; without arguments of its own, five
// repetitions each, reporting the aggregates, so the ratios use medians. The
// repetitions of all the benchmarks are run in a random interleaving, so
// that a spell of load from elsewhere on the machine falls on a pass and on
// its limit alike instead of on one of them.
inline void RunBenchmarks(int argc, char** argv, RatioReporter& reporter) {
    std::vector<char*> args(argv, argv + argc);
    static char repetitions[] = "--benchmark_repetitions=5";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    if (argc == 1) {
        args.push_back(repetitions);
        args.push_back(aggregates);
        args.push_back(interleaving);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
