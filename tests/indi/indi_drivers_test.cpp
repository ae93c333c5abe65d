// The three INDI drivers as INDI users run them: indiserver on a free port,
// the drivers on the simulated devices, and a client on INDI's own client
// library that cools, exposes, takes the FITS image, moves the wheel and
// the focuser and aborts; and a camera that stops answering.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "indi/indi_client.h"
#include "indi/indi_server.h"
#include "sim/sim.h"
#include "support/environment.h"
#include "support/fits_image.h"
#include "support/median.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

const char* const ccd = "ZEB CCD";
const char* const wheel = "ZEB Wheel";
const char* const focuser = "ZEB Focuser";
const char* const fake_wheel = "Fake Wheel";

class IndiDrivers : public ::testing::Test {
protected:
    void start(const std::string& simulation, const std::vector<std::string>& more_drivers = {})
    {
        server_ = std::make_unique<IndiServer>(simulation, more_drivers);
        ASSERT_TRUE(server_->running());
        ASSERT_TRUE(client.connect(server_->port(), 10s)) << server_->log();
        for (const char* device : {ccd, wheel, focuser})
            ASSERT_TRUE(client.wait_for([&] { return client.has(device, "ZEB_DEVICE"); }, 10s))
                << device << " is not served\n"
                << server_->log();
    }

    void TearDown() override
    {
        if (HasFailure() && server_) {
            std::string all;
            for (const auto& m : client.messages())
                all += "  " + m + "\n";
            ADD_FAILURE() << "Messages:\n" << all << "Server:\n" << server_->log();
        }
        client.disconnectServer();
    }

    // Connects `device`, which opens the device its ZEB_DEVICE names, and
    // waits until the driver has defined `last`, the last property it
    // defines on connecting.
    void connect(const char* device, const char* name, const char* last)
    {
        client.set_text(device, "ZEB_DEVICE", "NAME", name);
        client.set_switch(device, "CONNECTION", "CONNECT");
        ASSERT_TRUE(client.wait_for(
            [&] {
                return client.state(device, "CONNECTION") == IPS_OK && client.has(device, last);
            },
            15s))
            << device;
    }

    bool settles(const char* device, const char* property, std::chrono::milliseconds timeout)
    {
        return client.wait_for(
            [&] {
                const IPState s = client.state(device, property);
                return s == IPS_OK || s == IPS_IDLE || s == IPS_ALERT;
            },
            timeout);
    }

    bool said(const std::string& part)
    {
        const auto m = client.messages();
        return std::any_of(m.begin(), m.end(),
                           [&](const std::string& s) { return s.find(part) != std::string::npos; });
    }

    // How many messages so far say `part`.
    size_t saying(const std::string& part)
    {
        const auto m = client.messages();
        return size_t(std::count_if(m.begin(), m.end(), [&](const std::string& s) {
            return s.find(part) != std::string::npos;
        }));
    }

    TestClient client;
    std::unique_ptr<IndiServer> server_;
};

// The image a client received, read back with cfitsio from a file.
FitsImage received(const std::vector<char>& bytes, const std::string& path)
{
    write_file(path, std::string(bytes.begin(), bytes.end()));
    return FitsImage(path);
}

// Stars that stand out of a light frame: pixels far above the sky's
// median (by its noise, measured as the median distance from it) that are
// the brightest around and have bright neighbours, as a star's image has
// and a lone hot pixel has not.
int stars_in(const std::vector<uint16_t>& pixels, long width, long height)
{
    const int sky = median(std::vector<int>(pixels.begin(), pixels.end()));
    std::vector<int> deviations;
    for (uint16_t p : pixels)
        deviations.push_back(std::abs(int(p) - sky));
    const double noise = std::max(1.0, 1.4826 * median(deviations));
    const double peak = sky + 10 * noise, wing = sky + 3 * noise;
    auto at = [&](long x, long y) { return pixels[size_t(y * width + x)]; };
    int stars = 0;
    for (long y = 1; y + 1 < height; ++y)
        for (long x = 1; x + 1 < width; ++x) {
            if (at(x, y) < peak)
                continue;
            bool highest = true;
            int bright = 0;
            for (long dy = -1; dy <= 1; ++dy)
                for (long dx = -1; dx <= 1; ++dx) {
                    if (!dx && !dy)
                        continue;
                    const uint16_t n = at(x + dx, y + dy);
                    // Of equal pixels the first in reading order counts.
                    const bool before = dy < 0 || (dy == 0 && dx < 0);
                    if (n > at(x, y) || (n == at(x, y) && before))
                        highest = false;
                    bright += n >= wing;
                }
            stars += highest && bright >= 2;
        }
    return stars;
}

