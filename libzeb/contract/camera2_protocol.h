// The product-2 camera protocol: requests on the command endpoints of the
// product table (a 16-bit word, most significant byte first, and its
// big-endian data), each answered on the command IN endpoint; image rows
// come back the same way, in batches.  The driver (libzeb/camera/product2_*,
// usb_identify) sends these; the simulated camera (sim/camera2_model)
// answers them.
#pragma once

#include <cstdint>

// Request words.
enum : uint16_t {
    ZEB_P2_GET_NAME = 0x0001,      // 32 bytes of text
    ZEB_P2_GET_MODEL_ID = 0x0004,  // the sensor table's key
    ZEB_P2_GET_SERIAL = 0x0005,
    ZEB_P2_GET_HWREV = 0x0006,
    ZEB_P2_SET_GEOMETRY = 0x0007,        // the host tells the sensor (offsets below); no reply
    ZEB_P2_GET_CALIBRATION = 0x0008,     // a 64-byte block (offsets below)
    ZEB_P2_GET_ARRAY = 0x0100,           // width, height
    ZEB_P2_GET_VISIBLE_CORNER = 0x0102,  // left, top
    ZEB_P2_GET_VISIBLE_SIZE = 0x0103,    // width, height
    ZEB_P2_TEMPERATURE = 0x0104,         // with a set point (4 bytes) sets, without (2) reads
    ZEB_P2_SET_CORNER = 0x0105,          // left, top
    ZEB_P2_SET_BINS = 0x0106,            // horizontal, vertical
    ZEB_P2_SET_FLUSH_BINS = 0x0107,      // horizontal, vertical
    ZEB_P2_SET_EXPOSURE_TIME = 0x0108,   // milliseconds, BE32 at byte 4
    ZEB_P2_START_EXPOSURE = 0x0109,      // the flags below
    ZEB_P2_CANCEL_EXPOSURE = 0x010A,
    ZEB_P2_EXPOSURE_STATUS = 0x010B,   // milliseconds to go (BE32)
    ZEB_P2_FLUSH_ROWS = 0x010C,        // rows
    ZEB_P2_READ_ROWS = 0x010D,         // row width, rows: answered by the rows
    ZEB_P2_SHUTTER = 0x010F,           // one byte
    ZEB_P2_WRITE_IOPORT = 0x0110,      // one byte
    ZEB_P2_READ_IOPORT = 0x0111,       // answered by one byte
    ZEB_P2_CONFIGURE_IOPORT = 0x0112,  // one byte
    ZEB_P2_BACKGROUND_FLUSH = 0x0114,
};

// ZEB_P2_START_EXPOSURE's flags.
constexpr uint16_t ZEB_P2_FLAG_DARK = 0x0001;
constexpr uint16_t ZEB_P2_FLAG_TRIGGER = 0x0004;
constexpr uint16_t ZEB_P2_FLAG_TRIGGER_HIGH = 0x0008;

// ZEB_P2_SET_GEOMETRY's fields (BE16 each): the array's width and height,
// the visible area's width, height, left and top.
constexpr int ZEB_P2_GEOMETRY_ARRAY_WIDTH = 2;
constexpr int ZEB_P2_GEOMETRY_ARRAY_HEIGHT = 4;
constexpr int ZEB_P2_GEOMETRY_VISIBLE_WIDTH = 6;
constexpr int ZEB_P2_GEOMETRY_VISIBLE_HEIGHT = 8;
constexpr int ZEB_P2_GEOMETRY_VISIBLE_LEFT = 10;
constexpr int ZEB_P2_GEOMETRY_VISIBLE_TOP = 12;

// The calibration block's 4-byte floats: degrees = AD x slope + intercept,
// and the pixel's width and height in microns.
constexpr int ZEB_P2_CALIBRATION_SLOPE = 23;
constexpr int ZEB_P2_CALIBRATION_INTERCEPT = 27;
constexpr int ZEB_P2_CALIBRATION_PIXEL_WIDTH = 31;
constexpr int ZEB_P2_CALIBRATION_PIXEL_HEIGHT = 35;

// Firmware from this revision on knows its sensor and reports its
// calibration; before it the host tells the geometry (ZEB_P2_SET_GEOMETRY)
// and the calibration is the fixed pair of the firmware's high byte.
constexpr int32_t ZEB_P2_CALIBRATION_FWREV = 0x0201;
constexpr void zeb_p2_fixed_calibration(int32_t fwrev, double* slope, double* intercept)
{
    switch ((fwrev >> 8) & 0xFF) {
    case 0x01:
        *slope = 0.32444959443800697;
        *intercept = -52.5681;
        break;
    case 0x02:
        *slope = 0.4972650422675286;
        *intercept = -61.613;
        break;
    default:
        *slope = 1e-12;
        *intercept = 0.0;
        break;
    }
}

// Hardware of revision 0x01xx sends each sample less half the range: what
// the host adds back.
constexpr uint16_t zeb_p2_sample_offset(int32_t hwrev)
{
    return ((hwrev >> 8) & 0xFF) == 0x01 ? 0x8000 : 0;
}
