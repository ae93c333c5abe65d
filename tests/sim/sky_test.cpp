// The simulated sky: what a camera's sensor records for an exposure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/bus/clock.h"
#include "sim/bus/world.h"
#include "sim/description/kinds.h"
#include "sim/sky/sky.h"
#include "sim/sky/star_field.h"
#include "support/brightest_star.h"
#include "support/median.h"

namespace {

// A small sensor: 600 x 400 with 20 overscan columns on the left and right
// and 10 rows above and 10 below the light-sensitive part.
const sim::SensorGeometry sensor = {600, 400, 20, 10, 560, 380, 9.0};

// Summary of one pixel region, filled by stats(): min and max are in converter units and sigma is
// the population standard deviation.
struct Stats {
    double mean = 0, sigma = 0;
    uint16_t min = 0, max = 0;
};

// Of the binned pixels [c0, c1) x [r0, r1) of an image `columns` wide.
Stats stats(const std::vector<uint16_t>& image, int columns, int c0, int r0, int c1, int r1)
{
    // Sums are kept in double: a squared pixel can reach about 4.3e9, and a full 600 x 400 region
    // adds 240000 of them.
    double sum = 0, squares = 0;
    Stats s;
    // min starts at the top of the 16-bit range so the first pixel replaces it, while max keeps
    // its default of 0. An empty region leaves min at 65535 and divides 0 by 0 for the mean.
    s.min = 65535;
    for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c) {
            // Row-major: pixel (c, r) sits at r * columns + c, so (20, 10) in a 600-wide image is
            // 6020. The size_t cast makes the multiplication unsigned before any int could
            // overflow.
            const double v = image[size_t(r) * columns + c];
            sum += v;
            squares += v * v;
            s.min = std::min<uint16_t>(s.min, uint16_t(v));
            s.max = std::max<uint16_t>(s.max, uint16_t(v));
        }
    // The visible part of the sensor, (20, 10) to (580, 390), gives 560 * 380 = 212800 pixels.
    const double n = double(c1 - c0) * (r1 - r0);
    s.mean = sum / n;
    // Variance is the mean of squares less the square of the mean. It is clamped at 0 because
    // rounding can push it slightly negative on a flat region, where sqrt would give NaN.
    s.sigma = std::sqrt(std::max(0.0, squares / n - s.mean * s.mean));
    return s;
}

// The exposure in which a star gathers this many electrons.
double seconds_for(const sim::Star& star, double electrons) { return electrons / star.flux; }

// Each sky() call parses a fresh description and builds a new Sky, but every sky shares the same
// clock and world, so focuser positions set through shared.world reach skies that already exist.
class Sky : public ::testing::Test {
protected:
    // The sky a camera object describes ({"sky": {...}}).
    std::unique_ptr<sim::Sky> sky(const std::string& sky_json = "{}",
                                  const sim::SensorGeometry& geometry = sensor)
    {
        // The camera is read under the label usb[0].camera, which prefixes every error message
        // that AMistakeInTheSkyNamesItsPlace checks. A bad sky makes read_sky throw
        // std::runtime_error.
        description = nlohmann::json::parse(R"({"sky": )" + sky_json + "}");
        const sim::Reading camera(description, "usb[0].camera");
        return sim::read_sky(camera, shared, geometry);
    }

    // The whole array, unbinned.
    static sim::Exposure full_frame(double seconds, uint64_t frame = 1)
    {
        // Offset, binning and shutter keep the Exposure defaults, so only size, time and frame
        // number are chosen here. The frame number picks the noise: the same number gives the same
        // frame.
        sim::Exposure e;
        e.columns = sensor.array_width;
        e.rows = sensor.array_height;
        e.seconds = seconds;
        e.frame_number = frame;
        return e;
    }

    nlohmann::json description;
    // The clock starts at 0. No test here advances it.
    sim::Shared shared{std::make_shared<sim::Clock>(0), std::make_shared<sim::World>()};
};

