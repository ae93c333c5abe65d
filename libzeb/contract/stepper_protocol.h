// The stepper protocol of filter wheels and focusers, on USB and on serial
// lines alike: 16-bit request words sent most significant byte first, the
// top four bits the request and the low twelve its parameter.  The driver
// (libzeb/stepper) sends these words; the simulator's wheels and focusers
// (sim/stepper_model) answer them.
#pragma once

#include <cstdint>

// Request words.
enum : uint16_t {
    ZEB_STEPPER_ECHO = 0x8000,  // answered by itself
    ZEB_STEPPER_GET_FWREV = 0x8001,
    ZEB_STEPPER_GET_HWTYPE = 0x8002,  // 0x80 and the type code
    ZEB_STEPPER_GET_MODEL = 0x8003,   // 32 bytes of text
    ZEB_STEPPER_GET_EXTENT = 0x8006,
    ZEB_STEPPER_GET_NUMSLOTS = 0x8008,
    ZEB_STEPPER_GET_STEPSPERSEC = 0x8009,
    ZEB_STEPPER_GET_NUMSENSORS = 0x800A,
    ZEB_STEPPER_READ_TEMP = 0x1000,  // plus the channel
    ZEB_STEPPER_GET_POS = 0x6000,    // 0x6000 low byte, 0x6001 high byte
    ZEB_STEPPER_GET_REMAINING = 0x7000,
    ZEB_STEPPER_STEP_PLUS = 0x9000,   // plus the count, 1..4095
    ZEB_STEPPER_STEP_MINUS = 0xA000,  // plus the count, 0..4095
    ZEB_STEPPER_GET_STATUS = 0xB000,  // 0xB0 and the status byte
    ZEB_STEPPER_GOTO_SLOT = 0xC000,   // plus the slot (self-describing devices)
    ZEB_STEPPER_HOME = 0xF000,
};

// A query's reply: 0x80 and the value's byte.
constexpr uint16_t ZEB_STEPPER_QUERY_REPLY = 0x8000;

// The request part of a word (its top four bits), and its parameter.
constexpr uint16_t ZEB_STEPPER_REQUEST_MASK = 0xF000;
constexpr uint16_t ZEB_STEPPER_PARAMETER_MASK = 0x0FFF;

// The most steps one step request carries.
constexpr int32_t ZEB_STEPPER_MAX_CHUNK = 4095;

// The firmware revision of the old-fashioned wheel, which only echoes each
// request.
constexpr uint16_t ZEB_STEPPER_OLD_FASHIONED_FWREV = 0x8001;
// Firmware whose low byte is at least this also knows 4-byte forms of
// GET_POS, GET_REMAINING and GET_EXTENT: the word and two zero bytes,
// answered by 32 bits.
constexpr int32_t ZEB_STEPPER_WIDE_FW_LOW = 0x40;
// Firmware low byte of classic focusers with one sensor (a 16-bit reading
// with 8 fraction bits); above it the sensor is an external probe that
// sends its raw reading and seven calibration coefficients.
constexpr int32_t ZEB_STEPPER_ONE_SENSOR_FW_LOW = 48;

// Hardware type code of self-describing devices (classic ones are 0..10).
constexpr int32_t ZEB_STEPPER_HWTYPE_DESCRIBED = 255;

// Bits of the status byte.
constexpr uint8_t ZEB_STEPPER_STATUS_MOVING = 0x03;
constexpr uint8_t ZEB_STEPPER_STATUS_HOMING = 0x04;
