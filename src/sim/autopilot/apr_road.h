// The autopilot's picture of the road ahead, rebuilt every race-mode frame: samples of the road's edges,
// tangents, curvature, a racing line, the lateral intervals that other cars and the course's obstacle
// polygons occupy, a target path around them, and the short-horizon planner that fixes the first seconds
// of the path. Fixed arrays only: nothing allocates per frame. Free of the rest of the race logic, so that
// the logic host program drives with the same code.
#pragma once

#include <cstdint>

#include "sim/autopilot/apr_state.h"
#include "sim/frame/obj.h"

namespace vl::sim {

// The two road edges at a course distance, each (x, y, z): GetInfoLine.
using InfoLineFn = bool (*)(void* user, float distance, float* first, float* second);

// What the autopilot reads of the race: the player car object (null without one) and the road edges.
struct AprView {
    Obj car;
    void* user = nullptr;
    InfoLineFn info_line = nullptr;
    bool line(float d, float* first, float* second) const { return info_line && info_line(user, d, first, second); }
};

inline constexpr int kAprSamples = 96;
inline constexpr int kAprIntervals = 8;
inline constexpr int kAprCars = 15;

struct AprPlanCar {
    double s = 0, lat = 0, va = 0, vl = 0;  // road position, speed along and across the road
    int rival = 0;
};

struct AprRoad {
    int n = 0;
    double cx[kAprSamples], cz[kAprSamples], ax[kAprSamples], az[kAprSamples], bx[kAprSamples], bz[kAprSamples];
    double hw[kAprSamples], tx[kAprSamples], tz[kAprSamples], kappa[kAprSamples], off[kAprSamples], t[kAprSamples];
    uint8_t blocked[kAprSamples], fixed[kAprSamples];
    double lo[kAprSamples][kAprIntervals], hi[kAprSamples][kAprIntervals];
    int intervals[kAprSamples];
    int full = 0;
    double slowest = 1e9;
    AprPlanCar cars[kAprCars];
    int car_count = 0;

    // Adds (lo, hi) at sample i unless it already holds eight.
    void add_interval(int i, double l, double h);
    // y lies strictly inside one of sample i's intervals.
    bool inside(int i, double y) const;
};

// The car's pose on the road, which the model and the planner start from.
struct AprPose {
    double v = 0;        // speed, m/s
    double o = 0;        // offset from the centre line
    double o_rate = 0;   // lateral speed over the line
    double px = 0, pz = 0;
};

// Samples from GetInfoLine at s, s + ds, ... (at most 96; the first failure ends them), then tangents,
// curvature and the racing line. Returns the sample count.
int apr_road_build(AprRoad& road, const AprSettings& set, const AprView& view, float s);

// A per-sample array at a fractional sample q, interpolated linearly: the first value at or below 0, the
// last from n - 1 on.
double apr_at(const double* a, int n, double q);

// The nearest sample to (x, z) and the point's road distance and lateral position there; the distance from
// the sample in `far`.
int apr_place(const AprRoad& road, double ds, double x, double z, double& along, double& lateral, double& far);

// The obstacle polygons of the car's area and of its successors (at most three areas).
void apr_polys(const AprState& st, AprRoad& road, Obj car);
void apr_area_polys(const AprState& st, AprRoad& road, Obj area);

// The other cars: intervals (planner off) or planner cars (planner on).
void apr_cars(const AprState& st, AprRoad& road, const AprPose& pose);

// The target path around the intervals, slope-limited.
void apr_target_path(const AprSettings& set, AprRoad& road, const AprPose& pose);

// The planner: picks a lateral target and an acceleration profile, fixes the first samples of the path and
// returns the profile's acceleration (1e9 for full throttle). Updates the planned offset.
double apr_plan(AprState& st, AprRoad& road, const AprPose& pose);

}  // namespace vl::sim
