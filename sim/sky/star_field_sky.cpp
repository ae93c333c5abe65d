#include "sim/sky/star_field_sky.h"

#include <algorithm>
#include <cmath>

#include "sim/sky/sensor_noise.h"

namespace sim {
namespace {

// A half-open range of unbinned coordinates.
struct Span {
    int64_t begin = 0, end = 0;
    bool empty() const { return end <= begin; }
};

Span intersect(Span a, Span b) { return {std::max(a.begin, b.begin), std::min(a.end, b.end)}; }

// How many unbinned pixels of each binned pixel along one axis lie in `lit`.
std::vector<float> lit_counts(int64_t first, int64_t count, int64_t bin, Span lit)
{
    std::vector<float> counts(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        const Span s = intersect({first + i * bin, first + (i + 1) * bin}, lit);
        counts[size_t(i)] = s.empty() ? 0.f : float(s.end - s.begin);
    }
    return counts;
}

// The share of a star's light falling on each pixel of `pixels` along one
// axis: a Gaussian integrated over the pixel, from the difference of the
// error function at the pixel's edges (a few calls per star, none per pixel).
void pixel_shares(double centre, double sigma, Span pixels, std::vector<double>& shares)
{
    shares.resize(size_t(pixels.end - pixels.begin));
    const double scale = 1 / (sigma * std::sqrt(2.0));
    double left = std::erf((double(pixels.begin) - centre) * scale);
    for (int64_t p = pixels.begin; p < pixels.end; ++p) {
        const double right = std::erf((double(p + 1) - centre) * scale);
        shares[size_t(p - pixels.begin)] = 0.5 * (right - left);
        left = right;
    }
}

// One star's light on a frame: the lit pixels it reaches, the share of its
// light each column and each row of them gets, and its electrons.
struct Stamp {
    Span xs, ys;
    std::vector<double> share_x, share_y;
    double electrons = 0;
};

class StarFieldSky : public Sky {
public:
    StarFieldSky(const SkySettings& settings, std::shared_ptr<World> world,
                 const SensorGeometry& sensor)
        : settings_(settings), world_(std::move(world)), sensor_(sensor), field_(settings.field)
    {
    }

    std::vector<uint16_t> render(const Exposure& e) const override;

private:
    double fwhm() const;
    // The stars' stamps on the lit part of a frame, top first.
    std::vector<Stamp> stamps(double seconds, Span lit_x, Span lit_y) const;

