// The exported calls that forward to the device's driver: check the handle,
// then hand the command code, the argument count and the arguments to the
// record's zeb_command.  Setting calls pass a pointer to their value (except
// ZEBSetCameraMode, and the channel of ZEBReadTemperature); queries pass the
// caller's pointer.  No argument is validated here: the drivers do that.
#include "commands.h"
#include "debug_log.h"
#include "device.h"

// Looks up the record for the handle and forwards the call; an unknown handle, or a record whose
// zeb_command is null (never connected, or cleared by zeb_disconnect), yields ZEB_ERR_INVALID
// without reaching any driver. The macro returns from the enclosing function itself, so it must be
// the function's last statement. The do/while(0) makes it a single statement, and ##__VA_ARGS__
// drops the trailing comma when a command carries no arguments, so CANCEL_EXPOSURE expands to
// zeb_command(handle, code, 0).
#define ZEB_DISPATCH(name, handle, code, count, ...)                      \
    do {                                                                 \
        zeb_device* device_ = zeb_device_checked(name, handle);          \
        if (!device_ || !device_->zeb_command)                           \
            return ZEB_ERR_INVALID;                                      \
        return device_->zeb_command(handle, code, count, ##__VA_ARGS__); \
    } while (0)

// Both pointers go to the driver unchanged; the count 2 is the one ZEB_COMMAND_LIST gives
// GET_PIXEL_SIZE, and a mismatch here would make the driver read the wrong number of variadic
// arguments.
extern "C" int32_t ZEBAPI ZEBGetPixelSize(zeb_handle handle, double* width, double* height)
{
    ZEB_DISPATCH("ZEBGetPixelSize", handle, ZEB_CMD_GET_PIXEL_SIZE, 2, width, height);
}

extern "C" int32_t ZEBAPI ZEBGetArrayArea(zeb_handle handle, int32_t* ul_x, int32_t* ul_y, int32_t* lr_x, int32_t* lr_y)
{
    // The four outputs are passed in the order ul_x, ul_y, lr_x, lr_y; the driver reads them by
    // position, so reordering the arguments here swaps corners.
    ZEB_DISPATCH("ZEBGetArrayArea", handle, ZEB_CMD_GET_ARRAY_AREA, 4, ul_x, ul_y, lr_x, lr_y);
}

extern "C" int32_t ZEBAPI ZEBGetVisibleArea(zeb_handle handle, int32_t* ul_x, int32_t* ul_y, int32_t* lr_x, int32_t* lr_y)
{
    ZEB_DISPATCH("ZEBGetVisibleArea", handle, ZEB_CMD_GET_VISIBLE_AREA, 4, ul_x, ul_y, lr_x, lr_y);
}

extern "C" int32_t ZEBAPI ZEBSetExposureTime(zeb_handle handle, int32_t exposure)
{
    // The driver receives the address of this by-value parameter, which lives only until this call
    // returns; the driver must read the value before returning and must not keep the pointer.
    ZEB_DISPATCH("ZEBSetExposureTime", handle, ZEB_CMD_SET_EXPOSURE_TIME, 1, &exposure);
}

extern "C" int32_t ZEBAPI ZEBSetImageArea(zeb_handle handle, int32_t ul_x, int32_t ul_y, int32_t lr_x, int32_t lr_y)
{
    // Each corner is sent by address, so the driver reads four int32_t pointers, not four int32_t
    // values.
    ZEB_DISPATCH("ZEBSetImageArea", handle, ZEB_CMD_SET_IMAGE_AREA, 4, &ul_x, &ul_y, &lr_x, &lr_y);
}

extern "C" int32_t ZEBAPI ZEBSetHBin(zeb_handle handle, int32_t bin)
{
    ZEB_DISPATCH("ZEBSetHBin", handle, ZEB_CMD_SET_HBIN, 1, &bin);
}

extern "C" int32_t ZEBAPI ZEBSetVBin(zeb_handle handle, int32_t bin)
{
    ZEB_DISPATCH("ZEBSetVBin", handle, ZEB_CMD_SET_VBIN, 1, &bin);
}

extern "C" int32_t ZEBAPI ZEBSetFrameType(zeb_handle handle, int32_t frame_type)
{
    ZEB_DISPATCH("ZEBSetFrameType", handle, ZEB_CMD_SET_FRAME_TYPE, 1, &frame_type);
}

extern "C" int32_t ZEBAPI ZEBCancelExposure(zeb_handle handle)
{
    ZEB_DISPATCH("ZEBCancelExposure", handle, ZEB_CMD_CANCEL_EXPOSURE, 0);
}

extern "C" int32_t ZEBAPI ZEBGetExposureStatus(zeb_handle handle, int32_t* remaining)
{
    // The driver writes the remaining time through the caller's pointer; this layer neither
    // presets nor checks it.
    ZEB_DISPATCH("ZEBGetExposureStatus", handle, ZEB_CMD_GET_EXPOSURE_STATUS, 1, remaining);
}

extern "C" int32_t ZEBAPI ZEBSetTemperature(zeb_handle handle, double set_point)
{
    ZEB_DISPATCH("ZEBSetTemperature", handle, ZEB_CMD_SET_TEMPERATURE, 1, &set_point);
}

extern "C" int32_t ZEBAPI ZEBGetTemperature(zeb_handle handle, double* temperature)
{
    ZEB_DISPATCH("ZEBGetTemperature", handle, ZEB_CMD_GET_TEMPERATURE, 1, temperature);
}

extern "C" int32_t ZEBAPI ZEBGrabRow(zeb_handle handle, void* row, int32_t width)
{
    // The row buffer is handed over untyped, with its width passed by address as the second
    // argument.
    ZEB_DISPATCH("ZEBGrabRow", handle, ZEB_CMD_GRAB_ROW, 2, row, &width);
}

extern "C" int32_t ZEBAPI ZEBExposeFrame(zeb_handle handle)
{
    ZEB_DISPATCH("ZEBExposeFrame", handle, ZEB_CMD_EXPOSE_FRAME, 0);
}

extern "C" int32_t ZEBAPI ZEBFlushRow(zeb_handle handle, int32_t rows, int32_t repeat)
{
    ZEB_DISPATCH("ZEBFlushRow", handle, ZEB_CMD_FLUSH_ROW, 2, &rows, &repeat);
}

extern "C" int32_t ZEBAPI ZEBSetNFlushes(zeb_handle handle, int32_t flushes)
{
    ZEB_DISPATCH("ZEBSetNFlushes", handle, ZEB_CMD_SET_NFLUSHES, 1, &flushes);
}

extern "C" int32_t ZEBAPI ZEBSetBitDepth(zeb_handle handle, int32_t bit_depth)
{
    ZEB_DISPATCH("ZEBSetBitDepth", handle, ZEB_CMD_SET_BIT_DEPTH, 1, &bit_depth);
}

extern "C" int32_t ZEBAPI ZEBReadIOPort(zeb_handle handle, int32_t* value)
{
    ZEB_DISPATCH("ZEBReadIOPort", handle, ZEB_CMD_READ_IOPORT, 1, value);
}

extern "C" int32_t ZEBAPI ZEBWriteIOPort(zeb_handle handle, int32_t value)
{
    ZEB_DISPATCH("ZEBWriteIOPort", handle, ZEB_CMD_WRITE_IOPORT, 1, &value);
}

extern "C" int32_t ZEBAPI ZEBConfigureIOPort(zeb_handle handle, int32_t value)
{
    ZEB_DISPATCH("ZEBConfigureIOPort", handle, ZEB_CMD_CONFIGURE_IOPORT, 1, &value);
}

extern "C" int32_t ZEBAPI ZEBControlShutter(zeb_handle handle, int32_t shutter)
{
    ZEB_DISPATCH("ZEBControlShutter", handle, ZEB_CMD_CONTROL_SHUTTER, 1, &shutter);
}

extern "C" int32_t ZEBAPI ZEBControlBackgroundFlush(zeb_handle handle, int32_t code)
{
    ZEB_DISPATCH("ZEBControlBackgroundFlush", handle, ZEB_CMD_CONTROL_BACKGROUND_FLUSH, 1, &code);
}

extern "C" int32_t ZEBAPI ZEBSetDAC(zeb_handle handle, uint32_t value)
{
    // Unlike the other settings the value is unsigned, so the driver must read the argument as a
    // pointer to uint32_t.
    ZEB_DISPATCH("ZEBSetDAC", handle, ZEB_CMD_SET_DAC, 1, &value);
}

extern "C" int32_t ZEBAPI ZEBSetFilterPos(zeb_handle handle, int32_t slot)
{
    ZEB_DISPATCH("ZEBSetFilterPos", handle, ZEB_CMD_SET_FILTER_POS, 1, &slot);
}

extern "C" int32_t ZEBAPI ZEBGetFilterPos(zeb_handle handle, int32_t* slot)
{
    ZEB_DISPATCH("ZEBGetFilterPos", handle, ZEB_CMD_GET_FILTER_POS, 1, slot);
}

extern "C" int32_t ZEBAPI ZEBGetStepsRemaining(zeb_handle handle, int32_t* steps)
{
    ZEB_DISPATCH("ZEBGetStepsRemaining", handle, ZEB_CMD_GET_STEPS_REMAINING, 1, steps);
}

extern "C" int32_t ZEBAPI ZEBGetFilterCount(zeb_handle handle, int32_t* count)
{
    ZEB_DISPATCH("ZEBGetFilterCount", handle, ZEB_CMD_GET_FILTER_COUNT, 1, count);
}

extern "C" int32_t ZEBAPI ZEBStepMotor(zeb_handle handle, int32_t steps)
{
    ZEB_DISPATCH("ZEBStepMotor", handle, ZEB_CMD_STEP_MOTOR, 1, &steps);
}

extern "C" int32_t ZEBAPI ZEBStepMotorAsync(zeb_handle handle, int32_t steps)
{
    ZEB_DISPATCH("ZEBStepMotorAsync", handle, ZEB_CMD_STEP_MOTOR_ASYNC, 1, &steps);
}

extern "C" int32_t ZEBAPI ZEBGetStepperPosition(zeb_handle handle, int32_t* position)
{
    ZEB_DISPATCH("ZEBGetStepperPosition", handle, ZEB_CMD_GET_STEPPER_POSITION, 1, position);
}

extern "C" int32_t ZEBAPI ZEBGetFocuserExtent(zeb_handle handle, int32_t* extent)
{
    ZEB_DISPATCH("ZEBGetFocuserExtent", handle, ZEB_CMD_GET_FOCUSER_EXTENT, 1, extent);
}

extern "C" int32_t ZEBAPI ZEBReadTemperature(zeb_handle handle, int32_t channel, double* temperature)
{
    // The channel goes by value while the temperature goes by pointer, so this command's first
    // variadic argument is an int32_t, not a pointer.
    ZEB_DISPATCH("ZEBReadTemperature", handle, ZEB_CMD_READ_TEMPERATURE, 2, channel, temperature);
}

extern "C" int32_t ZEBAPI ZEBHomeFocuser(zeb_handle handle)
{
    ZEB_DISPATCH("ZEBHomeFocuser", handle, ZEB_CMD_HOME_FOCUSER, 0);
}

extern "C" int32_t ZEBAPI ZEBHomeDevice(zeb_handle handle)
{
    ZEB_DISPATCH("ZEBHomeDevice", handle, ZEB_CMD_HOME_DEVICE, 0);
}

extern "C" int32_t ZEBAPI ZEBGetCoolerPower(zeb_handle handle, double* power)
{
    ZEB_DISPATCH("ZEBGetCoolerPower", handle, ZEB_CMD_GET_COOLER_POWER, 1, power);
}

extern "C" int32_t ZEBAPI ZEBSetCameraMode(zeb_handle handle, int32_t mode)
{
    // The mode goes by value, not by address as the other settings do, so the driver reads an
    // int32_t from the argument list.
    ZEB_DISPATCH("ZEBSetCameraMode", handle, ZEB_CMD_SET_CAMERA_MODE, 1, mode);
}

extern "C" int32_t ZEBAPI ZEBGetCameraModeString(zeb_handle handle, int32_t mode, char* buffer, int32_t length)
{
    // Mode and length go by value and only buffer is a pointer; the three arguments match the
    // count 3 listed for GET_CAMERA_MODE_STRING.
    ZEB_DISPATCH("ZEBGetCameraModeString", handle, ZEB_CMD_GET_CAMERA_MODE_STRING, 3, mode, buffer, length);
}

extern "C" int32_t ZEBAPI ZEBGetCameraMode(zeb_handle handle, int32_t* mode)
{
    ZEB_DISPATCH("ZEBGetCameraMode", handle, ZEB_CMD_GET_CAMERA_MODE, 1, mode);
}

extern "C" int32_t ZEBAPI ZEBSetTDI(zeb_handle handle, int32_t rate, int32_t flags)
{
    // Rate and flags travel as two addresses, in that order.
    ZEB_DISPATCH("ZEBSetTDI", handle, ZEB_CMD_SET_TDI, 2, &rate, &flags);
}

extern "C" int32_t ZEBAPI ZEBStartVideoMode(zeb_handle handle)
{
    ZEB_DISPATCH("ZEBStartVideoMode", handle, ZEB_CMD_START_VIDEO_MODE, 0);
}

extern "C" int32_t ZEBAPI ZEBStopVideoMode(zeb_handle handle)
{
    ZEB_DISPATCH("ZEBStopVideoMode", handle, ZEB_CMD_STOP_VIDEO_MODE, 0);
}

extern "C" int32_t ZEBAPI ZEBGrabVideoFrame(zeb_handle handle, void* buffer, int32_t size)
{
    // The frame buffer goes untyped and its size by address, as the two arguments GRAB_VIDEO_FRAME
    // carries.
    ZEB_DISPATCH("ZEBGrabVideoFrame", handle, ZEB_CMD_GRAB_VIDEO_FRAME, 2, buffer, &size);
}

extern "C" int32_t ZEBAPI ZEBEndExposure(zeb_handle handle)
{
    ZEB_DISPATCH("ZEBEndExposure", handle, ZEB_CMD_END_EXPOSURE, 0);
}

extern "C" int32_t ZEBAPI ZEBTriggerExposure(zeb_handle handle)
{
    ZEB_DISPATCH("ZEBTriggerExposure", handle, ZEB_CMD_TRIGGER_EXPOSURE, 0);
}

extern "C" int32_t ZEBAPI ZEBSetFanSpeed(zeb_handle handle, int32_t speed)
{
    ZEB_DISPATCH("ZEBSetFanSpeed", handle, ZEB_CMD_SET_FAN_SPEED, 1, &speed);
}

// The status word is preset so that a driver which cannot tell leaves
// ZEB_CAMERA_STATUS_UNKNOWN behind.
extern "C" int32_t ZEBAPI ZEBGetDeviceStatus(zeb_handle handle, uint32_t* status)
{
    // Written out rather than through ZEB_DISPATCH because the status word must be preset after
    // the handle check and before the driver runs.
    zeb_device* device = zeb_device_checked("ZEBGetDeviceStatus", handle);
    if (!device || !device->zeb_command)
        return ZEB_ERR_INVALID;
    // Presetting only after the check leaves the caller's word untouched when the handle is
    // invalid; a null status is still forwarded to the driver as a null pointer.
    if (status)
        *status = ZEB_CAMERA_STATUS_UNKNOWN;
    return device->zeb_command(handle, ZEB_CMD_GET_DEVICE_STATUS, 1, status);
}
