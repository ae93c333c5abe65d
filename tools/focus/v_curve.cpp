/*
 * Fits the V-curve hyperbola to focus samples. fit_v_curve rescales positions to their span around
 * the middle. least_squares starts from first_guess and refines a, b and c by Levenberg-Marquardt
 * over normal_equations, with solve doing every 3x3 system. After each fit the point with the
 * largest relative residual is dropped and the fit redone, but only while more than five points
 * remain and that residual exceeds both four robust deviations and 10 %. The accepted curve is
 * then mapped back to focuser steps, with the vertex's standard error and the residuals' rms.
 */
#include "tools/focus/v_curve.h"

#include <algorithm>
#include <cmath>

namespace focus {
namespace {

using Matrix = double[3][3];

// Solves m p = v for p (Gaussian elimination with partial pivoting); false
// when m is singular.
bool solve(const Matrix& matrix, const double (&vector)[3], double (&p)[3])
{
    // The augmented matrix [m | v], so every row operation carries the right-hand side along with
    // it.
    double m[3][4];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            m[i][j] = matrix[i][j];
        m[i][3] = vector[i];
    }
    for (int col = 0; col < 3; ++col) {
        int pivot = col;
        for (int row = col + 1; row < 3; ++row)
            if (std::fabs(m[row][col]) > std::fabs(m[pivot][col]))
                pivot = row;
        // The largest entry left in the column is this small, so no row can eliminate it and the
        // system has no single solution.
        if (std::fabs(m[pivot][col]) < 1e-300)
            return false;
        std::swap(m[col], m[pivot]);
        // Gauss-Jordan: rows above the pivot are cleared as well as those below, so m ends
        // diagonal and each unknown is its right-hand side over its diagonal entry.
        for (int row = 0; row < 3; ++row) {
            if (row == col)
                continue;
            const double f = m[row][col] / m[col][col];
            for (int k = col; k < 4; ++k)
                m[row][k] -= f * m[col][k];
        }
    }
    for (int i = 0; i < 3; ++i)
        p[i] = m[i][3] / m[i][i];
    // An overflow in the final divisions shows as infinity or NaN and is reported as failure
    // rather than passed on.
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// The points in units of their span around its middle, so that the
// numbers the fit works with are near 1 whatever the focuser's travel.
struct Scaled {
    double u = 0, y = 0;
};

// A first hyperbola: the parabola through the squared radii, whose vertex
// and curvature are the hyperbola's; or, where the squares make no upward
// parabola, the least radius for the vertex and the mean slope beside it.
Hyperbola first_guess(const std::vector<Scaled>& points)
{
    Matrix m{};
    double v[3] = {};
    for (const Scaled& s : points) {
        // Fitting y^2 with weight 1/y^4 makes each residual count relative to y^2, in keeping with
        // the relative residuals of the later fit.
        const double w = 1 / (s.y * s.y * s.y * s.y);  // relative to the square
        const double basis[3] = {s.u * s.u, s.u, 1};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                m[i][j] += w * basis[i] * basis[j];
            v[i] += w * basis[i] * s.y * s.y;
        }
    }
    double p[3];
    // Expanding a^2 + b^2 (u - c)^2 and matching y^2 = p0 u^2 + p1 u + p2 gives b = sqrt(p0), c =
    // -p1 / (2 p0) and a^2 = p2 - p0 c^2; a parabola with p0 <= 0 opens downward and has no such
    // hyperbola.
    if (solve(m, v, p) && p[0] > 0) {
        const double c = -p[1] / (2 * p[0]);
        const double a2 = p[2] - p[0] * c * c;
        const auto least =
            std::min_element(points.begin(), points.end(),
                             [](const Scaled& l, const Scaled& r) { return l.y < r.y; });
        // When the parabola's vertex dips to a^2 <= 0, a falls back to half the least radius: a
        // least radius of 2.4 px gives a = 1.2.
        return {a2 > 0 ? std::sqrt(a2) : least->y / 2, std::sqrt(p[0]), c};
    }
    const auto least = std::min_element(points.begin(), points.end(),
                                        [](const Scaled& l, const Scaled& r) { return l.y < r.y; });
    // Mean absolute slope from the least point to every point at another position; points at its
    // own position are skipped so nothing divides by zero.
    double slopes = 0;
    int n = 0;
    for (const Scaled& s : points)
        if (s.u != least->u) {
            slopes += std::fabs(s.y - least->y) / std::fabs(s.u - least->u);
            ++n;
        }
    // The slope is kept at least 1e-6 so the arms never start flat; with every point at one
    // position it is 1.
    return {least->y, n ? std::max(slopes / n, 1e-6) : 1, least->u};
}

// Relative residuals, their Jacobian's normal matrix and gradient.
double normal_equations(const std::vector<Scaled>& points, const Hyperbola& h, Matrix& jtj,
                        double (&jtr)[3])
{
    double cost = 0;
    for (auto& row : jtj)
        std::fill(std::begin(row), std::end(row), 0.0);
    std::fill(std::begin(jtr), std::end(jtr), 0.0);
    for (const Scaled& s : points) {
        const double d = s.u - h.c;
        // f is held above zero so a = 0 at u = c cannot divide by zero in the derivatives.
        const double f = std::max(h(s.u), 1e-12);
        const double r = (s.y - f) / s.y;
        // Derivatives of f / y for a, b and c (df/da = a/f, df/db = b d^2/f, df/dc = -b^2 d/f), so
        // J^T r points toward lower cost.
        const double j[3] = {h.a / f / s.y, h.b * d * d / f / s.y, -h.b * h.b * d / f / s.y};
        for (int i = 0; i < 3; ++i) {
            for (int k = 0; k < 3; ++k)
                jtj[i][k] += j[i] * j[k];
            jtr[i] += j[i] * r;
        }
        cost += r * r;
    }
    return cost;
}

struct Solution {
    bool ok = false;
    Hyperbola h;
    double cost = 0;
    double c_variance = 0;  // scaled units
};

// Levenberg-Marquardt from the first guess.
Solution least_squares(const std::vector<Scaled>& points)
{
    Solution s;
    s.h = first_guess(points);
    Matrix jtj;
    double jtr[3];
    s.cost = normal_equations(points, s.h, jtj, jtr);
    // lambda damps in Marquardt's form, scaling each diagonal entry, plus 1e-12 so a zero diagonal
    // still damps; small lambda is nearly Gauss-Newton, large lambda a short gradient step.
    double lambda = 1e-3;
    for (int iteration = 0; iteration < 200 && lambda < 1e12; ++iteration) {
        Matrix damped;
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k)
                damped[i][k] = jtj[i][k] + (i == k ? lambda * (jtj[i][i] + 1e-12) : 0);
        double step[3];
        // A singular damped system is retried with ten times the damping, from the same curve.
        if (!solve(damped, jtr, step)) {
            lambda *= 10;
            continue;
        }
        // Absolute values keep a and b non-negative; the curve depends only on a^2 and b^2, so the
        // flip does not change it.
        const Hyperbola next{std::fabs(s.h.a + step[0]), std::fabs(s.h.b + step[1]),
                             s.h.c + step[2]};
        Matrix next_jtj;
        double next_jtr[3];
        const double cost = normal_equations(points, next, next_jtj, next_jtr);
        if (cost < s.cost) {
            // Taken before s.cost is replaced: an improvement under 1e-12 relative to the cost
            // counts as converged.
            const bool settled = s.cost - cost < 1e-12 * (1 + s.cost);
            s.h = next;
            s.cost = cost;
            // The Jacobian at the accepted curve is kept, so both the next step and the variance
            // below use the final curve's matrix.
            std::copy(&next_jtj[0][0], &next_jtj[0][0] + 9, &jtj[0][0]);
            std::copy(std::begin(next_jtr), std::end(next_jtr), std::begin(jtr));
            lambda = std::max(lambda / 3, 1e-12);
            if (settled)
                break;
        } else {
            // A worse step is rejected, and the next try from the same curve is damped four times
            // harder.
            lambda *= 4;
        }
    }
    // The vertex's variance: the residuals' over the curve's sensitivity to it.
    double unit[3] = {0, 0, 1}, column[3];
    // column is the c column of (J^T J)^-1; with three parameters fitted, the residual variance
    // needs more than three points.
    if (!solve(jtj, unit, column) || points.size() <= 3)
        return s;
    // Vertex variance in scaled units: the c entry of the inverse times cost / (n - 3).
    s.c_variance = std::max(0.0, column[2]) * s.cost / double(points.size() - 3);
    // A flat fit (b = 0) cannot place a vertex, so it is not ok even with a finite c.
    s.ok = std::isfinite(s.h.c) && s.h.b > 0;
    return s;
}