    const SkySettings settings_;
    const std::shared_ptr<World> world_;
    const SensorGeometry sensor_;
    const StarField field_;
};

double StarFieldSky::fwhm() const
{
    const double best = settings_.fwhm;
    if (settings_.focuser.empty() || !world_)
        return best;
    const auto position = world_->get(settings_.focuser + ".position");
    if (!position)
        return best;
    const double blur = settings_.defocus * std::fabs(*position - settings_.best_focus);
    return std::min(std::sqrt(best * best + blur * blur), widest_fwhm);
}

std::vector<Stamp> StarFieldSky::stamps(double seconds, Span lit_x, Span lit_y) const
{
    const double sigma = fwhm() / (2 * std::sqrt(2 * std::log(2.0)));
    const int64_t reach = int64_t(std::ceil(4 * sigma)) + 1;
    std::vector<Stamp> stamps;
    for (const Star& star : field_.stars(lit_x.begin - reach, lit_y.begin - reach,
                                         lit_x.end + reach, lit_y.end + reach)) {
        const int64_t cx = int64_t(std::floor(star.x)), cy = int64_t(std::floor(star.y));
        Stamp stamp;
        stamp.xs = intersect({cx - reach, cx + reach + 1}, lit_x);
        stamp.ys = intersect({cy - reach, cy + reach + 1}, lit_y);
        if (stamp.xs.empty() || stamp.ys.empty())
            continue;
        pixel_shares(star.x, sigma, stamp.xs, stamp.share_x);
        pixel_shares(star.y, sigma, stamp.ys, stamp.share_y);
        stamp.electrons = star.flux * seconds;
        stamps.push_back(std::move(stamp));
    }
    std::sort(stamps.begin(), stamps.end(),
              [](const Stamp& a, const Stamp& b) { return a.ys.begin < b.ys.begin; });
    return stamps;
}

std::vector<uint16_t> StarFieldSky::render(const Exposure& exposure) const
{
    Exposure e = exposure;
    e.columns = std::max(e.columns, 0);
    e.rows = std::max(e.rows, 0);
    e.hbin = std::max(e.hbin, 1);
    e.vbin = std::max(e.vbin, 1);
    const size_t columns = size_t(e.columns), rows = size_t(e.rows);
    std::vector<uint16_t> image(columns * rows);
    if (image.empty())
        return image;

    const SensorSettings& s = settings_.sensor;
    const Span frame_x{e.ul_x, e.ul_x + int64_t(e.columns) * e.hbin};
    const Span frame_y{e.ul_y, e.ul_y + int64_t(e.rows) * e.vbin};
    // Light and dark current reach only the light-sensitive pixels; a camera
    // that does not know its geometry lights all it reads.
    const bool known = sensor_.visible_width > 0 && sensor_.visible_height > 0;
    const Span lit_x =
        known ? intersect(frame_x, {sensor_.visible_left,
                                    int64_t(sensor_.visible_left) + sensor_.visible_width})
              : frame_x;
    const Span lit_y = known
                           ? intersect(frame_y, {sensor_.visible_top, int64_t(sensor_.visible_top) +
                                                                          sensor_.visible_height})
                           : frame_y;
    const std::vector<float> lit_columns = lit_counts(e.ul_x, e.columns, e.hbin, lit_x);
    const std::vector<float> lit_rows = lit_counts(e.ul_y, e.rows, e.vbin, lit_y);

    // Electrons every lit pixel collects alike: dark current, and the sky
    // through an open shutter; a flooded sensor has had more light than its
    // wells hold.
    const double seconds = std::max(e.seconds, 0.0);
    const double dark_factor = std::exp2(e.sensor_celsius / s.dark_doubling);
    const double uniform =
        e.flood ? 2 * s.full_well
                : std::min(s.full_well, seconds * (s.dark_current * dark_factor +
                                                   (e.shutter_open ? settings_.background : 0)));
    // A pixel holds no more than its well.
    const double headroom = s.full_well - uniform;
    const bool lit = !e.flood && !lit_x.empty() && !lit_y.empty();
    std::vector<HotPixel> hot;
    std::vector<Stamp> stars;
    if (lit) {
        hot = field_.hot_pixels(lit_x.begin, lit_y.begin, lit_x.end, lit_y.end);
        std::sort(hot.begin(), hot.end(),
                  [](const HotPixel& a, const HotPixel& b) { return a.y < b.y; });
        if (e.shutter_open)
            stars = stamps(seconds, lit_x, lit_y);
    }

    // Row by row (a whole frame of means would cost more in fresh memory
    // than the drawing): the electrons each delivered pixel of the row
    // collects, then shot noise on that charge, which the wells cap, then
    // read noise.  Two normal deviates per delivered pixel come from one
    // random word keyed on the frame, the binning and the pixel's place: the
    // same frame number gives the same frame, and a sub-frame the same
    // pixels as the full frame.
    const NormalDeviates& normal = NormalDeviates::table();
    const double per_electron = 1 / s.gain;
    const uint64_t frame_key = mix64(mix64(e.frame_number) ^ mix64(settings_.field.seed),
                                     uint64_t(e.hbin), uint64_t(e.vbin));
    std::vector<float> line(columns);
    size_t next_hot = 0, next_star = 0;
    std::vector<const Stamp*> active;
    for (size_t r = 0; r < rows; ++r) {
        const Span band{frame_y.begin + int64_t(r) * e.vbin,
                        frame_y.begin + int64_t(r + 1) * e.vbin};
        for (size_t c = 0; c < columns; ++c)
            line[c] = float(uniform) * lit_columns[c] * lit_rows[r];
        for (; next_hot < hot.size() && hot[next_hot].y < band.end; ++next_hot)
            line[size_t((hot[next_hot].x - e.ul_x) / e.hbin)] +=
                float(std::min(headroom, hot[next_hot].current * dark_factor * seconds));
        for (; next_star < stars.size() && stars[next_star].ys.begin < band.end; ++next_star)
            active.push_back(&stars[next_star]);
        std::erase_if(active, [&](const Stamp* st) { return st->ys.end <= band.begin; });
        for (const Stamp* st : active) {
            const Span ys = intersect(st->ys, band);
            for (int64_t y = ys.begin; y < ys.end; ++y) {
                const double row = st->electrons * st->share_y[size_t(y - st->ys.begin)];
                for (int64_t x = st->xs.begin; x < st->xs.end; ++x)
                    line[size_t((x - e.ul_x) / e.hbin)] +=
                        float(std::min(row * st->share_x[size_t(x - st->xs.begin)], headroom));
            }
        }

        const uint64_t row_key = mix64(frame_key + uint64_t(band.begin) * 0xD1B54A32D192ED03ull);
        const double row_wells = s.full_well * lit_rows[r];
        uint16_t* out = &image[r * columns];
        for (size_t c = 0; c < columns; ++c) {
            const double electrons = line[c];
            const uint64_t random = mix64(row_key + uint64_t(frame_x.begin + int64_t(c) * e.hbin));
            const double charge = std::min(electrons + std::sqrt(electrons) * normal(random),
                                           row_wells * lit_columns[c]);
            const double read = charge + s.read_noise * normal(random << 16);
            const double adu = s.bias + read * per_electron + 0.5;
            out[c] = adu <= 0 ? 0 : adu >= 65535 ? 65535 : uint16_t(adu);
        }
    }
    return image;
}

}  // namespace

std::unique_ptr<Sky> make_star_field_sky(const SkySettings& settings, std::shared_ptr<World> world,
                                         const SensorGeometry& sensor)
{
    return std::make_unique<StarFieldSky>(settings, std::move(world), sensor);
}

}  // namespace sim
