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
                // Of repeated runs the fastest: on a shared machine the
                // others mostly measure the load.
                const auto rate = run.counters.find("bytes_per_second");
                if (rate != run.counters.end() && run.run_type == Run::RT_Iteration) {
                    keep_best(rates_[run.benchmark_name()], rate->second);
                    // The same bytes over the processor time the thread had.
                    if (run.cpu_accumulated_time > 0)
                        keep_best(cpu_rates_[run.benchmark_name()], rate->second *
                                                                        run.real_accumulated_time /
                                                                        run.cpu_accumulated_time);
                }
            }
    }

    // Seconds per iteration by benchmark name ("BM_memcpy/real_time").
    const std::map<std::string, double>& seconds() const { return seconds_; }
    // Bytes per second by benchmark name, for those that count their bytes:
    // the best of repeated runs.
    const std::map<std::string, double>& rates() const { return rates_; }

    // The same over the processor time: less moved by other programs that
    // take the processors away (they still share the memory's bandwidth).
    const std::map<std::string, double>& cpu_rates() const { return cpu_rates_; }

private:
    static void keep_best(double& best, double rate) { best = rate > best ? rate : best; }
    std::map<std::string, double> seconds_;
    std::map<std::string, double> rates_, cpu_rates_;
};
