// The median of each benchmark, kept as Google Benchmark reports them.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// Keeps the median of each benchmark, and of each of its counters; with one
// repetition there is no median, and the one run stands for it. Verbose also
// prints each run.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    explicit MedianReporter(bool verbose) : Verbose(verbose) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string& name = run.run_name.function_name;
            const double seconds =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                Median[name] = seconds;
                for (const auto& [counter, value] : run.counters) Median[name + "/" + counter] = value.value;
            } else if (run.run_type == Run::RT_Iteration) {
                Single.emplace(name, seconds);
                for (const auto& [counter, value] : run.counters)
                    Single.emplace(name + "/" + counter, value.value);
            }
        }
        if (Verbose) ConsoleReporter::ReportRuns(runs);
    }

    // Seconds; -1 when the benchmark did not run.
    double get(const std::string& name) const { return find(name); }
    // The median of a counter the benchmark set; -1 when it did not run.
    double counter(const std::string& name, const std::string& counter) const {
        return find(name + "/" + counter);
    }

private:
    double find(const std::string& name) const {
        if (auto it = Median.find(name); it != Median.end()) return it->second;
        if (auto it = Single.find(name); it != Single.end()) return it->second;
        return -1;
    }

    bool Verbose;
    std::map<std::string, double> Median, Single;
};
