/*
 * Answers questions about a point or car against the four road-point records that a tracker holds,
 * and reads them without moving the tracker. Height and edge questions first pick the pair of
 * records around the point and a fraction between them, then blend the fields of that pair. Side,
 * marker, joint and zone questions instead search sorted tables of an area and need no tracker.
 * The records must already be filled for the tracker's segment. Plane points are (z, x) of the
 * world, so conversions swap the two.
 */
#include "sim/course/course_geometry.h"

#include <climits>
#include <cstring>
#include <string>
#include <initializer_list>

#include "sim/course/course_areas.h"
#include "sim/course/course_float.h"
#include "sim/course/course_ops.h"
#include "sim/course/course_tracker.h"
#include "sim/frame/module_math.h"
#include "sim/frame/obj_float.h"
#include "sim/frame/race_memory.h"
#include "sim/frame/seq_missing.h"

namespace vl::sim {

namespace {

constexpr float kPi = 3.14159274f;  // 0x40490FDB

using objf::f32;
V2 v2(Obj o, int off) { return {o.f32(off), o.f32(off + 4)}; }

// The record pair around a point and where the point lies between them.
struct Choice {
    int k;
    Obj r, r2;
    Mf t;
    V2 v, s;  // chord point and lateral direction there
};

// A point before record 1 takes pair 0-1, one before record 2 takes pair 1-2, and anything else
// pair 2-3. The fraction comes from unsigned distances along the road, so 30 from the first line
// and 10 from the second give t = 0.75. The lateral s runs from p towards the blended kSide and
// kCross points, which lie off the right of the road.
Choice choose(Obj T, const float* p) {
    Choice c;
    c.k = road_behind(road_point(T, 1), p) ? 0 : road_behind(road_point(T, 2), p) ? 1 : 2;
    c.r = road_point(T, c.k);
    c.r2 = road_point(T, c.k + 1);
    const V2 d = v2(c.r, rp::kDir);
    const Mf d1 = road_line_distance(c.r, d, p), d2 = road_line_distance(c.r2, d, p);
    c.t = d1 / (d1 + d2);
    const V2 a = v2(c.r, rp::kCentre), b = v2(c.r2, rp::kCentre);
    c.v = {a.x * (Mf(1.0f) - c.t) + b.x * c.t, a.y * (Mf(1.0f) - c.t) + b.y * c.t};
    const V2 cross = v2(c.r, rp::kCross), side = v2(c.r, rp::kSide);
    c.s = unit({(cross.x * c.t + side.x * (Mf(1.0f) - c.t)) - p[0], (cross.y * c.t + side.y * (Mf(1.0f) - c.t)) - p[1]});
    return c;
}

// The step from 0 to 1 through half a cosine, 0 below 0 and 1 above 1.
Mf cos_step(Mf s) {
    // A NaN fails both tests and goes on through the cosine instead of becoming 0 or 1.
    if (s < 0.0f) return 0.0f;
    if (s > 1.0f) return 1.0f;
    return (Mf(1.0f) - fp::cosf_(fp::quantised((s * kPi).v))) * 0.5f;
}

// One joint list passes at g when its entry there is open and the lateral lies between its limits (+- 950).
bool joint_passes(Obj A, int header, Mf g, Mf lateral) {
    const Obj list = A.ptr(header);
    const int32_t count = A.i32(header + 8);
    if (!list || count < 1) return false;
    // One row more than count is required because the last counted row is blended with the row
    // after it.
    need_table(list.addr(), int64_t{count} + 1, 16, "course area joint list");
    const Obj e = list.at(16 * row_search(list, count, 16, g.v));
    const Obj n = e.at(16);  // the entry that ended the count when e is the last counted one
    const Mf f = (g - f32(e, 0)) / (f32(n, 0) - f32(e, 0));
    const Mf low = f32(e, 4) + f * (f32(n, 4) - f32(e, 4));
    const Mf high = f32(e, 8) + f * (f32(n, 8) - f32(e, 8));
    // Limits of -300 and 300 admit laterals from -1250 to 1250; a NaN lateral is refused.
    return e.u8(0xC) == 0 && low - 950.0f <= lateral && lateral <= high + 950.0f;
}

}  // namespace

float course_height(Obj T, const float* p) {
    const Choice c = choose(T, p);
    const Mf l = (Mf(p[0]) - c.v.x) * c.s.x + (Mf(p[1]) - c.v.y) * c.s.y;
    // Record k stands for segment kSegment - 1 + k, so y - 1 is the segment of c.r. With kSegment
    // 0 and k 0 that record belongs to the previous area, and the clamp makes the zone lookup use
    // segment 0 of this one.
    int32_t y = T.i32(trk::kSegment) + c.k;
    if (y < 1) y = 1;
    const Obj A = T.ptr(trk::kCursor);
    const Mf zones = zone_height(A, area_f::kZonesB, y - 1, c.t, y, l) + zone_height(A, area_f::kZonesA, y - 1, c.t, y, l);
    const Mf slope = f32(c.r, rp::kSlope) + c.t * (f32(c.r2, rp::kSlope) - f32(c.r, rp::kSlope));
    const Mf h = f32(c.r, rp::kHeight) + c.t * (f32(c.r2, rp::kHeight) - f32(c.r, rp::kHeight));
    return ((zones + l * slope) + h).v;
}

// Corners 0 and 1 use width e[0] and depth e[2] against the third axis, corners 2 and 3 use e[1]
// and e[3] along it. With e = {2, 3, 1.5, 1.7}, corner 0 sits at -1 and -1.5, corner 3 at +1.5 and
// +1.7. The height from the body matrix is then replaced by the road's.
void road_to_world(Obj Q, const float* m, const float* p, const float* e, Obj T) {
    Mf c[4][3];
    for (int k = 0; k < 4; ++k) {
        const Mf s = Mf(e[k / 2]) * (k % 2 ? 0.5f : -0.5f);
        const Mf depth = e[2 + k / 2];
        for (int i = 0; i < 3; ++i) {
            const Mf back = Mf(m[8 + i]) * depth;
            c[k][i] = Mf(m[i]) * s + (k < 2 ? Mf(p[i]) - back : Mf(p[i]) + back);
        }
    }
    for (int k = 0; k < 4; ++k) {
        const float plane[2] = {c[k][2].v, c[k][0].v};
        c[k][1] = course_height(T, plane);
        for (int i = 0; i < 3; ++i) Q.set_f32(road_rec::kCorners + 12 * k + 4 * i, c[k][i].v);
    }
    for (int k = 0; k < 4; ++k) Q.set_u8(road_rec::kFlags + k, 1);
    // Together with the corners, flags, normal, average and the last word, this leaves no byte of
    // the record with old contents.
    Q.clear(0x34, 0x48 - 0x34);
    // The normal is the cross product of the two diagonals, 0-3 and 1-2. On flat road with
    // unrotated axes, half width 1 and depth 2, nh = (-4)(-2) - (-4)(2) = 16, so it points up.
    const Mf ax = c[0][0] - c[3][0], ah = c[0][1] - c[3][1], az = c[0][2] - c[3][2];
    const Mf bx = c[1][0] - c[2][0], bh = c[1][1] - c[2][1], bz = c[1][2] - c[2][2];
    const Mf nx = az * bh - ah * bz, nh = bz * ax - az * bx, nz = ah * bx - bh * ax;
    const Mf r = Mf(1.0f) / msqrt(nz * nz + (nh * nh + nx * nx));
    Q.set_f32(road_rec::kNormal, (nx * r).v);
    Q.set_f32(road_rec::kNormal + 4, (nh * r).v);
    Q.set_f32(road_rec::kNormal + 8, (nz * r).v);
    for (int i = 0; i < 3; ++i)
        Q.set_f32(road_rec::kAverage + 4 * i, (((((c[0][i] + 0.0f) + c[1][i]) + c[2][i]) + c[3][i]) * 0.25f).v);
    Q.set_u32(0x60, 0);
}

// All 16 matrix floats are copied, so they must be readable even though only the first and third
// axes are used.
void native_road_to_world(void*, Obj record, const float* m, const float* p, const float* e, Obj tracker) {
    float lm[16], lp[3], le[4];
    std::memcpy(lm, m, sizeof lm);
    std::memcpy(lp, p, sizeof lp);
    std::memcpy(le, e, sizeof le);
    road_to_world(record, lm, lp, le, tracker);
}

// Takes a second point 0.01 further along the pair at the same chord lateral, and crosses the
// lateral slope with the step to that point. It relies on kT, kChordLat, kHeight, kPosition and
// kDir from the tracker's last update.
void course_road_normal(Obj T, float* n) {
    const Obj r1 = road_point(T, 1), r2 = road_point(T, 2);
    const Mf t = f32(T, trk::kT), t2 = t + 0.01f, o = f32(T, trk::kChordLat);
    V2 p2, u2;
    path_frame(r1, r2, t2, p2, u2);
    const V2 q = {p2.x + u2.x * o, p2.y + u2.y * o};
    const Mf s1 = f32(r1, rp::kSlope), s2 = f32(r2, rp::kSlope);
    const Mf h1 = f32(r1, rp::kHeight), h2 = f32(r2, rp::kHeight);
    const Mf slope_t = s1 + t * (s2 - s1);
    const Mf dh = (o * (s1 + t2 * (s2 - s1)) + (h1 + t2 * (h2 - h1))) - f32(T, trk::kHeight);
    const V2 pos = v2(T, trk::kPosition), u = v2(T, trk::kDir);
    const Mf qx = q.x - pos.x, qy = q.y - pos.y;
    const Mf a = qx * slope_t - u.x * dh;
    const Mf b = qy * u.x - u.y * qx;
    const Mf c = u.y * dh - qy * slope_t;
    const Mf r = Mf(1.0f) / msqrt(c * c + (b * b + a * a));
    n[0] = (a * r).v;
    n[1] = (b * r).v;
    n[2] = (c * r).v;
}

// Rows are the lateral axis, the normal and their cross product. For a flat road with kRoadDir (1,
// 0) they are (-1, 0, 0), (0, 1, 0) and (0, 0, -1), so the third row points against the road.
// Elements 3, 7, 11 and 15 are not written and must be set by the caller.
void course_road_frame(Obj T, float* m) {
    float nv[3];
    course_road_normal(T, nv);
    const Mf nx = nv[0], ny = nv[1], nz = nv[2];
    const V2 rd = v2(T, trk::kRoadDir);
    const Mf ax0 = -(rd.x * ny) - nz * 0.0f;
    const Mf ay0 = rd.x * nx - rd.y * nz;
    const Mf az0 = nx * 0.0f + rd.y * ny;
    const Mf r = Mf(1.0f) / msqrt(az0 * az0 + (ay0 * ay0 + ax0 * ax0));
    const Mf ax = ax0 * r, ay = ay0 * r, az = az0 * r;
    m[0] = ax.v;
    m[1] = ay.v;
    m[2] = az.v;
    m[4] = nx.v;
    m[5] = ny.v;
    m[6] = nz.v;
    m[8] = (nz * ay - ny * az).v;
    m[9] = (nx * az - nz * ax).v;
    m[10] = (ny * ax - nx * ay).v;
    m[12] = m[13] = m[14] = 0.0f;
}

// Laterals grow to the right. With the left edge at -400 and the point at -420, the push is 20
// along s, back to the edge. The normal points into the road and is left unwritten when the result
// is false.
bool course_shape_wall(Obj T, float* push, float* normal, const float* p) {
    const Choice c = choose(T, p);
    const V2 u = v2(T, trk::kDir);
    const Mf lat = c.s.y * (Mf(p[1]) - c.v.y) + c.s.x * (Mf(p[0]) - c.v.x);
    const V2 l = left_crossing(c.r, c.v, c.s), r = right_crossing(c.r, c.v, c.s);
    const Mf dl = u.x * (l.x - c.v.x) + u.y * (l.y - c.v.y);
    const Mf dr = u.x * (r.x - c.v.x) + u.y * (r.y - c.v.y);
    if (dl > lat) {
        const V2 d = v2(c.r, rp::kDirL);
        normal[0] = d.y.v;
        normal[1] = (-d.x).v;
        push[0] = (c.s.x * (dl - lat)).v;
        push[1] = (c.s.y * (dl - lat)).v;
        return true;
    }
    if (lat > dr) {
        const V2 d = v2(c.r, rp::kDirR);
        normal[0] = (-d.y).v;
        normal[1] = d.x.v;
        push[0] = (c.s.x * (dr - lat)).v;
        push[1] = (c.s.y * (dr - lat)).v;
        return true;
    }
    push[0] = push[1] = 0.0f;
    return false;
}

// The wall stands at the placed distance less the margin. Placed at 1000 with margin 50, a tracker
// at 940 gets the vector to the road point at 970, and the result is true only if the 10 units of
// overlap exceed the frame step times g. So out can be non-zero with a false result.
bool course_wall(Obj T, float* out, const float* position, const Env& env, float a, float g) {
    const Mf w = f32(T, trk::kPlaced + 8) - a;
    const Mf dist = f32(T, trk::kDistance);
    if (dist > w) {
        out[0] = out[1] = out[2] = 0.0f;
        return false;
    }
    const Mf x = w + 20.0f;
    int k = 2;
    if (x < f32(road_point(T, 1), rp::kDistance)) k = 0;
    else if (x < f32(road_point(T, 2), rp::kDistance)) k = 1;
    const PathPoint pp = path_point(T, road_point(T, k), road_point(T, k + 1), x.v, T.f32(trk::kLateral));
    out[0] = (Mf(pp.position[1]) - position[0]).v;
    out[1] = 0.0f;
    out[2] = (Mf(pp.position[0]) - position[2]).v;
    return w - dist > Mf(*env.frame_step) * g;
}

bool native_wall_collide(void* user, Obj tracker, float* out, const float* position, float margin, float scale) {
    const Env& env = *static_cast<const Env*>(user);
    float pos[3];
    std::memcpy(pos, position, sizeof pos);
    return course_wall(tracker, out, pos, env, margin, scale);
}

int course_side(Obj A, float d, float lateral) {
    const int h = lateral < 0.0f ? area_f::kSidesLeft : area_f::kSidesRight;
    const Obj list = A.ptr(h);
    const int32_t count = A.i32(h + 8);
    if (!list || count < 1) return 1;  // no closed stretch on that side
    const Obj e = list.at(12 * row_search(list, count, 12, d));
    return e.f32(0) <= d && d < e.f32(4) && e.u32(8) != 0 ? 0 : 1;
}

// Finds a marker that came within 1400 between the two distances: 1 ahead, 2 behind, ahead
// winning. For 100 and 130, a marker at 1510 lies in [1500, 1530) and gives 1. Equal distances
// make the range empty.
int course_marker(Obj A, float g, float h) {
    const Obj list = A.ptr(area_f::kMarkers);
    const int32_t count = A.i32(area_f::kMarkers + 8);
    if (!list || count < 1) return 0;
    const Mf lo = g < h ? g : h, hi = g < h ? h : g;
    const Mf ahead = hi + 1400.0f;
    const Mf m = f32(list, 4 * row_search(list, count, 4, ahead.v));
    if (lo + 1400.0f <= m && m < ahead) return 1;
    const Mf behind = hi - 1400.0f;
    const Mf m2 = f32(list, 4 * row_search(list, count, 4, behind.v));
    return lo - 1400.0f <= m2 && m2 < behind ? 2 : 0;
}

int course_joint(Obj A, float g, float h, float lateral) {
    if (!joint_passes(A, area_f::kJointsA, g, lateral) && !joint_passes(A, area_f::kJointsB, g, lateral)) return 0;
    const Mf M = g < h ? h : g, lo = g < h ? g : h;
    // Moving from 8990 to 9010 gives F = 3 and F3 = 9000, an odd joint, hence 1; crossing 6000
    // gives 2. Landing exactly on 9000 does not count yet, but the next forward step does, so a
    // joint is reported once.
    const int32_t F = fp::trunc32((M / 3000.0f).v);
    const Mf F3 = static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(F) * 3000u));
    if (M > F3 && F3 >= lo) return (F & 1) ? 1 : 2;
    return 0;
}