TEST_F(Sky, TheSameFrameNumberGivesTheSameFrame)
{
    const sim::Star star = brightest_star();
    // 2e5 electrons make the star's pixel bright (above 5000) without saturating it, so two frames
    // can still differ there.
    const double seconds = seconds_for(star, 2e5);
    const auto s = sky();
    const auto first = s->render(full_frame(seconds, 7));
    EXPECT_EQ(s->render(full_frame(seconds, 7)), first);
    EXPECT_EQ(sky()->render(full_frame(seconds, 7)), first) << "a new sky with the same seed";
    const auto next = s->render(full_frame(seconds, 8));
    EXPECT_NE(next, first) << "another frame has other noise";
    // ... but the same stars: the star's pixel is bright in both.
    const size_t at = size_t(star.y) * sensor.array_width + size_t(star.x);
    EXPECT_GT(first[at], 5000);
    // The tolerance is 10% of the signal above the 1000-unit pedestal, so the noise may change
    // while the star's level stays.
    EXPECT_NEAR(double(next[at]), double(first[at]), 0.1 * (first[at] - 1000));
    EXPECT_NE(sky(R"({"seed": 2})")->render(full_frame(seconds, 7)), first) << "another star field";
}

TEST_F(Sky, LightFramesShowStarsAndDarkFramesNone)
{
    const auto s = sky(R"({"hot_pixels": 0})");
    const sim::Star star = brightest_star();
    // 1e6 electrons from the brightest star exceed what one pixel can hold, so its pixel clips at
    // 65535.
    sim::Exposure light = full_frame(seconds_for(star, 1e6));
    sim::Exposure dark = light;
    dark.shutter_open = false;
    const auto lit = s->render(light);
    const auto shut = s->render(dark);

    const size_t at = size_t(star.y) * sensor.array_width + size_t(star.x);
    EXPECT_EQ(lit[at], 65535) << "the brightest star saturates";
    // A dark frame is bias, dark current and noise alone: nothing stands out.
    const Stats d = stats(shut, sensor.array_width, 20, 10, 580, 390);
    // Six sigma above the mean is the test's limit for "standing out".
    EXPECT_LT(d.max, d.mean + 6 * d.sigma);
    EXPECT_LT(shut[at], d.mean + 6 * d.sigma);
    // Pixels standing far above the sky: the stars', in the light frame only.
    auto above = [&](const std::vector<uint16_t>& image, double level) {
        return std::count_if(image.begin(), image.end(), [&](uint16_t v) { return v > level; });
    };
    EXPECT_GT(above(lit, median(lit) + 500), 20);
    EXPECT_EQ(above(shut, median(shut) + 500), 0);
    // The lit median must exceed the dark one by the glow of 3 electrons a second at 1.5 electrons
    // per unit, with 10% slack.
    EXPECT_GT(median(lit), median(shut) + 3 * light.seconds / 1.5 * 0.9) << "the sky's glow";
}

TEST_F(Sky, ABiasFrameIsThePedestalAndReadNoise)
{
    const auto s = sky(R"({"bias": 500, "read_noise": 12, "gain": 2})");
    sim::Exposure bias = full_frame(0);
    bias.shutter_open = false;
    const Stats b = stats(s->render(bias), sensor.array_width, 0, 0, 600, 400);
    // Over 240000 pixels the mean lands within 0.1 of the pedestal, and sigma is 12 electrons / 2
    // = 6 units.
    EXPECT_NEAR(b.mean, 500, 0.1);
    EXPECT_NEAR(b.sigma, 6, 0.1) << "12 electrons at 2 electrons per unit";
}

TEST_F(Sky, AFloodedSensorSaturatesItsVisiblePixels)
{
    sim::Exposure e = full_frame(0.1);
    e.flood = true;
    e.shutter_open = false;
    const auto image = sky()->render(e);
    const Stats visible = stats(image, sensor.array_width, 20, 10, 580, 390);
    EXPECT_EQ(visible.min, 65535);
    const Stats overscan = stats(image, sensor.array_width, 0, 0, 20, 400);
    // The overscan stays below 1100, the pedestal plus noise, so flooding lights the visible area
    // only.
    EXPECT_LT(overscan.max, 1100) << "no light outside the visible area";
    // A shallow well at a high gain fills short of the converter's limit.
    const auto shallow = sky(R"({"full_well": 20000, "gain": 2, "read_noise": 0})")->render(e);
    // 20000 electrons at 2 electrons a unit give 10000 units on the 1000 pedestal, so 11000, far
    // below 65535. Zero read noise makes the value exact, and pixel (100, 100) lies inside the
    // visible area.
    EXPECT_EQ(shallow[size_t(100) * 600 + 100], 1000 + 10000);
}

