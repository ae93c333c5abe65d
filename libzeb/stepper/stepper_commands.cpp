// The commands of filter wheels and focusers: which codes each family
// serves, the argument checks, and the routines that both generations share
// before handing over to their operations.
#include <cstdarg>
#include <initializer_list>

#include "libzeb/base/debug_log.h"
#include "libzeb/core/commands.h"
#include "libzeb/core/device_table.h"
#include "libzeb/stepper/stepper_driver.h"
#include "libzeb/stepper/stepper_motion.h"
#include "libzeb/stepper/stepper_ops.h"

namespace {

constexpr std::initializer_list<int> wheel_commands = {
    ZEB_CMD_SET_FILTER_POS,       ZEB_CMD_GET_FILTER_POS, ZEB_CMD_GET_STEPS_REMAINING,
    ZEB_CMD_GET_FILTER_COUNT,     ZEB_CMD_STEP_MOTOR,     ZEB_CMD_STEP_MOTOR_ASYNC,
    ZEB_CMD_GET_STEPPER_POSITION, ZEB_CMD_HOME_DEVICE,    ZEB_CMD_GET_DEVICE_STATUS,
};

constexpr std::initializer_list<int> focuser_commands = {
    ZEB_CMD_GET_STEPS_REMAINING,  ZEB_CMD_STEP_MOTOR,         ZEB_CMD_STEP_MOTOR_ASYNC,
    ZEB_CMD_GET_STEPPER_POSITION, ZEB_CMD_GET_FOCUSER_EXTENT, ZEB_CMD_READ_TEMPERATURE,
    ZEB_CMD_HOME_FOCUSER,         ZEB_CMD_HOME_DEVICE,        ZEB_CMD_GET_DEVICE_STATUS,
};

bool serves(std::initializer_list<int> codes, int code)
{
    for (int c : codes)
        if (c == code)
            return true;
    return false;
}

// A value the driver keeps, through the caller's pointer.
int store(int32_t* out, int32_t value)
{
    if (!out)
        return ZEB_ERR_INVALID;
    *out = value;
    return 0;
}

// A wheel stepped by hand is no longer at the slot it was moved to: the
// next move to a slot homes it first, as it does after open.
int step(zeb_handle handle, fdata* f, int32_t* steps, int block)
{
    if (!steps)
        return ZEB_ERR_INVALID;
    if (*steps != 0 && zeb_stepper_is_wheel(handle))
        f->currentpos = -1;
    return zeb_stepmotor(handle, *steps, block);
}

int dispatch(zeb_handle handle, fdata* f, int code, va_list args)
{
    switch (code) {
    case ZEB_CMD_SET_FILTER_POS: {
        int32_t* slot = va_arg(args, int32_t*);
        return slot ? zeb_filter_set_position(handle, *slot) : ZEB_ERR_INVALID;
    }
    case ZEB_CMD_GET_FILTER_POS:
        return store(va_arg(args, int32_t*), f->currentpos);
    case ZEB_CMD_GET_FILTER_COUNT:
        return store(va_arg(args, int32_t*), f->numslots);
    case ZEB_CMD_GET_FOCUSER_EXTENT:
        return store(va_arg(args, int32_t*), f->extent);
    case ZEB_CMD_GET_STEPS_REMAINING: {
        int32_t* remaining = va_arg(args, int32_t*);
        return remaining ? zeb_stepper_get_remaining(handle, remaining) : ZEB_ERR_INVALID;
    }
    case ZEB_CMD_GET_STEPPER_POSITION: {
        int32_t* position = va_arg(args, int32_t*);
        return position ? zeb_stepper_get_position(handle, position) : ZEB_ERR_INVALID;
    }
    case ZEB_CMD_STEP_MOTOR:
        return step(handle, f, va_arg(args, int32_t*), ZEB_BLOCK);
    case ZEB_CMD_STEP_MOTOR_ASYNC:
        return step(handle, f, va_arg(args, int32_t*), ZEB_NONBLOCK);
    case ZEB_CMD_READ_TEMPERATURE: {
        const int32_t channel = va_arg(args, int32_t);
        double* degrees = va_arg(args, double*);
        return degrees ? zeb_focuser_read_temperature(handle, channel, degrees) : ZEB_ERR_INVALID;
    }
    case ZEB_CMD_HOME_FOCUSER:
        return zeb_stepper_home(handle, ZEB_BLOCK);
    case ZEB_CMD_HOME_DEVICE:
        return zeb_stepper_home(handle, ZEB_NONBLOCK);
    case ZEB_CMD_GET_DEVICE_STATUS: {
        auto* status = va_arg(args, uint32_t*);
        return status ? zeb_stepper_get_status(handle, status) : ZEB_ERR_INVALID;
    }
    default:
        return ZEB_ERR_INVALID;
    }
}

// A code the family does not serve, or the wrong argument count: -22
// without a message.
int command(const char* name, std::initializer_list<int> served, zeb_handle handle, int code,
            int count, va_list args)
{
    zeb_device* device = zeb_device_checked(name, handle);
    if (!device)
        return ZEB_ERR_INVALID;
    auto* f = static_cast<fdata*>(device->device_data);
    if (!f || !f->ops || !serves(served, code) || count != zeb_command_arg_count(code))
        return ZEB_ERR_INVALID;
    return dispatch(handle, f, code, args);
}

}  // namespace

