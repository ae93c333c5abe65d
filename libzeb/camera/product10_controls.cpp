// Product-10 cameras: settings, temperatures and cooler, shutter,
// background flush, camera modes, fan, I/O port and TDI.  Most settings only
// go into the camera record: the next exposure request carries them.
#include <cstring>

#include "libzeb/base/debug_log.h"
#include "libzeb/camera/camera_ops.h"
#include "libzeb/camera/camera_record.h"
#include "libzeb/camera/product10_camera.h"
#include "libzeb/camera/usb_camera.h"
#include "libzeb/camera/usb_temperature.h"
#include "libzeb/contract/camera10_protocol.h"
#include "libzeb/core/device_table.h"
#include "libzeb/core/request_exchange.h"

namespace {

// The checks below compare this against fixed revisions: 0x0100 exactly, or the lower bounds
// 0x0101, 0x0110 and 0x0122.
int32_t fwrev(zeb_handle handle) { return zeb_dev(handle)->fwrev; }

// A request word with one 16-bit value; the reply is read and not used.
int send16(zeb_handle handle, uint16_t word, uint32_t value)
{
    // The value goes big-endian into bytes 2 and 3 after the request word. Four bytes are sent and
    // a 2-byte reply is read, and that reply is discarded.
    zeb_request r = zeb_make_request(word);
    zeb_put_be16(r.bytes + 2, value);
    return zeb_exchange(handle, r, 4, 2);
}

// Temperatures and cooler power in one reply: signed 16-bit values, the
// temperatures with 8 fraction bits.
int read_temperatures(zeb_handle handle, zeb_request& r)
{
    // The 14-byte reply is shared: zeb_p10_read_temperature reads the word at 2 * channel, and
    // zeb_p10_cooler_power reads the word at offset 4.
    r = zeb_make_request(ZEB_P10_READ_TEMPERATURES);
    return zeb_exchange(handle, r, 2, 14);
}

// Reads the big-endian word as two's complement. For example, bytes FF 80 give 0xFF80, which is
// -128, and read_temperature's division by 256 then yields -0.5 degrees.
double signed16(const uint8_t* p) { return double(int16_t(zeb_be16(p))); }

// The exposure request stores hbin and vbin in one byte each, so 1 to 255 is all it can carry.
bool bin_in_range(int32_t bin) { return bin >= 1 && bin <= 255; }

}  // namespace

int zeb_p10_set_exposure_time(zeb_handle handle, int32_t milliseconds)
{
    // Only the record changes. zeb_p10_expose_frame sends the value as a 32-bit big-endian field.
    zeb_camera_data(handle)->exposure = milliseconds;
    return 0;
}

int zeb_p10_set_image_area(zeb_handle handle, int32_t ul_x, int32_t ul_y, int32_t lr_x,
                           int32_t lr_y)
{
    // On refusal the record keeps its previous area.
    if (int error = zeb_usb_area_accepted(ul_x, ul_y, lr_x, lr_y))
        return error;
    zeb_camera_data(handle)->image_area = {ul_x, ul_y, lr_x, lr_y};
    return 0;
}

int zeb_p10_set_hbin(zeb_handle handle, int32_t bin)
{
    if (!bin_in_range(bin))
        return ZEB_ERR_INVALID;
    zeb_camera_data(handle)->hbin = bin;
    return 0;
}

int zeb_p10_set_vbin(zeb_handle handle, int32_t bin)
{
    if (!bin_in_range(bin))
        return ZEB_ERR_INVALID;
    zeb_camera_data(handle)->vbin = bin;
    return 0;
}

// The flags argument is ignored.
int zeb_p10_set_tdi(zeb_handle handle, int32_t rate, int32_t)
{
    camdata* cam = zeb_camera_data(handle);
    if (!(cam->capabilities & SUPPORTS_TDI) || rate < 0)
        return ZEB_ERR_INVALID;
    // The rate is stored before the exchange, so the record holds it even if the camera refuses.
    // While it is nonzero, zeb_p10_expose_frame rounds the image width up to a multiple of 256.
    cam->tdi_rate = rate;
    zeb_request r = zeb_make_request(ZEB_P10_SET_TDI);
    zeb_put_be32(r.bytes + 2, uint32_t(rate));
    return zeb_exchange(handle, r, 6, 2);
}

int zeb_p10_set_temperature(zeb_handle handle, double degrees)
{
    // Degrees travel as signed 16-bit fixed point with 8 fraction bits: a
    // set point outside about -128 to +128 degrees would wrap into another.
    uint16_t v;
    // For example, 20.25 degrees becomes 5184 in the request.
    if (!zeb_signed16_of(degrees * 256, &v))
        return ZEB_ERR_INVALID;
    zeb_request r = zeb_make_request(ZEB_P10_SET_TEMPERATURE);
    zeb_put_be16(r.bytes + 2, v);
    if (int error = zeb_exchange(handle, r, 4, 2))
        return error;
    // Only logged: the reply's first word does not affect the result.
    zeb_debug(ZEB_LOG_INFO, "Got %d from camera.", int(zeb_be16(r.bytes)));
    return 0;
}

int zeb_p10_read_temperature(zeb_handle handle, int32_t channel, double* degrees)
{
    zeb_request r;
    if (int error = read_temperatures(handle, r))
        return error;
    // The reading is taken before the channel is checked. The channel then serves as the index of
    // the 16-bit word in the reply.
    if (channel != ZEB_TEMPERATURE_PRIMARY && channel != ZEB_TEMPERATURE_SECONDARY)
        return ZEB_ERR_INVALID;
    *degrees = signed16(r.bytes + 2 * channel) / 256.0;
    return 0;
}

