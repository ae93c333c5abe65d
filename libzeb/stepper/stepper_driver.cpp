// Opening and closing filter wheels and focusers: the presence test on a
// serial line, identification, and the driver's state.
#include "libzeb/stepper/stepper_driver.h"

#include "libzeb/base/debug_log.h"
#include "libzeb/base/memory.h"
#include "libzeb/core/device_table.h"
#include "libzeb/core/drivers.h"
#include "libzeb/stepper/stepper_exchange.h"
#include "libzeb/stepper/stepper_ops.h"
#include "libzeb/stepper/wheeldata.h"

namespace {

void release_stepper(zeb_device* device)
{
    zeb_mem_release(device->model);
    zeb_mem_release(device->device_data);
}

// The old-fashioned wheel only echoes: it tells nothing about itself, and
// its geometry is the 5-slot row of the wheel table (slots included, so that
// it can move to a slot).
int old_fashioned(zeb_handle handle, fdata* f)
{
    if (!zeb_stepper_is_wheel(handle)) {
        zeb_debug(ZEB_LOG_INFO, "Device detected is not filterwheel, old firmware?");
        return ZEB_ERR_NO_DEVICE;
    }
    zeb_debug(ZEB_LOG_INFO, "Device is old fashioned filter wheel.");
    f->hwtype = ZEB_OLD_WHEEL_TYPE;
    f->tableindex = ZEB_OLD_WHEEL_ROW;
    f->numslots = wheeldata[ZEB_OLD_WHEEL_ROW].n_slots;
    f->ops = &zeb_classic_stepper_ops;
    return 0;
}

// The first request on a line, at the time-out of a found device: the echo.
// -19 when another word comes back; the probe and the open say so each in
// their own words.
int echo(zeb_handle handle, zeb_device* device, bool probing)
{
    device->io_timeout = ZEB_STEPPER_IO_TIMEOUT_MS;
    uint16_t reply = 0;
    if (int error = zeb_stepper_word(handle, ZEB_STEPPER_ECHO, &reply))
        return error;
    if (reply == ZEB_STEPPER_ECHO)
        return 0;
    if (probing)
        zeb_debug(ZEB_LOG_WARN, "Invalid echo, no ZEB serial device found.");
    else
        zeb_debug(ZEB_LOG_WARN, "Invalid echo, device not recognized, got %04x instead of %04x.",
                  unsigned(reply), unsigned(ZEB_STEPPER_ECHO));
    return ZEB_ERR_NO_DEVICE;
}

// From the firmware revision on: the generation's operations and what the
// device is.
int identify(zeb_handle handle, fdata* f)
{
    zeb_device* device = zeb_dev(handle);
    if (device->fwrev == ZEB_STEPPER_OLD_FASHIONED_FWREV)
        return old_fashioned(handle, f);
    zeb_debug(ZEB_LOG_INFO, "New version of hardware found.");
    zeb_debug(ZEB_LOG_INFO, "Internal FW Rev: 0x%04x", unsigned(device->fwrev));
    uint16_t reply = 0;
    const int error = zeb_stepper_word(handle, ZEB_STEPPER_GET_HWTYPE, &reply);
    if (error)
        return error;
    if ((reply & 0xFF00) != ZEB_STEPPER_QUERY_REPLY)
        return ZEB_ERR_NO_DEVICE;
    f->hwtype = reply & 0xFF;
    if (f->hwtype < ZEB_CLASSIC_TYPES) {
        f->ops = &zeb_classic_stepper_ops;
    } else if (f->hwtype == ZEB_STEPPER_HWTYPE_DESCRIBED) {
        f->ops = &zeb_described_stepper_ops;
    } else {
        zeb_debug(ZEB_LOG_FAIL, "Unknown device %d attached.", f->hwtype);
        return ZEB_ERR_NO_DEVICE;
    }
    const int identified = f->ops->identify(handle, f);
    if (!identified)
        zeb_debug(ZEB_LOG_INFO, "Found '%s'", device->model ? device->model : "");
    return identified;
}

}  // namespace

fdata* zeb_stepper_data(zeb_handle handle)
{
    return static_cast<fdata*>(zeb_dev(handle)->device_data);
}

bool zeb_stepper_is_wheel(zeb_handle handle)
{
    return zeb_dev(handle)->device_type == ZEB_TYPE_FILTERWHEEL;
}

void zeb_stepper_set_model(zeb_handle handle, const char* text)
{
    zeb_device* device = zeb_dev(handle);
    zeb_mem_release(device->model);
    device->model = text ? zeb_mem_strdup(text) : nullptr;
    if (!device->model)
        zeb_debug(ZEB_LOG_WARN, "Could not allocate memory for model information.");
}

int zeb_stepper_read_model(zeb_handle handle)
{
    // 32 bytes of text; the 33rd stays 0 and ends a text that fills them.
    zeb_request buffer = zeb_make_request(ZEB_STEPPER_GET_MODEL);
    const int error = zeb_exchange(handle, buffer, 2, 32);
    if (error)
        return error;
    buffer.bytes[32] = 0;
    zeb_stepper_set_model(handle, reinterpret_cast<const char*>(buffer.bytes));
    return 0;
}

int zeb_filter_focuser_probe(zeb_handle handle)
{
    zeb_device* device = zeb_device_checked("zeb_filter_focuser_probe", handle);
    if (!device)
        return ZEB_ERR_INVALID;
    // A line that brings no answer at all holds no device either.
    return echo(handle, device, true);
}

int zeb_filter_focuser_open(zeb_handle handle)
{
    zeb_device* device = zeb_device_checked("zeb_filter_focuser_open", handle);
    if (!device)
        return ZEB_ERR_INVALID;
    int error = echo(handle, device, false);
    if (error)
        return error;
    uint16_t reply = 0;
    error = zeb_stepper_word(handle, ZEB_STEPPER_GET_FWREV, &reply);
    if (error)
        return error;
    device->fwrev = reply;
    if ((reply & ZEB_STEPPER_REQUEST_MASK) != ZEB_STEPPER_ECHO) {
        zeb_debug(ZEB_LOG_WARN, "Invalid echo, device not recognized.");
        return ZEB_ERR_NO_DEVICE;
    }

    auto* f = static_cast<fdata*>(zeb_mem_calloc(1, sizeof(fdata)));
    if (!f)
        return ZEB_ERR_NO_MEMORY;
    f->tableindex = -1;
    f->stepspersec = 100;
    f->currentpos = -1;
    device->device_data = f;

    error = identify(handle, f);
    if (error)
        release_stepper(device);
    return error;
}

int zeb_filter_focuser_close(zeb_handle handle)
{
    zeb_device* device = zeb_device_checked("zeb_filter_focuser_close", handle);
    if (!device)
        return ZEB_ERR_INVALID;
    release_stepper(device);
    return 0;
}

const zeb_driver zeb_filter_wheel_driver = {zeb_filter_focuser_open, zeb_filter_focuser_close,
                                            zeb_filter_command, zeb_filter_focuser_probe};
const zeb_driver zeb_focuser_driver = {zeb_filter_focuser_open, zeb_filter_focuser_close,
                                       zeb_focuser_command, zeb_filter_focuser_probe};
