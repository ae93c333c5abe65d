#include "libzeb/stepper/stepper_exchange.h"

#include <cstring>

#include "libzeb/base/debug_log.h"
#include "libzeb/base/errors.h"
#include "libzeb/core/device_table.h"

zeb_stepper_buffer zeb_stepper_request(uint16_t word)
{
    zeb_stepper_buffer buffer;
    std::memset(buffer.bytes, 0, sizeof buffer.bytes);
    buffer.bytes[0] = uint8_t(word >> 8);
    buffer.bytes[1] = uint8_t(word);
    return buffer;
}

int zeb_stepper_exchange(zeb_handle handle, zeb_stepper_buffer& buffer, int32_t write_count,
                         int32_t read_count)
{
    const int error = zeb_dev(handle)->zeb_io(handle, buffer.bytes, &write_count, &read_count);
    if (error)
        zeb_debug(ZEB_LOG_WARN, "Communication error: %d [%s]", error, zeb_strerror(error));
    const int32_t got = read_count < 0                         ? 0
                        : read_count > ZEB_STEPPER_BUFFER_SIZE ? ZEB_STEPPER_BUFFER_SIZE
                                                               : read_count;
    std::memset(buffer.bytes + got, 0, size_t(ZEB_STEPPER_BUFFER_SIZE - got));
    return error;
}

int zeb_stepper_word(zeb_handle handle, uint16_t word, uint16_t* reply)
{
    zeb_stepper_buffer buffer = zeb_stepper_request(word);
    const int error = zeb_stepper_exchange(handle, buffer, 2, 2);
    if (!error)
        *reply = zeb_stepper_be16(buffer.bytes);
    return error;
}

int zeb_stepper_long(zeb_handle handle, uint16_t word, uint32_t* reply)
{
    zeb_stepper_buffer buffer = zeb_stepper_request(word);
    const int error = zeb_stepper_exchange(handle, buffer, 4, 4);
    if (!error)
        *reply = uint32_t(buffer.bytes[0]) << 24 | uint32_t(buffer.bytes[1]) << 16 |
                 uint32_t(buffer.bytes[2]) << 8 | buffer.bytes[3];
    return error;
}

int zeb_stepper_acknowledged(zeb_handle handle, uint16_t word)
{
    uint16_t echo = 0;
    const int error = zeb_stepper_word(handle, word, &echo);
    if (error)
        return error;
    if ((echo & 0xF000) != (word & 0xF000)) {
        zeb_debug(ZEB_LOG_WARN, "Invalid echo.");
        return ZEB_ERR_IO;
    }
    return 0;
}

int32_t zeb_stepper_fw_low(zeb_handle handle) { return zeb_dev(handle)->fwrev & 0xFF; }

bool zeb_stepper_wide(zeb_handle handle) { return zeb_stepper_fw_low(handle) >= 0x40; }
