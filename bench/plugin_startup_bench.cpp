// What constructing the camera plug-in costs with no device attached: the
// constructor scans four domains (the 80 USB camera names, the parallel
// ports, the USB filter wheels, the eight serial ports) before the host sees
// anything.  Measured on the simulator's empty bus and on this machine's own
// devices (none of the maker's on a build machine), each beside one ZEBList
// of the USB cameras on the same bus in the same run (the baseline: the scan
// the constructor repeats for each USB domain).
//
// Target: under 10 ms a construction with no devices.  At the end each
// result is printed as milliseconds and as a multiple of its baseline.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "bench/seconds_reporter.h"
#include "libzeb/include/libzeb.h"
#include "plugin/ccd_plug.h"
#include "sim/sim.h"

namespace {

void use_bus(benchmark::State& state, bool simulated)
{
    if (simulated) {
        if (!sim::configure(R"({"usb": []})"))
            state.SkipWithError("the simulator refused an empty bus");
    } else {
        sim::disable();
    }
}

void BM_construct(benchmark::State& state, bool simulated)
{
    use_bus(state, simulated);
    for (auto _ : state) {
        CTarvexCCDPlugIn* plugin = NewPlugIn();
        benchmark::DoNotOptimize(plugin);
        DeletePlugIn(plugin);
    }
}

void BM_list_usb_cameras(benchmark::State& state, bool simulated)
{
    use_bus(state, simulated);
    ZEBLibAttach();
    for (auto _ : state) {
        char** list = nullptr;
        benchmark::DoNotOptimize(ZEBList(ZEB_IFACE_USB | ZEB_TYPE_CAMERA, &list));
        ZEBFreeList(list);
    }
    ZEBLibDetach();
}

BENCHMARK_CAPTURE(BM_list_usb_cameras, empty_bus, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_construct, empty_bus, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_list_usb_cameras, system, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_construct, system, false)->Unit(benchmark::kMillisecond)->UseRealTime();

// Construction beside one device scan, on each bus.
void print_ratios(const std::map<std::string, double>& seconds)
{
    std::printf("\nConstruction with no devices (target: under 10 ms):\n");
    for (const char* bus : {"empty_bus", "system"}) {
        const auto base = seconds.find(std::string("BM_list_usb_cameras/") + bus + "/real_time");
        const auto made = seconds.find(std::string("BM_construct/") + bus + "/real_time");
        if (base == seconds.end() || made == seconds.end())
            continue;
        std::printf("  %-10s %8.3f ms  %6.2f x one ZEBList of the USB cameras (%.3f ms)%s\n", bus,
                    made->second * 1e3, made->second / base->second, base->second * 1e3,
                    made->second < 0.010 ? "" : "  OVER THE TARGET");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // The plug-in reads its settings at construction: none of the user's.
    char dir[] = "/tmp/zeb-bench-XXXXXX";
    const bool made = mkdtemp(dir) != nullptr;
    if (made)
        setenv("ZEB_USER_CONFIG_DIR", dir, 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SecondsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratios(reporter.seconds());
    benchmark::Shutdown();
    if (made)
        std::filesystem::remove_all(dir);
    return 0;
}
