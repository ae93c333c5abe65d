// The camera driver's frame: the camera record's life, the command table with
// its argument counts, the commands answered from the record itself, and the
// routes to the USB and parallel-port operations.
#include "camera_driver.h"

#include <cstdarg>
#include <cstring>

#include "../core/commands.h"
#include "../core/debug_log.h"
#include "../core/device.h"
#include "../core/memory.h"
#include "parport_camera_ops.h"
#include "usb_camera_ops.h"

namespace {

// Argument count of each command; -1: not a camera command.
int required_count(int code)
{
    static const int counts[51] = {
        -1,                                      // 0
        2, 4, 4, 1, 4, 1, 1, 1, 0, 1,            // 1-10
        1, 1, 2, 0, 2, 1, 1, 1, 1, 1,            // 11-20
        1, 1, -1, -1, -1, -1, -1, -1, -1, -1,    // 21-30
        -1, 2, -1, -1, 1, 1, 3, 1, -1, -1,       // 31-40
        -1, -1, 2, 1, 0, 0, 2, 0, 0, 1,          // 41-50
    };
    return code >= 1 && code <= 50 ? counts[code] : -1;
}

// Everything the driver owns, released and cleared.
void release_camera(zeb_device* device)
{
    if (auto* cam = static_cast<camdata*>(device->device_data)) {
        zeb_mem_release(cam->row_buffer);
        zeb_mem_release(cam->frame_buffer);
    }
    zeb_mem_release(device->model);
    zeb_mem_release(device->devnam);
    zeb_mem_release(device->device_data);
}

void store_area(const zeb_area& area, va_list args)
{
    int32_t* out[4];
    for (auto& p : out)
        p = va_arg(args, int32_t*);
    const int32_t values[4] = {area.ul_x, area.ul_y, area.lr_x, area.lr_y};
    for (int i = 0; i < 4; ++i)
        if (out[i])
            *out[i] = values[i];
}

int32_t value_at(int32_t* p) { return p ? *p : 0; }

// Trigger codes only select how the next exposure starts.
int control_shutter(zeb_handle handle, camdata* cam, bool usb, int32_t code)
{
    if (code & (ZEB_SHUTTER_EXTERNAL_TRIGGER_LOW | ZEB_SHUTTER_EXTERNAL_TRIGGER_HIGH |
                ZEB_SHUTTER_EXTERNAL_CONTROL)) {
        zeb_debug(ZEB_LOG_INFO, "External trigger: %02x", unsigned(code));
        cam->ext_trigger_high = (code & ZEB_SHUTTER_EXTERNAL_TRIGGER_LOW) ? 0 : 1;
        cam->ext_control = (code & ZEB_SHUTTER_EXTERNAL_CONTROL) ? 1 : 0;
        cam->ext_trigger = 1;
        return 0;
    }
    zeb_debug(ZEB_LOG_INFO, "No External trigger.\n");
    cam->ext_trigger = 0;
    cam->ext_control = 0;
    return usb ? zeb_usb_shutter(handle, code) : zeb_parport_shutter(handle, code);
}

int dispatch(zeb_handle handle, zeb_device* device, camdata* cam, int code, va_list args)
{
    const bool usb = device->interface_type == ZEB_IFACE_USB;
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
        store_area(cam->array_area, args);
        return 0;
    case ZEB_CMD_GET_VISIBLE_AREA:
        store_area(cam->visible_area, args);
        return 0;
    case ZEB_CMD_SET_EXPOSURE_TIME: {
        int32_t ms = value_at(va_arg(args, int32_t*));
        return usb ? zeb_usb_set_exposure_time(handle, ms) : zeb_parport_set_exposure_time(handle, ms);
    }
    case ZEB_CMD_SET_IMAGE_AREA: {
        int32_t v[4];
        for (auto& x : v)
            x = value_at(va_arg(args, int32_t*));
        return usb ? zeb_usb_set_image_area(handle, v[0], v[1], v[2], v[3])
                   : zeb_parport_set_image_area(handle, v[0], v[1], v[2], v[3]);
    }
    case ZEB_CMD_SET_HBIN: {
        int32_t bin = value_at(va_arg(args, int32_t*));
        return usb ? zeb_usb_set_hbin(handle, bin) : zeb_parport_set_hbin(handle, bin);
    }
    case ZEB_CMD_SET_VBIN: {
        int32_t bin = value_at(va_arg(args, int32_t*));
        return usb ? zeb_usb_set_vbin(handle, bin) : zeb_parport_set_vbin(handle, bin);
    }
    case ZEB_CMD_SET_FRAME_TYPE: {
        int32_t* type = va_arg(args, int32_t*);
        if (!type || (*type & 0xFFF8))
            return ZEB_ERR_INVALID;
        cam->frame_type = *type;
        return 0;
    }
    case ZEB_CMD_CANCEL_EXPOSURE:
        cam->rows_left = cam->rows_total = 1;
        cam->rows_done = 0;
        cam->batch_rows = cam->batch_index = 1;
        cam->flush_before = cam->flush_after = 0;
        if (usb)
            return zeb_usb_cancel_exposure(handle);
        {
            int32_t close = ZEB_SHUTTER_CLOSE;
            return device->zeb_command(handle, ZEB_CMD_CONTROL_SHUTTER, 1, &close);
        }
    case ZEB_CMD_GET_EXPOSURE_STATUS: {
        int32_t* remaining = va_arg(args, int32_t*);
        return usb ? zeb_usb_exposure_status(handle, remaining)
                   : zeb_parport_exposure_status(handle, remaining);
    }
    case ZEB_CMD_SET_TEMPERATURE: {
        double* degrees = va_arg(args, double*);
        if (!degrees)
            return ZEB_ERR_INVALID;
        return usb ? zeb_usb_set_temperature(handle, *degrees)
                   : zeb_parport_set_temperature(handle, *degrees);
    }
    case ZEB_CMD_GET_TEMPERATURE: {
        double* degrees = va_arg(args, double*);
        return usb ? zeb_usb_read_temperature(handle, ZEB_TEMPERATURE_PRIMARY, degrees)
                   : zeb_parport_get_temperature(handle, degrees);
    }
    case ZEB_CMD_GRAB_ROW: {
        void* row = va_arg(args, void*);
        int32_t width = value_at(va_arg(args, int32_t*));
        return usb ? zeb_usb_grab_row(handle, row, width) : zeb_parport_grab_row(handle, row, width);
    }
    case ZEB_CMD_EXPOSE_FRAME:
        return usb ? zeb_usb_expose_frame(handle) : zeb_parport_expose_frame(handle);
    case ZEB_CMD_FLUSH_ROW: {
        int32_t rows = value_at(va_arg(args, int32_t*));
        int32_t repeat = value_at(va_arg(args, int32_t*));
        return usb ? zeb_usb_flush_rows(handle, rows, repeat)
                   : zeb_parport_flush_rows(handle, rows, repeat);
    }
    case ZEB_CMD_SET_NFLUSHES: {
        int32_t* flushes = va_arg(args, int32_t*);
        if (!flushes || uint32_t(*flushes) > 16)
            return ZEB_ERR_INVALID;
        cam->nflushes = *flushes;
        return 0;
    }
    case ZEB_CMD_SET_BIT_DEPTH: {
        int32_t depth = value_at(va_arg(args, int32_t*));
        return usb ? zeb_usb_set_bit_depth(handle, depth) : zeb_parport_set_bit_depth(handle, depth);
    }
    case ZEB_CMD_READ_IOPORT: {
        int32_t* value = va_arg(args, int32_t*);
        return usb ? zeb_usb_read_ioport(handle, value) : zeb_parport_read_ioport(handle, value);
    }
    case ZEB_CMD_WRITE_IOPORT: {
        int32_t value = value_at(va_arg(args, int32_t*));
        return usb ? zeb_usb_write_ioport(handle, value) : zeb_parport_write_ioport(handle, value);
    }
    case ZEB_CMD_CONFIGURE_IOPORT: {
        int32_t value = value_at(va_arg(args, int32_t*));
        return usb ? zeb_usb_configure_ioport(handle, value)
                   : zeb_parport_configure_ioport(handle, value);
    }
    case ZEB_CMD_CONTROL_SHUTTER:
        return control_shutter(handle, cam, usb, value_at(va_arg(args, int32_t*)));
    case ZEB_CMD_CONTROL_BACKGROUND_FLUSH:
        return usb ? zeb_usb_background_flush(handle, value_at(va_arg(args, int32_t*)))
                   : ZEB_ERR_NOT_SUPPORTED;
    case ZEB_CMD_READ_TEMPERATURE: {
        int32_t channel = va_arg(args, int32_t);
        double* degrees = va_arg(args, double*);
        return usb ? zeb_usb_read_temperature(handle, channel, degrees)
                   : zeb_parport_get_temperature(handle, degrees);
    }
    case ZEB_CMD_GET_COOLER_POWER:
        return usb ? zeb_usb_cooler_power(handle, va_arg(args, double*)) : ZEB_ERR_INVALID;
    case ZEB_CMD_SET_CAMERA_MODE: {
        int32_t mode = va_arg(args, int32_t);
        return usb ? zeb_usb_set_camera_mode(handle, mode) : 0;
    }
    case ZEB_CMD_GET_CAMERA_MODE_STRING: {
        int32_t mode = va_arg(args, int32_t);
        char* buffer = va_arg(args, char*);
        int32_t size = va_arg(args, int32_t);
        if (!buffer || size < 1)
            return ZEB_ERR_INVALID;
        std::memset(buffer, 0, size_t(size));
        if (usb)
            return zeb_usb_camera_mode_name(handle, mode, buffer, size);
        if (mode != 0)
            return ZEB_ERR_INVALID;
        std::strncpy(buffer, "Default Mode", size_t(size - 1));
        return 0;
    }
    case ZEB_CMD_GET_CAMERA_MODE: {
        int32_t* mode = va_arg(args, int32_t*);
        if (!mode)
            return ZEB_ERR_INVALID;
        *mode = 0;
        return usb ? zeb_usb_get_camera_mode(handle, mode) : 0;
    }
    case ZEB_CMD_SET_TDI: {
        int32_t rate = value_at(va_arg(args, int32_t*));
        int32_t flags = value_at(va_arg(args, int32_t*));
        return usb ? zeb_usb_set_tdi(handle, rate, flags) : ZEB_ERR_INVALID;
    }
    case ZEB_CMD_GET_DEVICE_STATUS: {
        auto* status = va_arg(args, uint32_t*);
        if (!status)
            return ZEB_ERR_INVALID;
        *status = ZEB_CAMERA_STATUS_UNKNOWN;
        return usb ? zeb_usb_device_status(handle, status) : 0;
    }
    case ZEB_CMD_START_VIDEO_MODE:
        return usb ? zeb_usb_start_video(handle) : ZEB_ERR_INVALID;
    case ZEB_CMD_STOP_VIDEO_MODE:
        return usb ? zeb_usb_stop_video(handle) : ZEB_ERR_INVALID;
    case ZEB_CMD_GRAB_VIDEO_FRAME: {
        void* buffer = va_arg(args, void*);
        int32_t size = value_at(va_arg(args, int32_t*));
        return usb ? zeb_usb_grab_video_frame(handle, buffer, size) : ZEB_ERR_INVALID;
    }
    case ZEB_CMD_END_EXPOSURE:
        return usb ? zeb_usb_end_exposure(handle) : ZEB_ERR_INVALID;
    case ZEB_CMD_TRIGGER_EXPOSURE:
        return usb ? zeb_usb_trigger_exposure(handle) : ZEB_ERR_INVALID;
    case ZEB_CMD_SET_FAN_SPEED:
        return usb ? zeb_usb_set_fan_speed(handle, value_at(va_arg(args, int32_t*)))
                   : ZEB_ERR_INVALID;
    default:
        return ZEB_ERR_INVALID;
    }
}

}  // namespace

