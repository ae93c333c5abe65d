// The exported calls that forward to the device's driver: check the handle,
// then hand the command code, the argument count and the arguments to the
// record's zeb_command.  Setting calls pass a pointer to their value (except
// ZEBSetCameraMode, and the channel of ZEBReadTemperature); queries pass the
// caller's pointer.  No argument is validated here: the drivers do that.
#include "libzeb/core/commands.h"
#include "libzeb/core/device_table.h"

namespace {

// The argument count handed on is the number of arguments given here, and
// it must be the one the command list says.
template <int Code, typename... Args>
int32_t dispatch_to(zeb_device_use& device, zeb_handle handle, Args... args)
{
    // This is checked at compile time, so a wrapper whose arguments differ from the command list
    // does not build. zeb_command_arg_count must therefore be usable in a constant expression.
    // ZEBSetImageArea, for example, passes four pointers and needs a count of 4.
    static_assert(zeb_command_arg_count(Code) == int(sizeof...(Args)),
                  "the arguments differ from the command list");
    // The count and the arguments reach the driver exactly as given. Pointers are either the
    // caller's own or point at the wrapper's parameters, which live until the driver returns.
    return device->zeb_command(handle, Code, int(sizeof...(Args)), args...);
}

// Every forwarding call below uses this. The name is the exported function's own, and it is handed
// to zeb_device_use together with the handle.
template <int Code, typename... Args>
int32_t dispatch(const char* name, zeb_handle handle, Args... args)
{
    zeb_device_use device(name, handle);
    // A handle with no record, or a record whose driver has no command function, stops here with
    // ZEB_ERR_INVALID. The driver is not reached.
    if (!device || !device->zeb_command)
        return ZEB_ERR_INVALID;
    // The record found above is passed on, so the handle is not looked up a second time.
    return dispatch_to<Code>(device, handle, args...);
}

}  // namespace

// Queries pass the caller's pointers unchanged, so a null pointer reaches the driver as null.
extern "C" int32_t ZEBAPI ZEBGetPixelSize(zeb_handle handle, double* width, double* height)
{
    return dispatch<ZEB_CMD_GET_PIXEL_SIZE>("ZEBGetPixelSize", handle, width, height);
}

extern "C" int32_t ZEBAPI ZEBGetArrayArea(zeb_handle handle, int32_t* ul_x, int32_t* ul_y,
                                          int32_t* lr_x, int32_t* lr_y)
{
    return dispatch<ZEB_CMD_GET_ARRAY_AREA>("ZEBGetArrayArea", handle, ul_x, ul_y, lr_x, lr_y);
}

extern "C" int32_t ZEBAPI ZEBGetVisibleArea(zeb_handle handle, int32_t* ul_x, int32_t* ul_y,
                                            int32_t* lr_x, int32_t* lr_y)
{
    return dispatch<ZEB_CMD_GET_VISIBLE_AREA>("ZEBGetVisibleArea", handle, ul_x, ul_y, lr_x, lr_y);
}

// Setting calls take their value by copy and pass the address of that copy, so the driver always
// reads the value through a pointer.
extern "C" int32_t ZEBAPI ZEBSetExposureTime(zeb_handle handle, int32_t exposure)
{
    return dispatch<ZEB_CMD_SET_EXPOSURE_TIME>("ZEBSetExposureTime", handle, &exposure);
}

extern "C" int32_t ZEBAPI ZEBSetImageArea(zeb_handle handle, int32_t ul_x, int32_t ul_y,
                                          int32_t lr_x, int32_t lr_y)
{
    return dispatch<ZEB_CMD_SET_IMAGE_AREA>("ZEBSetImageArea", handle, &ul_x, &ul_y, &lr_x, &lr_y);
}

extern "C" int32_t ZEBAPI ZEBSetHBin(zeb_handle handle, int32_t bin)
{
    return dispatch<ZEB_CMD_SET_HBIN>("ZEBSetHBin", handle, &bin);
}

extern "C" int32_t ZEBAPI ZEBSetVBin(zeb_handle handle, int32_t bin)
{
    return dispatch<ZEB_CMD_SET_VBIN>("ZEBSetVBin", handle, &bin);
}

extern "C" int32_t ZEBAPI ZEBSetFrameType(zeb_handle handle, int32_t frame_type)
{
    return dispatch<ZEB_CMD_SET_FRAME_TYPE>("ZEBSetFrameType", handle, &frame_type);
}

// Calls with no arguments pass a count of 0 and nothing after it.
extern "C" int32_t ZEBAPI ZEBCancelExposure(zeb_handle handle)
{
    return dispatch<ZEB_CMD_CANCEL_EXPOSURE>("ZEBCancelExposure", handle);
}

extern "C" int32_t ZEBAPI ZEBGetExposureStatus(zeb_handle handle, int32_t* remaining)
{
    return dispatch<ZEB_CMD_GET_EXPOSURE_STATUS>("ZEBGetExposureStatus", handle, remaining);
}

extern "C" int32_t ZEBAPI ZEBSetTemperature(zeb_handle handle, double set_point)
{
    return dispatch<ZEB_CMD_SET_TEMPERATURE>("ZEBSetTemperature", handle, &set_point);
}

