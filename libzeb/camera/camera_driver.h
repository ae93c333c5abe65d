// The camera driver: open, close and the command dispatcher of every camera.
#pragma once

#include "../include/libzeb.h"
#include "camdata.h"

int zeb_camera_open(zeb_handle handle);
int zeb_camera_close(zeb_handle handle);
int zeb_camera_command(zeb_handle handle, int code, int count, ...);

// The camera record of an open camera.
camdata* zeb_camera_data(zeb_handle handle);
