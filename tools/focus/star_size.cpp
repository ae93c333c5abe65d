#include "tools/focus/star_size.h"

#include <algorithm>
#include <cmath>

namespace focus {
namespace {

constexpr double widest_circle = 100;  // pixels: the largest circle a star is measured in
constexpr double least_hfr = 0.5;      // pixels: anything smaller is a hot pixel or a cosmic ray
// A pixel this high has met the converter's (or its well's) top: the star's
// core is cut flat, and it seems wider than it is.
constexpr uint16_t saturation = 65000;

struct Light {
    double dx = 0, dy = 0, r = 0;  // from the centre tried
    double excess = 0;             // above the background
};

// The pixels whose centres lie within `radius` of (cx, cy); false when the
// circle leaves the frame.
bool gather(const Frame& frame, const Background& background, double cx, double cy, double radius,
            std::vector<Light>& lights, uint16_t* highest)
{
    const int x0 = int(std::floor(cx - radius)), x1 = int(std::floor(cx + radius));
    const int y0 = int(std::floor(cy - radius)), y1 = int(std::floor(cy + radius));
    if (x0 < 0 || y0 < 0 || x1 >= frame.width || y1 >= frame.height)
        return false;
    lights.clear();
    *highest = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            const double r = std::sqrt(dx * dx + dy * dy);
            if (r > radius)
                continue;
            const uint16_t v = frame.at(x, y);
            lights.push_back({dx, dy, r, double(v) - background.median});
            *highest = std::max(*highest, v);
        }
    return true;
}

// The radius within which the light adds up to half of all of it, the
// pixels taken as points at their centres and the sum interpolated between
// them.  `lights` is sorted by radius on return.
double half_flux_radius(std::vector<Light>& lights, double total)
{
    std::sort(lights.begin(), lights.end(),
              [](const Light& a, const Light& b) { return a.r < b.r; });
    const double half = total / 2;
    double sum = 0, last_r = 0, last_sum = 0;
    for (const Light& l : lights) {
        sum += l.excess;
        if (sum >= half && l.excess > 0)
            return last_r + (half - last_sum) / (sum - last_sum) * (l.r - last_r);
        last_r = l.r;
        last_sum = sum;
    }
    return last_r;
}

double median_of(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + long(middle), values.end());
    const double upper = values[middle];
    if (values.size() % 2)
        return upper;
    return (upper + *std::max_element(values.begin(), values.begin() + long(middle))) / 2;
}

// Measures from a first guess of the radius; the circle follows the star
// until its radius settles.
bool measure_from(const Frame& frame, const Background& background, double x, double y,
                  double guess, StarSize* star)
{
    std::vector<Light> lights;
    double cx = x, cy = y, hfr = std::max(guess, 1.0);
    uint16_t highest = 0;
    double total = 0;
    for (int round = 0; round < 10; ++round) {
        const double radius = std::min(widest_circle, std::max(4.0, 3 * hfr + 1));
        if (!gather(frame, background, cx, cy, radius, lights, &highest))
            return false;
        // The centroid of the light that stands above the background.
        double sum = 0, sx = 0, sy = 0;
        for (const Light& l : lights)
            if (l.excess > 0) {
                sum += l.excess;
                sx += l.excess * l.dx;
                sy += l.excess * l.dy;
            }
        if (sum <= 0)
            return false;
        cx += sx / sum;
        cy += sy / sum;
        if (!gather(frame, background, cx, cy, radius, lights, &highest))
            return false;
        total = 0;
        for (const Light& l : lights)
            total += l.excess;
        // Light that the background's own noise could make is no star.
        if (total < 5 * background.noise * std::sqrt(double(lights.size())))
            return false;
        const double last = hfr;
        hfr = half_flux_radius(lights, total);
        if (std::fabs(hfr - last) < 0.01 * last)
            break;
    }
    if (hfr < least_hfr)
        return false;
    *star = {cx, cy, hfr, total, highest >= saturation};
    return true;
}

}  // namespace

bool measure_star(const Frame& frame, const Background& background, double x, double y,
                  StarSize* star)
{
    return !frame.empty() && measure_from(frame, background, x, y, 2, star);
}

FrameFocus measure_focus(const Frame& frame)
{
    FrameFocus focus;
    if (frame.empty())
        return focus;
    const Background background = measure_background(frame);
    auto near_one = [&](double x, double y, double reach) {
        for (const StarSize& s : focus.sizes)
            if (std::hypot(s.x - x, s.y - y) < reach * s.hfr + 1)
                return true;
        return false;
    };
    // The widest scale first: a blurred star is then measured once, not at
    // every bump the noise makes on it unbinned.
    for (const int factor : {8, 4, 2, 1}) {
        int width = frame.width, height = frame.height;
        std::vector<uint16_t> binned;
        if (factor > 1)
            binned = bin_frame(frame, factor, &width, &height);
        const Frame scaled = factor > 1 ? Frame{width, height, binned.data()} : frame;
        if (scaled.empty())
            continue;
        for (const Peak& p : find_peaks(scaled, measure_background(scaled))) {
            const double x = (p.x + 0.5) * factor, y = (p.y + 0.5) * factor;
            if (near_one(x, y, 2))
                continue;
            StarSize star;
            if (measure_from(frame, background, x, y, 2.0 * factor, &star) &&
                !near_one(star.x, star.y, 1))
                focus.sizes.push_back(star);
        }
    }
    std::vector<double> radii, unsaturated;
    for (const StarSize& s : focus.sizes) {
        radii.push_back(s.hfr);
        if (!s.saturated)
            unsaturated.push_back(s.hfr);
    }
    if (!unsaturated.empty())
        radii = unsaturated;
    focus.stars = int(radii.size());
    focus.hfr = median_of(radii);
    std::vector<double> deviations;
    for (double r : radii)
        deviations.push_back(std::fabs(r - focus.hfr));
    focus.spread = 1.4826 * median_of(deviations);
    return focus;
}

}  // namespace focus
