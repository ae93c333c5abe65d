// The simulated USB cameras: what each family tells about itself, how it
// reads its sensor out, its cooler and its modes (docs/simulator.md).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libzeb/contract/camera10_protocol.h"
#include "sim/description/kinds.h"
#include "sim/devices/command_model.h"
#include "sim/sky/sky.h"

namespace sim {

// How a product-10 camera reads its sensor: through one or two sections
// (the top one from the top down, the bottom one from the bottom up) and
// one or two outputs (the left one from the left end, the right one from
// the right end).
struct ReadoutConfig {
    int sections = 1;                            // 1 or 2
    int outputs = 1;                             // 1 or 2
    uint16_t top_flush = 0, bottom_flush = 0;    // rows each section clears first
    uint16_t left_offset = 0, right_offset = 0;  // pixel clocks before each output starts
    std::optional<uint32_t> left_columns;        // columns of the left output (default half)
    double seconds = 0;                          // simulated readout time after the exposure
    // A geometry reported whatever the request, for cameras that report
    // something else than the image asked for.
    std::optional<zeb_frame_geometry> fixed;
};

// The cooler: the sensor approaches its set point (as far as the cooler
// can pull it below the ambient temperature) over time.
struct CoolerConfig {
    double ambient = 20.0;        // degrees; also the sensor's temperature at start
    double max_delta = 40.0;      // how far below the ambient the cooler can go
    double max_heat = 0.0;        // how far above it, reversed, it can warm the sensor
    double time_constant = 30.0;  // simulated seconds to close 63 % of the gap
};

// What a simulated camera knows about itself (its JSON "camera" object).
struct CameraConfig {
    std::string name;  // the device's name, for the world's quantities
    uint16_t product_id = 10;
    uint16_t release = 0x0100;  // firmware: the device release number
    uint16_t hwrev = 0x0100;
    uint16_t serno = 1;
    std::string sensor;                 // product 10: the second name text
    std::string model;                  // product 10: the model text; product 2: its name
    std::array<uint32_t, 2> array{};    // width, height
    std::array<uint32_t, 4> visible{};  // left, top, width, height
    std::array<double, 2> pixel{9.0, 9.0};
    uint32_t capabilities = 0;
    uint16_t info_length = 25;  // product 10: length of the 0x0003 reply
    // Product 10: the largest frame it reads out, in bytes; it sends
    // nothing of a larger one (only an image area beyond any sensor, or a
    // geometry that describes none, asks for one).
    uint64_t largest_frame = uint64_t(1) << 30;
    uint16_t model_id = 0;                // product 2: key of the sensor table
    double slope = 1.0, intercept = 0.0;  // product 2: degrees = AD x slope + intercept
    std::vector<std::string> modes;       // product 10: readout mode names
    ReadoutConfig readout;
    CoolerConfig cooler;
};

// Product ids that belong to a camera family.
bool is_camera_product(uint16_t product_id);

// The camera's sky for the sensor it knows (a product-2 camera of older
// firmware learns its sensor only when the host tells it).
using SkyMaker = std::function<std::unique_ptr<Sky>(const SensorGeometry& sensor)>;
SensorGeometry sensor_geometry(const CameraConfig& config);

std::unique_ptr<UsbModel> make_camera10(const CameraConfig& config, const Shared& shared,
                                        const SkyMaker& sky);
std::unique_ptr<UsbModel> make_camera2(const CameraConfig& config, const Shared& shared,
                                       SkyMaker sky);

// The product-10 stream of one frame: the image's rows (top row first,
// `geometry` says how many and how wide) in the camera's readout order,
// each sample two bytes, most significant first.
zeb_frame_geometry frame_geometry(const ReadoutConfig& readout, uint32_t columns, uint32_t rows);
std::vector<uint8_t> readout_stream(const zeb_frame_geometry& geometry,
                                    const std::vector<uint16_t>& image);
// The same into `stream`, whose memory is used again.
void readout_stream(const zeb_frame_geometry& geometry, const std::vector<uint16_t>& image,
                    std::vector<uint8_t>& stream);

}  // namespace sim
