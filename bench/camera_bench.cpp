// How fast a 4096 x 4096 frame comes off a camera and is rebuilt into rows,
// each measured beside memcpy of the same 32 MiB in the same run:
//
// - rebuild: the product-10 frame layout alone (no device), every row of a
//   downloaded frame rebuilt into an image, for the plain frame and for two
//   sections read through two outputs;
// - download and rebuild: the same through the public API from the
//   simulated camera (exposure and the camera's own rendering not timed);
// - product-2 readout: every row through the public API, with the number of
//   exchanges one frame takes.
//
// At the end the ratios to memcpy are printed; docs/performance.md says how
// to run this and what it measured.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/seconds_reporter.h"
#include "libzeb/camera/frame_layout.h"
#include "libzeb/core/device_table.h"
#include "libzeb/include/libzeb.h"
#include "sim/devices/camera_models.h"
#include "sim/sim.h"
#include "sim/sky/sky.h"

namespace {

constexpr int32_t side = 4096;
constexpr size_t frame_bytes = size_t(side) * side * 2;

const zeb_frame_geometry plain{side, 0, 0, side, side, 0, 0, side};
const zeb_frame_geometry sections_outputs{side / 2, 2, side / 2, 0, side / 2, 0, side / 2, 1};

void bytes_processed(benchmark::State& state)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame_bytes));
}

void BM_memcpy(benchmark::State& state)
{
    std::vector<uint16_t> from(frame_bytes / 2, 1), to(frame_bytes / 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), frame_bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    bytes_processed(state);
}

// A frame as the camera streams it, stored as a download stores it.
std::vector<uint16_t> stored_frame(const zeb_frame_geometry& g)
{
    std::vector<uint16_t> image(frame_bytes / 2);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = sim::test_pattern_value(int32_t(i % side), int32_t(i / side), 1, 1);
    const zeb_frame_geometry sg{uint16_t(g.grab_height),   uint16_t(g.top_flush),
                                uint16_t(g.bottom_height), uint16_t(g.bottom_flush),
                                uint16_t(g.left_width),    uint16_t(g.left_offset),
                                uint16_t(g.right_width),   uint16_t(g.right_offset)};
    const std::vector<uint8_t> stream = sim::readout_stream(sg, image);
    std::vector<uint16_t> frame(frame_bytes / 2);
    zeb_frame_store(g, frame.data(), int64_t(frame.size()), 0, stream.data(),
                    int64_t(frame.size()));
    // What any row contains must not change with speed.
    std::vector<uint16_t> row(side);
    for (int32_t r = 0; r < side; r += 511) {
        zeb_frame_extract_row(g, zeb_frame_locate_row(g, r), frame.data(), int64_t(frame.size()),
                              int64_t(frame.size()), row.data(), side);
        if (std::memcmp(row.data(), image.data() + size_t(r) * side, side * 2) != 0) {
            std::fprintf(stderr, "camera_bench: row %d is not the image's\n", r);
            std::exit(1);
        }
    }
    return frame;
}

void BM_rebuild(benchmark::State& state, const zeb_frame_geometry& g)
{
    const std::vector<uint16_t> frame = stored_frame(g);
    std::vector<uint16_t> image(frame_bytes / 2);
    const int64_t samples = int64_t(frame.size());
    for (auto _ : state) {
        for (int32_t r = 0; r < side; ++r)
            zeb_frame_extract_row(g, zeb_frame_locate_row(g, r), frame.data(), samples, samples,
                                  image.data() + size_t(r) * side, side);
        benchmark::DoNotOptimize(image.data());
        benchmark::ClobberMemory();
    }
    bytes_processed(state);
}

