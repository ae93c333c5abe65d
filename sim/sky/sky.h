// What a simulated camera's sensor records: the seam between the cameras'
// protocols (which time exposures, bin, read out and stream) and the image
// they deliver.  Every simulated camera, USB or parallel port, asks its Sky
// for the true image of an exposure; tests compare what the driver rebuilds
// with that image pixel for pixel.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/description/kinds.h"

namespace sim {

// One exposure as the sensor takes it.
struct Exposure {
    // The image's first pixel in unbinned sensor coordinates (array area,
    // overscan included), and the binned columns and rows delivered.
    int32_t ul_x = 0, ul_y = 0;
    int32_t columns = 0, rows = 0;
    int32_t hbin = 1, vbin = 1;
    double seconds = 0;          // exposure time, simulated
    bool shutter_open = true;    // false: a dark frame (no sky, no stars)
    bool flood = false;          // the sensor was flooded first: it saturates
    double sensor_celsius = 20;  // sensor temperature during the exposure
    // Seeds the frame's noise: the same number gives the same frame.
    uint64_t frame_number = 0;
};

// The sensor's size, as its camera knows it.
struct SensorGeometry {
    int32_t array_width = 0, array_height = 0;  // unbinned, overscan included
    int32_t visible_left = 0, visible_top = 0;  // the light-sensitive part
    int32_t visible_width = 0, visible_height = 0;
    double pixel_microns = 9.0;
};

class Sky {
public:
    virtual ~Sky() = default;
    // The exposure's image: rows x columns values (row-major, top row
    // first), each a 16-bit sample as the camera's converter delivers it.
    // Pixels outside the array read as the bias level; nothing outside the
    // visible area sees light.
    virtual std::vector<uint16_t> render(const Exposure& exposure) const = 0;
};

// The sky of a camera description: its "sky" object (docs/simulator.md).
// By default, or with {"pattern": "stars"}, a star field seen through a
// noisy sensor (sim/star_field_sky.h), reproducible from the sky's seed and
// each exposure's frame number.  {"pattern": "test"} gives the test pattern:
// each pixel's value is a fixed function of its unbinned position and the
// binning, with no noise and no dependence on time or temperature, so that
// tests know every pixel.
std::unique_ptr<Sky> read_sky(const Reading& camera, const Shared& shared,
                              const SensorGeometry& sensor);

// The test pattern itself.
std::unique_ptr<Sky> make_test_pattern_sky();

// The test pattern's value for the binned pixel whose top-left unbinned
// pixel is (x, y).
uint16_t test_pattern_value(int32_t x, int32_t y, int32_t hbin, int32_t vbin);

}  // namespace sim
