// The median of some values: the middle one, or of an even count the upper
// of the two middle ones.
#pragma once

#include <algorithm>
#include <vector>

template <typename T>
T median(std::vector<T> values)
{
    const auto middle = values.begin() + long(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}
