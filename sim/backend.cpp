// The simulator behind the platform's device interface.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/platform.h"
#include "sim/bus.h"
#include "sim/sim.h"

namespace sim {
namespace {

// The mutex guards both fields. decided becomes true once ZEB_SIM has been looked at, or once
// configure or disable has overridden it.
struct State {
    zp::Mutex mutex;
    bool decided = false;
    std::shared_ptr<Bus> bus;  // none: simulation off
};

State& state()
{
    static State s;
    return s;
}

bool load(const std::string& description, std::shared_ptr<Bus>& bus, std::string* error)
{
    try {
        // "default" loads the built-in devices, text starting with '{' is loaded as it stands, and
        // anything else is read whole as a file path.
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
        // After any exception the bus is an empty Bus rather than null, so the simulation stays on
        // with no devices and the error text is handed back.
        bus = std::make_shared<Bus>();
        if (error)
            *error = e.what();
        return false;
    }
}

// What the environment asks for, decided once.
void decide(State& s)
{
    // Only the first call reads ZEB_SIM. An unset or empty value leaves bus null, which means
    // simulation is off.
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

// Handles are the address of one of these.
struct OpenUsb {
    // The shared pointer keeps the device alive while its handle is open, even if the bus is
    // replaced.
    std::shared_ptr<UsbDevice> device;
};

std::atomic<int> g_open_handles{0};

std::shared_ptr<UsbDevice> find_usb(const char* path)
{
    auto bus = current_bus();
    if (!bus)
        return nullptr;
    // Case folding covers ASCII letters only; every other byte must match exactly.
    auto equal_nocase = [](const std::string& a, const char* b) {
        if (a.size() != std::strlen(b))
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            char x = a[i], y = b[i];
            if (x >= 'A' && x <= 'Z')
                x = char(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z')
                y = char(y - 'A' + 'a');
            if (x != y)
                return false;
        }
        return true;
    };
    // A path such as "\\.\CAM0" is also compared, after its four-character prefix, with the
    // device's identity name, so a device named "cam0" matches.
    const bool kernel_name = std::strncmp(path, "\\\\.\\", 4) == 0;
    for (const auto& d : bus->usb) {
        // Unplugged devices are skipped for both kinds of name.
        if (!d->plugged())
            continue;
        if (equal_nocase(d->path(), path))
            return d;
        if (kernel_name && !d->identity().name.empty() && equal_nocase(d->identity().name, path + 4))
            return d;
    }
    return nullptr;
}

zp::device_handle open(const char* path, unsigned, unsigned)
{
    auto device = find_usb(path);
    if (!device) {
        zp::set_last_error(zp::error_file_not_found);
        return zp::invalid_device;
    }
    // Each successful open adds one to the count, and the handle is the address of a new heap
    // OpenUsb.
    ++g_open_handles;
    return reinterpret_cast<zp::device_handle>(new OpenUsb{device});
}

OpenUsb* opened(zp::device_handle h)
{
    // An invalid or zero handle sets the invalid-handle error and yields null.
    if (h == zp::invalid_device || h == 0) {
        zp::set_last_error(zp::error_invalid_handle);
        return nullptr;
    }
    return reinterpret_cast<OpenUsb*>(h);
}

bool control(zp::device_handle h, uint32_t code, const void* input, uint32_t input_size,
             void* output, uint32_t output_size, uint32_t* returned)
{
    *returned = 0;
    OpenUsb* o = opened(h);
    return o && o->device->control(code, input, input_size, output, output_size, returned);
}

bool read(zp::device_handle h, void*, uint32_t, uint32_t* got)
{
    *got = 0;
    // Reading and writing always fail: a valid handle gets the invalid-parameter error, and any
    // other handle gets the error set by opened.
    if (opened(h))
        zp::set_last_error(zp::error_invalid_parameter);
    return false;
}

bool write(zp::device_handle h, const void*, uint32_t, uint32_t* put)
{
    *put = 0;
    if (opened(h))
        zp::set_last_error(zp::error_invalid_parameter);
    return false;
}

bool close(zp::device_handle h)
{
    OpenUsb* o = opened(h);
    if (!o)
        return false;
    // The handle refers to freed memory after this and must not be used again.
    delete o;
    --g_open_handles;
    return true;
}

// With no bus, enumeration succeeds having visited nothing; a visitor that returns false stops the
// walk early.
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

// No port is simulated yet: every register is out of reach.
bool acquire_ports(uint16_t, uint16_t)
{
    zp::set_last_error(zp::error_access_denied);
    return false;
}

bool read_port(uint16_t, uint8_t*)
{
    zp::set_last_error(zp::error_access_denied);
    return false;
}

bool write_port(uint16_t, uint8_t)
{
    zp::set_last_error(zp::error_access_denied);
    return false;
}

bool active() { return current_bus() != nullptr; }

// Simulated USB devices are served here; any other path is absent while the
// simulation runs.
zp::DeviceRouter::claim route(const char* path, char*, size_t)
{
    // Served means a plugged simulated device matches the path.
    return find_usb(path) ? zp::DeviceRouter::claim::served : zp::DeviceRouter::claim::absent;
}

const zp::DeviceRouter router = {
    active,
    route,
    {open, control, read, write, close, enumerate},
    {acquire_ports, read_port, write_port},
};

// Registered when the library is loaded, before any device is opened.
struct Registration {
    // A namespace-scope object whose constructor installs the router as the library loads.
    Registration() { zp::set_device_router(&router); }
} registration;

}  // namespace

// Takes the lock, settles the environment on the first call, and returns a shared copy that
// callers can keep after the lock is released.
std::shared_ptr<Bus> current_bus()
{
    State& s = state();
    zp::MutexLock lock(s.mutex);
    decide(s);
    return s.bus;
}

bool configure(const std::string& description, std::string* error)
{
    // Loading happens outside the lock. Marking the state decided means ZEB_SIM is never read
    // afterwards, and a failed load still installs the empty bus.
    std::shared_ptr<Bus> bus;
    bool ok = load(description, bus, error);
    State& s = state();
    zp::MutexLock lock(s.mutex);
    s.decided = true;
    s.bus = bus;
    return ok;
}

int open_handles() { return g_open_handles.load(); }

double simulated_time()
{
    auto bus = current_bus();
    // Time is 0 while simulation is off.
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
    // nullopt when simulation is off, or whatever the world's get returns otherwise.
    return bus ? bus->world->get(name) : std::nullopt;
}

void set_quantity(const std::string& name, double value)
{
    if (auto bus = current_bus())
        bus->world->set(name, value);
}

void disable()
{
    State& s = state();
    zp::MutexLock lock(s.mutex);
    // Decided stays true so the environment is not read again; handles already open keep their
    // devices.
    s.decided = true;
    s.bus.reset();
}

}  // namespace sim
