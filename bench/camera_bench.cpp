// How fast a 4096 x 4096 frame comes off a camera and is rebuilt into rows,
// each measured beside memcpy of the same 32 MiB in the same run:
//
// - rebuild: the product-10 frame layout alone (no device), every row of a
//   downloaded frame rebuilt into an image, for the plain frame and for two
//   sections read through two outputs; store: the stream put into the frame
//   as it arrives;
// - download and rebuild: every row through the public API from a replay
//   device, which answers with a recorded frame of the simulated camera at
//   no cost of its own but the copy of its bytes (timed, and taken out in
//   the last table: the library alone);
// - simulated download: the same from the simulated camera itself
//   (exposure and the camera's rendering of its image not timed);
// - product-2 readout: every row through the public API, from the
//   simulated camera and from the replay device, with the number of
//   exchanges one frame takes.
//
// At the end the ratios to memcpy are printed.  With --instructions the
// program runs each measured operation once instead, for callgrind
// (scripts/bench --instructions), which counts the instructions between
// the toggles.  docs/performance.md says how to run this and what it
// measured.
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/replay_device.h"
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
constexpr size_t row_bytes = size_t(side) * 2;

const zeb_frame_geometry plain{side, 0, 0, side, side, 0, 0, side};
const zeb_frame_geometry sections_outputs{side / 2, 2, side / 2, 0, side / 2, 0, side / 2, 1};

// The image every camera here records: the test pattern.
const std::vector<uint16_t>& pattern()
{
    static const std::vector<uint16_t> image = [] {
        std::vector<uint16_t> p(frame_bytes / 2);
        for (size_t i = 0; i < p.size(); ++i)
            p[i] = sim::test_pattern_value(int32_t(i % side), int32_t(i / side), 1, 1);
        return p;
    }();
    return image;
}

// One measured operation: `prepare` (not measured) before each `measure`,
// which handles `bytes`.  `problem` says why it cannot run, or why what it
// did is wrong (checked after the measurements).
class Operation {
public:
    virtual ~Operation() = default;
    virtual void prepare() {}
    virtual void measure() = 0;
    virtual std::string check() { return ""; }
    virtual std::map<std::string, double> counters() { return {}; }
    size_t bytes = frame_bytes;
    std::string problem;
};

class Memcpy : public Operation {
public:
    void measure() override
    {
        std::memcpy(to_.data(), from_.data(), frame_bytes);
        benchmark::DoNotOptimize(to_.data());
        benchmark::ClobberMemory();
    }

private:
    std::vector<uint16_t> from_ = std::vector<uint16_t>(frame_bytes / 2, 1);
    std::vector<uint16_t> to_ = std::vector<uint16_t>(frame_bytes / 2);
};

// A frame as the camera streams it, stored as a download stores it.
std::vector<uint16_t> stored_frame(const zeb_frame_geometry& g, std::string* problem)
{
    const std::vector<uint16_t>& image = pattern();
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
    for (int32_t r = 0; r < side; ++r) {
        zeb_frame_extract_row(g, zeb_frame_locate_row(g, r), frame.data(), int64_t(frame.size()),
                              int64_t(frame.size()), row.data(), side);
        if (std::memcmp(row.data(), image.data() + size_t(r) * side, row_bytes) != 0) {
            *problem = "row " + std::to_string(r) + " is not the image's";
            break;
        }
    }
    return frame;
}

class Rebuild : public Operation {
public:
    explicit Rebuild(const zeb_frame_geometry& g) : g_(g), frame_(stored_frame(g, &problem)) {}
    void measure() override
    {
        const int64_t samples = int64_t(frame_.size());
        for (int32_t r = 0; r < side; ++r)
            zeb_frame_extract_row(g_, zeb_frame_locate_row(g_, r), frame_.data(), samples, samples,
                                  image_.data() + size_t(r) * side, side);
        benchmark::DoNotOptimize(image_.data());
        benchmark::ClobberMemory();
    }
    std::string check() override
    {
        return image_ == pattern() ? "" : "the rebuilt image is not the camera's";
    }

private:
    zeb_frame_geometry g_;
    std::vector<uint16_t> frame_;
    std::vector<uint16_t> image_ = std::vector<uint16_t>(frame_bytes / 2);
};

