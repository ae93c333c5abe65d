// The camera driver's command table: argument counts, the commands it answers
// from its own record, and trigger selection.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "libzeb/base/memory.h"
#include "libzeb/camera/camera_driver.h"
#include "libzeb/camera/camera_ops.h"
#include "libzeb/core/commands.h"
#include "libzeb/core/device_table.h"
#include "libzeb/include/libzeb.h"
#include "support/fake_driver.h"
#include "support/library_session.h"

namespace {

// A product-10 camera of 100 by 80 pixels whose visible area starts at (2, 2) and is 96 by 76;
// QueriesAnsweredFromTheRecord reads its pixel size and area back.
const char one_camera[] = R"({"usb": [{"name": "zebcam0", "product_id": 10, "release": "0x0120",
    "camera": {"array": [100, 80], "visible": [2, 2, 96, 76], "pixel": [9.0, 9.0]}}]})";

// Each test gets zebcam0 opened through the public API, its camdata record, and an empty log, so
// any "IOW " line afterwards was written by the test itself.
class CameraCommands : public LibrarySession {
protected:
    void SetUp() override
    {
        LibrarySession::SetUp();
        simulate(one_camera);
        ASSERT_EQ(ZEBOpen(&h, "zebcam0", ZEB_IFACE_USB | ZEB_TYPE_CAMERA), 0);
        cam = zeb_camera_data(h);
        // Clearing here drops the open's own transfers, which exchanged() would otherwise see.
        log.clear();
    }
    // Calls the device's command entry directly, so that codes and argument counts no public call
    // would send can be tried; the last two arguments are always null.
    int command(int code, int count, void* a = nullptr, void* b = nullptr)
    {
        return zeb_devices[h]->zeb_command(h, code, count, a, b, nullptr, nullptr);
    }
    // True when anything was written to the camera since SetUp, the sign that a command got past
    // its checks.
    bool exchanged() const { return log.contains("IOW "); }

    zeb_handle h = -1;
    camdata* cam = nullptr;
};

TEST_F(CameraCommands, CodesWithoutACameraMeaningAreRefusedWhateverTheirCount)
{
    // Codes scattered through and beyond the table, including 0, -1 and 1000; each is refused for
    // every count from 0 to 4, so the refusal does not hinge on the count check.
    for (int code : {23, 24, 25, 26, 27, 28, 29, 30, 31, 33, 34, 39, 40, 41, 42, 0, 51, -1, 1000}) {
        for (int count = 0; count <= 4; ++count) {
            int32_t value = 0;
            EXPECT_EQ(command(code, count, &value, &value), ZEB_ERR_INVALID)
                << code << "/" << count;
        }
    }
    // The public calls for these codes end in the same refusal.
    EXPECT_EQ(ZEBSetDAC(h, 5), ZEB_ERR_INVALID);
    EXPECT_EQ(ZEBHomeDevice(h), ZEB_ERR_INVALID);
    EXPECT_FALSE(exchanged());
}

TEST_F(CameraCommands, WrongArgumentCountIsRefusedBeforeAnythingHappens)
{
    // Each pair is a code and the argument count it takes; the loop tries one more and, where
    // possible, one fewer, and expects a refusal each way.
    const int counts[][2] = {{1, 2},  {2, 4},  {3, 4},  {4, 1},  {5, 4},  {6, 1},  {7, 1},
                             {8, 1},  {9, 0},  {10, 1}, {11, 1}, {12, 1}, {13, 2}, {14, 0},
                             {15, 2}, {16, 1}, {17, 1}, {18, 1}, {19, 1}, {20, 1}, {21, 1},
                             {22, 1}, {32, 2}, {35, 1}, {36, 1}, {37, 3}, {38, 1}, {43, 2},
                             {44, 1}, {45, 0}, {46, 0}, {47, 2}, {48, 0}, {49, 0}, {50, 1}};
    for (const auto& [code, count] : counts) {
        // Both arguments start at -1, so a command that wrote a result before checking its count
        // would show in d[0].
        double d[2] = {-1, -1};
        EXPECT_EQ(command(code, count + 1, d, d + 1), ZEB_ERR_INVALID) << code;
        // A count of zero has no smaller count to try.
        if (count > 0) {
            EXPECT_EQ(command(code, count - 1, d, d + 1), ZEB_ERR_INVALID) << code;
        }
        EXPECT_EQ(d[0], -1) << "nothing written for code " << code;
    }
    EXPECT_FALSE(exchanged());
}