TEST_F(IndiDrivers, CameraCoolsExposesAndAborts)
{
    start("default");
    // The camera by its serial number.
    ASSERT_NO_FATAL_FAILURE(connect(ccd, "ZC10-0001", "READOUT_MODE"));
    EXPECT_EQ(client.number(ccd, "CCD_INFO", "CCD_MAX_X"), 2184);
    EXPECT_EQ(client.number(ccd, "CCD_INFO", "CCD_MAX_Y"), 1472);
    EXPECT_NEAR(client.number(ccd, "CCD_INFO", "CCD_PIXEL_SIZE_X"), 6.8, 1e-5);
    EXPECT_EQ(client.text(ccd, "ZEB_CAMERA_INFO", "SENSOR"), "KAF-3200ME");
    EXPECT_EQ(client.count(ccd, "READOUT_MODE"), 3u);

    // Cooling: the sensor goes down from the ambient temperature, with the
    // cooler at work.
    ASSERT_TRUE(client.wait_for([&] { return client.has(ccd, "CCD_TEMPERATURE"); }, 5s));
    const double ambient = client.number(ccd, "CCD_TEMPERATURE", "CCD_TEMPERATURE_VALUE");
    client.set_number(ccd, "CCD_TEMPERATURE", {{"CCD_TEMPERATURE_VALUE", -10}});
    EXPECT_TRUE(client.wait_for(
        [&] {
            return client.number(ccd, "CCD_TEMPERATURE", "CCD_TEMPERATURE_VALUE") < ambient - 0.1 &&
                   client.number(ccd, "CCD_COOLER_POWER", "CCD_COOLER_VALUE") > 0;
        },
        10s))
        << "from " << ambient;
    EXPECT_EQ(client.state(ccd, "CCD_TEMPERATURE"), IPS_BUSY) << "still on its way";

    // A light frame of part of the sensor, binned 2 x 2, in another mode.
    client.setBLOBMode(B_ALSO, ccd, nullptr);
    client.set_switch(ccd, "READOUT_MODE", "MODE_2");
    ASSERT_TRUE(settles(ccd, "READOUT_MODE", 5s));
    client.set_number(ccd, "CCD_BINNING", {{"HOR_BIN", 2}, {"VER_BIN", 2}});
    client.set_number(ccd, "CCD_FRAME", {{"X", 100}, {"Y", 60}, {"WIDTH", 1200}, {"HEIGHT", 900}});
    client.set_switch(ccd, "CCD_FRAME_TYPE", "FRAME_LIGHT");
    client.set_number(ccd, "CCD_EXPOSURE", {{"CCD_EXPOSURE_VALUE", 0.5}});
    ASSERT_TRUE(client.wait_for([&] { return client.images() == 1; }, 30s));
    // The image comes first, then the exposure's end.
    EXPECT_TRUE(client.wait_for([&] { return client.state(ccd, "CCD_EXPOSURE") == IPS_OK; }, 5s));

    TempDir dir;
    const FitsImage fits = received(client.last_image(), dir.file("image.fits"));
    ASSERT_EQ(fits.status, 0);
    EXPECT_EQ(fits.number("NAXIS1"), 600);
    EXPECT_EQ(fits.number("NAXIS2"), 450);
    EXPECT_EQ(fits.number("BITPIX"), 16);
    EXPECT_DOUBLE_EQ(fits.number("EXPTIME"), 0.5);
    EXPECT_EQ(fits.number("XBINNING"), 2);
    EXPECT_EQ(fits.number("YBINNING"), 2);
    EXPECT_NEAR(fits.number("PIXSIZE1"), 6.8, 1e-5);
    EXPECT_EQ(fits.text("FRAME"), "Light");
    EXPECT_EQ(fits.text("IMAGETYP"), "Light Frame");
    EXPECT_EQ(fits.text("CAMMODEL"), "ZC-3200");
    EXPECT_EQ(fits.text("SENSOR"), "KAF-3200ME");
    EXPECT_EQ(fits.text("SERIALNO"), "ZC10-0001");
    EXPECT_EQ(fits.text("READMODE"), "Low Noise");
    EXPECT_EQ(fits.number("XORGSUBF"), 50);
    EXPECT_EQ(fits.number("YORGSUBF"), 30);
    EXPECT_DOUBLE_EQ(fits.number("SET-TEMP"), -10);
    EXPECT_FALSE(std::isnan(fits.number("CCD-TEMP")));
    const std::vector<uint16_t>& pixels = fits.pixels;
    ASSERT_EQ(pixels.size(), 600u * 450u);
    // The default sky: a star field (a dozen or two stand out in this frame).
    EXPECT_GE(stars_in(pixels, 600, 450), 5);

    // An exposure aborted: no image comes, and the next one does.
    client.set_number(ccd, "CCD_EXPOSURE", {{"CCD_EXPOSURE_VALUE", 30}});
    ASSERT_TRUE(client.wait_for([&] { return client.state(ccd, "CCD_EXPOSURE") == IPS_BUSY; }, 5s));
    client.set_switch(ccd, "CCD_ABORT_EXPOSURE", "ABORT");
    ASSERT_TRUE(client.wait_for([&] { return client.state(ccd, "CCD_EXPOSURE") != IPS_BUSY; }, 5s));
    EXPECT_EQ(client.state(ccd, "CCD_ABORT_EXPOSURE"), IPS_OK);
    EXPECT_TRUE(said("Exposure aborted."));
    client.set_number(ccd, "CCD_EXPOSURE", {{"CCD_EXPOSURE_VALUE", 0.1}});
    EXPECT_TRUE(client.wait_for([&] { return client.images() >= 2; }, 30s));
    EXPECT_EQ(client.images(), 2u) << "the aborted exposure sent an image too";

    // The device chosen is remembered in INDI's configuration.
    EXPECT_NE(read_file(server_->home().file(".indi/ZEB CCD_config.xml")).find("ZC10-0001"),
              std::string::npos);
}

