// Exchanges with a filter wheel or focuser, through the record's zeb_io:
// request words most significant byte first, replies into the same buffer.
// A failed exchange is logged as "Communication error: %d [%s]" and its
// error returned.
#pragma once

#include <cstdint>

#include "libzeb/include/libzeb.h"

// Room for the longest reply (the 32-byte model text and its terminator,
// the 30-byte probe reading).
constexpr int ZEB_STEPPER_BUFFER_SIZE = 64;

struct zeb_stepper_buffer {
    uint8_t bytes[ZEB_STEPPER_BUFFER_SIZE];
};

// A zero-filled buffer holding `word`.
zeb_stepper_buffer zeb_stepper_request(uint16_t word);

// Writes `write_count` bytes, reads `read_count` back; the bytes after what
// arrived are zero.
int zeb_stepper_exchange(zeb_handle handle, zeb_stepper_buffer& buffer, int32_t write_count,
                         int32_t read_count);

// A 2-byte request and its 16-bit reply.
int zeb_stepper_word(zeb_handle handle, uint16_t word, uint16_t* reply);
// The 4-byte form of a request (the word, then two zero bytes) and its
// 32-bit reply.
int zeb_stepper_long(zeb_handle handle, uint16_t word, uint32_t* reply);

// A request the device acknowledges with the request's top four bits
// (steps, home, move to a slot); another answer logs "Invalid echo." and
// gives -5.
int zeb_stepper_acknowledged(zeb_handle handle, uint16_t word);

// The low byte of the firmware revision, which selects protocol variants.
int32_t zeb_stepper_fw_low(zeb_handle handle);
// Firmware from 0x40 on speaks the 4-byte forms of the position, the steps
// remaining and the extent.
bool zeb_stepper_wide(zeb_handle handle);

inline uint16_t zeb_stepper_be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
