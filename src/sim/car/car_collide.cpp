/*
 * Gathers the shapes of the cars taking part into one set, finds the overlapping pairs and turns
 * each overlap into a push and a speed change stored on both shapes. collide_list has to run
 * first, since it empties and refills the set that collide_pairs walks; collision_impulse comes
 * last, since it reads the sums left in the player's shape. No shape is moved until every pair has
 * been tested. Outline points, edges and speeds are stored z first, then x, while positions,
 * pushes and impulses run x, y, z.
 */
#include "sim/car/car_collide.h"

#include <algorithm>

#include "sim/car/car_float.h"
#include "sim/frame/numerics.h"
#include "sim/frame/world.h"

namespace vl::sim {

namespace {

constexpr int32_t kMaxPoints = 8;
constexpr int kTrafficSlots = 12;
constexpr int kTrafficStride = 1664;
constexpr int kTrafficActive = 20352;
constexpr int kExtraSlots = 6;
constexpr int kExtraStride = 680;
constexpr int kExtraActive = 4104;
constexpr int kExtraCount = 0x1010;

using namespace carf;

// The limit of 8 matches the room in a shape: eight edges from +0x148 reach up to the next table
// at +0x188.
int32_t point_count(Obj S) { return std::clamp(S.ptr(0xA8).i32(0x40), 0, kMaxPoints); }

struct ZX {
    Mf z, x;
};
ZX zx(Obj o, int off) { return {f32(o, off), f32(o, off + 4)}; }

struct SetWriter {
    Obj set;
    // A full set drops the shape without a sign, so the order of the calls in collide_list decides
    // who is left out.
    void add(Obj shape) const {
        const int32_t n = set.i32(0xC);
        if (n >= set.i32(0x8)) return;
        set.ptr(0).set_ptr(8 * n, shape);
        set.set_i32(0xC, n + 1);
    }
};

}  // namespace

void collide_list(Obj set, const CollideSources& src) {
    if (!set) return;
    set.set_i32(0xC, 0);
    const SetWriter w{set};
    if (src.player) w.add(src.player.at(0xC0));
    // A ghost without a driver object still collides; one whose driver has a nonzero byte at
    // +0x150 does not.
    for (int k = 0; k < 3; ++k)
        if (src.ghost_car[k] && (!src.ghost_driver[k] || src.ghost_driver[k].u8(0x150) == 0))
            w.add(src.ghost_car[k].at(0xC8));
    for (int k = 0; k < 3; ++k) {
        if (!src.rival_car[k] || !src.rival_brain[k]) continue;
        const uint32_t state = src.rival_brain[k].u32(0);
        // States 0 to 2, 10 and 11 keep a rival out of the set: state 3 collides, state 10 does
        // not.
        if (state > 2 && state != 10 && state != 11) w.add(src.rival_car[k].at(0x58));
    }
    for (int k = 0; k < 3; ++k)
        if (src.link_car[k]) w.add(src.link_car[k].at(0x28));
    if (src.target) w.add(src.target.at(0x540));
    if (src.traffic)
        for (int k = 0; k < kTrafficSlots; ++k)
            if (src.traffic.u8(kTrafficActive + k)) w.add(src.traffic.at(kTrafficStride * k + 0x118));
    if (src.link_extra) {
        const int32_t n = std::clamp(src.link_extra.i32(kExtraCount), 0, kExtraSlots);
        for (int32_t k = 0; k < n; ++k)
            if (src.link_extra.u8(kExtraActive + k)) w.add(src.link_extra.at(kExtraStride * k + 0x38));
    }
}

// Two passes over B's edges: the first rejects a point that is not inside all of them, the second
// looks for the edge with the smallest depth. contact and *best change only together, so one
// record can be carried through many calls.
bool collide_point(Obj contact, float* best, Obj A, int32_t i, Obj B) {
    const ZX p = zx(A, 0xB8 + 8 * i);
    const int32_t nb = point_count(B);
    if (nb < 1) return false;
    for (int32_t e = 0; e < nb; ++e) {
        const ZX q = zx(B, 0xB8 + 8 * e), ed = zx(B, 0x148 + 8 * e);
        // The negated comparison makes a NaN count as outside, like a point exactly on an edge.
        if (!((p.x - q.x) * ed.z - (p.z - q.z) * ed.x > 0.0f)) return false;
    }
    const ZX back = zx(A, 0x188 + 8 * i), fwd = zx(A, 0x148 + 8 * i);
    bool found = false;
    for (int32_t e = 0; e < nb; ++e) {
        const ZX q = zx(B, 0xB8 + 8 * e), ed = zx(B, 0x148 + 8 * e);
        const Mf value = (p.x - q.x) * ed.z - (p.z - q.z) * ed.x;
        // Starting from 6000, a depth of 120 is taken, 80 then replaces it and 200 is skipped; an
        // equal depth keeps the earlier contact.
        if (!(*best > value)) continue;
        const ZX d{p.z - q.z, p.x - q.x};
        const Mf dot = d.z * ed.z + d.x * ed.x;
        // The shortest way from the point to the edge line, stretched by 0.1 percent to end just
        // past it. It relies on edge directions of length 1: with q at the origin, ed (z 1, x 0)
        // and p (z 5, x 10), value is 10, dot is 5 and v is (z 0, x -10.01).
        const ZX v{(ed.z * dot - d.z) * 1.001f, (ed.x * dot - d.x) * 1.001f};
        // The push must not run against either of the two directions stored for point i, apart
        // from a tolerance of 0.001.
        if (!(back.z * v.z + back.x * v.x >= -0.001f && v.z * fwd.z + v.x * fwd.x >= -0.001f)) continue;
        contact.set_ptr(0x00, A);
        contact.set_i32(0x08, i);
        contact.set_ptr(0x10, B);
        contact.set_i32(0x18, e);
        put(contact, 0x1C, value);
        put(contact, 0x20, v.z);
        put(contact, 0x24, v.x);
        *best = value.v;
        found = true;
    }
    return found;
}

// Both passes share one best, so the contact ends as the shallowest accepted overlap of the two.
// Shape 1 of the record is the owner of the point, which can be B.
bool collide_test(Obj contact, Obj A, Obj B) {
    float best = 6000.0f;
    bool hit = false;
    // The call stands left of || so that it still runs after a hit; swapped, the search would stop
    // at the first contact.
    for (int32_t i = 0; i < point_count(A); ++i) hit = collide_point(contact, &best, A, i, B) || hit;
    for (int32_t i = 0; i < point_count(B); ++i) hit = collide_point(contact, &best, B, i, A) || hit;
    return hit;
}

// Shape 1 follows the separation and shape 2 its opposite. Pushes and impulses are added up over
// all contacts, while the contact point and the tangential values are overwritten by the latest
// pair.
void collide_resolve(Obj contact, float blend) {
    const Obj S1 = contact.ptr(0x00), S2 = contact.ptr(0x10);
    const Mf z = f32(contact, 0x20), x = f32(contact, 0x24);
    // 1.
    S1.set_u8(0x00, 1);
    S2.set_u8(0x00, 1);
    // +0x04 only falls here: a shape takes over the other's +0xB0 when that is lower, with the
    // matching +0xB4, and a tie changes nothing.
    if (S1.i32(0x04) > S2.i32(0xB0)) {
        S1.set_i32(0x04, S2.i32(0xB0));
        S1.set_i32(0x08, S2.i32(0xB4));
    }
    if (S2.i32(0x04) > S1.i32(0xB0)) {
        S2.set_i32(0x04, S1.i32(0xB0));
        S2.set_i32(0x08, S1.i32(0xB4));
    }
    // 2.
    const Mf hx = x * 0.5f, hz = z * 0.5f;
    put(S1, 0x18, f32(S1, 0x18) + hx);
    put(S1, 0x20, f32(S1, 0x20) + hz);
    put(S2, 0x18, f32(S2, 0x18) - hx);
    put(S2, 0x20, f32(S2, 0x20) - hz);
    // 3. Separating shapes get no impulse.
    const Mf v1x = f32(S1, 0x1D8), v1z = f32(S1, 0x1D4), v2x = f32(S2, 0x1D8), v2z = f32(S2, 0x1D4);
    if (x * (v1x - v2x) + z * (v1z - v2z) > 0.0f) return;
    const Mf L = msqrt(x * x + z * z);
    if (!(L > 0.0f)) return;
    const Mf ux = x / L, uz = z / L;
    // 4, 5.
    const Mf D = v1x * ux + v1z * uz, E = v2x * ux + v2z * uz;
    const Mf b = (S1.i32(0x04) > 3 || S2.i32(0x04) > 3) ? 0.0f : blend;
    const Obj o1 = S1.ptr(0xA8), o2 = S2.ptr(0xA8);
    const Mf K1 = f32(o1, 0x48) + b * (f32(o1, 0x4C) - f32(o1, 0x48));
    const Mf K2 = f32(o2, 0x48) + b * (f32(o2, 0x4C) - f32(o2, 0x48));
    // 6. Two outlines without softness share no impulse: 1 / 0 would turn both speeds into NaN.
    if (const Mf K = K1 + K2; K.v != 0.0f) {
        const Mf N = 1.0f / K;
        const Mf m = (D - E) * 0.016f * N;
        const Mf O = (D * K1 + E * K2) * N;
        // The K-weighted changes cancel out, and the larger K changes its speed less. With K1 = K2
        // = 1, D = -10 and E = 10, O is 0 and m is -0.16, so O1 is 10.16 and O2 is -10.16: the
        // shapes part at 0.16 each.
        const Mf O1 = (O - K2 * m) - D, O2 = (O + K1 * m) - E;
        put(S1, 0x30, f32(S1, 0x30) + ux * O1);
        put(S1, 0x38, f32(S1, 0x38) + uz * O1);
        put(S2, 0x30, f32(S2, 0x30) + ux * O2);
        put(S2, 0x38, f32(S2, 0x38) + uz * O2);
    }
    // 7.
    const ZX p = zx(S1, 0xB8 + 8 * std::clamp(contact.i32(0x08), 0, kMaxPoints));
    for (const Obj s : {S1, S2}) {
        put(s, 0x0C, p.x);
        put(s, 0x10, f32(S1, 0x1CC));
        put(s, 0x14, p.z);
    }
    // 8. Tangential response.
    const Mf V = (z * (v1x - v2x) - x * (v1z - v2z)) / L;
    put(S1, 0x40, z * V);
    put(S1, 0x44, 0.0f);
    put(S1, 0x48, -(x * V));
    put(S2, 0x40, -(z * V));
    put(S2, 0x44, 0.0f);
    put(S2, 0x48, -(V * -x));
}

void collide_finish(Obj S) {
    const Mf px = f32(S, 0x18), py = f32(S, 0x1C), pz = f32(S, 0x20);
    const Mf r = msqrt((py * py + px * px) + pz * pz);
    if (r != 0.0f) {
        const Mf ux = px / r, uy = py / r, uz = pz / r;
        put(S, 0x24, ux);
        put(S, 0x28, uy);
        put(S, 0x2C, uz);
        // Only an impulse along the push counts; an opposing one, or a NaN, gives 0.
        put(S, 0x3C, mmax(((uy * f32(S, 0x34)) + ux * f32(S, 0x30)) + uz * f32(S, 0x38), 0.0f));
        const Mf tx = f32(S, 0x40), ty = f32(S, 0x44), tz = f32(S, 0x48);
        put(S, 0x4C, msqrt((tx * tx + ty * ty) + tz * tz));
    } else {
        S.clear(0x24, 12);
        put(S, 0x3C, 0.0f);
        put(S, 0x4C, 0.0f);
    }
    put(S, 0x50, 0.0f);
}

void collide_pairs(Obj set) {
    if (!set) return;
    const Obj list = set.ptr(0);
    const int32_t n = std::min(set.i32(0xC), set.i32(0x8));
    const Mf blend = f32(set, 0x10);
    alignas(8) uint8_t buf[40] = {};
    const Obj contact(static_cast<void*>(buf));
    for (int32_t i = 0; i < n; ++i) {
        const Obj a = list.ptr(8 * i);
        for (int32_t j = i + 1; j < n; ++j) {
            const Obj b = list.ptr(8 * j);
            // Cheap rejections before the outline test: heights more than 4500 apart, then circles
            // that do not overlap. Radii of 200 and 250 with dx = dz = 300 pass, since 202500
            // exceeds 180000.
            if (mabs(f32(a, 0x1CC) - f32(b, 0x1CC)) > 4500.0f) continue;
            const Mf r = f32(a.ptr(0xA8), 0x44) + f32(b.ptr(0xA8), 0x44);
            const Mf dx = f32(a, 0x1C8) - f32(b, 0x1C8), dz = f32(a, 0x1D0) - f32(b, 0x1D0);
            if (!(r * r > dx * dx + dz * dz)) continue;
            if (collide_test(contact, a, b)) collide_resolve(contact, blend.v);
        }
    }
    // Moving the shapes in a loop of their own lets every pair above see the same positions,
    // whatever the list order.
    for (int32_t i = 0; i < n; ++i) {
        const Obj s = list.ptr(8 * i);
        const Mf px = f32(s, 0x18), py = f32(s, 0x1C), pz = f32(s, 0x20);
        put(s, 0x1C8, f32(s, 0x1C8) + px);
        put(s, 0x1CC, f32(s, 0x1CC) + py);
        put(s, 0x1D0, f32(s, 0x1D0) + pz);
        const int32_t m = point_count(s);
        // Runs to m inclusive because one more point entry follows the counted ones and has to
        // move along.
        for (int32_t k = 0; k <= m; ++k) {
            put(s, 0xB8 + 8 * k, f32(s, 0xB8 + 8 * k) + pz);
            put(s, 0xBC + 8 * k, f32(s, 0xBC + 8 * k) + px);
        }
        collide_finish(s);
    }
}

void collision_impulse(Obj c) {
    const Obj S = c.at(0xC0);
    // 1, 2.
    const Mf h = f32(c, 0x304) * f32(c, 0x98);
    const Mf r = (1.0f / h) * 1.1f * f32(c, 0xAF0);
    Mf p[3], j[3];
    for (int i = 0; i < 3; ++i) {
        p[i] = f32(S, 0x18 + 4 * i) * 2.1f;
        j[i] = f32(S, 0x30 + 4 * i) * r;
    }
    // 3. Road-aligned car hits keep only the push across the road.
    if (c.i32(0x30) == 1 && S.u8(0x00) && S.i32(0x04) <= 3) {
        const Mf dx = f32(c, 0x97C), dz = f32(c, 0x978);
        const Mf dp = (p[0] * dx + p[1] * 0.0f) + p[2] * dz;
        const Mf dj = (j[0] * dx + j[1] * 0.0f) + j[2] * dz;
        // Push and impulse lose their part along the direction only when the push points forward
        // along it. With direction (x 0, z 1), a push of (3, 0, 4) becomes (3, 0, 0), while (3, 0,
        // -4) stays whole.
        if (dp > 0.0f) {
            p[0] = p[0] - dx * dp;
            p[2] = p[2] - dz * dp;
            j[0] = j[0] - dx * dj;
            j[2] = j[2] - dz * dj;
        }
    }
    // 4.
    Mf old[3], now[3];
    for (int i = 0; i < 3; ++i) {
        old[i] = f32(c, 0xAAC + 4 * i);
        now[i] = old[i] + j[i];
        put(c, 0xAAC + 4 * i, now[i]);
        put(c, 0xA94 + 4 * i, f32(c, 0xA94 + 4 * i) + p[i]);
        put(c, 0x4CC + 4 * i, f32(c, 0x4CC + 4 * i) + p[i]);
    }
    // 5.
    for (int i = 0; i < 3; ++i)
        put(c, 0xAD0 + 4 * i, f32(c, 0xAD0 + 4 * i) + (((f32(c, 0xA54 + 4 * i) * j[1] + f32(c, 0xA44 + 4 * i) * j[0]) +
                                                          f32(c, 0xA64 + 4 * i) * j[2]) +
                                                         f32(c, 0xA74 + 4 * i)));
    // 6.
    put(c, 0xE10, (now[0] - old[0]) * h);
    put(c, 0xE14, (now[1] - old[1]) * h);
    put(c, 0xE18, h * (now[2] - old[2]));
}

}  // namespace vl::sim
