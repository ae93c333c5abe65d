// The operations of one generation of filter wheels and focusers, chosen at
// open by the hardware type the device reports and kept in its fdata:
// classic devices (codes 0..10, and the old-fashioned wheel that reports
// nothing), whose geometry the driver knows, and self-describing devices
// (code 255), which report their own and move to a slot, home and report
// their status by themselves.  The driver (stepper_driver.cpp) checks the
// command, its argument count and the arguments, answers what it can from
// fdata, and calls these.
//
// Common to every operation unless its line says otherwise:
// - it is called with a checked handle whose fdata exists;
// - the device lock is NOT held on entry: each exchange takes it inside
//   zeb_io, so a sequence of exchanges may interleave with another thread's
//   (callers serialise operations on one device);
// - it returns 0 or a negative error number; a failed exchange is logged as
//   "Communication error: %d [%s]" and its error returned.
#pragma once

#include <cstdint>

#include "libzeb/include/libzeb.h"
#include "libzeb/stepper/fdata.h"

struct zeb_stepper_ops {
    const char* family;  // for log lines and tests: "classic", "self-describing"

    // After the echo, the firmware revision and the hardware type: fill the
    // rest of fdata (slots, stepping rate, extent, sensors, tableindex) and
    // the record's model text.  Exchanges; on an error the driver releases
    // what was made.
    int (*identify)(zeb_handle handle, fdata* f);
    // Find the home index.  ZEB_BLOCK waits until the device is there
    // (classic devices always do); sets currentpos to 0.  Blocks for the
    // whole motion.
    int (*home)(zeb_handle handle, int block);
    // Turn a wheel from currentpos to `slot` (below numslots, not
    // currentpos) and wait until it is there.  currentpos is -1 when a home
    // failed: a family that counts from it answers -5.  Does not touch
    // currentpos.  Blocks for the whole motion.
    int (*move_to_slot)(zeb_handle handle, int32_t slot);
    // After the driver has stored 0xFFFFFFFF in *status.
    int (*device_status)(zeb_handle handle, uint32_t* status);
    // `channel` from 0 to numtempsensors (numtempsensors above 0).
    int (*read_temperature)(zeb_handle handle, int32_t channel, double* degrees);
};

extern const zeb_stepper_ops zeb_classic_stepper_ops;
extern const zeb_stepper_ops zeb_described_stepper_ops;

// The device's model text read from it (32 bytes, terminated); on the
// record as `model`, or none with "Could not allocate memory for model
// information." when it cannot be kept.
int zeb_stepper_read_model(zeb_handle handle);
// A model text of the driver's own making, kept likewise.
void zeb_stepper_set_model(zeb_handle handle, const char* text);
