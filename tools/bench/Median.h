#pragma once

#include <algorithm>
#include <vector>

namespace brovanta::bench
{
// The median of a set of timings or ratios (the mean of the middle two for an even count, 0 for
// none): the benchmark's figures are medians, which a few timings spoilt by other programs on the
// machine do not move.
inline double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}
} // namespace brovanta::bench
