// Product-10 USB cameras: exposure, readout and controls.  Not served by this
// library yet; the frame answers every command the table leaves empty.
#include "libzeb/camera/camera_ops.h"

const zeb_camera_ops zeb_product10_camera_ops = {
    .family = "product 10",
};
