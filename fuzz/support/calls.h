// Calls of the public API made as a program makes them, with the arguments
// the script chooses: one call at a time, to an open camera, filter wheel or
// focuser.  Every buffer handed over is exactly as large as the call is told
// it is, so the sanitizers see a byte written past it; every result is
// checked to be 0 or an error the library documents, and every text it
// fills to be terminated inside its buffer.
#pragma once

#include <cstdint>

#include <libzeb.h>

#include "fuzz/support/script.h"

namespace fuzz {

// Holds an open device's lock for as long as it lives, as a program that
// brackets a series of calls with ZEBLockDevice and ZEBUnlockDevice does:
// each exchange then takes the lock again without waiting for it, which
// spares the lock file's system calls (most of an exchange's cost).
class HeldLock {
public:
    explicit HeldLock(zeb_handle handle);
    ~HeldLock();
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

private:
    zeb_handle handle_;
    bool held_;
};

// `result`, after checking it is 0 or a documented error number.
int32_t checked(const char* call, int32_t result);

// Bounds on what the calls ask a device to do, for devices that really do
// it (the simulator's): a count of steps, a repetition, an exposure's
// length, each below its bound (0: none).  The scripted devices answer
// whatever is asked at once and need none.
struct Limits {
    int32_t steps = 0;
    int32_t repeat = 0;
    int32_t exposure_ms = 0;
};

// What the library knows of an open device: model, serial, revisions, the
// device record, capabilities, names, pixel size, areas, status, the lock.
void identity_call(Script& script, zeb_handle handle);
// A camera call: settings, exposures and their status, rows and frames,
// temperatures and cooler, shutter, I/O port, modes, TDI, video, raw
// transfers, or one of identity_call's.
void camera_call(Script& script, zeb_handle handle, const Limits& limits = {});
// A filter wheel's or focuser's call: slots, steps, position, extent,
// homing, temperature, status, or one of identity_call's.
void stepper_call(Script& script, zeb_handle handle, const Limits& limits = {});

}  // namespace fuzz
