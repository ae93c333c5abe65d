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

// What the library knows of an open device: model, serial, revisions, the
// device record, capabilities, names, pixel size, areas, status, the lock.
void identity_call(Script& script, zeb_handle handle);
// A camera call: settings, exposures and their status, rows and frames,
// temperatures and cooler, shutter, I/O port, modes, TDI, video, raw
// transfers, or one of identity_call's.
void camera_call(Script& script, zeb_handle handle);
// A filter wheel's or focuser's call: slots, steps, position, extent,
// homing, temperature, status, or one of identity_call's.
void stepper_call(Script& script, zeb_handle handle);

}  // namespace fuzz
