// The simulated devices of the process: loaded from a JSON description.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/usb_device.h"

namespace sim {

struct Bus {
    double time_scale = 1.0;  // 0.1 runs simulated time ten times faster
    std::vector<std::shared_ptr<UsbDevice>> usb;
};

// Parse a JSON description into a bus; throws std::runtime_error with a
// message naming the offending field.
std::shared_ptr<Bus> load_bus(const std::string& json_text);

// The built-in devices of ZEB_SIM=default.
extern const char default_devices[];

// The current bus, or none while simulation is off.
std::shared_ptr<Bus> current_bus();

}  // namespace sim