TEST_F(IndiDrivers, WheelAndFocuserMove)
{
    start("default");
    // The wheel by its name, the first focuser listed.
    ASSERT_NO_FATAL_FAILURE(connect(wheel, "zebfil1", "FILTER_NAME"));
    ASSERT_NO_FATAL_FAILURE(connect(focuser, "", "FOCUS_HOME"));

    // INDI counts slots from 1.  A wheel that does not know its slot before
    // it has homed (this one rests between slots, at step 500) shows the
    // first, in the alert state.
    EXPECT_EQ(client.number(wheel, "FILTER_SLOT", "FILTER_SLOT_VALUE"), 1);
    EXPECT_EQ(client.state(wheel, "FILTER_SLOT"), IPS_ALERT);
    EXPECT_EQ(client.count(wheel, "FILTER_NAME"), 10u);
    client.set_number(wheel, "FILTER_SLOT", {{"FILTER_SLOT_VALUE", 3}});
    EXPECT_TRUE(client.wait_for(
        [&] {
            return client.state(wheel, "FILTER_SLOT") == IPS_OK &&
                   client.number(wheel, "FILTER_SLOT", "FILTER_SLOT_VALUE") == 3;
        },
        15s));

    EXPECT_EQ(client.number(focuser, "FOCUS_MAX", "FOCUS_MAX_VALUE"), 60000);
    EXPECT_EQ(client.number(focuser, "ABS_FOCUS_POSITION", "FOCUS_ABSOLUTE_POSITION"), 30000);
    EXPECT_DOUBLE_EQ(client.number(focuser, "FOCUS_TEMPERATURE", "TEMPERATURE"), 12.5);
    client.set_number(focuser, "ABS_FOCUS_POSITION", {{"FOCUS_ABSOLUTE_POSITION", 30400}});
    ASSERT_TRUE(client.wait_for(
        [&] {
            return client.number(focuser, "ABS_FOCUS_POSITION", "FOCUS_ABSOLUTE_POSITION") ==
                       30400 &&
                   client.state(focuser, "ABS_FOCUS_POSITION") == IPS_OK;
        },
        10s));
    client.set_switch(focuser, "FOCUS_MOTION", "FOCUS_OUTWARD");
    client.set_number(focuser, "REL_FOCUS_POSITION", {{"FOCUS_RELATIVE_POSITION", 200}});
    EXPECT_TRUE(client.wait_for(
        [&] {
            return client.number(focuser, "ABS_FOCUS_POSITION", "FOCUS_ABSOLUTE_POSITION") ==
                       30600 &&
                   client.state(focuser, "REL_FOCUS_POSITION") == IPS_OK;
        },
        10s));

    // Home, with the focuser on the serial line: its 500 steps from home
    // take five seconds (the USB one's 30600 would take half a minute).
    client.set_switch(focuser, "CONNECTION", "DISCONNECT");
    ASSERT_TRUE(
        client.wait_for([&] { return client.state(focuser, "CONNECTION") == IPS_IDLE; }, 10s));
    ASSERT_NO_FATAL_FAILURE(connect(focuser, "COM2", "FOCUS_HOME"));
    EXPECT_EQ(client.number(focuser, "FOCUS_MAX", "FOCUS_MAX_VALUE"), 7000);
    EXPECT_EQ(client.number(focuser, "ABS_FOCUS_POSITION", "FOCUS_ABSOLUTE_POSITION"), 500);
    client.set_switch(focuser, "FOCUS_HOME", "GO");
    EXPECT_TRUE(client.wait_for([&] { return said("Homing."); }, 5s));
    EXPECT_TRUE(client.wait_for(
        [&] {
            return client.state(focuser, "FOCUS_HOME") == IPS_OK &&
                   client.number(focuser, "ABS_FOCUS_POSITION", "FOCUS_ABSOLUTE_POSITION") == 0;
        },
        20s));
}

