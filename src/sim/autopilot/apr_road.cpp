/*
 * Samples the road ahead into evenly spaced points and works out a lateral target for each one,
 * around obstacles and other cars. apr_road_build comes first, because it resets the counts and
 * flags that everything later adds to. Polygons and cars are then placed in road coordinates
 * (distance along, offset across) through apr_place, and stored as blocked intervals or as planner
 * cars. From these, apr_target_path picks a gap sample by sample, while apr_plan simulates whole
 * paths and keeps the cheapest. Both leave their result in r.t, smoothed by slope_limit.
 */
#include "sim/autopilot/apr_road.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sim/frame/race_memory.h"

namespace vl::sim {

namespace {

// A NaN fails both comparisons and comes back unchanged.
double clampd(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

// Curvature through P_i0, P_i, P_i1 (signed, 0 when two points coincide).
double curvature(const double* px, const double* pz, int i0, int i, int i1) {
    const double axv = px[i] - px[i0], azv = pz[i] - pz[i0];
    const double bxv = px[i1] - px[i], bzv = pz[i1] - pz[i];
    const double la = std::sqrt(axv * axv + azv * azv), lb = std::sqrt(bxv * bxv + bzv * bzv);
    if (!(la > 0) || !(lb > 0)) return 0;
    // The cross product over both lengths is the sine of the turn, divided here by the mean leg
    // length. Points (0,0), (1,0), (1,1) give 1 / 1 / 1 = 1.
    return (axv * bzv - azv * bxv) / (la * lb) / ((la + lb) * 0.5);
}

// Derives direction, curvature and preferred offset from the centre and edge points. Positive
// curvature bends towards positive lateral offsets, so a positive offset lies on the inside of
// such a bend.
void shape(AprRoad& r, const AprSettings& set) {
    const int n = r.n;
    for (int i = 0; i < n; ++i) {
        const int j1 = std::min(i + 1, n - 1), j0 = std::max(i - 1, 0);
        const double dx = r.cx[j1] - r.cx[j0], dz = r.cz[j1] - r.cz[j0];
        double l = std::sqrt(dx * dx + dz * dz);
        // Coinciding neighbours leave a zero direction instead of dividing by zero.
        if (!(l > 0)) l = 1;
        r.tx[i] = dx / l;
        r.tz[i] = dz / l;
    }
    const int k = set.kw;
    for (int i = 0; i < n; ++i) {
        // At the first and last sample one leg has no length, so the curvature there is 0.
        const int i0 = std::max(i - k, 0), i1 = i + k < n ? i + k : n - 1;
        if (set.kedge) {
            const double ka = curvature(r.ax, r.az, i0, i, i1), kb = curvature(r.bx, r.bz, i0, i, i1);
            // Takes the gentler of the two edge curvatures, and 0 when they disagree in sign, so a
            // road that merely widens or narrows does not count as a bend.
            r.kappa[i] = ka * kb <= 0 ? 0 : (std::fabs(ka) < std::fabs(kb) ? ka : kb);
        } else {
            r.kappa[i] = curvature(r.cx, r.cz, i0, i, i1);
        }
    }
    for (int i = 0; i < n; ++i) {
        const double kf = r.kappa[std::min(i + 8, n - 1)];
        // The curvature 8 samples on is subtracted, which moves the path to the outside before a
        // bend. On a straight with the look-ahead term at 1 and entry 0.5, e is -0.5, half the
        // usable width away from the inside.
        const double e = clampd(set.apex * r.kappa[i], -1, 1) - set.entry * clampd(set.apex * kf, -1, 1);
        r.off[i] = std::max(r.hw[i] - set.margin, 0.0) * clampd(e, -1, 1);
    }
}

double at(const double* a, int n, double q) { return apr_at(a, n, q); }

// A sample index from a distance in samples, rounded (floor(q + 0.5)) and limited to 0 .. n - 1.
int nearest(double q, int n) {
    // NaN fails r == r and gives 0, as converting it to int would be undefined.
    const double r = std::floor(q + 0.5);
    return r < 0 || !(r == r) ? 0 : (r > n - 1 ? n - 1 : static_cast<int>(r));
}

// floor / ceil of a distance in samples, limited to lo .. hi (NaN goes to lo).
int sample_floor(double q, int lo, int hi) {
    const double f = std::floor(q);
    return !(f >= lo) ? lo : (f > hi ? hi : static_cast<int>(f));
}
int sample_ceil(double q, int lo, int hi) {
    const double c = std::ceil(q);
    return !(c >= lo) ? lo : (c > hi ? hi : static_cast<int>(c));
}

// Limits the change between neighbouring samples to step. The backward pass starts a move early:
// 0, 0, 3 with step 1 becomes 1, 2, 3. Blocked samples, and fixed ones on request, keep their
// value but still pull their neighbours.
void slope_limit(AprRoad& r, double step, bool backwards, bool skip_fixed) {
    auto limit = [&](int i, int nb) {
        if (r.blocked[i] || (skip_fixed && r.fixed[i])) return;
        r.t[i] = clampd(r.t[i], r.t[nb] - step, r.t[nb] + step);
    };
    if (backwards)
        for (int i = r.n - 2; i >= 0; --i) limit(i, i + 1);
    for (int i = 1; i < r.n; ++i) limit(i, i - 1);
}

}  // namespace

// Interpolates linearly between samples and holds the end values outside them; NaN gives a[0]. At
// q = 2.25 the result is a[2] plus a quarter of the way to a[3]. Needs n of at least 1.
double apr_at(const double* a, int n, double q) {
    if (!(q > 0)) return a[0];
    if (q >= n - 1) return a[n - 1];
    const int i = static_cast<int>(q);
    return a[i] + (q - i) * (a[i + 1] - a[i]);
}

void AprRoad::add_interval(int i, double l, double h) {
    // Once a sample's slots are full, further intervals are dropped, which keeps the writes within
    // the arrays.
    if (intervals[i] >= kAprIntervals) return;
    lo[i][intervals[i]] = l;
    hi[i][intervals[i]] = h;
    ++intervals[i];
}

// The bounds themselves count as free, so a target just past an edge is accepted.
bool AprRoad::inside(int i, double y) const {
    for (int k = 0; k < intervals[i]; ++k)
        if (y > lo[i][k] && y < hi[i][k]) return true;
    return false;
}

// Stops at the first distance the view has no line for, so the n samples have no gaps. Under 3
// samples shape does not run and directions, curvature and offsets are not refreshed; callers have
// the returned count to check.
int apr_road_build(AprRoad& r, const AprSettings& set, const AprView& view, float s) {
    r.n = 0;
    r.full = 0;
    // Larger than any car's speed, so it means that no car has set a limit.
    r.slowest = 1e9;
    r.car_count = 0;
    for (int i = 0; i < kAprSamples; ++i) {
        // The distance is in thousandths of the unit of ds, and is summed in double before it is
        // narrowed to float.
        const float d = static_cast<float>(set.ds * i * 1000.0 + static_cast<double>(s));
        float a[3], b[3];
        if (!view.line(d, a, b)) break;
        // Averages the two edges and scales by 0.1 in one go: edges at 100 and 140 give a centre
        // of 12.
        r.cx[i] = static_cast<double>(a[0] + b[0]) * 0.05;
        r.cz[i] = static_cast<double>(a[2] + b[2]) * 0.05;
        const double wx = (static_cast<double>(a[0]) - b[0]) * 0.1, wz = (static_cast<double>(a[2]) - b[2]) * 0.1;
        r.hw[i] = 0.5 * std::sqrt(wx * wx + wz * wz);
        r.ax[i] = a[0] * 0.1;
        r.az[i] = a[2] * 0.1;
        r.bx[i] = b[0] * 0.1;
        r.bz[i] = b[2] * 0.1;
        r.intervals[i] = 0;
        r.blocked[i] = r.fixed[i] = 0;
        r.t[i] = 0;
        r.n = i + 1;
    }
    r.full = r.n;
    if (r.n >= 3) shape(r, set);
    return r.n;
}

// Projects a point on the direction of its nearest sample. With ds 2, nearest sample 5 and
// direction (1,0), a point 0.5 further in x and 1 in z gets along 10.5 and lateral 1. along is not
// limited, so it can be negative or past the end. Needs at least one sample.
int apr_place(const AprRoad& r, double ds, double x, double z, double& along, double& lateral, double& far) {
    int k = 0;
    double best = 0;
    for (int i = 0; i < r.n; ++i) {
        const double d2 = (x - r.cx[i]) * (x - r.cx[i]) + (z - r.cz[i]) * (z - r.cz[i]);
        if (i == 0 || d2 < best) best = d2, k = i;
    }
    far = std::sqrt(best);
    lateral = (z - r.cz[k]) * r.tx[k] - (x - r.cx[k]) * r.tz[k];
    along = ds * k + (x - r.cx[k]) * r.tx[k] + (z - r.cz[k]) * r.tz[k];
    return k;
}

// Reduces each polygon to a box in road coordinates and blocks that box on every sample it spans.
void apr_area_polys(const AprState& st, AprRoad& r, Obj area) {
    const AprSettings& set = st.set;
    const Obj list = area.ptr(0x150);
    if (!list) return;
    const int64_t room = table_room(list.addr(), 24);
    for (int e = 0; e < 64 && e < room; ++e) {  // at most 64 entries, ended by a null polygon
        const Obj poly = list.ptr(24 * e);
        if (!poly) break;
        const int32_t count = poly.i32(0x40);
        // An odd point count skips only this entry; a null polygon ends the list.
        if (count <= 0 || count > 8) continue;
        bool placed = false;
        double smin = 0, smax = 0, lmin = 0, lmax = 0;
        for (int p = 0; p < count; ++p) {
            const double p0 = static_cast<double>(poly.f32(8 * p)) * 0.001;
            const double p1 = static_cast<double>(poly.f32(8 * p + 4)) * 0.001;
            double along, lateral, far;
            // The polygon stores z first and x second, hence the swapped arguments.
            const int k = apr_place(r, set.ds, p1, p0, along, lateral, far);
            // Points far from the sampled road do not widen the box; a polygon with no near point
            // is ignored.
            if (far > r.hw[k] + 8) continue;
            if (!placed) {
                smin = smax = along;
                lmin = lmax = lateral;
                placed = true;
            } else {
                smin = std::min(smin, along), smax = std::max(smax, along);
                lmin = std::min(lmin, lateral), lmax = std::max(lmax, lateral);
            }
        }
        if (!placed || smax < -2 || smin > set.ds * (r.n - 1)) continue;
        // Adds 3 m at both ends and rounds outwards: with ds 2, a box from 11 to 14 m blocks
        // samples 4 to 9.
        const int first = sample_floor((smin - 3) / set.ds, 0, r.n - 1);
        const int last = sample_ceil((smax + 3) / set.ds, 0, r.n - 1);
        for (int i = first; i <= last; ++i) r.add_interval(i, lmin - set.cw, lmax + set.cw);
        if (set.dump != 0 && static_cast<uint32_t>(set.dump) == st.frames)
            std::fprintf(stderr, "autopilot: polygon %d points, s %.1f..%.1f m, lat %.1f..%.1f m\n", count, smin, smax,
                         lmin, lmax);
    }
}

// Handles the car's area and two areas linked from it. The comparisons keep one area from being
// added twice, which would use up the limited interval slots.
void apr_polys(const AprState& st, AprRoad& r, Obj car) {
    const Obj area = car.ptr(0x918);
    if (!area) return;
    apr_area_polys(st, r, area);
    const Obj s0 = area.ptr(0x28), s1 = area.ptr(0x30);
    if (s0 && !(s0 == area)) apr_area_polys(st, r, s0);
    if (s1 && !(s1 == area) && !(s1 == s0)) apr_area_polys(st, r, s1);
}

// With plan set, cars are recorded for apr_plan to move over time; otherwise they become blocked
// intervals for apr_target_path. Run it once per build, as car_count is reset only there and
// apr_plan's marks hold kAprCars entries.
void apr_cars(const AprState& st, AprRoad& r, const AprPose& pose) {
    const AprSettings& set = st.set;
    const bool plan = set.plan != 0;
    // The first test also keeps the modulo from dividing by zero.
    const bool dbg_frame = set.dbg >= 1 && st.frames % static_cast<uint32_t>(set.dbg) == 0;
    const double end = set.ds * (r.n - 1);
    for (int slot = 1; slot <= kAprCars; ++slot) {
        const AprCarSlot& c = st.slots[slot - 1];
        if (!c.present) continue;
        double sc, lc, far;
        const int k = apr_place(r, set.ds, c.x, c.z, sc, lc, far);
        const double va = r.tx[k] * c.vx + r.tz[k] * c.vz;
        if (far > r.hw[k] + 6) {
            if (dbg_frame && sc > -10 && sc < 150)
                std::fprintf(stderr, "autopilot:   car %d off the road: s %.1f lat %.1f (%.1f m from the samples)\n", slot,
                             sc, lc, far);
            continue;
        }
        if (sc < (plan ? -25 : -6) || sc > end) continue;
        if (dbg_frame && sc < 150)
            std::fprintf(stderr, "autopilot:   car %d s %.1f lat %.1f v %.1f km/h\n", slot, sc, lc, va * 3.6);
        if (plan) {
            // Leaves out cars too far ahead to matter within the horizon. At 50 against 40 m/s,
            // with hor 3 and plen 5, the limit is 30 + 15 + 10 = 55 m.
            if (sc > (pose.v - va) * set.hor + set.plen * 3 + 10) continue;
            AprPlanCar& p = r.cars[r.car_count++];
            p.s = sc, p.lat = lc, p.va = va, p.vl = r.tx[k] * c.vz - r.tz[k] * c.vx, p.rival = slot <= 3;
        } else if (sc < 7) {
            // A car this close blocks everything from sample 0, so the path cannot cut across it.
            const int last = sample_ceil((sc + 7) / set.ds, 0, r.n - 1);
            for (int i = 0; i <= last; ++i) r.add_interval(i, lc - 2.2, lc + 2.2);
        } else {
            // Time until the gap shrinks to 6 m. A car 46 m ahead at 30 m/s, approached at 50,
            // gives 40 / 20 = 2 s, and blocks from 40 to 46 + 60 + 8 = 114 m. The 0.5 minimum
            // covers cars that are not being caught.
            const double t = (sc - 6) / std::max(pose.v - va, 0.5);
            if (t > set.ttc) continue;
            const int first = sample_floor((sc - 6) / set.ds, 0, r.n - 1);
            const int last = sample_ceil((sc + va * t + 8) / set.ds, 0, r.n - 1);
            for (int i = first; i <= last; ++i) r.add_interval(i, lc - 2.3, lc + 2.3);
            r.slowest = std::min(r.slowest, va);
        }
    }
}

void apr_target_path(const AprSettings& set, AprRoad& r, const AprPose& pose) {
    const double o = pose.o;
    for (int i = 0; i < r.n; ++i) {
        const double prev = i == 0 ? o : r.t[i - 1];
        const double u = std::max(r.hw[i] - set.margin, 0.0);
        double want = clampd(r.off[i], -u, u);
        // The sideways distance that can be covered before this sample is reached, plus 0.5: latv
        // 3, 40 m ahead at 20 m/s gives 6.5.
        const double reach = set.latv * (set.ds * i / std::max(pose.v, 5.0)) + 0.5;
        r.blocked[i] = 0;
        if (r.inside(i, want)) {
            // Marks the sample so that slope_limit does not pull its target back into the
            // obstacle.
            r.blocked[i] = 1;
            bool found = false;
            double best = 0, best_cost = 0;
            auto consider = [&](double c) {
                // Intervals may overlap, so the edge of one can lie inside another and is refused.
                if (c < -u || c > u || r.inside(i, c)) return;
                // Weighs leaving the wanted offset against moving from the previous sample. With
                // want 0, prev 1 and interval -2 to 1.5, the edge 1.51 costs about 1.87 and -2.01
                // about 4.12, so 1.51 wins.
                double cost = std::fabs(c - want) + 0.7 * std::fabs(c - prev);
                if (std::fabs(c - o) > reach) cost += (std::fabs(c - o) - reach) * set.wreach;
                if (!found || cost < best_cost) best = c, best_cost = cost, found = true;
            };
            consider(prev);
            for (int k = 0; k < r.intervals[i]; ++k) {
                consider(r.lo[i][k] - 0.01);
                consider(r.hi[i][k] + 0.01);
            }
            if (found) {
                want = best;
            } else {
                // Keeps the first sample without a gap; full equal to n means that every sample
                // had one.
                if (r.full == r.n) r.full = i;
                want = prev;
            }
        }
        r.t[i] = want;
    }
    const double latv_v = pose.v > 1 ? set.latv / pose.v : 0;
    // Sideways change per sample, from the smaller of slope and latv / speed: latv 3 at 30 m/s
    // with ds 2 allows 0.2.
    const double step = set.ds * (pose.v > 1 && set.slope > latv_v ? latv_v : set.slope);
    slope_limit(r, step, true, false);
}

namespace {

// Accelerations held for a whole rollout, in the order of kProfileNames. Index 0 is special:
// apr_plan's nominal distance uses half of it, and its return value treats it as unlimited.
constexpr double kProfiles[4] = {1.5, 0, -3, -9};
constexpr const char* kProfileNames[4] = {"full", "hold", "-3", "-9"};
constexpr double kDt = 0.1;

// One simulated lateral path: the planner's rollout for a candidate and a profile.
struct Rollout {
    // apr_plan fills this struct by position, so the member order down to b2 must match its two
    // initialisers.
    const AprSettings& set;
    const AprRoad& r;
    const AprPose& pose;
    double c, a;
    bool relative;
    double floor_speed;  // 0 while searching, 0.5 for the winner's path
    double b3, b2;

