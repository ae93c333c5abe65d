// Self-describing filter wheels and focusers (hardware type code 255): they
// report their slots, stepping rate, extent, sensors and model, and move to
// a slot, home and report their status by themselves.
//
// Their waits are bounded like a step request's: by the time a whole turn
// of the wheel, or the focuser's whole extent, takes at the rate the device
// reported, plus 2 seconds.  A wheel does not report the steps of its turn;
// the most one move request carries (4095 steps) stands for it.
#include "libzeb/base/debug_log.h"
#include "libzeb/core/device_table.h"
#include "libzeb/stepper/stepper_driver.h"
#include "libzeb/stepper/stepper_exchange.h"
#include "libzeb/stepper/stepper_motion.h"
#include "libzeb/stepper/stepper_ops.h"

namespace {

int32_t wait_limit(zeb_handle handle)
{
    const fdata* f = zeb_stepper_data(handle);
    const int32_t travel = zeb_stepper_is_wheel(handle) ? ZEB_STEPPER_MAX_CHUNK : f->extent;
    return zeb_stepper_time_limit(travel, f->stepspersec);
}

int read_extent(zeb_handle handle, int32_t* extent)
{
    if (zeb_stepper_wide(handle)) {
        uint32_t value = 0;
        const int error = zeb_stepper_long(handle, ZEB_STEPPER_GET_EXTENT, &value);
        if (!error)
            *extent = int32_t(value);
        return error;
    }
    uint16_t value = 0;
    const int error = zeb_stepper_word(handle, ZEB_STEPPER_GET_EXTENT, &value);
    if (!error)
        *extent = value;
    return error;
}

int identify(zeb_handle handle, fdata* f)
{
    uint16_t reply = 0;
    int error;
    switch (zeb_dev(handle)->device_type) {
    case ZEB_TYPE_FILTERWHEEL:
        error = zeb_stepper_word(handle, ZEB_STEPPER_GET_NUMSLOTS, &reply);
        f->numslots = reply & 0xFF;
        break;
    case ZEB_TYPE_FOCUSER:
        error = read_extent(handle, &f->extent);
        if (!error)
            error = zeb_stepper_word(handle, ZEB_STEPPER_GET_NUMSENSORS, &reply);
        f->numtempsensors = reply & 0xFF;
        break;
    default:
        return ZEB_ERR_NO_DEVICE;
    }
    if (!error)
        error = zeb_stepper_word(handle, ZEB_STEPPER_GET_STEPSPERSEC, &reply);
    if (error)
        return error;
    f->stepspersec = reply & ZEB_STEPPER_PARAMETER_MASK;
    zeb_debug(ZEB_LOG_INFO, "Extent: %d Steps/sec: %d Temp Sensors: %d", f->extent, f->stepspersec,
              f->numtempsensors);
    f->tableindex = -1;
    return zeb_stepper_read_model(handle);
}

int read_status(zeb_handle handle, uint8_t* status)
{
    zeb_request buffer = zeb_make_request(ZEB_STEPPER_GET_STATUS);
    const int error = zeb_exchange(handle, buffer, 2, 2);
    if (!error)
        *status = buffer.bytes[1];
    return error;
}

int poll_homed(zeb_handle handle, bool* done)
{
    uint8_t status = 0;
    const int error = read_status(handle, &status);
    *done = !error && !(status & ZEB_STEPPER_STATUS_HOMING);
    return error;
}

int home(zeb_handle handle, int block)
{
    int error = zeb_stepper_acknowledged(handle, ZEB_STEPPER_HOME);
    if (!error && block == ZEB_BLOCK)
        error = zeb_stepper_wait(handle, wait_limit(handle), poll_homed);
    if (error)
        return error;
    zeb_stepper_data(handle)->currentpos = 0;
    return 0;
}

int move_to_slot(zeb_handle handle, int32_t slot)
{
    const int error = zeb_stepper_acknowledged(handle, uint16_t(ZEB_STEPPER_GOTO_SLOT | slot));
    if (error)
        return error;
    return zeb_stepper_wait(handle, wait_limit(handle), zeb_stepper_poll_remaining);
}

int device_status(zeb_handle handle, uint32_t* status)
{
    uint8_t byte = 0;
    const int error = read_status(handle, &byte);
    if (!error)
        *status = byte;
    return error;
}

// Whole degrees as a signed byte, then 256ths of a degree.
int read_temperature(zeb_handle handle, int32_t channel, double* degrees)
{
    zeb_request buffer = zeb_make_request(uint16_t(ZEB_STEPPER_READ_TEMP | channel));
    const int error = zeb_exchange(handle, buffer, 2, 2);
    if (error)
        return error;
    *degrees = int8_t(buffer.bytes[0]) + buffer.bytes[1] / 256.0;
    zeb_debug(ZEB_LOG_INFO, "Temperature: %f", *degrees);
    return 0;
}

}  // namespace

const zeb_stepper_ops zeb_described_stepper_ops = {
    "self-describing", identify, home, move_to_slot, device_status, read_temperature,
};