int area_zone(Obj A, float d, float lateral) {
    const int32_t i = segment_search(A, d);
    const Obj s0 = segment_at(A, i).seg;
    const SegRef s1 = segment_at(A, i + 1);
    // A non-zero base means segment i + 1 belongs to a following area, so its own distance starts
    // again and needs the base added.
    const Mf d1 = s1.base == 0.0f ? f32(s1.seg, seg_f::kDistance) : f32(s1.seg, seg_f::kDistance) + s1.base;
    const Mf f = (Mf(d) - f32(s0, seg_f::kDistance)) / (d1 - f32(s0, seg_f::kDistance));
    const Obj g1 = s1.seg, g2 = segment_at(A, i + 2).seg;
    for (int h : {area_f::kZonesA, area_f::kZonesB}) {
        const Obj list = A.ptr(h);
        const int32_t count = A.i32(h + 8);
        if (!list || count < 1) continue;
        need_table(list.addr(), int64_t{count} + 1, 16, "course area side-zone list");
        int32_t lo = 0, hi = count - 1;
        while (lo < hi) {
            const int32_t mid = static_cast<int32_t>(static_cast<uint32_t>(lo + hi) >> 1);
            if (list.i32(16 * (mid + 1)) <= i) lo = mid + 1;
            else hi = mid;
        }
        const Obj e = list.at(16 * lo), n = e.at(16);
        const int32_t zone = e.i32(12);
        if (zone == 0) continue;
        const Mf off = f32(e, 4) + f * (f32(n, 4) - f32(e, 4));
        bool holds;
        // A positive offset measures inward from the left edge: edge -500 and offset 120 hold
        // laterals below -380. Other offsets measure from the right edge. A zone that does not
        // hold lets the second list be tried.
        if (off > 0.0f)
            holds = Mf(lateral) < off + (f32(g1, seg_f::kLeft) + f * (f32(g2, seg_f::kLeft) - f32(g1, seg_f::kLeft)));
        else
            holds = off + (f32(g1, seg_f::kRight) + f * (f32(g2, seg_f::kRight) - f32(g1, seg_f::kRight))) < lateral;
        if (holds) return zone;
    }
    return 0;
}

