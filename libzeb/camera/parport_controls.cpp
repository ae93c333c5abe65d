// Parallel-port cameras: settings kept for the next exposure, temperature,
// shutter and I/O port.
#include <cmath>

#include "libzeb/base/debug_log.h"
#include "libzeb/camera/camera_record.h"
#include "libzeb/camera/parport_camera.h"
#include "libzeb/contract/parport_camera_protocol.h"
#include "libzeb/core/device_table.h"

namespace {

// Accepts 1 to 16 inclusive and stores only then, so a refused bin leaves the previous hbin or
// vbin in place for the next exposure.
int set_bin(int32_t bin, int32_t* where)
{
    if (bin < 1 || bin > 16)
        return ZEB_ERR_INVALID;
    *where = bin;
    return 0;
}

}  // namespace

int zeb_par_set_exposure_time(zeb_handle handle, int32_t ms)
{
    if (ms < 0)
        return ZEB_ERR_INVALID;
    int32_t timebase, ticks;
    // The time base sets the tick's length: up to 15000 ms it uses base 1 and ZEB_PAR_TICK_MS
    // ticks, up to 2000000 ms base 122 with whole seconds (60000 ms gives 60 ticks), beyond that
    // base 1220 with tens of seconds.
    if (ms <= 15000) {
        timebase = 1;
        ticks = int32_t(ms / ZEB_PAR_TICK_MS);
    } else if (ms <= 2000000) {
        timebase = 122;
        ticks = ms / 1000;
    } else {
        timebase = 1220;
        ticks = ms / 10000;
    }
    // The camera takes 11 bits of ticks: a longer exposure would be cut to
    // what its low bits say.
    if (ticks > ZEB_PAR_MAX_TICKS)
        return ZEB_ERR_INVALID;
    // Nothing is sent here: zeb_par_expose_frame sends exp_timebase and exp_ticks before each
    // exposure, and zeb_par_exposure_status scales remaining ticks by exp_timebase.
    camdata* cam = zeb_camera_data(handle);
    cam->exposure = ms;
    cam->exp_timebase = timebase;
    cam->exp_ticks = ticks;
    return 0;
}

int zeb_par_set_image_area(zeb_handle handle, int32_t ul_x, int32_t ul_y, int32_t lr_x,
                           int32_t lr_y)
{
    camdata* cam = zeb_camera_data(handle);
    const zeb_area& v = cam->visible_area;
    // The area must lie within the visible area; equal corners pass, giving zero rows or columns.
    if (ul_x < v.ul_x || ul_y < v.ul_y || lr_x > v.lr_x || lr_y > v.lr_y)
        return ZEB_ERR_INVALID;
    // Corners the wrong way round would make the readout run backwards.
    if (lr_x < ul_x || lr_y < ul_y)
        return ZEB_ERR_INVALID;
    cam->image_area = {ul_x, ul_y, lr_x, lr_y};
    return 0;
}

int zeb_par_set_hbin(zeb_handle handle, int32_t bin)
{
    return set_bin(bin, &zeb_camera_data(handle)->hbin);
}
int zeb_par_set_vbin(zeb_handle handle, int32_t bin)
{
    return set_bin(bin, &zeb_camera_data(handle)->vbin);
}

int zeb_par_set_bit_depth(zeb_handle handle, int32_t depth)
{
    // zeb_par_expose_frame chooses the 8- or 16-bit mode word from this value.
    if (depth != ZEB_BIT_DEPTH_8 && depth != ZEB_BIT_DEPTH_16) {
        zeb_debug(ZEB_LOG_FAIL, "Invalid bit depth setting.");
        return ZEB_ERR_INVALID;
    }
    zeb_camera_data(handle)->bit_depth = depth;
    return 0;
}

