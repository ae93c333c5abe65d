// The camera driver: open, close and the command dispatcher of every camera.
#pragma once

#include "libzeb/camera/camera_record.h"  // the record its callers read
#include "libzeb/include/libzeb.h"

int zeb_camera_open(zeb_handle handle);
int zeb_camera_close(zeb_handle handle);
int zeb_camera_command(zeb_handle handle, int code, int count, ...);
