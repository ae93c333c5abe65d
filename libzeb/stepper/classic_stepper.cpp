// Classic filter wheels and focusers (hardware type codes 0 to 10, and the
// old-fashioned wheel): the driver knows their geometry and works out every
// move itself.
#include "libzeb/base/debug_log.h"
#include "libzeb/base/errors.h"
#include "libzeb/base/ieee_float.h"
#include "libzeb/base/memory.h"
#include "libzeb/core/device_table.h"
#include "libzeb/stepper/stepper_driver.h"
#include "libzeb/stepper/stepper_exchange.h"
#include "libzeb/stepper/stepper_motion.h"
#include "libzeb/stepper/stepper_ops.h"
#include "libzeb/stepper/wheeldata.h"

namespace {

constexpr double lowest_temperature = -45.0;

int identify(zeb_handle handle, fdata* f)
{
    const zeb_classic_type& type = zeb_classic_types[f->hwtype];
    if (type.device_type != uint32_t(zeb_dev(handle)->device_type))
        return ZEB_ERR_NO_DEVICE;
    f->tableindex = type.tableindex;
    f->numslots = type.numslots;
    f->stepspersec = type.stepspersec;
    const int32_t fw_low = zeb_stepper_fw_low(handle);
    if (f->hwtype == ZEB_CLASSIC_FOCUSER) {
        f->extent = fw_low < ZEB_STEPPER_ONE_SENSOR_FW_LOW ? 2100 : 7000;
        f->numtempsensors = fw_low < ZEB_STEPPER_ONE_SENSOR_FW_LOW    ? 0
                            : fw_low == ZEB_STEPPER_ONE_SENSOR_FW_LOW ? 1
                                                                      : 2;
        zeb_debug(ZEB_LOG_INFO, "Extent: %d Steps/sec: %d Temp Sensors: %d", f->extent,
                  f->stepspersec, f->numtempsensors);
        zeb_stepper_set_model(handle, "ZEB Focuser");
        return 0;
    }
    if (fw_low > ZEB_STEPPER_ONE_SENSOR_FW_LOW)
        return zeb_stepper_read_model(handle);
    char* text = nullptr;
    if (zeb_mem_asprintf(&text, "Filter Wheel (%ld position)", long(f->numslots)) < 0)
        text = nullptr;
    zeb_stepper_set_model(handle, text);
    zeb_mem_release(text);
    return 0;
}

// The device answers the home request once it is there.  A failed request
// leaves the long time-out in force until the next home or open.
int home(zeb_handle handle, int)
{
    fdata* f = zeb_stepper_data(handle);
    zeb_device* device = zeb_dev(handle);
    zeb_debug(ZEB_LOG_INFO, "Home filter wheel/focuser.");
    device->io_timeout = zeb_classic_types[f->hwtype].home_timeout_ms;
    uint16_t reply = 0;
    int error = zeb_stepper_word(handle, ZEB_STEPPER_HOME, &reply);
    if (error)
        return error;
    if (reply != ZEB_STEPPER_HOME)
        return ZEB_ERR_IO;
    device->io_timeout = ZEB_STEPPER_IO_TIMEOUT_MS;
    if (!zeb_stepper_is_wheel(handle))
        return 0;
    const int32_t offset = wheeldata[f->tableindex].n_offset;
    zeb_debug(ZEB_LOG_INFO, "Moving %d steps to home position.", offset);
    error = zeb_stepmotor(handle, -offset, ZEB_BLOCK);
    if (error) {
        zeb_debug(ZEB_LOG_WARN,
                  "Function `zeb_stepmotor(dev, - (wheeldata[fdata->tableindex].n_offset), "
                  "ZEB_BLOCK)' failed, error: %d [%s]",
                  error, zeb_strerror(error));
        return error;
    }
    f->currentpos = 0;
    return 0;
}

// The wheel always turns the same way: it passes the slots between.
int move_to_slot(zeb_handle handle, int32_t slot)
{
    const fdata* f = zeb_stepper_data(handle);
    // The steps are counted from the slot the wheel is at; after a failed
    // home there is none to count from.
    if (f->currentpos < 0)
        return ZEB_ERR_IO;
    int32_t passed = slot - f->currentpos;
    if (passed < 0)
        passed += f->numslots;
    const zeb_wheel_row& row = wheeldata[f->tableindex];
    int32_t steps = 0;
    for (int32_t i = 0; i < passed; ++i)
        steps += row.slot_steps[(f->currentpos + i) % f->numslots];
    zeb_debug(ZEB_LOG_INFO, "Move filter wheel %d steps.", steps);
    if (steps == 0)
        return 0;
    const int error = zeb_stepmotor(handle, -steps, ZEB_BLOCK);
    if (error)
        zeb_debug(ZEB_LOG_WARN,
                  "Function `zeb_stepmotor(dev, - (steps), ZEB_BLOCK)' failed, error: %d [%s]",
                  error, zeb_strerror(error));
    return error;
}

int device_status(zeb_handle handle, uint32_t* status)
{
    int32_t remaining = 0;
    const int error = zeb_stepper_get_remaining(handle, &remaining);
    if (error)
        return error;
    *status = ZEB_FILTER_STATUS_LEGACY | (remaining ? ZEB_FILTER_STATUS_MOVING_MASK : 0);
    return 0;
}

// The external probe: its raw reading (16 bits, most significant byte
// first) and the seven coefficients of its calibration polynomial.
double probe_temperature(const uint8_t* reply)
{
    const double x = int16_t(zeb_be16(reply));
    double t = 0;
    for (int i = 6; i >= 0; --i)
        t = t * x + zeb_ieee_float(reply + 2 + 4 * i);
    return t;
}

int read_temperature(zeb_handle handle, int32_t channel, double* degrees)
{
    const fdata* f = zeb_stepper_data(handle);
    if (f->hwtype != ZEB_CLASSIC_FOCUSER)
        return 0;
    const uint16_t word = uint16_t(ZEB_STEPPER_READ_TEMP | channel);
    if (zeb_stepper_fw_low(handle) == ZEB_STEPPER_ONE_SENSOR_FW_LOW) {
        uint16_t reply = 0;
        const int error = zeb_stepper_word(handle, word, &reply);
        if (error)
            return error;
        *degrees = int16_t(reply) / 256.0;
        return *degrees < lowest_temperature ? ZEB_ERR_INVALID : 0;
    }
    zeb_request buffer = zeb_make_request(word);
    const int error = zeb_exchange(handle, buffer, 2, 30);
    if (error)
        return error;
    *degrees = probe_temperature(buffer.bytes);
    if (*degrees < lowest_temperature) {
        zeb_debug(ZEB_LOG_WARN, "External sensor not plugged in.");
        return ZEB_ERR_INVALID;
    }
    return 0;
}

}  // namespace

const zeb_stepper_ops zeb_classic_stepper_ops = {
    "classic", identify, home, move_to_slot, device_status, read_temperature,
};
