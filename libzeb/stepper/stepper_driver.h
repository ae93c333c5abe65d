// The filter wheel and focuser driver: one open, close and probe for both
// device types, and a command routine for each.
#pragma once

#include "libzeb/include/libzeb.h"
#include "libzeb/stepper/fdata.h"

// The exchange time-out (ms) of wheels and focusers from the probe on, and
// between homing requests; a classic home request waits for its own
// (zeb_classic_type::home_timeout_ms).
constexpr int32_t ZEB_STEPPER_IO_TIMEOUT_MS = 200;

int zeb_filter_focuser_probe(zeb_handle handle);
int zeb_filter_focuser_open(zeb_handle handle);
int zeb_filter_focuser_close(zeb_handle handle);
int zeb_filter_command(zeb_handle handle, int code, int count, ...);
int zeb_focuser_command(zeb_handle handle, int code, int count, ...);

// The routines behind the commands (stepper_commands.cpp, stepper_motion.h).
int zeb_filter_set_position(zeb_handle handle, int32_t slot);
int zeb_stepper_home(zeb_handle handle, int block);
int zeb_stepper_get_status(zeb_handle handle, uint32_t* status);
int zeb_focuser_read_temperature(zeb_handle handle, int32_t channel, double* degrees);

// The fdata of an open wheel or focuser.
fdata* zeb_stepper_data(zeb_handle handle);
// Whether the device was opened as a filter wheel (else a focuser).
bool zeb_stepper_is_wheel(zeb_handle handle);
