#include "sim/sky/star_field.h"

#include <cmath>

#include "sim/sky/sensor_noise.h"

namespace sim {
namespace {

constexpr int64_t cell = 128;  // pixels on a side of the cells objects are made in

int64_t cell_of(int64_t coordinate)
{
    return coordinate >= 0 ? coordinate / cell : -((-coordinate + cell - 1) / cell);
}

// Calls make(random, left, top) for every cell that meets the rectangle,
// with a generator keyed on the cell, and keeps what falls inside.
template <typename Object, typename Make>
std::vector<Object> in_cells(uint64_t seed, double per_megapixel, int64_t x0, int64_t y0,
                             int64_t x1, int64_t y1, Make make)
{
    std::vector<Object> found;
    if (x1 <= x0 || y1 <= y0 || per_megapixel <= 0)
        return found;
    const double mean = per_megapixel * double(cell * cell) / 1e6;
    for (int64_t cy = cell_of(y0); cy <= cell_of(y1 - 1); ++cy)
        for (int64_t cx = cell_of(x0); cx <= cell_of(x1 - 1); ++cx) {
            KeyedRandom random(mix64(seed, uint64_t(cx), uint64_t(cy)));
            for (int n = random.poisson(mean); n > 0; --n) {
                Object o = make(random, double(cx * cell), double(cy * cell));
                if (o.x >= x0 && o.x < x1 && o.y >= y0 && o.y < y1)
                    found.push_back(o);
            }
        }
    return found;
}

}  // namespace

std::vector<Star> StarField::stars(int64_t x0, int64_t y0, int64_t x1, int64_t y1) const
{
    const StarFieldSettings& s = settings_;
    return in_cells<Star>(s.seed, s.stars_per_megapixel, x0, y0, x1, y1,
                          [&](KeyedRandom& random, double left, double top) {
                              Star star;
                              star.x = left + random.uniform() * cell;
                              star.y = top + random.uniform() * cell;
                              // 1/flux is uniform between the two limits.
                              const double inverse =
                                  1 / s.brightest +
                                  random.uniform() * (1 / s.faintest - 1 / s.brightest);
                              star.flux = 1 / inverse;
                              return star;
                          });
}

std::vector<HotPixel> StarField::hot_pixels(int64_t x0, int64_t y0, int64_t x1, int64_t y1) const
{
    const StarFieldSettings& s = settings_;
    // Another key than the stars': the sensor's defects are not the sky's.
    return in_cells<HotPixel>(mix64(s.seed ^ 0x686F74706978656Cull), s.hot_pixels_per_megapixel, x0,
                              y0, x1, y1, [&](KeyedRandom& random, double left, double top) {
                                  HotPixel p;
                                  p.x = int32_t(left + double(random.next() % cell));
                                  p.y = int32_t(top + double(random.next() % cell));
                                  p.current =
                                      s.hot_pixel_min *
                                      std::pow(s.hot_pixel_max / s.hot_pixel_min, random.uniform());
                                  return p;
                              });
}

}  // namespace sim
