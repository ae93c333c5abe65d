// What both USB camera families share around their own protocols.
#include "libzeb/camera/usb_camera.h"

#include "libzeb/base/debug_log.h"
#include "libzeb/camera/camera_driver.h"
#include "libzeb/camera/camera_ops.h"
#include "libzeb/camera/product10_camera.h"

int64_t zeb_image_width(const camdata* cam)
{
    return int64_t(cam->image_area.lr_x) - cam->image_area.ul_x;
}

int64_t zeb_image_height(const camdata* cam)
{
    return int64_t(cam->image_area.lr_y) - cam->image_area.ul_y;
}

int32_t zeb_clamp32(int64_t v)
{
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int32_t(v);
}

int zeb_usb_expose_allowed(const camdata* cam)
{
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
        width = image_width < 0 ? 0 : int32_t(image_width);
    }
    *delivered = width;
    return cam->row_buffer ? 0 : ZEB_ERR_NO_MEMORY;
}

int zeb_usb_area_accepted(int32_t ul_x, int32_t ul_y, int32_t lr_x, int32_t lr_y)
{
    if (ul_x < 0 || ul_y < 0) {
        zeb_debug(ZEB_LOG_FAIL, "Area out of bounds: (%4d,%4d),(%4d,%4d)", ul_x, ul_y, lr_x, lr_y);
        return ZEB_ERR_INVALID;
    }
    zeb_debug(ZEB_LOG_INFO, "Setting image area to: (%4d,%4d),(%4d,%4d)", ul_x, ul_y, lr_x, lr_y);
    return 0;
}

int zeb_usb_set_bit_depth(zeb_handle, int32_t) { return ZEB_ERR_INVALID; }

namespace {

bool video_supported(const camdata* cam)
{
    if (cam->capabilities & SUPPORTS_VIDEO)
        return true;
    zeb_debug(ZEB_LOG_FAIL, "Video mode not supported.");
    return false;
}

}  // namespace

int zeb_usb_start_video(zeb_handle handle)
{
    camdata* cam = zeb_camera_data(handle);
    if (!video_supported(cam))
        return ZEB_ERR_INVALID;
    if (cam->video_state != 0) {
        zeb_debug(ZEB_LOG_WARN, "Video mode already started, restarting...");
        zeb_usb_stop_video(handle);
    }
    // A start that fails leaves the camera as it was: were video left
    // requested, the next single exposure would start the stream instead.
    // If the exposure request went out with the video flag, the camera is
    // told to stop streaming too.
    const int32_t before = cam->video_state;
    cam->video_state = 1;
    const int error = cam->ops->expose_frame(handle);
    if (error) {
        if (cam->video_state == 2)
            cam->ops->cancel_exposure(handle);
        cam->video_state = before;
    }
    return error;
}

int zeb_usb_stop_video(zeb_handle handle)
{
    camdata* cam = zeb_camera_data(handle);
    if (!video_supported(cam))
        return ZEB_ERR_INVALID;
    if (cam->video_state == 0)
        zeb_debug(ZEB_LOG_WARN, "Video mode not started.");
    return cam->ops->cancel_exposure(handle);
}

int zeb_usb_grab_video_frame(zeb_handle handle, void* buffer, int32_t size)
{
    camdata* cam = zeb_camera_data(handle);
    if (!video_supported(cam))
        return ZEB_ERR_INVALID;
    if (cam->video_state != 2) {
        zeb_debug(ZEB_LOG_FAIL, "Video mode not started.");
        return ZEB_ERR_INVALID;
    }
    zeb_debug(ZEB_LOG_INFO, "Grab Video Frame.");
    const int64_t width = zeb_image_width(cam), height = zeb_image_height(cam);
    cam->row_width = zeb_clamp32(width < 0 ? 0 : width);
    cam->rows_left = zeb_clamp32(height < 0 ? 0 : height);
    cam->rows_done = 0;
    // The frame of the geometry that started the video; its buffer is there.
    int error = zeb_p10_start_download(cam);
    if (int64_t(cam->row_width) * cam->rows_left * 2 > size) {
        zeb_debug(ZEB_LOG_FAIL, "Buffer not large enough to receive frame.");
        return ZEB_ERR_NO_MEMORY;
    }
    if (error)
        return error;
    auto* pixels = static_cast<uint16_t*>(buffer);
    for (int32_t i = 0; i < cam->rows_left; ++i) {
        error = cam->ops->grab_row(handle, pixels + int64_t(i) * cam->row_width, cam->row_width);
        if (error)
            return error;
    }
    return 0;
}
