// Two plug-in objects in one host, each on a camera of its own: exposing
// and transferring at the same time from two host threads (ThreadSanitizer
// runs this too), and one released while the other goes on.  Every image
// pixel for pixel the frame its camera took, rendered here.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "plugin_support.h"
#include "support/simulated_devices.h"
#include "support/sky_frames.h"

namespace {

// Two product-10 cameras of different sizes on a clock a hundred times
// fast, each with a star field of its own.
const char two_cameras[] = R"json({
  "time_scale": 0.01,
  "usb": [
    {"name": "zebcam0", "product_id": 10, "release": "0x0220", "serial": "PL10-0001",
     "camera": {"hwrev": "0x0201", "name": "ZC-LEFT", "array": [200, 150],
                "visible": [8, 4, 180, 140], "readout": {"sections": 2, "outputs": 2},
                "sky": {"seed": 21, "stars": 2000}}},
    {"name": "zebcam1", "product_id": 10, "release": "0x0220", "serial": "PL10-0002",
     "camera": {"hwrev": "0x0201", "name": "ZC-RIGHT", "array": [160, 120],
                "visible": [4, 2, 150, 110], "sky": {"seed": 22, "stars": 2000}}}
  ]
})json";

// The visible areas' corners (the plug-in's windows start there).
const int32_t origin[2][2] = {{8, 4}, {4, 2}};

// The host's windows on each camera, in binned pixels from the corner, with
// the time in hundredths of a second and the light flag.
struct Window {
    int x, y, width, height, hundredths;
    bool light;
};
const std::vector<Window> windows[2] = {
    {{0, 0, 180, 140, 200, true}, {10, 20, 64, 48, 500, true}, {0, 0, 90, 70, 100, false}},
    {{0, 0, 150, 110, 300, true}, {30, 10, 100, 50, 150, true}, {5, 5, 40, 40, 200, false}},
};

FrameRequest frame_of(int camera, const Window& w)
{
    const int32_t left = origin[camera][0] + w.x, top = origin[camera][1] + w.y;
    return {left, top, left + w.width, top + w.height, 1, w.hundredths / 100.0, !w.light};
}

// What a host does for one image: start it, poll until idle, transfer it,
// take the buffer.  Empty when something failed.
std::vector<uint16_t> take_image(CCCDPlug& p, const Window& w)
{
    if (p.StartExposure(w.hundredths, w.x, w.y, w.width, w.height, 1, 1, w.light, 0, 0) !=
        PLUGIN_OK)
        return {};
    int state = -1;
    int16_t light = 0;
    for (int polls = 0; polls < 30000; ++polls) {
        p.GetCameraState(&state, &light);
        if (state == CAMERA_STATE_IDLE || state == CAMERA_STATE_ERROR)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (state != CAMERA_STATE_IDLE)
        return {};
    int16_t done = 0;
    int percent = 0;
    while (!done)
        if (p.TransferImage(&done, &percent) != PLUGIN_OK)
            return {};
    const uint16_t* image = p.GetImageBuffer();
    return std::vector<uint16_t>(image, image + size_t(w.width) * size_t(w.height));
}

class TwoPlugIns : public ::testing::Test {
protected:
    // Opens camera `index` of the plug-in's list.
    static void open(CCCDPlug& p, int index)
    {
        int choice = index;
        ASSERT_EQ(p.OpenCamera(0, &choice), PLUGIN_OK);
        int w = 0, h = 0, x = 0, y = 0;
        int16_t o[5];
        p.GetCameraStats(&w, &h, &x, &y, &o[0], &o[1], &o[2], &o[3], &o[4]);
        ASSERT_EQ(w, windows[index][0].width) << "camera " << index << " is not the one expected";
    }

    // The images of one camera are its frames, one after the other.
    void expect_frames(int camera, const std::vector<std::vector<uint16_t>>& images)
    {
        ASSERT_EQ(images.size(), windows[camera].size());
        int64_t last = -1;
        for (size_t i = 0; i < images.size(); ++i) {
            const int64_t n =
                frames[camera]->frame_number_of(images[i], frame_of(camera, windows[camera][i]), 5);
            EXPECT_GE(n, 0) << "camera " << camera << ", image " << i << " is no frame it took";
            EXPECT_GT(n, last) << "camera " << camera << ", image " << i;
            last = n;
        }
    }

    UserSettings settings;
    SimulatedDevices devices{two_cameras};
    std::unique_ptr<SkyFrames> frames[2] = {std::make_unique<SkyFrames>(two_cameras, 0),
                                            std::make_unique<SkyFrames>(two_cameras, 1)};
};

TEST_F(TwoPlugIns, ExposeAndTransferAtOnceFromTwoHostThreads)
{
    std::unique_ptr<PlugIn> plugins[2] = {std::make_unique<PlugIn>(), std::make_unique<PlugIn>()};
    std::vector<std::vector<uint16_t>> images[2];
    std::vector<std::thread> hosts;
    for (int c : {0, 1})
        hosts.emplace_back([&, c] {
            open(**plugins[c], c);
            for (const Window& w : windows[c]) {
                images[c].push_back(take_image(**plugins[c], w));
                if (images[c].back().empty())
                    return;
            }
        });
    for (auto& h : hosts)
        h.join();
    for (int c : {0, 1})
        expect_frames(c, images[c]);
}

// The host releases one plug-in (its destructor detaches from the library)
// while the other still has its camera open: the other goes on.
TEST_F(TwoPlugIns, ReleasingOneLeavesTheOthersCameraOpen)
{
    auto first = std::make_unique<PlugIn>();
    auto second = std::make_unique<PlugIn>();
    open(**first, 0);
    open(**second, 1);
    std::vector<std::vector<uint16_t>> images;
    images.push_back(take_image(**second, windows[1][0]));
    first.reset();
    for (size_t i = 1; i < windows[1].size(); ++i)
        images.push_back(take_image(**second, windows[1][i]));
    expect_frames(1, images);
}

}  // namespace
