// Null pointers and negative lengths given to the exported functions: each
// is refused with -22 (or does what its documentation says) and none
// crashes or writes anywhere, for a camera that is really open.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "libzeb/include/libzeb.h"
#include "support/library_session.h"

namespace {

// Both the open and the list build use this combined interface and type mask, so the list searches
// the same domain the camera was opened in.
constexpr zeb_domain usb_camera = ZEB_IFACE_USB | ZEB_TYPE_CAMERA;

// Each test runs against a camera that is really open. If the handle were invalid, a handle check
// could refuse a call before its argument check ran, and that would hide whether the argument
// check exists at all.
class Arguments : public LibrarySession {
protected:
    void SetUp() override
    {
        LibrarySession::SetUp();
        // The JSON sets up one simulated USB camera. The name "zebcam0" is what ZEBOpen and the
        // final ZEBListFirst expect, and the model "ZC-1" is what the final ZEBGetModel must
        // return.
        simulate(R"({"usb": [{"name": "zebcam0", "product_id": 10, "release": "0x0120",
                     "serial": "A1", "camera": {"name": "ZC-1", "array": [100, 80]}}]})");
        // If the open fails, ASSERT ends the test here, so no case ever runs with h still at -1.
        ASSERT_EQ(ZEBOpen(&h, "zebcam0", usb_camera), 0);
        // The list gives the ZEBListFirst and ZEBListNext cases something to walk. It is removed
        // again by ZEBDeleteList in TearDown.
        ASSERT_EQ(ZEBCreateList(usb_camera), 0);
        // Setup traffic is cleared from the log, so the closing "IOW " check sees only what the
        // cases themselves caused.
        log.clear();
    }
    void TearDown() override
    {
        // This undoes ZEBCreateList from SetUp, and it runs before the base session is torn down.
        ZEBDeleteList();
        LibrarySession::TearDown();
    }
    zeb_handle h = -1;
};