TEST_F(Sky, DarkCurrentGrowsWithTimeAndTemperature)
{
    // 4 electrons a second at 0 degrees, doubling every 6 degrees.
    const auto s = sky(R"({"dark_current": 4, "hot_pixels": 0, "gain": 1})");
    // With a gain of 1, the mean less the 1000 pedestal is the dark charge in electrons.
    auto dark_electrons = [&](double seconds, double celsius) {
        sim::Exposure e = full_frame(seconds);
        e.shutter_open = false;
        e.sensor_celsius = celsius;
        return stats(s->render(e), sensor.array_width, 20, 10, 580, 390).mean - 1000;
    };
    EXPECT_NEAR(dark_electrons(10, 0), 40, 0.5);
    EXPECT_NEAR(dark_electrons(20, 0), 80, 0.5);
    // Traced: 4 e/s doubled once at 6 degrees gives 8 e/s, so 80 e in 10 s. At -12 degrees the
    // rate is halved twice, so 1 e/s and 10 e in 10 s. A 0 s exposure gathers nothing at any
    // temperature.
    EXPECT_NEAR(dark_electrons(10, 6), 80, 0.5);
    EXPECT_NEAR(dark_electrons(10, -12), 10, 0.5);
    EXPECT_NEAR(dark_electrons(0, 20), 0, 0.5);
}

TEST_F(Sky, HotPixelsShowInDarkFrames)
{
    const auto s = sky(R"({"hot_pixels": 50, "hot_pixel_current": [100, 200]})");
    sim::Exposure dark = full_frame(10);
    dark.shutter_open = false;
    const auto image = s->render(dark);
    sim::StarFieldSettings settings;
    settings.hot_pixels_per_megapixel = 50;
    settings.hot_pixel_min = 100;
    settings.hot_pixel_max = 200;
    // A StarField built with the same hot-pixel settings lists where the hot pixels should be in
    // the visible area. The test expects the sky to place them at the same spots.
    const auto hot = sim::StarField(settings).hot_pixels(20, 10, 580, 390);
    ASSERT_GE(hot.size(), 3u);
    for (const auto& p : hot)  // at least 1000 electrons in 10 s: 666 units above the pedestal
        EXPECT_GT(image[size_t(p.y) * 600 + size_t(p.x)], 1500) << p.x << "," << p.y;
    // Outside the visible area nothing is hot.
    EXPECT_LT(stats(image, 600, 0, 0, 600, 10).max, 1100);
}

TEST_F(Sky, OverscanReadsBiasAndReadNoiseOnly)
{
    const auto image = sky()->render(full_frame(100));
    struct Region {
        const char* name;
        int c0, r0, c1, r1;
    } overscan[] = {{"left", 0, 0, 20, 400},
                    {"right", 580, 0, 600, 400},
                    {"top", 0, 0, 600, 10},
                    {"bottom", 0, 390, 600, 400}};
    for (const auto& o : overscan) {
        const Stats s = stats(image, sensor.array_width, o.c0, o.r0, o.c1, o.r1);
        EXPECT_NEAR(s.mean, 1000, 0.5) << o.name;
        EXPECT_NEAR(s.sigma, 6, 0.3) << o.name;
        // 1000 + 42 is seven sigma of 6 units above the pedestal.
        EXPECT_LT(s.max, 1000 + 6 * 7) << o.name;
    }
    // 100 s gives at least 300 electrons of light, or 200 units at 1.5 electrons per unit.
    EXPECT_GT(stats(image, sensor.array_width, 20, 10, 580, 390).mean, 1000 + 300 / 1.5);
    // Beyond the array too.
    sim::Exposure beyond = full_frame(100);
    // Column 700 lies past the 600-column array, so these 50 columns read pedestal and noise only.
    beyond.ul_x = 700;
    beyond.columns = 50;
    EXPECT_LT(stats(sky()->render(beyond), 50, 0, 0, 50, 400).max, 1000 + 6 * 7);
}

