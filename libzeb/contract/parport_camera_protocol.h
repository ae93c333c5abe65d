// The parallel-port camera protocol: 16-bit request words (the top four bits
// the request, the low twelve its parameter), sent most significant byte
// first, each answered by a 2-byte reply word; a row request is answered by
// the row's samples and then the request word again.  The driver
// (libzeb/camera/parport_*) sends these words; the simulated camera
// (sim/parallel_camera_model) answers them.
#pragma once

#include <cstdint>

// Request words; those of the settings carry their value in the low twelve
// bits.
constexpr uint16_t ZEB_PAR_ROW_OFFSET = 0x0000;
constexpr uint16_t ZEB_PAR_ROW_WIDTH = 0x1000;
constexpr uint16_t ZEB_PAR_HFLUSHBIN = 0x2000;
constexpr uint16_t ZEB_PAR_VFLUSHBIN = 0x3000;
constexpr uint16_t ZEB_PAR_HBIN = 0x4000;
constexpr uint16_t ZEB_PAR_VBIN = 0x5000;
constexpr uint16_t ZEB_PAR_TIMEBASE = 0x6000;      // 0: the expose word moves the shutter only
constexpr uint16_t ZEB_PAR_IO_CONFIGURE = 0x7000;  // plus the direction byte
constexpr uint16_t ZEB_PAR_IO_WRITE = 0x7100;      // plus the output byte
constexpr uint16_t ZEB_PAR_IO_READ = 0x7900;       // answered with the input byte
constexpr uint16_t ZEB_PAR_ECHO = 0x8100;          // answered by itself
constexpr uint16_t ZEB_PAR_GET_MODEL_ID = 0x8101;  // the queries: 0x81 and a byte
constexpr uint16_t ZEB_PAR_GET_FWREV = 0x8102;
constexpr uint16_t ZEB_PAR_GET_SERIAL_HIGH = 0x8103;
constexpr uint16_t ZEB_PAR_GET_SERIAL_LOW = 0x8104;
constexpr uint16_t ZEB_PAR_GET_HWREV = 0x8106;
constexpr uint16_t ZEB_PAR_MODE = 0x9000;
constexpr uint16_t ZEB_PAR_EXPOSE = 0xA000;           // plus the shutter bit and the ticks
constexpr uint16_t ZEB_PAR_EXPOSURE_STATUS = 0xA800;  // answered 0xA000 and the ticks to go
constexpr uint16_t ZEB_PAR_GRAB_ROW = 0xB000;         // plus the samples of the row
constexpr uint16_t ZEB_PAR_FLUSH_ROWS = 0xC000;       // plus the rows; answered once cleared
constexpr uint16_t ZEB_PAR_SET_TEMP = 0xF000;         // plus the raw set point
constexpr uint16_t ZEB_PAR_GET_TEMP = 0xF800;         // answered 0xF000 and the raw reading

// The request part of a word, and its parameter.
constexpr uint16_t ZEB_PAR_REQUEST_MASK = 0xF000;
constexpr uint16_t ZEB_PAR_PARAMETER_MASK = 0x0FFF;

// ZEB_PAR_MODE's bits: the converter's width, and waiting for the trigger.
constexpr uint16_t ZEB_PAR_MODE_16_BIT = 0x000F;
constexpr uint16_t ZEB_PAR_MODE_8_BIT = 0x0007;
constexpr uint16_t ZEB_PAR_MODE_TRIGGER = 0x0010;

// ZEB_PAR_EXPOSE's bits: the shutter opens for the exposure; the ticks of
// the time base (11 bits).
constexpr uint16_t ZEB_PAR_EXPOSE_SHUTTER_OPEN = 0x0800;
constexpr uint16_t ZEB_PAR_MAX_TICKS = 0x07FF;

// One tick of time base 1, in milliseconds.
constexpr double ZEB_PAR_TICK_MS = 8.192;

// The temperature converter of each hardware revision: degrees = raw x
// slope + intercept.  False for a revision without one.
struct zeb_par_converter {
    double slope, intercept;
};
constexpr bool zeb_par_find_converter(int32_t hwrev, zeb_par_converter* converter)
{
    switch (hwrev) {
    case 1:
        *converter = {0.4972650422675286, -61.613};  // 1 / 2.011
        return true;
    case 2:
        *converter = {0.32444959443800697, -52.5681};
        return true;
    default:
        return false;
    }
}
