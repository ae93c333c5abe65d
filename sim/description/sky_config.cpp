// Reading a camera's "sky" object (docs/simulator.md, "The sky").
#include <array>
#include <cstdint>
#include <limits>

#include "sim/sky/sky.h"
#include "sim/sky/star_field_sky.h"

namespace sim {
namespace {

// [low, high] with 0 < low <= high.
void range(const Reading& sky, const char* field, double& low, double& high)
{
    // Starts from the current values, so a missing field leaves low and high unchanged. values()
    // checks that the list has 2 entries and that both are numbers.
    std::array<double, 2> r{low, high};
    sky.values(field, r);
    // The check also runs on the fallbacks. For example, [5, 2] fails, [2, 2] passes and [0, 3]
    // fails.
    if (!(r[0] > 0 && r[0] <= r[1]))
        sky.invalid(field, "expected [lowest, highest], both above 0");
    low = r[0];
    high = r[1];
}

// Each setting falls back to the default it replaces in SkySettings. gain, full_well,
// dark_doubling and fwhm must be above 0, best_focus may be any number, and the rest must be at
// least 0.
SkySettings read_star_field(const Reading& sky)
{
    SkySettings s;
    StarFieldSettings& f = s.field;
    f.seed = sky.number("seed", f.seed, std::numeric_limits<uint64_t>::max());
    f.stars_per_megapixel = sky.real_at_least("stars", f.stars_per_megapixel, 0);
    range(sky, "star_flux", f.faintest, f.brightest);
    f.hot_pixels_per_megapixel = sky.real_at_least("hot_pixels", f.hot_pixels_per_megapixel, 0);
    range(sky, "hot_pixel_current", f.hot_pixel_min, f.hot_pixel_max);

    SensorSettings& n = s.sensor;
    n.bias = sky.real_at_least("bias", n.bias, 0);
    n.read_noise = sky.real_at_least("read_noise", n.read_noise, 0);
    n.gain = sky.real_at_least("gain", n.gain, 0, true);
    n.full_well = sky.real_at_least("full_well", n.full_well, 0, true);
    n.dark_current = sky.real_at_least("dark_current", n.dark_current, 0);
    n.dark_doubling = sky.real_at_least("dark_doubling", n.dark_doubling, 0, true);

    s.background = sky.real_at_least("background", s.background, 0);
    s.fwhm = sky.real_at_least("fwhm", s.fwhm, 0, true);
    // fwhm is also bounded from above by widest_fwhm, which the message shows cut to an int.
    if (s.fwhm > widest_fwhm)
        sky.invalid("fwhm", "too large (at most " + std::to_string(int(widest_fwhm)) + ")");
    s.focuser = sky.text("focuser", s.focuser);
    s.best_focus = sky.real("best_focus", s.best_focus);
    s.defocus = sky.real_at_least("defocus", s.defocus, 0);
    return s;
}

}  // namespace

// A missing "sky" object reads as an empty one, which gives the star field with every default. For
// "test", no other field is read or checked.
std::unique_ptr<Sky> read_sky(const Reading& camera, const Shared& shared,
                              const SensorGeometry& sensor)
{
    const Reading sky = camera.object("sky");
    const std::string pattern = sky.text("pattern", "stars");
    if (pattern == "test")
        return make_test_pattern_sky();
    if (pattern != "stars")
        sky.invalid("pattern", "expected \"stars\" or \"test\"");
    return make_star_field_sky(read_star_field(sky), shared.world, sensor);
}

}  // namespace sim