TEST_F(Sky, ASubFrameIsThatPartOfTheFullFrame)
{
    const auto s = sky();
    const auto full = s->render(full_frame(5, 3));
    // The cases are the whole frame, an inner window, a narrow full-height strip, and the single
    // last pixel (599, 399). Frame number 3 keeps the noise identical to the full frame.
    for (const auto& [x, y, w, h] : std::vector<std::array<int, 4>>{
             {0, 0, 600, 400}, {100, 50, 64, 32}, {5, 0, 30, 400}, {599, 399, 1, 1}}) {
        sim::Exposure e = full_frame(5, 3);
        e.ul_x = x;
        e.ul_y = y;
        e.columns = w;
        e.rows = h;
        const auto part = s->render(e);
        ASSERT_EQ(part.size(), size_t(w) * h);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                ASSERT_EQ(part[size_t(r) * w + c], full[size_t(y + r) * 600 + x + c])
                    << "at " << x + c << "," << y + r;
    }
}

TEST_F(Sky, BinningSumsTheUnbinnedPixels)
{
    // No hot pixels: their charge in a binned frame is no sum of noisy values.
    const auto s = sky(R"({"hot_pixels": 0})");
    const sim::Star star = brightest_star();
    // Short enough that no sum saturates, then long enough that all do.
    const double seconds = seconds_for(star, 5e4), long_seconds = seconds_for(star, 2e6);
    const auto full = s->render(full_frame(seconds, 4));
    for (int bin : {2, 3, 4}) {
        SCOPED_TRACE("bin " + std::to_string(bin));
        sim::Exposure e = full_frame(seconds, 4);
        e.hbin = e.vbin = bin;
        // Integer division drops leftover rows: with bin 3 there are 133 rows, covering 399
        // unbinned rows. The loops at 683 sum only those rows.
        e.columns = 600 / bin;
        e.rows = 400 / bin;
        const auto binned = s->render(e);
        // Light summed over the frame, above the pedestal, in units.
        double full_light = 0, binned_light = 0;
        for (int r = 0; r < e.rows * bin; ++r)
            for (int c = 0; c < e.columns * bin; ++c)
                full_light += full[size_t(r) * 600 + c] - 1000.0;
        for (uint16_t v : binned)
            binned_light += v - 1000.0;
        EXPECT_NEAR(binned_light / full_light, 1.0, 0.01);
        // The star is where the full frame has it, with its light.
        const int bc = int(star.x) / bin, br = int(star.y) / bin;
        double full_star = 0, binned_star = 0;
        for (int r = (br - 1) * bin; r < (br + 2) * bin; ++r)
            for (int c = (bc - 1) * bin; c < (bc + 2) * bin; ++c)
                full_star += full[size_t(r) * 600 + c] - 1000.0;
        for (int r = br - 1; r <= br + 1; ++r)
            for (int c = bc - 1; c <= bc + 1; ++c)
                binned_star += binned[size_t(r) * e.columns + c] - 1000.0;
        EXPECT_NEAR(binned_star / full_star, 1.0, 0.05);
        // At least 80% of 5e4 electrons at 1.5 per unit, about 26667 units.
        EXPECT_GT(binned_star, 5e4 / 1.5 * 0.8);
        // Sums clip at the converter's limit.
        e.seconds = long_seconds;
        EXPECT_EQ(s->render(e)[size_t(br) * e.columns + bc], 65535);
    }
    // Sub-frames of a binned frame agree with it too.
    sim::Exposure e = full_frame(10, 4);
    e.hbin = e.vbin = 2;
    e.columns = 300;
    e.rows = 200;
    const auto whole = s->render(e);
    // The offset is in unbinned pixels: at bin 2, (40, 20) is binned column 20, row 10, which the
    // check below indexes in the 300-wide frame.
    e.ul_x = 40;
    e.ul_y = 20;
    e.columns = 10;
    e.rows = 10;
    const auto part = s->render(e);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c)
            ASSERT_EQ(part[size_t(r) * 10 + c], whole[size_t(10 + r) * 300 + 20 + c]);
}

