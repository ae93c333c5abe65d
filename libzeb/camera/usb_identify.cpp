// Identifying a USB camera when it is opened: revisions, serial number,
// names, sensor geometry, pixel size, temperature calibration and
// capabilities, then the defaults of every setting.
#include <cstring>

#include "libzeb/base/debug_log.h"
#include "libzeb/base/ieee_float.h"
#include "libzeb/base/memory.h"
#include "libzeb/camera/camera_ops.h"
#include "libzeb/camera/camera_record.h"
#include "libzeb/contract/camera10_protocol.h"
#include "libzeb/contract/camera2_protocol.h"
#include "libzeb/contract/products.h"
#include "libzeb/contract/sensors.h"
#include "libzeb/contract/settings_keys.h"
#include "libzeb/core/device_table.h"
#include "libzeb/core/request_exchange.h"
#include "libzeb/include/libzeb_ext.h"
#include "platform/platform.h"

namespace {

// A text of at most `max` characters from a reply field that may lack its
// terminator; none when memory ran out.
char* reply_text(const uint8_t* field, size_t max)
{
    return zeb_mem_strndup(reinterpret_cast<const char*>(field), max);
}

// The device record must already hold fwrev, which is not read here. The identity is always read,
// but the information block and names are read only for hardware from 0x0100 on; older hardware
// keeps whatever geometry, pixel size and names the record held, and its capabilities only gain
// bits.
int product10(zeb_handle handle, zeb_device* device, camdata* cam)
{
    zeb_request r = zeb_make_request(ZEB_P10_GET_IDENTITY);
    // Two bytes go out (the request word) and six come back: three big-endian 16-bit words.
    int error = zeb_exchange(handle, r, 2, 6);
    if (error)
        return error;
    device->hwrev = zeb_be16(r.bytes);
    device->serno = zeb_be16(r.bytes + 2);
    const int32_t info_length = zeb_be16(r.bytes + 4);

    if (device->hwrev >= 0x0100) {
        r = zeb_make_request(ZEB_P10_GET_INFORMATION);
        int32_t got = 0;
        // The read asks for the announced length but never more than ZEB_REQUEST_SIZE; got
        // receives the count that actually arrived, which the accessors below test.
        error = zeb_exchange(handle, r, 2,
                             info_length < ZEB_REQUEST_SIZE ? info_length : ZEB_REQUEST_SIZE, &got);
        if (error)
            return error;
        // A block shorter than its fields (as announced, or as sent) leaves
        // the fields it does not hold at zero.
        const uint8_t* b = r.bytes;
        // Example: with got = 20 the pixel height at 16..19 is read, but the capability word at
        // 21..24 is not, so the capabilities become 0.
        auto holds = [got](int at, int size) { return at + size <= got; };
        auto u16 = [&](int at) -> int32_t { return holds(at, 2) ? zeb_le16(b + at) : 0; };
        auto real = [&](int at) { return holds(at, 4) ? zeb_ieee_float(b + at) : 0.0; };
        // The array starts at the origin, and the visible area is stored as corners: left 20 with
        // width 1000 gives lr_x 1020.
        cam->array_area = {0, 0, u16(ZEB_P10_INFO_ARRAY_WIDTH), u16(ZEB_P10_INFO_ARRAY_HEIGHT)};
        const int32_t left = u16(ZEB_P10_INFO_VISIBLE_LEFT), top = u16(ZEB_P10_INFO_VISIBLE_TOP);
        cam->visible_area = {left, top, left + u16(ZEB_P10_INFO_VISIBLE_WIDTH),
                             top + u16(ZEB_P10_INFO_VISIBLE_HEIGHT)};
        cam->pixel_width = real(ZEB_P10_INFO_PIXEL_WIDTH);
        cam->pixel_height = real(ZEB_P10_INFO_PIXEL_HEIGHT);
        // The top byte is the library's own (libzeb_ext.h).
        constexpr int caps = ZEB_P10_INFO_CAPABILITIES;
        // The mask keeps the camera from setting any bit outside ZEB_EXT_CAMERA_CAPABILITIES.
        cam->capabilities = holds(caps, 4) ? zeb_le32(b + caps) & ZEB_EXT_CAMERA_CAPABILITIES : 0;

        r = zeb_make_request(ZEB_P10_GET_NAMES);
        error = zeb_exchange(handle, r, 2, 64);
        if (error)
            return error;
        // Two 32-byte fields, sensor name then model name, are each copied with at most 32
        // characters, because a full field has no room for a terminator.
        device->devnam = reply_text(r.bytes, 32);
        device->model = reply_text(r.bytes + 32, 32);
        if (!device->devnam || !device->model)
            return ZEB_ERR_NO_MEMORY;
    }
    // These bits stack: firmware 0x0120 gets both pairs. They apply even when the information
    // block was skipped.
    if (device->fwrev >= 0x0110)
        cam->capabilities |= SUPPORTS_TDI | SUPPORTS_BGFLUSH;
    if (device->fwrev >= 0x0120)
        cam->capabilities |= ZEB_EXT_SUPPORTS_END_EXPOSURE | ZEB_EXT_SUPPORTS_SOFTWARE_TRIGGER;
    // Every product-10 camera takes a set point (not one of the logged lines).
    cam->capabilities |= ZEB_EXT_SUPPORTS_SET_POINT;

    // The log names only bits found in this table, in table order, whatever else the capabilities
    // hold.
    static const struct {
        uint32_t bit;
        const char* line;
    } named[] = {
        {SUPPORTS_VIDEO, "   SUPPORTS_VIDEO"},
        {SUPPORTS_TDI, "   SUPPORTS_TDI"},
        {SUPPORTS_BGFLUSH, "   SUPPORTS_BGFLUSH"},
        {ZEB_EXT_SUPPORTS_END_EXPOSURE, "   SUPPORTS_END_EXPOSURE"},
        {ZEB_EXT_SUPPORTS_SOFTWARE_TRIGGER, "   SUPPORTS_SOFTWARE_TRIGGER"},
    };
    zeb_debug(ZEB_LOG_INFO, "Device has following capabilities:");
    for (const auto& n : named)
        if (cam->capabilities & n.bit)
            zeb_debug(ZEB_LOG_INFO, "%s", n.line);

    // Product-10 cameras get an identity calibration (slope 1, intercept 0) and no flush binning,
    // where product-2 gets 4.
    cam->temp_slope = 1.0;
    cam->temp_intercept = 0.0;
    cam->vflushbin = cam->hflushbin = 0;
    return 0;
}

// Sends a bare two-byte word and reads read_count bytes into r; r is overwritten on each call, so
// the caller decodes it before the next query.
int query(zeb_handle handle, uint16_t word, int32_t read_count, zeb_request& r)
{
    r = zeb_make_request(word);
    return zeb_exchange(handle, r, 2, read_count);
}

// Administrators may widen the readout into the overscan columns and rows.
void apply_overscan(camdata* cam)
{
    zp::SettingsKey key;
    if (!key.open(zp::settings_root::machine, ZEB_MACHINE_SETTINGS_KEY, false)) {
        zeb_debug(ZEB_LOG_INFO, "Could not find registry key.");
        return;
    }
    // Entries missing from the key stay 0, so a key with no overscan entries changes nothing
    // unless whole_array is set.
    uint32_t x = 0, y = 0, whole = 0;
    if (key.read_u32("overscan_x", &x))
        zeb_debug(ZEB_LOG_INFO, "Found a request for horizontal overscan of %d pixels.",
                  int32_t(x));
    if (key.read_u32("overscan_y", &y))
        zeb_debug(ZEB_LOG_INFO, "Found a request for vertical overscan of %d pixels.", int32_t(y));
    key.read_u32("whole_array", &whole);
    // Overscan moves the array's lower-right corner: a 1000-wide array with overscan_x 16 becomes
    // 1016 wide. keep_areas_sane later clamps whatever results.
    cam->array_area = {0, 0, cam->array_area.lr_x + int32_t(x), cam->array_area.lr_y + int32_t(y)};
    if (whole == 0) {
        cam->visible_area.lr_x += int32_t(x);
        cam->visible_area.lr_y += int32_t(y);
    } else {
        // A nonzero whole_array makes the visible area the whole widened array and discards the
        // reported visible corner.
        cam->visible_area = cam->array_area;
    }
}

// As with product10, fwrev must already be in the device record. The revision, model id and serial
// are read first; the firmware revision then picks how the pixel size and calibration are
// obtained, and the name, array, visible area and overscan follow on both routes.
int product2(zeb_handle handle, zeb_device* device, camdata* cam)
{
    zeb_request r;
    int error = query(handle, ZEB_P2_GET_HWREV, 2, r);
    if (error)
        return error;
    device->hwrev = zeb_be16(r.bytes);
    if ((error = query(handle, ZEB_P2_GET_MODEL_ID, 2, r)))
        return error;
    const uint16_t model_id = zeb_be16(r.bytes);
    if ((error = query(handle, ZEB_P2_GET_SERIAL, 2, r)))
        return error;
    device->serno = zeb_be16(r.bytes);

    // Older firmware does not know its sensor: the host looks the model id up in the sensor table,
    // sends the table's geometry and takes the fixed calibration for the firmware's high byte, so
    // fwrev 0x0105 gets slope 0.3244... and intercept -52.5681.
    if (device->fwrev < ZEB_P2_CALIBRATION_FWREV) {
        const zeb_ccd_model* row = zeb_find_ccd_model(model_id);
        // An unknown model id fails the open with ZEB_ERR_NO_DEVICE.
        if (!row)
            return ZEB_ERR_NO_DEVICE;
        cam->pixel_width = row->pixel_width;
        cam->pixel_height = row->pixel_height;
        r = zeb_make_request(ZEB_P2_SET_GEOMETRY);
        const zeb_area& v = row->visible_area;
        zeb_put_be16(r.bytes + ZEB_P2_GEOMETRY_ARRAY_WIDTH, uint32_t(row->array_area.lr_x));
        zeb_put_be16(r.bytes + ZEB_P2_GEOMETRY_ARRAY_HEIGHT, uint32_t(row->array_area.lr_y));
        zeb_put_be16(r.bytes + ZEB_P2_GEOMETRY_VISIBLE_WIDTH, uint32_t(v.lr_x - v.ul_x));
        zeb_put_be16(r.bytes + ZEB_P2_GEOMETRY_VISIBLE_HEIGHT, uint32_t(v.lr_y - v.ul_y));
        zeb_put_be16(r.bytes + ZEB_P2_GEOMETRY_VISIBLE_LEFT, uint32_t(v.ul_x));
        zeb_put_be16(r.bytes + ZEB_P2_GEOMETRY_VISIBLE_TOP, uint32_t(v.ul_y));
        // 14 bytes go out, the word plus six BE16 fields at offsets 2..12, and no reply is read.
        if ((error = zeb_exchange(handle, r, 14, 0)))
            return error;
        zeb_p2_fixed_calibration(device->fwrev, &cam->temp_slope, &cam->temp_intercept);
    } else {
        if ((error = query(handle, ZEB_P2_GET_CALIBRATION, 64, r)))
            return error;
        cam->temp_slope = zeb_ieee_float(r.bytes + ZEB_P2_CALIBRATION_SLOPE);
        cam->temp_intercept = zeb_ieee_float(r.bytes + ZEB_P2_CALIBRATION_INTERCEPT);
        cam->pixel_width = zeb_ieee_float(r.bytes + ZEB_P2_CALIBRATION_PIXEL_WIDTH);
        cam->pixel_height = zeb_ieee_float(r.bytes + ZEB_P2_CALIBRATION_PIXEL_HEIGHT);
    }

    if ((error = query(handle, ZEB_P2_GET_NAME, 32, r)))
        return error;
    // Both names are separate copies of the same field, taking at most 30 of its 32 bytes.
    device->devnam = reply_text(r.bytes, 30);
    device->model = reply_text(r.bytes, 30);
    if (!device->devnam || !device->model)
        return ZEB_ERR_NO_MEMORY;

    if ((error = query(handle, ZEB_P2_GET_ARRAY, 4, r)))
        return error;
    cam->array_area = {0, 0, zeb_be16(r.bytes), zeb_be16(r.bytes + 2)};
    // The visible corner must be read before the size, because each lower-right coordinate is
    // computed as corner plus size.
    if ((error = query(handle, ZEB_P2_GET_VISIBLE_CORNER, 4, r)))
        return error;
    cam->visible_area.ul_x = zeb_be16(r.bytes);
    cam->visible_area.ul_y = zeb_be16(r.bytes + 2);
    if ((error = query(handle, ZEB_P2_GET_VISIBLE_SIZE, 4, r)))
        return error;
    cam->visible_area.lr_x = cam->visible_area.ul_x + zeb_be16(r.bytes);
    cam->visible_area.lr_y = cam->visible_area.ul_y + zeb_be16(r.bytes + 2);

    apply_overscan(cam);
    // Flush binning defaults to 4 in both directions for this family.
    cam->vflushbin = cam->hflushbin = 4;
    // Earlier firmware answers a set point without sending it.
    if (device->fwrev >= 0x0200)
        cam->capabilities |= ZEB_EXT_SUPPORTS_SET_POINT;
    return 0;
}

// Assumes low <= high; keep_areas_sane ensures this by clamping each lower-right coordinate
// against an upper-left one already clamped into 0..array.
int32_t clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

// The geometry comes from the camera (and the overscan settings): keep the
// visible area inside the array, with no negative extent, so that readouts
// sized from it stay within their buffers.
void keep_areas_sane(camdata* cam)
{
    zeb_area& a = cam->array_area;
    // Negative array extents become 0 first, so every clamp below gets a valid range.
    a.lr_x = a.lr_x < 0 ? 0 : a.lr_x;
    a.lr_y = a.lr_y < 0 ? 0 : a.lr_y;
    const zeb_area reported = cam->visible_area;
    zeb_area& v = cam->visible_area;
    v.ul_x = clamp(v.ul_x, 0, a.lr_x);
    v.ul_y = clamp(v.ul_y, 0, a.lr_y);
    // Example: with an array 1000 wide, a visible span of 990..1040 becomes 990..1000, and an
    // upper-left x of 1200 becomes 1000 with zero width.
    v.lr_x = clamp(v.lr_x, v.ul_x, a.lr_x);
    v.lr_y = clamp(v.lr_y, v.ul_y, a.lr_y);
    // The warning is logged only when some corner actually moved.
    if (std::memcmp(&reported, &v, sizeof v) != 0)
        zeb_debug(
            ZEB_LOG_WARN,
            "Visible area (%d,%d),(%d,%d) does not fit the array (%d,%d); using (%d,%d),(%d,%d).",
            reported.ul_x, reported.ul_y, reported.lr_x, reported.lr_y, a.lr_x, a.lr_y, v.ul_x,
            v.ul_y, v.lr_x, v.lr_y);
}

// Runs after either family's identification. The image area starts as the whole visible area, with
// no binning, 16-bit depth, one-row counters, no flushes or external trigger, and an exposure of
// 100.
void common_end(zeb_device* device, camdata* cam)
{
    keep_areas_sane(cam);
    // This must follow keep_areas_sane, so that zeb_image_width and zeb_image_height start
    // non-negative and inside the array.
    cam->image_area = cam->visible_area;
    cam->vbin = cam->hbin = 1;
    cam->bit_depth = ZEB_BIT_DEPTH_16;
    cam->rows_left = cam->rows_total = cam->batch_rows = cam->batch_index = 1;
    cam->flush_before = cam->flush_after = cam->rows_done = 0;
    cam->ext_trigger = cam->ext_trigger_high = 0;
    cam->nflushes = 0;
    cam->frame_type = ZEB_FRAME_TYPE_NORMAL;
    cam->exposure = 100;

    zeb_debug(ZEB_LOG_INFO, "DeviceID %d", device->devid);
    zeb_debug(ZEB_LOG_INFO, "SerialNum %d", device->serno);
    zeb_debug(ZEB_LOG_INFO, "HWRev %04x", unsigned(device->hwrev));
    zeb_debug(ZEB_LOG_INFO, "FWRev %04x", unsigned(device->fwrev));
    // A null devnam, as when no names were read, prints as an empty name.
    zeb_debug(ZEB_LOG_INFO, "     Name: %s", device->devnam ? device->devnam : "");
    const zeb_area& a = cam->array_area;
    const zeb_area& v = cam->visible_area;
    zeb_debug(ZEB_LOG_INFO, "    Array: (%4d,%4d),(%4d,%4d)", a.ul_x, a.ul_y, a.lr_x, a.lr_y);
    zeb_debug(ZEB_LOG_INFO, "  Visible: (%4d,%4d),(%4d,%4d)", v.ul_x, v.ul_y, v.lr_x, v.lr_y);
    zeb_debug(ZEB_LOG_INFO, " Pix Size: (%g, %g)", cam->pixel_width, cam->pixel_height);
    zeb_debug(ZEB_LOG_INFO, "    Temp.: T = AD x %g + %g", cam->temp_slope, cam->temp_intercept);
}

}  // namespace

