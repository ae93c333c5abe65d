// The search for best focus against V-curves drawn here: where they have
// their vertex, how steep and how noisy they are, where stars vanish.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "tools/focus/focus_search.h"

namespace {

using focus::Measured;
using focus::Outcome;
using focus::Phase;
using focus::Sample;

// A focuser and camera as the search sees them: the stars' radius at each
// position, with the measuring noise of a frame.
struct DrawnScope {
    double best = 0;        // the true best focus
    double in_focus = 1.3;  // radius there, pixels
    double slope = 0.001;   // pixels per step away from it
    double widest = 30;     // no radius grows beyond this
    double vanish = 1e9;    // beyond this radius no star stands out
    double noise = 0.03;    // relative
    unsigned seed = 1;
    std::vector<int32_t> asked;  // positions, in order

    focus::Measure measure()
    {
        return [this](int32_t position, Phase, Sample* s) {
            asked.push_back(position);
            const double d = slope * (position - best);
            double hfr = std::min(widest, std::sqrt(in_focus * in_focus + d * d));
            std::normal_distribution<double> normal(0, noise);
            hfr *= 1 + normal(random);
            s->stars = hfr < vanish ? 20 : 0;
            s->hfr = s->stars ? hfr : 0;
            return Measured::ok;
        };
    }
    std::mt19937 random{seed};
};

focus::SearchPlan whole(int32_t extent)
{
    focus::SearchPlan plan;
    plan.low = 0;
    plan.high = extent;
    return plan;
}

// Many curves: the best focus found lies within 0.5 % of the range of the
// true one, in at most 30 exposures, the last at the best focus found.  (A
// vertex closer to an end than the bottom of its V is wide, in_focus /
// slope, has no arm beyond it to be told by; those are left out.)
TEST(FocusSearch, FindsTheVertexOfManyCurves)
{
    struct Case {
        int32_t extent;
        double slope, vanish, noise;
    } cases[] = {
        {60000, 0.001, 1e9, 0.03},   // the default simulator's focuser and camera
        {60000, 0.003, 12, 0.05},    // a steep V whose stars vanish far out
        {7000, 0.01, 1e9, 0.03},     // a short classic focuser
        {20000, 0.0006, 1e9, 0.02},  // a shallow V
        {20000, 0.002, 1e9, 0.08},   // noisy
    };
    const double places[] = {0.04, 0.12, 0.35, 0.5, 0.77, 0.96};
    unsigned seed = 1;
    int runs = 0;
    for (const Case& c : cases)
        for (const double place : places) {
            DrawnScope scope;
            scope.best = place * c.extent;
            scope.slope = c.slope;
            scope.vanish = c.vanish;
            scope.noise = c.noise;
            scope.random.seed(seed++);
            const double bottom = scope.in_focus / c.slope;
            if (scope.best < bottom || c.extent - scope.best < bottom)
                continue;
            ++runs;
            const focus::SearchResult r = focus::search_focus(whole(c.extent), scope.measure());
            const std::string what = "extent " + std::to_string(c.extent) + ", slope " +
                                     std::to_string(c.slope) + ", best " +
                                     std::to_string(scope.best);
            ASSERT_EQ(r.outcome, Outcome::found) << what << ": " << r.why;
            EXPECT_LE(std::fabs(r.position - scope.best), 0.005 * c.extent) << what;
            EXPECT_LE(r.samples.size(), 30u) << what;
            EXPECT_EQ(r.samples.size(), scope.asked.size()) << what;
            EXPECT_EQ(scope.asked.back(), r.position) << what;
            EXPECT_TRUE(r.samples.back().found()) << what;
            EXPECT_NEAR(r.hfr, scope.in_focus, 0.3 * scope.in_focus) << what;
            EXPECT_NE(r.sure, focus::Sureness::low) << what;
        }
    EXPECT_GE(runs, 25);
}

// Each sweep runs upwards: the measuring function then approaches every
// position of a sweep from below without going back first.
TEST(FocusSearch, SweepsUpwards)
{
    DrawnScope scope;
    scope.best = 21000;
    const focus::SearchResult r = focus::search_focus(whole(60000), scope.measure());
    ASSERT_EQ(r.outcome, Outcome::found);
    int downwards = 0;
    for (size_t i = 1; i < scope.asked.size(); ++i)
        downwards += scope.asked[i] < scope.asked[i - 1];
    // Into the fine sweep, into the half steps between, to best focus.
    EXPECT_LE(downwards, 3);
    EXPECT_EQ(scope.asked.front(), 0);
    EXPECT_EQ(scope.asked[10], 60000);
}

// What the search says when it finds no best focus.
TEST(FocusSearch, SaysWhyItFoundNone)
{
    struct Case {
        double best, vanish;
        Outcome outcome;
        const char* why;
    } cases[] = {
        {20000, 0, Outcome::no_stars,
         "no stars in any of the 21 frames across the range (0 to 40000): is the camera "
         "looking at the sky, and the exposure long enough?"},
        {-4000, 1e9, Outcome::below_range,
         "the stars are smallest at the lower end of the range (position 0, HFR"},
        {45000, 1e9, Outcome::above_range,
         "the stars are smallest at the upper end of the range (position 40000, HFR"},
        // Stars within 150 steps of focus only: too few frames show them.
        {20000, 1.5, Outcome::no_curve, "no V-curve in "},
    };
    for (const Case& c : cases) {
        DrawnScope scope;
        scope.best = c.best;
        scope.vanish = c.vanish;
        const focus::SearchResult r = focus::search_focus(whole(40000), scope.measure());
        EXPECT_EQ(r.outcome, c.outcome) << c.why << "\n" << r.why;
        EXPECT_EQ(r.why.rfind(c.why, 0), 0u) << r.why;
        EXPECT_LE(r.samples.size(), 30u);
        EXPECT_FALSE(r.fit.ok && c.outcome == Outcome::no_stars);
    }
}

// Stopped or failed at the fifth exposure: the search ends there.
TEST(FocusSearch, EndsWhenTheMeasuringEnds)
{
    for (const Measured end : {Measured::stopped, Measured::failed}) {
        int calls = 0;
        const focus::SearchResult r =
            focus::search_focus(whole(40000), [&](int32_t position, Phase, Sample* s) {
                if (++calls == 5)
                    return end;
                s->stars = 10;
                s->hfr = 1 + std::fabs(position - 15000) / 1000.0;
                return Measured::ok;
            });
        EXPECT_EQ(r.outcome, end == Measured::stopped ? Outcome::stopped : Outcome::failed);
        EXPECT_EQ(calls, 5);
        EXPECT_EQ(r.samples.size(), 4u);
    }
}

// A step given: the fine points lie that far apart.
TEST(FocusSearch, TakesTheStepGiven)
{
    DrawnScope scope;
    scope.best = 30300;
    focus::SearchPlan plan = whole(60000);
    plan.step = 1000;
    const focus::SearchResult r = focus::search_focus(plan, scope.measure());
    ASSERT_EQ(r.outcome, Outcome::found) << r.why;
    EXPECT_LE(std::fabs(r.position - scope.best), 300);
    for (const Sample& s : r.samples)
        EXPECT_TRUE(!s.fitted || s.position % 500 == 0) << s.position;  // steps and half steps
}

}  // namespace
