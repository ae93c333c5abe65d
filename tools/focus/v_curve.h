// The V-curve: how a star's size grows with the focuser's distance from
// best focus.  A star's blur adds in quadrature to its size in focus, so
// the half-flux radius at position x follows a hyperbola,
//
//     hfr(x) = sqrt(a^2 + (b (x - c))^2),
//
// whose vertex c is the best focus, a the radius there and b the slope of
// its arms (pixels per step).  Fitting the whole curve finds c from the
// arms, which the measurements pin down, rather than from the bottom, where
// a few hundred steps change nothing a frame can show.
#pragma once

#include <vector>

namespace focus {

struct CurvePoint {
    double position = 0;  // focuser steps
    double hfr = 0;       // pixels
};

struct Hyperbola {
    double a = 0, b = 0, c = 0;
    double operator()(double x) const;
};

struct CurveFit {
    bool ok = false;  // false: too few points, or no V in them
    Hyperbola curve;
    double c_error = 0;        // standard error of the vertex, steps
    double rms = 0;            // of the residuals, relative to the radii (0.05: 5 %)
    std::vector<bool> used;    // per point: false for the outliers left out
    int below = 0, above = 0;  // points used on each side of the vertex
};

// Fits the hyperbola to at least five points by least squares on the
// relative residuals (a large star's radius is measured less precisely
// than a small one's), leaving out points that stray from the curve by far
// more than the rest (a passing cloud, a satellite), one at a time, while
// five remain.
CurveFit fit_v_curve(const std::vector<CurvePoint>& points);

}  // namespace focus
