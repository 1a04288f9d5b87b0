/*
 * Places a car's outline as a polygon in the course plane, pushes it out of obstacle polygons and
 * walls, and turns the hit into a new velocity for the player car. shape_update clears the hit
 * record, keeps the last points at 0x100, places new ones at 0xB8 and computes their edges.
 * shape_collide compares the two point sets, so it has to run after that update. update_0c0 calls
 * it and changes the car only when the shape's hit flag at 0x54 is set.
 */
#include "sim/car/car_shapes.h"

#include <algorithm>
#include <cstring>

#include "sim/car/car_float.h"
#include "sim/frame/numerics.h"
#include "sim/frame/race_memory.h"
#include "sim/frame/seq_missing.h"
#include "sim/frame/world.h"

namespace vl::sim {

namespace {

// The record holds nine pairs at 0xB8 and nine at 0x100: eight points and a copy of the first that
// closes the polygon. A larger count would overwrite the next array.
constexpr int32_t kMaxPoints = 8;
// A push goes this far beyond the edge, so that the shape does not stay in contact. A point 30
// inside moves 40 and ends 10 outside.
constexpr Mf kClearance = 10.0f;

using namespace carf;

// The outline's point count, kept to the eight points the record has room for.
int32_t point_count(Obj S) {
    // Without an outline the count is zero, and the loops over points do nothing.
    const Obj outline = S.ptr(0xA8);
    return outline ? std::clamp(outline.i32(0x40), 0, kMaxPoints) : 0;
}

// A pair (z, x) at an offset.
struct ZX {
    Mf z, x;
};
ZX zx(Obj o, int off) { return {f32(o, off), f32(o, off + 4)}; }
void put2(Obj o, int off, ZX p) {
    carf::put(o, off, p.z);
    carf::put(o, off + 4, p.x);
}
// a x b on stored pairs.
Mf cross(ZX a, ZX b) { return a.z * b.x - a.x * b.z; }
// Whether q lies on the negative side of the line through A along e.
bool below(ZX e, ZX A, ZX q) { return e.z * (q.x - A.x) < e.x * (q.z - A.z); }

// The length is the divisor, so the two points behind d must differ.
ZX unit_zx(ZX d) {
    const Mf l = msqrt(d.z * d.z + d.x * d.x);
    return {d.z / l, d.x / l};
}

// Stores at each point the unit vectors to the next point (0x148) and to the previous one (0x188).
// The next of the last point is the closing copy, so the points must be placed and closed first.
// Pushes only shift the shape, so these vectors stay valid during a collision.
void shape_edges(Obj S) {
    const int32_t n = point_count(S);
    for (int32_t i = 0; i < n; ++i) {
        const ZX p = zx(S, 0xB8 + 8 * i), next = zx(S, 0xB8 + 8 * (i + 1));
        const ZX prev = zx(S, 0xB8 + 8 * (i == 0 ? n - 1 : i - 1));
        put2(S, 0x148 + 8 * i, unit_zx(ZX{next.z - p.z, next.x - p.x}));
        put2(S, 0x188 + 8 * i, unit_zx(ZX{prev.z - p.z, prev.x - p.x}));
    }
}

// Moves the shape by a push (x, z): the sums, the shape position and every point.
struct Sums {
    // The total push of one collision. It runs through all passes, gives the contact normal and is
    // finally added to the car's position.
    Mf X = 0.0f, Y = 0.0f, Z = 0.0f;
};
// Later tests read the shape where this leaves it. The loop includes index n, so that the closing
// copy moves with the first point; the previous points at 0x100 stay.
void apply_push(Obj S, Sums& sum, Mf px, Mf pz) {
    sum.X = sum.X + px;
    sum.Z = sum.Z + pz;
    put(S, 0x1C8, f32(S, 0x1C8) + px);
    put(S, 0x1D0, f32(S, 0x1D0) + pz);
    const int32_t n = point_count(S);
    for (int32_t i = 0; i <= n; ++i) put2(S, 0xB8 + 8 * i, {f32(S, 0xB8 + 8 * i) + pz, f32(S, 0xBC + 8 * i) + px});
}

void mark_obstacle(Obj S) {
    S.set_u8(0x54, 1);
    // The kind of hit: 1 for an obstacle, 0 for a wall, 32767 after a reset.
    S.set_i32(0x58, 1);
}

// Local polygon layout.
ZX poly_point(Obj L, int32_t k) { return zx(L, 4 + 8 * k); }
ZX poly_edge(Obj L, int32_t k) { return zx(L, 0x54 + 8 * k); }
ZX poly_back(Obj L, int32_t k) { return zx(L, 0x94 + 8 * k); }

// Pass 1: shape points crossing obstacle edges, then shape points inside the obstacle.
void points_into_obstacle(Obj S, Obj L, Sums& sum) {
    const int32_t m = L.i32(0), n = point_count(S);
    for (int32_t k = 0; k < m; ++k) {
        const ZX A = poly_point(L, k), B = poly_point(L, k + 1);
        const ZX e{B.z - A.z, B.x - A.x};
        const Mf len = msqrt(e.z * e.z + e.x * e.x);
        const Mf nx = e.z / len, nz = -e.x / len;
        for (int32_t j = 0; j < n; ++j) {
            const ZX c = zx(S, 0xB8 + 8 * j), p = zx(S, 0x100 + 8 * j);
            // The point's path from p to c crosses the edge only if c and p lie on different sides
            // of the edge line and A and B lie on different sides of the path.
            if (below(e, A, c) == below(e, A, p)) continue;
            const ZX pc{c.z - p.z, c.x - p.x};
            if (below(pc, p, A) == below(pc, p, B)) continue;
            // Both shape edges at this corner must lead back to the outer side of the obstacle
            // edge, so only a corner that points into the obstacle counts.
            if (!(cross(e, zx(S, 0x148 + 8 * j)) < 0.0f && cross(e, zx(S, 0x188 + 8 * j)) < 0.0f)) continue;
            mark_obstacle(S);
            const Mf h = (nx * (A.x - c.x) + nz * (A.z - c.z)) - kClearance;
            apply_push(S, sum, nx * h, nz * h);
        }
    }
    // Catches points that are inside without having crossed an edge in this step. The points are
    // read again because the pushes above have moved them.
    for (int32_t j = 0; j < n; ++j) {
        const ZX c = zx(S, 0xB8 + 8 * j);
        Mf least = 3.4028235e38f;
        int32_t edge = -1;
        bool inside = m > 0;
        for (int32_t k = 0; k < m && inside; ++k) {
            const ZX A = poly_point(L, k), e = poly_edge(L, k);
            // With a unit edge, v is the depth of the point behind that edge. The point is inside
            // only if no depth is negative, which requires a convex polygon wound so that its
            // inside is positive.
            const Mf v = (c.x - A.x) * e.z - (c.z - A.z) * e.x;
            if (!(v >= 0.0f)) inside = false;
            else if (v < least) least = v, edge = k;
        }
        if (!inside || edge < 0) continue;
        const ZX A = poly_point(L, edge), e = poly_edge(L, edge);
        mark_obstacle(S);
        // The edge with the least depth gives the shortest way out: for depths 30, 80 and 200 the
        // first edge wins, u is -40 and the point leaves by 40.
        const Mf u = (e.z * (A.x - c.x) - e.x * (A.z - c.z)) - kClearance;
        apply_push(S, sum, e.z * u, -e.x * u);
    }
}

// Pass 2: obstacle points crossing the moving shape's edges, then obstacle points inside the shape.
void obstacle_into_points(Obj S, Obj L, const float* prev, Mf dt, Sums& sum) {
    const int32_t m = L.i32(0), n = point_count(S);
    // The shape's movement since the previous position, including the pushes so far. Seen from the
    // shape, an obstacle point has moved the opposite way, so Pm below is where it was before.
    const Mf dx = f32(S, 0x1C8) - prev[0], dz = f32(S, 0x1D0) - prev[2];
    const Mf w = msqrt(dx * dx + dz * dz);
    // Without movement there is no path to test; the inside test below still runs.
    if (w > 0.0f) {
        for (int32_t j = 0; j < n; ++j) {
            const ZX a = zx(S, 0xB8 + 8 * j), b = zx(S, 0xB8 + 8 * (j + 1));
            const ZX e{b.z - a.z, b.x - a.x};
            const Mf len = msqrt(e.z * e.z + e.x * e.x);
            const Mf nx = e.z / len, nz = -e.x / len;
            for (int32_t k = 0; k < m; ++k) {
                const ZX P = poly_point(L, k);
                const ZX Pm{P.z + dz, P.x + dx};
                if (below(e, a, P) == below(e, a, Pm)) continue;
                const ZX d{Pm.z - P.z, Pm.x - P.x};
                if (below(d, P, a) == below(d, P, b)) continue;
                if (!(cross(e, poly_edge(L, k)) < 0.0f && cross(e, poly_back(L, k)) < 0.0f)) continue;
                mark_obstacle(S);
                // The shape moves here and not the point, so the push has the opposite sign to the
                // one in pass 1.
                const Mf h = ((a.z - P.z) * nz + (a.x - P.x) * nx) - kClearance;
                Mf px = -nx * h, pz = -nz * h;
                const Mf pl = msqrt(px * px + pz * pz);
                // Between these two speeds the push is lengthened by half the step's movement plus
                // 150. With pl = 40 and w = 100, f is 200 / 40 = 5 and the push grows from 40 to
                // 240. The test of pl keeps the division from zero.
                if (w > dt * 555.55554f && dt * 27777.777f > w && pl > 0.0f) {
                    const Mf f = (w * 0.5f + 150.0f) / pl;
                    px = px + px * f;
                    pz = pz + pz * f;
                }
                apply_push(S, sum, px, pz);
                // Adding -0.0 leaves a float as it is, so the height does not change.
                sum.Y = sum.Y + -0.0f;
                put(S, 0x1CC, f32(S, 0x1CC) + -0.0f);
            }
        }
    }
    for (int32_t k = 0; k < m; ++k) {
        const ZX P = poly_point(L, k);
        Mf least = 3.4028235e38f;
        int32_t edge = -1;
        bool inside = n > 0;
        for (int32_t g = 0; g < n && inside; ++g) {
            const ZX a = zx(S, 0xB8 + 8 * g), e = zx(S, 0x148 + 8 * g);
            // The same depth test as in pass 1 with the roles exchanged: the shape's stored unit
            // edges against an obstacle point.
            const Mf v = (P.x - a.x) * e.z - (P.z - a.z) * e.x;
            if (!(v >= 0.0f)) inside = false;
            else if (v < least) least = v, edge = g;
        }
        if (!inside || edge < 0) continue;
        const ZX a = zx(S, 0xB8 + 8 * edge), e = zx(S, 0x148 + 8 * edge);
        mark_obstacle(S);
        const Mf u = (e.z * (a.x - P.x) - e.x * (a.z - P.z)) - kClearance;
        apply_push(S, sum, -e.z * u, e.x * u);
    }
}

// The obstacle polygons of the tracker's area that apply at its distance into the area, in list order.
template <class F>
void each_obstacle(Obj tracker, F&& f) {
    // A tracker without an area, or an area without a list, has no obstacles.
    const Obj area = tracker.ptr(0x190);
    if (!area) return;
    const Obj list = area.ptr(0x150);
    if (!list) return;
    const Mf d = f32(tracker, 0x1D0) - f32(tracker, 0x180);
    const int64_t room = table_room(list.addr(), 24);
    for (int i = 0;; ++i) {
        // The list ends at a null polygon pointer. The room bounds the walk, and a list that fills
        // it without an end throws.
        if (i >= room) throw SeqMissing("course area obstacle list without an end");
        const Obj e = list.at(24 * i);
        const Obj poly = e.ptr(0);
        if (!poly) break;
        // Both limits are exclusive: an entry for 1000 to 5000 does not apply at exactly 1000.
        if (f32(e, 8) < d && d < f32(e, 12)) f(poly);
    }
}

}  // namespace

// This also clears the outline pointer at 0xA8, so the outline has to be set afterwards; until
// then the shape has no points.
void shape_construct(Obj S) { S.clear(0, 0x1DC); }

void shape_place(Obj S, Obj m, Obj P) {
    const int32_t n = point_count(S);
    // Must come before the new points are written, since the collision needs last frame's points.
    std::memmove(S.data() + 0x100, S.data() + 0xB8, 8 * (n + 1));
    const Obj outline = S.ptr(0xA8);
    const Mf sx = f32(m, 0), sz = f32(m, 8), fx = f32(m, 32), fz = f32(m, 40);
    for (int32_t i = 0; i < n; ++i) {
        const Mf f = f32(outline, 8 * i), s = f32(outline, 8 * i + 4);
        // An outline pair is (forward, side), turned by matrix rows 2 and 0. With an unrotated
        // matrix the pair (2000, 800) lands at z = P.z + 2000 and x = P.x + 800.
        put2(S, 0xB8 + 8 * i, {f32(P, 8) + ((fz * f + sz * s) + 0.0f), f32(P, 0) + ((sx * s + fx * f) + 0.0f)});
    }
    put2(S, 0xB8 + 8 * n, zx(S, 0xB8));
    for (int i = 0; i < 3; ++i) put(S, 0x1C8 + 4 * i, f32(P, 4 * i));
}

void shape_init(Obj S, Obj m, Obj P) {
    shape_place(S, m, P);
    S.set_u8(0x00, 0);
    S.set_u8(0x01, 0);
    S.set_u8(0x54, 0);
    S.set_u8(0x55, 0);
    S.set_i32(0x04, 32767);
    S.set_i32(0x58, 32767);
    // shape_place has just moved the old contents of the record into the previous points; this
    // makes them equal to the current ones, so no movement is seen.
    std::memmove(S.data() + 0x100, S.data() + 0xB8, 8 * (point_count(S) + 1));
}

// The flags at 0x00 and 0x54 are copied to 0x01 and 0x55 before they are cleared, so that users
// can tell a new contact from a lasting one. The clears stop before the outline pointer at 0xA8.
void shape_reset(Obj S) {
    S.set_u8(0x01, S.u8(0x00));
    S.set_u8(0x00, 0);
    S.set_u8(0x55, S.u8(0x54));
    S.set_u8(0x54, 0);
    S.set_i32(0x04, 32767);
    S.set_i32(0x08, 0);
    S.set_i32(0x58, 32767);
    S.set_i32(0x5C, 0);
    S.clear(0x0C, 0x52 - 0x0C);
    S.clear(0x60, 0xA6 - 0x60);
}

// The order matters: the edges are computed from the points just placed. Of the velocity only z
// and x are kept, in that order.
void shape_update(Obj S, Obj m, Obj P, Obj v) {
    shape_reset(S);
    shape_place(S, m, P);
    shape_edges(S);
    put(S, 0x1D4, f32(v, 8));
    put(S, 0x1D8, f32(v, 0));
}

void my_shape_update(Obj c) {
    // The world velocity is scaled by this product before the shape gets it, so impacts are
    // measured in the scaled speed.
    const Mf k = f32(c, 0x304) * f32(c, 0x98);
    alignas(4) float v[3];
    for (int i = 0; i < 3; ++i) v[i] = (f32(c, 0xAAC + 4 * i) * k).v;
    shape_update(c.at(0xC0), c.at(0x48C), c.at(0x4CC), Obj(static_cast<void*>(v)));
}

// True when each segment's ends lie on different sides of the other's line. (0,0)-(2,2) and
// (0,2)-(2,0) cross; two segments on one line do not.
bool segments_cross(const float* a, const float* b, const float* c, const float* d) {
    const ZX A{a[0], a[1]}, B{b[0], b[1]}, C{c[0], c[1]}, D{d[0], d[1]};
    const ZX ab{B.z - A.z, B.x - A.x}, cd{D.z - C.z, D.x - C.x};
    return below(ab, A, C) != below(ab, A, D) && below(cd, C, A) != below(cd, C, B);
}

void load_poly(Obj L, Obj src) {
    const int32_t n = std::clamp(src.i32(0x40), 0, kMaxPoints);
    L.set_i32(0, n);
    for (int32_t k = 0; k < n; ++k) put2(L, 4 + 8 * k, zx(src, 8 * k));
    // The closing copy lets edge n - 1 be read like the others.
    if (n > 0) put2(L, 4 + 8 * n, zx(src, 0));
    for (int32_t k = 0; k < n; ++k) {
        const ZX a = poly_point(L, k), b = poly_point(L, k + 1);
        put2(L, 0x54 + 8 * k, unit_zx(ZX{b.z - a.z, b.x - a.x}));
    }
    for (int32_t k = 0; k < n; ++k) {
        // The vector back to the previous point is the previous edge reversed, so it needs the
        // edges from the loop above.
        const ZX e = poly_edge(L, k == 0 ? n - 1 : k - 1);
        put2(L, 0x94 + 8 * k, {-e.z, -e.x});
    }
}

// Pass 1 runs over all obstacles before pass 2 starts, and each push changes what the next test
// sees, so the order affects the result. Walls come last. The outcome is the hit record: contact,
// normal, total push and impact.
void shape_collide(Obj S, const float* prev, Obj T, const ExecEnv& env) {
    Sums sum;
    const Mf dt = *env.frame_step;
    alignas(8) uint8_t local[0xD4];
    const Obj L(static_cast<void*>(local));
    // 1, 2.
    each_obstacle(T, [&](Obj poly) {
        load_poly(L, poly);
        points_into_obstacle(S, L, sum);
    });
    // 3, 4.
    each_obstacle(T, [&](Obj poly) {
        load_poly(L, poly);
        obstacle_into_points(S, L, prev, dt, sum);
    });
    // 5.
    const Mf len = msqrt(sum.Z * sum.Z + (sum.X * sum.X + sum.Y * sum.Y));
    // The direction of the total push becomes the contact normal; with no push it is cleared,
    // which avoids dividing by zero.
    if (len > 0.0f) {
        put(S, 0x78, sum.X / len);
        put(S, 0x7C, sum.Y / len);
        put(S, 0x80, sum.Z / len);
    } else {
        S.clear(0x78, 12);
    }
    // 6. Walls.
    const int32_t n = point_count(S);
    for (int32_t i = 0; i < n; ++i) {
        float push[2] = {0.0f, 0.0f}, normal[2] = {0.0f, 0.0f};
        // Read afresh for each point, since a wall push for an earlier point has already moved
        // this one.
        const float point[2] = {S.f32(0xB8 + 8 * i), S.f32(0xBC + 8 * i)};
        if (!env.shape_wall(env.user, T, push, normal, point)) continue;
        S.set_u8(0x54, 1);
        S.set_i32(0x58, 0);
        put(S, 0x60, push[1] + point[1]);
        put(S, 0x64, f32(S, 0x1CC));
        put(S, 0x68, push[0] + point[0]);
        // A wall's normal replaces the one from the obstacles, and with several wall hits the last
        // one stays. The pairs from shape_wall are (z, x), hence the swapped indices.
        put(S, 0x78, normal[1]);
        put(S, 0x7C, 0.0f);
        put(S, 0x80, normal[0]);
        apply_push(S, sum, push[1], push[0]);
    }
    // 7, 8.
    put(S, 0x6C, sum.X);
    put(S, 0x70, sum.Y);
    put(S, 0x74, sum.Z);
    if (S.u8(0x54)) {
        const Mf nx = f32(S, 0x78), ny = f32(S, 0x7C), nz = f32(S, 0x80);
        // The impact is the speed against the normal, never below zero: velocity x = -3000 with
        // normal x = 1 gives 3000, and moving away gives 0.
        const Mf I = mmax(((-0.0f * ny) - f32(S, 0x1D8) * nx) - f32(S, 0x1D4) * nz, 0.0f);
        put(S, 0x84, nx * I);
        put(S, 0x88, ny * I);
        put(S, 0x8C, nz * I);
        put(S, 0x90, I);
    } else {
        S.clear(0x84, 16);
    }
    S.clear(0x94, 0xA6 - 0x94);
}

// Corrects the position, reads the area's wall speeds, derives a speed cap from the impact and
// rewrites world and local velocity alike. The flag and level at 0xC54 and 0xC58 are left for
// update_sound.
void update_0c0(Obj c, const ExecEnv& env) {
    const Obj S = c.at(0xC0);
    // 1.
    shape_collide(S, c.as<const float>(0x4D8), c.at(0x788), env);
    if (!S.u8(0x54)) return;
    // 2.
    for (int i = 0; i < 3; ++i) {
        put(c, 0xA94 + 4 * i, f32(c, 0xA94 + 4 * i) + f32(S, 0x6C + 4 * i));
        // Both position copies take the same push, so they stay in step.
        put(c, 0x4CC + 4 * i, f32(c, 0x4CC + 4 * i) + f32(S, 0x6C + 4 * i));
    }
    // 3. The area's wall speeds at the car's distance into the area.
    Mf A[2] = {}, Bv[2] = {}, Cv[2] = {};
    const Obj area = c.ptr(0x918);
    const Obj table = area ? area.ptr(0xD0) : Obj();
    const int32_t count = area ? area.i32(0xD8) : 0;
    if (table && count >= 1) {
        need_table(table.addr(), count, 32, "course area range list");
        const Mf d = f32(c, 0x958) - f32(c, 0x908);
        int32_t lo = 0, hi = count - 1;
        // Finds the last row that starts before d, or row 0. For starts 0, 100, 250 and d = 120 it
        // ends at row 1, and t is 20 / 150. As mid is below hi, mid + 1 stays inside the table.
        while (lo < hi) {
            const int32_t mid = (lo + hi) / 2;
            if (d > f32(table, 32 * (mid + 1))) lo = mid + 1;
            else hi = mid;
        }
        const Obj r = table.at(32 * lo);
        // The last row has no successor: its values hold beyond it.
        const Obj nx = lo + 1 < count ? table.at(32 * (lo + 1)) : r;
        const Mf t = nx == r ? Mf(0.0f) : clamp01((d - f32(r, 0)) / (f32(nx, 0) - f32(r, 0)));
        for (int i = 0; i < 2; ++i) {
            A[i] = f32(r, 8 + 4 * i) + t * (f32(nx, 8 + 4 * i) - f32(r, 8 + 4 * i));
            Bv[i] = f32(r, 0x10 + 4 * i) + t * (f32(nx, 0x10 + 4 * i) - f32(r, 0x10 + 4 * i));
            Cv[i] = f32(r, 0x18 + 4 * i) + t * (f32(nx, 0x18 + 4 * i) - f32(r, 0x18 + 4 * i));
        }
    }
    const auto w = [&](int i) { return f32(c, 0xDE0 + 4 * i); };
    const auto uu = [&](int i) { return f32(c, 0xDF8 + 4 * i); };
    // Both sums weight the same six interpolated values. U shapes the response and E is the
    // threshold for the crash flag; without a table both are zero.
    const Mf U = ((((Cv[0] * w(1) + Cv[1] * w(0)) + Bv[1] * w(2)) + Bv[0] * w(3)) + A[1] * w(4)) + A[0] * w(5);
    const Mf E = ((((uu(1) * Cv[0] + uu(0) * Cv[1]) + uu(2) * Bv[1]) + uu(3) * Bv[0]) + uu(4) * A[1]) + uu(5) * A[0];
    // 4.
    const Mf s = f32(c, 0xAE8);
    const Mf V = mmin(U - 2777.7778f, 41666.664f);
    const Mf W = (V - 41666.664f) + 27777.777f;
    // V - W is the constant 13888.887, so this ramp cannot divide by zero.
    const Mf Yb = clamp01((s - W) / (V - W));
    // 5. Speed cap and factor.
    const Mf impact = f32(S, 0x90);
    Mf C, G;
    // In this state the hit takes no speed away.
    if (c.i32(0x34) == 1 && S.u8(0x55) && S.u8(0x00) && S.i32(0x04) < 4) {
        C = s;
        G = 1.0f;
    } else {
        const Mf Up = U - 4722.222f;
        const Mf hi = mmax(s, Up), lo = mmin(s, Up);
        const Mf m = f32(c.ptr(0x28), 4);
        if (impact < m + 400.0f) {
            C = hi;
        } else if (impact < m + 6200.0f) {
            // The cap slides from the higher to the lower speed as the impact grows. With s =
            // 40000, Up = 30000 and impact 3300 it is half-way, 35000, and G becomes 0.875.
            C = clampm(hi + (lo - hi) / 5800.0f * (impact - 400.0f), lo, hi);
        } else {
            C = clampm(lo + (1388.8889f - lo) / 49355.555f * (impact - 6200.0f), mmin(lo, 1388.8889f),
                          mmax(lo, 1388.8889f));
        }
        // Below this speed the factor stays 1, which also keeps a standing car from dividing by
        // zero.
        G = s < 27777.777f ? Mf(1.0f) : clamp01(C / s);
    }
    // 6.
    const Obj o = c.ptr(0x58);
    const Mf oo = f32(o, 4) * f32(o, 0);
    // Divides the impact vector by oo to get a velocity change, so oo must not be zero. The last
    // lines multiply the actual change by oo again.
    const Mf k = 1.0f / oo;
    const Mf a = f32(S, 0x84) * k, b = k * f32(S, 0x88), cc = k * f32(S, 0x8C);
    const Mf r = clamp01((impact - 55555.555f) / 27777.773f);
    const Mf j = r * 0.18f;
    const Mf bp = b + (r * 6.0f * 1000.0f + 4000.0f) * clamp01(impact / 69444.445f);
    // 7. World velocity.
    const Mf vx = f32(c, 0xAAC), vy = f32(c, 0xAB0), vz = f32(c, 0xAB4);
    // The part with Yb is slowed by G together with the old velocity. The part with j is added
    // unslowed and begins only at impacts above 55555.555.
    const Mf nvx = j * a + G * (vx + Yb * a);
    const Mf nvy = bp * j + (vy + bp * Yb) * G;
    const Mf nvz = cc * j + (vz + cc * Yb) * G;
    put(c, 0xAAC, nvx);
    put(c, 0xAB0, nvy);
    put(c, 0xAB4, nvz);
    // 8. Local velocity.
    for (int i = 0; i < 2; ++i) {
        // Turns the same change into the car's axes, so that the local velocity follows the world
        // velocity.
        const Mf q = ((f32(c, 0xA44 + 4 * i) * a + f32(c, 0xA54 + 4 * i) * bp) + f32(c, 0xA64 + 4 * i) * cc) +
                        f32(c, 0xA74 + 4 * i);
        put(c, 0xAD0 + 4 * i, q * j + (f32(c, 0xAD0 + 4 * i) + q * Yb) * G);
    }
    const Mf p = f32(c, 0xA7C) + ((a * f32(c, 0xA4C) + bp * f32(c, 0xA5C)) + cc * f32(c, 0xA6C));
    put(c, 0xAD8, j * p + G * (f32(c, 0xAD8) + Yb * p));
    // 9. Crash flag and level.
    const Mf x = s - C;
    if (s > E) {
        c.set_i32(0xC54, (x > 2222.2222f && impact < 6388.8887f) ? 1 : 0);
        // The level is 1 for a speed loss up to 2222.2222 and 0 from 6666.6665; a loss of
        // 4444.4444 gives 0.5.
        put(c, 0xC58, clamp01((x - 6666.6665f) / -4444.4443f));
    } else {
        c.set_i32(0xC54, (x > 8333.333f && impact < 8333.333f) ? 1 : 0);
        put(c, 0xC58, 0.75f);
    }
    // 10.
    put(c, 0xE1C, oo * (nvx - vx));
    put(c, 0xE20, (nvy - vy) * oo);
    put(c, 0xE24, (nvz - vz) * oo);
}

}  // namespace vl::sim
