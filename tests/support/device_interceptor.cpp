/*
 * Puts a copy of the current device router in front of the library. In the copy, control requests,
 * serial time-outs, line writes, closes and port reads and writes go through test hooks and then
 * on to the router that was in place. All state lives in file-level globals, so one interceptor
 * can stand at a time. The constructor records the previous router and the hooks and installs the
 * copy. The destructor puts the previous router back and clears the hooks and the recorded
 * time-outs.
 */
#include "support/device_interceptor.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/platform.h"

namespace {

const zp::DeviceRouter* g_previous = nullptr;
DeviceInterceptor::Hook g_hook;
DeviceInterceptor::PortHook g_port_hook;
DeviceInterceptor::LineHook g_line_hook;
// The time-outs last set on each serial line the router serves.
std::map<zp::device_handle, zp::serial_timeouts> g_line_timeouts;
// The previous router with its device control requests, port registers and
// serial line writes passed through the hooks; everything else is the
// previous one's.
zp::DeviceRouter g_interceptor;

// The hook gets only the request code and runs before the request. It cannot change or refuse the
// request.
bool control(zp::device_handle device, uint32_t code, const void* input, uint32_t input_size,
             void* output, uint32_t output_size, uint32_t* returned)
{
    if (g_hook)
        g_hook(code);
    return g_previous->backend.control(device, code, input, input_size, output, output_size,
                                       returned);
}

// The hook runs only when the previous router's read succeeded. Any value it puts into the access
// record becomes the value read.
bool read_port(uint16_t address, uint8_t* value)
{
    if (!g_previous->ports.read(address, value))
        return false;
    if (g_port_hook) {
        DeviceInterceptor::PortAccess access = {false, address, *value};
        g_port_hook(access);
        *value = access.value;
    }
    return true;
}

// The hook sees the write first. The value then passed on is the caller's, not the one in the
// access record.
bool write_port(uint16_t address, uint8_t value)
{
    if (g_port_hook) {
        DeviceInterceptor::PortAccess access = {true, address, value};
        g_port_hook(access);
    }
    return g_previous->ports.write(address, value);
}

// The time-outs are recorded before they are passed on, so they are kept even if the previous
// router refuses them.
bool set_serial_timeouts(zp::device_handle device, const zp::serial_timeouts& timeouts)
{
    g_line_timeouts[device] = timeouts;
    return g_previous->backend.set_serial_timeouts(device, timeouts);
}

// Only lines whose time-outs were set while the interceptor stood are reported. The hook's data
// pointer is valid only during this call.
bool write(zp::device_handle device, const void* data, uint32_t size, uint32_t* put)
{
    const auto line = g_line_timeouts.find(device);
    if (g_line_hook && line != g_line_timeouts.end())
        g_line_hook({static_cast<const uint8_t*>(data), size, line->second});
    return g_previous->backend.write(device, data, size, put);
}

// Forgetting the line here keeps a handle reused later from reporting time-outs that are no longer
// in force.
bool close(zp::device_handle device)
{
    g_line_timeouts.erase(device);
    return g_previous->backend.close(device);
}

}  // namespace

DeviceInterceptor::DeviceInterceptor(Hook hook, PortHook port_hook, LineHook line_hook)
{
    g_previous = zp::device_router();
    EXPECT_NE(g_previous, nullptr) << "nothing to stand in front of";
    EXPECT_NE(g_previous, &g_interceptor) << "one interceptor at a time";
    // On either failure the previous router stays in place and the hooks stay unset. The
    // destructor then only clears.
    if (!g_previous || g_previous == &g_interceptor)
        return;
    g_hook = std::move(hook);
    g_port_hook = std::move(port_hook);
    g_line_hook = std::move(line_hook);
    // Copying the whole router first leaves every function not replaced below as the previous
    // router's.
    g_interceptor = *g_previous;
    g_interceptor.backend.control = control;
    g_interceptor.backend.set_serial_timeouts = set_serial_timeouts;
    g_interceptor.backend.write = write;
    g_interceptor.backend.close = close;
    g_interceptor.ports.read = read_port;
    g_interceptor.ports.write = write_port;
    zp::set_device_router(&g_interceptor);
}

DeviceInterceptor::~DeviceInterceptor()
{
    // Restores the previous router only while the copy is still installed, so a router set in the
    // meantime is not overwritten.
    if (zp::device_router() == &g_interceptor)
        zp::set_device_router(g_previous);
    g_hook = nullptr;
    g_port_hook = nullptr;
    g_line_hook = nullptr;
    g_line_timeouts.clear();
}
