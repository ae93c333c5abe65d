#include "tools/focus/focus_search.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace focus {
namespace {

std::string format(const char* pattern, double a, double b = 0, double c = 0)
{
    char text[256];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

class Search {
public:
    Search(const SearchPlan& plan, const Measure& measure) : plan_(plan), measure_(measure) {}
    SearchResult run();

private:
    // Exposures left for the sweeps: the last one belongs at best focus.
    int left() const { return plan_.max_exposures - 1 - int(result_.samples.size()); }
    // Measures at each position in turn, upwards; false when the measuring
    // function stopped or failed (result_.outcome says which).
    bool sweep(std::vector<int32_t> positions, Phase phase);
    // A position close to one measured already (within a third of a step)
    // needs no exposure of its own.
    bool measured_near(int32_t position, int32_t step) const;
    const Sample* smallest(int32_t from, int32_t to) const;
    int found_between(int32_t from, int32_t to) const;
    CurveFit fit_between(int32_t from, int32_t to);
    // Ends the search without a best focus.
    SearchResult& end(Outcome outcome, const std::string& why);
    // The stars are smallest at an end of the range; true (and the result
    // ended) when they were still shrinking towards it.
    bool beyond_an_end(const CurveFit& fit);

    const SearchPlan plan_;
    const Measure& measure_;
    SearchResult result_;
};

bool Search::sweep(std::vector<int32_t> positions, Phase phase)
{
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    for (const int32_t p : positions) {
        if (left() <= 0)
            return true;
        Sample sample;
        const Measured m = measure_(p, phase, &sample);
        if (m != Measured::ok) {
            result_.outcome = m == Measured::stopped ? Outcome::stopped : Outcome::failed;
            return false;
        }
        sample.position = p;
        sample.fitted = false;
        result_.samples.push_back(sample);
    }
    return true;
}

bool Search::measured_near(int32_t position, int32_t step) const
{
    for (const Sample& s : result_.samples)
        if (std::abs(int64_t(s.position) - position) * 3 < step)
            return true;
    return false;
}

const Sample* Search::smallest(int32_t from, int32_t to) const
{
    const Sample* best = nullptr;
    for (const Sample& s : result_.samples)
        if (s.found() && s.position >= from && s.position <= to && (!best || s.hfr < best->hfr))
            best = &s;
    return best;
}

int Search::found_between(int32_t from, int32_t to) const
{
    int n = 0;
    for (const Sample& s : result_.samples)
        n += s.found() && s.position >= from && s.position <= to;
    return n;
}

CurveFit Search::fit_between(int32_t from, int32_t to)
{
    std::vector<CurvePoint> points;
    std::vector<Sample*> fitted;
    for (Sample& s : result_.samples) {
        s.fitted = false;
        if (s.found() && s.position >= from && s.position <= to) {
            points.push_back({double(s.position), s.hfr});
            fitted.push_back(&s);
        }
    }
    CurveFit fit = fit_v_curve(points);
    if (fit.ok)
        for (size_t i = 0; i < fitted.size(); ++i)
            fitted[i]->fitted = fit.used[i];
    return fit;
}

SearchResult& Search::end(Outcome outcome, const std::string& why)
{
    result_.outcome = outcome;
    result_.why = why;
    return result_;
}

bool Search::beyond_an_end(const CurveFit& fit)
{
    const double range = double(plan_.high) - plan_.low;
    const double tolerance = std::max(1.0, 0.005 * range);
    const Sample* best = smallest(plan_.low, plan_.high);
    const bool at_low = best && best->position == plan_.low;
    const bool at_high = best && best->position == plan_.high;
    const bool below = fit.ok ? fit.curve.c < plan_.low - tolerance : at_low;
    const bool above = fit.ok ? fit.curve.c > plan_.high + tolerance : at_high;
    if (!best || !(below || above))
        return false;
    const std::string where = format("%.0f", below ? plan_.low : plan_.high);
    end(below ? Outcome::below_range : Outcome::above_range,
        "the stars are smallest at the " + std::string(below ? "lower" : "upper") +
            " end of the range (position " + where + format(", HFR %.2f px)", best->hfr) +
            " and still shrink towards it: best focus lies " + (below ? "below " : "above ") +
            where + ". Move the focuser's range, or the camera, and try again.");
    return true;
}

SearchResult Search::run()
{
    const int64_t range = int64_t(plan_.high) - plan_.low;
    const int points = std::max(3, plan_.coarse_points);
    if (range < 2 * (points - 1))
        return end(Outcome::no_curve,
                   format("a range of %.0f steps is too short to search", double(range)));
    if (plan_.max_exposures < points + 7)
        return end(Outcome::no_curve,
                   format("%.0f exposures are too few to search", double(plan_.max_exposures)));

    // Across the whole range; when no frame shows a star, between those too.
    const double spacing = double(range) / (points - 1);
    std::vector<int32_t> coarse;
    for (int i = 0; i < points; ++i)
        coarse.push_back(int32_t(plan_.low + std::llround(i * spacing)));
    if (!sweep(coarse, Phase::coarse))
        return result_;
    if (!smallest(plan_.low, plan_.high)) {
        std::vector<int32_t> between;
        for (int i = 0; i + 1 < points; ++i)
            between.push_back(int32_t(plan_.low + std::llround((i + 0.5) * spacing)));
        if (!sweep(between, Phase::coarse))
            return result_;
    }
    if (!smallest(plan_.low, plan_.high))
        return end(Outcome::no_stars,
                   format("no stars in any of the %.0f frames across the range (%.0f to %.0f)",
                          double(result_.samples.size()), plan_.low, plan_.high) +
                       ": is the camera looking at the sky, and the exposure long enough?");

    // Finely around the least size: the window grows towards a vertex
    // beyond it, and shrinks (with the step) when too few of its frames
    // show stars for a curve (the stars show only close to focus).
    int32_t step = plan_.step > 0 ? plan_.step : int32_t(std::max(1.0, std::round(spacing / 4)));
    int32_t centre = smallest(plan_.low, plan_.high)->position;
    int32_t from = 0, to = 0;
    // Eight steps wide around the centre, shifted into the range.
    auto window = [&] {
        const int64_t width = std::min<int64_t>(8 * int64_t(step), range);
        const int64_t start = std::clamp<int64_t>(int64_t(centre) - width / 2, plan_.low,
                                                  int64_t(plan_.high) - width);
        from = int32_t(start);
        to = int32_t(start + width);
    };
    window();
    CurveFit fit;
    for (int round = 0; round < 8; ++round) {
        std::vector<int32_t> grid;
        for (int64_t p = centre - (int64_t(centre) - from) / step * step; p <= to; p += step)
            if (!measured_near(int32_t(p), step))
                grid.push_back(int32_t(p));
        if (!sweep(grid, Phase::fine))
            return result_;
        fit = fit_between(from, to);
        if (left() <= 0)
            break;
        const bool at_low = from <= plan_.low, at_high = to >= plan_.high;
        if (!fit.ok && found_between(from, to) < 5) {
            // The stars show only close to focus: a finer grid around the
            // least size.
            if (step == 1)
                break;
            if (const Sample* least = smallest(from, to))
                centre = least->position;
            step = std::max(1, step / 4);
            window();
            continue;
        }
        // The window should reach the arms, where the radius is twice the
        // least: the bottom alone tells little of where the vertex is.
        const double c = fit.ok ? fit.curve.c : 0, arms = 2 * fit.curve.a;
        const bool wider_below = !fit.ok || c < from || fit.below < 2 || fit.curve(from) < arms;
        const bool wider_above = !fit.ok || c > to || fit.above < 2 || fit.curve(to) < arms;
        if ((!wider_below || at_low) && (!wider_above || at_high))
            break;
        // Too shallow a V for the window, or its vertex near an edge: the
        // window grows that way.
        if (wider_below && !at_low)
            from = int32_t(std::max<int64_t>(plan_.low, int64_t(from) - (c < from ? 4 : 2) * step));
        if (wider_above && !at_high)
            to = int32_t(std::min<int64_t>(plan_.high, int64_t(to) + (c > to ? 4 : 2) * step));
    }
    // Halfway between the fine points, nearest the vertex first, while
    // exposures are left and the vertex is not yet pinned down: twice the
    // points on the same arms.
    if (fit.ok && step > 1 && left() > 0 &&
        (fit.c_error > 0.001 * double(range) || fit.below < 3 || fit.above < 3)) {
        const int32_t half = step / 2;
        std::vector<int32_t> between;
        for (int64_t p = centre - (int64_t(centre) - from) / step * step + half; p < to; p += step)
            if (!measured_near(int32_t(p), half))
                between.push_back(int32_t(p));
        const double c = fit.curve.c;
        std::sort(between.begin(), between.end(),
                  [c](int32_t a, int32_t b) { return std::fabs(a - c) < std::fabs(b - c); });
        between.resize(std::min<size_t>(between.size(), size_t(std::max(0, left()))));
        if (!sweep(between, Phase::fine))
            return result_;
        fit = fit_between(from, to);
    }
    result_.fit = fit;
    if (beyond_an_end(fit))
        return result_;
    if (!fit.ok) {
        const int with_stars = found_between(plan_.low, plan_.high);
        return end(Outcome::no_curve,
                   format("no V-curve in %.0f exposures: %.0f of them showed stars",
                          double(result_.samples.size()), with_stars) +
                       (with_stars < 5 ? " (they show only close to focus: try a longer exposure "
                                         "or a narrower range)"
                                       : " but their sizes made no V (clouds? try again)"));
    }

    // Best focus: the vertex, within the range.
    const int32_t best =
        int32_t(std::clamp<double>(std::round(fit.curve.c), plan_.low, plan_.high));
    Sample last;
    const Measured m = measure_(best, Phase::best, &last);
    if (m != Measured::ok) {
        result_.outcome = m == Measured::stopped ? Outcome::stopped : Outcome::failed;
        return result_;
    }
    last.position = best;
    result_.samples.push_back(last);
    result_.outcome = Outcome::found;
    result_.position = best;
    result_.hfr = last.found() ? last.hfr : 0;

    const double relative_error = fit.c_error / double(range);
    const bool as_fitted = last.found() && last.hfr <= 1.3 * fit.curve(fit.curve.c) + 0.3;
    if (relative_error <= 0.001 && fit.below >= 3 && fit.above >= 3 && as_fitted)
        result_.sure = Sureness::high;
    else if (relative_error <= 0.005 && fit.below >= 2 && fit.above >= 2 && last.found())
        result_.sure = Sureness::medium;
    else
        result_.sure = Sureness::low;
    return result_;
}

}  // namespace

const char* phase_name(Phase phase)
{
    switch (phase) {
    case Phase::coarse:
        return "coarse";
    case Phase::fine:
        return "fine";
    default:
        return "best";
    }
}

const char* sureness_name(Sureness sure)
{
    switch (sure) {
    case Sureness::high:
        return "high";
    case Sureness::medium:
        return "medium";
    default:
        return "low";
    }
}

SearchResult search_focus(const SearchPlan& plan, const Measure& measure)
{
    return Search(plan, measure).run();
}

}  // namespace focus
