// The devices of a bus, served inside the process that holds it: the
// library's own process, or the simulator service.
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "sim/bus/bus.h"
#include "sim/bus/device_names.h"
#include "sim/bus/simulation.h"
#include "sim/description/fault_injection.h"

namespace sim {

namespace {

// A USB device by its interface path or, as "\\.\<name>", by its driver name.
std::shared_ptr<UsbDevice> find_usb(const Bus& bus, const char* path)
{
    const bool kernel_name = std::strncmp(path, "\\\\.\\", 4) == 0;
    for (const auto& d : bus.usb) {
        if (!d->plugged())
            continue;
        if (same_name(d->path(), path))
            return d;
        if (kernel_name && !d->identity().name.empty() && same_name(d->identity().name, path + 4))
            return d;
    }
    return nullptr;
}

// The first serial device claiming the path wins; the parallel lookups below work the same way.
std::shared_ptr<SerialDevice> find_serial(const Bus& bus, const char* path)
{
    for (const auto& d : bus.serial)
        if (d->named(path))
            return d;
    return nullptr;
}

std::shared_ptr<ParallelPort> find_parallel(const Bus& bus, const char* path)
{
    for (const auto& p : bus.parallel)
        if (p->named(path))
            return p;
    return nullptr;
}

std::shared_ptr<ParallelPort> port_holding(const Bus& bus, uint32_t address)
{
    for (const auto& p : bus.parallel)
        if (p->holds(address))
            return p;
    return nullptr;
}

// Every request reads the shared bus, so the devices, clock and world live as long as this
// simulation or any other holder of the bus.
class BusSimulation : public Simulation {
public:
    explicit BusSimulation(std::shared_ptr<Bus> bus) : bus_(std::move(bus)) {}

    // Simulated USB devices and parallel-port drivers are served here.  A
    // simulated serial port is handed to the system's serial code behind a
    // pseudo-terminal where there is one, else served here.  Any other path
    // is absent while the simulation runs.
    zp::DeviceRouter::claim route(const char* path, bool serial_in_process,
                                  std::string* system_path) override
    {
        // USB is matched before parallel; neither is redirected.
        if (find_usb(*bus_, path) || find_parallel(*bus_, path))
            return zp::DeviceRouter::claim::served;
        auto serial = find_serial(*bus_, path);
        if (!serial)
            return zp::DeviceRouter::claim::absent;
        // A pseudo-terminal is used only when serial ports are not to be served in the process and
        // stand_behind_pty gives a non-empty path.
        if (!serial_in_process) {
            const std::string near = serial->stand_behind_pty();
            if (!near.empty()) {
                *system_path = near;
                return zp::DeviceRouter::claim::redirected;
            }
        }
        return zp::DeviceRouter::claim::served;
    }

    std::unique_ptr<OpenDevice> open(const char* path) override
    {
        // Kinds are tried USB, then serial, then parallel; the first that matches the path
        // decides.
        if (auto usb = find_usb(*bus_, path))
            return open_usb(usb);
        if (auto serial = find_serial(*bus_, path))
            return open_serial(serial);  // sets the error when the port is taken
        if (auto parallel = find_parallel(*bus_, path))
            return open_parallel_driver(parallel);
        zp::set_last_error(zp::error_file_not_found);
        return nullptr;
    }

    std::vector<UsbInterface> usb_interfaces() override
    {
        std::vector<UsbInterface> list;
        // Only plugged devices are listed, matching what find_usb can open.
        for (const auto& d : bus_->usb)
            if (d->plugged())
                list.push_back({d->path(), d->identity().service});
        return list;
    }

    // Port registers: those of the simulated ports, nothing else.
    bool acquire_ports(uint16_t first, uint16_t count) override
    {
        // Every address is checked before any is acquired, so a range with one unheld address
        // acquires none. uint32_t arithmetic keeps first + count from wrapping: first 0xFFFF,
        // count 2 ends at 0x10001.
        for (uint32_t a = first; a < uint32_t(first) + count; ++a)
            if (!port_holding(*bus_, a)) {
                zp::set_last_error(zp::error_access_denied);
                return false;
            }
        for (uint32_t a = first; a < uint32_t(first) + count; ++a)
            port_holding(*bus_, a)->acquire(a);
        return true;
    }

    bool read_port(uint16_t address, uint8_t* value) override
    {
        auto port = port_holding(*bus_, address);
        if (!port) {
            zp::set_last_error(zp::error_access_denied);
            return false;
        }
        return port->read_register(address, value);
    }

    bool write_port(uint16_t address, uint8_t value) override
    {
        auto port = port_holding(*bus_, address);
        if (!port) {
            zp::set_last_error(zp::error_access_denied);
            return false;
        }
        return port->write_register(address, value);
    }

    // Time and world calls go straight to the bus's shared clock and world.
    double simulated_time() override { return bus_->clock->now(); }
    void set_time_scale(double scale) override { bus_->clock->set_scale(scale); }
    void advance_time(double seconds) override { bus_->clock->advance(seconds); }
    std::optional<double> quantity(const std::string& name) override
    {
        return bus_->world->get(name);
    }
    void set_quantity(const std::string& name, double value) override
    {
        bus_->world->set(name, value);
    }

    bool set_plugged(const std::string& device, bool plugged, std::optional<double> at) override
    {
        // A device matches by its name, regardless of case, or by its exact serial; an empty name
        // or serial never matches, and only the first match changes.
        for (const auto& d : bus_->usb)
            if ((!d->identity().name.empty() && same_name(d->identity().name, device.c_str())) ||
                (!d->identity().serial.empty() && d->identity().serial == device)) {
                d->set_plugged(plugged, at);
                return true;
            }
        return false;
    }

    bool add_faults(const std::string& device, const std::string& faults,
                    std::string* error) override
    {
        // Qualified so the free function is called, not this member of the same name.
        return sim::add_faults(*bus_, device, faults, error);
    }

    void clear_faults(const std::string& device) override { sim::clear_faults(*bus_, device); }

    bool settle_serial_line(const std::string& port, uint32_t real_ms) override
    {
        auto device = find_serial(*bus_, port.c_str());
        if (!device)
            return false;
        // Polls each real millisecond: elapsed ms is counts x 1000 / frequency, and the wait fails
        // once that exceeds real_ms. With real_ms 0 the line is checked about once.
        const int64_t start = zp::perf_counter();
        for (;;) {
            if (device->replies_on_line())
                return true;
            if (double(zp::perf_counter() - start) * 1000.0 / double(zp::perf_frequency()) >
                real_ms)
                return false;
            zp::sleep_ms(1);
        }
    }

    std::string serial_pty_path(const std::string& port) override
    {
        auto device = find_serial(*bus_, port.c_str());
        return device ? device->pty_path() : "";
    }

private:
    std::shared_ptr<Bus> bus_;
};

}  // namespace

std::shared_ptr<Simulation> simulate_bus(std::shared_ptr<Bus> bus)
{
    return std::make_shared<BusSimulation>(std::move(bus));
}

// "default" is the built-in description, text starting with '{' is JSON itself, and anything else
// is a file path read whole. Any exception is reported through error, and an empty bus is
// returned, so the caller always gets a bus.
std::shared_ptr<Bus> read_description(const std::string& description, std::string* error)
{
    try {
        if (description == "default")
            return load_bus(default_devices);
        if (!description.empty() && description[0] == '{')
            return load_bus(description);
        std::ifstream in(description, std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot read " + description);
        std::ostringstream text;
        text << in.rdbuf();
        return load_bus(text.str());
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return std::make_shared<Bus>();
    }
}

}  // namespace sim
