#include "support/device_interceptor.h"

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

const zp::DeviceRouter* g_previous = nullptr;
DeviceInterceptor::Hook g_hook;
DeviceInterceptor::PortHook g_port_hook;

bool active() { return g_previous && g_previous->active(); }

zp::DeviceRouter::claim route(const char* path, char* system_path, size_t size)
{
    return g_previous->route(path, system_path, size);
}

zp::device_handle open(const char* path, unsigned access, unsigned share)
{
    return g_previous->backend.open(path, access, share);
}

bool control(zp::device_handle device, uint32_t code, const void* input, uint32_t input_size,
             void* output, uint32_t output_size, uint32_t* returned)
{
    if (g_hook)
        g_hook(code);
    return g_previous->backend.control(device, code, input, input_size, output, output_size,
                                       returned);
}

bool read(zp::device_handle device, void* data, uint32_t size, uint32_t* got)
{
    return g_previous->backend.read(device, data, size, got);
}

bool write(zp::device_handle device, const void* data, uint32_t size, uint32_t* put)
{
    return g_previous->backend.write(device, data, size, put);
}

bool close(zp::device_handle device) { return g_previous->backend.close(device); }

bool enumerate(zp::usb_visitor visit, void* context, zp::usb_enum_failure* failure)
{
    return g_previous->backend.enumerate_usb(visit, context, failure);
}

bool acquire_ports(uint16_t first, uint16_t count)
{
    return g_previous->ports.acquire(first, count);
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

const zp::DeviceRouter interceptor = {active,
                                      route,
                                      {open, control, read, write, close, enumerate},
                                      {acquire_ports, read_port, write_port}};

}  // namespace

DeviceInterceptor::DeviceInterceptor(Hook hook, PortHook port_hook)
{
    g_previous = zp::device_router();
    EXPECT_NE(g_previous, nullptr) << "nothing to stand in front of";
    EXPECT_NE(g_previous, &interceptor) << "one interceptor at a time";
    g_hook = std::move(hook);
    g_port_hook = std::move(port_hook);
    zp::set_device_router(&interceptor);
}

DeviceInterceptor::~DeviceInterceptor()
{
    zp::set_device_router(g_previous);
    g_hook = nullptr;
    g_port_hook = nullptr;
}
