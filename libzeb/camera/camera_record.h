// What every camera family shares below the driver's frame: the camera
// record of an open camera, and the one mode of cameras without modes.
#pragma once

#include <cstdint>

#include "libzeb/camera/camdata.h"
#include "libzeb/include/libzeb.h"

// The camera record of an open camera.
camdata* zeb_camera_data(zeb_handle handle);

// "Default Mode", the one mode of cameras that do not report their own:
// mode 0 gets the name, any other -22.  USB cameras give the name to modes
// below 0 as well (`below_zero_too`); parallel-port cameras do not.
int zeb_default_mode_name(int32_t mode, char* buffer, int32_t size, bool below_zero_too);
