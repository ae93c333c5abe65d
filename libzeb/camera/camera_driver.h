// The camera driver: open, close and the command dispatcher of every camera.
#pragma once

#include "libzeb/camera/camdata.h"
#include "libzeb/include/libzeb.h"

int zeb_camera_open(zeb_handle handle);
int zeb_camera_close(zeb_handle handle);
int zeb_camera_command(zeb_handle handle, int code, int count, ...);

// The camera record of an open camera.
camdata* zeb_camera_data(zeb_handle handle);

// The interfaces' opens: identify the camera, fill its record and choose
// its family's operations.
int zeb_camera_usb_open(zeb_handle handle);
int zeb_camera_parport_open(zeb_handle handle);