TEST_F(CameraCommands, FrameTypeKeepsItsBitsThreeToFifteenClear)
{
    // Each case is a requested type and its result; a refused type must leave the sentinel 42 in
    // the record.
    struct Case {
        int32_t type;
        int result;
    } cases[] = {{0, 0},
                 {3, 0},
                 {7, 0},
                 {8, ZEB_ERR_INVALID},
                 {0x8000, ZEB_ERR_INVALID},
                 {0x10000, 0},
                 {-1, ZEB_ERR_INVALID}};
    // 8 sets bit 3 and 0x8000 bit 15, so both are refused; 0x10000 sets only bit 16 and is taken;
    // -1 sets every bit.
    for (const auto& c : cases) {
        cam->frame_type = 42;
        EXPECT_EQ(ZEBSetFrameType(h, c.type), c.result) << c.type;
        EXPECT_EQ(cam->frame_type, c.result == 0 ? c.type : 42);
    }
    EXPECT_FALSE(exchanged());
}

TEST_F(CameraCommands, FlushCountIsZeroToSixteen)
{
    struct Case {
        int32_t count;
        int result;
    } cases[] = {{0, 0}, {16, 0}, {17, ZEB_ERR_INVALID}, {-1, ZEB_ERR_INVALID}};
    // 16 is the largest count taken and 17 the first refused; a refused count leaves the sentinel
    // 5.
    for (const auto& c : cases) {
        cam->nflushes = 5;
        EXPECT_EQ(ZEBSetNFlushes(h, c.count), c.result) << c.count;
        EXPECT_EQ(cam->nflushes, c.result == 0 ? c.count : 5);
    }
}

TEST_F(CameraCommands, QueriesAnsweredFromTheRecord)
{
    double w = 0, ht = 0;
    // Answered from the record built from the description, with no transfer.
    EXPECT_EQ(ZEBGetPixelSize(h, &w, &ht), 0);
    EXPECT_EQ(w, 9.0);
    // One argument where the pixel size takes two is refused.
    EXPECT_EQ(command(ZEB_CMD_GET_PIXEL_SIZE, 1, &w), ZEB_ERR_INVALID);
    int32_t v[4] = {};
    EXPECT_EQ(ZEBGetVisibleArea(h, &v[0], &v[1], &v[2], &v[3]), 0);
    // The visible area starts at x 2 and is 96 wide, so its right edge comes back as 98.
    EXPECT_EQ(v[2], 98);
    EXPECT_FALSE(exchanged());
}

TEST_F(CameraCommands, TriggerCodesOnlySelectHowTheNextExposureStarts)
{
    struct Case {
        int32_t code;
        int32_t high, control;
        const char* line;
    } cases[] = {
        {ZEB_SHUTTER_EXTERNAL_TRIGGER_LOW, 0, 0, "External trigger: 02"},
        {ZEB_SHUTTER_EXTERNAL_TRIGGER_HIGH, 1, 0, "External trigger: 04"},
        {ZEB_SHUTTER_EXTERNAL_CONTROL, 1, 1, "External trigger: 08"},
        {ZEB_SHUTTER_EXTERNAL_CONTROL | ZEB_SHUTTER_EXTERNAL_TRIGGER_LOW, 0, 1,
         "External trigger: 0a"},
    };
    // For each code the record notes that triggering is on, its level and whether the line
    // controls the exposure, and exactly one INFO line names the choice; nothing is sent.
    for (const auto& c : cases) {
        log.clear();
        // Reset so that each case shows ZEBControlShutter setting the flag itself.
        cam->ext_trigger = 0;
        EXPECT_EQ(ZEBControlShutter(h, c.code), 0);
        EXPECT_EQ(cam->ext_trigger, 1);
        EXPECT_EQ(cam->ext_trigger_high, c.high) << c.line;
        EXPECT_EQ(cam->ext_control, c.control) << c.line;
        EXPECT_EQ(log.messages("INFO"), std::vector<std::string>{c.line});
    }
    // Closing the shutter ends triggering but keeps the trigger level.
    log.clear();
    ZEBControlShutter(h, ZEB_SHUTTER_CLOSE);
    EXPECT_EQ(cam->ext_trigger, 0);
    EXPECT_EQ(cam->ext_control, 0);
    EXPECT_EQ(cam->ext_trigger_high, 0);
    EXPECT_TRUE(log.has("INFO", "No External trigger.\n"));
}