TEST_F(IndiDrivers, TheWheelsFilterNameGoesInTheHeader)
{
    start("default");
    ASSERT_NO_FATAL_FAILURE(connect(wheel, "zebfil1", "FILTER_NAME"));
    ASSERT_NO_FATAL_FAILURE(connect(ccd, "zebcam0", "READOUT_MODE"));
    client.set_text(wheel, "FILTER_NAME", "FILTER_SLOT_NAME_2", "Red");
    client.set_number(wheel, "FILTER_SLOT", {{"FILTER_SLOT_VALUE", 2}});
    ASSERT_TRUE(client.wait_for(
        [&] {
            return client.state(wheel, "FILTER_SLOT") == IPS_OK &&
                   client.number(wheel, "FILTER_SLOT", "FILTER_SLOT_VALUE") == 2;
        },
        15s));

    client.setBLOBMode(B_ALSO, ccd, nullptr);
    client.set_number(ccd, "CCD_FRAME", {{"X", 0}, {"Y", 0}, {"WIDTH", 64}, {"HEIGHT", 48}});
    client.set_number(ccd, "CCD_EXPOSURE", {{"CCD_EXPOSURE_VALUE", 0.05}});
    ASSERT_TRUE(client.wait_for([&] { return client.images() == 1; }, 30s));
    TempDir dir;
    const FitsImage fits = received(client.last_image(), dir.file("image.fits"));
    ASSERT_EQ(fits.status, 0);
    EXPECT_EQ(fits.text("FILTER"), "Red");
}

// What a user of any client does first: every device connected, then an
// exposure, before the wheel has ever moved.  The wheel does not know its
// slot yet: it shows a slot INDI accepts, in the alert state, and the
// camera (listening to it) takes its image without a filter's name.
TEST_F(IndiDrivers, AnExposureBeforeTheWheelHasMoved)
{
    start("default");
    // The first camera listed (a product-2 camera, without readout modes).
    ASSERT_NO_FATAL_FAILURE(connect(ccd, "", "ZEB_CAMERA_INFO"));
    ASSERT_NO_FATAL_FAILURE(connect(wheel, "", "FILTER_NAME"));
    ASSERT_NO_FATAL_FAILURE(connect(focuser, "", "FOCUS_HOME"));
    const double slot = client.number(wheel, "FILTER_SLOT", "FILTER_SLOT_VALUE");
    EXPECT_GE(slot, 1);
    EXPECT_LE(slot, double(client.count(wheel, "FILTER_NAME")));
    EXPECT_EQ(client.state(wheel, "FILTER_SLOT"), IPS_ALERT);

    client.setBLOBMode(B_ALSO, ccd, nullptr);
    client.set_number(ccd, "CCD_FRAME", {{"X", 0}, {"Y", 0}, {"WIDTH", 64}, {"HEIGHT", 48}});
    client.set_number(ccd, "CCD_EXPOSURE", {{"CCD_EXPOSURE_VALUE", 0.05}});
    ASSERT_TRUE(client.wait_for([&] { return client.images() == 1; }, 30s));
    EXPECT_TRUE(client.wait_for([&] { return client.state(ccd, "CCD_EXPOSURE") == IPS_OK; }, 5s));
    TempDir dir;
    const FitsImage fits = received(client.last_image(), dir.file("image.fits"));
    ASSERT_EQ(fits.status, 0);
    EXPECT_EQ(fits.text("FILTER"), "(missing)") << "the slot is not known";
    EXPECT_EQ(server_->log().find("restart"), std::string::npos) << server_->log();

    // Once it has moved, the slot is known and named.
    client.set_number(wheel, "FILTER_SLOT", {{"FILTER_SLOT_VALUE", 2}});
    ASSERT_TRUE(client.wait_for(
        [&] {
            return client.state(wheel, "FILTER_SLOT") == IPS_OK &&
                   client.number(wheel, "FILTER_SLOT", "FILTER_SLOT_VALUE") == 2;
        },
        15s));
    client.set_number(ccd, "CCD_EXPOSURE", {{"CCD_EXPOSURE_VALUE", 0.05}});
    ASSERT_TRUE(client.wait_for([&] { return client.images() == 2; }, 30s));
    const FitsImage second = received(client.last_image(), dir.file("second.fits"));
    ASSERT_EQ(second.status, 0);
    EXPECT_EQ(second.text("FILTER"), client.text(wheel, "FILTER_NAME", "FILTER_SLOT_NAME_2"));
}

