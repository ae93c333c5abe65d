// Parallel-port cameras.  Their link and protocol are not built into this
// library yet: opening one fails with -22, so none of the operations below
// is reached until it is.  What the frame defines for them is here already.
#include "libzeb/camera/camera_driver.h"
#include "libzeb/camera/camera_ops.h"
#include "libzeb/core/commands.h"
#include "libzeb/core/device_table.h"

namespace {

// Cancelling closes the shutter, through the command entry so that it logs
// and behaves exactly as a caller's shutter command would.
int cancel_exposure(zeb_handle handle)
{
    int32_t close = ZEB_SHUTTER_CLOSE;
    return zeb_dev(handle)->zeb_command(handle, ZEB_CMD_CONTROL_SHUTTER, 1, &close);
}

// One readout mode, and no status word.
int set_camera_mode(zeb_handle, int32_t) { return 0; }
int get_camera_mode(zeb_handle, int32_t*) { return 0; }
int camera_mode_name(zeb_handle, int32_t mode, char* buffer, int32_t size)
{
    return zeb_default_mode_name(mode, buffer, size, false);
}
int device_status(zeb_handle, uint32_t*) { return 0; }

}  // namespace

int zeb_camera_parport_open(zeb_handle) { return ZEB_ERR_INVALID; }

const zeb_camera_ops zeb_parport_camera_ops = {
    .family = "parallel port",
    .cancel_exposure = cancel_exposure,
    .device_status = device_status,
    .get_camera_mode = get_camera_mode,
    .set_camera_mode = set_camera_mode,
    .camera_mode_name = camera_mode_name,
};
