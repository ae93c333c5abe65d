// The camera driver's frame: the camera record's life, the command check,
// the commands answered from the record itself, and the hand-over to the
// camera family's operations.
#include "libzeb/camera/camera_driver.h"

#include <cstdarg>
#include <cstring>

#include "libzeb/base/debug_log.h"
#include "libzeb/base/memory.h"
#include "libzeb/camera/camera_ops.h"
#include "libzeb/core/commands.h"
#include "libzeb/core/device_table.h"
#include "libzeb/core/drivers.h"

namespace {

// Everything the driver owns, released and cleared.
void release_camera(zeb_device* device)
{
    // The buffers hang off the camera record, so they go before device_data itself. Each release
    // nulls its pointer and a null record is skipped, so calling this again on a released device
    // frees nothing twice.
    if (auto* cam = static_cast<camdata*>(device->device_data)) {
        zeb_mem_release(cam->row_buffer);
        zeb_mem_release(cam->frame_buffer);
    }
    // The model and device name texts are released with the record, both on close and on a failed
    // open.
    zeb_mem_release(device->model);
    zeb_mem_release(device->devnam);
    zeb_mem_release(device->device_data);
}

// All four values or none: -22 when a pointer is missing.
int store_area(const zeb_area& area, va_list args)
{
    // Every pointer is read and checked before any is written, so a missing fourth pointer leaves
    // the first three untouched.
    int32_t* out[4];
    for (auto& p : out) {
        p = va_arg(args, int32_t*);
        if (!p)
            return ZEB_ERR_INVALID;
    }
    *out[0] = area.ul_x;
    *out[1] = area.ul_y;
    *out[2] = area.lr_x;
    *out[3] = area.lr_y;
    return 0;
}

// A missing value pointer reads as 0, so commands that take values are not refused on null: the
// family operation sees 0 instead.
int32_t value_at(int32_t* p) { return p ? *p : 0; }

// What a camera answers for a command its family does not serve.
int not_served(int code)
{
    // Only the background flush answers -14 (not supported); every other unserved command gets
    // -22, the same as an unknown code.
    return code == ZEB_CMD_CONTROL_BACKGROUND_FLUSH ? ZEB_ERR_NOT_SUPPORTED : ZEB_ERR_INVALID;
}

// Trigger codes only select how the next exposure starts.
int control_shutter(zeb_handle handle, camdata* cam, int32_t code)
{
    // Any of the three trigger bits arms a trigger for the next exposure and nothing is sent to
    // the camera. For example, a code with only EXTERNAL_CONTROL set gives ext_trigger_high 1 and
    // ext_control 1.
    if (code & (ZEB_SHUTTER_EXTERNAL_TRIGGER_LOW | ZEB_SHUTTER_EXTERNAL_TRIGGER_HIGH |
                ZEB_SHUTTER_EXTERNAL_CONTROL)) {
        zeb_debug(ZEB_LOG_INFO, "External trigger: %02x", unsigned(code));
        // When both trigger bits are set, low wins: high is 1 only when the low bit is clear.
        cam->ext_trigger_high = (code & ZEB_SHUTTER_EXTERNAL_TRIGGER_LOW) ? 0 : 1;
        cam->ext_control = (code & ZEB_SHUTTER_EXTERNAL_CONTROL) ? 1 : 0;
        cam->ext_trigger = 1;
        return 0;
    }
    // Any other code clears a pending trigger before the shutter operation runs, even when the
    // family has no shutter operation and the command fails.
    zeb_debug(ZEB_LOG_INFO, "No External trigger.\n");
    cam->ext_trigger = 0;
    cam->ext_control = 0;
    return cam->ops->shutter ? cam->ops->shutter(handle, code)
                             : not_served(ZEB_CMD_CONTROL_SHUTTER);
}

// The row state that cancel restores; only these fields change, so geometry and settings survive a
// cancel.
void reset_rows(camdata* cam)
{
    cam->rows_left = cam->rows_total = 1;
    cam->rows_done = 0;
    cam->batch_rows = cam->batch_index = 1;
    cam->flush_before = cam->flush_after = 0;
}

// Calls the family's operation when it has one.
#define ZEB_CAMERA_OP(op, ...) (ops.op ? ops.op(handle, ##__VA_ARGS__) : not_served(code))

// Each case reads its command's arguments from args in the caller's order. The argument count was
// already matched to the code, so no case reads more than was passed. The macro relies on the
// local names ops, handle and code.
int dispatch(zeb_handle handle, camdata* cam, int code, va_list args)
{
    const zeb_camera_ops& ops = *cam->ops;
    switch (code) {
    case ZEB_CMD_GET_PIXEL_SIZE: {
        double* width = va_arg(args, double*);
        double* height = va_arg(args, double*);
        if (!width || !height)
            return ZEB_ERR_INVALID;
        *width = cam->pixel_width;
        *height = cam->pixel_height;
        return 0;
    }
    case ZEB_CMD_GET_ARRAY_AREA:
        return store_area(cam->array_area, args);
    case ZEB_CMD_GET_VISIBLE_AREA:
        return store_area(cam->visible_area, args);
    case ZEB_CMD_SET_EXPOSURE_TIME:
        return ZEB_CAMERA_OP(set_exposure_time, value_at(va_arg(args, int32_t*)));
    case ZEB_CMD_SET_IMAGE_AREA: {
        // All four corners are read in ul_x, ul_y, lr_x, lr_y order. Unlike the area getters, a
        // missing pointer becomes 0 and the command is not refused.
        int32_t v[4];
        for (auto& x : v)
            x = value_at(va_arg(args, int32_t*));
        return ZEB_CAMERA_OP(set_image_area, v[0], v[1], v[2], v[3]);
    }
    case ZEB_CMD_SET_HBIN:
        return ZEB_CAMERA_OP(set_hbin, value_at(va_arg(args, int32_t*)));
    case ZEB_CMD_SET_VBIN:
        return ZEB_CAMERA_OP(set_vbin, value_at(va_arg(args, int32_t*)));
    case ZEB_CMD_SET_FRAME_TYPE: {
        int32_t* type = va_arg(args, int32_t*);
        // Only the low three bits may be set: for example, 5 passes and 8 is refused.
        if (!type || (*type & 0xFFF8))
            return ZEB_ERR_INVALID;
        // Stored in the record without any exchange with the camera.
        cam->frame_type = *type;
        return 0;
    }
    case ZEB_CMD_CANCEL_EXPOSURE:
        // The row counters are reset before the family's cancel, so they reset even when the
        // family has no cancel operation or its cancel fails.
        reset_rows(cam);
        return ZEB_CAMERA_OP(cancel_exposure);
    case ZEB_CMD_GET_EXPOSURE_STATUS: {
        int32_t* remaining = va_arg(args, int32_t*);
        if (!remaining)
            return ZEB_ERR_INVALID;
        return ZEB_CAMERA_OP(exposure_status, remaining);
    }
    case ZEB_CMD_SET_TEMPERATURE: {
        double* degrees = va_arg(args, double*);
        if (!degrees)
            return ZEB_ERR_INVALID;
        return ZEB_CAMERA_OP(set_temperature, *degrees);
    }
    case ZEB_CMD_GET_TEMPERATURE: {
        double* degrees = va_arg(args, double*);
        if (!degrees)
            return ZEB_ERR_INVALID;
        return ZEB_CAMERA_OP(get_temperature, degrees);
    }
    case ZEB_CMD_GRAB_ROW: {
        // The width is the caller's buffer length: a negative one is no
        // length to write into.
        void* row = va_arg(args, void*);
        const int32_t width = value_at(va_arg(args, int32_t*));
        if (!row || width < 0)
            return ZEB_ERR_INVALID;
        return ZEB_CAMERA_OP(grab_row, row, width);
    }
    case ZEB_CMD_EXPOSE_FRAME:
        return ZEB_CAMERA_OP(expose_frame);
    case ZEB_CMD_FLUSH_ROW: {
        // The row count is read in its own statement so it is taken before the repeat. Inside one
        // call's argument list the order of the two va_arg reads would be unspecified.
        int32_t rows = value_at(va_arg(args, int32_t*));
        return ZEB_CAMERA_OP(flush_rows, rows, value_at(va_arg(args, int32_t*)));
    }
    case ZEB_CMD_SET_NFLUSHES: {
        int32_t* flushes = va_arg(args, int32_t*);
        // The unsigned cast makes a negative count huge, so one comparison keeps only 0 to 16: -1
        // becomes 4294967295 and is refused.
        if (!flushes || uint32_t(*flushes) > 16)
            return ZEB_ERR_INVALID;
        cam->nflushes = *flushes;
        return 0;
    }
    case ZEB_CMD_SET_BIT_DEPTH:
        return ZEB_CAMERA_OP(set_bit_depth, value_at(va_arg(args, int32_t*)));
    case ZEB_CMD_READ_IOPORT: {
        int32_t* value = va_arg(args, int32_t*);
        if (!value)
            return ZEB_ERR_INVALID;
        return ZEB_CAMERA_OP(read_ioport, value);
    }
    case ZEB_CMD_WRITE_IOPORT:
        return ZEB_CAMERA_OP(write_ioport, value_at(va_arg(args, int32_t*)));
    case ZEB_CMD_CONFIGURE_IOPORT:
        return ZEB_CAMERA_OP(configure_ioport, value_at(va_arg(args, int32_t*)));
    case ZEB_CMD_CONTROL_SHUTTER:
        return control_shutter(handle, cam, value_at(va_arg(args, int32_t*)));
    case ZEB_CMD_CONTROL_BACKGROUND_FLUSH:
        return ZEB_CAMERA_OP(background_flush, value_at(va_arg(args, int32_t*)));
    case ZEB_CMD_READ_TEMPERATURE: {
        // The channel comes by value, not through a pointer.
        int32_t channel = va_arg(args, int32_t);
        double* degrees = va_arg(args, double*);
        if (!degrees)
            return ZEB_ERR_INVALID;
        return ZEB_CAMERA_OP(read_temperature, channel, degrees);
    }
    case ZEB_CMD_GET_COOLER_POWER: {
        double* power = va_arg(args, double*);
        if (!power)
            return ZEB_ERR_INVALID;
        return ZEB_CAMERA_OP(cooler_power, power);
    }
    case ZEB_CMD_SET_CAMERA_MODE:
        return ZEB_CAMERA_OP(set_camera_mode, va_arg(args, int32_t));
    case ZEB_CMD_GET_CAMERA_MODE_STRING: {
        int32_t mode = va_arg(args, int32_t);
        char* buffer = va_arg(args, char*);
        int32_t size = va_arg(args, int32_t);
        // With size at least 1, the zero fill leaves a terminator after any name of at most size -
        // 1 characters.
        if (!buffer || size < 1)
            return ZEB_ERR_INVALID;
        std::memset(buffer, 0, size_t(size));
        return ZEB_CAMERA_OP(camera_mode_name, mode, buffer, size);
    }
    case ZEB_CMD_GET_CAMERA_MODE: {
        int32_t* mode = va_arg(args, int32_t*);
        if (!mode)
            return ZEB_ERR_INVALID;
        *mode = 0;
        // Because 0 is stored first, a family that writes nothing reports mode 0.
        return ZEB_CAMERA_OP(get_camera_mode, mode);
    }
    case ZEB_CMD_SET_TDI: {
        // Read apart from the flags for the same reason as the flush command: the rate must come
        // off the list first.
        int32_t rate = value_at(va_arg(args, int32_t*));
        return ZEB_CAMERA_OP(set_tdi, rate, value_at(va_arg(args, int32_t*)));
    }
    case ZEB_CMD_GET_DEVICE_STATUS: {
        auto* status = va_arg(args, uint32_t*);
        if (!status)
            return ZEB_ERR_INVALID;
        *status = ZEB_CAMERA_STATUS_UNKNOWN;
        // A family without a status word leaves ZEB_CAMERA_STATUS_UNKNOWN as the answer.
        return ZEB_CAMERA_OP(device_status, status);
    }
    case ZEB_CMD_START_VIDEO_MODE:
        return ZEB_CAMERA_OP(start_video);
    case ZEB_CMD_STOP_VIDEO_MODE:
        return ZEB_CAMERA_OP(stop_video);
    case ZEB_CMD_GRAB_VIDEO_FRAME: {
        void* buffer = va_arg(args, void*);
        const int32_t size = value_at(va_arg(args, int32_t*));
        // A negative size is refused; a size of zero is passed on to the family.
        if (!buffer || size < 0)
            return ZEB_ERR_INVALID;
        return ZEB_CAMERA_OP(grab_video_frame, buffer, size);
    }
    case ZEB_CMD_END_EXPOSURE:
        return ZEB_CAMERA_OP(end_exposure);
    case ZEB_CMD_TRIGGER_EXPOSURE:
        return ZEB_CAMERA_OP(trigger_exposure);
    case ZEB_CMD_SET_FAN_SPEED:
        return ZEB_CAMERA_OP(set_fan_speed, value_at(va_arg(args, int32_t*)));
    default:
        // The DAC, the filter wheel and focuser commands, and numbers that
        // are no command at all.
        return ZEB_ERR_INVALID;
    }
}

#undef ZEB_CAMERA_OP

// The opens by interface: each identifies the camera, fills its record and
// chooses its family's table.
const struct {
    // Matched against the device's interface_type when the camera opens.
    int32_t interface_code;
    int (*open)(zeb_handle handle);
} interface_opens[] = {
    {ZEB_IFACE_PARALLEL, zeb_camera_parport_open},
    {ZEB_IFACE_USB, zeb_camera_usb_open},
};

}  // namespace