// The camera takes whatever another maker's wheel publishes as its slot:
// values outside 1 to the number of names, or a slot the wheel itself says
// is not settled (busy, alert), put no filter in the header.
TEST_F(IndiDrivers, TheCameraSurvivesAnySnoopedSlot)
{
    start("default", {ZEB_INDI_FAKE_WHEEL});
    ASSERT_TRUE(client.wait_for([&] { return client.has(fake_wheel, "FAKE_SLOT"); }, 10s));
    ASSERT_NO_FATAL_FAILURE(connect(ccd, "zebcam0", "READOUT_MODE"));
    client.set_text(ccd, "ACTIVE_DEVICES", "ACTIVE_FILTER", fake_wheel);
    ASSERT_TRUE(client.wait_for(
        [&] { return client.text(ccd, "ACTIVE_DEVICES", "ACTIVE_FILTER") == fake_wheel; }, 5s));
    client.setBLOBMode(B_ALSO, ccd, nullptr);
    client.set_number(ccd, "CCD_FRAME", {{"X", 0}, {"Y", 0}, {"WIDTH", 32}, {"HEIGHT", 24}});

    const struct {
        double slot;
        IPState state;
        const char* filter;
    } cases[] = {
        {0, IPS_OK, "(missing)"},    {-1, IPS_OK, "(missing)"}, {-7, IPS_OK, "(missing)"},
        {4, IPS_OK, "(missing)"},    {2, IPS_OK, "Green"},      {3, IPS_BUSY, "(missing)"},
        {1, IPS_ALERT, "(missing)"}, {1, IPS_IDLE, "Red"},
    };
    TempDir dir;
    size_t images = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("slot " + std::to_string(c.slot) + ", state " + std::to_string(int(c.state)));
        client.set_number(fake_wheel, "FAKE_SLOT", {{"SLOT", c.slot}, {"STATE", double(c.state)}});
        // The camera hears the wheel before the client's next request.
        ASSERT_TRUE(client.wait_for(
            [&] {
                return client.number(fake_wheel, "FILTER_SLOT", "FILTER_SLOT_VALUE") == c.slot &&
                       client.state(fake_wheel, "FILTER_SLOT") == c.state;
            },
            5s));
        client.set_number(ccd, "CCD_EXPOSURE", {{"CCD_EXPOSURE_VALUE", 0.01}});
        ASSERT_TRUE(client.wait_for([&] { return client.images() == images + 1; }, 30s));
        ++images;
        const FitsImage fits = received(client.last_image(), dir.file("image.fits"));
        ASSERT_EQ(fits.status, 0);
        EXPECT_EQ(fits.text("FILTER"), c.filter);
        ASSERT_TRUE(
            client.wait_for([&] { return client.state(ccd, "CCD_EXPOSURE") == IPS_OK; }, 5s));
    }
}

