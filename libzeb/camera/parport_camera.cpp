// Parallel-port cameras: a protocol of 16-bit request words (the top four
// bits the request, the low twelve its parameter), each answered by a
// 2-byte reply word, most significant byte first.  The camera keeps the
// readout settings the driver sends before each exposure; the driver keeps
// the exposure time, the areas, binning, calibration and the bookkeeping of
// the frame being read.
#include <cmath>
#include <cstdio>

#include "libzeb/base/debug_log.h"
#include "libzeb/base/memory.h"
#include "libzeb/camera/camera_driver.h"
#include "libzeb/camera/camera_ops.h"
#include "libzeb/contract/sensors.h"
#include "libzeb/core/commands.h"
#include "libzeb/core/device_table.h"
#include "libzeb/core/request_exchange.h"
#include "libzeb/include/libzeb_ext.h"

namespace {

// The request words.
constexpr uint16_t ZEB_PAR_ROW_OFFSET = 0x0000;
constexpr uint16_t ZEB_PAR_ROW_WIDTH = 0x1000;
constexpr uint16_t ZEB_PAR_HFLUSHBIN = 0x2000;
constexpr uint16_t ZEB_PAR_VFLUSHBIN = 0x3000;
constexpr uint16_t ZEB_PAR_HBIN = 0x4000;
constexpr uint16_t ZEB_PAR_VBIN = 0x5000;
constexpr uint16_t ZEB_PAR_TIMEBASE = 0x6000;
constexpr uint16_t ZEB_PAR_IO_CONFIGURE = 0x7000;
constexpr uint16_t ZEB_PAR_IO_WRITE = 0x7100;
constexpr uint16_t ZEB_PAR_IO_READ = 0x7900;
constexpr uint16_t ZEB_PAR_ECHO = 0x8100;
constexpr uint16_t ZEB_PAR_GET_MODEL_ID = 0x8101;
constexpr uint16_t ZEB_PAR_GET_FWREV = 0x8102;
constexpr uint16_t ZEB_PAR_GET_SERIAL_HIGH = 0x8103;
constexpr uint16_t ZEB_PAR_GET_SERIAL_LOW = 0x8104;
constexpr uint16_t ZEB_PAR_GET_HWREV = 0x8106;
constexpr uint16_t ZEB_PAR_MODE = 0x9000;
constexpr uint16_t ZEB_PAR_EXPOSE = 0xA000;
constexpr uint16_t ZEB_PAR_EXPOSURE_STATUS = 0xA800;
constexpr uint16_t ZEB_PAR_GRAB_ROW = 0xB000;
constexpr uint16_t ZEB_PAR_FLUSH_ROWS = 0xC000;
constexpr uint16_t ZEB_PAR_SET_TEMP = 0xF000;
constexpr uint16_t ZEB_PAR_GET_TEMP = 0xF800;

constexpr uint16_t mode_16_bit = 0x000F;
constexpr uint16_t mode_8_bit = 0x0007;
constexpr uint16_t mode_trigger = 0x0010;
constexpr uint16_t expose_shutter_open = 0x0800;
constexpr uint16_t max_ticks = 0x07FF;

// Columns clocked out beyond the array: their samples carry the bias.
constexpr int32_t overscan_columns = 69;
// Samples at the end of each row that the bias is averaged over (at hbin 1).
constexpr int32_t bias_samples = 64;
constexpr int32_t default_timeout = 1000;
constexpr double tick_ms = 8.192;  // one tick of time base 1

// Where the transport takes its time-outs from (camdata::parport_timeouts;
// the third, the direction change's, stays 1000).
enum { timeout_read = 0, timeout_write = 1 };

camdata* cam_of(zeb_handle handle) { return zeb_camera_data(handle); }

// One request word and its reply word.
int exchange(zeb_handle handle, uint16_t word, uint16_t* reply = nullptr)
{
    zeb_request r = zeb_make_request(word);
    const int error = zeb_exchange(handle, r, 2, 2);
    if (!error && reply)
        *reply = zeb_be16(r.bytes);
    return error;
}

// The transport's time-outs for one kind of transfer: the first two (read
// and write) follow the transfer, the direction change keeps its own.
void set_transfer_timeouts(camdata* cam, int32_t value)
{
    cam->parport_timeouts[timeout_read] = value;
    cam->parport_timeouts[timeout_write] = value;
}

// A time in seconds as the count of microseconds the transport is given.
int32_t microseconds(double seconds)
{
    const double us = seconds / 0.000001;
    return us >= 2147483647.0 ? 2147483647 : int32_t(us);
}

// ---- Open -----------------------------------------------------------------

// Temperature calibration by hardware revision: degrees = raw x slope +
// intercept.  False for a revision without one.
bool temperature_calibration(int32_t hwrev, camdata* cam)
{
    switch (hwrev) {
    case 1:
        cam->temp_slope = 0.4972650422675286;  // 1 / 2.011
        cam->temp_intercept = -61.613;
        return true;
    case 2:
        cam->temp_slope = 0.32444959443800697;
        cam->temp_intercept = -52.5681;
        return true;
    default:
        return false;
    }
}

// A query word whose reply carries its value in the low byte.
int query_byte(zeb_handle handle, uint16_t word, int32_t* value)
{
    uint16_t reply = 0;
    const int error = exchange(handle, word, &reply);
    if (!error)
        *value = reply & 0xFF;
    return error;
}

// ---- Settings ---------------------------------------------------------------

int set_exposure_time(zeb_handle handle, int32_t ms)
{
    if (ms < 0)
        return ZEB_ERR_INVALID;
    int32_t timebase, ticks;
    if (ms <= 15000) {
        timebase = 1;
        ticks = int32_t(ms / tick_ms);
    } else if (ms <= 2000000) {
        timebase = 122;
        ticks = ms / 1000;
    } else {
        timebase = 1220;
        ticks = ms / 10000;
    }
    // The camera takes 11 bits of ticks: a longer exposure would be cut to
    // what its low bits say.
    if (ticks > max_ticks)
        return ZEB_ERR_INVALID;
    camdata* cam = cam_of(handle);
    cam->exposure = ms;
    cam->exp_timebase = timebase;
    cam->exp_ticks = ticks;
    return 0;
}

int set_image_area(zeb_handle handle, int32_t ul_x, int32_t ul_y, int32_t lr_x, int32_t lr_y)
{
    camdata* cam = cam_of(handle);
    const zeb_area& v = cam->visible_area;
    if (ul_x < v.ul_x || ul_y < v.ul_y || lr_x > v.lr_x || lr_y > v.lr_y)
        return ZEB_ERR_INVALID;
    // Corners the wrong way round would make the readout run backwards.
    if (lr_x < ul_x || lr_y < ul_y)
        return ZEB_ERR_INVALID;
    cam->image_area = {ul_x, ul_y, lr_x, lr_y};
    return 0;
}

int set_bin(int32_t bin, int32_t* where)
{
    if (bin < 1 || bin > 16)
        return ZEB_ERR_INVALID;
    *where = bin;
    return 0;
}

int set_hbin(zeb_handle handle, int32_t bin) { return set_bin(bin, &cam_of(handle)->hbin); }
int set_vbin(zeb_handle handle, int32_t bin) { return set_bin(bin, &cam_of(handle)->vbin); }

int set_bit_depth(zeb_handle handle, int32_t depth)
{
    if (depth != ZEB_BIT_DEPTH_8 && depth != ZEB_BIT_DEPTH_16) {
        zeb_debug(ZEB_LOG_FAIL, "Invalid bit depth setting.");
        return ZEB_ERR_INVALID;
    }
    cam_of(handle)->bit_depth = depth;
    return 0;
}

// ---- Exposure and readout ----------------------------------------------------

int flush_rows(zeb_handle handle, int32_t rows, int32_t repeat)
{
    if (rows < 0)
        return ZEB_ERR_INVALID;
    if (rows == 0)
        return 0;
    camdata* cam = cam_of(handle);
    // Flushing clocks each row out in bins of hflushbin / 2 columns.
    const int32_t h = cam->hflushbin / 2 > 0 ? cam->hflushbin / 2 : 1;
    set_transfer_timeouts(cam,
                          microseconds(((0.000025 / h) * cam->array_area.lr_x + 0.001) * rows));
    for (int32_t i = 0; i < repeat; ++i) {
        // The reply comes once the rows are cleared.
        zeb_request r = zeb_make_request(uint16_t(ZEB_PAR_FLUSH_ROWS + (rows & 0xFFF)));
        int32_t write_count = 2, read_count = 2;
        const int error = zeb_dev(handle)->zeb_io(handle, r.bytes, &write_count, &read_count);
        if (error) {
            set_transfer_timeouts(cam, default_timeout);
            return error;
        }
    }
    return 0;
}

int expose_frame(zeb_handle handle)
{
    camdata* cam = cam_of(handle);
    const int32_t row_width = cam->array_area.lr_x - cam->array_area.ul_x + overscan_columns;
    const bool sixteen = cam->bit_depth == ZEB_BIT_DEPTH_16;
    const uint16_t mode = uint16_t(ZEB_PAR_MODE | (sixteen ? mode_16_bit : mode_8_bit) |
                                   (cam->ext_trigger ? mode_trigger : 0));
    // A light frame shorter than one tick would send 0xA800, which the
    // camera takes for the status query: it gets the shortest exposure
    // instead.
    const bool light = (cam->frame_type & ZEB_FRAME_TYPE_DARK) == 0;
    int32_t ticks = cam->exp_ticks & max_ticks;
    if (light && ticks == 0)
        ticks = 1;
    char width_message[48];
    std::snprintf(width_message, sizeof width_message, "Setting X Row Width to %d.", row_width);
    const struct {
        const char* message;
        uint16_t word;
    } settings[] = {
        {"Setting X Row Offset.", uint16_t(ZEB_PAR_ROW_OFFSET + (cam->image_area.ul_x & 0xFFF))},
        {width_message, uint16_t(ZEB_PAR_ROW_WIDTH + (row_width & 0xFFF))},
        {"Setting X Flush Bin.", uint16_t(ZEB_PAR_HFLUSHBIN + cam->hflushbin)},
        {"Setting Y Flush Bin.", uint16_t(ZEB_PAR_VFLUSHBIN + cam->vflushbin)},
        {"Setting X Bin.", uint16_t(ZEB_PAR_HBIN + cam->hbin)},
        {"Setting Y Bin.", uint16_t(ZEB_PAR_VBIN + cam->vbin)},
        {"Setting Exposure Duration.", uint16_t(ZEB_PAR_TIMEBASE + (cam->exp_timebase & 0xFFF))},
        {sixteen ? "Sixteen Bit." : "Eight Bit.", mode},
    };
    for (const auto& s : settings) {
        zeb_debug(ZEB_LOG_INFO, "%s", s.message);
        if (int error = exchange(handle, s.word))
            return error;
    }
    if (cam->nflushes > 0) {
        zeb_debug(ZEB_LOG_INFO, "Flushing array.");
        if (int error =
                flush_rows(handle, cam->array_area.lr_y - cam->array_area.ul_y, cam->nflushes))
            return error;
    }
    zeb_debug(ZEB_LOG_INFO, "Exposing.");
    if (int error =
            exchange(handle, uint16_t(ZEB_PAR_EXPOSE | (light ? expose_shutter_open : 0) | ticks)))
        return error;

    const zeb_area& image = cam->image_area;
    cam->row_width = image.lr_x - image.ul_x;
    cam->rows_left = image.lr_y - image.ul_y;
    cam->flush_before = image.ul_y;
    const int32_t below =
        cam->array_area.lr_y - cam->vbin * cam->rows_left - cam->array_area.ul_y - image.ul_y;
    cam->flush_after = below < 0 ? 0 : below;
    cam->overscan_sum = cam->overscan_count = 0;
    return 0;
}

int exposure_status(zeb_handle handle, int32_t* remaining)
{
    uint16_t reply = 0;
    if (int error = exchange(handle, ZEB_PAR_EXPOSURE_STATUS, &reply))
        return error;
    if ((reply & 0xF000) != 0xA000) {
        zeb_debug(ZEB_LOG_FAIL, "(exposurestatus) echo back from camera failed.");
        return ZEB_ERR_IO;
    }
    *remaining = int32_t((reply & max_ticks) * cam_of(handle)->exp_timebase * tick_ms);
    return 0;
}

// The row's converted 16-bit samples, 0 for those that did not arrive.
struct Samples {
    const uint8_t* data;
    int32_t arrived;
    uint16_t offset;  // hardware revision 1 sends them offset by half the range
    uint16_t operator[](int32_t i) const
    {
        return i < arrived ? uint16_t(zeb_be16(data + 2 * i) + offset) : 0;
    }
};

// Subtracts the bias the overscan samples show from the pixels that
// arrived, keeping bias_level as the pedestal.  The sums run over every row
// of the frame, so the estimate sharpens row by row.
void correct_bias(camdata* cam, const Samples& samples, int32_t n, uint16_t* pixels,
                  int32_t delivered)
{
    const int32_t k = bias_samples / cam->hbin < n ? bias_samples / cam->hbin : n;
    // Samples that never came tell nothing of the bias.
    for (int32_t i = n - k; i < n && i < samples.arrived; ++i) {
        cam->overscan_sum += samples[i];
        cam->overscan_count += 1;
    }
    if (cam->overscan_count == 0)
        return;
    const double average = cam->overscan_sum / cam->overscan_count;
    const auto correction = uint16_t(int32_t(std::trunc(average - cam->bias_level)));
    for (int32_t i = 0; i < delivered && i < samples.arrived; ++i)
        pixels[i] = uint16_t(pixels[i] - correction);
    zeb_debug(ZEB_LOG_INFO, "Overscan bias average: %g (%d)", average, int(correction));
}

// The row's samples into the caller's pixels (at most n of them): 16 bits
// each, or one byte each in 8-bit mode.  Samples that did not arrive are
// delivered as 0.
void deliver_row(zeb_handle handle, camdata* cam, const uint8_t* data, int32_t n, int32_t arrived,
                 void* row, int32_t width)
{
    const int32_t delivered = width > n ? n : width;
    if (cam->bit_depth == ZEB_BIT_DEPTH_8) {
        auto* pixels = static_cast<uint8_t*>(row);
        for (int32_t i = 0; i < delivered; ++i)
            pixels[i] = i < arrived ? uint8_t(data[i] + 128) : 0;
        return;
    }
    const Samples samples = {data, arrived, uint16_t(zeb_dev(handle)->hwrev == 1 ? 0x8000 : 0)};
    auto* pixels = static_cast<uint16_t*>(row);
    for (int32_t i = 0; i < delivered; ++i)
        pixels[i] = samples[i];
    if (cam->bias_correction)
        correct_bias(cam, samples, n, pixels, delivered);
}

int grab_row(zeb_handle handle, void* row, int32_t width)
{
    camdata* cam = cam_of(handle);
    // From the image's first column to the end of the overscan, binned.
    const int32_t n =
        (cam->array_area.lr_x - cam->image_area.ul_x - cam->array_area.ul_x + overscan_columns) /
        cam->hbin;
    // The grab request carries the row's length in 12 bits: a longer row
    // would be asked for short and read as mostly nothing.
    if (n > 0xFFF) {
        zeb_debug(ZEB_LOG_FAIL, "Image row of %lld pixels is wider than %lld.", (long long)n,
                  0xFFFLL);
        return ZEB_ERR_INVALID;
    }
    if (cam->flush_before > 0) {
        if (int error = flush_rows(handle, cam->flush_before, 1))
            return error;
        cam->flush_before = 0;
    }
    set_transfer_timeouts(cam, microseconds(cam->array_area.lr_x * 0.000025 + 0.001));

    const uint16_t grab_word = uint16_t(ZEB_PAR_GRAB_ROW + (n & 0xFFF));
    zeb_request r = zeb_make_request(grab_word);
    if (int error = zeb_exchange(handle, r, 2, 0))
        return error;

    const bool sixteen = cam->bit_depth == ZEB_BIT_DEPTH_16;
    const int32_t asked = sixteen ? 2 * n : n;
    auto* data = static_cast<uint8_t*>(zeb_mem_calloc(1, size_t(asked > 0 ? asked : 1)));
    if (!data) {
        zeb_debug(ZEB_LOG_FAIL, "Failed memory allocation during row grab.");
        return ZEB_ERR_NO_MEMORY;
    }
    int32_t write_count = 0, received = asked;
    if (zeb_dev(handle)->zeb_io(handle, data, &write_count, &received) != 0)
        zeb_debug(ZEB_LOG_WARN, "Couldn't grab entire row (%s), got %d of %d bytes.",
                  sixteen ? "16-bit" : "8-bit", received, asked);
    received = received < 0 ? 0 : received > asked ? asked : received;
    deliver_row(handle, cam, data, n, sixteen ? received / 2 : received, row, width);
    zeb_mem_free(data);

    // The camera ends the row with the grab word.
    r = zeb_make_request(0);
    if (int error = zeb_exchange(handle, r, 0, 2))
        return error;
    const uint16_t echo = zeb_be16(r.bytes);
    if (echo != grab_word) {
        zeb_debug(ZEB_LOG_WARN, "Width: %d, requested %d.", width, 2 * n);
        zeb_debug(ZEB_LOG_WARN, "Got 0x%04x instead of 0x%04x.", unsigned(echo),
                  unsigned(grab_word));
        zeb_debug(ZEB_LOG_WARN, "Didn't get command echo at end of row.");
    }

    if (cam->rows_left > 0 && --cam->rows_left == 0) {
        if (int error = flush_rows(handle, cam->flush_after, 1))
            return error;
        cam->flush_after = 0;
        cam->batch_rows = 1;
    }
    set_transfer_timeouts(cam, default_timeout);
    return 0;
}

// ---- Temperature, shutter, I/O port ---------------------------------------------

int set_temperature(zeb_handle handle, double degrees)
{
    camdata* cam = cam_of(handle);
    if (cam->temp_slope == 0)  // a hardware revision without a calibration
        return ZEB_ERR_INVALID;
    // The set point goes in the word's low twelve bits.
    const double raw = std::trunc((degrees - cam->temp_intercept) / cam->temp_slope);
    if (!(raw >= 0 && raw <= 4095))
        return ZEB_ERR_INVALID;
    uint16_t reply = 0;
    if (int error = exchange(handle, uint16_t(ZEB_PAR_SET_TEMP | int32_t(raw)), &reply))
        return error;
    if ((reply & 0xF000) != 0xF000) {
        zeb_debug(ZEB_LOG_FAIL, "(settemperature) echo back from camera failed.");
        return ZEB_ERR_IO;
    }
    return 0;
}

int get_temperature(zeb_handle handle, double* degrees)
{
    uint16_t reply = 0;
    if (int error = exchange(handle, ZEB_PAR_GET_TEMP, &reply))
        return error;
    if ((reply & 0xF000) != 0xF000)
        return ZEB_ERR_IO;
    const camdata* cam = cam_of(handle);
    *degrees = (reply & 0xFF) * cam->temp_slope + cam->temp_intercept;
    return 0;
}

// These cameras have one temperature.
int read_temperature(zeb_handle handle, int32_t, double* degrees)
{
    return get_temperature(handle, degrees);
}

// Time base 0: the expose word then only moves the shutter.
int shutter(zeb_handle handle, int32_t code)
{
    if (int error = exchange(handle, ZEB_PAR_TIMEBASE))
        return error;
    switch (code) {
    case ZEB_SHUTTER_CLOSE:
        zeb_debug(ZEB_LOG_INFO, "Closing shutter.");
        return exchange(handle, ZEB_PAR_EXPOSE);
    case ZEB_SHUTTER_OPEN:
        return exchange(handle, uint16_t(ZEB_PAR_EXPOSE | expose_shutter_open | 1));
    default:
        return ZEB_ERR_INVALID;
    }
}

int read_ioport(zeb_handle handle, int32_t* value)
{
    uint16_t reply = 0;
    if (int error = exchange(handle, ZEB_PAR_IO_READ, &reply))
        return error;
    const int32_t v = reply & 0xFF;
    // The four lines sit on different bits by hardware revision.
    switch (zeb_dev(handle)->hwrev) {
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

int write_ioport(zeb_handle handle, int32_t value)
{
    return exchange(handle, uint16_t(ZEB_PAR_IO_WRITE + (value & 0xFF)));
}

int configure_ioport(zeb_handle handle, int32_t value)
{
    return exchange(handle, uint16_t(ZEB_PAR_IO_CONFIGURE + (value & 0xFF)));
}

// ---- What the frame defines for these cameras ----------------------------------

// Cancelling closes the shutter, through the command entry so that it logs
// and behaves exactly as a caller's shutter command would.
int cancel_exposure(zeb_handle handle)
{
    int32_t close = ZEB_SHUTTER_CLOSE;
    return zeb_dev(handle)->zeb_command(handle, ZEB_CMD_CONTROL_SHUTTER, 1, &close);
}

// One readout mode, and no status word.
int set_camera_mode(zeb_handle, int32_t) { return 0; }
int get_camera_mode(zeb_handle, int32_t*) { return 0; }
int camera_mode_name(zeb_handle, int32_t mode, char* buffer, int32_t size)
{
    return zeb_default_mode_name(mode, buffer, size, false);
}
int device_status(zeb_handle, uint32_t*) { return 0; }

}  // namespace

int zeb_camera_parport_open(zeb_handle handle)
{
    zeb_device* device = zeb_dev(handle);
    camdata* cam = zeb_camera_data(handle);
    cam->ops = &zeb_parport_camera_ops;
    // The transport reads its time-outs here from the first exchange on.
    for (int32_t& t : cam->parport_timeouts)
        t = default_timeout;
    cam->bias_correction = 1;
    cam->bias_level = 200;

    uint16_t reply = 0;
    if (int error = exchange(handle, ZEB_PAR_ECHO, &reply))
        return error;
    if (reply != ZEB_PAR_ECHO) {
        zeb_debug(ZEB_LOG_FAIL, "Echo back from camera failed.");
        return ZEB_ERR_IO;
    }
    if (int error = query_byte(handle, ZEB_PAR_GET_HWREV, &device->hwrev))
        return error;
    if (int error = query_byte(handle, ZEB_PAR_GET_MODEL_ID, &device->devid))
        return error;
    const zeb_ccd_model* sensor = zeb_find_ccd_model(uint16_t(device->devid));
    if (!sensor)
        return ZEB_ERR_NO_DEVICE;
    cam->array_area = sensor->array_area;
    cam->visible_area = sensor->visible_area;
    cam->pixel_width = sensor->pixel_width;
    cam->pixel_height = sensor->pixel_height;
    device->model = zeb_mem_strdup(sensor->name);
    if (!device->model)
        return ZEB_ERR_NO_MEMORY;
    const zeb_area& a = cam->array_area;
    const zeb_area& v = cam->visible_area;
    zeb_debug(ZEB_LOG_INFO, "     Name: %s", device->model);
    zeb_debug(ZEB_LOG_INFO, "    Array: (%4d,%4d),(%4d,%4d)", a.ul_x, a.ul_y, a.lr_x, a.lr_y);
    zeb_debug(ZEB_LOG_INFO, "  Visible: (%4d,%4d),(%4d,%4d)", v.ul_x, v.ul_y, v.lr_x, v.lr_y);

    int32_t high = 0, low = 0;
    if (int error = query_byte(handle, ZEB_PAR_GET_SERIAL_HIGH, &high))
        return error;
    if (int error = query_byte(handle, ZEB_PAR_GET_SERIAL_LOW, &low))
        return error;
    device->serno = high * 256 + low;
    if (int error = query_byte(handle, ZEB_PAR_GET_FWREV, &device->fwrev))
        return error;
    if (temperature_calibration(device->hwrev, cam))
        cam->capabilities |= ZEB_EXT_SUPPORTS_SET_POINT;
    else
        zeb_debug(ZEB_LOG_WARN, "Could not set temperature parameters.");

    cam->image_area = cam->visible_area;
    cam->vbin = cam->hbin = 1;
    cam->vflushbin = cam->hflushbin = 4;
    // The exposure time together with the time base and ticks the camera
    // is sent: with time base 0 an exposure would only move the shutter.
    set_exposure_time(handle, 100);
    cam->bit_depth = ZEB_BIT_DEPTH_16;
    cam->row_width = v.lr_x - v.ul_x;
    cam->rows_left = cam->rows_total = cam->batch_rows = cam->batch_index = 1;
    return 0;
}

const zeb_camera_ops zeb_parport_camera_ops = {
    .family = "parallel port",
    .expose_frame = expose_frame,
    .cancel_exposure = cancel_exposure,
    .exposure_status = exposure_status,
    .device_status = device_status,
    .grab_row = grab_row,
    .flush_rows = flush_rows,
    .set_exposure_time = set_exposure_time,
    .set_image_area = set_image_area,
    .set_hbin = set_hbin,
    .set_vbin = set_vbin,
    .set_bit_depth = set_bit_depth,
    .set_temperature = set_temperature,
    .get_temperature = get_temperature,
    .read_temperature = read_temperature,
    .shutter = shutter,
    .read_ioport = read_ioport,
    .write_ioport = write_ioport,
    .configure_ioport = configure_ioport,
    .get_camera_mode = get_camera_mode,
    .set_camera_mode = set_camera_mode,
    .camera_mode_name = camera_mode_name,
};