TEST_F(CameraCommands, CancelResetsTheRowState)
{
    // Every row-state field gets a value away from its reset value, so each reset shows.
    cam->rows_left = 50;
    cam->rows_total = 60;
    cam->rows_done = 10;
    cam->batch_rows = 8;
    cam->batch_index = 3;
    cam->flush_before = 4;
    cam->flush_after = 5;
    // Cancel puts the counters back to one row in one batch and drops both flush counts.
    ZEBCancelExposure(h);
    EXPECT_EQ(cam->rows_left, 1);
    EXPECT_EQ(cam->rows_total, 1);
    EXPECT_EQ(cam->rows_done, 0);
    EXPECT_EQ(cam->batch_rows, 1);
    EXPECT_EQ(cam->batch_index, 1);
    EXPECT_EQ(cam->flush_before, 0);
    EXPECT_EQ(cam->flush_after, 0);
}

TEST_F(CameraCommands, ResultsArePresetBeforeTheCameraIsAsked)
{
    // A camera that stops answering once it is open leaves the presets.
    simulate(R"({"usb": [{"name": "zebcam1", "product_id": 10, "release": "0x0120",
        "faults": [{"on": "bulk_in", "after": 3, "count": 0, "mute": true}]}]})");
    // A second handle, to a camera that stops answering once it is open.
    zeb_handle mute = -1;
    ASSERT_EQ(ZEBOpen(&mute, "zebcam1", ZEB_IFACE_USB | ZEB_TYPE_CAMERA), 0);
    // Filled with 'X' so the test sees every byte cleared, not just the first.
    char text[8];
    std::memset(text, 'X', sizeof text);
    // The string, mode and status are set before the camera is asked, so the failed exchange
    // leaves them empty, 0 or unknown rather than as the caller passed them.
    EXPECT_EQ(ZEBGetCameraModeString(mute, 3, text, sizeof text), ZEB_ERR_IO);
    for (char c : text)
        EXPECT_EQ(c, '\0');
    int32_t mode = 7;
    EXPECT_EQ(ZEBGetCameraMode(mute, &mode), ZEB_ERR_IO);
    EXPECT_EQ(mode, 0);
    uint32_t status = 5;
    EXPECT_EQ(ZEBGetDeviceStatus(mute, &status), ZEB_ERR_IO);
    EXPECT_EQ(status, ZEB_CAMERA_STATUS_UNKNOWN);
}

TEST_F(CameraCommands, CloseReleasesTheCameraRecord)
{
    // Live allocations before the close; the close must free at least one.
    const uint32_t before = zeb_mem_get_stats().count;
    zeb_device* device = zeb_devices[h];
    EXPECT_EQ(zeb_camera_close(h), 0);
    EXPECT_EQ(device->device_data, nullptr);
    EXPECT_EQ(device->model, nullptr);
    EXPECT_LT(zeb_mem_get_stats().count, before);
    // Handle 40 is outside the device table: refused, with a warning naming the call.
    EXPECT_EQ(zeb_camera_close(40), ZEB_ERR_INVALID);
    EXPECT_TRUE(log.has("WARN", "[zeb_camera_close] Attempt to use a device out of range (40)"));
    // Put a record back so that tear-down can close the device.
    device->device_data = zeb_mem_calloc(1, sizeof(camdata));
}

// Parallel-port cameras share the frame; their record is built by hand here.
class ParallelCameraFrame : public LibrarySession {
protected:
    // No simulated device: FakeDriver supplies a slot, and the test fills in the camera frame's
    // command and close entries and the parallel-port ops.
    void SetUp() override
    {
        LibrarySession::SetUp();
        h = FakeDriver::install();
        zeb_device* d = zeb_devices[h];
        d->interface_type = ZEB_IFACE_PARALLEL;
        d->device_type = ZEB_TYPE_CAMERA;
        auto* cam = static_cast<camdata*>(zeb_mem_calloc(1, sizeof(camdata)));
        cam->ops = &zeb_parport_camera_ops;
        d->device_data = cam;
        d->zeb_command = zeb_camera_command;
        d->zeb_close = zeb_camera_close;
    }
    zeb_handle h = -1;
};

