// Devices and port registers go to the registered router while it is active
// (the simulator), otherwise to the operating system's backends.
#include <atomic>

#include "platform/os.h"
#include "platform/platform.h"

namespace zp {

namespace {

// Holds the one registered router; it is atomic so that registering a router while other threads
// make calls needs no lock.
std::atomic<const DeviceRouter*> g_router{nullptr};

const DeviceRouter* active_router()
{
    const DeviceRouter* r = g_router.load();
    // A registered but inactive router counts as none, so calls fall through to the operating
    // system's backends.
    return r && r->active() ? r : nullptr;
}

// A handle remembers the backend that opened it, so it is served (and
// closed) there even if the router is switched meanwhile.
struct Opened {
    const DeviceBackend* backend;
    device_handle native;
};

// A device_handle handed out by this layer is really a pointer to an Opened made in open_with;
// invalid_device and 0 are rejected with error_invalid_handle before the cast.
Opened* opened(device_handle device)
{
    if (device == invalid_device || device == 0) {
        set_last_error(error_invalid_handle);
        return nullptr;
    }
    return reinterpret_cast<Opened*>(device);
}

device_handle open_with(const DeviceBackend& b, const char* path, unsigned access, unsigned share)
{
    device_handle native = b.open(path, access, share);
    if (native == invalid_device)
        return invalid_device;
    // The backend's own handle is wrapped so every later call reaches the same backend;
    // close_device deletes the wrapper.
    return reinterpret_cast<device_handle>(new Opened{&b, native});
}

}  // namespace

void set_device_router(const DeviceRouter* router) { g_router.store(router); }

const DeviceRouter* device_router() { return g_router.load(); }

device_handle open_device(const char* path, unsigned access, unsigned share)
{
    if (!path) {
        set_last_error(error_invalid_parameter);
        return invalid_device;
    }
    const DeviceRouter* router = active_router();
    if (!router)
        return open_with(os::device_backend_for(path), path, access, share);
    char system_path[512];
    // Redirection opens system_path, the name the router wrote into the 512-byte buffer, through
    // whichever system backend fits that name rather than the original path.
    switch (router->route(path, system_path, sizeof system_path)) {
    case DeviceRouter::claim::served:
        return open_with(router->backend, path, access, share);
    case DeviceRouter::claim::redirected:
        return open_with(os::device_backend_for(system_path), system_path, access, share);
    case DeviceRouter::claim::absent:
        break;
    }
    // An absent claim, or any value outside the three cases, reports error_file_not_found without
    // asking the operating system.
    set_last_error(error_file_not_found);
    return invalid_device;
}

bool device_control(device_handle device, uint32_t code, const void* input, uint32_t input_size,
                    void* output, uint32_t output_size, uint32_t* returned)
{
    // A rejected handle leaves the count at 0, and a null counter is replaced by a local one, so
    // the backend always gets somewhere to write.
    uint32_t ignored = 0;
    if (!returned)
        returned = &ignored;
    *returned = 0;
    Opened* o = opened(device);
    return o &&
           o->backend->control(o->native, code, input, input_size, output, output_size, returned);
}

bool read_device(device_handle device, void* data, uint32_t size, uint32_t* got)
{
    uint32_t ignored = 0;
    if (!got)
        got = &ignored;
    *got = 0;
    Opened* o = opened(device);
    return o && o->backend->read(o->native, data, size, got);
}

bool write_device(device_handle device, const void* data, uint32_t size, uint32_t* put)
{
    uint32_t ignored = 0;
    if (!put)
        put = &ignored;
    *put = 0;
    Opened* o = opened(device);
    return o && o->backend->write(o->native, data, size, put);
}

bool close_device(device_handle device)
{
    Opened* o = opened(device);
    if (!o)
        return false;
    bool ok = o->backend->close(o->native);
    delete o;
    return ok;
}

bool enumerate_usb(usb_visitor visit, void* context, usb_enum_failure* failure)
{
    usb_enum_failure ignored{};
    const DeviceRouter* router = active_router();
    // Enumeration follows the router if it is active at this moment, not the backend that opened
    // any handle.
    const DeviceBackend& b = router ? router->backend : os::usb_backend();
    return b.enumerate_usb(visit, context, failure ? failure : &ignored);
}

namespace {

// A serial entry of the backend that opened the device; a backend without
// serial ports leaves it empty.
template <typename Entry, typename... Args>
bool serial_call(device_handle device, Entry DeviceBackend::*entry, const Args&... args)
{
    Opened* o = opened(device);
    if (!o)
        return false;
    // The member pointer selects one entry of the backend table; an empty entry fails with
    // error_invalid_function instead of being called.
    if (!(o->backend->*entry)) {
        set_last_error(error_invalid_function);
        return false;
    }
    return (o->backend->*entry)(o->native, args...);
}

}  // namespace

bool configure_serial(device_handle device, uint32_t baud)
{
    return serial_call(device, &DeviceBackend::configure_serial, baud);
}

bool set_serial_timeouts(device_handle device, const serial_timeouts& timeouts)
{
    return serial_call(device, &DeviceBackend::set_serial_timeouts, timeouts);
}

bool drop_serial_input(device_handle device)
{
    return serial_call(device, &DeviceBackend::drop_serial_input);
}

// The operating system's registers are used only as far as they were
// granted: touching one that was not can end the process.
namespace {
// One bit per 16-bit port address, held in 2048 words of 32 bits: address 0x378 (888) is word 27,
// bit 24.
std::atomic<uint32_t> g_granted_ports[65536 / 32];

bool granted(uint16_t address)
{
    return (g_granted_ports[address / 32].load() >> (address % 32)) & 1u;
}
}  // namespace

bool acquire_ports(uint16_t first, uint16_t count)
{
    // The range must end within the 65536 addresses: first 0xFFFF with count 2 gives 65537 and is
    // refused.
    if (uint32_t(first) + count > 65536) {
        set_last_error(error_invalid_parameter);
        return false;
    }
    // Ports acquired through a router are not marked in the bitmap, so they stay unusable once the
    // router turns inactive.
    if (const DeviceRouter* router = active_router())
        return router->ports.acquire(first, count);
    if (!os::port_backend().acquire(first, count))
        return false;
    // Bits are set only after the system has granted the whole range; fetch_or lets concurrent
    // acquisitions add bits without losing each other's.
    for (uint32_t a = first; a < uint32_t(first) + count; ++a)
        g_granted_ports[a / 32].fetch_or(1u << (a % 32));
    return true;
}

bool read_port(uint16_t address, uint8_t* value)
{
    if (!value) {
        set_last_error(error_invalid_parameter);
        return false;
    }
    if (const DeviceRouter* router = active_router())
        return router->ports.read(address, value);
    // Without a router, an address outside every granted range fails with error_access_denied
    // before the system is touched.
    if (!granted(address)) {
        set_last_error(error_access_denied);
        return false;
    }
    return os::port_backend().read(address, value);
}

bool write_port(uint16_t address, uint8_t value)
{
    if (const DeviceRouter* router = active_router())
        return router->ports.write(address, value);
    if (!granted(address)) {
        set_last_error(error_access_denied);
        return false;
    }
    return os::port_backend().write(address, value);
}

}  // namespace zp
