/*
 * The median of recent picture lengths picks a grid; the new length is rounded to it and added to
 * the carried fraction, whose whole steps are returned.
 */
#include "app/frame_pacer.h"

#include <algorithm>
#include <cmath>

namespace vl {

namespace {

double near(double x) { return std::floor(x + 0.5); }

// The grid the median fits: whole steps, halves, thirds or quarters; 0 when none.
double grid_for(double m) {
    struct Test {
        double multiple, tolerance;
    };
    constexpr Test kTests[] = {{1, 0.1}, {2, 0.1}, {3, 0.04}, {4, 0.04}};
    for (const Test& t : kTests) {
        // A median of 0.667 (90 Hz) misses at 1 and 2, then gives 2.0 at 3: grid 1/3.
        const double x = t.multiple * m;
        if (near(x) >= 1 && std::fabs(x - near(x)) < t.tolerance) return 1.0 / t.multiple;
    }
    return 0;
}

}  // namespace

int FramePacer::step(double seconds) {
    double s = seconds * 60;
    if (!(s >= 0)) s = 0;  // also a NaN
    if (s > 1000) s = 1000;
    samples[next] = s;
    next = (next + 1) % kSamples;
    count = std::min(count + 1, kSamples);

    double sorted[kSamples];
    std::copy(samples, samples + count, sorted);
    std::nth_element(sorted, sorted + count / 2, sorted + count);
    grid = grid_for(sorted[count / 2]);

    if (grid > 0) s = grid * std::floor(s / grid + 0.5);
    snapped = s;

    const double total = s + fraction;
    // The 1e-9 lets thirds summing just under 1 count as a step; the remainder may then be
    // slightly negative.
    const double whole = std::floor(total + 1e-9);
    fraction = total - whole;
    // Past kMaxSteps the backlog is dropped, not carried.
    if (fraction < 0 || whole > kMaxSteps) fraction = 0;
    return static_cast<int>(std::min<double>(whole, kMaxSteps));
}

}  // namespace vl
