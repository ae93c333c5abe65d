/*
 * Turns script bytes into calls of the public API on an open device and checks what each call
 * gives back. identity_call covers what any device answers; camera_call and stepper_call choose
 * among their own calls and send their last choice to identity_call, so cameras, wheels and
 * focusers also make the identity calls. Every buffer is exactly the length the call is told
 * (buffer_of). text_call, the ZEBGetDeviceInfo case and the ZEBUsbBulkIO case check that what came
 * back stays inside that length. Every result goes through checked, which stops the run through
 * fail when a nonzero result other than -1 has no error text in the library.
 */
#include "fuzz/support/calls.h"

#include <cstring>
#include <memory>

#include <libzeb_ext.h>

#include "fuzz/support/conversation.h"

namespace fuzz {

namespace {

// Rows and frames the harness asks for are at most this wide or large: the
// caller's buffer has to be that large.
constexpr int32_t widest_row = 65535;
// 1 << 18 is 262144 bytes, so one chosen frame size allocates at most 256 KiB however large the
// script's number is.
constexpr int32_t largest_frame = 1 << 18;

// A buffer of exactly `size` items (one at least) as a caller would have
// it: not cleared.
template <typename T>
std::unique_ptr<T[]> buffer_of(int64_t size)
{
    // A size of 0 or below still allocates one item, so the pointer handed over is never null even
    // when the call is told 0 or a negative length; make_unique_for_overwrite leaves the contents
    // indeterminate.
    return std::make_unique_for_overwrite<T[]>(size_t(size > 0 ? size : 1));
}

// A temperature: mostly whole degrees from -128 to 127 with a fraction;
// sometimes any double at all (infinities, not-a-number).
double choose_degrees(Script& s)
{
    // Bytes 0x00 to 0xEF, 240 of the 256, give a whole degree plus how / 240, a fraction in [0,
    // 1): how 120 with a degree byte 0xFE gives -2 + 0.5 = -1.5.
    const uint8_t how = s.choose();
    if (how < 0xF0)
        return double(int8_t(s.choose())) + how / 240.0;
    // The high half is taken in its own statement before the low half, so the order holds on any
    // compiler; memcpy then reads the 64 bits as a double, so any bit pattern can be sent.
    uint64_t bits = uint64_t(s.choose32()) << 32;
    bits |= s.choose32();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// A buffer length for a text: 0 to 299.
int32_t choose_length(Script& s) { return int32_t(s.choose16() % 300); }

// A text call into a buffer of exactly `length` bytes.
template <typename Call>
void text_call(const char* name, int32_t length, Call call)
{
    const auto buffer = buffer_of<char>(length);
    // A length of 0 passes a null buffer with it, while the one-byte allocation goes unused.
    const int32_t result = checked(name, call(length > 0 ? buffer.get() : nullptr, length));
    // On success, a text that fills all length bytes without a zero fails the run: with length 5,
    // ABCDE fails, while ABCD followed by a zero passes.
    if (result == 0 && length > 0 && strnlen(buffer.get(), size_t(length)) == size_t(length))
        fail("%s succeeded with a text that has no terminator in its %d bytes", name, length);
}

// Reads the given number of rows into one buffer of one chosen width, and stops at the first
// result other than 0, -1 included.
void grab_rows(Script& s, zeb_handle h, int rows)
{
    int32_t width = s.choose_int();
    // Only the upper end is capped, at 65535; a width of 0 or below reaches ZEBGrabRow as it is,
    // with a one-item buffer.
    width = width > widest_row ? widest_row : width;
    // A buffer of `width` pixels (at least one byte for a width below 1).
    const auto row = buffer_of<uint16_t>(width);
    for (int i = 0; i < rows; ++i)
        if (checked("ZEBGrabRow", ZEBGrabRow(h, row.get(), width)) != 0)
            return;
}

// `v` kept below `bound` (when there is one), its sign kept.
int32_t below(int32_t v, int32_t bound) { return bound > 0 ? v % bound : v; }

}  // namespace

// held_ records whether ZEBLockDevice returned 0, so the destructor unlocks only a lock that was
// taken; a refused lock still has its error checked.
HeldLock::HeldLock(zeb_handle handle)
    : handle_(handle), held_(checked("ZEBLockDevice", ZEBLockDevice(handle)) == 0)
{
}

HeldLock::~HeldLock()
{
    if (held_)
        checked("ZEBUnlockDevice", ZEBUnlockDevice(handle_));
}

// Returns result unchanged in every case; only a nonzero result other than -1 is looked up.
int32_t checked(const char* call, int32_t result)
{
    if (result == 0)
        return 0;
    // The product-2 camera's exposure answers -1 when it started without
    // rows to read.
    if (result == -1)
        return result;
    // A failure of ZEBGetErrorText itself, and the library's text for numbers it does not know,
    // both count as an undocumented result.
    char text[ZEB_EXT_ERROR_TEXT_SIZE];
    if (ZEBGetErrorText(result, text, sizeof text) != 0 || std::strcmp(text, "unknown error") == 0)
        fail("%s returned %d, which is no error the library documents", call, result);
    return result;
}

void identity_call(Script& s, zeb_handle h)
{
    // Thirteen choices from one byte: byte % 13 from 0 to 11 picks a device call, and 12 picks
    // ZEBGetLibVersion, which takes no handle.
    switch (s.choose_below(13)) {
    case 0:
        text_call("ZEBGetModel", choose_length(s),
                  [h](char* b, int32_t n) { return ZEBGetModel(h, b, n); });
        break;
    case 1:
        text_call("ZEBGetSerialString", choose_length(s),
                  [h](char* b, int32_t n) { return ZEBGetSerialString(h, b, n); });
        break;
    case 2:
        text_call("ZEBGetSensorName", choose_length(s),
                  [h](char* b, int32_t n) { return ZEBGetSensorName(h, b, n); });
        break;
    case 3: {
        int32_t v = 0;
        // Both revisions are written into the same variable; only the two results are checked, not
        // the values.
        checked("ZEBGetFWRevision", ZEBGetFWRevision(h, &v));
        checked("ZEBGetHWRevision", ZEBGetHWRevision(h, &v));
        break;
    }
    case 4: {
        // The record as a caller compiled against this version or an older
        // or newer one sees it: exactly `size` bytes.
        const uint32_t size = s.choose16() % (sizeof(zeb_device_info) + 16);
        const auto record = buffer_of<uint8_t>(size);
        // The first 4 bytes carry the record's own size; a record under 4 bytes has no room for it
        // and the call is given a null pointer.
        if (size >= 4)
            std::memcpy(record.get(), &size, 4);
        const int32_t result =
            checked("ZEBGetDeviceInfo",
                    ZEBGetDeviceInfo(h, size >= 4 ? reinterpret_cast<zeb_device_info*>(record.get())
                                                  : nullptr));
        // The path is checked on success or ZEB_ERR_TOO_LONG, and only when the record reaches
        // past the whole path field; it must hold a zero within its ZEB_EXT_PATH_SIZE bytes.
        if ((result == 0 || result == ZEB_ERR_TOO_LONG) &&
            size >= offsetof(zeb_device_info, path) + ZEB_EXT_PATH_SIZE &&
            strnlen(reinterpret_cast<const char*>(record.get()) + offsetof(zeb_device_info, path),
                    ZEB_EXT_PATH_SIZE) == ZEB_EXT_PATH_SIZE)
            fail("ZEBGetDeviceInfo left the path without its terminator");
        break;
    }
    case 5: {
        uint32_t capabilities = 0;
        checked("ZEBGetCapabilities", ZEBGetCapabilities(h, &capabilities));
        break;
    }
    case 6: {
        double w = 0, hgt = 0;
        checked("ZEBGetPixelSize", ZEBGetPixelSize(h, &w, &hgt));
        break;
    }
    case 7: {
        int32_t a[4] = {};
        checked("ZEBGetArrayArea", ZEBGetArrayArea(h, &a[0], &a[1], &a[2], &a[3]));
        break;
    }
    case 8: {
        int32_t a[4] = {};
        checked("ZEBGetVisibleArea", ZEBGetVisibleArea(h, &a[0], &a[1], &a[2], &a[3]));
        break;
    }
    case 9: {
        uint32_t status = 0;
        checked("ZEBGetDeviceStatus", ZEBGetDeviceStatus(h, &status));
        break;
    }
    case 10:
        // Held across nothing: taken and given back, as a program that
        // brackets its calls does.
        if (checked("ZEBLockDevice", ZEBLockDevice(h)) == 0)
            checked("ZEBUnlockDevice", ZEBUnlockDevice(h));
        break;
    case 11: {
        // A raw transfer on any endpoint, of up to 64 KiB.
        const int32_t endpoint = s.choose();
        int32_t length = s.choose16();
        const auto buffer = buffer_of<uint8_t>(length);
        const int32_t asked = length;
        // The call writes the count it moved back through length, and asked keeps the request:
        // asked 100 with 120 returned fails the run, and so does any negative count.
        if (checked("ZEBUsbBulkIO", ZEBUsbBulkIO(h, endpoint, buffer.get(), &length)) == 0 &&
            (length < 0 || length > asked))
            fail("ZEBUsbBulkIO moved %d bytes of %d", length, asked);
        break;
    }
    default:
        text_call("ZEBGetLibVersion", choose_length(s),
                  [](char* b, int32_t n) { return ZEBGetLibVersion(b, n); });
        break;
    }
}

void camera_call(Script& s, zeb_handle h, const Limits& limits)
{
    // Thirty-six choices: 0 to 34 are camera calls and 35 falls to identity_call; cases 7 and 8
    // both expose, so an exposure is drawn twice as often as any other single call.
    switch (s.choose_below(36)) {
    case 0:
        // With the default Limits, exposure_ms is 0 and below passes the choice unchanged; with a
        // bound of 1000, a choice of 2500 becomes 500.
        checked("ZEBSetExposureTime",
                ZEBSetExposureTime(h, below(s.choose_int(), limits.exposure_ms)));
        break;
    case 1: {
        // The four corners are chosen in separate statements rather than as call arguments, so
        // they are read from the input in the same order under every compiler.
        const int32_t ul_x = s.choose_int(), ul_y = s.choose_int();
        const int32_t lr_x = s.choose_int(), lr_y = s.choose_int();
        checked("ZEBSetImageArea", ZEBSetImageArea(h, ul_x, ul_y, lr_x, lr_y));
        break;
    }
    case 2:
        checked("ZEBSetHBin", ZEBSetHBin(h, s.choose_int()));
        break;
    case 3:
        checked("ZEBSetVBin", ZEBSetVBin(h, s.choose_int()));
        break;
    case 4:
        checked("ZEBSetFrameType", ZEBSetFrameType(h, s.choose_int()));
        break;
    case 5:
        checked("ZEBSetNFlushes", ZEBSetNFlushes(h, below(s.choose_int(), limits.repeat)));
        break;
    case 6:
        checked("ZEBSetBitDepth", ZEBSetBitDepth(h, s.choose_int()));
        break;
    case 7:
    case 8:
        checked("ZEBExposeFrame", ZEBExposeFrame(h));
        break;
    case 9:
        checked("ZEBCancelExposure", ZEBCancelExposure(h));
        break;
    case 10:
        checked("ZEBEndExposure", ZEBEndExposure(h));
        break;
    case 11:
        checked("ZEBTriggerExposure", ZEBTriggerExposure(h));
        break;
    case 12: {
        int32_t remaining = 0;
        checked("ZEBGetExposureStatus", ZEBGetExposureStatus(h, &remaining));
        break;
    }
    case 13:
        grab_rows(s, h, 1);
        break;
    case 14:
        // byte % 64 + 1 gives 1 to 64 rows, all of one chosen width.
        grab_rows(s, h, 1 + s.choose() % 64);
        break;
    case 15: {
        const int32_t rows = s.choose_int(), repeat = below(s.choose_int(), limits.repeat);
        checked("ZEBFlushRow", ZEBFlushRow(h, rows, repeat));
        break;
    }
    case 16: {
        int32_t size = s.choose_int();
        // Only the upper end is capped; a size of 0 or below reaches the call as it is, with a
        // one-byte buffer.
        size = size > largest_frame ? largest_frame : size;
        const auto frame = buffer_of<uint8_t>(size);
        int32_t size_out = 0;
        checked("ZEBGrabFrame", ZEBGrabFrame(h, frame.get(), size, &size_out));
        break;
    }
    case 17:
        checked("ZEBSetTemperature", ZEBSetTemperature(h, choose_degrees(s)));
        break;
    case 18: {
        double t = 0;
        checked("ZEBGetTemperature", ZEBGetTemperature(h, &t));
        break;
    }
    case 19: {
        double t = 0;
        checked("ZEBReadTemperature", ZEBReadTemperature(h, s.choose_int(), &t));
        break;
    }
    case 20: {
        double power = 0;
        checked("ZEBGetCoolerPower", ZEBGetCoolerPower(h, &power));
        break;
    }
    case 21:
        checked("ZEBSetFanSpeed", ZEBSetFanSpeed(h, s.choose_int()));
        break;
    case 22:
        checked("ZEBControlShutter", ZEBControlShutter(h, s.choose_int()));
        break;
    case 23:
        checked("ZEBControlBackgroundFlush", ZEBControlBackgroundFlush(h, s.choose_int()));
        break;
    case 24: {
        int32_t value = 0;
        checked("ZEBReadIOPort", ZEBReadIOPort(h, &value));
        break;
    }
    case 25:
        checked("ZEBWriteIOPort", ZEBWriteIOPort(h, s.choose_int()));
        break;
    case 26:
        checked("ZEBConfigureIOPort", ZEBConfigureIOPort(h, s.choose_int()));
        break;
    case 27:
        // The chosen int is cast to unsigned, so a four-byte choice with its top bit set reaches
        // ZEBSetDAC as a large value.
        checked("ZEBSetDAC", ZEBSetDAC(h, uint32_t(s.choose_int())));
        break;
    case 28:
        checked("ZEBSetCameraMode", ZEBSetCameraMode(h, s.choose_int()));
        break;
    case 29: {
        int32_t mode = 0;
        checked("ZEBGetCameraMode", ZEBGetCameraMode(h, &mode));
        break;
    }
    case 30: {
        const int32_t mode = s.choose_int();
        text_call("ZEBGetCameraModeString", choose_length(s),
                  [h, mode](char* b, int32_t n) { return ZEBGetCameraModeString(h, mode, b, n); });
        break;
    }
    case 31: {
        const int32_t rate = s.choose_int(), flags = s.choose_int();
        checked("ZEBSetTDI", ZEBSetTDI(h, rate, flags));
        break;
    }
    case 32:
        checked("ZEBStartVideoMode", ZEBStartVideoMode(h));
        break;
    case 33:
        checked("ZEBStopVideoMode", ZEBStopVideoMode(h));
        break;
    case 34: {
        int32_t size = s.choose_int();
        size = size > largest_frame ? largest_frame : size;
        const auto frame = buffer_of<uint8_t>(size);
        checked("ZEBGrabVideoFrame", ZEBGrabVideoFrame(h, frame.get(), size));
        break;
    }
    default:
        identity_call(s, h);
        break;
    }
}

void stepper_call(Script& s, zeb_handle h, const Limits& limits)
{
    // Thirteen choices: 0 and 1 both set the filter position, so it is drawn twice as often; 12
    // falls to identity_call.
    switch (s.choose_below(13)) {
    case 0:
    case 1:
        checked("ZEBSetFilterPos", ZEBSetFilterPos(h, s.choose_int()));
        break;
    case 2: {
        int32_t slot = 0, count = 0;
        // Position and count are read together in one choice; only their results are checked.
        checked("ZEBGetFilterPos", ZEBGetFilterPos(h, &slot));
        checked("ZEBGetFilterCount", ZEBGetFilterCount(h, &count));
        break;
    }
    case 3: {
        int32_t steps = 0;
        checked("ZEBGetStepsRemaining", ZEBGetStepsRemaining(h, &steps));
        break;
    }
    case 4:
        // limits.steps is 0 by default, so the chosen count passes unchanged and keeps its sign,
        // which means negative step counts are sent as well.
        checked("ZEBStepMotor", ZEBStepMotor(h, below(s.choose_int(), limits.steps)));
        break;
    case 5:
        checked("ZEBStepMotorAsync", ZEBStepMotorAsync(h, below(s.choose_int(), limits.steps)));
        break;
    case 6: {
        int32_t position = 0;
        checked("ZEBGetStepperPosition", ZEBGetStepperPosition(h, &position));
        break;
    }
    case 7: {
        int32_t extent = 0;
        checked("ZEBGetFocuserExtent", ZEBGetFocuserExtent(h, &extent));
        break;
    }
    case 8:
        checked("ZEBHomeFocuser", ZEBHomeFocuser(h));
        break;
    case 9:
        checked("ZEBHomeDevice", ZEBHomeDevice(h));
        break;
    case 10: {
        double t = 0;
        checked("ZEBReadTemperature", ZEBReadTemperature(h, s.choose_int(), &t));
        break;
    }
    case 11: {
        uint32_t status = 0;
        checked("ZEBGetDeviceStatus", ZEBGetDeviceStatus(h, &status));
        break;
    }
    default:
        identity_call(s, h);
        break;
    }
}

}  // namespace fuzz
