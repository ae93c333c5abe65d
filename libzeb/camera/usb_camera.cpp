// What both USB camera families share around their own protocols.
#include "libzeb/camera/usb_camera.h"

#include "libzeb/base/debug_log.h"
#include "libzeb/camera/camera_record.h"

int64_t zeb_image_width(const camdata* cam)
{
    // Subtracting in 64 bits keeps the width exact for any 32-bit corners: lr_x of INT32_MAX with
    // ul_x of -1 gives 2147483648, which would overflow in int32_t.
    return int64_t(cam->image_area.lr_x) - cam->image_area.ul_x;
}

int64_t zeb_image_height(const camdata* cam)
{
    return int64_t(cam->image_area.lr_y) - cam->image_area.ul_y;
}

int32_t zeb_clamp32(int64_t v)
{
    // Saturates instead of wrapping: 3000000000 becomes INT32_MAX.
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int32_t(v);
}

int zeb_usb_expose_allowed(const camdata* cam)
{
    // Only a video_state of exactly 2 refuses the exposure; every other value passes.
    if (cam->video_state == 2) {
        zeb_debug(ZEB_LOG_FAIL, "Video mode has started.");
        return ZEB_ERR_INVALID;
    }
    return 0;
}

int zeb_usb_row_width(const camdata* cam, int32_t width, int32_t* delivered)
{
    const int64_t image_width = zeb_image_width(cam);
    if (width > image_width) {
        zeb_debug(ZEB_LOG_FAIL, "Requested row too wide, truncating.");
        zeb_debug(ZEB_LOG_FAIL, "  Requested width: %d", width);
        zeb_debug(ZEB_LOG_FAIL, "  Set width: %d", int32_t(image_width));
        // Example: asking for 800 with an image width of 640 delivers 640; a negative image width
        // (lr_x left of ul_x) delivers 0.
        width = image_width < 0 ? 0 : int32_t(image_width);
    }
    *delivered = width;
    // *delivered is written even when a missing buffer makes the result -12.
    return cam->row_buffer ? 0 : ZEB_ERR_NO_MEMORY;
}

int zeb_usb_area_accepted(int32_t ul_x, int32_t ul_y, int32_t lr_x, int32_t lr_y)
{
    // Only the upper-left corner is checked; the lower-right corner is logged but not compared.
    if (ul_x < 0 || ul_y < 0) {
        zeb_debug(ZEB_LOG_FAIL, "Area out of bounds: (%4d,%4d),(%4d,%4d)", ul_x, ul_y, lr_x, lr_y);
        return ZEB_ERR_INVALID;
    }
    zeb_debug(ZEB_LOG_INFO, "Setting image area to: (%4d,%4d),(%4d,%4d)", ul_x, ul_y, lr_x, lr_y);
    return 0;
}

int zeb_usb_set_bit_depth(zeb_handle, int32_t) { return ZEB_ERR_INVALID; }

int zeb_usb_video_not_supported()
{
    zeb_debug(ZEB_LOG_FAIL, "Video mode not supported.");
    return ZEB_ERR_INVALID;
}