    double w = 0, x = 0, y = 0, yr = 0, prev_target = 0, q = 0;

    double rel_target(double cand, double at_q) const {
        const double bound = std::max(at(r.hw, r.n, at_q) - set.margin, 0.3);
        return clampd(cand + at(r.off, r.n, at_q), -bound, bound);
    }
    void start() {
        w = pose.v, x = 0, y = pose.o, yr = pose.o_rate, q = 0;
        // Starting from the first target keeps the first step free of a false jump in target rate.
        prev_target = relative ? clampd(c + r.off[0], -std::max(r.hw[0] - set.margin, 0.3),
                                        std::max(r.hw[0] - set.margin, 0.3))
                               : c;
    }
    // One step of 0.1 s; false when the path has left the sampled road.
    bool step() {
        // With a floor of 0.5 a braking winner still moves on and reaches samples; in the search
        // it may come to a stop.
        w = std::max(w + a * kDt, floor_speed);
        x = x + w * kDt;
        if (x > set.ds * (r.n - 1)) return false;
        q = x / set.ds;
        const double target = relative ? rel_target(c, q) : c;
        // A spring and damper towards the target; with b3 = 1/tau² and b2 = 2/tau it is critically
        // damped and settles without swinging.
        double acc = b3 * (target - y) + b2 * ((target - prev_target) / kDt - yr);
        if (set.amax > 0) {
            const double k = w * w * r.kappa[nearest(q, r.n)];
            // The limit covers the bend's own acceleration as well: at 30 m/s and curvature 0.01
            // that is 9, so amax 12 leaves 3 more in that direction.
            acc = clampd(acc + k, -set.amax, set.amax) - k;
        }
        yr = yr + acc * kDt;
        y = y + yr * kDt;
        prev_target = target;
        return true;
    }
};

}  // namespace

// Simulates each candidate offset with each profile and keeps the lowest cost. Writes the path to
// r.t and the choice to st.planned_offset, and returns the winning acceleration, or 1e9 for full.
double apr_plan(AprState& st, AprRoad& r, const AprPose& pose) {
    const AprSettings& set = st.set;
    const int n = r.n;
    const double hsteps = std::floor(set.hor / kDt + 0.5);
    // 2 to 40 steps; a NaN horizon gives 2.
    const int h = !(hsteps >= 3) ? 2 : (hsteps > 40 ? 40 : static_cast<int>(hsteps));
    const bool relative = set.rel != 0;
    const double y_range = std::max(r.hw[0] - set.margin, 0.5);
    // A relative candidate is a shift from r.off, which may itself be at one side, so reaching the
    // other side takes twice the range.
    const double range = relative ? 2 * y_range : y_range;
    // Widens the grid so that 64 points still span it: range 8 at ystep 0.25 would need 65, so the
    // step becomes 16 / 63.
    const double ystep = range * 2 / set.ystep > 63 ? range * 2 / 63 : set.ystep;

    // 64 grid points and up to three extra ones.
    double cands[67];
    int count = 0;
    for (double c = -range; c <= range + 1e-9 && count < 64; c += ystep) cands[count++] = c;
    if (!relative) {
        const double reach = std::floor(pose.v * h * kDt / set.ds);
        const int k = !(reach >= 0) ? 0 : (reach > n - 1 ? n - 1 : static_cast<int>(reach));
        cands[count++] = clampd(r.off[k], -y_range, y_range);
        cands[count++] = clampd(pose.o, -y_range, y_range);
        // Offering last time's exact choice lets it win without any switching cost.
        cands[count++] = clampd(st.planned_offset, -y_range, y_range);
    } else {
        cands[count++] = pose.o - r.off[0];
        cands[count++] = st.planned_offset;
    }

    const double ht = h * kDt;
    // Distance covered at 1.5 m/s² throughout, the yardstick for lost progress: 20 m/s over 3 s
    // gives 66.75, against 60 when holding speed.
    const double nominal = pose.v * ht + 0.75 * ht * ht;
    const double b3 = 1 / (set.tau * set.tau), b2 = 2 / set.tau;
    int best_p = 0, best_c = 0;
    double best_cost = 0;
    bool any = false;
    for (int p = 0; p < 4; ++p) {
        for (int ci = 0; ci < count; ++ci) {
            Rollout ro{set, r, pose, cands[ci], kProfiles[p], relative, 0.0, b3, b2};
            ro.start();
            double cost = 0;
            uint8_t marks[kAprCars] = {};
            for (int j = 1; j <= h; ++j) {
                if (!ro.step()) break;
                const double y = ro.y, big_p = at(r.hw, n, ro.q);
                const double over = std::fabs(y) + set.margin - big_p;
                if (over > 0) cost += over * set.cedge2 * kDt;
                if (std::fabs(y) > big_p - 1.1) cost += 2 * set.ccol * kDt;
                if (r.inside(nearest(ro.q, n), y)) cost += 2 * set.ccol * kDt;
                const double t = kDt * j;
                for (int k = 0; k < r.car_count; ++k) {
                    const AprPlanCar& car = r.cars[k];
                    const double dx = car.s + t * car.va - ro.x;
                    // Sideways drift is extrapolated for at most vlt seconds, the forward motion
                    // for the whole horizon.
                    const double dy = std::fabs(car.lat + std::min(t, set.vlt) * car.vl - y);
                    // Rewards staying in front of a rival behind, fading to nothing at 2 m
                    // sideways. It stands before the marks check, so it goes on after a contact.
                    if (set.cblock > 0 && car.rival && dx > -25 && dx < -set.plen && dy < 2)
                        cost -= set.cblock * kDt * (1 - 0.5 * dy);
                    if (marks[k] == 2) continue;
                    const double wide = set.pwid + (car.rival ? 0.4 : 0.0);
                    if (std::fabs(dx) < set.plen && dy < wide) {
                        // An earlier contact costs more: with hor 3 the factor is 1.4 at 0.3 s and
                        // 0.5 at 3 s. The marks charge each car once for contact and at most once
                        // for a near miss.
                        cost += (1.5 - t / set.hor) * set.ccol;
                        marks[k] = 2;
                    } else if (marks[k] == 0 && std::fabs(dx) < set.plen + 4 && dy < wide + 0.7) {
                        cost += 3;
                        marks[k] = 1;
                    }
                }
            }
            const int ke = std::min(static_cast<int>(std::floor(ro.q)), n - 1);
            const double e = relative ? cands[ci] : cands[ci] - r.off[std::max(ke, 0)];
            const double total = set.chys * std::fabs(cands[ci] - st.planned_offset) + set.cspeed * (nominal - ro.x) +
                                 cost + 0.3 * std::fabs(e);
            // The blocking reward can make a total negative, so any marks the first result rather
            // than a special cost. Ties stay with the earlier, faster profile.
            if (!any || total < best_cost) best_cost = total, best_p = p, best_c = ci, any = true;
        }
    }

    const double c = cands[best_c], a = kProfiles[best_p];
    // Read back by the next call for its switching cost; a shift or an absolute offset, depending
    // on set.rel.
    st.planned_offset = c;

    // The winner's path fixes the samples it reaches within the horizon.
    r.t[0] = pose.o;
    r.fixed[0] = 1;
    Rollout ro{set, r, pose, c, a, relative, 0.5, b3, b2};
    ro.start();
    int next = 1;
    for (int j = 1; j <= h && next < n; ++j) {
        const double x0 = ro.x, y0 = ro.y;
        const bool on_road = ro.step();
        const double x1 = ro.x;  // also past the road's end, where the last samples take y0
        while (next < n && set.ds * next <= x1) {
            // Interpolates within the step: from x 10 to 13 and y 1 to 1.3, the sample at 12 gets
            // 1.2.
            const double f = x1 > x0 ? (set.ds * next - x0) / (x1 - x0) : 1.0;
            r.t[next] = y0 + f * (ro.y - y0);
            r.fixed[next] = 1;
            ++next;
        }
        if (!on_road) break;
    }
    // Past the simulated part the shift follows r.off to the end. Without rel, those samples go
    // into the slope limit with the t they already held.
    if (relative)
        for (int i = next; i < n; ++i) {
            const double bound = std::max(r.hw[i] - set.margin, 0.3);
            r.t[i] = clampd(c + r.off[i], -bound, bound);
        }
    if (set.dbg >= 1 && st.frames % static_cast<uint32_t>(set.dbg) == 0)
        std::fprintf(stderr, "autopilot: plan %s %.2f a %s cost %.1f (o %.2f ol %.2f, %d cars)\n", relative ? "dy" : "y",
                     c, kProfileNames[best_p], best_cost, pose.o, pose.o_rate, r.car_count);
    const double latv_v = pose.v > 1 ? set.latv / pose.v : 0;
    const double step = set.ds * (pose.v > 1 && set.slope > latv_v ? latv_v : set.slope);
    // A forward pass is enough: the simulated samples stay as they are and the rest is joined on
    // from the last of them.
    slope_limit(r, step, false, true);
    return best_p == 0 ? 1e9 : a;
}

}  // namespace vl::sim