int zeb_p10_get_temperature(zeb_handle handle, double* degrees)
{
    return zeb_p10_read_temperature(handle, ZEB_TEMPERATURE_PRIMARY, degrees);
}

int zeb_p10_cooler_power(zeb_handle handle, double* power)
{
    *power = 0.0;
    // Firmware 0x0100 gets no request. *power stays 0, and unlike the temperatures the value is
    // the raw signed word with no scaling.
    if (fwrev(handle) == 0x0100)
        return ZEB_ERR_NOT_SUPPORTED;
    zeb_request r;
    if (int error = read_temperatures(handle, r))
        return error;
    *power = signed16(r.bytes + 4);
    return 0;
}

int zeb_p10_set_fan_speed(zeb_handle handle, int32_t speed)
{
    // Fan control needs firmware 0x0122 or later.
    if (fwrev(handle) < 0x0122) {
        zeb_debug(ZEB_LOG_WARN, "Fan speed control with early firmware.");
        return ZEB_ERR_NOT_SUPPORTED;
    }
    return send16(handle, ZEB_P10_SET_FAN_SPEED, uint32_t(speed));
}

int zeb_p10_shutter(zeb_handle handle, int32_t code)
{
    if (code != ZEB_SHUTTER_CLOSE && code != ZEB_SHUTTER_OPEN)
        return ZEB_ERR_INVALID;
    zeb_debug(ZEB_LOG_INFO, "%s shutter.", code == ZEB_SHUTTER_OPEN ? "Opening" : "Closing");
    zeb_request r = zeb_make_request(ZEB_P10_SHUTTER);
    // The code travels as one byte, so the request is 3 bytes long.
    r.bytes[2] = uint8_t(code);
    return zeb_exchange(handle, r, 3, 2);
}

int zeb_p10_background_flush(zeb_handle handle, int32_t code)
{
    if (code != ZEB_BGFLUSH_OFF && code != ZEB_BGFLUSH_ON)
        return ZEB_ERR_INVALID;
    // Background flush needs firmware 0x0110 or later.
    if (fwrev(handle) < 0x0110) {
        zeb_debug(ZEB_LOG_WARN, "Background flush commanded on early firmware.");
        return ZEB_ERR_NOT_SUPPORTED;
    }
    return send16(handle, ZEB_P10_BACKGROUND_FLUSH, uint32_t(code));
}

int zeb_p10_read_ioport(zeb_handle handle, int32_t* value)
{
    zeb_request r = zeb_make_request(ZEB_P10_READ_IOPORT);
    // Only the reply's second byte becomes the port value.
    if (int error = zeb_exchange(handle, r, 2, 2))
        return error;
    *value = r.bytes[1];
    return 0;
}

int zeb_p10_write_ioport(zeb_handle handle, int32_t value)
{
    return send16(handle, ZEB_P10_WRITE_IOPORT, uint32_t(value));
}

int zeb_p10_configure_ioport(zeb_handle handle, int32_t value)
{
    return send16(handle, ZEB_P10_CONFIGURE_IOPORT, uint32_t(value));
}

int zeb_p10_get_camera_mode(zeb_handle handle, int32_t* mode)
{
    // On firmware 0x0100 this reports success without writing *mode, so the caller's value stands.
    if (fwrev(handle) == 0x0100)
        return 0;
    zeb_request r = zeb_make_request(ZEB_P10_GET_MODE);
    if (int error = zeb_exchange(handle, r, 2, 2))
        return error;
    *mode = zeb_be16(r.bytes);
    return 0;
}

int zeb_p10_set_camera_mode(zeb_handle handle, int32_t mode)
{
    // Firmware before 0x0101 gets no request, and the call still reports success.
    if (fwrev(handle) < 0x0101)
        return 0;
    zeb_request r = zeb_make_request(ZEB_P10_SET_MODE);
    zeb_put_be16(r.bytes + 2, uint32_t(mode));
    if (int error = zeb_exchange(handle, r, 4, 2))
        return error;
    const int32_t taken = zeb_be16(r.bytes);
    // The camera answers with the mode it took. A mismatch is reported as invalid, though the
    // camera may now be in the mode it answered with.
    if (taken != mode) {
        zeb_debug(ZEB_LOG_FAIL, "Error setting camera mode, tried %d, performed %d.", mode, taken);
        return ZEB_ERR_INVALID;
    }
    return 0;
}

int zeb_p10_camera_mode_name(zeb_handle handle, int32_t mode, char* buffer, int32_t size)
{
    if (fwrev(handle) == 0x0100)
        return zeb_default_mode_name(mode, buffer, size, true);
    zeb_request r = zeb_make_request(ZEB_P10_GET_MODE_NAME);
    zeb_put_be16(r.bytes + 2, uint32_t(mode));
    if (int error = zeb_exchange(handle, r, 4, 32))
        return error;
    // The 32-byte reply bounds the name. A 16-byte buffer takes at most 15 characters, and a
    // 64-byte buffer takes at most 31.
    const int32_t most = size - 1 < 31 ? size - 1 : 31;
    // The buffer is zero-filled: the copy ends at the name's end or at `most`.
    std::memcpy(buffer, r.bytes, strnlen(reinterpret_cast<const char*>(r.bytes), size_t(most)));
    // A reply that holds an empty name counts as a failure.
    return buffer[0] ? 0 : ZEB_ERR_INVALID;
}
