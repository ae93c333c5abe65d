/*
 * Keeps the picture as RGB bytes, three per pixel, top row first. Every shape ends in fill, and
 * fill ends in dot, which drops pixels outside the picture, so callers may draw partly off the
 * edge. The PNG is made from these bytes as they stand.
 */
#include "tools/focus/plot_canvas.h"

#include <algorithm>
#include <cmath>

#include "tools/focus/pixel_font.h"
#include "tools/focus/png_file.h"

namespace focus {

Canvas::Canvas(int width, int height, Colour background)
    : width_(std::max(1, width)), height_(std::max(1, height)),
      rgb_(size_t(width_) * size_t(height_) * 3)
{
    fill(0, 0, width_ - 1, height_ - 1, background);
}

void Canvas::dot(int x, int y, Colour c)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    uint8_t* p = &rgb_[(size_t(y) * size_t(width_) + size_t(x)) * 3];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
}

void Canvas::fill(int x0, int y0, int x1, int y1, Colour c)
{
    // The corners may come in either order: the loops run from the lesser to the greater, clipped
    // to the picture first, so off-picture rows are never visited.
    for (int y = std::max(0, std::min(y0, y1)); y <= std::min(height_ - 1, std::max(y0, y1)); ++y)
        for (int x = std::max(0, std::min(x0, x1)); x <= std::min(width_ - 1, std::max(x0, x1));
             ++x)
            dot(x, y, c);
}

void Canvas::line(double x0, double y0, double x1, double y1, Colour c, int thickness, int dash)
{
    const double length = std::hypot(x1 - x0, y1 - y0);
    const int steps = std::max(1, int(std::ceil(length)));
    const int before = (thickness - 1) / 2, after = thickness / 2;
    for (int i = 0; i <= steps; ++i) {
        // With dash 3, points 0 to 2 are drawn, 3 to 5 are skipped, and so on, counted along the
        // line's points rather than in pixels.
        if (dash > 0 && (i / dash) % 2)
            continue;
        const int x = int(std::lround(x0 + (x1 - x0) * i / steps));
        const int y = int(std::lround(y0 + (y1 - y0) * i / steps));
        fill(x - before, y - before, x + after, y + after, c);
    }
}

void Canvas::circle(double x, double y, double radius, Colour c, bool filled)
{
    const int reach = int(std::ceil(radius)) + 1;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            const int px = int(std::lround(x)) + dx, py = int(std::lround(y)) + dy;
            const double r = std::hypot(px - x, py - y);
            // An outline keeps the pixels whose centres lie within 0.75 of the radius, a ring
            // about 1.5 pixels wide.
            if (filled ? r <= radius : std::fabs(r - radius) <= 0.75)
                dot(px, py, c);
        }
}

void Canvas::text(int x, int y, const std::string& text, Colour c, int scale)
{
    for (const char ch : text) {
        const uint8_t* columns = glyph(ch);
        for (int col = 0; col < glyph_width; ++col)
            for (int row = 0; row < glyph_height; ++row)
                if (columns[col] & (1u << row))
                    fill(x + col * scale, y + row * scale, x + (col + 1) * scale - 1,
                         y + (row + 1) * scale - 1, c);
        x += (glyph_width + 1) * scale;
    }
}

int Canvas::text_width(const std::string& text, int scale)
{
    // Each character advances glyph_width + 1 font pixels, and the last one's trailing gap is
    // dropped, so "ab" at scale 2 is 2 × 12 − 2 = 22.
    return text.empty() ? 0 : int(text.size()) * (glyph_width + 1) * scale - scale;
}

bool Canvas::png(std::vector<unsigned char>* file, std::string* error) const
{
    return encode_png(width_, height_, true, rgb_.data(), file, error);
}

}  // namespace focus
