/*
 * Keeps a tracker placed on the road, either from a plane position or from a course distance and
 * lateral. The cursor, kSegment and kBase together name the current segment, and four road-point
 * records hold the segments from one before it to two after it. A change of segment must be
 * normalized into its area before the records are refilled, and only then are the fraction, chord,
 * edges, height, heading and curvature derived from records 1 and 2. Look-ahead queries walk a
 * private copy of the cursor, so they leave the tracker where it is.
 */
#include "sim/course/course_tracker.h"

#include <atomic>
#include <cstring>
#include <cstdio>

#include "sim/course/course_areas.h"
#include "sim/course/course_ops.h"
#include "sim/frame/module_math.h"
#include "sim/frame/obj_float.h"
#include "sim/frame/race_memory.h"
#include "sim/frame/seq_missing.h"

namespace vl::sim {

namespace {

using namespace trk;

// Shared by all trackers in the process, hence atomic; it also limits the message in
// track_normalize to four.
std::atomic<int> g_past_end{0};

using objf::f32;
V2 v2(Obj o, int off) { return {o.f32(off), o.f32(off + 4)}; }
void put2(Obj o, int off, V2 v) {
    o.set_f32(off, v.x.v);
    o.set_f32(off + 4, v.y.v);
}

Obj processor(Obj t) { return t.ptr(kProcessor); }
Obj cursor(Obj t) { return t.at(kCursor); }
// The area is the first pointer of the cursor, so a step of the cursor changes what this returns;
// an area fetched earlier is then the old one.
Obj area(Obj t) { return t.ptr(kCursor); }

// A copy of the tracker's cursor for walks that must not move the tracker.
struct PrivateCursor {
    // Holds the area pointer at 0, which needs the alignment, and the index at 8.
    alignas(8) uint8_t bytes[16];
    explicit PrivateCursor(Obj t) { std::memcpy(bytes, t.at(kCursor).data(), sizeof bytes); }
    // Points into this struct, so it must not outlive it.
    Obj obj() { return Obj(static_cast<void*>(bytes)); }
};

// The road-point record from segment F (course distance base bf) and the segment after it, L.
void make_record(Obj R, Obj F, Mf bf, Obj L) {
    const V2 fc = v2(F, seg_f::kCentre), fl = v2(F, seg_f::kLateral);
    const V2 lc = v2(L, seg_f::kCentre), ll = v2(L, seg_f::kLateral);
    // The point on a segment's lateral line at a signed offset from its centre, negative to the
    // left.
    auto edge = [](V2 c, V2 l, Mf off) { return V2{c.x + l.x * off, c.y + l.y * off}; };
    const V2 elf = edge(fc, fl, f32(F, seg_f::kLeft)), ell = edge(lc, ll, f32(L, seg_f::kLeft));
    const V2 erf = edge(fc, fl, f32(F, seg_f::kRight)), erl = edge(lc, ll, f32(L, seg_f::kRight));
    put2(R, rp::kDirL, unit({ell.x - elf.x, ell.y - elf.y}));
    put2(R, rp::kEdgeL, elf);
    put2(R, rp::kDirR, unit({erl.x - erf.x, erl.y - erf.y}));
    put2(R, rp::kEdgeR, erf);
    const V2 u = unit({lc.x - fc.x, lc.y - fc.y});
    put2(R, rp::kDir, u);
    const Mf wf = f32(F, seg_f::kRight) - f32(F, seg_f::kLeft);
    const Mf wl = f32(L, seg_f::kRight) - f32(L, seg_f::kLeft);
    // The wider of the two roads is used, so kSide lies well outside both: widths 800 and 1000 put
    // it 2000 to the right of the centre.
    const Mf w = wf > wl ? wf : wl;
    const V2 s = edge(fc, fl, Mf(2.0f) * w);
    put2(R, rp::kSide, s);
    // kCross is where the line through kSide along the chord direction meets the lateral line of
    // L. Blending kSide and kCross by the fraction gives a far point that a lateral direction can
    // aim at; den is zero only if that lateral is parallel to the chord.
    const Mf den = ll.y * u.x - ll.x * u.y;
    const Mf cx = ((ll.x * u.x) * (s.y - lc.y) + (lc.x * (ll.y * u.x) - (ll.x * u.y) * s.x)) / den;
    const Mf cy = ((ll.y * u.y) * (lc.x - s.x) + ((ll.y * u.x) * s.y - lc.y * (ll.x * u.y))) / den;
    put2(R, rp::kCross, {cx, cy});
    put2(R, rp::kLat, fl);
    put2(R, rp::kCentre, fc);
    // Copied as raw words, so the bits are carried over without any float operation.
    for (int k = 0; k < 4; ++k) R.set_u32(rp::kLeft + 4 * k, F.u32(seg_f::kLeft + 4 * k));
    R.set_u32(rp::kWord, F.u32(seg_f::kWord));
    // Record distances count along the course, not from the start of the area, which lets records
    // from neighbouring areas be compared.
    R.set_f32(rp::kDistance, (bf + f32(F, seg_f::kDistance)).v);
}

// A continuation offset of zero adds nothing (not even the sign of a zero).
Mf with_base(Mf b, const SegRef& s) { return s.base == 0.0f ? b : b + Mf(s.base); }

// Four records need five segments, since each record also uses the segment after its own. With
// kSegment 0, k = 0 takes the last segment of the previous area and a base reduced by that area's
// length; with kSegment 9 of 10, k = 2 to 4 take segments 0 to 2 of the next area. kSegment must
// already lie inside the current area.
void track_refill(Obj T, Obj image) {
    const Obj P = processor(T), C = cursor(T), A = area(T);
    const int32_t g = T.i32(kSegment), count = segment_count(A);
    const Mf base = f32(T, kBase);
    Obj seg[5];
    Mf bases[5];
    Obj prev, next;  // looked up only when a segment lies in them
    for (int k = 0; k < 5; ++k) {
        const int32_t j = g - 1 + k;
        SegRef s;
        Mf b;
        if (j < 0) {
            if (!prev) prev = area_prev(P, C, image);
            if (!prev) throw SeqMissing("course tracker before the first area of its route");
            s = segment_at(prev, segment_count(prev) + j);
            b = base - f32(prev, area_f::kLength);
        } else if (j < count) {
            s = segment_at(A, j);
            b = base;
        } else {
            if (!next) next = area_next(P, C, image);
            if (!next) throw SeqMissing("course tracker past the last area of its route");
            s = segment_at(next, j - count);
            b = base + f32(A, area_f::kLength);
        }
        seg[k] = s.seg;
        bases[k] = with_base(b, s);
    }
    for (int k = 0; k < 4; ++k) make_record(road_point(T, k), seg[k], bases[k], seg[k + 1]);
}

// Moves by at most one area, which suits callers that change the segment by one or two. A segment
// of -1 before an area of 12 becomes 11, and kBase drops by that area's length, so course
// distances stay continuous.
void track_normalize(Obj T, Obj image) {
    const Obj P = processor(T), C = cursor(T);
    int32_t g = T.i32(kSegment);
    if (g < 0) {
        const Obj prev = area_prev(P, C, image);
        if (!prev) throw SeqMissing("course tracker before the first area of its route");
        g += segment_count(prev);
        T.set_f32(kBase, (f32(T, kBase) - f32(prev, area_f::kLength)).v);
        // The step comes last because the count and length had to be read from the area being
        // entered while kBase was still the old one.
        area_back(P, C, image);
    } else {
        const Obj A = area(T);
        const int32_t count = segment_count(A);
        if (g >= count) {
            if (area_has_next(P, C, image)) {
                g -= count;
                // Going forward adds the length of the area being left, so A is read before the
                // cursor moves.
                T.set_f32(kBase, (f32(T, kBase) + f32(A, area_f::kLength)).v);
                area_fwd(P, C, image);
            } else {
                // With no next area the tracker stays on the last segment and the event is
                // counted.
                g = count - 1;
                if (g_past_end.fetch_add(1) < 4)
                    std::fputs("sim: course tracker: past the last area of its processor (the DLL crashes here), kept on it\n",
                               stderr);
            }
        }
    }
    T.set_i32(kSegment, g);
}

// The offset of the curved centre line (a quadratic B-spline through three record centres) from the chord.
Mf spline_offset(Obj T, Mf t, V2 u, V2 c) {
    // The first half of the stretch uses records 0 to 2, the second half records 1 to 3. At t =
    // 0.5 both give weights of one half to records 1 and 2, so the curve has no jump there. At t =
    // 0 the weights are 0.125, 0.75 and 0.125.
    const bool early = t < 0.5f;
    const Mf s = early ? t + 0.5f : t - 0.5f;
    const int k0 = early ? 0 : 1;
    const V2 p0 = v2(road_point(T, k0), rp::kCentre), p1 = v2(road_point(T, k0 + 1), rp::kCentre);
    const V2 p2 = v2(road_point(T, k0 + 2), rp::kCentre);
    const Mf w2 = s * s * 0.5f;
    const Mf w1 = (s - s * s) + 0.5f;
    const Mf w0 = (Mf(0.5f) - s) + w2;
    const Mf bx = (p0.x * w0 + p1.x * w1) + w2 * p2.x;
    const Mf by = (p0.y * w0 + p1.y * w1) + w2 * p2.y;
    // Only the part of the offset along the lateral direction is kept.
    return u.x * (bx - c.x) + u.y * (by - c.y);
}

// Height at the chord lateral: the blended centre height, plus lateral times slope, plus what the
// side zones add. Reads kT, kChordLat and kSegment, so those must be stored first.
Mf track_bank(Obj T) {
    const Obj A = area(T), r1 = road_point(T, 1), r2 = road_point(T, 2);
    const int32_t g = T.i32(kSegment);
    const Mf t = f32(T, kT), o = f32(T, kChordLat);
    const Mf zones = zone_height(A, area_f::kZonesB, g, t, g + 1, o) + zone_height(A, area_f::kZonesA, g, t, g + 1, o);
    const Mf h = f32(r1, rp::kHeight) + t * (f32(r2, rp::kHeight) - f32(r1, rp::kHeight));
    const Mf slope = f32(r1, rp::kSlope) + t * (f32(r2, rp::kSlope) - f32(r1, rp::kSlope));
    return zones + (o * slope + h);
}

// Runs after kT, kChord, kDir, kCurve and kChordLat are stored. Edges are kept twice, from the
// chord and from the curved centre line: -600 and 500 with a curve offset of 50 become -650 and
// 450.
void track_edges(Obj T) {
    const Obj r0 = road_point(T, 0), r1 = road_point(T, 1), r2 = road_point(T, 2);
    const V2 c = v2(T, kChord), u = v2(T, kDir);
    const Mf k = f32(T, kCurve), t = f32(T, kT);
    const V2 l = left_crossing(r1, c, u), r = right_crossing(r1, c, u);
    const Mf left = u.y * (l.y - c.y) + u.x * (l.x - c.x);
    const Mf right = u.x * (r.x - c.x) + u.y * (r.y - c.y);
    T.set_f32(kLeft, left.v);
    T.set_f32(kRight, right.v);
    T.set_f32(kLeftC, (left - k).v);
    T.set_f32(kRightC, (right - k).v);
    T.set_f32(kHeight, track_bank(T).v);
    T.set_f32(kWord, (f32(r1, rp::kWord) + t * (f32(r2, rp::kWord) - f32(r1, rp::kWord))).v);
    // The direction is blended over the same halves as the spline: midway between the directions
    // of records 0 and 1 at t = 0, and exactly that of record 1 at t = 0.5, from both sides.
    const bool early = t < 0.5f;
    const Mf s = early ? t + 0.5f : t - 0.5f;
    const V2 pd = v2(early ? r0 : r1, rp::kDir), nd = v2(early ? r1 : r2, rp::kDir);
    const V2 d = unit({nd.x * s + pd.x * (Mf(1.0f) - s), nd.y * s + pd.y * (Mf(1.0f) - s)});
    put2(T, kRoadDir, d);
    T.set_i16(kHeading, fp::low16(fp::trunc64_or0(fp::atan2f_(d.y.v, d.x.v) * fp::kRadToUnits)));
}

// Curvature is taken at the centres of records 1 and 2, each from its two neighbours, and blended
// by kT.
void track_curvature(Obj T) {
    V2 c[4];
    for (int k = 0; k < 4; ++k) c[k] = v2(road_point(T, k), rp::kCentre);
    const Mf c1 = signed_curvature(c[0], c[1], c[2]), c2 = signed_curvature(c[1], c[2], c[3]);
    T.set_f32(kCurvature, (c1 + (c2 - c1) * f32(T, kT)).v);
}

// Writes what set road and seek take from path_point over R1 and R2.
void apply_path(Obj T, float d, float lat) {
    // Callers have already stored kDistance and kLateral and moved the records to suit d. The two
    // calls at the end read the fields stored here, so they must stay last.
    const PathPoint pp = path_point(T, road_point(T, 1), road_point(T, 2), d, lat);
    T.set_f32(kT, pp.t);
    T.set_f32(kChord, pp.chord[0]);
    T.set_f32(kChord + 4, pp.chord[1]);
    T.set_f32(kDir, pp.dir[0]);
    T.set_f32(kDir + 4, pp.dir[1]);
    T.set_f32(kCurve, pp.curve);
    T.set_f32(kChordLat, pp.chord_lateral);
    T.set_f32(kPosition, pp.position[0]);
    T.set_f32(kPosition + 4, pp.position[1]);
    track_edges(T);
    track_curvature(T);
}

// Subtracting a length never reduces an infinite distance, so on a closed route a walk would not
// end without this limit.
constexpr int kWalkLimit = 1 << 20;
void walk_guard(int& steps) {
    if (++steps > kWalkLimit) throw SeqMissing("course walk that does not end");
}

// The centre point at a course distance, from course_locate.
V2 centre_at(Obj T, Mf d, Obj image) {
    // This point lies on the straight line between two segment centres, without the spline offset
    // that path_point adds.
    const LocatedPoint lp = course_locate(T, d.v, image);
    const V2 a = v2(segment_at(lp.area, lp.segment).seg, seg_f::kCentre);
    const V2 b = v2(segment_at(lp.area, lp.segment + 1).seg, seg_f::kCentre);
    const Mf f = lp.fraction;
    return {b.x * f + a.x * (Mf(1.0f) - f), b.y * f + a.y * (Mf(1.0f) - f)};
}

}  // namespace

// Tells by a cross product whether p lies before the record's lateral line. For centre (0, 0) and
// lateral (0, -1), p = (-5, 3) compares 0 < 5 and is behind. A point exactly on the line is not.
bool road_behind(Obj R, const float* p) {
    const V2 l = v2(R, rp::kLat), c = v2(R, rp::kCentre);
    return l.x * (Mf(p[1]) - c.y) < l.y * (Mf(p[0]) - c.x);
}

// Distance from p to the record's lateral line, measured along d and without a sign; d and kLat
// must be unit vectors. The perpendicular distance is divided by the sine of the angle between
// them. For l = (0, -1), d = (1, 0) and c - p = (3, 4) the result is sqrt(25 - 16) = 3.
Mf road_line_distance(Obj R, V2 d, const float* p) {
    const V2 c = v2(R, rp::kCentre), l = v2(R, rp::kLat);
    const Mf vx = c.x - p[0], vy = c.y - p[1];
    const Mf q = l.x * vx + l.y * vy;
    const Mf e = l.y * d.y + l.x * d.x;
    // Rounding can bring the difference of squares slightly below zero for a point on the line,
    // which would make the root a NaN.
    return msqrt(max0(((vx * vx + vy * vy) - q * q) / (Mf(1.0f) - e * e)));
}

// Intersects the line through c along u with the left edge line. The result is a plane point;
// callers project it on u to get a lateral. cl is zero when the two lines are parallel.
V2 left_crossing(Obj R, V2 c, V2 u) {
    const V2 e = v2(R, rp::kEdgeL), d = v2(R, rp::kDirL);
    const Mf cl = (d.y * u.x) - (d.x * u.y);
    const Mf x = ((e.x * (d.y * u.x) - c.x * (d.x * u.y)) + (u.x * d.x) * (c.y - e.y)) / cl;
    // The u1 * dL1 term puts the crossing on the edge line; u1 * dL0 there would shift it along the road by
    // the distance from c to the edge point (the right crossing has the same term).
    const Mf y = ((u.y * d.y) * (e.x - c.x) + ((d.y * u.x) * c.y - e.y * (d.x * u.y))) / cl;
    return {x, y};
}

// For edge point (0, -5), edge direction (1, 0), c = (2, 0) and u = (0, -1), cr is 1 and the
// result is (2, -5). The terms are grouped differently from the left crossing, so sharing one
// function could change the last bits.
V2 right_crossing(Obj R, V2 c, V2 u) {
    const V2 e = v2(R, rp::kEdgeR), d = v2(R, rp::kDirR);
    const Mf cr = (u.x * d.y) - (u.y * d.x);
    const Mf y = ((c.y * (u.x * d.y) - e.y * (u.y * d.x)) + (u.y * d.y) * (e.x - c.x)) / cr;
    const Mf x = ((u.x * d.x) * (c.y - e.y) + ((u.x * d.y) * e.x - c.x * (u.y * d.x))) / cr;
    return {x, y};
}

// Extra height of a side zone at lateral o. Rows are segment, offset, factor and zone number; the
// search takes the last row whose segment is not above key, or row 0 if there is none. Zone number
// 0 adds nothing.
Mf zone_height(Obj A, int list_off, int32_t key, Mf f, int32_t s1, Mf o) {
    const Obj list = A.ptr(list_off);
    const int32_t count = A.i32(list_off + 8);
    if (!list || count < 1) return 0.0f;  // no side zones: nothing to add
    need_table(list.addr(), int64_t{count} + 1, 16, "course area side-zone list");
    int32_t lo = 0, hi = count - 1;
    while (lo < hi) {
        const int32_t mid = static_cast<int32_t>(static_cast<uint32_t>(lo + hi) >> 1);
        if (list.i32(16 * (mid + 1)) <= key) lo = mid + 1;
        else hi = mid;
    }
    // The entry after the last counted one is the entry that ended the count (course_area_counts read it).
    const Obj e = list.at(16 * lo), n = list.at(16 * (lo + 1));
    if (e.i32(12) == 0) return 0.0f;
    const Mf off = f32(e, 4) + f * (f32(n, 4) - f32(e, 4));
    const Mf fac = f32(e, 8) + f * (f32(n, 8) - f32(e, 8));
    const Obj g1 = segment_at(A, s1).seg, g2 = segment_at(A, s1 + 1).seg;
    // The sign of the offset picks the side. Left edge -500 with offset 120 puts the zone's border
    // at -380, so o = -400 with factor 0.1 adds 2. On the right, edge 500 with offset -120 gives
    // 380 and the height grows beyond it. At the border it is 0, so the surface has no step.
    if (off > 0.0f) {
        const Mf edge = off + (f32(g1, seg_f::kLeft) + f * (f32(g2, seg_f::kLeft) - f32(g1, seg_f::kLeft)));
        return edge > o ? fac * (edge - o) : Mf(0.0f);
    }
    const Mf edge = off + (f32(g1, seg_f::kRight) + f * (f32(g2, seg_f::kRight) - f32(g1, seg_f::kRight)));
    return edge < o ? fac * (o - edge) : Mf(0.0f);
}

// One over the radius of the circle through the three points, from the sine of the angle at B over
// half the distance A to C. For (1, 0), (0, 1), (-1, 0) the cosine is 0 and the result is 1,
// positive because the turn is anticlockwise in (x, y). Points in a line give 0. B must differ
// from both others, or the cosine is divided by zero.
Mf signed_curvature(V2 A, V2 B, V2 C) {
    const Mf ax = (A.x - B.x) * 0.5f, ay = (A.y - B.y) * 0.5f;
    const Mf cx = (C.x - B.x) * 0.5f, cy = (C.y - B.y) * 0.5f;
    const Mf la = msqrt(ay * ay + ax * ax), lc = msqrt(cy * cy + cx * cx);
    const Mf dot = cy * ay + ax * cx;
    const Mf cs = dot / (la * lc);
    const Mf k = msqrt(max0((Mf(1.0f) - cs * cs) / ((la * la + lc * lc) - Mf(2.0f) * dot)));
    return (C.y - B.y) * (B.x - A.x) < (B.y - A.y) * (C.x - B.x) ? -k : k;
}

// The chord point is a plain blend of the centres. For the direction, the second lateral is first
// scaled to reach as far across the road as the first: with d = (1, 0), laterals (0, -1) and (0.6,
// -0.8), the latter becomes (0.75, -1), and t = 0.5 gives (0.375, -1) before it is made a unit
// vector.
void path_frame(Obj ra, Obj rb, Mf t, V2& chord, V2& dir) {
    const V2 ca = v2(ra, rp::kCentre), cb = v2(rb, rp::kCentre);
    chord = {ca.x * (Mf(1.0f) - t) + cb.x * t, ca.y * (Mf(1.0f) - t) + cb.y * t};
    const V2 d = v2(ra, rp::kDir), la = v2(ra, rp::kLat), lb = v2(rb, rp::kLat);
    const Mf den = lb.y * d.x - lb.x * d.y;
    const Mf vx = la.x * (Mf(1.0f) - t) + ((lb.x * d.x) * la.y - (lb.x * d.y) * la.x) / den * t;
    const Mf vy = la.y * (Mf(1.0f) - t) + ((lb.y * d.x) * la.y - (lb.y * d.y) * la.x) / den * t;
    dir = unit({vx, vy});
}

PathPoint path_point(Obj T, Obj ra, Obj rb, float d, float lat) {
    PathPoint out;
    // Not clamped: a distance outside the pair extrapolates, and the two records must have
    // different distances.
    const Mf t = (Mf(d) - f32(ra, rp::kDistance)) / (f32(rb, rp::kDistance) - f32(ra, rp::kDistance));
    V2 c, u;
    path_frame(ra, rb, t, c, u);
    const Mf k = spline_offset(T, t, u, c);
    // lat is measured from the curved centre line, so the spline offset turns it into a lateral
    // from the chord.
    const Mf off = k + lat;
    out.t = t.v;
    out.chord[0] = c.x.v;
    out.chord[1] = c.y.v;
    out.dir[0] = u.x.v;
    out.dir[1] = u.y.v;
    out.curve = k.v;
    out.chord_lateral = off.v;
    out.position[0] = (u.x * off + c.x).v;
    out.position[1] = (u.y * off + c.y).v;
    return out;
}

// Follows a position that moves little between calls: one call shifts the tracker by at most two
// segments. For larger jumps in distance there is course_seek.
void course_track(Obj T, const float* p, Obj image) {
    T.set_f32(kPosition, p[0]);
    T.set_f32(kPosition + 4, p[1]);
    const int32_t g0 = T.i32(kSegment);
    int32_t g = g0;
    if (road_behind(road_point(T, 0), p)) {
        g -= 2;
    } else if (!road_behind(road_point(T, 3), p)) {
        g += 2;
    } else {
        int32_t g1 = g;
        // In a tight bend the lateral lines can cross, so a point may be before record 1 and past
        // record 2 at once; the two steps then cancel.
        if (road_behind(road_point(T, 1), p)) g1 = g - 1;
        if (!road_behind(road_point(T, 2), p)) g1 += 1;
        g = g1;
    }
    if (g != g0) {
        T.set_i32(kSegment, g);
        // The order matters: the refill reads the cursor, kBase and kSegment that normalizing
        // corrects.
        track_normalize(T, image);
        track_refill(T, image);
    }
    const Obj r1 = road_point(T, 1), r2 = road_point(T, 2);
    const V2 d = v2(r1, rp::kDir);
    const Mf d1 = road_line_distance(r1, d, p), d2 = road_line_distance(r2, d, p);
    const Mf t = d1 / (d1 + d2);
    const V2 c1 = v2(r1, rp::kCentre), c2 = v2(r2, rp::kCentre);
    const V2 c = {c2.x * t + c1.x * (Mf(1.0f) - t), c2.y * t + c1.y * (Mf(1.0f) - t)};
    const V2 cross = v2(r1, rp::kCross), side = v2(r1, rp::kSide);
    const V2 u = unit({(t * cross.x + (Mf(1.0f) - t) * side.x) - p[0], (t * cross.y + (Mf(1.0f) - t) * side.y) - p[1]});
    const Mf o = (Mf(p[0]) - c.x) * u.x + (Mf(p[1]) - c.y) * u.y;
    const Mf k = spline_offset(T, t, u, c);
    T.set_f32(kT, t.v);
    put2(T, kChord, c);
    put2(T, kDir, u);
    T.set_f32(kChordLat, o.v);
    T.set_f32(kCurve, k.v);
    // With a chord lateral of 120 and a curve offset of 50, kLateral is 70.
    T.set_f32(kLateral, (o - k).v);
    T.set_f32(kDistance, (f32(r1, rp::kDistance) + t * (f32(r2, rp::kDistance) - f32(r1, rp::kDistance))).v);
    track_edges(T);
    track_curvature(T);
}

// Like course_track but from road coordinates. With records at 100, 200, 300 and 400, a distance
// of 250 keeps the segment, 150 steps back one and 400 steps on two. The shift happens once, so a
// distant d is extrapolated from the records reached.
void course_set_road(Obj T, float d, float lat, Obj image) {
    T.set_f32(kDistance, d);
    T.set_f32(kLateral, lat);
    const Mf md = d;
    int step;
    if (f32(road_point(T, 0), rp::kDistance) > md) step = -2;
    else if (f32(road_point(T, 1), rp::kDistance) > md) step = -1;
    else if (f32(road_point(T, 2), rp::kDistance) > md) step = 0;
    else if (f32(road_point(T, 3), rp::kDistance) > md) step = 1;
    else step = 2;
    if (step != 0) {
        T.set_i32(kSegment, T.i32(kSegment) + step);
        track_normalize(T, image);
        track_refill(T, image);
    }
    apply_path(T, d, lat);
}

// Walks whole areas to reach a distance of any size. From base 5000 in an area of length 1000, d =
// 6300 leaves x = 1300, then base 6000 and x = 300.
void course_seek_area(Obj T, float d, Obj image) {
    const Obj P = processor(T), C = cursor(T);
    Mf base = f32(T, kBase);
    Mf x = Mf(d) - base;
    int steps = 0;
    while (x < 0.0f) {
        walk_guard(steps);
        area_back(P, C, image);
        // Read after the step back, because the length needed is that of the area just entered.
        const Mf len = area_length(area(T));
        base = base - len;
        x = x + len;
    }
    while (x >= area_length(area(T))) {
        walk_guard(steps);
        if (!area_has_next(P, C, image)) {
            // At the end of the route the search uses the area's full length, while the caller's
            // kDistance keeps the value asked for.
            x = area_length(area(T));
            break;
        }
        const Mf len = area_length(area(T));
        base = base + len;
        area_fwd(P, C, image);
        x = x - len;
    }
    T.set_f32(kBase, base.v);
    T.set_i32(kSegment, segment_search(area(T), x.v));
    track_refill(T, image);
}

void course_seek(Obj T, float d, float lat, Obj image) {
    T.set_f32(kDistance, d);
    T.set_f32(kLateral, lat);
    course_seek_area(T, d, image);
    apply_path(T, d, lat);
}

// Puts the tracker on the location's segment and fills the records, but leaves the fraction,
// position and edges as they were; course_place completes them. The returned distance counts from
// the start of the area.
float course_place_start(Obj T, Obj P, Obj image) {
    T.set_i32(kIndex, P.i32(loc::kIndex));
    const float d = area_seek(processor(T), cursor(T), P.ptr(loc::kArea), P.f32(loc::kDistance), image);
    T.set_f32(kBase, P.f32(loc::kAreaStart));
    T.set_i32(kSegment, segment_search(area(T), d));
    track_refill(T, image);
    return d;
}

void course_place(Obj T, Obj P, Obj image) {
    const float d = course_place_start(T, P, image);
    course_set_road(T, (Mf(d) + f32(T, kBase)).v, P.f32(loc::kLateral), image);
    // Remembers the lateral and, three times, the distance of the placement. course_wall takes its
    // start distance from the third word.
    T.set_u32(kPlaced, T.u32(kLateral));
    for (int k = 1; k < 4; ++k) T.set_u32(kPlaced + 4 * k, T.u32(kDistance));
    T.set_u32(kPlacedWord, T.u32(kWord));
    T.set_u32(kPlacedWord + 4, T.u32(kWord));
}

// Finds the area, segment and fraction at a course distance. For x = 250 between segments at 200
// and 300 the fraction is 0.5.
LocatedPoint course_locate(Obj T, float d, Obj image) {
    const Obj P = processor(T);
    PrivateCursor pc(T);
    const Obj C = pc.obj();
    Mf x = Mf(d) - f32(T, kBase);
    int steps = 0;
    while (x < 0.0f) {
        walk_guard(steps);
        area_back(P, C, image);
        x = x + area_length(C.ptr(0));
    }
    while (x >= area_length(C.ptr(0))) {
        walk_guard(steps);
        if (!area_has_next(P, C, image)) {
            x = area_length(C.ptr(0));
            break;
        }
        x = x - area_length(C.ptr(0));
        area_fwd(P, C, image);
    }
    LocatedPoint lp;
    lp.area = C.ptr(0);
    lp.segment = segment_search(lp.area, x.v);
    const Obj s = segment_at(lp.area, lp.segment).seg;
    const SegRef n = segment_at(lp.area, lp.segment + 1);
    // The following segment can lie in the next area, whose distances start again, so its base is
    // added before the division.
    const Mf nd = with_base(f32(n.seg, seg_f::kDistance), n);
    lp.fraction = ((x - f32(s, seg_f::kDistance)) / (nd - f32(s, seg_f::kDistance))).v;
    return lp;
}

// Does the same walk through the caller's call function and writes a location that course_place
// can use. From base 5000, d = 4800 with a previous area of length 900 gives an area start of 4100
// and a distance of 700.
void course_location(Obj T, Obj out, float d, float lat, AreaCallFn call, void* user) {
    const Obj P = processor(T);
    PrivateCursor pc(T);
    const Obj C = pc.obj();
    Mf dist = Mf(d) - f32(T, kBase);
    Mf start = f32(T, kBase);
    int steps = 0;
    while (dist < 0.0f) {
        walk_guard(steps);
        const Obj a(call(user, P, 40, C));
        const Mf len = area_length(a);
        start = start - len;
        dist = len + dist;
    }
    // Forward the module does not test for the route's end; here the walk stops on the last area (at its
    // length) instead of stepping onto no area.
    const bool fixed = call(user, P, 56, C) == kFixedRoute;
    while (dist >= area_length(C.ptr(0))) {
        walk_guard(steps);
        if (!call(user, P, fixed ? 32 : 24, C)) {
            dist = area_length(C.ptr(0));
            break;
        }
        const Mf len = area_length(C.ptr(0));
        start = len + start;
        dist = dist - len;
        call(user, P, 48, C);
    }
    out.set_i32(loc::kIndex, C.i32(8));
    out.set_ptr(loc::kArea, C.ptr(0));
    out.set_f32(loc::kDistance, dist.v);
    out.set_f32(loc::kAreaStart, start.v);
    out.set_f32(loc::kLateral, lat);
}

void course_point_at(Obj T, float* out, float d, float lat) {
    const Mf md = d;
    // Picks the record pair that holds d; distances before record 0 or after record 3 are
    // extrapolated from the end pairs.
    int k = 1;
    if (md < f32(road_point(T, 1), rp::kDistance)) k = 0;
    else if (md >= f32(road_point(T, 2), rp::kDistance)) k = 2;
    const PathPoint pp = path_point(T, road_point(T, k), road_point(T, k + 1), d, lat);
    out[0] = pp.position[0];
    out[1] = pp.position[1];
}

// Heading of the straight line between the centre points g before and g after the tracker's
// distance plus a, so bends shorter than that are smoothed out. A larger g may reach into other
// areas, which the private walk allows.
int16_t course_road_heading(Obj T, float a, float g, Obj image) {
    const Mf base = Mf(f32(T, kDistance)) + a;
    const V2 pp = centre_at(T, base + g, image), pm = centre_at(T, base - g, image);
    return fp::low16(fp::trunc32_or0(fp::atan2f_((pp.y - pm.y).v, (pp.x - pm.x).v) * fp::kRadToUnits));
}

float course_curvature(Obj T, float a, float g, Obj image) {
    const Mf base = Mf(f32(T, kDistance)) + a;
    const V2 pp = centre_at(T, base + g, image), p0 = centre_at(T, base, image), pm = centre_at(T, base - g, image);
    const float q = fp::atan2f_((p0.y - pm.y).v, (p0.x - pm.x).v);
    const float r = fp::atan2f_((pp.y - p0.y).v, (pp.x - p0.x).v);
    const int64_t diff = static_cast<int64_t>(fp::trunc32_or0(r * fp::kRadToUnits)) -
                         static_cast<int64_t>(fp::trunc32_or0(q * fp::kRadToUnits));
    // Keeping 16 bits takes the short way round: headings of 32000 and then -32000 differ by
    // -64000, which wraps to a turn of 1536. Dividing by g, which must not be zero, gives the turn
    // per unit of distance.
    const Mf delta = static_cast<float>(fp::low16(diff));
    return (delta * fp::kUnitsToRad / g).v;
}

float course_bank(Obj T) { return track_bank(T).v; }

int course_past_end_count() { return g_past_end.load(); }

}  // namespace vl::sim
