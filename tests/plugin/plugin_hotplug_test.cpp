// A camera unplugged under the plug-in and plugged in again: while it
// exposes, while the worker programs it and in the middle of a transfer.
// The host learns of it from the camera's state, is never left waiting,
// and has the camera back by opening it again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "camera_plugin.h"
#include "sim/sim.h"
#include "sim/sky/sky.h"

namespace {

// The test pattern of a window of the camera whose visible area starts at
// (4, 2), unbinned.
std::vector<uint16_t> pattern(int x, int y, int width, int height)
{
    std::vector<uint16_t> image;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            image.push_back(sim::test_pattern_value(4 + x + c, 2 + y + r, 1, 1));
    return image;
}

std::vector<uint16_t> image_of(CCCDPlug* p, int width, int height)
{
    const uint16_t* image = p->GetImageBuffer();
    return std::vector<uint16_t>(image, image + size_t(width) * size_t(height));
}

class HotPlug : public CameraPlugIn {
protected:
    // Plugged in again, the camera is the host's once more when opened
    // again.
    void ExpectBack()
    {
        ASSERT_TRUE(sim::set_plugged("zebcam0", true));
        p->CloseCamera();
        int choice = 0;
        ASSERT_EQ(p->OpenCamera(0, &choice), PLUGIN_OK);
        int w = 0, h = 0, x = 0, y = 0;
        int16_t o[5];
        p->GetCameraStats(&w, &h, &x, &y, &o[0], &o[1], &o[2], &o[3], &o[4]);
        ASSERT_EQ(p->StartExposure(1, 0, 0, 64, 48, 1, 1, 1, 0, 0), PLUGIN_OK);
        ASSERT_EQ(WaitForIdle(20000), CAMERA_STATE_IDLE);
        int result = -1;
        Transfer(&result);
        EXPECT_EQ(result, PLUGIN_OK);
        EXPECT_EQ(image_of(p, 64, 48), pattern(0, 0, 64, 48));
    }
};

TEST_F(HotPlug, UnpluggedWhileExposingTheStateIsAnError)
{
    Open(camera_json(0.01, 4, 2, 240, 160));
    ASSERT_EQ(p->StartExposure(100000, 0, 0, 64, 48, 1, 1, 1, 0, 0), PLUGIN_OK);  // 1000 s
    ASSERT_TRUE(WaitForWorker());
    ClearTrace();
    ASSERT_TRUE(sim::set_plugged("zebcam0", false));
    int state = -1;
    int16_t light = 0;
    p->GetCameraState(&state, &light);
    EXPECT_EQ(state, CAMERA_STATE_ERROR);
    const std::vector<std::string> t = Trace();
    EXPECT_NE(std::find(t.begin(), t.end(), "ZEBGetDeviceStatus() error"), t.end());
    p->AbortExposure();
    ExpectBack();
}

// Unplugged at once, while the worker programs the exposure or just after:
// either the worker's call fails or the state's does; both end as an error
// state, never as a state that waits.
TEST_F(HotPlug, UnpluggedWhileTheWorkerProgramsTheCamera)
{
    Open(camera_json(0.01, 4, 2, 240, 160));
    ASSERT_EQ(p->StartExposure(100, 0, 0, 64, 48, 1, 1, 1, 0, 0), PLUGIN_OK);
    ASSERT_TRUE(sim::set_plugged("zebcam0", false));
    EXPECT_EQ(WaitForIdle(20000), CAMERA_STATE_ERROR);
    ExpectBack();
}

// A 500 x 400 frame streams in several reads of the camera's image
// endpoint; the first call's 20 rows bring the first.  The transfer
// that goes on after the unplug ends at once with a device error at the
// first row that did not arrive (the library reports it), the rows from
// there on left as zeros, never what the buffer held (the frame before);
// the state then is an error.
TEST_F(HotPlug, UnpluggedInTheMiddleOfATransfer)
{
    Open(camera_json(0.01, 4, 2, 500, 400));
    // A whole frame first, which the plug-in keeps in its buffer.
    ASSERT_EQ(p->StartExposure(1, 0, 0, 500, 400, 1, 1, 1, 0, 0), PLUGIN_OK);
    ASSERT_EQ(WaitForIdle(20000), CAMERA_STATE_IDLE);
    int first = -1;
    Transfer(&first);
    ASSERT_EQ(first, PLUGIN_OK);
    ASSERT_EQ(p->StartExposure(1, 0, 0, 500, 400, 1, 1, 1, 0, 0), PLUGIN_OK);
    ASSERT_EQ(WaitForIdle(20000), CAMERA_STATE_IDLE);
    int16_t done = 0;
    int percent = 0;
    ASSERT_EQ(p->TransferImage(&done, &percent), PLUGIN_OK);
    ASSERT_EQ(percent, 5);
    ASSERT_TRUE(sim::set_plugged("zebcam0", false));
    int result = -1;
    const std::vector<int> percents = Transfer(&result);
    EXPECT_EQ(result, PLUGIN_DEVICE_ERROR);
    EXPECT_EQ(percents.back(), 100) << "the transfer ended";
    // The rows up to where the stream stopped are the camera's; from there
    // on zeros.
    const std::vector<uint16_t> image = image_of(p, 500, 400);
    const std::vector<uint16_t> want = pattern(0, 0, 500, 400);
    int arrived = 0;
    while (arrived < 400 &&
           !std::all_of(image.begin() + arrived * 500, image.begin() + (arrived + 1) * 500,
                        [](uint16_t v) { return !v; }))
        ++arrived;
    EXPECT_GE(arrived, 20) << "the rows of the first call";
    EXPECT_LT(arrived, 400) << "the whole frame came";
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + arrived * 500, want.begin()))
        << "the rows that came before the unplug";
    EXPECT_TRUE(std::all_of(image.begin() + arrived * 500, image.end(), [](uint16_t v) {
        return !v;
    })) << "the rows that never came";
    int state = -1;
    int16_t light = 0;
    p->GetCameraState(&state, &light);
    EXPECT_EQ(state, CAMERA_STATE_ERROR);
    ExpectBack();
}

}  // namespace