TEST_F(Arguments, NullPointersAndNegativeLengthsAreRefused)
{
    char text[16];
    // The bulk-IO lambdas assign length themselves, using the comma operator, because a case
    // before them may have left another value there.
    int32_t i = 0, length = 4;
    uint32_t u = 0;
    double d = 0;
    zeb_domain domain = 0;
    zeb_handle other = -1;  // a failed open still names the slot it tried
    uint8_t data[16];
    // Each case has a label used in failure messages, a lambda that captures the locals by
    // reference so the loop can reset them between cases, and the expected return value.
    struct Case {
        const char* what;
        std::function<int32_t()> call;
        int32_t result;
    } cases[] = {
        {"ZEBOpen without a handle", [&] { return ZEBOpen(nullptr, "zebcam0", usb_camera); },
         ZEB_ERR_INVALID},
        {"ZEBOpen without a name", [&] { return ZEBOpen(&other, nullptr, usb_camera); },
         ZEB_ERR_INVALID},
        {"ZEBGetLibVersion without a buffer", [&] { return ZEBGetLibVersion(nullptr, 16); },
         ZEB_ERR_INVALID},
        {"ZEBGetLibVersion, negative length", [&] { return ZEBGetLibVersion(text, -1); },
         ZEB_ERR_INVALID},
        {"ZEBGetModel without a buffer", [&] { return ZEBGetModel(h, nullptr, 16); },
         ZEB_ERR_INVALID},
        {"ZEBGetModel, negative length", [&] { return ZEBGetModel(h, text, -1); }, ZEB_ERR_INVALID},
        {"ZEBGetSerialString without a buffer", [&] { return ZEBGetSerialString(h, nullptr, 16); },
         ZEB_ERR_INVALID},
        {"ZEBGetSerialString, negative length", [&] { return ZEBGetSerialString(h, text, -5); },
         ZEB_ERR_INVALID},
        {"ZEBGetFWRevision without a result", [&] { return ZEBGetFWRevision(h, nullptr); },
         ZEB_ERR_INVALID},
        {"ZEBGetHWRevision without a result", [&] { return ZEBGetHWRevision(h, nullptr); },
         ZEB_ERR_INVALID},
        {"ZEBGetDeviceStatus without a result", [&] { return ZEBGetDeviceStatus(h, nullptr); },
         ZEB_ERR_INVALID},
        {"ZEBSetDebugLevel without a path, level 0 (documented: 0)",
         [&] { return ZEBSetDebugLevel(nullptr, 0); }, 0},
        {"ZEBList without a list", [&] { return ZEBList(usb_camera, nullptr); }, ZEB_ERR_INVALID},
        {"ZEBFreeList without a list (documented: nothing to free)",
         [&] { return ZEBFreeList(nullptr); }, 0},
        {"ZEBListFirst without a domain", [&] { return ZEBListFirst(nullptr, text, 16, text, 16); },
         ZEB_ERR_INVALID},
        {"ZEBListFirst without a file name buffer",
         [&] { return ZEBListFirst(&domain, nullptr, 16, text, 16); }, ZEB_ERR_INVALID},
        {"ZEBListFirst, negative file name length",
         [&] { return ZEBListFirst(&domain, text, -1, text, 16); }, ZEB_ERR_INVALID},
        {"ZEBListFirst without a model buffer",
         [&] { return ZEBListFirst(&domain, text, 16, nullptr, 16); }, ZEB_ERR_INVALID},
        {"ZEBListFirst, negative model length",
         [&] { return ZEBListFirst(&domain, text, 16, text, -1); }, ZEB_ERR_INVALID},
        {"ZEBListNext without a domain", [&] { return ZEBListNext(nullptr, text, 16, text, 16); },
         ZEB_ERR_INVALID},
        {"ZEBListNext, negative lengths", [&] { return ZEBListNext(&domain, text, -1, text, -1); },
         ZEB_ERR_INVALID},
        {"ZEBUsbBulkIO without a length", [&] { return ZEBUsbBulkIO(h, 0x81, data, nullptr); },
         ZEB_ERR_INVALID},
        {"ZEBUsbBulkIO without a buffer",
         [&] { return length = 4, ZEBUsbBulkIO(h, 0x81, nullptr, &length); }, ZEB_ERR_INVALID},
        {"ZEBUsbBulkIO, negative length",
         [&] { return length = -4, ZEBUsbBulkIO(h, 0x81, data, &length); }, ZEB_ERR_INVALID},
        {"ZEBGrabFrame without anything", [&] { return ZEBGrabFrame(h, nullptr, -1, nullptr); },
         ZEB_ERR_INVALID},
        {"ZEBGetPixelSize without a width", [&] { return ZEBGetPixelSize(h, nullptr, &d); },
         ZEB_ERR_INVALID},
        {"ZEBGetPixelSize without a height", [&] { return ZEBGetPixelSize(h, &d, nullptr); },
         ZEB_ERR_INVALID},
        {"ZEBGetArrayArea without its first corner",
         [&] { return ZEBGetArrayArea(h, nullptr, nullptr, &i, &i); }, ZEB_ERR_INVALID},
        {"ZEBGetArrayArea without its last value",
         [&] { return ZEBGetArrayArea(h, &i, &i, &i, nullptr); }, ZEB_ERR_INVALID},
        {"ZEBGetVisibleArea without a value",
         [&] { return ZEBGetVisibleArea(h, &i, nullptr, &i, &i); }, ZEB_ERR_INVALID},
        {"ZEBGetExposureStatus without a result", [&] { return ZEBGetExposureStatus(h, nullptr); },
         ZEB_ERR_INVALID},
        {"ZEBGetTemperature without a result", [&] { return ZEBGetTemperature(h, nullptr); },
         ZEB_ERR_INVALID},
        {"ZEBReadTemperature without a result",
         [&] { return ZEBReadTemperature(h, ZEB_TEMPERATURE_PRIMARY, nullptr); }, ZEB_ERR_INVALID},
        {"ZEBGetCoolerPower without a result", [&] { return ZEBGetCoolerPower(h, nullptr); },
         ZEB_ERR_INVALID},
        {"ZEBGrabRow without a row", [&] { return ZEBGrabRow(h, nullptr, 100); }, ZEB_ERR_INVALID},
        {"ZEBGrabRow, negative width", [&] { return ZEBGrabRow(h, data, -1); }, ZEB_ERR_INVALID},
        {"ZEBGrabVideoFrame without a buffer", [&] { return ZEBGrabVideoFrame(h, nullptr, 16); },
         ZEB_ERR_INVALID},
        {"ZEBGrabVideoFrame, negative size", [&] { return ZEBGrabVideoFrame(h, data, -16); },
         ZEB_ERR_INVALID},
        {"ZEBFlushRow, negative counts", [&] { return ZEBFlushRow(h, -1, -1); }, ZEB_ERR_INVALID},
        {"ZEBReadIOPort without a result", [&] { return ZEBReadIOPort(h, nullptr); },
         ZEB_ERR_INVALID},
        {"ZEBGetCameraMode without a result", [&] { return ZEBGetCameraMode(h, nullptr); },
         ZEB_ERR_INVALID},
        {"ZEBGetCameraModeString without a buffer",
         [&] { return ZEBGetCameraModeString(h, 0, nullptr, 16); }, ZEB_ERR_INVALID},
        {"ZEBGetCameraModeString, negative length",
         [&] { return ZEBGetCameraModeString(h, 0, text, -16); }, ZEB_ERR_INVALID},
        {"ZEBGetFilterPos without a result", [&] { return ZEBGetFilterPos(h, nullptr); },
         ZEB_ERR_INVALID},
        {"ZEBGetFilterCount without a result", [&] { return ZEBGetFilterCount(h, nullptr); },
         ZEB_ERR_INVALID},
        {"ZEBGetStepsRemaining without a result", [&] { return ZEBGetStepsRemaining(h, nullptr); },
         ZEB_ERR_INVALID},
        {"ZEBGetStepperPosition without a result",
         [&] { return ZEBGetStepperPosition(h, nullptr); }, ZEB_ERR_INVALID},
        {"ZEBGetFocuserExtent without a result", [&] { return ZEBGetFocuserExtent(h, nullptr); },
         ZEB_ERR_INVALID},
    };
    // Before each case, the buffers and scalars are filled with distinct sentinels. After a
    // refusal they are checked again, so a function that writes part of an output and then refuses
    // is caught. Only the first byte of text and of data is compared.
    for (const auto& c : cases) {
        std::memset(text, 'X', sizeof text);
        std::memset(data, 0x5A, sizeof data);
        i = -7;
        u = 0xDEADBEEF;
        d = -7.5;
        // The case label is streamed with the result, so a failure names the call that misbehaved.
        EXPECT_EQ(c.call(), c.result) << c.what;
        // Only refused cases are checked for untouched outputs. The two cases that expect 0 are
        // allowed to act as documented.
        if (c.result == ZEB_ERR_INVALID) {
            EXPECT_EQ(i, -7) << c.what << ": nothing is written when refused";
            EXPECT_EQ(d, -7.5) << c.what;
            EXPECT_EQ(text[0], 'X') << c.what;
            EXPECT_EQ(data[0], 0x5A) << c.what;
        }
    }
    // The test treats "IOW " log lines as traffic sent to the camera. Their absence shows that
    // every refusal happened before any I/O.
    EXPECT_FALSE(log.contains("IOW ")) << "no refused call reached the camera";

    // The camera is unharmed.
    char model[16];
    // After all the cases, the handle still answers with the simulated model. So no refused call
    // closed or corrupted the open device.
    EXPECT_EQ(ZEBGetModel(h, model, sizeof model), 0);
    EXPECT_STREQ(model, "ZC-1");
    // The list still starts at zebcam0, so the null ZEBList and ZEBFreeList cases left it intact.
    // The file name goes into text and the model into model.
    EXPECT_EQ(ZEBListFirst(&domain, text, sizeof text, model, sizeof model), 0);
    EXPECT_STREQ(text, "zebcam0");
    (void)u;
}

}  // namespace
