// One request/reply exchange with a device (a camera, a filter wheel or a
// focuser) through its record's zeb_io: a 64-byte buffer, zero-filled, the
// request word first (most significant byte first), its data after it; the
// reply overwrites the buffer from its start, and the bytes after the reply
// are zero (a short reply leaves none of the request behind).
#pragma once

#include <cstdint>

#include "libzeb/include/libzeb.h"

constexpr int ZEB_REQUEST_SIZE = 64;

struct zeb_request {
    uint8_t bytes[ZEB_REQUEST_SIZE];
};

zeb_request zeb_make_request(uint16_t word);

// Writes `write_count` bytes, reads `read_count` back; *replied (when given)
// becomes the number of bytes the device sent, which a short reply that the
// transport accepts makes smaller than asked.  Without `replied` such a
// short reply is a failure (-5, "Only %d of %d reply bytes arrived."): the
// caller would take the missing bytes for zeros the device sent.  A failure
// is logged as "Communication error: %d [%s]" and returned.
int zeb_exchange(zeb_handle handle, zeb_request& request, int32_t write_count, int32_t read_count,
                 int32_t* replied = nullptr);
// The same in a buffer of the caller's that holds at least the larger of
// the two counts (a batch of image rows).
int zeb_exchange_in(zeb_handle handle, uint8_t* buffer, int32_t write_count, int32_t read_count,
                    int32_t* replied = nullptr);

inline uint16_t zeb_be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t zeb_be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
inline uint16_t zeb_le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t zeb_le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void zeb_put_be16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void zeb_put_be32(uint8_t* p, uint32_t v)
{
    zeb_put_be16(p, v >> 16);
    zeb_put_be16(p + 2, v);
}