extern "C" int32_t ZEBAPI ZEBGetTemperature(zeb_handle handle, double* temperature)
{
    return dispatch<ZEB_CMD_GET_TEMPERATURE>("ZEBGetTemperature", handle, temperature);
}

// The row buffer goes on as the caller's pointer. Its width, a value, goes as the address of a
// copy.
extern "C" int32_t ZEBAPI ZEBGrabRow(zeb_handle handle, void* row, int32_t width)
{
    return dispatch<ZEB_CMD_GRAB_ROW>("ZEBGrabRow", handle, row, &width);
}

extern "C" int32_t ZEBAPI ZEBExposeFrame(zeb_handle handle)
{
    return dispatch<ZEB_CMD_EXPOSE_FRAME>("ZEBExposeFrame", handle);
}

// Two values, so two addresses of copies and a count of 2.
extern "C" int32_t ZEBAPI ZEBFlushRow(zeb_handle handle, int32_t rows, int32_t repeat)
{
    return dispatch<ZEB_CMD_FLUSH_ROW>("ZEBFlushRow", handle, &rows, &repeat);
}

extern "C" int32_t ZEBAPI ZEBSetNFlushes(zeb_handle handle, int32_t flushes)
{
    return dispatch<ZEB_CMD_SET_NFLUSHES>("ZEBSetNFlushes", handle, &flushes);
}

extern "C" int32_t ZEBAPI ZEBSetBitDepth(zeb_handle handle, int32_t bit_depth)
{
    return dispatch<ZEB_CMD_SET_BIT_DEPTH>("ZEBSetBitDepth", handle, &bit_depth);
}

extern "C" int32_t ZEBAPI ZEBReadIOPort(zeb_handle handle, int32_t* value)
{
    // Reading and writing the port are separate commands. The read passes the caller's pointer,
    // and the write passes the address of a copy of the value.
    return dispatch<ZEB_CMD_READ_IOPORT>("ZEBReadIOPort", handle, value);
}

extern "C" int32_t ZEBAPI ZEBWriteIOPort(zeb_handle handle, int32_t value)
{
    return dispatch<ZEB_CMD_WRITE_IOPORT>("ZEBWriteIOPort", handle, &value);
}

extern "C" int32_t ZEBAPI ZEBConfigureIOPort(zeb_handle handle, int32_t value)
{
    return dispatch<ZEB_CMD_CONFIGURE_IOPORT>("ZEBConfigureIOPort", handle, &value);
}

extern "C" int32_t ZEBAPI ZEBControlShutter(zeb_handle handle, int32_t shutter)
{
    return dispatch<ZEB_CMD_CONTROL_SHUTTER>("ZEBControlShutter", handle, &shutter);
}

extern "C" int32_t ZEBAPI ZEBControlBackgroundFlush(zeb_handle handle, int32_t code)
{
    return dispatch<ZEB_CMD_CONTROL_BACKGROUND_FLUSH>("ZEBControlBackgroundFlush", handle, &code);
}

// Unlike the other setters, this value is unsigned, so the driver receives a pointer to uint32_t.
extern "C" int32_t ZEBAPI ZEBSetDAC(zeb_handle handle, uint32_t value)
{
    return dispatch<ZEB_CMD_SET_DAC>("ZEBSetDAC", handle, &value);
}

// The slot number is not range-checked here. It reaches the driver unchanged.
extern "C" int32_t ZEBAPI ZEBSetFilterPos(zeb_handle handle, int32_t slot)
{
    return dispatch<ZEB_CMD_SET_FILTER_POS>("ZEBSetFilterPos", handle, &slot);
}

extern "C" int32_t ZEBAPI ZEBGetFilterPos(zeb_handle handle, int32_t* slot)
{
    return dispatch<ZEB_CMD_GET_FILTER_POS>("ZEBGetFilterPos", handle, slot);
}

extern "C" int32_t ZEBAPI ZEBGetStepsRemaining(zeb_handle handle, int32_t* steps)
{
    return dispatch<ZEB_CMD_GET_STEPS_REMAINING>("ZEBGetStepsRemaining", handle, steps);
}

extern "C" int32_t ZEBAPI ZEBGetFilterCount(zeb_handle handle, int32_t* count)
{
    return dispatch<ZEB_CMD_GET_FILTER_COUNT>("ZEBGetFilterCount", handle, count);
}

extern "C" int32_t ZEBAPI ZEBStepMotor(zeb_handle handle, int32_t steps)
{
    return dispatch<ZEB_CMD_STEP_MOTOR>("ZEBStepMotor", handle, &steps);
}

// This takes the same argument as ZEBStepMotor. Only the command code differs, so the driver alone
// decides how the two behave.
extern "C" int32_t ZEBAPI ZEBStepMotorAsync(zeb_handle handle, int32_t steps)
{
    return dispatch<ZEB_CMD_STEP_MOTOR_ASYNC>("ZEBStepMotorAsync", handle, &steps);
}

