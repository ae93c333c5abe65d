// What the platform's router and the tests ask of the simulated devices,
// wherever they are: inside the process (a Bus of its own), or in the
// simulator service, which serves one set of devices to several processes
// as hardware does (sim/service).  Every call is safe from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "sim/bus/open_device.h"

namespace sim {

struct Bus;

class Simulation {
public:
    virtual ~Simulation() = default;

    // Who serves a path (platform/device_router.h); for `redirected`,
    // *system_path is what the operating system opens instead (the near
    // side of a pseudo-terminal standing in for a serial port).  With
    // `serial_in_process` a simulated serial port is served here as well.
    virtual zp::DeviceRouter::claim route(const char* path, bool serial_in_process,
                                          std::string* system_path) = 0;
    // Opens a path that route() claims as served; none, with the thread's
    // last error set, when it cannot be opened.
    virtual std::unique_ptr<OpenDevice> open(const char* path) = 0;

    struct UsbInterface {
        std::string path, service;
    };
    // The USB devices plugged in, in the order the system enumerates them.
    virtual std::vector<UsbInterface> usb_interfaces() = 0;

    // The simulated ports' registers; false with the last error set.
    virtual bool acquire_ports(uint16_t first, uint16_t count) = 0;
    virtual bool read_port(uint16_t address, uint8_t* value) = 0;
    virtual bool write_port(uint16_t address, uint8_t value) = 0;

    // What sim.h gives tests: the clock, the world, plugging devices in and
    // out, faults while the devices run, and the serial lines.
    virtual double simulated_time() = 0;
    virtual void set_time_scale(double scale) = 0;
    virtual void advance_time(double seconds) = 0;
    virtual std::optional<double> quantity(const std::string& name) = 0;
    virtual void set_quantity(const std::string& name, double value) = 0;
    virtual bool set_plugged(const std::string& device, bool plugged, std::optional<double> at) = 0;
    virtual bool add_faults(const std::string& device, const std::string& faults,
                            std::string* error) = 0;
    virtual void clear_faults(const std::string& device) = 0;
    virtual bool settle_serial_line(const std::string& port, uint32_t real_ms) = 0;
    virtual std::string serial_pty_path(const std::string& port) = 0;
};

// The devices of a bus, inside the process (bus_simulation.cpp).
std::shared_ptr<Simulation> simulate_bus(std::shared_ptr<Bus> bus);

// Reads a description (docs/simulator.md): "default", a JSON text, or the
// path of a JSON file.  On error, a bus without devices and *error says why.
std::shared_ptr<Bus> read_description(const std::string& description, std::string* error);

}  // namespace sim
