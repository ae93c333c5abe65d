/*
 * Draws a focus search as a 900 x 560 PNG on a Canvas. choose_axes fits the position and radius
 * ranges to the samples worth seeing, then draw_axes and draw_legend lay out the frame.
 * make_v_curve_plot then adds the fitted hyperbola, each sample with its spread, and the
 * best-focus marker. Axes::px and py map steps and pixels of radius into the fixed plotting area
 * that every drawing step shares. The drawing order puts points over the curve and the best marker
 * over both.
 */
#include "tools/focus/v_curve_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/focus/plot_canvas.h"

namespace focus {
namespace {

constexpr int width = 900, height = 560;
// The plotting area.
constexpr int left = 90, right = 870, top = 84, bottom = 470;

const Colour white{255, 255, 255}, black{0, 0, 0}, grid{225, 225, 225}, grey{150, 150, 150},
    blue{30, 90, 200}, light_blue{150, 180, 235}, red{210, 40, 40}, green{20, 150, 60};

// A tick spacing of 1, 2 or 5 times a power of ten, about `span` / `ticks`.
double tick_step(double span, int ticks)
{
    // For example, span 780 over 6 ticks gives rough 130 and power 100; 1 x 100 falls short, so 2
    // x 100 = 200 is chosen.
    const double rough = span / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double f : {1.0, 2.0, 5.0})
        if (f * power >= rough)
            return f * power;
    return 10 * power;
}

std::string number(double value, double step)
{
    // Summing steps in the tick loop can leave a tiny negative where zero was meant; it is set to
    // exactly 0.
    if (std::fabs(value) < 1e-9 * step)
        value = 0;  // not "-0"
    char text[32];
    // Steps below 1 print one decimal (a 0.5 step shows 1.5), and larger steps print whole
    // numbers.
    std::snprintf(text, sizeof text, step < 1 ? "%.1f" : "%.0f", value);
    return text;
}

struct Axes {
    double x0, x1, y1;  // positions shown, and the largest radius (from 0)
    double px(double position) const { return left + (position - x0) / (x1 - x0) * (right - left); }
    // Radius 0 sits on bottom and y1 on top, because canvas y grows downward.
    double py(double hfr) const { return bottom - hfr / y1 * (bottom - top); }
    bool inside(double position) const { return position >= x0 && position <= x1; }
};

// The positions and radii worth seeing: those the curve was fitted to and
// the best focus, or, without a curve, every frame.
Axes choose_axes(const SearchResult& r)
{
    std::vector<const Sample*> shown;
    // The code takes the last sample as the best-focus frame, so it is shown whenever the outcome
    // is found, fitted or not.
    for (const Sample& s : r.samples)
        if (s.fitted || (r.outcome == Outcome::found && &s == &r.samples.back()))
            shown.push_back(&s);
    // Fewer than two shown positions make no range, so every sample is appended; any duplicates do
    // not change the range.
    if (shown.size() < 2)
        for (const Sample& s : r.samples)
            shown.push_back(&s);
    Axes a{0, 1, 1};
    if (shown.empty())
        return a;
    a.x0 = a.x1 = shown.front()->position;
    for (const Sample* s : shown) {
        a.x0 = std::min<double>(a.x0, s->position);
        a.x1 = std::max<double>(a.x1, s->position);
    }
    // Pads 6 % on each side, at least one step: positions 1000 to 3000 become 880 to 3120.
    const double pad = std::max(1.0, 0.06 * (a.x1 - a.x0));
    a.x0 -= pad;
    a.x1 += pad;
    // The radius range includes every found sample in view, unfitted ones too, with its spread so
    // error bars fit; y1 starts at 1, so the axis never shrinks below 1.12 px.
    for (const Sample& s : r.samples)
        if (s.found() && a.inside(s.position))
            a.y1 = std::max(a.y1, s.hfr + s.spread);
    a.y1 *= 1.12;
    return a;
}

void draw_axes(Canvas& c, const Axes& a)
{
    const double xs = tick_step(a.x1 - a.x0, 6), ys = tick_step(a.y1, 6);
    // The first tick is the lowest multiple of xs at or above x0.
    for (double x = std::ceil(a.x0 / xs) * xs; x <= a.x1; x += xs) {
        c.line(a.px(x), top, a.px(x), bottom, grid);
        c.line(a.px(x), bottom, a.px(x), bottom + 6, black);
        const std::string t = number(x, xs);
        c.text(int(a.px(x)) - Canvas::text_width(t) / 2, bottom + 12, t, black);
    }
    for (double y = 0; y <= a.y1; y += ys) {
        c.line(left, a.py(y), right, a.py(y), grid);
        c.line(left - 6, a.py(y), left, a.py(y), black);
        const std::string t = number(y, ys);
        c.text(left - 12 - Canvas::text_width(t), int(a.py(y)) - 7, t, black);
    }
    c.line(left, top, left, bottom, black, 2);
    c.line(left, bottom, right, bottom, black, 2);
    const std::string x_label = "focuser position (steps)";
    c.text((left + right - Canvas::text_width(x_label)) / 2, bottom + 40, x_label, black);
    c.text(left - 70, top - 24, "HFR (px)", black);
}

void draw_legend(Canvas& c)
{
    int x = right - 330;
    const int y = top - 24;
    c.circle(x, y + 7, 5, blue, true);
    c.text(x + 12, y, "measured", black);
    x += 120;
    c.line(x - 6, y + 7, x + 14, y + 7, red, 3);
    c.text(x + 20, y, "fit", black);
    x += 64;
    c.line(x, y - 2, x, y + 16, green, 2, 4);
    c.text(x + 10, y, "best", black);
}

}  // namespace

