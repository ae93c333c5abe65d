/*
 * Picks the star with the largest flux from those a seeded star field returns for fixed bounds, so
 * that image tests share one target.
 */
#include "brightest_star.h"

#include <gtest/gtest.h>

#include <algorithm>

sim::Star brightest_star(uint64_t seed)
{
    sim::StarFieldSettings settings;
    settings.seed = seed;
    const auto stars = sim::StarField(settings).stars(40, 30, 560, 370);
    EXPECT_FALSE(stars.empty());
    // With no stars the test is marked failed and a default star is returned, rather than
    // dereferencing the end iterator.
    if (stars.empty())
        return {};
    return *std::max_element(
        stars.begin(), stars.end(),
        [](const sim::Star& a, const sim::Star& b) { return a.flux < b.flux; });
}
