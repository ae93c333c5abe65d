// The simulator behind the platform's device interface: which paths it
// serves, the device files it opens, and the port registers.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/platform.h"
#include "sim/bus/bus.h"
#include "sim/bus/device_names.h"
#include "sim/bus/open_device.h"
#include "sim/sim.h"

namespace sim {
namespace {

struct State {
    zp::Mutex mutex;
    bool decided = false;
    std::shared_ptr<Bus> bus;  // none: simulation off
};

State& state()
{
    // Never destroyed: the library may be called from other objects' destructors
    // at exit, after function-local statics would be gone.
    static State& s = *new State;
    return s;
}

std::atomic<bool> g_serial_in_process{false};

bool load(const std::string& description, std::shared_ptr<Bus>& bus, std::string* error)
{
    try {
        if (description == "default") {
            bus = load_bus(default_devices);
        } else if (!description.empty() && description[0] == '{') {
            bus = load_bus(description);
        } else {
            std::ifstream in(description, std::ios::binary);
            if (!in)
                throw std::runtime_error("cannot read " + description);
            std::ostringstream text;
            text << in.rdbuf();
            bus = load_bus(text.str());
        }
        return true;
    } catch (const std::exception& e) {
        bus = std::make_shared<Bus>();
        if (error)
            *error = e.what();
        return false;
    }
}

// What the environment asks for, decided once.
void decide(State& s)
{
    if (s.decided)
        return;
    s.decided = true;
    const char* value = std::getenv("ZEB_SIM");
    if (!value || !*value)
        return;
    std::string error;
    if (!load(value, s.bus, &error))
        std::fprintf(stderr, "ZEB_SIM: %s (simulating no devices)\n", error.c_str());
}

// Replaces the bus; the old one goes (its serving threads end) outside the
// lock, unless someone still holds it.
void replace(std::shared_ptr<Bus> bus)
{
    State& s = state();
    std::shared_ptr<Bus> old;
    {
        zp::MutexLock lock(s.mutex);
        s.decided = true;
        old = std::move(s.bus);
        s.bus = std::move(bus);
    }
}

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

std::atomic<int> g_open_handles{0};

// ---- The router's device backend -------------------------------------------

zp::device_handle open(const char* path, unsigned, unsigned)
{
    auto bus = current_bus();
    std::unique_ptr<OpenDevice> opened;
    if (!bus) {
        zp::set_last_error(zp::error_file_not_found);
    } else if (auto usb = find_usb(*bus, path)) {
        opened = open_usb(usb);
    } else if (auto serial = find_serial(*bus, path)) {
        opened = open_serial(serial);  // sets the error when the port is taken
    } else if (auto parallel = find_parallel(*bus, path)) {
        opened = open_parallel_driver(parallel);
    } else {
        zp::set_last_error(zp::error_file_not_found);
    }
    if (!opened)
        return zp::invalid_device;
    ++g_open_handles;
    return reinterpret_cast<zp::device_handle>(opened.release());
}

OpenDevice* opened(zp::device_handle h)
{
    if (h == zp::invalid_device || h == 0) {
        zp::set_last_error(zp::error_invalid_handle);
        return nullptr;
    }
    return reinterpret_cast<OpenDevice*>(h);
}

bool control(zp::device_handle h, uint32_t code, const void* input, uint32_t input_size,
             void* output, uint32_t output_size, uint32_t* returned)
{
    OpenDevice* o = opened(h);
    return o && o->control(code, input, input_size, output, output_size, returned);
}

bool read(zp::device_handle h, void* data, uint32_t size, uint32_t* got)
{
    OpenDevice* o = opened(h);
    return o && o->read(data, size, got);
}

bool write(zp::device_handle h, const void* data, uint32_t size, uint32_t* put)
{
    OpenDevice* o = opened(h);
    return o && o->write(data, size, put);
}

bool configure_serial(zp::device_handle h, uint32_t baud)
{
    OpenDevice* o = opened(h);
    return o && o->configure_serial(baud);
}

bool set_serial_timeouts(zp::device_handle h, const zp::serial_timeouts& timeouts)
{
    OpenDevice* o = opened(h);
    return o && o->set_serial_timeouts(timeouts);
}

bool drop_serial_input(zp::device_handle h)
{
    OpenDevice* o = opened(h);
    return o && o->drop_serial_input();
}

bool close(zp::device_handle h)
{
    OpenDevice* o = opened(h);
    if (!o)
        return false;
    delete o;
    --g_open_handles;
    return true;
}

bool enumerate(zp::usb_visitor visit, void* context, zp::usb_enum_failure*)
{
    auto bus = current_bus();
    if (!bus)
        return true;
    for (const auto& d : bus->usb)
        if (d->plugged() && !visit({d->path().c_str(), d->identity().service.c_str()}, context))
            break;
    return true;
}

// ---- Port registers: those of the simulated ports, nothing else --------------

bool acquire_ports(uint16_t first, uint16_t count)
{
    auto bus = current_bus();
    for (uint32_t a = first; a < uint32_t(first) + count; ++a)
        if (!bus || !port_holding(*bus, a)) {
            zp::set_last_error(zp::error_access_denied);
            return false;
        }
    for (uint32_t a = first; a < uint32_t(first) + count; ++a)
        port_holding(*bus, a)->acquire(a);
    return true;
}

bool read_port(uint16_t address, uint8_t* value)
{
    auto bus = current_bus();
    auto port = bus ? port_holding(*bus, address) : nullptr;
    if (!port) {
        zp::set_last_error(zp::error_access_denied);
        return false;
    }
    return port->read_register(address, value);
}

bool write_port(uint16_t address, uint8_t value)
{
    auto bus = current_bus();
    auto port = bus ? port_holding(*bus, address) : nullptr;
    if (!port) {
        zp::set_last_error(zp::error_access_denied);
        return false;
    }
    return port->write_register(address, value);
}

// ---- Routing ---------------------------------------------------------------------

bool active() { return current_bus() != nullptr; }

// Simulated USB devices and parallel-port drivers are served here.  A
// simulated serial port is handed to the system's serial code behind a
// pseudo-terminal where there is one, else served here.  Any other path is
// absent while the simulation runs.
zp::DeviceRouter::claim route(const char* path, char* system_path, size_t size)
{
    auto bus = current_bus();
    if (!bus)
        return zp::DeviceRouter::claim::absent;
    if (find_usb(*bus, path) || find_parallel(*bus, path))
        return zp::DeviceRouter::claim::served;
    auto serial = find_serial(*bus, path);
    if (!serial)
        return zp::DeviceRouter::claim::absent;
    if (!g_serial_in_process) {
        const std::string near = serial->stand_behind_pty();
        if (!near.empty() && near.size() < size) {
            std::memcpy(system_path, near.c_str(), near.size() + 1);
            return zp::DeviceRouter::claim::redirected;
        }
    }
    return zp::DeviceRouter::claim::served;
}

const zp::DeviceRouter router = {
    active,
    route,
    {open, control, read, write, close, enumerate, configure_serial, set_serial_timeouts,
     drop_serial_input},
    {acquire_ports, read_port, write_port},
};

// Registered when the library is loaded, before any device is opened.
struct Registration {
    Registration() { zp::set_device_router(&router); }
} registration;

}  // namespace

std::shared_ptr<Bus> current_bus()
{
    State& s = state();
    zp::MutexLock lock(s.mutex);
    decide(s);
    return s.bus;
}

bool configure(const std::string& description, std::string* error)
{
    std::shared_ptr<Bus> bus;
    bool ok = load(description, bus, error);
    replace(std::move(bus));
    return ok;
}

void disable() { replace(nullptr); }

int open_handles() { return g_open_handles.load(); }

double simulated_time()
{
    auto bus = current_bus();
    return bus ? bus->clock->now() : 0;
}

void set_time_scale(double scale)
{
    if (auto bus = current_bus())
        bus->clock->set_scale(scale);
}

void advance_time(double seconds)
{
    if (auto bus = current_bus())
        bus->clock->advance(seconds);
}

std::optional<double> quantity(const std::string& name)
{
    auto bus = current_bus();
    return bus ? bus->world->get(name) : std::nullopt;
}

void set_quantity(const std::string& name, double value)
{
    if (auto bus = current_bus())
        bus->world->set(name, value);
}

bool set_plugged(const std::string& device, bool plugged, std::optional<double> at)
{
    auto bus = current_bus();
    if (!bus)
        return false;
    for (const auto& d : bus->usb)
        if ((!d->identity().name.empty() && same_name(d->identity().name, device.c_str())) ||
            (!d->identity().serial.empty() && d->identity().serial == device)) {
            d->set_plugged(plugged, at);
            return true;
        }
    return false;
}

void serve_serial_in_process(bool in_process) { g_serial_in_process = in_process; }

bool settle_serial_line(const std::string& port, uint32_t real_ms)
{
    auto bus = current_bus();
    auto device = bus ? find_serial(*bus, port.c_str()) : nullptr;
    if (!device)
        return false;
    const int64_t start = zp::perf_counter();
    for (;;) {
        if (device->replies_on_line())
            return true;
        if (double(zp::perf_counter() - start) * 1000.0 / double(zp::perf_frequency()) > real_ms)
            return false;
        zp::sleep_ms(1);
    }
}

std::string serial_pty_path(const std::string& port)
{
    auto bus = current_bus();
    auto device = bus ? find_serial(*bus, port.c_str()) : nullptr;
    return device ? device->pty_path() : "";
}

}  // namespace sim