// An exposure keeps the camera from other programs until its image is
// down; while another program has the camera, an exposure waits for it and
// says so, and the driver keeps answering.
TEST_F(IndiDrivers, TheCameraIsKeptFromOtherProgramsAcrossAnExposure)
{
    start("default");
    ASSERT_NO_FATAL_FAILURE(connect(ccd, "zebcam0", "READOUT_MODE"));
    client.setBLOBMode(B_ALSO, ccd, nullptr);
    client.set_number(ccd, "CCD_FRAME", {{"X", 0}, {"Y", 0}, {"WIDTH", 64}, {"HEIGHT", 48}});
    // Another process tries the lock (and gives up at once): 0 free, 6 held.
    auto probe = [] { return run_program("lock_holder", {"default", "zebcam0", "probe"}).status; };

    client.set_number(ccd, "CCD_EXPOSURE", {{"CCD_EXPOSURE_VALUE", 30}});
    // (The client marks the property busy as it sends: the driver's word
    // tells that it exposes.)
    ASSERT_TRUE(client.wait_for([&] { return said("Exposing Light Frame: 30.000 s"); }, 5s));
    EXPECT_EQ(probe(), 6) << "the camera was free during the exposure";
    client.set_switch(ccd, "CCD_ABORT_EXPOSURE", "ABORT");
    ASSERT_TRUE(client.wait_for([&] { return client.state(ccd, "CCD_EXPOSURE") != IPS_BUSY; }, 5s));
    EXPECT_EQ(probe(), 0) << "still held after the abort";

    TempDir dir;
    const std::string ready = dir.file("held"), release = dir.file("release");
    Process holder("lock_holder", {"default", "zebcam0", "hold-until", ready, release});
    ASSERT_TRUE(holder.started());
    ASSERT_TRUE(wait_for_file(ready, 20000));
    client.set_number(ccd, "CCD_EXPOSURE", {{"CCD_EXPOSURE_VALUE", 0.05}});
    ASSERT_TRUE(client.wait_for(
        [&] { return said("zebcam0 is in use by another program: the exposure waits for it."); },
        10s));
    EXPECT_EQ(client.state(ccd, "CCD_EXPOSURE"), IPS_BUSY);
    // The driver answers meanwhile: the binning changes.
    client.set_number(ccd, "CCD_BINNING", {{"HOR_BIN", 2}, {"VER_BIN", 2}});
    EXPECT_TRUE(
        client.wait_for([&] { return client.number(ccd, "CCD_BINNING", "HOR_BIN") == 2; }, 5s));
    EXPECT_EQ(client.images(), 0u);
    write_file(release, "go");
    EXPECT_EQ(holder.wait(), 0);
    ASSERT_TRUE(client.wait_for([&] { return client.images() == 1; }, 30s));
    EXPECT_TRUE(said("zebcam0 is free: the exposure begins."));
    EXPECT_TRUE(client.wait_for([&] { return client.state(ccd, "CCD_EXPOSURE") == IPS_OK; }, 5s));
    EXPECT_EQ(probe(), 0) << "still held after the download";
}

// A wheel and a focuser that answer their opening and a few requests, then
// nothing more: each driver shows the alert and says why, a move asked for
// then fails at once, and the driver still disconnects.
TEST_F(IndiDrivers, AWheelAndAFocuserThatStopAnsweringShowAlerts)
{
    TempDir dir;
    write_file(dir.file("silent.json"), R"json({"usb": [
        {"name": "zebfil1", "product_id": 7, "serial": "ZF07-0002",
         "wheel": {"hwtype": 255, "firmware": "0x8042", "slots": 10, "slot_steps": 120,
                   "rate": 6000, "faults": [{"after": 25, "count": 0, "silent": true}]}},
        {"name": "zebfoc0", "product_id": 6, "serial": "ZF06-0001",
         "focuser": {"hwtype": 255, "firmware": "0x8042", "extent": 60000, "position": 30000,
                     "temperatures": [12.5], "faults": [{"after": 25, "count": 0, "silent": true}]}}
    ]})json");
    start(dir.file("silent.json"));
    ASSERT_NO_FATAL_FAILURE(connect(wheel, "zebfil1", "FILTER_NAME"));
    ASSERT_NO_FATAL_FAILURE(connect(focuser, "zebfoc0", "FOCUS_HOME"));
    // Polled ten times a second, they reach the requests they miss soon.
    for (const char* device : {wheel, focuser})
        client.set_number(device, "POLLING_PERIOD", {{"PERIOD_MS", 100}});

    // (The wheel's slot shows the alert from the start: not known yet.)
    ASSERT_TRUE(client.wait_for(
        [&] {
            return said("zebfil1 stopped answering: could not ") &&
                   said("zebfoc0 stopped answering: could not ") &&
                   client.state(wheel, "FILTER_SLOT") == IPS_ALERT &&
                   client.state(focuser, "ABS_FOCUS_POSITION") == IPS_ALERT;
        },
        30s));
    EXPECT_TRUE(said("Check its cable and power, then disconnect and connect again."));

    client.set_number(focuser, "ABS_FOCUS_POSITION", {{"FOCUS_ABSOLUTE_POSITION", 30400}});
    client.set_number(wheel, "FILTER_SLOT", {{"FILTER_SLOT_VALUE", 3}});
    EXPECT_TRUE(client.wait_for([&] { return said("Focuser failed to move"); }, 5s));
    EXPECT_EQ(client.state(focuser, "ABS_FOCUS_POSITION"), IPS_ALERT);
    EXPECT_TRUE(client.wait_for(
        [&] { return said("zebfil1 stopped answering: could not reach slot 3"); }, 10s));
    EXPECT_EQ(client.state(wheel, "FILTER_SLOT"), IPS_ALERT);
    for (const char* device : {wheel, focuser}) {
        client.set_switch(device, "CONNECTION", "DISCONNECT");
        EXPECT_TRUE(
            client.wait_for([&] { return client.state(device, "CONNECTION") == IPS_IDLE; }, 10s))
            << device;
    }
}

