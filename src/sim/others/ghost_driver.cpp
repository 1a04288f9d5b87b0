/*
 * Works out, once per frame, where a ghost car should steer while it follows a recorded run.
 * ghost_driver_init must come first: it binds the run, copies the habit block, tames some of its
 * weights and seeds two noise generators. ghost_driver_think then samples the run at the car's
 * distance and a little ahead for target lateral, speed, heading and curvatures. It builds
 * separate cost fields for road edges, the run, traffic and other cars, sums them, and turns the
 * sum into one steering value. The noise draws from a random state kept in the image, so the
 * number and order of draws affect later results.
 */
#include "sim/others/ghost_driver.h"

#include <cfloat>
#include <cstring>
#include <initializer_list>

#include "sim/course/course_areas.h"
#include "sim/course/course_float.h"
#include "sim/course/course_geometry.h"
#include "sim/course/course_tracker.h"
#include "sim/frame/globals.h"
#include "sim/frame/numerics.h"
#include "sim/frame/obj_float.h"
#include "sim/others/driving_field.h"
#include "sim/others/ghost_car.h"

namespace vl::sim {

namespace {

// Driver fields.
constexpr int kRun = 0x000, kHabit = 0x008, kNear = 0x088, kPass = 0x08C, kFollow = 0x090, kSideA = 0x094,
              kSideB = 0x098, kTargetW = 0x09C, kMargin = 0x0A0, kAttention1 = 0x0A4, kAttention2 = 0x0A8;
// The two generators lie back to back, seven words each: 0x108 + 0x1C is 0x124, and 0x124 + 0x1C
// is 0x140. A generator field added below would run into the next block.
constexpr int kGen1 = 0x108, kGen2 = 0x124, kGoal = 0x140, kTime = 0x144, kStartLat = 0x148;
// The results of a frame, starting with the hold byte. They span 0x150 to 0x172 and so fit in 36
// bytes, the size of the control block that the ghost car keeps a copy of.
constexpr int kHold = 0x150, kFree = 0x151, kSteer = 0x154, kSpeed = 0x158, kLat = 0x15C, kPathCurve = 0x160,
              kHeading = 0x164, kRefCurve = 0x168, kBeside = 0x16C, kSpeedOdd = 0x170, kCurveOdd = 0x171,
              kFarBehind = 0x172;
// Generator fields.
constexpr int kPeriod = 0x00, kBaseLevel = 0x04, kLevel = 0x08, kElapsed = 0x0C, kAim = 0x10, kAimPrev = 0x14,
              kOutput = 0x18;
// Car fields (of the car object).
constexpr int kDist = 0x958, kPrevDist = 0x98C, kLatPos = 0x954, kPrevLat = 0x988, kEdgeL = 0x964, kEdgeR = 0x968,
              kInnerL = 0x95C, kInnerR = 0x960, kCurve = 0x970, kRef = 0x974, kRef1 = 0x998, kRef2 = 0x99C,
              kTracker = 0x788;
constexpr int kRecSize = 60;

constexpr int kAreaRows = 0x48, kAreaRowCount = 0x50, kAreaLanes = 0xE0, kAreaLaneCount = 0xE8;
constexpr int kAreaSections = 0x100, kAreaSectionCount = 0x108;
// Area steps a course walk may take before it is taken as a broken course.
constexpr int kWalkLimit = 1 << 16;

// With a NaN on either side the comparison fails and b comes out, here and in mmin, so swapping
// the arguments changes the result. clampm lets a NaN x through.
Mf mmax(Mf a, Mf b) { return a > b ? a : b; }
Mf mmin(Mf a, Mf b) { return a < b ? a : b; }
Mf clampm(Mf x, Mf lo, Mf hi) { return x < lo ? lo : (x > hi ? hi : x); }
using objf::f32;
using objf::put;

// Advances the shared random state and stores it back, so an added, dropped or reordered draw
// shifts the values that later callers get.
float draw(Obj image) {
    uint32_t state = image.u32(rva::kRandomState);
    const float v = lcg_draw(state);
    image.set_u32(rva::kRandomState, state);
    return v;
}

void seed_generator(Obj gen, Mf attention, Obj image) {
    const Mf b = attention < 0.05f ? Mf(0.0f) : attention;
    put(gen, kBaseLevel, b);
    Mf h = 1.0f;
    if (b < 0.08f) h = b / 0.08f * 0.3f + 0.0f;
    else if (b < 0.6f) h = (b - 0.08f) / 0.52000004f * 0.7f + 0.3f;
    put(gen, kLevel, h);
    const Mf period = Mf(draw(image)) * 1.2f + 2.6f;
    put(gen, kPeriod, period);
    // Starts at a random point of the period, so the two generators do not change their aims
    // together. Both aims are zero, so the output stays zero until the first period ends.
    put(gen, kElapsed, period * draw(image));
    put(gen, kAim, 0.0f);
    put(gen, kAimPrev, 0.0f);
    put(gen, kOutput, 0.0f);
}

// The segment search of the distance tables over n rows (the row at or before x, at most n - 2).
int32_t row_index(Obj rows, int32_t n, uint32_t stride, float x) {
    const int32_t lo = row_search(rows, n, static_cast<int>(stride), x);
    // Stopping at n - 2 keeps row i + 1 readable for interpolation. With a single row the result
    // is 0 and there is no next row, which callers must handle themselves.
    const int32_t last = n >= 2 ? n - 2 : 0;
    return lo < last ? lo : last;
}

Obj run_records(Obj run) { return run.ptr(ghost_run::kRecords); }
int32_t run_count(Obj run) { return run.i32(ghost_run::kCount); }

// Interpolates along the shorter way round by wrapping the difference to 16 bits. From 32000 to
// -32000 the difference is -64000, which wraps to +1536, so halfway is 32768, stored as -32768. A
// product that does not fit 64 bits gives lo.
int16_t lerp_angle(int16_t lo, int16_t hi, Mf u) {
    const int16_t diff = static_cast<int16_t>(static_cast<uint16_t>(hi - lo));
    const Mf p = u * Mf(static_cast<float>(diff));
    if (!fp::fits64(p.v)) return lo;
    return static_cast<int16_t>(static_cast<uint16_t>(lo + static_cast<int64_t>(p.v)));
}

// A world point (course plane) of a distance and lateral, from the tracker's road records.
V2 world_point(Obj tracker, Mf distance, Mf lateral) {
    float p[2];
    course_point_at(tracker, p, distance.v, lateral.v);
    return {p[0], p[1]};
}

// The signed curvature of three points, the middle one being c.
Mf three_point_curvature(V2 pm, V2 pc, V2 pp) {
    const V2 a{(pm.x - pc.x) * 0.5f, (pm.y - pc.y) * 0.5f};
    const V2 b{(pp.x - pc.x) * 0.5f, (pp.y - pc.y) * 0.5f};
    const Mf ab = a.x * b.x + a.y * b.y;
    const Mf aa = a.x * a.x + a.y * a.y, bb = b.x * b.x + b.y * b.y;
    const Mf c = ab / (msqrt(aa) * msqrt(bb));
    const Mf k2 = (Mf(1.0f) - c * c) / ((aa + bb) - ab * 2.0f);
    // Rounding can push k2 slightly below zero when the points are nearly in line, so it is
    // floored before the root.
    const Mf k = msqrt(max0(k2));
    return b.x * (pc.y - pm.y) > (pc.x - pm.x) * b.y ? -k : k;
}

// A course row's base point (words 1, 2), optionally moved along its direction (words 3, 4) by the row's own
// reference lateral (word 9): a point of the road's reference line there.
V2 row_point(Obj tracker, Obj image, Mf distance, bool on_reference) {
    float row[10];
    course_point_ahead(tracker, row, image, distance.v);
    if (!on_reference) return {row[1], row[2]};
    const Mf lateral = row[9];
    return {Mf(row[1]) + Mf(row[3]) * lateral, Mf(row[2]) + Mf(row[4]) * lateral};
}

// The summary record of a car object for the field (the player's, or another ghost's car).
void car_summary(Obj out, Obj c, Mf rate) {
    out.clear(0, 32);
    out.set_u32(0x00, c.u32(0x38));
    put(out, 0x08, f32(c, kDist));
    // Speeds are the change since the previous frame times the frame rate, measured along the
    // course and across it. Without a spec both length extents below are zero and the car counts
    // as a point.
    put(out, 0x0C, rate * (f32(c, kDist) - f32(c, kPrevDist)));
    put(out, 0x10, f32(c, kLatPos));
    put(out, 0x14, rate * (f32(c, kLatPos) - f32(c, kPrevLat)));
    const Obj spec = c.ptr(0x168);
    put(out, 0x18, spec ? -spec.f32(0x28) : 0.0f);
    put(out, 0x1C, spec ? spec.f32(0x08) : 0.0f);
}

// A section covers its start but not its end, and counts only with bit 0 of its flag byte set.
// Without an area or a section table the answer is false.
bool in_flagged_section(Obj area, Mf x) {
    const Obj rows = area ? area.ptr(kAreaSections) : Obj();
    const int32_t n = area ? area.i32(kAreaSectionCount) : 0;
    if (!rows || n < 1) return false;
    const Obj row = field_segment(rows, n, 12, x.v).lo;
    return row.f32(0) <= x.v && x.v < row.f32(4) && (row.u8(8) & 1);
}

// The highest cost from the car's sample towards sample j (exclusive of the car's own).
Mf highest_towards(Obj F, int32_t j) {
    Mf m = -1000000.0f;
    // Sample 80 is the ghost's own place. For j = 80 the range is 81 to 80, so the loop is skipped
    // and the very low start value is returned, which callers see as a clear way.
    const int lo = j < 80 ? j : 81, hi = j < 80 ? 79 : j;
    for (int i = lo; i <= hi; ++i) m = mmax(m, F.f32(4 * i));
    return m;
}

// Whether the lanes of the ghost's area are narrow here (lane integer ranges of this row and the next overlap
// by less than two); false without a lane table.
bool lanes_narrow(Obj area, Mf x, bool& known) {
    const Obj rows = area ? area.ptr(kAreaLanes) : Obj();
    const int32_t n = area ? area.i32(kAreaLaneCount) : 0;
    known = rows && n >= 1;
    if (!known) return false;
    const int32_t i = row_index(rows, n, 32, x.v);
    const Obj a = rows.at(32 * i), b = rows.at(32 * (i + 1 < n ? i + 1 : i));
    // Intersects the two rows' ranges: 0..2 and 1..3 give lo 1 and hi 2, a difference of 1, so
    // narrow. The subtraction is done in 64 bits so that extreme values cannot overflow.
    const int32_t lo = a.i32(4) > b.i32(4) ? a.i32(4) : b.i32(4);
    const int32_t hi = a.i32(8) < b.i32(8) ? a.i32(8) : b.i32(8);
    return static_cast<int64_t>(hi) - lo < 2;
}

// Another car as seen from the ghost. The times to contact stay at FLT_MAX unless the cars are
// closing, so the comparisons against a time limit then fail without a special case.
struct Entry {
    Field summary;
    Mf gap, ahead = FLT_MAX, behind = FLT_MAX, interest;
    bool beside = false;
    Mf lat() { return summary.obj().f32(0x10); }
    Mf dist() { return summary.obj().f32(0x08); }
};

// Records j - 1 .. j + 2 around the ghost for the irregularity tests; false when the run is too short or the
// distance lies outside it.
bool four_records(Obj run, Mf D, Obj* rec) {
    const int32_t n = run_count(run);
    const Obj rows = run_records(run);
    if (n < 4 || !rows) return false;
    if (D < rows.f32(0) || D > rows.f32(kRecSize * (n - 1))) return false;
    int32_t k = row_index(rows, n, kRecSize, D.v);
    // Near the end of the run the window slides back so that four rows always remain.
    if (k > n - 4) k = n - 4;
    for (int i = 0; i < 4; ++i) rec[i] = rows.at(kRecSize * (k + i));
    return true;
}

// Flags a jump in recorded acceleration: the middle of three intervals must lie more than 2000
// above or below both neighbours. Acceleration comes from speeds and distance, so 10000 to 11000
// over 5000 gives 21000000 * 0.5 / 5000 = 2100.
bool speed_irregular(Obj run, Mf D) {
    Obj r[4];
    if (!four_records(run, D, r)) return false;
    const auto acc = [&](int i) {
        const Mf v0 = f32(r[i], 0x0C), v1 = f32(r[i + 1], 0x0C);
        return (v1 * v1 - v0 * v0) * 0.5f / (f32(r[i + 1], 0) - f32(r[i], 0));
    };
    const Mf am = acc(1), a0 = acc(0), a1 = acc(2);
    return am > mmax(a0, a1) + 2000.0f || am < mmin(a0, a1) - 2000.0f;
}

bool curve_irregular(Obj run, Mf D) {
    Obj r[4];
    if (!four_records(run, D, r)) return false;
    // The lateral change is scaled by a fixed 2e-4, not by the records' real spacing. A step of
    // 150 between two steps of 0 gives 0.03, above the 0.02 limit, so it is flagged.
    const auto grad = [&](int i) { return (f32(r[i + 1], 4) - f32(r[i], 4)) * 2e-4f; };
    const Mf gm = grad(1), g0 = grad(0), g1 = grad(2);
    return gm > mmax(g0, g1) + 0.02f || gm < mmin(g0, g1) - 0.02f;
}

}  // namespace

void ghost_driver_init(Obj d, Obj run, Obj habit, Obj image, float goal) {
    d.set_ptr(kRun, run);
    // The copy fills 0x008 to 0x107, which includes the weights and attention values used below,
    // so it has to come before the clamps and the seeding.
    std::memcpy(d.at(kHabit).data(), habit.data(), 256);
    put(d, kTargetW, clampm(f32(d, kTargetW), 0.0f, 0.45f));
    // Weights above 0.4 are compressed, not cut: 0.4 to 0.67 maps onto 0.4 to 0.53, so 0.535
    // becomes 0.465. The side weights get the same treatment, 0.43 to 0.75 onto 0.43 to 0.67.
    if (f32(d, kFollow) >= 0.4f)
        put(d, kFollow, clampm((f32(d, kFollow) - 0.4f) * 0.48148134f + 0.4f, 0.4f, 0.53f));
    for (int off : {kSideA, kSideB})
        if (f32(d, off) >= 0.43f) put(d, off, clampm((f32(d, off) - 0.43f) * 0.75000006f + 0.43f, 0.43f, 0.67f));
    d.set_u8(kHold, 0);
    put(d, kSteer, 0.0f);
    put(d, kSpeed, 1.0f);
    put(d, kLat, 0.0f);
    put(d, kPathCurve, 0.0f);
    d.set_u32(kHeading, 0);
    put(d, kRefCurve, 0.0f);
    d.set_u8(kSpeedOdd, 0);
    d.set_u8(kFarBehind, 0);
    put(d, kGoal, goal);
    put(d, kTime, 0.0f);
    put(d, kStartLat, 0.0f);
    seed_generator(d.at(kGen1), f32(d, kAttention1), image);
    seed_generator(d.at(kGen2), f32(d, kAttention2), image);
}

void noise_step(Obj gen, Obj image) {
    put(gen, kElapsed, f32(gen, kElapsed) + image.f32(rva::kFrameTime));
    if (f32(gen, kElapsed) >= f32(gen, kPeriod)) {
        put(gen, kElapsed, 0.0f);
        const Mf first = draw(image);
        put(gen, kAimPrev, f32(gen, kAim));
        put(gen, kPeriod, first * 1.2f + 2.6f);
        const Mf dv = draw(image);
        const Mf a = Mf(1.0f) - f32(gen, kLevel);
        // Apart from rounding this is the level minus the draw. With level 0.65 a draw of 0.25
        // leaves 0.4, whose eighth root is about 0.89, while a draw of 0.65 or more gives 0. The
        // aim is thus mostly zero or near one.
        const Mf h = Mf(1.0f) - (a + ((a + 1.0f) - a) * dv);
        put(gen, kAim, clampm(msqrt(msqrt(msqrt(max0(h)))), 0.0f, 1.0f));
    }
    // The output reaches the new aim in the first 33 percent of the period and then holds it: with
    // a period of 3.0 the ramp ends at 0.99.
    const Mf s = clampm(f32(gen, kElapsed) * (Mf(1.0f) / (f32(gen, kPeriod) * 0.33f)), 0.0f, 1.0f);
    put(gen, kOutput, f32(gen, kAimPrev) + s * (f32(gen, kAim) - f32(gen, kAimPrev)));
}

// Samples the run at distance x. Outside the run the nearest end record is copied whole, including
// its own distance, so the answer's distance can differ from x. An empty run gives zeros except
// for the 4 at 0x18 and the 1.0 at 0x24.
void run_path_query(Obj run, Obj out, float x) {
    const int32_t n = run_count(run);
    const Obj rows = run_records(run);
    out.clear(0, kRunQueryBytes);
    if (n < 1 || !rows) {
        out.set_i32(0x18, 4);
        out.set_f32(0x24, 1.0f);
        return;
    }
    const Obj first = rows, last = rows.at(kRecSize * (n - 1));
    if (x < first.f32(0) || n == 1) return std::memcpy(out.data(), first.data(), kRunQueryBytes), void();
    if (x > last.f32(0)) return std::memcpy(out.data(), last.data(), kRunQueryBytes), void();
    const int32_t i = n >= 3 ? row_index(rows, n, kRecSize, x) : 0;
    const Obj lo = rows.at(kRecSize * i), hi = rows.at(kRecSize * (i + 1));
    const Mf d0 = f32(lo, 0), d1 = f32(hi, 0);
    // Two records at the same distance would divide by zero, so the first one is used.
    const Mf u = d1 == d0 ? Mf(0.0f) : (Mf(x) - d0) / (d1 - d0);
    const auto lerp = [&](int off) { put(out, off, f32(lo, off) + u * (f32(hi, off) - f32(lo, off))); };
    for (int off : {0x00, 0x04, 0x08, 0x0C, 0x24, 0x28, 0x2C}) lerp(off);
    for (int off : {0x10, 0x12, 0x14}) out.set_i16(off, lerp_angle(lo.i16(off), hi.i16(off), u));
    out.set_u16(0x16, lo.u16(0x16));
    out.set_u32(0x18, lo.u32(0x18));
    out.set_i32(0x1C, hi.i32(0x1C));
    // The value at 0x20 is interpolated only when both rows carry the same word at 0x1C. Otherwise
    // the upper row's value is taken with its word, so the two stay matched.
    if (lo.i32(0x1C) == hi.i32(0x1C)) lerp(0x20);
    else out.set_u32(0x20, hi.u32(0x20));
    const Obj pair = lo.i16(0x32) < hi.i16(0x32) ? hi : lo;
    out.set_u32(0x30, pair.u32(0x30));
}

void course_point_ahead(Obj tracker, float* out, Obj image, float distance) {
    const Obj P = tracker.ptr(trk::kProcessor);
    alignas(8) uint8_t cursor[16];
    // The walk moves a copy of the cursor, so the tracker itself stays in its area.
    std::memcpy(cursor, tracker.at(trk::kCursor).data(), 16);
    const Obj C(static_cast<void*>(cursor));
    Mf x = Mf(distance) - f32(tracker, trk::kBase);
    int steps = 0;
    while (x < 0.0f && ++steps < kWalkLimit) {
        area_back(P, C, image);
        x = x + area_length(C.ptr(0));
    }
    // A point exactly on the boundary belongs to the next area. The step count carries over from
    // the backward loop, so both share one limit. At the end of the course x stops at the area's
    // length.
    while (x >= area_length(C.ptr(0)) && ++steps < kWalkLimit) {
        if (!area_has_next(P, C, image)) {
            x = area_length(C.ptr(0));
            break;
        }
        // The length must be subtracted before the cursor moves, since it belongs to the area
        // being left. With x 60000 in an area of 50000, the point is 10000 into the next one.
        x = x - area_length(C.ptr(0));
        area_fwd(P, C, image);
    }
    const Obj area = C.ptr(0);
    const Obj rows = area.ptr(kAreaRows);
    const int32_t n = area.i32(kAreaRowCount);
    out[0] = x.v;
    if (!rows || n < 1) {
        for (int i = 1; i < 10; ++i) out[i] = 0.0f;
        return;
    }
    const FieldSegment s = field_segment(rows, n, 40, x.v);
    for (int i = 1; i < 10; ++i) out[i] = s.value(4 * i);
}

// Lengths are in millimetres (4000 is 4 m) and speeds in millimetres per second. The player's car
// must exist, as its distance is read straight away.
void ghost_driver_think(Obj d, Obj ghost, Obj image) {
    const Obj c = ghost.at(kGhostCar);
    const Obj tracker = c.at(kTracker);
    const Obj run = d.ptr(kRun);
    const Obj P = image.ptr(rva::kPlayerCar);
    const Mf r = image.f32(rva::kFrameRate);
    const Mf D = f32(c, kDist), Lg = f32(c, kLatPos), PD = f32(P, kDist);
    const Obj spec = c.ptr(0x168);
    const Mf hw = Mf(spec ? spec.f32(0x1C) : 0.0f) + 70.0f;
    // 1.
    put(d, kTime, f32(d, kTime) + image.f32(rva::kFrameStep));
    noise_step(d.at(kGen1), image);
    noise_step(d.at(kGen2), image);
    // The start blend: 1 until time 7.8, then falling to 0 at 10.5, for example 0.5 at 9.15. While
    // it is 1 the target is the start lateral, and it hands over to the run as it falls.
    const Mf t = clampm((f32(d, kTime) - 7.8f) * -0.37037038f + 1.0f, 0.0f, 1.0f);
    // 2. Habit working values.
    Mf follow = f32(d, kFollow), side[2] = {f32(d, kSideA), f32(d, kSideB)}, near = f32(d, kNear),
       pass = f32(d, kPass), tw = f32(d, kTargetW);
    // More than 23 m behind the player the driver's habits give way to fixed or capped weights for
    // this frame; the stored ones are untouched.
    if (D < PD - 23000.0f) {
        follow = mmin(follow, 0.15f);
        side[0] = mmin(side[0], 0.15f);
        side[1] = 0.0f;
        pass = 1.0f;
        tw = 0.0f;
        near = 0.75f;
    }
    // 3. Attention widening.
    Mf n = 0.0f;
    // Only a ghost ahead of the player gets this noise. An output of 0 to 1 gives n from 0 to
    // -1000, so the traffic field below receives 100 down to -900. Without a lane table n stays 0.
    if (PD < D) {
        bool known = false;
        const bool narrow = lanes_narrow(tracker.ptr(trk::kCursor), D - f32(tracker, trk::kBase), known);
        if (known) n = f32(d, narrow ? kGen1 + kOutput : kGen2 + kOutput) * -1000.0f;
    }
    // 4. The run here and 4 m ahead.
    alignas(8) uint8_t q0[kRunQueryBytes], q1[kRunQueryBytes];
    const Obj R0(static_cast<void*>(q0)), R1(static_cast<void*>(q1));
    run_path_query(run, R0, D.v);
    run_path_query(run, R1, (D + 4000.0f).v);
    const Mf start_lat = f32(d, kStartLat);
    put(d, kLat, f32(R0, 4) + t * (start_lat - f32(R0, 4)));
    // The speed is read 4 m ahead and never drops below 20 km/h, so a standstill in the run cannot
    // stop the ghost.
    put(d, kSpeed, mmax(f32(R1, 0x0C), 5555.5557f));
    // 5. Heading of the path relative to the road.
    const V2 w0 = world_point(tracker, f32(R0, 0), f32(R0, 4));
    const V2 w1 = world_point(tracker, f32(R1, 0), f32(R1, 4));
    const Mf ang = Mf(fp::atan2f_((w1.y - w0.y).v, (w1.x - w0.x).v)) * fp::kRadToUnits;
    const int64_t a = fp::trunc64_or0(ang.v);
    // The subtraction wraps modulo 65536, and flipping the top bit adds half a turn: 100 - 40 = 60
    // becomes 32828.
    d.set_u16(kHeading, static_cast<uint16_t>((static_cast<uint64_t>(R1.i16(0x12)) - static_cast<uint64_t>(a)) ^ 0x8000u));
    // 6. Curvature of the reference line.
    const Mf ref = f32(c, kRef), ref1 = f32(c, kRef1), ref2 = f32(c, kRef2);
    const V2 pm = row_point(tracker, image, D - 16000.0f, true);
    const V2 pc = world_point(tracker, D, ref);
    const V2 pp = row_point(tracker, image, D + 16000.0f, true);
    put(d, kRefCurve, three_point_curvature(pm, pc, pp));
    // 7. Curvature of the path.
    Mf path_curve = 0.0f;
    const int32_t count = run_count(run);
    const Obj rows = run_records(run);
    if (count >= 11 && rows) {
        const int32_t j = row_index(rows, count, kRecSize, D.v);
        // Five records are needed on each side of j; nearer the ends the path curvature stays 0.
        if (4 < j && j + 5 < count) {
            const auto at = [&](int32_t i) {
                const Obj rec = rows.at(kRecSize * i);
                return world_point(tracker, f32(rec, 0), f32(rec, 4));
            };
            path_curve = three_point_curvature(at(j - 5), at(j), at(j + 5));
        }
    }
    put(d, kPathCurve, path_curve);
    // 8. The other cars: the player, then the other ghosts.
    Entry entries[3];
    int m = 0;
    car_summary(entries[m++].summary.obj(), P, r);
    for (int k = 0; k < 3; ++k) {
        const Obj other = image.ptr(rva::kGhostCar1 + 8 * k);
        // The array has room for the player and two more cars, so the ghost must skip itself and
        // the count is checked before each write.
        if (other && other.data() != ghost.data() && m < 3) car_summary(entries[m++].summary.obj(), other.at(kGhostCar), r);
    }
    Field T, E, G, Cf, B;
    for (Field* f : {&T, &E, &G, &Cf, &B}) car_summary(f->obj().at(kFieldOwn), c, r);
    const Obj own = T.obj().at(kFieldOwn);
    const Mf own_speed = f32(own, 0x0C), front_own = f32(own, 0x18), rear_own = f32(own, 0x1C);
    bool free = false;
    // 9.
    const Obj area = tracker.ptr(trk::kCursor);
    if (in_flagged_section(area, D - f32(tracker, trk::kBase))) {
        field_edges(E.obj(), c.f32(kEdgeL), c.f32(kEdgeR), 1.0f);
        field_target(G.obj(), ref.v, 0.8f);
    } else {
        // 9.1 Road limits ahead.
        float row[10];
        Mf Ls[4], Rs[4];
        const float ahead[4] = {99000.0f, 60000.0f, 30000.0f, -30000.0f};
        for (int i = 0; i < 4; ++i) {
            course_point_ahead(tracker, row, image, (D + ahead[i]).v);
            Ls[i] = row[5];
            Rs[i] = row[6];
        }
        const Mf edgeL = f32(c, kEdgeL), edgeR = f32(c, kEdgeR), innerL = f32(c, kInnerL), innerR = f32(c, kInnerR);
        // The tightest left edge from here to 99 m ahead is the largest value, since laterals grow
        // to the right; for the right edge it is the smallest. A narrowing is thus felt before the
        // car reaches it.
        const Mf maxL = mmax(mmax(mmax(Ls[0], Ls[1]), Ls[2]), edgeL);
        const Mf minR = mmin(mmin(mmin(Rs[1], Rs[0]), edgeR), Rs[2]);
        const Mf nl = mmax(mmax(mmax(Rs[0] - Rs[1], Ls[1] - Ls[2]), Ls[2] - innerL), innerL - Ls[3]);
        // The strongest inward step of the right edge between neighbouring sample places. Below
        // -4300 the road loses more than 4.3 m on that side.
        const Mf nr = mmin(mmin(mmin(Rs[1] - Rs[2], Rs[0] - Rs[1]), Rs[2] - innerR), innerR - Rs[3]);
        // 9.2 The edges where the reference line drifts to in 0.39 s.
        const Mf swerve = r * (ref - ref1);
        const Mf swerve_acc = r * r * ((ref + ref2) - ref1 * 2.0f);
        // Drift at constant acceleration, v * 0.39 + a * 0.39 * 0.39 / 2. A reference line moving
        // at 1000 without acceleration gives 390.
        const Mf z = (swerve + swerve_acc * 0.5f * 0.39f) * 0.39f;
        const Mf Dn = D + r * (D - f32(c, kPrevDist)) * 0.39f;
        course_point_ahead(tracker, row, image, Dn.v);
        field_edges(E.obj(), (mmax(maxL, Mf(row[5]) - z) + hw).v, (mmin(minR, Mf(row[6]) - z) - hw).v, 2.0f);
        // 9.3
        field_target(G.obj(), (f32(R1, 4) + t * (start_lat - f32(R1, 4))).v, 0.35f);
        // 9.4 Traffic.
        if (const Obj traffic = image.ptr(rva::kTraffic)) {
            const V2 k1 = row_point(tracker, image, D + 85000.0f, false);
            const V2 k2p = row_point(tracker, image, D + 60000.0f, false);
            const V2 k3 = row_point(tracker, image, D + 35000.0f, false);
            const Mf k2 = mabs(three_point_curvature(k1, k2p, k3));
            // Extra margin for bends, zero at a radius of 370 m or more and 570 at 170 m or less.
            // At 250 m the curvature is 4e-6, w is about 233 and the margin is c0 + 93.
            const Mf w = (mmax(mabs(f32(c, kCurve)), k2) - 2.7027027e-6f) * 179264992.0f;
            const Mf c0 = D < PD - 50000.0f ? Mf(0.0f) : f32(d, kMargin);
            const Mf margin = c0 + clampm(w, 0.0f, 570.0f) - 140.0f;
            field_traffic_pred(T.obj(), traffic, ((hw + hw) + maxL + margin).v, (minR - (hw + hw) - margin).v,
                               (n + 100.0f).v, swerve.v, swerve_acc.v);
        }
        // 9.5 Gaps and times to the other cars.
        for (int i = 0; i < m; ++i) {
            Entry& e = entries[i];
            const Obj s = e.summary.obj();
            // The 600 added here lets a car count as ahead until its tail overlaps the ghost's
            // nose by 600. A gap of 3000 closing at 2000 gives 1.5 in ahead.
            e.gap = ((e.dist() - f32(s, 0x1C)) + 600.0f) - (D + front_own);
            const Mf rel = f32(s, 0x0C) - own_speed;
            const Mf behind = (e.dist() + f32(s, 0x18)) - (D - rear_own);
            if (e.gap > 0.0f) {
                if (rel < 0.0f) e.ahead = e.gap / -rel;
            } else if (behind < 0.0f) {
                if (rel > 0.0f) e.behind = -behind / rel;
            } else {
                e.beside = true;
            }
            // One sample is 100 mm wide, so a car 2500 to the right lands on sample 105. Cars
            // beyond 8 m are clamped to the outermost sample.
            const Mf jf = (e.lat() - Lg) * 0.01f + 80.0f;
            int32_t j = fp::trunc32_or0(jf.v);
            j = j < 0 ? 0 : (j > 160 ? 160 : j);
            const Mf u = highest_towards(T.obj(), j);
            // Beside the ghost, interest is 1.3 while the traffic cost between them is at most 500
            // and 0 from 1500. Otherwise it is 1 minus 0.625 per second until the car catches up:
            // 0.5 at 0.8 s. Cars ahead score 0 because behind stays FLT_MAX.
            e.interest = e.beside ? clampm(Mf(1.3f) + (u - 500.0f) * -0.0013f, 0.0f, 1.3f)
                                  : clampm(Mf(1.0f) + e.behind * -0.625f, 0.0f, 1.0f);
        }
        // 9.6 The car of most interest.
        int h = 0;
        // The strict comparison leaves the player, at index 0, in front on a tie.
        for (int i = 1; i < m; ++i)
            if (entries[i].interest > entries[h].interest) h = i;
        const Mf near2 = near + t * (tw - near);
        Mf side2[2] = {side[0] + t * (tw - side[0]), side[1] + t * (tw - side[1])};
        if (entries[h].interest > 0.1f) {
            // 9.7 Its weight as a target.
            if (h > 0) {
                follow = mmin(follow, 0.45f);
                side2[0] = mmin(side2[0], 0.45f);
                side2[1] = mmin(side2[1], 0.45f);
            }
            Entry& e = entries[h];
            const Mf lh = e.lat();
            bool has = false;
            Mf weight = 0.0f;
            if (e.beside) {
                // The ghost is within 4.6 m of an edge and the other car is on that same side,
                // between the two. The next case is the reverse: the other car is near an edge and
                // the ghost is between it and that edge.
                if ((edgeL - Lg > -4600.0f && Lg > lh) || (edgeR - Lg < 4600.0f && lh > Lg)) {
                    if (!((lh > Lg && nl > 4300.0f) || (Lg > lh && nr < -4300.0f))) has = true, weight = side2[1];
                } else if ((edgeL - lh > -4600.0f && lh > Lg) || (edgeR - lh < 4600.0f && Lg > lh)) {
                    has = true, weight = pass;
                } else {
                    static constexpr uint8_t kPassTable[2][4] = {{0, 1, 1, 0}, {0, 1, 1, 1}};
                    const Mf rel = f32(e.summary.obj(), 0x0C) - own_speed;
                    const int cls = rel < -6666.6665f ? 0 : (rel < 0.0f ? 1 : (rel < 6666.6665f ? 2 : 3));
                    // The row tells whether the other car is level or ahead, the column its
                    // relative speed. One ahead and 8000 faster hits row 1, column 3 and becomes a
                    // target; the same speed from behind hits row 0 and does not.
                    if (kPassTable[e.dist() >= D ? 1 : 0][cls]) has = true, weight = side2[0];
                }
            } else if (e.behind < 1.0f) {
                has = true, weight = follow;
            }
            if (has) field_target(Cf.obj(), lh.v, weight.v);
            free = true;
        }
        // 9.8 Bumps ahead.
        bool bump = false;
        for (int i = 0; i < m; ++i) {
            Entry& e = entries[i];
            // A car ahead counts as an obstacle when it is under 2 m away, however the speeds
            // compare, or would be reached within 1.6 s.
            if (!e.beside && e.gap > 0.0f && (e.gap < 2000.0f || e.ahead < 1.6f)) {
                field_car(B.obj(), e.summary.obj(), 1, near2.v);
                bump = true;
            }
        }
        // 9.9 Beside flag.
        const bool left_blocked = hw + maxL + 1000.0f > Lg && nl > 4300.0f;
        const bool right_blocked = Lg > minR - hw - 1000.0f && nr < -4300.0f;
        Mf beside = 0.0f;
        for (int i = 0; i < m; ++i) {
            Entry& e = entries[i];
            const Obj s = e.summary.obj();
            // This overlap test uses the bare car lengths, without the 600 allowance in gap, so it
            // can differ from the beside flag of the entry.
            if (!((D + front_own) > e.dist() - f32(s, 0x1C) && (D - rear_own) < e.dist() + f32(s, 0x18))) continue;
            const Mf li = e.lat();
            if ((left_blocked && Lg < li && li < Lg + 3300.0f) || (right_blocked && Lg - 3300.0f < li && li < Lg))
                beside = 1.0f;
        }
        put(d, kBeside, beside);
        // 9.10
        free = free || bump || T.obj().f32(4 * kFieldMid) > 400.0f;
    }
    // 10. The sum and its steering.
    Field S;
    const Obj So = S.obj();
    // The summed field needs the ghost's own summary as well before it is passed to field_steer.
    std::memcpy(So.at(kFieldOwn).data(), own.data(), 32);
    // Where the traffic cost at the ghost's own place reaches 900, the other cars' bump field is
    // left out of the sum.
    const bool with_bumps = T.obj().f32(4 * kFieldMid) < 900.0f;
    // The bare sums first (the loop vectorises); they differ from the module's only in which NaN comes out, so
    // only a field holding a NaN is summed again the module's way.
    int nan = 0;
    for (int i = 0; i < kFieldSamples; ++i) {
        float v = ((T.obj().f32(4 * i) + E.obj().f32(4 * i)) + G.obj().f32(4 * i)) + Cf.obj().f32(4 * i);
        if (with_bumps) v = v + B.obj().f32(4 * i);
        // Relies on a NaN being unequal to itself, so this loop must not be built with
        // floating-point options that assume there are no NaNs.
        nan |= static_cast<int>(v != v);
        So.set_f32(4 * i, v);
    }
    for (int i = 0; nan && i < kFieldSamples; ++i) {
        Mf v = ((f32(T.obj(), 4 * i) + f32(E.obj(), 4 * i)) + f32(G.obj(), 4 * i)) + f32(Cf.obj(), 4 * i);
        if (with_bumps) v = v + f32(B.obj(), 4 * i);
        put(So, 4 * i, v);
    }
    put(d, kSteer, field_steer(So));
    d.set_u8(kFree, free ? 1 : 0);
    // The ghost is held once it is more than 500 m past its goal distance.
    d.set_u8(kHold, D > f32(d, kGoal) + 500000.0f ? 1 : 0);
    d.set_u8(kFarBehind, PD - D > 75000.0f ? 1 : 0);
    // 11, 12.
    d.set_u8(kSpeedOdd, speed_irregular(run, D) ? 1 : 0);
    d.set_u8(kCurveOdd, curve_irregular(run, D) ? 1 : 0);
}

}  // namespace vl::sim