int zeb_filter_command(zeb_handle handle, int code, int count, ...)
{
    va_list args;
    va_start(args, count);
    const int result = command("zeb_filter_command", wheel_commands, handle, code, count, args);
    va_end(args);
    return result;
}

int zeb_focuser_command(zeb_handle handle, int code, int count, ...)
{
    va_list args;
    va_start(args, count);
    const int result = command("zeb_focuser_command", focuser_commands, handle, code, count, args);
    va_end(args);
    return result;
}

int zeb_stepper_home(zeb_handle handle, int block)
{
    // Homing turns the wheel: until it has found its index (the family then
    // sets slot 0) the slot is unknown, also when the home fails.
    fdata* f = zeb_stepper_data(handle);
    f->currentpos = -1;
    return f->ops->home(handle, block);
}

int zeb_stepper_get_status(zeb_handle handle, uint32_t* status)
{
    *status = ZEB_CAMERA_STATUS_UNKNOWN;
    return zeb_stepper_data(handle)->ops->device_status(handle, status);
}

// Slot -1 homes the wheel (and reports success whatever homing did); so
// does the first move after open or after a failed move, when the slot the
// wheel is at is unknown.
int zeb_filter_set_position(zeb_handle handle, int32_t slot)
{
    fdata* f = zeb_stepper_data(handle);
    if (slot == -1)
        f->currentpos = -1;
    if (f->currentpos < 0)
        zeb_stepper_home(handle, ZEB_BLOCK);
    if (slot == -1)
        return 0;
    if (slot >= f->numslots) {
        zeb_debug(ZEB_LOG_WARN, "Requested slot (%d) exceeds number of slots.", slot);
        return ZEB_ERR_INVALID;
    }
    // No slot below 0: it would make no request the device knows.
    if (slot < 0)
        return ZEB_ERR_INVALID;
    if (slot == f->currentpos)
        return 0;
    const int error = f->ops->move_to_slot(handle, slot);
    if (error) {
        // The wheel may have stopped anywhere, or gone on to the slot after
        // all: which filter is in the beam is unknown, so the next move homes
        // first instead of trusting the old slot.
        f->currentpos = -1;
        return error;
    }
    f->currentpos = slot;
    return 0;
}

// Channels count from 0 to the number of sensors, both included.
int zeb_focuser_read_temperature(zeb_handle handle, int32_t channel, double* degrees)
{
    const fdata* f = zeb_stepper_data(handle);
    if (f->numtempsensors == 0) {
        zeb_debug(ZEB_LOG_WARN, "This device does not support temperature reading.");
        return ZEB_ERR_INVALID;
    }
    // A negative channel would turn the request into another one.
    if (channel > f->numtempsensors || channel < 0) {
        zeb_debug(ZEB_LOG_WARN, "Device has %d channels, %d channel requested.", f->numtempsensors,
                  channel);
        return ZEB_ERR_INVALID;
    }
    return f->ops->read_temperature(handle, channel, degrees);
}
