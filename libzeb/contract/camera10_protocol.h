// The product-10 camera protocol: requests on the command endpoints of the
// product table (a 16-bit word, most significant byte first, and its data),
// each answered on the command IN endpoint; the image streamed on
// ZEB_CAMERA10_IMAGE_ENDPOINT (products.h) in the readout order of the
// geometry the camera reports with each exposure.  The driver
// (libzeb/camera/product10_*) sends these; the simulated camera
// (sim/camera10_model) answers them.
#pragma once

#include <cstdint>

// Request words.
enum : uint16_t {
    ZEB_P10_GET_IDENTITY = 0x0001,     // hwrev, serial number, information length (BE16 each)
    ZEB_P10_GET_NAMES = 0x0002,        // the sensor's and the model's names, 32 bytes each
    ZEB_P10_GET_INFORMATION = 0x0003,  // the information block (offsets below)
    ZEB_P10_EXPOSE = 0x0005,           // the exposure request (offsets below)
    ZEB_P10_EXPOSURE_STATUS = 0x0006,  // milliseconds to go (BE32)
    ZEB_P10_CANCEL_EXPOSURE = 0x0007,
    ZEB_P10_READ_TEMPERATURES = 0x0008,  // sensor, heat sink (8 fraction bits), cooler power
    ZEB_P10_SET_TEMPERATURE = 0x0009,    // BE16 with 8 fraction bits
    ZEB_P10_SHUTTER = 0x000A,            // one byte: the shutter code
    ZEB_P10_BACKGROUND_FLUSH = 0x000B,
    ZEB_P10_DEVICE_STATUS = 0x000C,  // the status word (BE32)
    ZEB_P10_GET_MODE = 0x000D,
    ZEB_P10_GET_MODE_NAME = 0x000E,  // 32 bytes of text
    ZEB_P10_SET_MODE = 0x000F,       // answered with the mode taken
    ZEB_P10_CONFIGURE_IOPORT = 0x0010,
    ZEB_P10_WRITE_IOPORT = 0x0011,
    ZEB_P10_READ_IOPORT = 0x0012,
    ZEB_P10_SET_TDI = 0x0013,           // the rate (BE32)
    ZEB_P10_EXPOSURE_CONTROL = 0x0015,  // ZEB_P10_END_EXPOSURE or ZEB_P10_TRIGGER_EXPOSURE
    ZEB_P10_SET_FAN_SPEED = 0x0016,
};

// What ZEB_P10_EXPOSURE_CONTROL asks for (BE16 after the word).
constexpr uint16_t ZEB_P10_END_EXPOSURE = 0x0001;
constexpr uint16_t ZEB_P10_TRIGGER_EXPOSURE = 0x0002;

// The information block (little-endian): the array's width and height,
// the visible area's width, height, left and top, the pixel's width and
// height (4-byte floats) and the capability word.
constexpr int ZEB_P10_INFO_ARRAY_WIDTH = 0;
constexpr int ZEB_P10_INFO_ARRAY_HEIGHT = 2;
constexpr int ZEB_P10_INFO_VISIBLE_WIDTH = 4;
constexpr int ZEB_P10_INFO_VISIBLE_HEIGHT = 6;
constexpr int ZEB_P10_INFO_VISIBLE_LEFT = 8;
constexpr int ZEB_P10_INFO_VISIBLE_TOP = 10;
constexpr int ZEB_P10_INFO_PIXEL_WIDTH = 12;
constexpr int ZEB_P10_INFO_PIXEL_HEIGHT = 16;
constexpr int ZEB_P10_INFO_CAPABILITIES = 21;
// The capability word's video bit.
constexpr uint32_t ZEB_P10_CAPABILITY_VIDEO = 0x00010000;

// The exposure request: 32 bytes, or 64 for firmware that reports the
// geometry (from ZEB_P10_GEOMETRY_FWREV on), which then comes back in the
// 64-byte reply.  Big-endian fields after the word.
constexpr int32_t ZEB_P10_GEOMETRY_FWREV = 0x0200;
constexpr int ZEB_P10_EXPOSE_COLUMNS = 2;  // BE16
constexpr int ZEB_P10_EXPOSE_LEFT = 4;     // BE16
constexpr int ZEB_P10_EXPOSE_ROWS = 6;     // BE16
constexpr int ZEB_P10_EXPOSE_TOP = 8;      // BE16
constexpr int ZEB_P10_EXPOSE_HBIN = 10;    // one byte
constexpr int ZEB_P10_EXPOSE_VBIN = 11;    // one byte
constexpr int ZEB_P10_EXPOSE_TIME = 12;    // milliseconds, BE32
constexpr int ZEB_P10_EXPOSE_FLAGS = 16;   // one byte, the bits below

// The exposure flags.
constexpr uint8_t ZEB_P10_FLAG_DARK = 0x01;
constexpr uint8_t ZEB_P10_FLAG_TRIGGER_LOW = 0x02;
constexpr uint8_t ZEB_P10_FLAG_TRIGGER_HIGH = 0x04;
constexpr uint8_t ZEB_P10_FLAG_FLOOD = 0x08;
constexpr uint8_t ZEB_P10_FLAG_VIDEO = 0x10;
constexpr uint8_t ZEB_P10_FLAG_EXTERNAL_CONTROL = 0x20;

// The readout geometry the camera reports with an exposure.  Each field is
// 16 bits wide on the wire; values outside 0..65535 count as the nearest.
struct zeb_frame_geometry {
    int32_t grab_height;  // rows of the top section
    int32_t top_flush;
    int32_t bottom_height;  // rows of the bottom section
    int32_t bottom_flush;
    int32_t left_width;  // samples of the left output in one line
    int32_t left_offset;
    int32_t right_width;  // samples of the right output in one line
    int32_t right_offset;
};

// Where each field lies in the exposure's reply (LE16 each).
struct zeb_p10_geometry_field {
    int32_t zeb_frame_geometry::*field;
    int at;
};
inline constexpr zeb_p10_geometry_field zeb_p10_geometry_reply[] = {
    {&zeb_frame_geometry::grab_height, 0},   {&zeb_frame_geometry::top_flush, 2},
    {&zeb_frame_geometry::bottom_flush, 4},  {&zeb_frame_geometry::left_width, 11},
    {&zeb_frame_geometry::left_offset, 13},  {&zeb_frame_geometry::right_width, 15},
    {&zeb_frame_geometry::right_offset, 17}, {&zeb_frame_geometry::bottom_height, 44},
};

// The stream ends with a transfer of this many bytes.
constexpr int32_t ZEB_P10_END_OF_FRAME_BYTES = 3;
