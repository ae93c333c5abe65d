#include "support/device_interceptor.h"

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

const zp::DeviceRouter* g_previous = nullptr;
DeviceInterceptor::Hook g_hook;
// The previous router with its device control requests passed through the
// hook; everything else (serial lines, port registers) is the previous one's.
zp::DeviceRouter g_interceptor;

bool control(zp::device_handle device, uint32_t code, const void* input, uint32_t input_size,
             void* output, uint32_t output_size, uint32_t* returned)
{
    if (g_hook)
        g_hook(code);
    return g_previous->backend.control(device, code, input, input_size, output, output_size,
                                       returned);
}

}  // namespace

DeviceInterceptor::DeviceInterceptor(Hook hook)
{
    g_previous = zp::device_router();
    EXPECT_NE(g_previous, nullptr) << "nothing to stand in front of";
    EXPECT_NE(g_previous, &g_interceptor) << "one interceptor at a time";
    if (!g_previous || g_previous == &g_interceptor)
        return;
    g_hook = std::move(hook);
    g_interceptor = *g_previous;
    g_interceptor.backend.control = control;
    zp::set_device_router(&g_interceptor);
}

DeviceInterceptor::~DeviceInterceptor()
{
    if (zp::device_router() == &g_interceptor)
        zp::set_device_router(g_previous);
    g_hook = nullptr;
}