TEST_F(IndiDrivers, ACameraThatStopsAnsweringShowsAnAlert)
{
    TempDir dir;
    // The camera answers its opening and a few polls, then nothing more.
    write_file(dir.file("mute.json"), R"json({"usb": [{
        "name": "zebcam0", "product_id": 10, "release": "0x0220", "serial": "ZC10-0009",
        "camera": {"hwrev": "0x0201", "name": "ZC-3200", "sensor": "KAF-3200ME",
                   "array": [600, 400], "visible": [10, 10, 512, 384], "pixel": [6.8, 6.8]},
        "faults": [{"on": "bulk_in", "after": 20, "count": 0, "mute": true}]}]})json");
    start(dir.file("mute.json"));
    ASSERT_NO_FATAL_FAILURE(connect(ccd, "zebcam0", "READOUT_MODE"));
    client.set_number(ccd, "POLLING_PERIOD", {{"PERIOD_MS", 100}});

    ASSERT_TRUE(
        client.wait_for([&] { return client.state(ccd, "CCD_TEMPERATURE") == IPS_ALERT; }, 30s));
    EXPECT_TRUE(said("zebcam0 stopped answering: could not read the "));
    EXPECT_TRUE(said("-5 (input/output error"));
    // An exposure fails at once, with the alert, and the driver still
    // answers: it disconnects.
    client.set_number(ccd, "CCD_EXPOSURE", {{"CCD_EXPOSURE_VALUE", 1}});
    ASSERT_TRUE(
        client.wait_for([&] { return client.state(ccd, "CCD_EXPOSURE") == IPS_ALERT; }, 10s));
    client.set_switch(ccd, "CONNECTION", "DISCONNECT");
    EXPECT_TRUE(client.wait_for([&] { return client.state(ccd, "CONNECTION") == IPS_IDLE; }, 10s));
}

// A camera unplugged and plugged in again while the driver has it, on the
// simulator service that the driver and this test share: the driver's
// properties turn to Alert and it says why; once the camera is back the
// driver opens it again by itself, its properties come back and it exposes.
// The camera, on the manual clock, is large enough that its download takes
// the driver several of its timer's slices.
const char hot_plugged_camera[] = R"json({
  "time_scale": 0, "service": {"linger": 1},
  "usb": [{
    "name": "zebcam0", "product_id": 10, "release": "0x0220", "serial": "ZC10-0077",
    "camera": {"hwrev": "0x0201", "name": "ZC-3200", "sensor": "KAF-3200ME",
               "array": [2100, 1560], "visible": [10, 10, 2048, 1536], "pixel": [6.8, 6.8]}}]})json";

class IndiHotPlug : public IndiDrivers {
protected:
    void SetUp() override
    {
        write_file(dir.file("camera.json"), hot_plugged_camera);
        const std::string simulation = "service:" + dir.file("camera.json");
        std::string error;
        ASSERT_TRUE(sim::configure(simulation, &error)) << error;
        ASSERT_NO_FATAL_FAILURE(start(simulation));
        ASSERT_NO_FATAL_FAILURE(connect(ccd, "zebcam0", "READOUT_MODE"));
        client.set_number(ccd, "POLLING_PERIOD", {{"PERIOD_MS", 100}});
        client.setBLOBMode(B_ALSO, ccd, nullptr);
    }
    void TearDown() override
    {
        IndiDrivers::TearDown();
        server_.reset();
        sim::disable();
    }