double median_of(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // An even count takes the mean of the two middle values; an empty list gives 0.
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

// For example, a = 2, b = 0.01 and c = 1000 give 2 px at x = 1000 and sqrt(4 + 9) = 3.61 px at x =
// 1300.
double Hyperbola::operator()(double x) const
{
    const double d = b * (x - c);
    return std::sqrt(a * a + d * d);
}

CurveFit fit_v_curve(const std::vector<CurvePoint>& points)
{
    CurveFit fit;
    // used starts all true, so even an early return gives one entry per point.
    fit.used.assign(points.size(), true);
    if (points.size() < 5)
        return fit;
    double low = points[0].position, high = low;
    for (const CurvePoint& p : points) {
        // Relative residuals divide by the radius; the negated test also rejects NaN along with
        // zero and negative radii.
        if (!(p.hfr > 0))
            return fit;
        low = std::min(low, p.position);
        high = std::max(high, p.position);
    }
    // u = (position - middle) / span lies in [-0.5, 0.5]: positions 1000 to 3000 give middle 2000
    // and span 2000, so 2500 becomes 0.25. Equal positions take span 1 instead of 0.
    const double middle = (low + high) / 2, span = high > low ? high - low : 1;
    for (;;) {
        std::vector<Scaled> scaled;
        std::vector<size_t> index;
        for (size_t i = 0; i < points.size(); ++i)
            if (fit.used[i]) {
                scaled.push_back({(points[i].position - middle) / span, points[i].hfr});
                index.push_back(i);
            }
        const Solution s = least_squares(scaled);
        if (!s.ok)
            return fit;
        std::vector<double> residuals, sizes;
        for (const Scaled& p : scaled) {
            residuals.push_back(std::fabs(p.y - s.h(p.u)) / p.y);
            sizes.push_back(residuals.back());
        }
        // 1.4826 times the median absolute relative residual estimates a normal deviation that a
        // single wild point cannot inflate.
        const double typical = 1.4826 * median_of(sizes);
        const size_t worst =
            size_t(std::max_element(residuals.begin(), residuals.end()) - residuals.begin());
        // The threshold is the larger of 4 typical and 10 %: typical 0.03 gives 0.12, typical 0.01
        // gives 0.1. A dropped point makes the loop refit from scratch on the rest.
        if (scaled.size() > 5 && residuals[worst] > std::max(4 * typical, 0.1)) {
            fit.used[index[worst]] = false;
            continue;
        }
        // Back to steps: a stays in pixels, b per scaled unit becomes b / span per step, and c
        // becomes middle + c * span.
        fit.curve = {s.h.a, s.h.b / span, middle + s.h.c * span};
        fit.c_error = std::sqrt(s.c_variance) * span;
        fit.rms = std::sqrt(s.cost / double(scaled.size()));
        // A curve that hardly rises over the points found no V.
        double rise = 0;
        for (const Scaled& p : scaled)
            rise = std::max(rise, s.h(p.u));
        // The curve's highest value over the used points must reach 1.2 a: with a = 2 px, some
        // point must be predicted at 2.4 px or more.
        fit.ok = rise >= 1.2 * s.h.a;
        for (size_t i = 0; i < points.size(); ++i)
            if (fit.used[i])
                ++(points[i].position < fit.curve.c ? fit.below : fit.above);
        return fit;
    }
}

}  // namespace focus