TEST_F(ParallelCameraFrame, AnswersModesAndStatusItself)
{
    uint32_t status = 0;
    EXPECT_EQ(ZEBGetDeviceStatus(h, &status), 0);
    // With no camera to ask, the status reads all ones.
    EXPECT_EQ(status, 0xFFFFFFFFu);
    // Mode 5 is accepted but not kept: the mode read back is 0.
    EXPECT_EQ(ZEBSetCameraMode(h, 5), 0);
    int32_t mode = 9;
    EXPECT_EQ(ZEBGetCameraMode(h, &mode), 0);
    EXPECT_EQ(mode, 0);

    char text[16];
    std::memset(text, 'X', sizeof text);
    // Only mode 0 exists; asking for mode 1 fails and clears the whole buffer.
    EXPECT_EQ(ZEBGetCameraModeString(h, 1, text, sizeof text), ZEB_ERR_INVALID);
    for (char c : text)
        EXPECT_EQ(c, '\0');
    // A buffer of 5 holds four characters and the terminator.
    EXPECT_EQ(ZEBGetCameraModeString(h, 0, text, 5), 0);
    EXPECT_STREQ(text, "Defa");
    EXPECT_EQ(ZEBGetCameraModeString(h, 0, text, sizeof text), 0);
    EXPECT_STREQ(text, "Default Mode");

    EXPECT_EQ(ZEBControlBackgroundFlush(h, 1), ZEB_ERR_NOT_SUPPORTED);
    // The unary + turns each captureless lambda into a plain function pointer, so the list has one
    // element type.
    for (auto call : {+[](zeb_handle x) { return ZEBStartVideoMode(x); },
                      +[](zeb_handle x) { return ZEBEndExposure(x); },
                      +[](zeb_handle x) { return ZEBTriggerExposure(x); }})
        EXPECT_EQ(call(h), ZEB_ERR_INVALID);
}

// The family's shutter, recording what it is asked, in place of the
// parallel-port camera's own (tests/parport runs that one).
std::vector<int32_t> g_shutter_codes;
// What recording_shutter returns, set by each test.
int g_shutter_result = 0;
// Stands in for ops.shutter: records each code it is given and returns g_shutter_result.
int recording_shutter(zeb_handle, int32_t code)
{
    g_shutter_codes.push_back(code);
    return g_shutter_result;
}

TEST_F(ParallelCameraFrame, CancelClosesTheShutter)
{
    // A copy of the parallel-port ops with the shutter replaced, so the shared table is left
    // alone.
    zeb_camera_ops ops = zeb_parport_camera_ops;
    ops.shutter = recording_shutter;
    auto* cam = static_cast<camdata*>(zeb_devices[h]->device_data);
    cam->ops = &ops;
    g_shutter_codes.clear();
    // An error result shows whether the cancel passes on what the shutter returned.
    g_shutter_result = ZEB_ERR_IO;
    // An external trigger chosen before is forgotten: the shutter closes now.
    ASSERT_EQ(ZEBControlShutter(h, ZEB_SHUTTER_EXTERNAL_TRIGGER_LOW), 0);
    ASSERT_EQ(cam->ext_trigger, 1);
    cam->rows_left = 7;
    log.clear();

    EXPECT_EQ(ZEBCancelExposure(h), ZEB_ERR_IO) << "the shutter's result is the cancel's";
    EXPECT_EQ(g_shutter_codes, std::vector<int32_t>{ZEB_SHUTTER_CLOSE});
    EXPECT_TRUE(log.has("INFO", "No External trigger.\n"));
    EXPECT_EQ(cam->ext_trigger, 0);
    EXPECT_EQ(cam->rows_left, 1) << "the row state is reset";
    // ops lives on this test's stack; the record is pointed back at the shared table before ops
    // goes away, because tear-down closes the device through the record.
    cam->ops = &zeb_parport_camera_ops;
}

}  // namespace
