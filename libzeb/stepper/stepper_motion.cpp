/*
 * Steps the motor in chunks, waits for motions by polling the steps remaining against a time
 * limit, and reads position and steps remaining in either protocol form. Each read first asks
 * zeb_stepper_wide, so fwrev must already be on the record from open; zeb_stepmotor also reads
 * stepspersec from fdata.
 */
#include "libzeb/stepper/stepper_motion.h"

#include "libzeb/base/debug_log.h"
#include "libzeb/stepper/fdata.h"
#include "libzeb/stepper/stepper_driver.h"
#include "libzeb/stepper/stepper_exchange.h"
#include "platform/platform.h"

int32_t zeb_stepper_time_limit(int32_t steps, int32_t stepspersec)
{
    // Integer division: 4095 steps at 100 steps a second give 40 + 2 = 42 seconds.
    return steps / (stepspersec > 0 ? stepspersec : 1) + 2;
}

namespace {

// The 2-byte answer of the steps remaining: the request's four top bits,
// then the count.  Another answer is no count of steps ("Invalid echo.").
int remaining_word(zeb_handle handle, uint16_t* reply)
{
    int error = zeb_stepper_word(handle, ZEB_STEPPER_GET_REMAINING, reply);
    if (!error && (*reply & ZEB_STEPPER_REQUEST_MASK) != ZEB_STEPPER_GET_REMAINING) {
        zeb_debug(ZEB_LOG_WARN, "Invalid echo.");
        error = ZEB_ERR_IO;
    }
    return error;
}

}  // namespace

int zeb_stepper_poll_remaining(zeb_handle handle, bool* done)
{
    uint16_t reply = 0;
    // done is true only for a reply of the bare request word, a count of zero; any count left or
    // any error leaves it false.
    const int error = remaining_word(handle, &reply);
    *done = !error && reply == ZEB_STEPPER_GET_REMAINING;
    return error;
}

int zeb_stepper_wait(zeb_handle handle, int32_t limit_seconds,
                     int (*poll)(zeb_handle handle, bool* done))
{
    const uint32_t start = zp::tick_count();
    for (;;) {
        zp::sleep_ms(ZEB_STEPPER_POLL_MS);
        bool done = false;
        const int error = poll(handle, &done);
        if (error)
            return error;
        // Unsigned subtraction keeps the elapsed time right across a wrap of the tick counter.
        const uint32_t elapsed_seconds = (zp::tick_count() - start) / 1000;
        if (elapsed_seconds > uint32_t(limit_seconds)) {
            zeb_debug(ZEB_LOG_WARN, "A device timeout has occurred.");
            return ZEB_ERR_IO;
        }
        if (done)
            return 0;
    }
}

int zeb_stepmotor(zeb_handle handle, int32_t steps, int block)
{
    // A zero count still goes out, as a minus-direction request of 0 steps, and is only
    // acknowledged, never waited for.
    if (steps == 0)
        return zeb_stepper_acknowledged(handle, ZEB_STEPPER_STEP_MINUS);
    const uint16_t request = steps < 0 ? ZEB_STEPPER_STEP_MINUS : ZEB_STEPPER_STEP_PLUS;
    // Widened: the most negative count has no positive 32-bit counterpart.
    int64_t left = steps < 0 ? -int64_t(steps) : int64_t(steps);
    while (left > 0) {
        // For 10000 steps and 4095-step chunks: 4095, 4095, then 1810, each sent, acknowledged
        // and, with ZEB_BLOCK, waited for before the next.
        const int32_t chunk = int32_t(left < ZEB_STEPPER_MAX_CHUNK ? left : ZEB_STEPPER_MAX_CHUNK);
        left -= chunk;
        const int32_t limit = zeb_stepper_time_limit(chunk, zeb_stepper_data(handle)->stepspersec);
        // The chunk fits below the top four bits, so OR-ing it into the request word keeps the
        // request code intact.
        int error = zeb_stepper_acknowledged(handle, uint16_t(request | chunk));
        if (!error && block == ZEB_BLOCK)
            error = zeb_stepper_wait(handle, limit, zeb_stepper_poll_remaining);
        if (error)
            return error;
    }
    return 0;
}

int zeb_stepper_get_position(zeb_handle handle, int32_t* position)
{
    if (zeb_stepper_wide(handle)) {
        uint32_t value = 0;
        const int error = zeb_stepper_long(handle, ZEB_STEPPER_GET_POS, &value);
        if (!error)
            *position = int32_t(value);
        return error;
    }
    uint16_t low = 0, high = 0;
    int error = zeb_stepper_word(handle, ZEB_STEPPER_GET_POS, &low);
    if (error)
        return error;
    // Each half answers with the request's top bits and carries one byte of the position in its
    // low byte.
    if ((low & ZEB_STEPPER_REQUEST_MASK) != ZEB_STEPPER_GET_POS)
        return ZEB_ERR_IO;
    error = zeb_stepper_word(handle, ZEB_STEPPER_GET_POS + 1, &high);
    if (error)
        return error;
    if ((high & ZEB_STEPPER_REQUEST_MASK) != ZEB_STEPPER_GET_POS)
        return ZEB_ERR_IO;
    *position = int16_t(uint16_t((high & 0xFF) << 8 | (low & 0xFF)));
    return 0;
}

int zeb_stepper_get_remaining(zeb_handle handle, int32_t* remaining)
{
    if (zeb_stepper_wide(handle)) {
        uint32_t value = 0;
        const int error = zeb_stepper_long(handle, ZEB_STEPPER_GET_REMAINING, &value);
        // The top four bits are cleared, leaving a 28-bit count.
        if (!error)
            *remaining = int32_t(value & 0x0FFFFFFF);
        return error;
    }
    uint16_t reply = 0;
    const int error = remaining_word(handle, &reply);
    if (!error)
        *remaining = reply & ZEB_STEPPER_PARAMETER_MASK;
    return error;
}