extern "C" int32_t ZEBAPI ZEBGetStepperPosition(zeb_handle handle, int32_t* position)
{
    return dispatch<ZEB_CMD_GET_STEPPER_POSITION>("ZEBGetStepperPosition", handle, position);
}

extern "C" int32_t ZEBAPI ZEBGetFocuserExtent(zeb_handle handle, int32_t* extent)
{
    return dispatch<ZEB_CMD_GET_FOCUSER_EXTENT>("ZEBGetFocuserExtent", handle, extent);
}

// The channel is passed by value, not by address, next to the pointer that receives the reading.
extern "C" int32_t ZEBAPI ZEBReadTemperature(zeb_handle handle, int32_t channel,
                                             double* temperature)
{
    return dispatch<ZEB_CMD_READ_TEMPERATURE>("ZEBReadTemperature", handle, channel, temperature);
}

extern "C" int32_t ZEBAPI ZEBHomeFocuser(zeb_handle handle)
{
    return dispatch<ZEB_CMD_HOME_FOCUSER>("ZEBHomeFocuser", handle);
}

extern "C" int32_t ZEBAPI ZEBHomeDevice(zeb_handle handle)
{
    return dispatch<ZEB_CMD_HOME_DEVICE>("ZEBHomeDevice", handle);
}

extern "C" int32_t ZEBAPI ZEBGetCoolerPower(zeb_handle handle, double* power)
{
    return dispatch<ZEB_CMD_GET_COOLER_POWER>("ZEBGetCoolerPower", handle, power);
}

// The mode is passed by value, unlike the other setting calls.
extern "C" int32_t ZEBAPI ZEBSetCameraMode(zeb_handle handle, int32_t mode)
{
    return dispatch<ZEB_CMD_SET_CAMERA_MODE>("ZEBSetCameraMode", handle, mode);
}

extern "C" int32_t ZEBAPI ZEBGetCameraModeString(zeb_handle handle, int32_t mode, char* buffer,
                                                 int32_t length)
{
    // Mode and length go by value and the buffer as the caller's pointer. That makes three
    // arguments, which the command list must also say.
    return dispatch<ZEB_CMD_GET_CAMERA_MODE_STRING>("ZEBGetCameraModeString", handle, mode, buffer,
                                                    length);
}

extern "C" int32_t ZEBAPI ZEBGetCameraMode(zeb_handle handle, int32_t* mode)
{
    return dispatch<ZEB_CMD_GET_CAMERA_MODE>("ZEBGetCameraMode", handle, mode);
}

extern "C" int32_t ZEBAPI ZEBSetTDI(zeb_handle handle, int32_t rate, int32_t flags)
{
    // Rate and flags go as two addresses of copies, matching a count of 2.
    return dispatch<ZEB_CMD_SET_TDI>("ZEBSetTDI", handle, &rate, &flags);
}

extern "C" int32_t ZEBAPI ZEBStartVideoMode(zeb_handle handle)
{
    return dispatch<ZEB_CMD_START_VIDEO_MODE>("ZEBStartVideoMode", handle);
}

extern "C" int32_t ZEBAPI ZEBStopVideoMode(zeb_handle handle)
{
    return dispatch<ZEB_CMD_STOP_VIDEO_MODE>("ZEBStopVideoMode", handle);
}

extern "C" int32_t ZEBAPI ZEBGrabVideoFrame(zeb_handle handle, void* buffer, int32_t size)
{
    // The frame buffer is the caller's pointer, and its size goes by address.
    return dispatch<ZEB_CMD_GRAB_VIDEO_FRAME>("ZEBGrabVideoFrame", handle, buffer, &size);
}

extern "C" int32_t ZEBAPI ZEBEndExposure(zeb_handle handle)
{
    return dispatch<ZEB_CMD_END_EXPOSURE>("ZEBEndExposure", handle);
}

extern "C" int32_t ZEBAPI ZEBTriggerExposure(zeb_handle handle)
{
    return dispatch<ZEB_CMD_TRIGGER_EXPOSURE>("ZEBTriggerExposure", handle);
}

extern "C" int32_t ZEBAPI ZEBSetFanSpeed(zeb_handle handle, int32_t speed)
{
    return dispatch<ZEB_CMD_SET_FAN_SPEED>("ZEBSetFanSpeed", handle, &speed);
}

// The status word is preset so that a driver which cannot tell leaves
// ZEB_CAMERA_STATUS_UNKNOWN behind.
extern "C" int32_t ZEBAPI ZEBGetDeviceStatus(zeb_handle handle, uint32_t* status)
{
    // This is written out in full rather than through dispatch, so that the status can be preset
    // between the handle check and the driver call.
    zeb_device_use device("ZEBGetDeviceStatus", handle);
    if (!device || !device->zeb_command)
        return ZEB_ERR_INVALID;
    // The preset happens only after the handle has passed, so a rejected handle leaves the
    // caller's word untouched. A null pointer is not preset, but it still goes to the driver.
    if (status)
        *status = ZEB_CAMERA_STATUS_UNKNOWN;
    // The driver's result is returned as it is, whether or not the driver wrote a status.
    return dispatch_to<ZEB_CMD_GET_DEVICE_STATUS>(device, handle, status);
}
