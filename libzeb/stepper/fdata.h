// The filter wheel and focuser driver's state for one device, kept in the
// device record's device_data, and the words of the stepper protocol.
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

// Hardware type code of self-describing devices.
constexpr int32_t ZEB_STEPPER_HWTYPE_DESCRIBED = 255;

// Request words: the top four bits are the request, the low twelve its
// parameter; sent most significant byte first.
enum : uint16_t {
    ZEB_STEPPER_ECHO = 0x8000,
    ZEB_STEPPER_GET_FWREV = 0x8001,
    ZEB_STEPPER_GET_HWTYPE = 0x8002,
    ZEB_STEPPER_GET_MODEL = 0x8003,
    ZEB_STEPPER_GET_EXTENT = 0x8006,
    ZEB_STEPPER_GET_NUMSLOTS = 0x8008,
    ZEB_STEPPER_GET_STEPSPERSEC = 0x8009,
    ZEB_STEPPER_GET_NUMSENSORS = 0x800A,
    ZEB_STEPPER_READ_TEMP = 0x1000,  // plus the channel
    ZEB_STEPPER_GET_POS = 0x6000,    // 0x6000 low byte, 0x6001 high byte
    ZEB_STEPPER_GET_REMAINING = 0x7000,
    ZEB_STEPPER_STEP_PLUS = 0x9000,   // plus the count, 1..4095
    ZEB_STEPPER_STEP_MINUS = 0xA000,  // plus the count, 0..4095
    ZEB_STEPPER_GET_STATUS = 0xB000,
    ZEB_STEPPER_GOTO_SLOT = 0xC000,  // plus the slot
    ZEB_STEPPER_HOME = 0xF000,
};

// The most steps one step request carries.
constexpr int32_t ZEB_STEPPER_MAX_CHUNK = 4095;