// The stream placed in the frame as it arrives (the download's share), in
// the reads of a download.
class Store : public Operation {
public:
    explicit Store(const zeb_frame_geometry& g) : g_(g) {}
    void measure() override
    {
        const int64_t samples = int64_t(frame_.size());
        for (int64_t at = 0; at < samples; at += 65024 / 2)
            zeb_frame_store(g_, frame_.data(), samples, at, stream_.data() + 2 * at,
                            std::min<int64_t>(65024 / 2, samples - at));
        benchmark::DoNotOptimize(frame_.data());
        benchmark::ClobberMemory();
    }

private:
    zeb_frame_geometry g_;
    std::vector<uint8_t> stream_ = std::vector<uint8_t>(frame_bytes, 0x5A);
    std::vector<uint16_t> frame_ = std::vector<uint16_t>(frame_bytes / 2);
};

std::string camera(int product, const std::string& readout)
{
    const std::string s = std::to_string(side);
    return R"({"time_scale": 0, "usb": [{"name": "zebcam0", "product_id": )" +
           std::to_string(product) + R"(, "release": "0x0300", "serial": "B1", "camera": {
             "hwrev": "0x0201", "array": [)" +
           s + ", " + s + R"(], "visible": [0, 0, )" + s + ", " + s +
           R"(], "sky": {"pattern": "test"})" + readout + "}}]}";
}

const std::string plain_readout;
const std::string two_by_two = R"(, "readout": {"sections": 2, "outputs": 2, "top_flush": 2,
                                                "right_offset": 1})";

// Counts the exchanges of the camera being measured.
zeb_io_fn g_counted_io = nullptr;
int64_t g_exchanges = 0;
int counting_io(zeb_handle handle, void* buffer, int32_t* write_count, int32_t* read_count)
{
    ++g_exchanges;
    return g_counted_io(handle, buffer, write_count, read_count);
}

// Rows of a simulated camera through the public API, from the camera
// itself or from a recording of one of its frames.
class Readout : public Operation {
public:
    Readout(int product, const std::string& readout, bool replayed) : product_(product)
    {
        if (replayed)
            replay_.emplace();
        std::string error;
        if (!sim::configure(camera(product, readout), &error) ||
            ZEBOpen(&h_, "zebcam0", ZEB_IFACE_USB | ZEB_TYPE_CAMERA)) {
            problem = "cannot open the simulated camera: " + error;
            h_ = -1;
            return;
        }
        ZEBSetExposureTime(h_, 0);
        g_counted_io = zeb_devices[h_]->zeb_io;
        zeb_devices[h_]->zeb_io = counting_io;
        // One frame from the camera, every row checked; recorded for the
        // replay.
        if (replay_)
            replay_->record();
        expose();
        g_exchanges = 0;
        grab(0, side);
        frame_exchanges_ = g_exchanges;
        if (image_ != pattern())
            problem = "the downloaded image is not the camera's";
        if (replay_)
            replay_->replay();
        // The simulated product-2 camera renders its image when the first
        // batch is asked for: that batch is not measured.
        if (product_ == 2 && !replay_) {
            first_rows_ = std::min(64, 65535 / (2 * side));
            bytes = size_t(side - first_rows_) * row_bytes;
        }
    }
    ~Readout() override
    {
        if (h_ >= 0) {
            zeb_devices[h_]->zeb_io = g_counted_io;
            ZEBClose(h_);
        }
        sim::disable();
    }
    void prepare() override
    {
        std::fill(image_.begin(), image_.end(), 0);
        expose();
        grab(0, first_rows_);
    }
    void measure() override
    {
        const double device_before = replay_ ? replay_->seconds() : 0;
        grab(first_rows_, side);
        benchmark::ClobberMemory();
        if (replay_) {
            device_seconds_ += replay_->seconds() - device_before;
            ++measured_;
        }
    }
    std::string check() override
    {
        if (replay_ && replay_->mismatches())
            return "the library asked the replay something else than it asked the camera";
        return image_ == pattern() ? "" : "the downloaded image is not the camera's";
    }
    std::map<std::string, double> counters() override
    {
        std::map<std::string, double> c = {{"exchanges_per_frame", double(frame_exchanges_)}};
        if (replay_ && measured_ > 0)
            c["device_seconds"] = device_seconds_ / double(measured_);
        return c;
    }

private:
    // Exposes and lets the camera read its sensor out.
    void expose()
    {
        ZEBExposeFrame(h_);
        sim::advance_time(1);
        uint32_t status;
        if (product_ == 10)
            ZEBGetDeviceStatus(h_, &status);
    }
    void grab(int32_t from, int32_t to)
    {
        for (int32_t r = from; r < to; ++r)
            ZEBGrabRow(h_, image_.data() + size_t(r) * side, side);
    }

