// Stars and their sizes on frames drawn here: Gaussian stars integrated
// over each pixel, as a sensor records them, on a noisy background.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "tools/focus/star_size.h"

namespace {

struct DrawnStar {
    double x, y, fwhm, electrons;
};

// A frame: background 1000 with Gaussian noise, the stars, and hot pixels.
class DrawnFrame {
public:
    DrawnFrame(int width, int height, double noise, unsigned seed = 1)
        : width_(width), height_(height), values_(size_t(width) * height, 1000.0)
    {
        std::mt19937 random(seed);
        std::normal_distribution<double> normal(0, noise);
        for (double& v : values_)
            v += normal(random);
    }
    void star(const DrawnStar& s)
    {
        const double sigma = s.fwhm / (2 * std::sqrt(2 * std::log(2.0)));
        auto share = [&](double centre, int p) {
            const double k = 1 / (sigma * std::sqrt(2.0));
            return 0.5 * (std::erf((p + 1 - centre) * k) - std::erf((p - centre) * k));
        };
        const int reach = int(5 * sigma) + 2;
        for (int y = int(s.y) - reach; y <= int(s.y) + reach; ++y)
            for (int x = int(s.x) - reach; x <= int(s.x) + reach; ++x)
                if (x >= 0 && y >= 0 && x < width_ && y < height_)
                    values_[size_t(y) * width_ + x] += s.electrons * share(s.x, x) * share(s.y, y);
    }
    void hot_pixel(int x, int y, double excess) { values_[size_t(y) * width_ + x] += excess; }
    std::vector<uint16_t> pixels() const
    {
        std::vector<uint16_t> p(values_.size());
        for (size_t i = 0; i < p.size(); ++i)
            p[i] = uint16_t(std::clamp(std::lround(values_[i]), 0l, 65535l));
        return p;
    }
    focus::Frame frame(const std::vector<uint16_t>& p) const { return {width_, height_, p.data()}; }

private:
    int width_, height_;
    std::vector<double> values_;
};

// A Gaussian star's half-flux radius is half its full width at half
// maximum: measured so, in focus and far from it, wherever it sits on its
// pixel.
TEST(StarSize, HalfFluxRadiusOfGaussianStars)
{
    for (const double fwhm : {2.0, 2.5, 4.0, 8.0, 16.0, 30.0, 50.0})
        for (const double offset : {0.0, 0.25, 0.5}) {
            // Its peak 30000 above the background of 1000.
            const double sigma = fwhm / 2.3548;
            DrawnFrame drawn(400, 400, 5);
            drawn.star({200.3 + offset, 199.8 + offset, fwhm, 30000 * 2 * M_PI * sigma * sigma});
            const auto pixels = drawn.pixels();
            const focus::Frame frame = drawn.frame(pixels);
            focus::StarSize star;
            ASSERT_TRUE(
                focus::measure_star(frame, focus::measure_background(frame), 200, 200, &star))
                << fwhm;
            EXPECT_NEAR(star.hfr, fwhm / 2, 0.04 * fwhm / 2 + 0.1) << fwhm << " " << offset;
            EXPECT_NEAR(star.x, 200.3 + offset, 0.1) << fwhm;
            EXPECT_NEAR(star.y, 199.8 + offset, 0.1) << fwhm;
            EXPECT_FALSE(star.saturated);
        }
}

// A frame's stars, found at every scale, each measured once: their median
// radius, how much the radii differ, and no hot pixel among them.
TEST(StarSize, FrameOfStarsInAndOutOfFocus)
{
    for (const double fwhm : {2.5, 6.0, 20.0, 45.0}) {
        DrawnFrame drawn(512, 512, 6, 7);
        const double places[][2] = {
            {120.2, 130.7}, {380.5, 140.1}, {250.9, 260.4}, {130.6, 390.3}, {390.1, 380.8}};
        for (const auto& p : places)
            drawn.star({p[0], p[1], fwhm, 4e5});
        drawn.hot_pixel(60, 60, 3000);
        drawn.hot_pixel(450, 30, 800);
        const auto pixels = drawn.pixels();
        const focus::FrameFocus f = focus::measure_focus(drawn.frame(pixels));
        EXPECT_EQ(f.stars, 5) << fwhm;
        EXPECT_EQ(f.sizes.size(), 5u) << fwhm;
        EXPECT_NEAR(f.hfr, fwhm / 2, 0.06 * fwhm / 2 + 0.1) << fwhm;
        EXPECT_LT(f.spread, 0.1 * fwhm / 2 + 0.1) << fwhm;
    }
}

TEST(StarSize, NoStarsOnANoisyBackgroundOrHotPixels)
{
    DrawnFrame drawn(300, 200, 8, 3);
    for (int i = 0; i < 6; ++i)
        drawn.hot_pixel(20 + 40 * i, 30 + 25 * i, 500 + 2000 * i);
    const auto pixels = drawn.pixels();
    const focus::FrameFocus f = focus::measure_focus(drawn.frame(pixels));
    EXPECT_FALSE(f.found());
    EXPECT_EQ(f.sizes.size(), 0u);
}

// A saturated star's flat top makes it seem wider: it counts only when no
// other star is there.  A star whose circle the edge cuts is not measured.
TEST(StarSize, SaturatedStarsAndStarsAtTheEdge)
{
    DrawnFrame drawn(300, 300, 5);
    drawn.star({100.5, 100.5, 3, 5e6});  // saturated
    drawn.star({200.5, 200.5, 3, 1e5});
    drawn.star({2.5, 150.5, 3, 1e5});  // at the edge
    auto pixels = drawn.pixels();
    focus::FrameFocus f = focus::measure_focus(drawn.frame(pixels));
    ASSERT_EQ(f.sizes.size(), 2u);
    EXPECT_EQ(f.stars, 1);
    EXPECT_NEAR(f.hfr, 1.5, 0.15);

    DrawnFrame alone(300, 300, 5);
    alone.star({100.5, 100.5, 3, 5e6});
    pixels = alone.pixels();
    f = focus::measure_focus(alone.frame(pixels));
    ASSERT_EQ(f.stars, 1);
    EXPECT_TRUE(f.sizes[0].saturated);
    EXPECT_GT(f.hfr, 1.5);
}

}  // namespace
