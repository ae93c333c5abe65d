// Product-10 cameras: video, a stream of exposures that each send their
// frame as the single exposure does, for cameras with the video capability.
#include "libzeb/base/debug_log.h"
#include "libzeb/camera/camera_record.h"
#include "libzeb/camera/product10_camera.h"
#include "libzeb/camera/usb_camera.h"
#include "libzeb/contract/camera10_protocol.h"

namespace {

static_assert(ZEB_P10_CAPABILITY_VIDEO == SUPPORTS_VIDEO,
              "the camera's capability bits are passed on as they are");

bool video_supported(const camdata* cam) { return cam->capabilities & SUPPORTS_VIDEO; }

}  // namespace

int zeb_p10_start_video(zeb_handle handle)
{
    camdata* cam = zeb_camera_data(handle);
    if (!video_supported(cam))
        return zeb_usb_video_not_supported();
    if (cam->video_state != 0) {
        zeb_debug(ZEB_LOG_WARN, "Video mode already started, restarting...");
        zeb_p10_stop_video(handle);
    }
    // A start that fails leaves the camera as it was: were video left
    // requested, the next single exposure would start the stream instead.
    // If the exposure request went out with the video flag, the camera is
    // told to stop streaming too.
    const int32_t before = cam->video_state;
    cam->video_state = 1;
    const int error = zeb_p10_expose_frame(handle);
    if (error) {
        if (cam->video_state == 2)
            zeb_p10_cancel_exposure(handle);
        cam->video_state = before;
    }
    return error;
}

int zeb_p10_stop_video(zeb_handle handle)
{
    camdata* cam = zeb_camera_data(handle);
    if (!video_supported(cam))
        return zeb_usb_video_not_supported();
    if (cam->video_state == 0)
        zeb_debug(ZEB_LOG_WARN, "Video mode not started.");
    return zeb_p10_cancel_exposure(handle);
}

int zeb_p10_grab_video_frame(zeb_handle handle, void* buffer, int32_t size)
{
    camdata* cam = zeb_camera_data(handle);
    if (!video_supported(cam))
        return zeb_usb_video_not_supported();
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
    // Rows without columns need no room in the buffer, so nothing above
    // bounds how many there are: an area an exposure would refuse.
    if (cam->row_width == 0 && cam->rows_left > 0) {
        zeb_debug(ZEB_LOG_FAIL, "Image area has no columns.");
        return ZEB_ERR_INVALID;
    }
    // A row that did not arrive fails the frame, yet the rows after it are
    // still read: the camera streams frame after frame, and what is left of
    // this one would otherwise begin the next.  A second row that does not
    // arrive ends the frame at once: the camera is not sending it, and each
    // further row would wait out its own read.
    auto* pixels = static_cast<uint16_t*>(buffer);
    int first_error = 0;
    for (int32_t i = 0; i < cam->rows_left; ++i) {
        error = zeb_p10_grab_row(handle, pixels + int64_t(i) * cam->row_width, cam->row_width);
        if (!error)
            continue;
        if (first_error)
            break;
        first_error = error;
        cam->rows_done += 1;
    }
    return first_error;
}
