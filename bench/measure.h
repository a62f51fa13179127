#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// How long one run of `work` takes, in seconds.
inline double timed(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return secondsBetween(start, Clock::now());
}

// Nanoseconds on the steady clock, which is the same clock in every process of the machine:
// a child reports this and the parent subtracts its own reading taken before starting it.
long long steadyNanos();

double median(std::vector<double> values);
// The value below which `fraction` of the values lie (nearest rank).
double percentile(std::vector<double> values, double fraction);

// Runs `ours` and `floor` alternately `rounds` times, after one untimed round of each, and
// returns the median seconds of each. Alternating keeps a slow phase of the machine from
// landing on one side only.
struct Pair {
    double ours;
    double floor;
};
Pair timePair(int rounds, const std::function<double()>& ours,
              const std::function<double()>& floor);

// One line of the table: "BENCH <name> ratio=<ours/floor> target=<target>" and what was
// measured, so a regression shows at a glance.
struct Row {
    QString name;
    double ratio;
    double target;
    QString detail; // appended after the target, e.g. "ours=0.120s floor=0.100s"
    // False when a bound of the row's own besides the ratio was not kept (a peer's figure).
    bool boundKept = true;
};
void printRow(const Row& row);

} // namespace bench