camdata* zeb_camera_data(zeb_handle handle)
{
    return static_cast<camdata*>(zeb_dev(handle)->device_data);
}

int zeb_camera_open(zeb_handle handle)
{
    zeb_device* device = zeb_device_checked("zeb_camera_open", handle);
    if (!device)
        return ZEB_ERR_INVALID;
    device->device_data = zeb_mem_calloc(1, sizeof(camdata));
    if (!device->device_data)
        return ZEB_ERR_NO_MEMORY;
    int error;
    switch (device->interface_type) {
    case ZEB_IFACE_PARALLEL:
        error = zeb_camera_parport_open(handle);
        break;
    case ZEB_IFACE_USB:
        error = zeb_camera_usb_open(handle);
        break;
    default:
        error = ZEB_ERR_INVALID;
        break;
    }
    if (error)
        release_camera(device);
    return error;
}

int zeb_camera_close(zeb_handle handle)
{
    zeb_device* device = zeb_device_checked("zeb_camera_close", handle);
    if (!device)
        return ZEB_ERR_INVALID;
    release_camera(device);
    return 0;
}

int zeb_camera_command(zeb_handle handle, int code, int count, ...)
{
    zeb_device* device = zeb_device_checked("zeb_camera_command", handle);
    if (!device)
        return ZEB_ERR_INVALID;
    auto* cam = static_cast<camdata*>(device->device_data);
    if (!cam || required_count(code) < 0 || count != required_count(code))
        return ZEB_ERR_INVALID;
    va_list args;
    va_start(args, count);
    int result = dispatch(handle, device, cam, code, args);
    va_end(args);
    return result;
}
