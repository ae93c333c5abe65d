/*
 * Records each command sent to a device-table slot that the fake fills in. Each call's handle,
 * code, count and arguments are appended to the static list of calls, and each command returns the
 * static result. Closes are counted, and lock and unlock always succeed. Tests call install to get
 * a handle and reset to clear the calls, the result and the close count.
 */
#include "fake_driver.h"

#include <cstdarg>

std::vector<FakeCommand> FakeDriver::calls;
int FakeDriver::result = 0;
int FakeDriver::closes = 0;

namespace {

// How each command's arguments are passed: 'v' a value, 'i' a pointer to a
// 32-bit integer, 'd' a pointer to a double, 'b' a buffer.
const char* argument_kinds(int code)
{
    switch (code) {
    case 1:
        return "dd";
    case 11:
    case 12:
    case 35:
        return "d";
    case 13:
    case 47:
        return "bi";
    case 32:
        return "vd";
    case 36:
        return "v";
    case 37:
        return "vbv";
    default:
        // Codes not listed above have every argument read as a pointer to a 32-bit integer.
        return "iiii";
    }
}

int fake_command(zeb_handle handle, int code, int count, ...)
{
    FakeCommand call{handle, code, count, {}};
    const char* kinds = argument_kinds(code);
    va_list args;
    va_start(args, count);
    for (int i = 0; i < count; ++i) {
        FakeArg arg{0, 0, 0.0};
        // From the fifth argument on, the fourth kind applies again.
        char kind = kinds[i < 4 ? i : 3];
        if (kind == 'v') {
            arg.raw = va_arg(args, int32_t);
        } else {
            void* p = va_arg(args, void*);
            arg.raw = reinterpret_cast<intptr_t>(p);
            // The targets are read during the call, while they are still valid. For buffers only
            // the pointer itself is recorded.
            if (p && kind == 'i')
                arg.int_target = *static_cast<int32_t*>(p);
            if (p && kind == 'd')
                arg.double_target = *static_cast<double*>(p);
        }
        call.args.push_back(arg);
    }
    va_end(args);
    FakeDriver::calls.push_back(call);
    return FakeDriver::result;
}

int fake_close(zeb_handle)
{
    ++FakeDriver::closes;
    return 0;
}

int fake_lock(zeb_handle) { return 0; }

}  // namespace

zeb_handle FakeDriver::install()
{
    zeb_handle handle = -1;
    // Returns -1 when the device table has no free slot.
    if (devalloc(&handle) != 0)
        return -1;
    zeb_device* device = zeb_devices[handle];
    device->zeb_command = fake_command;
    device->zeb_close = fake_close;
    device->zeb_lock = fake_lock;
    device->zeb_unlock = fake_lock;
    // The handle is published last, so calls reach it only after its fake functions are set.
    zeb_device_publish(handle);
    return handle;
}

// Clears all three statics, since they persist between tests.
void FakeDriver::reset()
{
    calls.clear();
    result = 0;
    closes = 0;
}
