// The simulated devices of the process, loaded from a JSON description, with
// the clock and the world they share.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/bus/clock.h"
#include "sim/bus/parallel_port.h"
#include "sim/bus/serial_device.h"
#include "sim/bus/usb_device.h"
#include "sim/bus/world.h"

namespace sim {

struct Bus {
    explicit Bus(double time_scale = 1.0);
    ~Bus();  // stops the clock: every wait of a device ends
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    std::shared_ptr<Clock> clock;
    std::shared_ptr<World> world;
    std::vector<std::shared_ptr<UsbDevice>> usb;
    std::vector<std::shared_ptr<SerialDevice>> serial;
    std::vector<std::shared_ptr<ParallelPort>> parallel;
    // Served by the simulator service: how long it stays once no process
    // is connected (its "service" object's "linger"), when the description
    // says.
    std::optional<double> service_linger;
};

// Parse a JSON description into a bus; throws std::runtime_error with a
// message naming the offending field.
std::shared_ptr<Bus> load_bus(const std::string& json_text);

// The built-in devices of ZEB_SIM=default.
extern const char default_devices[];

}  // namespace sim
