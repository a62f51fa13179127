/*
 * Turns repeated timings into the figures of a row and prints it. timePair() collects seconds from
 * two callbacks and reduces each side with median().
 */
#include "measure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace bench {

long long steadyNanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    // Sorts the function's own copy, so the caller's order stays.
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<size_t>(std::ceil(fraction * double(values.size())));
    // Ranks count from 1: half of 5 values gives 2.5, rounded up to 3, index 2. The clamp keeps
    // fraction 0 at the smallest value.
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

Pair timePair(int rounds, const std::function<double()>& ours, const std::function<double()>& floor)
{
    ours();
    floor();
    std::vector<double> a, b;
    for (int i = 0; i < rounds; ++i) {
        a.push_back(ours());
        b.push_back(floor());
    }
    return {median(a), median(b)};
}

void printRow(const Row& row)
{
    // A negative ratio is a MISS, and so is NaN, which fails both comparisons.
    const bool met = row.ratio >= 0 && row.ratio <= row.target && row.boundKept;
    std::printf("BENCH %s ratio=%.3f target=%.2f %s %s\n", qPrintable(row.name), row.ratio,
                row.target, met ? "ok" : "MISS", qPrintable(row.detail));
    std::fflush(stdout);
}

} // namespace bench
