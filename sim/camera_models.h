// The simulated USB cameras: what each family answers about itself.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "sim/command_model.h"

namespace sim {

// What a simulated camera knows about itself (its JSON "camera" object).
struct CameraConfig {
    uint16_t product_id = 10;
    uint16_t release = 0x0100;      // firmware: the device release number
    uint16_t hwrev = 0x0100;
    uint16_t serno = 1;
    std::string sensor;             // product 10: the second name text
    std::string name;               // product 10: the model text; product 2: its name
    std::array<uint32_t, 2> array{};       // width, height
    std::array<uint32_t, 4> visible{};     // left, top, width, height
    std::array<double, 2> pixel{9.0, 9.0};
    uint32_t capabilities = 0;
    uint16_t info_length = 25;      // product 10: length of the 0x0003 reply
    uint16_t model_id = 0;          // product 2: key of the sensor table
    double slope = 1.0, intercept = 0.0;  // product 2 calibration (firmware 0x0201 on)
};

// Product ids that belong to a camera family.
bool is_camera_product(uint16_t product_id);

std::unique_ptr<UsbModel> make_camera10(const CameraConfig& config);
std::unique_ptr<UsbModel> make_camera2(const CameraConfig& config);

}  // namespace sim
