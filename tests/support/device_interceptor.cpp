#include "support/device_interceptor.h"

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

const zp::DeviceRouter* g_previous = nullptr;
DeviceInterceptor::Hook g_hook;
DeviceInterceptor::PortHook g_port_hook;
// The previous router with its device control requests and port registers
// passed through the hooks; everything else (serial lines) is the previous
// one's.
zp::DeviceRouter g_interceptor;

bool control(zp::device_handle device, uint32_t code, const void* input, uint32_t input_size,
             void* output, uint32_t output_size, uint32_t* returned)
{
    if (g_hook)
        g_hook(code);
    return g_previous->backend.control(device, code, input, input_size, output, output_size,
                                       returned);
}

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

bool write_port(uint16_t address, uint8_t value)
{
    if (g_port_hook) {
        DeviceInterceptor::PortAccess access = {true, address, value};
        g_port_hook(access);
    }
    return g_previous->ports.write(address, value);
}

}  // namespace

DeviceInterceptor::DeviceInterceptor(Hook hook, PortHook port_hook)
{
    g_previous = zp::device_router();
    EXPECT_NE(g_previous, nullptr) << "nothing to stand in front of";
    EXPECT_NE(g_previous, &g_interceptor) << "one interceptor at a time";
    if (!g_previous || g_previous == &g_interceptor)
        return;
    g_hook = std::move(hook);
    g_port_hook = std::move(port_hook);
    g_interceptor = *g_previous;
    g_interceptor.backend.control = control;
    g_interceptor.ports.read = read_port;
    g_interceptor.ports.write = write_port;
    zp::set_device_router(&g_interceptor);
}

DeviceInterceptor::~DeviceInterceptor()
{
    if (zp::device_router() == &g_interceptor)
        zp::set_device_router(g_previous);
    g_hook = nullptr;
    g_port_hook = nullptr;
}
