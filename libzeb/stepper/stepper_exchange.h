// What a filter wheel or focuser exchanges, on top of one request and its
// reply through the record's zeb_io (core/request_exchange.h, whose 64-byte
// buffer holds the longest reply: the 32-byte model text and its terminator,
// the 30-byte probe reading): words, long words, acknowledged requests, and
// the firmware's protocol variants.
#pragma once

#include <cstdint>

#include "libzeb/contract/stepper_protocol.h"
#include "libzeb/core/request_exchange.h"
#include "libzeb/include/libzeb.h"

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
