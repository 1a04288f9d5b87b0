/*
 * Runs the traffic's spawning for one frame. The participants become four entries of distance,
 * speed, weights and scale, the entry furthest ahead leads, and its density profile gives the gap
 * that sets how far the spawn window moves. A candidate met by the window, from the schedule or
 * the fixed points, goes into the first free slot, and cars out of reach are then dropped. The
 * traffic object carries the state between frames: cursor, area start, window ends, serial and
 * random state. The gap must be computed before the cursor call, because the density starts from
 * the cursor's area and that call may step it forward.
 */
#include "sim/traffic/traffic_spawn.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "sim/car/car_camera.h"
#include "sim/car/car_float.h"
#include "sim/course/course_tracker.h"
#include "sim/frame/module_math.h"
#include "sim/frame/numerics.h"
#include "sim/traffic/traffic_car.h"
#include "sim/traffic/traffic_object.h"
#include "sim/traffic/traffic_setup.h"

namespace vl::sim {

namespace {

using namespace traffic_f;
using carf::mmax;

// Start of the leader search; an entry has to lie above it to lead.
constexpr float kFar = -1e10f;
constexpr int32_t kGapSteps = 40000;
// Cars are kept strictly between 70000 behind and 250000 ahead of a participant. A new car at
// 249300 ahead of the leader starts 700 inside the far limit.
constexpr float kBehind = 70000.0f;
constexpr float kAhead = 250000.0f;
constexpr float kSpawnMargin = 9722.222f;  // 35 km/h faster than the traffic
constexpr int kMaxLinkCars = 3;            // the image holds three link-car pointers
// Bounds the backward walk over areas, so a route that never gets below the wanted distance ends
// in a refusal instead of an endless loop.
constexpr int kBackWalkLimit = 1 << 20;

int32_t lane_rows(Obj area) { return area.i32(tarea::kLanes + 8); }
Obj lane_table(Obj area) { return area.ptr(tarea::kLanes); }

// A candidate of the link split: partners share the candidates by index, each node taking its own remainder.
bool own_candidate(Obj T, int32_t index) {
    // With n partners there are n + 1 nodes. For n = 2, index 7 gives 7 % 3 = 1 and belongs to
    // node 1 alone, so no two nodes with different numbers place the same candidate.
    const int32_t n = T.i32(kPartners);
    if (n == 0) return true;
    if (n < 0 || n > 3) traffic_refuse("link partner count " + std::to_string(n));
    return index % (n + 1) == T.i32(kNode);
}

// The density entry for a lane span, read as the module does at configuration + 4 x span (inside the object).
Mf span_density(Obj T, int32_t span) {
    // The span is negative when two neighbouring rows share no lane. The 64-bit offset keeps the
    // multiplication from overflowing, and the check bounds the read by the object, not by the
    // density table.
    const int64_t off = kDensity + 4 * static_cast<int64_t>(span);
    if (off < 0 || off + 4 > kBytes) traffic_refuse("lane span " + std::to_string(span));
    return T.f32(static_cast<std::ptrdiff_t>(off));
}

// Index of the 32-byte model entry for a car type; an unlisted type shares entry 1 with no
// refusal.
int model_entry(int32_t type) {
    switch (type) {
        case 141: return 0;
        case 143: return 2;
        case 144: return 3;
        case 146: return 4;
        default: return 1;
    }
}

// What both candidate sources hand back to the cursor, filled only when they return true.
struct Candidate {
    int32_t lane, type, word;
};

// Tests the schedule record nearest the window end against density, window, lanes, bend, zones and
// node, in that order. r is the window end measured from the area start. The matched record is
// stored in the object before the window test, so it changes even when the candidate is then
// refused.
bool schedule_candidate(Obj T, Obj area, Mf start, Mf end, Mf r, Candidate& out, const TrafficEnv& env) {
    const Obj lanes = lane_table(area);
    const int32_t rows = lane_rows(area);
    const int32_t i = traffic_row_search(lanes, rows, 32, r.v);
    // Row i + 1 may be the row that ended Init's count (see traffic_row_lerp).
    if (!lanes || rows < 1 || i + 1 > rows)
        traffic_refuse("lane table of area " + std::to_string(area.i32(0)) + ": row " + std::to_string(i + 1) +
                       " outside its " + std::to_string(rows) + " rows");
    const Obj a = lanes.at(32 * i), b = a.at(32);
    // Only lanes present in both neighbouring rows count: rows with lanes 0 to 2 and 1 to 3 leave
    // 1 to 2, a span of 1.
    const int32_t lo = std::max(a.i32(4), b.i32(4)), hi = std::min(a.i32(8), b.i32(8));
    const int32_t count = T.i32(kScheduleCount);
    if (count == 0) return false;
    const Obj records = T.ptr(kSchedule);
    if (!records || count < 0) traffic_refuse("schedule of " + std::to_string(count) + " records without its block");
    const Mf P = span_density(T, hi - lo);
    // The schedule repeats every 18000000. An end of 18500000 looks up 500000, and a record at
    // 480000 stands for 18480000 on the course; subtracting start makes it relative to the area.
    const Mf tm = end < 0.0f ? Mf(0.0f) : end;
    const Mf tw = fp::fmodf_(tm.v, kScheduleLoop);
    const Obj rec = records.at(24 * traffic_row_search(records, count, 24, tw.v));
    if (Mf(rec.f32(0x10)) > P * 160000.0f) return false;
    std::memcpy(T.data() + kMatched, rec.data(), 24);
    const Mf pos = ((tm - tw) + rec.f32(0)) - start;
    T.set_f32(kMatched, pos.v);
    const Mf at = start + pos;
    // The window is open at its old end and closed at its new one, so a candidate exactly on a
    // boundary belongs to one window and is not taken twice.
    if (!(Mf(T.f32(kPrevWindowEnd)) < at && at <= end)) return false;
    const int32_t lane = rec.i32(4);
    if (lane < lo || lane > hi) return false;
    const Obj next(traffic_area_call(T, 32, env));
    // The larger magnitude of the samples on both sides of r decides, so a bend just before or
    // just after the spot counts. The next area lets the forward samples run past the end of this
    // one.
    Mf c = mmax(mabs(course_curvature_at(area, (r + 25000.0f).v, next)),
                mabs(course_curvature_at(area, (r - 25000.0f).v, next)));
    if (T.u8(kLookAhead)) c = mmax(c, mabs(course_curvature_at(area, (r + 60000.0f).v, next)));
    const Mf f = lerp_clamp(c.v, T.f32(kBendStart), T.f32(kBendStop), 1.0f, 0.0f);
    if (f <= rec.f32(0x14)) return false;
    if (!course_spawn_allowed(area, r.v)) return false;
    if (!own_candidate(T, rec.i32(0x0C))) return false;
    // Written only after every test has passed, so the spawn record keeps the last accepted
    // candidate.
    const Obj s = T.at(kSpawnRecord);
    s.set_f32(0x0, pos.v);
    s.set_i32(0x4, lane);
    s.set_i32(0x8, rec.i32(8));
    s.set_i32(0xC, 0);
    out = {lane, rec.i32(8), 0};
    return true;
}

// The counterpart of the schedule for areas with listed spawn points: the window and node rules
// are the same, but density, bend and zones play no part.
bool fixed_candidate(Obj T, Obj area, Mf start, Mf end, Mf r, Candidate& out) {
    const Obj points = area.ptr(tarea::kFixed);
    const int32_t count = area.i32(tarea::kFixed + 8);
    if (!points || count <= 0) return false;
    const int32_t j = traffic_row_search(points, count, 16, r.v);
    const Obj p = points.at(16 * j);
    const Mf at = start + p.f32(0);
    if (!(Mf(T.f32(kPrevWindowEnd)) < at && at <= end)) return false;
    // A pseudo-random value from the point's lane and distance: the low byte, its hexadecimal digits swapped.
    const int32_t t = fp::trunc32(((Mf(p.f32(0)) * -0.001f) * 0.07535795f).v);
    // A point at distance 100000 in lane 2 gives t = -7, low = 9 and swapped = 0x90 = 144, so it
    // passes only with a chance above 0.5625. The value depends on the point alone, so the same
    // point gets the same answer on each lap with the same chance.
    const uint32_t low = (static_cast<uint32_t>(p.i32(4)) - static_cast<uint32_t>(t)) & 0xFFu;
    const uint32_t swapped = ((low << 4) | (low >> 4)) & 0xFFu;
    if (T.f32(kFixedChance) <= static_cast<float>(swapped) / 256.0f) return false;
    if (!own_candidate(T, j)) return false;
    out = {p.i32(4), p.i32(8), p.i32(12)};
    return true;
}

// Fills slot i, which the caller has already marked active. The calls build on each other: the car
// is initialised, put at its location, then updated and moved once, so it has a complete state in
// the frame it appears.
void place_car(Obj T, int i, const TrafficSpawnResult& res, Obj context, const TrafficEnv& env) {
    const Mf V = T.f32(kSpeed);
    const uint64_t kind = traffic_area_call(T, 56, env);
    alignas(8) uint8_t loc[32] = {};
    const Obj L(static_cast<void*>(loc));
    const float lateral = traffic_lane_lateral(res.area, res.distance, res.lane);
    Obj route;
    // These two route kinds get a location built straight from the area and a route object by
    // side, lanes below 2 on side A and the rest on side B. Other kinds are located through the
    // player's course tracker and use the traffic's route processor.
    if (kind == 3 || kind == 4) {
        L.set_f32(0x00, 0.0f);
        L.set_ptr(0x08, res.area);
        L.set_f32(0x10, res.distance);
        L.set_f32(0x14, res.area_start);
        L.set_f32(0x18, lateral);
        route = T.at(res.lane < 2 ? kSideA : kSideB);
    } else {
        // The tracker takes a distance along the whole course, so the area's start is added back.
        traffic_course_location(context, L, (Mf(res.distance) + res.area_start).v, lateral, env);
        route = T.ptr(kProcessor);
    }
    const Obj drive = traffic_drive(T, i);
    drive.set_f32(0, V.v);
    drive.set_i32(4, res.lane);
    drive.set_f32(8, 0.0f);
    const Obj model = env.models.at(32 * model_entry(res.type));
    // The draw advances the state, which must be written back or each car would repeat the same
    // draw.
    uint32_t state = T.u32(kSpawnState);
    const float draw = lcg_draw(state);
    T.set_u32(kSpawnState, state);
    const Obj slot = traffic_slot(T, i);
    // Car ids start at 4, so slot i is car i + 4; traffic_se_info subtracts the same 4.
    traffic_car_init(slot, i + 4, T.i32(kSerial), model, route, draw, env);
    T.set_i32(kSerial, static_cast<int32_t>(T.u32(kSerial) + T.u32(kSerialStep)));
    traffic_car_place(slot, L, V.v, env);
    traffic_car_update(slot, 1.0f, 0.0f, env);
    traffic_car_move(slot, env);
}

}  // namespace

// Fills all four entries with the player first, so an unused entry repeats the player and changes
// neither the leader nor the reach test. Ghosts, the target and link cars then overwrite in that
// order, the later one winning. Weights and scale stay the player's throughout.
void traffic_spawn_args(const TrafficParticipants& parts, TrafficSpawnArgs& out) {
    const Obj p = parts.player;
    if (!p) traffic_refuse("spawning without the player car");
    const Obj ratio = p.ptr(0x2A0);
    if (!ratio) traffic_refuse("player car without its handicap record");
    const Mf k = parts.frame_rate;
    for (int i = 0; i < 4; ++i) {
        out.distance[i] = p.f32(0x958);
        // Speed is the change in distance since the stored earlier value times the frame rate: 500
        // in one frame at 60 frames a second is 30000.
        out.speed[i] = (k * (Mf(p.f32(0x958)) - p.f32(0x98C))).v;
        out.scale[i] = ratio.f32(0);
        out.weights[i] = p.at(0xDE0);
    }
    for (int j = 1; j <= 3; ++j) {
        const Obj g = parts.ghost_car[j - 1];
        if (!g) continue;
        out.distance[j] = g.f32(0x960);
        out.speed[j] = (k * (Mf(g.f32(0x960)) - g.f32(0x994))).v;
    }
    if (const Obj t = parts.target) {
        out.distance[1] = t.f32(0x4E8);
        out.speed[1] = (k * (Mf(t.f32(0x4E8)) - t.f32(0x51C))).v;
    }
    // A count from 4 up is refused because only three link pointers exist; zero or a negative
    // count leaves the entries alone.
    const int32_t n = std::min(parts.link_peers, 7);
    if (n > kMaxLinkCars) traffic_refuse("link car count " + std::to_string(n));
    for (int32_t j = 0; j < n; ++j) {
        const Obj c = parts.link_cars.ptr(8 * j);
        if (!c) traffic_refuse("link car " + std::to_string(j) + " missing");
        const Obj r = c.ptr(0x298);
        // A link car that is not live counts as standing at distance 0. A live one supplies its
        // speed directly, with no difference taken.
        const bool live = c.u8(0x08) != 0;
        if (live && !r) traffic_refuse("link car " + std::to_string(j) + " without its state record");
        out.distance[j + 1] = live ? r.f32(0x40) : 0.0f;
        out.speed[j + 1] = live ? r.f32(0x44) : 0.0f;
    }
    out.context = p.at(0x788);
}

// Finds the area holding x by walking back from the cursor, then blends six interpolated columns
// with the weights. An x exactly on an area's start is looked up in the area before it.
float traffic_density(Obj T, float x, Obj w, float h, const TrafficEnv& env) {
    alignas(8) uint8_t copy[16];
    // The walk steps the cursor it is given, so it gets a copy and the object's own cursor stays
    // in place.
    std::memcpy(copy, T.data() + kCursor, 16);
    const Obj cursor(static_cast<void*>(copy));
    Obj area = cursor.ptr(0);
    Mf s = T.f32(kAreaStart);
    if (s + traffic_area_length(area) <= x) return -1.0f;
    for (int steps = 0; s >= x; ++steps) {
        if (steps == kBackWalkLimit) traffic_refuse("density walk back that does not end");
        area = Obj(env.course(env.user, T.ptr(kProcessor), 40, cursor));
        s = s - traffic_area_length(area);
    }
    if (!w) traffic_refuse("density without the leader's weights");
    const Obj rows = area.ptr(tarea::kDensity);
    const int32_t count = area.i32(tarea::kDensity + 8);
    const float at = (Mf(x) - s).v;
    const int32_t i = traffic_row_search(rows, count, 32, at);
    Mf e[6];
    for (int c = 0; c < 6; ++c)
        e[c] = traffic_row_lerp(rows, count, 32, i, 0x08 + 4 * c, at, "density table", area.i32(0));
    const auto W = [&](int k) { return Mf(w.f32(4 * k)); };
    // Weights and columns run in opposite directions, W(0) with e[5] to W(5) with e[0]. Float sums
    // depend on their order, so keep the grouping.
    return (Mf(h) * (((((W(1) * e[4] + W(0) * e[5]) + W(2) * e[3]) + W(3) * e[2]) + W(4) * e[1]) + W(5) * e[0])).v;
}

// Taking the density as a speed, each pass sums the time to cross a stretch and multiplies it by
// the traffic's speed; that distance becomes the next stretch. With a constant density of 50000
// and traffic at 25000, a length of 249300 gives 124650 + 62325 + 31162.5 = 218137.5.
float traffic_spawn_gap(Obj T, float d, float length, Obj w, float h, const TrafficEnv& env) {
    const Mf V = T.f32(kSpeed);
    Mf a = d, b = Mf(d) + length, total = 0.0f;
    for (int pass = 0; pass < 3; ++pass) {
        const Mf b0 = b;
        const int32_t n = fp::trunc32((b - a).v);
        Mf prev = traffic_density(T, a.v, w, h, env);
        // At n = -40000 the step count m below would be 0 and divide by zero, so such a stretch is
        // turned away here.
        if (prev <= 0.0f || n < -39999) return -1.0f;
        const int32_t m = n / kGapSteps + 1;
        const Mf q = (b - a) / static_cast<float>(m);
        Mf sum = 0.0f;
        for (int32_t k = 0; k < m; ++k) {
            a = a + q;
            const Mf dn = traffic_density(T, a.v, w, h, env);
            if (dn <= 0.0f) return -1.0f;
            // One step's length over the mean of the densities at its two ends. Both were checked
            // to be positive, so the divisor cannot be zero.
            sum = sum + (q + q) / (prev + dn);
            prev = dn;
        }
        if (sum <= 0.0f) return -1.0f;
        const Mf dist = sum * V;
        total = total + dist;
        // Starts from the saved end, since a has gathered rounding from the repeated additions of
        // q.
        a = b0;
        b = b0 + dist;
    }
    return total.v;
}

// Moves the window end to d + length + gap and looks for a candidate there. The result stays
// without an area unless one is found and can be placed.
void traffic_spawn_cursor(Obj T, TrafficSpawnResult& out, float d, float length, float gap, const TrafficEnv& env) {
    out = TrafficSpawnResult{};
    const Mf e = Mf(d) + length;
    const Mf end = e + gap;
    const Mf old = T.f32(kWindowEnd);
    // The window moves only forward: a leader that stops or falls back searches no stretch twice.
    if (old >= end) return;
    // Stored before the exits below, so a stretch given up there is not searched again in a later
    // frame.
    T.set_f32(kWindowEnd, end.v);
    T.set_f32(kPrevWindowEnd, old.v);
    Mf start = T.f32(kAreaStart);
    Mf len = traffic_area_length(T.ptr(kCursor));
    // The cursor steps at most one area per call. An end lying beyond that area is tolerated up to
    // the length of one more; past that, or with no next area, nothing spawns.
    if (end >= start + len) {
        if (!traffic_area_call(T, 32, env)) return;
        T.set_f32(kAreaStart, (start + len).v);
        traffic_area_call(T, 48, env);
        start = T.f32(kAreaStart);
        len = traffic_area_length(T.ptr(kCursor));
        if (start + len < end) {
            if (!traffic_area_call(T, 32, env)) return;
            const Obj next(traffic_area_call(T, 32, env));
            if ((start + len) + traffic_area_length(next) < end) return;
        }
    }
    const Obj area = T.ptr(kCursor);
    const Mf r = end - start;
    Candidate c{};
    const bool found = T.u8(kScheduleFlag) ? schedule_candidate(T, area, start, end, r, c, env)
                                           : fixed_candidate(T, area, start, end, r, c);
    if (!found) return;
    // The candidate was matched at the window end, but the car is put at e, the gap short of it,
    // which may fall in the previous area. With start 1000000, e 900000 and a previous length of
    // 300000, that area starts at 700000 and the distance is 200000.
    if (e >= start) {
        out.area = area;
        out.area_start = start.v;
        out.distance = (e - start).v;
    } else {
        const Obj prev(traffic_area_call(T, 16, env));
        const Mf ps = start - traffic_area_length(prev);
        if (e - ps < 0.0f) return;
        out.area = prev;
        out.area_start = ps.v;
        out.distance = (e - ps).v;
    }
    out.lane = c.lane;
    out.type = c.type;
    out.word = c.word;
}

// Measures the turn between two consecutive segments of the centre line and divides it by the
// length of the first.
float course_curvature_at(Obj area, float x, Obj next) {
    const Obj rows = area.ptr(tarea::kCentre);
    const int32_t count = area.i32(tarea::kCentre + 8);
    int32_t k = traffic_row_search(rows, count, 40, x);
    // In the second half the three points start one row earlier: with 10 rows, k = 8 becomes 7 and
    // rows 7, 8 and 9 all lie in this area.
    if (k > count / 2) k = k - 1;
    // Three consecutive points. Near the area's end the module reads past its centre line; the road goes on
    // with the next area's centre line (the points lie in the one course plane), so its first point is used.
    const auto point = [&](int32_t j) {
        if (rows && j >= 0 && j < count) return rows.at(40 * j);
        const int32_t m = next ? next.i32(tarea::kCentre + 8) : 0;
        if (!next || !next.ptr(tarea::kCentre) || j < count || j - count >= m)
            traffic_refuse("centre line row " + std::to_string(j) + " of area " + std::to_string(area.i32(0)) +
                           " outside its " + std::to_string(count) + " rows and the next area's");
        return next.ptr(tarea::kCentre).at(40 * (j - count));
    };
    const Obj p0 = point(k), p1 = point(k + 1), p2 = point(k + 2);
    const Mf d1a = Mf(p1.f32(4)) - p0.f32(4), d1b = Mf(p1.f32(8)) - p0.f32(8);
    const Mf d2a = Mf(p2.f32(4)) - p1.f32(4), d2b = Mf(p2.f32(8)) - p1.f32(8);
    const Mf A1 = fp::atan2f_(d1a.v, d1b.v), A2 = fp::atan2f_(d2a.v, d2b.v);
    // i2 is taken negated, so the negated sum is the second heading minus the first. Wrapping to
    // 16 bits handles the half-turn seam: 179 and -179 degrees give -65170 units, which wraps to
    // 366, about 2 degrees.
    const int32_t i2 = fp::trunc32_or0((A2 * -fp::kRadToUnits).v);
    const int32_t i1 = static_cast<int32_t>(static_cast<uint32_t>(fp::trunc64_or0((A1 * fp::kRadToUnits).v)));
    const int16_t delta = fp::low16(-(static_cast<int64_t>(i2) + i1));
    return (mabs(Mf(static_cast<float>(delta)) * fp::kUnitsToRad) / msqrt(d1a * d1a + d1b * d1b)).v;
}

bool course_spawn_allowed(Obj area, float x) {
    const Obj zones = area.ptr(tarea::kZones);
    const int32_t count = area.i32(tarea::kZones + 8);
    // The module reads row 0 even of an empty list; an area without zones bars nothing.
    if (!zones || count <= 0) return true;
    const Obj z = zones.at(12 * traffic_row_search(zones, count, 12, x));
    // A zone bars spawning from its start up to but not including its end, and only when bit 0 of
    // its flag byte is set.
    return !(z.f32(0) <= x && x < z.f32(4) && (z.u8(8) & 1));
}

float traffic_lane_lateral(Obj area, float distance, int32_t lane) {
    // The unsigned cast sends negative lanes the same way as lanes above 3, so -1 also gives 0.0.
    if (static_cast<uint32_t>(lane) > 3) return 0.0f;
    if (!area) traffic_refuse("lane offset of a null course area");
    const Obj rows = lane_table(area);
    const int32_t count = lane_rows(area);
    const int32_t i = traffic_row_search(rows, count, 32, distance);
    return traffic_row_lerp(rows, count, 32, i, 0x10 + 4 * lane, distance, "lane table", area.i32(0)).v;
}

void traffic_course_location(Obj context, Obj out, float distance, float lateral, const TrafficEnv& env) {
    course_location(context, out, distance, lateral, env.course, env.user);
}

void traffic_countdown_clear(Obj T, int32_t race_state) {
    // Only the low five bits count, so a state of 33 clears as 1 does. Just the active flags are
    // cleared; the slots' contents stay.
    if ((race_state & 31) != 1) return;
    const int32_t n = traffic_slot_count(T);
    for (int32_t i = 0; i < n; ++i) T.set_u8(kActive + i, 0);
}

int traffic_cars_to_update(Obj T, int32_t* out) {
    const int32_t n = traffic_slot_count(T);
    int count = 0;
    for (int32_t i = 0; i < n; ++i)
        if (traffic_active(T, i)) out[count++] = i;
    return count;
}

void traffic_spawn(Obj T, Obj context, const float* dist, const float* speed, const Obj* w, const float* h,
                   const TrafficEnv& env) {
    Mf g = kFar, lead_speed = 0.0f, scale = 1.0f;
    Obj weights;
    if (Mf(dist[0]) > kFar) g = dist[0], lead_speed = speed[0], weights = w[0], scale = h[0];
    // The comparison is strict, so on equal distances the lower entry leads and supplies weights
    // and scale.
    for (int i = 1; i < 4; ++i)
        if (Mf(dist[i]) > g) g = dist[i], lead_speed = speed[i], weights = w[i], scale = h[i];
    const float gap = traffic_spawn_gap(T, g.v, kSpawnReach, weights, scale.v, env);
    TrafficSpawnResult res;
    // The window moves before the leader's speed is tested, so a candidate met by a slow leader,
    // or with all slots busy, is used up and not kept for later.
    traffic_spawn_cursor(T, res, g.v, kSpawnReach, gap, env);
    const int32_t n = traffic_slot_count(T);
    if (res.area && lead_speed > Mf(T.f32(kSpeed)) + kSpawnMargin) {
        for (int32_t i = 0; i < n; ++i) {
            if (traffic_active(T, i)) continue;
            T.set_u8(kActive + i, 1);
            place_car(T, i, res, context, env);
            break;  // one car a frame at most
        }
    }
    // Runs after placing, so the new car is tested too. Being near any one of the four entries is
    // enough: a participant at 1000000 keeps cars between 930000 and 1250000.
    for (int32_t i = 0; i < n; ++i) {
        if (!traffic_active(T, i)) continue;
        const Mf p = traffic_slot(T, i).f32(tslot::kDistance);
        bool near = false;
        for (int k = 0; k < 4; ++k) near = near || (Mf(dist[k]) - kBehind < p && p < Mf(dist[k]) + kAhead);
        T.set_u8(kActive + i, near ? 1 : 0);
    }
}

void traffic_exec_spawn(Obj T, const TrafficParticipants& parts, int32_t race_state, const TrafficEnv& env) {
    TrafficSpawnArgs a;
    traffic_spawn_args(parts, a);
    traffic_spawn(T, a.context, a.distance, a.speed, a.weights, a.scale, env);
    // No traffic car survives the countdown frames, the one just placed included.
    if (traffic_slot_count(T) >= 1) traffic_countdown_clear(T, race_state);
}

}  // namespace vl::sim
