// A console reporter that also keeps each benchmark's real time per
// iteration and the bytes it handled per second, so that a program can print
// its results as ratios against a baseline measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class SecondsReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.iterations > 0) {
                seconds_[run.benchmark_name()] = run.real_accumulated_time / double(run.iterations);
                const auto rate = run.counters.find("bytes_per_second");
                if (rate != run.counters.end())
                    rates_[run.benchmark_name()] = rate->second;
            }
    }

    // Seconds per iteration by benchmark name ("BM_memcpy/real_time").
    const std::map<std::string, double>& seconds() const { return seconds_; }
    // Bytes per second by benchmark name, for those that count their bytes.
    const std::map<std::string, double>& rates() const { return rates_; }

private:
    std::map<std::string, double> seconds_;
    std::map<std::string, double> rates_;
};
