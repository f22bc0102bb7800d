#pragma once

#include <time.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

// CPU time of the work a test does, for checks of how work grows with its input. Unlike the time
// on the clock, it leaves out what other processes take from this one on a busy machine, and a
// ratio of two measurements made alike in one process leaves out how fast the machine is.
namespace cpuTime
{
// CPU time (user and system) of this whole process so far, in seconds: the work is counted on
// whichever of its threads it runs (the message thread, a plug-in's own), and the other threads
// of a test process are idle meanwhile.
inline double processSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

inline double secondsOf (const std::function<void()>& work)
{
    const double before = processSeconds();
    work();
    return processSeconds() - before;
}

// Whether work on an input `factor` times the size grows in proportion to it rather than with its
// square: whether it costs less than `factor` to the power 1.5 times as much, half way between
// the two on a logarithmic scale (23 for 8: in proportion to the input costs 8 times as much,
// less with a fixed part; with the square, 64 times, or some 40 once a larger input's copies
// outgrow the caches). The room on either side leaves a loaded machine free to slow the larger run
// more than the smaller one (its data outgrows the caches that the smaller one's fits in).
// `measureSmall` and `measureLarge` do the work on either input and return its CPU time
// (secondsOf, around what is to be measured); they run in turns, up to `rounds` times each, and
// the least time of each counts, so that a run the machine slowed does not. `ratio`, when given,
// receives the ratio of the least times.
inline bool growsInProportion (const std::function<double()>& measureSmall, const std::function<double()>& measureLarge,
                               double factor, double* ratio = nullptr, int rounds = 7)
{
    double leastSmall = std::numeric_limits<double>::max(), leastLarge = std::numeric_limits<double>::max();
    bool inProportion = false;
    for (int round = 0; round < rounds && ! inProportion; ++round)
    {
        leastSmall = std::min (leastSmall, measureSmall());
        leastLarge = std::min (leastLarge, measureLarge());
        inProportion = leastLarge < std::pow (factor, 1.5) * leastSmall;
    }
    if (ratio != nullptr)
        *ratio = leastLarge / std::max (leastSmall, 1.0e-9);
    return inProportion;
}
} // namespace cpuTime
