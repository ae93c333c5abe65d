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
                    // Without the device's share, for those that time it.
                    const auto device = run.counters.find("device_seconds");
                    const double each = run.real_accumulated_time / double(run.iterations);
                    if (device != run.counters.end() && device->second < each)
                        keep_best(own_rates_[run.benchmark_name()],
                                  rate->second * each / (each - device->second));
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

    // The same over the real time less the seconds a benchmark's device
    // spent (its counter "device_seconds", per iteration), where it counts
    // them (only those): what the code under test took alone.
    const std::map<std::string, double>& own_rates() const { return own_rates_; }

private:
    static void keep_best(double& best, double rate) { best = rate > best ? rate : best; }
    std::map<std::string, double> seconds_;
    std::map<std::string, double> rates_, cpu_rates_, own_rates_;
};