int zeb_camera_open(zeb_handle handle)
{
    zeb_device* device = zeb_device_checked("zeb_camera_open", handle);
    if (!device)
        return ZEB_ERR_INVALID;
    // Zero-filled, so every field of the record, ops included, is 0 or null until the interface
    // open fills it.
    device->device_data = zeb_mem_calloc(1, sizeof(camdata));
    if (!device->device_data)
        return ZEB_ERR_NO_MEMORY;
    // Stays -22 when no entry matches device->interface_type, so any interface other than parallel
    // or USB fails here and its record is released.
    int error = ZEB_ERR_INVALID;
    for (const auto& i : interface_opens)
        if (i.interface_code == device->interface_type)
            error = i.open(handle);
    // Any nonzero result releases the record and the device's names, which leaves device_data
    // null, so later commands on this handle get -22.
    if (error)
        release_camera(device);
    return error;
}

// Close exchanges nothing with the camera: it only releases what the driver owns, and returns 0
// even when no record exists.
int zeb_camera_close(zeb_handle handle)
{
    zeb_device* device = zeb_device_checked("zeb_camera_close", handle);
    if (!device)
        return ZEB_ERR_INVALID;
    release_camera(device);
    return 0;
}

// The stated count must match zeb_command_arg_count for the code before any argument is read, so a
// call with a mismatched count is refused untouched.
int zeb_camera_command(zeb_handle handle, int code, int count, ...)
{
    zeb_device* device = zeb_device_checked("zeb_camera_command", handle);
    if (!device)
        return ZEB_ERR_INVALID;
    auto* cam = static_cast<camdata*>(device->device_data);
    // A handle with no record (never opened, failed to open, or closed) or with no family table
    // gets -22.
    if (!cam || !cam->ops || count != zeb_command_arg_count(code))
        return ZEB_ERR_INVALID;
    va_list args;
    va_start(args, count);
    // args is started and ended here around dispatch, so the cases may consume it but never end
    // it.
    int result = dispatch(handle, cam, code, args);
    va_end(args);
    return result;
}

// The table the device layer calls through: open, close and command, with the fourth entry empty.
const zeb_driver zeb_camera_driver = {zeb_camera_open, zeb_camera_close, zeb_camera_command,
                                      nullptr};