// The stream placed in the frame as it arrives (the download's share).
void BM_store(benchmark::State& state, const zeb_frame_geometry& g)
{
    std::vector<uint8_t> stream(frame_bytes, 0x5A);
    std::vector<uint16_t> frame(frame_bytes / 2);
    const int64_t samples = int64_t(frame.size());
    for (auto _ : state) {
        for (int64_t at = 0; at < samples; at += 65024 / 2)
            zeb_frame_store(g, frame.data(), samples, at, stream.data() + 2 * at,
                            std::min<int64_t>(65024 / 2, samples - at));
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    bytes_processed(state);
}

std::string camera(int product, const std::string& readout)
{
    const std::string s = std::to_string(side);
    return R"({"time_scale": 0, "usb": [{"name": "zebcam0", "product_id": )" +
           std::to_string(product) + R"(, "release": "0x0300", "serial": "B1", "camera": {
             "hwrev": "0x0201", "array": [)" +
           s + ", " + s + R"(], "visible": [0, 0, )" + s + ", " + s +
           R"(], "sky": {"pattern": "test"})" + readout + "}}]}";
}

zeb_handle open_camera(benchmark::State& state, const std::string& description)
{
    std::string error;
    zeb_handle h = -1;
    if (!sim::configure(description, &error) ||
        ZEBOpen(&h, "zebcam0", ZEB_IFACE_USB | ZEB_TYPE_CAMERA)) {
        state.SkipWithError(("cannot open the simulated camera: " + error).c_str());
        return -1;
    }
    ZEBSetExposureTime(h, 0);
    return h;
}

// Exposes and lets the camera read its sensor out, untimed.
void expose(zeb_handle h)
{
    ZEBExposeFrame(h);
    sim::advance_time(1);
    uint32_t status;
    ZEBGetDeviceStatus(h, &status);
}

void close_camera(zeb_handle h)
{
    ZEBClose(h);
    sim::disable();
}

void BM_download_rebuild(benchmark::State& state, const std::string& readout)
{
    zeb_handle h = open_camera(state, camera(10, readout));
    if (h < 0)
        return;
    std::vector<uint16_t> image(frame_bytes / 2);
    for (auto _ : state) {
        state.PauseTiming();
        expose(h);
        state.ResumeTiming();
        for (int32_t r = 0; r < side; ++r)
            ZEBGrabRow(h, image.data() + size_t(r) * side, side);
        benchmark::ClobberMemory();
    }
    if (image[size_t(side) * side - 1] != sim::test_pattern_value(side - 1, side - 1, 1, 1))
        state.SkipWithError("the last pixel is not the image's");
    close_camera(h);
    bytes_processed(state);
}

// Counts the exchanges of one camera.
zeb_io_fn counted_io = nullptr;
int64_t exchanges = 0;
int counting_io(zeb_handle handle, void* buffer, int32_t* write_count, int32_t* read_count)
{
    ++exchanges;
    return counted_io(handle, buffer, write_count, read_count);
}

void BM_product2_readout(benchmark::State& state)
{
    zeb_handle h = open_camera(state, camera(2, ""));
    if (h < 0)
        return;
    counted_io = zeb_devices[h]->zeb_io;
    zeb_devices[h]->zeb_io = counting_io;
    std::vector<uint16_t> image(frame_bytes / 2);
    int64_t frame_exchanges = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ZEBExposeFrame(h);
        sim::advance_time(1);
        exchanges = 0;
        state.ResumeTiming();
        for (int32_t r = 0; r < side; ++r)
            ZEBGrabRow(h, image.data() + size_t(r) * side, side);
        frame_exchanges = exchanges;
        benchmark::ClobberMemory();
    }
    if (image[size_t(side) * side - 1] != sim::test_pattern_value(side - 1, side - 1, 1, 1))
        state.SkipWithError("the last pixel is not the image's");
    state.counters["exchanges_per_frame"] = double(frame_exchanges);
    zeb_devices[h]->zeb_io = counted_io;
    close_camera(h);
    bytes_processed(state);
}

const std::string plain_readout;
const std::string two_by_two = R"(, "readout": {"sections": 2, "outputs": 2, "top_flush": 2,
                                                "right_offset": 1})";

BENCHMARK(BM_memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_rebuild, plain, plain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_rebuild, sections_outputs, sections_outputs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_store, plain, plain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_store, sections_outputs, sections_outputs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_download_rebuild, plain, plain_readout)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_download_rebuild, sections_outputs, two_by_two)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_product2_readout)->Unit(benchmark::kMillisecond)->UseRealTime();

// The ratios of every benchmark against memcpy of the same bytes.
void print_ratios(const std::map<std::string, double>& seconds)
{
    const auto base = seconds.find("BM_memcpy/real_time");
    if (base == seconds.end())
        return;
    std::printf("\nTime per 4096 x 4096 frame against memcpy of its %zu bytes (%.2f ms):\n",
                frame_bytes, base->second * 1e3);
    for (const auto& [name, time] : seconds)
        if (name != base->first)
            std::printf("  %-45s %8.2f ms  %6.2f x memcpy\n", name.c_str(), time * 1e3,
                        time / base->second);
}

}  // namespace

int main(int argc, char** argv)
{
    ZEBLibAttach();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SecondsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratios(reporter.seconds());
    benchmark::Shutdown();
    ZEBLibDetach();
    return 0;
}
