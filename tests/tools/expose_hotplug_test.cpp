// zeb expose with a camera unplugged in the middle of its download and
// plugged in again, on the simulator service, so that the camera stays
// unplugged for the programs that come after, as a real one would: the
// download fails with the error and no file, zeb list no longer lists the
// camera, and once it is back it is listed and takes images again.
#include <gtest/gtest.h>

#include <string>

#include "sim/sim.h"
#include "support/environment.h"
#include "support/fits_image.h"
#include "support/process.h"
#include "support/sky_frames.h"
#include "support/temp_dir.h"

namespace {

// A product-10 camera whose second image read (bulk-in request 10: three
// replies when the camera is opened, then the tool's status check,
// shutter, temperature, exposure, one exposure status and device status)
// is its last: the camera is unplugged there, at row 59 of a 560 x 380
// bias frame.
const char camera[] = R"json({
  "time_scale": 0.001,
  "service": {"linger": 1},
  "usb": [{
    "name": "zebcam0", "product_id": 10, "release": "0x0220", "serial": "ZC10-0042",
    "camera": {"hwrev": "0x0201", "name": "ZC-TEST", "sensor": "KAF-TEST",
               "array": [600, 400], "visible": [20, 10, 560, 380], "pixel": [9, 9]},
    "faults": [{"on": "bulk_in", "after": 10, "unplug": true}]
  }]
})json";

class ExposeHotPlug : public ::testing::Test {
protected:
    void SetUp() override
    {
        write_file(dir.file("camera.json"), camera);
        const std::string simulation = "service:" + dir.file("camera.json");
        std::string error;
        ASSERT_TRUE(sim::configure(simulation, &error)) << error;
        set_environment("ZEB_SIM", simulation);
    }
    void TearDown() override
    {
        set_environment("ZEB_SIM", "");
        sim::disable();
    }

    bool listed()
    {
        const RunResult r = run_program("zeb", {"list"});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out.find("zebcam0") != std::string::npos;
    }

    std::vector<std::string> files() const { return dir.names(); }

    MachineSettings settings;
    TempDir dir;
};

TEST_F(ExposeHotPlug, UnpluggedDuringTheDownloadThenPluggedInAgain)
{
    // (Nothing before: the fault counts the requests of every program.)
    RunResult r = run_program("zeb", {"expose", "zebcam0", "--bias", "--out", dir.file("bias.fits"),
                                      "--preview", dir.file("bias.png")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "zeb: the download from zebcam0 failed at row 59 of 380: -5 (input/output error: a "
              "transfer failed or moved too few bytes)\n");
    EXPECT_EQ(files(), std::vector<std::string>{"camera.json"}) << "nothing half-written";
    EXPECT_FALSE(listed()) << "an unplugged camera is listed";
    r = run_program("zeb", {"expose", "zebcam0", "--bias", "--out", dir.file("bias.fits")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zeb: cannot open zebcam0 in domain 0x0102: -19 (no such device)\n");

    ASSERT_TRUE(sim::set_plugged("zebcam0", true));
    EXPECT_TRUE(listed());
    r = run_program("zeb", {"expose", "zebcam0", "--time", "2", "--out", dir.file("m42.fits")});
    ASSERT_EQ(r.status, 0) << r.err;
    const FitsImage image(dir.file("m42.fits"));
    ASSERT_EQ(image.status, 0);
    // The camera starts afresh: its first frame since it came back.
    const SkyFrames frames(camera, 0);
    EXPECT_EQ(frames.frame_number_of(image.pixels, {20, 10, 580, 390, 1, 2.0, false}, 3), 0);
}

}  // namespace
