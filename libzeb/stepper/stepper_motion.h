// Moving the motor and reading where it is: the routines both generations
// share.
#pragma once

#include <cstdint>

#include "libzeb/include/libzeb.h"

// How often a wait for the end of a motion asks the device.
constexpr uint32_t ZEB_STEPPER_POLL_MS = 100;

// Steps the motor by `steps` (negative: the minus direction) in requests of
// at most 4095 steps; with ZEB_BLOCK waits after each until the device
// reports no steps remaining, at most the chunk's time limit.
int zeb_stepmotor(zeb_handle handle, int32_t steps, int block);

int zeb_stepper_get_position(zeb_handle handle, int32_t* position);
// The steps remaining; in the 2-byte form a reply without the request's top
// bits is "Invalid echo." and -5, not a count.
int zeb_stepper_get_remaining(zeb_handle handle, int32_t* remaining);

// Seconds a motion of `steps` may take at `stepspersec` before the driver
// gives up: steps / stepspersec (whole seconds) + 2.  A rate of 0 or below
// counts as 1 step a second.
int32_t zeb_stepper_time_limit(int32_t steps, int32_t stepspersec);

// Asks the device every ZEB_STEPPER_POLL_MS whether a motion it started has finished:
// `poll` sets *done.  The time is counted from the call; once more whole
// seconds than `limit_seconds` have passed (tested before the answer),
// "A device timeout has occurred." and -5.
int zeb_stepper_wait(zeb_handle handle, int32_t limit_seconds,
                     int (*poll)(zeb_handle handle, bool* done));

// A poll for zeb_stepper_wait: no steps remain (the 2-byte form answers
// exactly 0x7000).
int zeb_stepper_poll_remaining(zeb_handle handle, bool* done);