// Allocates the row buffer, picks the family's ops and identification routine from the product
// table, and applies common_end's defaults only after identification succeeds. Any failure returns
// its error as is, with no defaults applied.
int zeb_camera_usb_open(zeb_handle handle)
{
    zeb_device* device = zeb_dev(handle);
    camdata* cam = zeb_camera_data(handle);
    // zeb_usb_row_width refuses every row with ZEB_ERR_NO_MEMORY while this buffer is null.
    cam->row_buffer = static_cast<uint8_t*>(zeb_mem_alloc(ZEB_ROW_BUFFER_SIZE));
    if (!cam->row_buffer)
        return ZEB_ERR_NO_MEMORY;
    cam->max_bulk_read = ZEB_MAX_BULK_READ;
    // The lookup uses devid before the product-10 branch overwrites it.
    const zeb_usb_product* product = zeb_find_usb_product(uint32_t(device->devid));
    if (!product)
        return ZEB_ERR_NO_DEVICE;  // not a product of ours
    int error;
    switch (product->family) {
    case zeb_product_family::camera10:
        // Every later operation sees the family's one product id.
        device->devid = 10;
        // The ops are set before identification, so a failed identification still leaves the
        // family's ops in place.
        cam->ops = &zeb_product10_camera_ops;
        error = product10(handle, device, cam);
        break;
    case zeb_product_family::camera2:
        cam->ops = &zeb_product2_camera_ops;
        error = product2(handle, device, cam);
        break;
    default:
        return ZEB_ERR_NO_DEVICE;
    }
    if (error)
        return error;
    common_end(device, cam);
    return 0;
}