int zeb_par_set_temperature(zeb_handle handle, double degrees)
{
    camdata* cam = zeb_camera_data(handle);
    if (cam->temp_slope == 0)  // a hardware revision without a calibration
        return ZEB_ERR_INVALID;
    // The set point goes in the word's low twelve bits.
    const double raw = std::trunc((degrees - cam->temp_intercept) / cam->temp_slope);
    // Written negated so that a NaN result is refused too.
    if (!(raw >= 0 && raw <= 4095))
        return ZEB_ERR_INVALID;
    uint16_t reply = 0;
    if (int error = zeb_par_exchange(handle, uint16_t(ZEB_PAR_SET_TEMP | int32_t(raw)), &reply))
        return error;
    if ((reply & ZEB_PAR_REQUEST_MASK) != ZEB_PAR_SET_TEMP) {
        zeb_debug(ZEB_LOG_FAIL, "(settemperature) echo back from camera failed.");
        return ZEB_ERR_IO;
    }
    return 0;
}

int zeb_par_get_temperature(zeb_handle handle, double* degrees)
{
    uint16_t reply = 0;
    if (int error = zeb_par_exchange(handle, ZEB_PAR_GET_TEMP, &reply))
        return error;
    // The reply to the read carries the set-temperature code in its request bits, and only its low
    // byte is converted with the same slope and intercept.
    if ((reply & ZEB_PAR_REQUEST_MASK) != ZEB_PAR_SET_TEMP)
        return ZEB_ERR_IO;
    const camdata* cam = zeb_camera_data(handle);
    *degrees = (reply & 0xFF) * cam->temp_slope + cam->temp_intercept;
    return 0;
}

// These cameras have one temperature.
int zeb_par_read_temperature(zeb_handle handle, int32_t, double* degrees)
{
    // The channel argument is ignored.
    return zeb_par_get_temperature(handle, degrees);
}

// Time base 0: the expose word then only moves the shutter.
int zeb_par_shutter(zeb_handle handle, int32_t code)
{
    // This word goes out before the code is checked, so an unknown code still sets time base 0.
    // The next zeb_par_expose_frame sends the real time base again.
    if (int error = zeb_par_exchange(handle, ZEB_PAR_TIMEBASE))
        return error;
    switch (code) {
    case ZEB_SHUTTER_CLOSE:
        zeb_debug(ZEB_LOG_INFO, "Closing shutter.");
        return zeb_par_exchange(handle, ZEB_PAR_EXPOSE);
    case ZEB_SHUTTER_OPEN:
        return zeb_par_exchange(handle, uint16_t(ZEB_PAR_EXPOSE | ZEB_PAR_EXPOSE_SHUTTER_OPEN | 1));
    default:
        return ZEB_ERR_INVALID;
    }
}

int zeb_par_read_ioport(zeb_handle handle, int32_t* value)
{
    uint16_t reply = 0;
    if (int error = zeb_par_exchange(handle, ZEB_PAR_IO_READ, &reply))
        return error;
    const int32_t v = reply & 0xFF;
    // The four lines sit on different bits by hardware revision.
    switch (zeb_dev(handle)->hwrev) {
    // Revision 1 keeps bits 0–2 and moves bit 7 to bit 3, so a raw 0x85 gives 0xD. Revision 2
    // shifts bits 3–6 down, so 0x48 gives 9. Other revisions report 0 and still succeed.
    case 1:
        *value = ((v >> 4) & 0x8) | (v & 0x7);
        break;
    case 2:
        *value = (v >> 3) & 0xF;
        break;
    default:
        *value = 0;
        break;
    }
    return 0;
}

int zeb_par_write_ioport(zeb_handle handle, int32_t value)
{
    // Only the value's low byte is added to the request word.
    return zeb_par_exchange(handle, uint16_t(ZEB_PAR_IO_WRITE + (value & 0xFF)));
}

int zeb_par_configure_ioport(zeb_handle handle, int32_t value)
{
    return zeb_par_exchange(handle, uint16_t(ZEB_PAR_IO_CONFIGURE + (value & 0xFF)));
}
