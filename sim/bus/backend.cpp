// The simulator behind the platform's device interface: the one router of
// the process, which hands every path, enumeration and port register to the
// current simulation (inside the process, or the simulator service's).
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "sim/bus/bus.h"
#include "sim/bus/simulation.h"
#include "sim/service/service_client.h"
#include "sim/sim.h"

namespace sim {
namespace {

// Shared by every router entry: the mutex guards decided and simulation, so the environment is
// read once and a replacement is seen whole by the next current().
struct State {
    zp::Mutex mutex;
    bool decided = false;
    std::shared_ptr<Simulation> simulation;  // none: simulation off
};

State& state()
{
    // Never destroyed: the library may be called from other objects' destructors
    // at exit, after function-local statics would be gone.
    static State& s = *new State;
    return s;
}

// Read by route on every call: when true, simulated serial ports are served inside this process
// rather than behind a pseudo-terminal.
std::atomic<bool> g_serial_in_process{false};
// Handles opened through this router and not yet closed: open adds one, a successful close takes
// one away.
std::atomic<int> g_open_handles{0};

constexpr char service_prefix[] = "service:";

// A description, or "service:" and a description: the devices it describes
// served by the simulator service to every process that asks for the same
// (started by the first that does).  Where there is no service (Windows)
// the devices are simulated inside the process.
std::shared_ptr<Simulation> load(const std::string& description, std::string* error)
{
    // prefix is 8, the length of "service:" without its terminator; on a shorter description
    // compare looks only at what is there, so "serv" does not match.
    const size_t prefix = sizeof service_prefix - 1;
    if (description.compare(0, prefix, service_prefix) == 0) {
        // E.g. "service:default" leaves "default", for the service or for the in-process fallback.
        const std::string described = description.substr(prefix);
        if (auto service = connect_service(described, error))
            return service;
        std::fprintf(stderr,
                     "ZEB_SIM: no simulator service on this system: the devices are "
                     "simulated inside this process\n");
        // Every path ends in a simulation: the service's when it connects, else one over
        // read_description's bus, which is empty when the description failed.
        return simulate_bus(read_description(described, error));
    }
    return simulate_bus(read_description(description, error));
}

// What the environment asks for, decided once.
void decide(State& s)
{
    // decided is set before loading, so a failed or empty setting is never tried again; the caller
    // holds the mutex, so one thread loads while others wait.
    if (s.decided)
        return;
    s.decided = true;
    const char* value = std::getenv("ZEB_SIM");
    // Unset or empty ZEB_SIM leaves simulation null: simulation off, and route reports every path
    // absent.
    if (!value || !*value)
        return;
    std::string error;
    s.simulation = load(value, &error);
    // On an error the simulation over an empty bus is still kept: simulation is on, with no
    // devices.
    if (!error.empty())
        std::fprintf(stderr, "ZEB_SIM: %s (simulating no devices)\n", error.c_str());
}

// Returns a counted reference, so a caller keeps using its simulation even if replace() swaps it
// out meanwhile.
std::shared_ptr<Simulation> current()
{
    State& s = state();
    zp::MutexLock lock(s.mutex);
    decide(s);
    return s.simulation;
}

// Replaces the simulation; the old one goes (its serving threads end)
// outside the lock, unless someone still holds it.
void replace(std::shared_ptr<Simulation> simulation)
{
    State& s = state();
    std::shared_ptr<Simulation> old;
    {
        zp::MutexLock lock(s.mutex);
        // Marking the environment decided means that after configure or disable ZEB_SIM is never
        // read.
        s.decided = true;
        old = std::move(s.simulation);
        s.simulation = std::move(simulation);
    }
}

// ---- The router's device backend -------------------------------------------

zp::device_handle open(const char* path, unsigned, unsigned)
{
    auto simulation = current();
    // Off: error_file_not_found. On: simulation->open sets its own error when it opens nothing.
    std::unique_ptr<OpenDevice> opened = simulation ? simulation->open(path) : nullptr;
    if (!simulation)
        zp::set_last_error(zp::error_file_not_found);
    if (!opened)
        return zp::invalid_device;
    ++g_open_handles;
    // The handle is the OpenDevice's address; the handle owns it until close deletes it.
    return reinterpret_cast<zp::device_handle>(opened.release());
}

OpenDevice* opened(zp::device_handle h)
{
    // Both invalid_device and 0 are turned away with error_invalid_handle before the cast.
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
    // Requests a device file does not serve fail in OpenDevice's defaults with
    // error_invalid_function.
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
    // Deleting the handle's OpenDevice is its only release; the handle must not be used after
    // close.
    delete o;
    --g_open_handles;
    return true;
}

bool enumerate(zp::usb_visitor visit, void* context, zp::usb_enum_failure*)
{
    auto simulation = current();
    // With simulation off nothing is visited, and enumeration still reports success.
    if (!simulation)
        return true;
    // A visitor returning false stops the walk; the strings point into the list, which lives until
    // the loop ends.
    for (const auto& d : simulation->usb_interfaces())
        if (!visit({d.path.c_str(), d.service.c_str()}, context))
            break;
    return true;
}

// ---- Port registers: those of the simulated ports, nothing else --------------

bool acquire_ports(uint16_t first, uint16_t count)
{
    auto simulation = current();
    // Without a simulation no port register is reachable: error_access_denied, as in read_port and
    // write_port.
    if (!simulation) {
        zp::set_last_error(zp::error_access_denied);
        return false;
    }
    return simulation->acquire_ports(first, count);
}

bool read_port(uint16_t address, uint8_t* value)
{
    auto simulation = current();
    if (!simulation) {
        zp::set_last_error(zp::error_access_denied);
        return false;
    }
    return simulation->read_port(address, value);
}

bool write_port(uint16_t address, uint8_t value)
{
    auto simulation = current();
    if (!simulation) {
        zp::set_last_error(zp::error_access_denied);
        return false;
    }
    return simulation->write_port(address, value);
}

// ---- Routing ---------------------------------------------------------------------

bool active() { return current() != nullptr; }

zp::DeviceRouter::claim route(const char* path, char* system_path, size_t size)
{
    auto simulation = current();
    // Off: every path is absent.
    if (!simulation)
        return zp::DeviceRouter::claim::absent;
    std::string other;
    zp::DeviceRouter::claim claim = simulation->route(path, g_serial_in_process, &other);
    // served and absent pass through as the simulation gave them.
    if (claim != zp::DeviceRouter::claim::redirected)
        return claim;
    // The pseudo-terminal path is copied with its terminator only if it fits: a 10-character path
    // needs size 11 or more. Otherwise the claim becomes served and open serves the port inside
    // the process.
    if (!other.empty() && other.size() < size) {
        std::memcpy(system_path, other.c_str(), other.size() + 1);
        return claim;
    }
    return zp::DeviceRouter::claim::served;
}

// The table the platform consults for every device path, handle request and port register once
// set_device_router has registered it.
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

bool configure(const std::string& description, std::string* error)
{
    std::string why;
    // The result replaces the current simulation even when why is set; after a failed description
    // its devices are an empty bus.
    std::shared_ptr<Simulation> simulation = load(description, &why);
    replace(std::move(simulation));
    if (error && !why.empty())
        *error = why;
    // True only when loading left no message.
    return why.empty();
}

// Replacing with none turns simulation off; decided stays true, so ZEB_SIM is not read again.
void disable() { replace(nullptr); }

int open_handles() { return g_open_handles.load(); }

double simulated_time()
{
    auto simulation = current();
    // Off: simulated time reads 0.
    return simulation ? simulation->simulated_time() : 0;
}

void set_time_scale(double scale)
{
    if (auto simulation = current())
        simulation->set_time_scale(scale);
}

void advance_time(double seconds)
{
    if (auto simulation = current())
        simulation->advance_time(seconds);
}

std::optional<double> quantity(const std::string& name)
{
    auto simulation = current();
    return simulation ? simulation->quantity(name) : std::nullopt;
}

void set_quantity(const std::string& name, double value)
{
    if (auto simulation = current())
        simulation->set_quantity(name, value);
}

bool set_plugged(const std::string& device, bool plugged, std::optional<double> at)
{
    auto simulation = current();
    // False when off, or when no USB device matches the name or serial.
    return simulation && simulation->set_plugged(device, plugged, at);
}

bool add_faults(const std::string& device, const std::string& faults, std::string* error)
{
    auto simulation = current();
    if (!simulation) {
        if (error)
            *error = "no simulated devices";
        return false;
    }
    return simulation->add_faults(device, faults, error);
}

void clear_faults(const std::string& device)
{
    if (auto simulation = current())
        simulation->clear_faults(device);
}

// route reads this on every call, so the setting affects only routes made after it.
void serve_serial_in_process(bool in_process) { g_serial_in_process = in_process; }

bool settle_serial_line(const std::string& port, uint32_t real_ms)
{
    auto simulation = current();
    // False when off, or when no simulated serial port has that name.
    return simulation && simulation->settle_serial_line(port, real_ms);
}

std::string serial_pty_path(const std::string& port)
{
    auto simulation = current();
    // Empty when off, or when the simulation gives no pseudo-terminal path.
    return simulation ? simulation->serial_pty_path(port) : "";
}

}  // namespace sim