    // Plugged in again: the driver has the camera back, its temperature
    // shows again and an exposure brings an image.
    void expect_back()
    {
        ASSERT_TRUE(sim::set_plugged("zebcam0", true));
        ASSERT_TRUE(client.wait_for(
            [&] {
                return client.state(ccd, "CCD_TEMPERATURE") == IPS_OK &&
                       client.state(ccd, "CCD_COOLER_POWER") == IPS_OK;
            },
            30s));
        EXPECT_TRUE(said("zebcam0 answers again."));
        const size_t before = client.images();
        client.set_number(ccd, "CCD_FRAME", {{"X", 0}, {"Y", 0}, {"WIDTH", 64}, {"HEIGHT", 48}});
        const size_t started = saying("Exposing Light Frame: 1.000 s");
        client.set_number(ccd, "CCD_EXPOSURE", {{"CCD_EXPOSURE_VALUE", 1}});
        ASSERT_TRUE(client.wait_for(
            [&] { return saying("Exposing Light Frame: 1.000 s") > started; }, 10s));
        sim::advance_time(1);
        ASSERT_TRUE(client.wait_for([&] { return client.images() == before + 1; }, 30s));
        EXPECT_TRUE(
            client.wait_for([&] { return client.state(ccd, "CCD_EXPOSURE") == IPS_OK; }, 5s));
    }

    TempDir dir;
};

TEST_F(IndiHotPlug, ACameraUnpluggedShowsAlertsAndComesBack)
{
    ASSERT_TRUE(sim::set_plugged("zebcam0", false));
    ASSERT_TRUE(client.wait_for(
        [&] {
            return client.state(ccd, "CCD_TEMPERATURE") == IPS_ALERT &&
                   said("zebcam0 stopped answering: could not read the temperature");
        },
        30s));
    ASSERT_NO_FATAL_FAILURE(expect_back());
}

// Unplugged while the image comes in (the exposure is over; its download
// takes several timer slices): the exposure fails with the alert and no
// image reaches the client, however many of its rows had come.  A busy
// machine can let the download end before the unplug lands: that try
// brings its image, and is made again once the camera is back.
TEST_F(IndiHotPlug, ACameraUnpluggedDuringTheDownloadFailsTheExposure)
{
    bool failed_mid_download = false;
    for (int attempt = 0; attempt < 5 && !failed_mid_download; ++attempt) {
        const size_t images = client.images();
        const size_t started = saying("Exposing Light Frame: 2.000 s");
        // The whole sensor (a try before may have left a sub-frame).
        client.set_number(ccd, "CCD_FRAME",
                          {{"X", 0}, {"Y", 0}, {"WIDTH", 2048}, {"HEIGHT", 1536}});
        client.set_number(ccd, "CCD_EXPOSURE", {{"CCD_EXPOSURE_VALUE", 2}});
        ASSERT_TRUE(client.wait_for(
            [&] { return saying("Exposing Light Frame: 2.000 s") > started; }, 10s));
        sim::advance_time(2);
        // The exposure left drops to 0 as the driver turns to the download.
        ASSERT_TRUE(client.wait_for(
            [&] { return client.number(ccd, "CCD_EXPOSURE", "CCD_EXPOSURE_VALUE") == 0; }, 10s));
        ASSERT_TRUE(sim::set_plugged("zebcam0", false));
        ASSERT_TRUE(client.wait_for(
            [&] {
                return client.state(ccd, "CCD_EXPOSURE") == IPS_ALERT || client.images() > images;
            },
            30s));
        if (client.images() > images) {
            // The whole image came before the unplug: once the driver has
            // noticed the camera gone, it comes back for another try.
            ASSERT_TRUE(client.wait_for(
                [&] { return client.state(ccd, "CCD_TEMPERATURE") == IPS_ALERT; }, 30s));
            ASSERT_NO_FATAL_FAILURE(expect_back());
            continue;
        }
        failed_mid_download = true;
        EXPECT_TRUE(said("zebcam0 stopped answering: could not "));
        EXPECT_EQ(client.images(), images);
    }
    ASSERT_TRUE(failed_mid_download) << "every download ended before the unplug";
    ASSERT_TRUE(
        client.wait_for([&] { return client.state(ccd, "CCD_TEMPERATURE") == IPS_ALERT; }, 30s));
    ASSERT_NO_FATAL_FAILURE(expect_back());
}

}  // namespace