    int product_;
    std::optional<ReplayDevice> replay_;
    zeb_handle h_ = -1;
    std::vector<uint16_t> image_ = std::vector<uint16_t>(frame_bytes / 2);
    int32_t first_rows_ = 0;
    int64_t frame_exchanges_ = 0;
    double device_seconds_ = 0;  // the replay's share of the measured frames
    int64_t measured_ = 0;
};

using Maker = std::function<std::unique_ptr<Operation>()>;

void run(benchmark::State& state, const Maker& make)
{
    const std::unique_ptr<Operation> op = make();
    if (!op->problem.empty()) {
        state.SkipWithError(op->problem.c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        op->prepare();
        state.ResumeTiming();
        op->measure();
    }
    if (const std::string wrong = op->check(); !wrong.empty())
        state.SkipWithError(wrong.c_str());
    for (const auto& [name, value] : op->counters())
        state.counters[name] = value;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(op->bytes));
}

// Every operation by its benchmark's name.
const std::vector<std::pair<std::string, Maker>>& operations()
{
    static const std::vector<std::pair<std::string, Maker>> all = {
        {"BM_memcpy", [] { return std::make_unique<Memcpy>(); }},
        {"BM_rebuild/plain", [] { return std::make_unique<Rebuild>(plain); }},
        {"BM_rebuild/sections_outputs", [] { return std::make_unique<Rebuild>(sections_outputs); }},
        {"BM_store/plain", [] { return std::make_unique<Store>(plain); }},
        {"BM_store/sections_outputs", [] { return std::make_unique<Store>(sections_outputs); }},
        {"BM_download_rebuild/plain",
         [] { return std::make_unique<Readout>(10, plain_readout, true); }},
        {"BM_download_rebuild/sections_outputs",
         [] { return std::make_unique<Readout>(10, two_by_two, true); }},
        {"BM_simulated_download/plain",
         [] { return std::make_unique<Readout>(10, plain_readout, false); }},
        {"BM_simulated_download/sections_outputs",
         [] { return std::make_unique<Readout>(10, two_by_two, false); }},
        {"BM_product2_readout/replayed", [] { return std::make_unique<Readout>(2, "", true); }},
        {"BM_product2_readout/simulated", [] { return std::make_unique<Readout>(2, "", false); }},
    };
    return all;
}

// The ratios of every benchmark against memcpy of the same bytes, from the
// bytes each handled per second.
void print_ratios(const char* what, const std::map<std::string, double>& rates)
{
    const auto base = rates.find("BM_memcpy/real_time");
    if (base == rates.end())
        return;
    std::printf(
        "\n%s per 4096 x 4096 frame (the fastest of repeated runs) against memcpy of its "
        "%zu bytes (%.2f ms):\n",
        what, frame_bytes, 1e3 * double(frame_bytes) / base->second);
    for (const auto& [name, rate] : rates)
        if (name != base->first)
            std::printf("  %-48s %8.2f ms  %6.2f x memcpy\n", name.c_str(),
                        1e3 * double(frame_bytes) / rate, base->second / rate);
}

// Each operation once, its instructions counted by callgrind between the
// toggles and written out under its name.
int count_instructions()
{
    for (const auto& [name, make] : operations()) {
        const std::unique_ptr<Operation> op = make();
        if (!op->problem.empty()) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), op->problem.c_str());
            return 1;
        }
        op->prepare();
        CALLGRIND_TOGGLE_COLLECT;
        op->measure();
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT(name.c_str());
        if (const std::string wrong = op->check(); !wrong.empty()) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), wrong.c_str());
            return 1;
        }
        std::printf("%s %zu\n", name.c_str(), op->bytes);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    ZEBLibAttach();
    if (argc == 2 && std::strcmp(argv[1], "--instructions") == 0) {
        const int status = count_instructions();
        ZEBLibDetach();
        return status;
    }
    for (const auto& [name, make] : operations())
        benchmark::RegisterBenchmark(name.c_str(), run, make)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SecondsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratios("Time", reporter.rates());
    print_ratios("Processor time", reporter.cpu_rates());
    std::map<std::string, double> own = reporter.own_rates();
    if (const auto base = reporter.rates().find("BM_memcpy/real_time");
        base != reporter.rates().end())
        own.insert(*base);
    print_ratios("The library's own time (the replay device's share taken out)", own);
    benchmark::Shutdown();
    ZEBLibDetach();
    return 0;
}