TEST_F(Sky, AFocuserAwayFromBestFocusWidensTheStars)
{
    // 1000 focuser steps from best focus at 0.01 give the 10 pixels of blur noted below.
    const std::string focused = R"({"focuser": "zebfoc0", "best_focus": 5000, "defocus": 0.01})";
    const auto s = sky(focused);
    const sim::Star star = brightest_star();
    sim::Exposure e = full_frame(seconds_for(star, 2e5));  // bright, far from saturation
    // Half-maximum width of the star along its row, above the sky.
    auto width = [&](const std::vector<uint16_t>& image) {
        const double sky_level = median(image);
        const size_t row = size_t(star.y) * 600;
        const double peak = *std::max_element(&image[row + size_t(star.x) - 40],
                                              &image[row + size_t(star.x) + 40]) -
                            sky_level;
        int wide = 0;
        for (int c = int(star.x) - 40; c < int(star.x) + 40; ++c)
            wide += image[row + c] - sky_level > peak / 2;
        return wide;
    };
    // Rendered before any position is set in the shared world.
    const auto unpublished = s->render(e);
    shared.world->set("zebfoc0.position", 5000);
    const auto at_best = s->render(e);
    EXPECT_EQ(unpublished, at_best) << "without a position the stars are in focus";
    EXPECT_LE(width(at_best), 4);
    shared.world->set("zebfoc0.position", 6000);  // 10 pixels of blur
    const int blurred = width(s->render(e));
    EXPECT_GE(blurred, 8);
    EXPECT_LE(blurred, 13);
    shared.world->set("zebfoc0.position", 4000);
    // 4000 and 6000 are both 1000 steps off, so the blur is the same.
    EXPECT_EQ(width(s->render(e)), blurred) << "either side of best focus";
    // The sky follows only the focuser named in its description.
    shared.world->set("zebfoc1.position", 9000);
    shared.world->set("zebfoc0.position", 5000);
    EXPECT_EQ(s->render(e), at_best) << "another focuser changes nothing";
}

TEST_F(Sky, TheTestPatternIsStillThere)
{
    const auto s = sky(R"({"pattern": "test"})");
    sim::Exposure e = full_frame(5);
    e.ul_x = 3;
    e.ul_y = 4;
    e.hbin = 2;
    e.columns = 10;
    e.rows = 2;
    const auto image = s->render(e);
    // vbin keeps its default of 1 here, so output column c maps to unbinned x = 3 + 2c and row r
    // to y = 4 + r.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 10; ++c)
            EXPECT_EQ(image[size_t(r) * 10 + c], sim::test_pattern_value(3 + 2 * c, 4 + r, 2, 1));
}

TEST_F(Sky, AMistakeInTheSkyNamesItsPlace)
{
    struct Case {
        const char* sky;
        const char* error;
    } cases[] = {
        {R"({"pattern": "rainbow"})", "usb[0].camera.sky.pattern: expected \"stars\" or \"test\""},
        {R"({"gain": 0})", "usb[0].camera.sky.gain: expected a number above 0"},
        {R"({"read_noise": -1})", "usb[0].camera.sky.read_noise: expected a number of at least 0"},
        {R"({"star_flux": [100, 10]})",
         "usb[0].camera.sky.star_flux: expected [lowest, highest], both above 0"},
        {R"({"star_flux": 100})", "usb[0].camera.sky.star_flux: expected a list of 2 values"},
        {R"({"fwhm": 100})", "usb[0].camera.sky.fwhm: too large (at most 60)"},
        {R"({"focuser": 3})", "usb[0].camera.sky.focuser: expected a text"},
        {R"([1])", "usb[0].camera.sky: expected an object"},
    };
    // Each bad sky must throw a runtime_error whose message names the path of the faulty field. A
    // sky that is accepted fails the case.
    for (const auto& c : cases) {
        try {
            sky(c.sky);
            ADD_FAILURE() << c.sky << " was accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
}

// A camera that does not know its geometry yet lights all it reads.
TEST_F(Sky, WithoutAGeometryEveryPixelSeesLight)
{
    // A default SensorGeometry declares no overscan. After 100 s, columns 0 to 20 then show more
    // than 250 electrons of glow above the pedestal.
    const auto image = sky("{}", sim::SensorGeometry{})->render(full_frame(100));
    EXPECT_GT(stats(image, 600, 0, 0, 20, 400).mean, 1000 + 250 / 1.5);
}

}  // namespace
