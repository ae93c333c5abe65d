// Devices go to the registered router while it is active (the simulator),
// otherwise to the operating system's backend.
#include <atomic>

#include "platform/os.h"
#include "platform/platform.h"

namespace zp {

namespace {

std::atomic<const DeviceRouter*> g_router{nullptr};

const DeviceRouter* active_router()
{
    const DeviceRouter* r = g_router.load();
    return r && r->active() ? r : nullptr;
}

// A handle remembers the backend that opened it, so it is served (and
// closed) there even if the router is switched meanwhile.
struct Opened {
    const DeviceBackend* backend;
    device_handle native;
};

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
        return open_with(os::device_backend(), path, access, share);
    char system_path[512];
    switch (router->route(path, system_path, sizeof system_path)) {
    case DeviceRouter::claim::served:
        return open_with(router->backend, path, access, share);
    case DeviceRouter::claim::redirected:
        return open_with(os::device_backend(), system_path, access, share);
    case DeviceRouter::claim::absent:
        break;
    }
    set_last_error(error_file_not_found);
    return invalid_device;
}

bool device_control(device_handle device, uint32_t code, const void* input, uint32_t input_size,
                    void* output, uint32_t output_size, uint32_t* returned)
{
    uint32_t ignored = 0;
    if (!returned)
        returned = &ignored;
    *returned = 0;
    Opened* o = opened(device);
    return o && o->backend->control(o->native, code, input, input_size, output, output_size,
                                    returned);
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
    const DeviceBackend& b = router ? router->backend : os::device_backend();
    return b.enumerate_usb(visit, context, failure ? failure : &ignored);
}

}  // namespace zp
