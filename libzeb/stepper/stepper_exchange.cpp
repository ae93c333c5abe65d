/*
 * Builds the stepper's request forms on zeb_exchange: a word request whose 2-byte reply is read
 * big-endian, a 4-byte exchange read as one 32-bit value, and a word request whose echo must
 * repeat the request's top four bits. The low byte of the firmware revision, stored on the record
 * at open, selects the wide forms.
 */
#include "libzeb/stepper/stepper_exchange.h"

#include "libzeb/base/debug_log.h"
#include "libzeb/base/errors.h"
#include "libzeb/core/device_table.h"

int zeb_stepper_word(zeb_handle handle, uint16_t word, uint16_t* reply)
{
    zeb_request buffer = zeb_make_request(word);
    const int error = zeb_exchange(handle, buffer, 2, 2);
    if (!error)
        *reply = zeb_be16(buffer.bytes);
    return error;
}

int zeb_stepper_long(zeb_handle handle, uint16_t word, uint32_t* reply)
{
    zeb_request buffer = zeb_make_request(word);
    const int error = zeb_exchange(handle, buffer, 4, 4);
    if (!error)
        *reply = zeb_be32(buffer.bytes);
    return error;
}

int zeb_stepper_acknowledged(zeb_handle handle, uint16_t word)
{
    uint16_t echo = 0;
    const int error = zeb_stepper_word(handle, word, &echo);
    if (error)
        return error;
    // Only the top bits are compared, so an echo may carry any value in its low twelve bits.
    if ((echo & ZEB_STEPPER_REQUEST_MASK) != (word & ZEB_STEPPER_REQUEST_MASK)) {
        zeb_debug(ZEB_LOG_WARN, "Invalid echo.");
        return ZEB_ERR_IO;
    }
    return 0;
}

int32_t zeb_stepper_fw_low(zeb_handle handle) { return zeb_dev(handle)->fwrev & 0xFF; }

bool zeb_stepper_wide(zeb_handle handle)
{
    return zeb_stepper_fw_low(handle) >= ZEB_STEPPER_WIDE_FW_LOW;
}