bool make_v_curve_plot(const SearchResult& r, const std::string& title, const std::string& caption,
                       std::vector<unsigned char>* file, std::string* error)
{
    Canvas c(width, height, white);
    c.text(16, 12, title, black);
    c.text(16, 36, caption, grey);
    const Axes a = choose_axes(r);
    draw_axes(c, a);
    draw_legend(c);

    // A curve is drawn only through a best focus: fitted to one arm that
    // still falls at an end of the range, it tells nothing.
    if (r.fit.ok && r.outcome == Outcome::found) {
        double last_x = 0, last_y = 0;
        // One segment per canvas column, with the fitted curve evaluated at that column's
        // position.
        for (int px = left; px <= right; ++px) {
            const double position = a.x0 + (px - left) * (a.x1 - a.x0) / (right - left);
            const double y = a.py(r.fit.curve(position));
            // A segment is skipped when either end lies above the plotting area, so steep arms
            // stop at its top instead of running into the title.
            if (px > left && y >= top && last_y >= top)
                c.line(last_x, last_y, px, y, red, 3);
            last_x = px;
            last_y = y;
        }
    }
    for (const Sample& s : r.samples) {
        if (!a.inside(s.position))
            continue;
        const double x = a.px(s.position);
        if (!s.found()) {
            // No stars: a cross on the position axis.
            c.line(x - 5, bottom - 5, x + 5, bottom + 5, grey, 2);
            c.line(x - 5, bottom + 5, x + 5, bottom - 5, grey, 2);
            continue;
        }
        const double y = a.py(s.hfr);
        // The bar for hfr plus or minus spread is drawn before the marker so the marker covers its
        // middle.
        c.line(x, a.py(s.hfr - s.spread), x, a.py(s.hfr + s.spread), light_blue, 2);
        // Points used in the fit are filled blue, and points left out are hollow grey.
        if (s.fitted)
            c.circle(x, y, 5, blue, true);
        else
            c.circle(x, y, 5, grey, false);
    }
    if (r.outcome == Outcome::found) {
        const double x = a.px(r.position);
        c.line(x, top, x, bottom, green, 2, 6);
        const Sample& best = r.samples.back();
        if (best.found())
            c.circle(x, a.py(best.hfr), 7, green, true);
        const std::string t = "best " + std::to_string(r.position);
        // The label is moved left when needed so it never runs past the right edge of the plotting
        // area.
        const int tx = std::min(int(x) + 8, right - Canvas::text_width(t));
        c.text(tx, top + 8, t, green);
    }
    return c.png(file, error);
}

}  // namespace focus
