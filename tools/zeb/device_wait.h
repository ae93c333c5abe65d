// Waiting for a device another process holds (its lock, across an exposure
// say): after a moment zeb says so on standard error, Ctrl-C ends the wait,
// and --wait SECONDS gives up after that long.  The call that waited then
// fails with ZEB_EXT_ERR_BUSY, which the command reports as any failure.
#pragma once

namespace cli {

// From now on (after ZEBLibAttach) waits are told and, with a limit of 0
// or more seconds, given up after it; a negative limit waits for ever.
void watch_device_waits(double limit_seconds);

// Whether a wait was given up, and whether Ctrl-C did it.
bool gave_up_waiting();
bool interrupted_waiting();

}  // namespace cli
