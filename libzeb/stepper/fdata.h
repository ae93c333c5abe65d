// The filter wheel and focuser driver's state for one device, kept in the
// device record's device_data.  The protocol's words are the device
// contract's (libzeb/contract/stepper_protocol.h).
#pragma once

#include <cstdint>

struct zeb_stepper_ops;

// Every member but the last is a signed 32-bit integer, zero when the record
// is created; open sets the defaults noted.
struct fdata {
    int32_t tableindex;          // row of wheeldata for a classic filter wheel; -1 otherwise
    int32_t stepspersec;         // stepping rate, for the stepping time limit (100)
    int32_t currentpos;          // filter slot from 0; -1: unknown, home first (-1)
    int32_t numslots;            // filter slots
    int32_t numtempsensors;      // focusers' temperature sensors
    int32_t extent;              // focuser travel in steps
    int32_t hwtype;              // hardware type: 0..10 classic, 255 self-describing
    const zeb_stepper_ops* ops;  // the generation's operations, chosen at open
};

// Moves and homing: wait until the device reports the motion finished, or
// return once the request is acknowledged.
constexpr int ZEB_BLOCK = 1;
constexpr int ZEB_NONBLOCK = 0;