// With h = 2 and g = 10, a = -6 is halfway up the ramp and gives -0.5.
float smooth_step_signed(float a, float g, float h) {
    const Mf r = cos_step((mabs(a) - h) / (Mf(g) - h));
    return (a < 0.0f ? -r : r).v;
}

float road_align_assist(Obj car, float x, const Env& env) {
    int16_t a;
    if (car.f32(0xAE8) > 1000.0f)
        a = fp::low16(fp::trunc64_or0(fp::atan2f_(car.f32(0xAAC), car.f32(0xAB4)) * fp::kRadToUnits));
    else
        a = car.i16(0xA8C);
    const int16_t h = course_road_heading(car.at(0x788), 0.0f, 40000.0f, env.image);
    // Subtracting in 16 bits wraps the difference to the short way round before the conversion to
    // degrees, 65536 units being 360.
    Mf e = Mf(static_cast<float>(fp::low16(static_cast<int32_t>(a) - (static_cast<int32_t>(h) ^ 0x8000)))) * 0.005493164f;
    // Folding treats both directions along the road alike: 170 degrees off becomes -10.
    if (e < -90.0f) e = e + 180.0f;
    else if (e > 90.0f) e = e + -180.0f;
    // No help up to 2 degrees off, full help from 12; the next line ramps with |x| from 350000 to
    // 500000.
    const Mf r = cos_step((mabs(e) + -2.0f) / 10.0f);
    const Mf xs = fp::clamp(((mabs(x) + -350000.0f) / 150000.0f).v, 0.0f, 1.0f);
    return (Mf(car.f32(0xAF0)) * (xs * (((e < 0.0f ? -r : r) * -0.2616667f) * *env.frame_step))).v;
}

float native_road_align_assist(void* user, Obj car, float x) {
    return road_align_assist(car, x, *static_cast<const Env*>(user));
}

float native_course_curvature(void* user, Obj tracker, float a, float g) {
    return course_curvature(tracker, a, g, static_cast<const Env*>(user)->image);
}

int32_t row_search(Obj rows, int32_t count, int stride, float x) {
    if (count == INT32_MIN) throw SeqMissing("row table of " + std::to_string(count) + " rows");  // count - 1 wraps
    need_table(rows.addr(), count, static_cast<uint32_t>(stride), "row table");
    int32_t lo = 0, hi = count - 1;
    while (lo < hi) {
        // The unsigned sum cannot overflow as a signed one would.
        const int32_t mid = static_cast<int32_t>(static_cast<uint32_t>(lo + hi) >> 1);
        // The strict test puts an x equal to a row's value in the row before: for rows 0, 100,
        // 200, x = 150 gives row 1 but x = 100 gives row 0.
        if (rows.f32(stride * (mid + 1)) < x) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

}  // namespace vl::sim
