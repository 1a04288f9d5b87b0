// Car shapes against obstacle polygons and walls, the player car's wall response, and car-to-car collisions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "car_harness.h"
#include "sim/car/car_collide.h"
#include "sim/car/car_shapes.h"
#include "sim/frame/numerics.h"

namespace vl::test::car {
namespace {

// A square outline of side 1000 mm (forward, side pairs), with a bounding radius and two softness values.
struct Outline {
    alignas(8) uint8_t bytes[80] = {};
    explicit Outline(float soft0 = 0.75f, float soft1 = 0.3125f, float half = 500.0f) {
        const Obj o = obj();
        const float p[8] = {-half, -half, half, -half, half, half, -half, half};
        for (int i = 0; i < 8; ++i) o.set_f32(4 * i, p[i]);
        o.set_i32(0x40, 4);
        o.set_f32(0x44, half * 1.5f);
        o.set_f32(0x48, soft0);
        o.set_f32(0x4C, soft1);
    }
    Obj obj() { return Obj(static_cast<void*>(bytes)); }
};

// A shape placed with the identity pose at (x, y, z) with a frame velocity (vx, vz).
struct Shape {
    alignas(8) uint8_t bytes[0x1E0] = {};
    alignas(8) float pose[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    alignas(8) float pos[3] = {};
    alignas(8) float vel[3] = {};
    Shape(Outline& o, int32_t slot, float x, float y, float z, float vx = 0.0f, float vz = 0.0f) {
        const Obj S = obj();
        sim::shape_construct(S);
        S.set_ptr(0xA8, o.obj());
        S.set_i32(0xB0, slot);
        S.set_i32(0xB4, 100 + slot);
        move(x, y, z);
        sim::shape_init(S, Obj(pose), Obj(pos));
        vel[0] = vx;
        vel[2] = vz;
        sim::shape_update(S, Obj(pose), Obj(pos), Obj(vel));
    }
    void move(float x, float y, float z) { pos[0] = x, pos[1] = y, pos[2] = z; }
    void update() { sim::shape_update(obj(), Obj(pose), Obj(pos), Obj(vel)); }
    Obj obj() { return Obj(static_cast<void*>(bytes)); }
};

// A course area with obstacle polygons (points (z, x), count at +0x40) applying from `from` to `to`.
struct Obstacles {
    alignas(8) uint8_t area[0x200] = {};
    alignas(8) uint8_t list[24 * 4] = {};
    alignas(8) uint8_t polys[3][0x48] = {};
    alignas(8) uint8_t tracker[0x200] = {};
    int n = 0;
    Obstacles() {
        Obj(area).set_ptr(0x150, Obj(list));
        Obj(tracker).set_ptr(0x190, Obj(area));
        Obj(tracker).set_f32(0x180, 1000.0f);
        Obj(tracker).set_f32(0x1D0, 6000.0f);  // 5000 into the area
    }
    void add(std::initializer_list<float> zx, float from = 0.0f, float to = 10000.0f) {
        const Obj p(polys[n]);
        int i = 0;
        for (float v : zx) p.set_f32(4 * i++, v);
        p.set_i32(0x40, i / 2);
        const Obj e(list + 24 * n);
        e.set_ptr(0, p);
        e.set_f32(8, from);
        e.set_f32(12, to);
        ++n;
    }
    Obj track() { return Obj(static_cast<void*>(tracker)); }
};

// The wall query of a test: a hit for every point beyond x = wall_x, pushing it back.
float g_wall_x = 1e9f;
bool wall_at(void*, Obj, float* push, float* normal, const float* p) {
    if (!(p[1] > g_wall_x)) return false;
    push[0] = 0.0f;
    push[1] = g_wall_x - p[1];
    normal[0] = 0.0f;
    normal[1] = -1.0f;
    return true;
}

TEST(Shapes, PlacementPointsAndEdges) {
    Outline o;
    Shape s(o, 0, 100.0f, 5.0f, 2000.0f);
    const Obj S = s.obj();
    // Points (z, x), closed; unit edges.
    EXPECT_EQ(S.f32(0xB8), 1500.0f);
    EXPECT_EQ(S.f32(0xBC), -400.0f);
    EXPECT_EQ(S.f32(0xB8 + 8 * 4), S.f32(0xB8));
    EXPECT_EQ(S.f32(0x148), 1.0f);
    EXPECT_EQ(S.f32(0x14C), 0.0f);
    EXPECT_EQ(S.f32(0x188), 0.0f);  // back to point 3
    EXPECT_EQ(S.f32(0x18C), 1.0f);
    EXPECT_EQ(S.f32(0x1C8), 100.0f);
    EXPECT_EQ(S.i32(0x04), 32767);
    EXPECT_EQ(S.i32(0x58), 32767);
    // A second placement keeps the first as the previous points.
    s.move(100.0f, 5.0f, 2300.0f);
    s.update();
    EXPECT_EQ(S.f32(0x100), 1500.0f);
    EXPECT_EQ(S.f32(0xB8), 1800.0f);
    float a[2] = {0, 0}, b[2] = {10, 10}, c[2] = {0, 10}, d[2] = {10, 0}, e[2] = {20, 20};
    EXPECT_TRUE(sim::segments_cross(a, b, c, d));
    EXPECT_FALSE(sim::segments_cross(a, c, d, b));
    EXPECT_FALSE(sim::segments_cross(a, b, b, e));  // touching is no crossing
}

TEST(Shapes, ObstaclePushKeepsTenMillimetres) {
    Bench b;
    Outline o;
    // The shape drives 200 mm forwards into an obstacle whose near edge lies at z = 600.
    Shape s(o, 0, 0.0f, 0.0f, 0.0f);
    const float prev[3] = {0.0f, 0.0f, 0.0f};
    s.move(0.0f, 0.0f, 200.0f);
    s.update();
    Obstacles ob;
    ob.add({600, 1000, 600, -1000, 2600, -1000, 2600, 1000});
    ob.add({600, 1000, 600, -1000, 2600, -1000, 2600, 1000}, 5000.0f, 9000.0f);  // not at this distance
    sim::shape_collide(s.obj(), prev, ob.track(), b.world->exec);
    const Obj S = s.obj();
    EXPECT_EQ(S.u8(0x54), 1);
    EXPECT_EQ(S.i32(0x58), 1);
    EXPECT_FLOAT_EQ(S.f32(0x74), -110.0f);  // total push z
    EXPECT_EQ(S.f32(0x6C), 0.0f);
    EXPECT_FLOAT_EQ(S.f32(0xB8 + 8 * 2), 590.0f);  // the front now 10 mm before the obstacle
    EXPECT_FLOAT_EQ(S.f32(0x1D0), 90.0f);
    EXPECT_EQ(S.f32(0x80), -1.0f);  // unit push direction
    // An obstacle corner inside the shape is pushed out through the nearest shape edge, even standing still.
    Shape t(o, 0, 0.0f, 0.0f, 0.0f);
    Obstacles corner;
    corner.add({450, 0, 1450, 100, 1450, -100});
    sim::shape_collide(t.obj(), prev, corner.track(), b.world->exec);
    EXPECT_EQ(t.obj().u8(0x54), 1);
    EXPECT_FLOAT_EQ(t.obj().f32(0x74), -60.0f);
    EXPECT_FLOAT_EQ(t.obj().f32(0xB8 + 8 * 2), 440.0f);
    // No obstacle, no wall: nothing but the cleared record.
    Shape u(o, 0, 0.0f, 0.0f, 0.0f);
    Obstacles none;
    sim::shape_collide(u.obj(), prev, none.track(), b.world->exec);
    EXPECT_EQ(u.obj().u8(0x54), 0);
    EXPECT_EQ(u.obj().f32(0x90), 0.0f);
    EXPECT_EQ(u.obj().f32(0x74), 0.0f);
}

TEST(Shapes, MovingShapeMeetsAnObstacleTipWithAnExtraPushInsideItsSpeedWindow) {
    Bench b;
    Outline o;
    // A spike whose tip (z 0, x tip) points at the shape's right side (x 500); the shape moves w mm to the right.
    struct Case {
        float tip, w, push;
    };
    const Case cases[] = {
        // Within (dt x 555.55554, dt x 27777.777): the 10 mm push grows by (w / 2 + 150) / |push| of itself.
        {560.0f, 100.0f, -50.0f + -50.0f * ((100.0f * 0.5f + 150.0f) / 50.0f)},
        {560.0f, 500.0f, -450.0f},  // faster: no extra push
        {505.0f, 8.0f, -13.0f},     // slower: none either
    };
    for (const Case& t : cases) {
        Shape s(o, 0, 0.0f, 0.0f, 0.0f);
        const float prev[3] = {0.0f, 0.0f, 0.0f};
        s.move(t.w, 0.0f, 0.0f);
        s.update();
        Obstacles spike;
        spike.add({0, t.tip, 100, 800, -100, 800});
        sim::shape_collide(s.obj(), prev, spike.track(), b.world->exec);
        const Obj S = s.obj();
        EXPECT_EQ(S.u8(0x54), 1) << t.w;
        EXPECT_FLOAT_EQ(S.f32(0x6C), t.push) << t.w;
        EXPECT_EQ(S.f32(0x74), 0.0f);
    }
}

TEST(Shapes, WallHitGivesContactNormalAndImpactSpeed) {
    Bench b;
    b.world->exec.shape_wall = wall_at;
    g_wall_x = 450.0f;
    Outline o;
    Shape s(o, 0, 0.0f, 75.0f, 0.0f, 8000.0f, 20000.0f);  // moving towards the wall at 8000 mm/s
    const float prev[3] = {0.0f, 75.0f, 0.0f};
    Obstacles none;
    sim::shape_collide(s.obj(), prev, none.track(), b.world->exec);
    const Obj S = s.obj();
    EXPECT_EQ(S.u8(0x54), 1);
    EXPECT_EQ(S.i32(0x58), 0);
    EXPECT_FLOAT_EQ(S.f32(0x6C), -50.0f);
    EXPECT_EQ(S.f32(0x64), 75.0f);  // contact at the shape's height
    EXPECT_EQ(S.f32(0x78), -1.0f);
    EXPECT_EQ(S.f32(0x90), 8000.0f);  // impact speed: the velocity into the wall
    EXPECT_EQ(S.f32(0x84), -8000.0f);
    EXPECT_FLOAT_EQ(S.f32(0xBC + 8 * 3), 450.0f);
    g_wall_x = 1e9f;
}

TEST(Shapes, PlayerWallResponseCapsSpeedAndSetsTheCrashFlag) {
    // Without a hit nothing but the shape record changes.
    {
        Bench b;
        const Obj c = b.car(b.params());
        std::vector<uint8_t> before = bytes_of(c, sim::kCarBytes);
        sim::update_0c0(c, b.world->exec);
        std::vector<uint8_t> after = bytes_of(c, sim::kCarBytes);
        std::memset(before.data() + 0xC0, 0, 0x1DC);
        std::memset(after.data() + 0xC0, 0, 0x1DC);
        EXPECT_EQ(before, after);
    }
    // Wall hits while driving at 30000 mm/s on an area whose wall speed U is 24722.222 (U' = 20000): the speed
    // cap C by impact speed (edge push m = 2000): the higher of s and U' below m + 400, easing down to U' until
    // m + 6200, then toward 1388.8889; above 27777.777 mm/s the velocity is scaled by C / s.
    const float s = 30000.0f, U = 24722.222f, Up = U - 4722.222f;
    struct Case {
        float impact, C;
        int32_t crash;
    };
    const Case cases[] = {
        {2000.0f, s, 0},
        {5000.0f, sim::fp::clamp(s + (Up - s) / 5800.0f * (5000.0f - 400.0f), Up, s), 1},
        {10000.0f, Up + (1388.8889f - Up) / 49355.555f * (10000.0f - 6200.0f), 0},
    };
    for (const Case& t : cases) {
        Bench b;
        const Obj c = b.car(b.params(), 50000.0f, 0.0f, s);
        alignas(8) uint8_t area[0x200] = {}, table[64] = {};
        const Obj A(area), T(table);
        for (int r = 0; r < 2; ++r) {
            T.set_f32(32 * r, 100000.0f * r);
            for (int i = 0; i < 6; ++i) T.set_f32(32 * r + 8 + 4 * i, U);
        }
        A.set_ptr(0xD0, T);
        A.set_i32(0xD8, 2);
        c.set_ptr(0x918, A);
        c.clear(0xDE0, 0x30);
        c.set_f32(0xDE0, 1.0f);
        c.set_f32(0xDF8, 1.0f);
        c.set_f32(0xAE8, s);
        c.set_f32(0xAAC, -t.impact);
        c.set_f32(0xAB0, 0.0f);
        c.set_f32(0xAB4, s);
        const Obj S = c.at(0xC0);
        S.set_f32(0x1D8, -t.impact);
        S.set_f32(0x1D4, s);
        b.world->exec.shape_wall = [](void*, Obj, float* push, float* normal, const float* p) {
            if (!(p[1] < -800.0f)) return false;
            push[0] = 0.0f;
            push[1] = 5.0f;
            normal[0] = 0.0f;
            normal[1] = 1.0f;
            return true;
        };
        const float x0 = c.f32(0xA94);
        sim::update_0c0(c, b.world->exec);
        SCOPED_TRACE(t.impact);
        ASSERT_EQ(S.u8(0x54), 1);
        EXPECT_EQ(S.f32(0x90), t.impact);
        EXPECT_EQ(c.f32(0xA94), x0 + S.f32(0x6C));
        const float G = sim::fp::clamp01(t.C / s);
        const Obj o = c.ptr(0x58);
        const float a = t.impact * (1.0f / (o.f32(4) * o.f32(0)));
        // Yb = 1 (the car is well above the area's wall speed), r = j = 0 below 200 km/h of impact.
        EXPECT_FLOAT_EQ(c.f32(0xAAC), G * (-t.impact + a));
        EXPECT_FLOAT_EQ(c.f32(0xAB4), s * G);
        // Crash flag: s above E (= U here), s - C above 2222.2222 and an impact below 6388.8887.
        EXPECT_EQ(c.i32(0xC54), t.crash);
        EXPECT_FLOAT_EQ(c.f32(0xC58), sim::fp::clamp01(((s - t.C) - 6666.6665f) / -4444.4443f));
        EXPECT_FLOAT_EQ(c.f32(0xE1C), (o.f32(4) * o.f32(0)) * (c.f32(0xAAC) - -t.impact));
    }
}

// A collision set of capacity n over the given shapes, in order.
struct Set {
    alignas(8) uint8_t head[24] = {};
    alignas(8) uint8_t slots[8 * 16] = {};
    Set(int32_t capacity, float blend) {
        Obj(head).set_ptr(0, Obj(slots));
        Obj(head).set_i32(8, capacity);
        Obj(head).set_f32(0x10, blend);
    }
    void add(Obj s) {
        const Obj h(head);
        Obj(slots).set_ptr(8 * h.i32(0xC), s);
        h.set_i32(0xC, h.i32(0xC) + 1);
    }
    Obj obj() { return Obj(static_cast<void*>(head)); }
};

TEST(Collide, OverlappingShapesArePushedApartAndExchangeImpulses) {
    Outline o;
    Shape a(o, 0, 0.0f, 0.0f, 0.0f, 0.0f, 20000.0f);
    Shape b(o, 2, 100.0f, 0.0f, 800.0f, 0.0f, 10000.0f);  // ahead and slower: closing
    Set set(16, 0.6f);
    set.add(a.obj());
    set.add(b.obj());
    const float az = a.obj().f32(0x1D0), bz = b.obj().f32(0x1D0);
    sim::collide_pairs(set.obj());
    const Obj A = a.obj(), B = b.obj();
    EXPECT_EQ(A.u8(0), 1);
    EXPECT_EQ(B.u8(0), 1);
    EXPECT_EQ(A.i32(4), 2);
    EXPECT_EQ(A.i32(8), 102);
    EXPECT_EQ(B.i32(4), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(A.f32(0x18 + 4 * i), -B.f32(0x18 + 4 * i)) << i;
    EXPECT_NE(A.f32(0x18) * A.f32(0x18) + A.f32(0x20) * A.f32(0x20), 0.0f);
    EXPECT_EQ(A.f32(0x1D0), az + A.f32(0x20));
    EXPECT_EQ(B.f32(0x1D0), bz + B.f32(0x20));
    EXPECT_GE(A.f32(0x3C), 0.0f);
    // Impulses are opposite along the separation and slow the closing pair.
    EXPECT_NE(A.f32(0x38), 0.0f);
    EXPECT_LT(A.f32(0x38) * B.f32(0x38), 0.0f);
    EXPECT_EQ(A.f32(0x50), 0.0f);

    // The same pair moving apart is pushed but gets no impulse.
    Shape c(o, 0, 0.0f, 0.0f, 0.0f, 0.0f, 10000.0f);
    Shape d(o, 2, 100.0f, 0.0f, 800.0f, 0.0f, 20000.0f);
    Set apart(16, 0.6f);
    apart.add(c.obj());
    apart.add(d.obj());
    sim::collide_pairs(apart.obj());
    EXPECT_EQ(c.obj().u8(0), 1);
    EXPECT_NE(c.obj().f32(0x18) * c.obj().f32(0x18) + c.obj().f32(0x20) * c.obj().f32(0x20), 0.0f);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c.obj().f32(0x30 + 4 * i), 0.0f) << i;
    EXPECT_EQ(c.obj().f32(0x3C), 0.0f);

    // More than 4500 mm apart in height: no test at all, whatever the overlap in the plane.
    Shape e(o, 0, 0.0f, 0.0f, 0.0f, 0.0f, 20000.0f);
    Shape f(o, 2, 100.0f, 4500.5f, 800.0f, 0.0f, 10000.0f);
    Set high(16, 0.6f);
    high.add(e.obj());
    high.add(f.obj());
    sim::collide_pairs(high.obj());
    EXPECT_EQ(e.obj().u8(0), 0);
    EXPECT_EQ(f.obj().u8(0), 0);
    EXPECT_EQ(e.obj().f32(0x1D0), 0.0f);
}

TEST(Collide, SoftnessBlendOnlyAmongThePlayerAndTheFirstThreeSlots) {
    Outline soft(0.75f, 0.3125f), hard(0.5f, 0.25f);
    const auto impulse = [&](int32_t slot, float blend) {
        Shape a(soft, 0, 0.0f, 0.0f, 0.0f, 0.0f, 20000.0f);
        Shape b(hard, slot, 100.0f, 0.0f, 800.0f, 0.0f, 10000.0f);
        Set set(16, blend);
        set.add(a.obj());
        set.add(b.obj());
        sim::collide_pairs(set.obj());
        return a.obj().f32(0x38);
    };
    const float none = impulse(2, 0.0f);
    EXPECT_NE(impulse(2, 0.6f), none);
    EXPECT_EQ(impulse(5, 0.6f), none);  // a slot above 3 was hit: the first softness only
    EXPECT_EQ(impulse(5, 0.0f), none);
}

// Outlines whose blended softness values add up to 0 (a file that carries none) are still pushed apart, but
// share no impulse: 1 / 0 would put NaN into both cars' speeds.
TEST(Collide, PairWithoutSoftnessIsPushedApartWithFiniteImpulses) {
    struct Case {
        float a0, a1, b0, b1, blend;
        bool impulse;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false},
        {0.0f, 0.0f, 0.0f, 0.0f, 0.6f, false},
        {0.5f, -0.5f, 0.0f, 0.0f, 0.5f, false},  // the blend takes the sum to 0
        {0.5f, -0.5f, 0.0f, 0.0f, 0.0f, true},
        {0.75f, 0.3125f, 0.0f, 0.0f, 0.6f, true},  // one soft outline is enough
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a0 << " " << c.a1 << " / " << c.b0 << " " << c.b1 << ", blend " << c.blend);
        Outline oa(c.a0, c.a1), ob(c.b0, c.b1);
        Shape a(oa, 0, 0.0f, 0.0f, 0.0f, 0.0f, 20000.0f);
        Shape b(ob, 2, 100.0f, 0.0f, 800.0f, 0.0f, 10000.0f);
        Set set(16, c.blend);
        set.add(a.obj());
        set.add(b.obj());
        sim::collide_pairs(set.obj());
        for (const Obj s : {a.obj(), b.obj()}) {
            EXPECT_EQ(s.u8(0), 1);
            EXPECT_NE(s.f32(0x20), 0.0f) << "pushed apart";
            for (int off = 0x18; off <= 0x4C; off += 4) EXPECT_TRUE(std::isfinite(s.f32(off))) << std::hex << off;
        }
        EXPECT_EQ(a.obj().f32(0x38) != 0.0f || b.obj().f32(0x38) != 0.0f, c.impulse);
    }
}

TEST(Collide, ListTakesParticipantsInOrderUpToTheCapacity) {
    Bench b;
    const Obj player = b.car(b.params());
    alignas(8) uint8_t link[3][0x300] = {}, traffic[0x4F90] = {}, brain[3][8] = {}, rival[3][0x300] = {};
    sim::CollideSources src;
    src.player = player;
    for (int k = 0; k < 3; ++k) src.link_car[k] = Obj(link[k]);
    src.traffic = Obj(traffic);
    for (int k : {0, 5, 11}) src.traffic.set_u8(20352 + k, 1);
    // Rivals count only in the racing states (not 0, 1, 2, 10, 11), never without a brain.
    const uint32_t states[3] = {3, 10, 2};
    for (int k = 0; k < 3; ++k) {
        Obj(brain[k]).set_u32(0, states[k]);
        src.rival_car[k] = Obj(rival[k]);
        src.rival_brain[k] = Obj(brain[k]);
    }
    Set set(16, 0.6f);
    sim::collide_list(set.obj(), src);
    const Obj list = set.obj().ptr(0);
    ASSERT_EQ(set.obj().i32(0xC), 8);
    EXPECT_EQ(list.ptr(0), player.at(0xC0));
    EXPECT_EQ(list.ptr(8), Obj(rival[0]).at(0x58));
    EXPECT_EQ(list.ptr(16), Obj(link[0]).at(0x28));
    EXPECT_EQ(list.ptr(40), src.traffic.at(0x118));
    EXPECT_EQ(list.ptr(48), src.traffic.at(1664 * 5 + 0x118));
    EXPECT_EQ(list.ptr(56), src.traffic.at(1664 * 11 + 0x118));
    Set small(4, 0.6f);
    small.obj().set_i32(0xC, 9);  // the count is reset first
    sim::collide_list(small.obj(), src);
    EXPECT_EQ(small.obj().i32(0xC), 4);
    EXPECT_EQ(Obj(small.slots).ptr(24), Obj(link[1]).at(0x28));
}

TEST(Collide, PlayerImpulseMovesAndTurnsTheCar) {
    for (int32_t aligned : {0, 1}) {
        Bench b;
        const Obj c = b.car(b.params(), 50000.0f, 0.0f, 20000.0f);
        c.set_i32(0x30, aligned);
        c.set_f32(0x978, 1.0f);  // road direction (x: +0x97C, z: +0x978) along +z
        c.set_f32(0x97C, 0.0f);
        const Obj S = c.at(0xC0);
        S.set_u8(0, 1);
        S.set_i32(4, 2);
        S.set_f32(0x18, 30.0f);
        S.set_f32(0x20, 40.0f);
        S.set_f32(0x30, -100.0f);
        S.set_f32(0x38, 250.0f);
        const float x = c.f32(0xA94), z = c.f32(0xA9C), vz = c.f32(0xAB4);
        sim::collision_impulse(c);
        const float h = c.f32(0x304) * c.f32(0x98);
        const float r = (1.0f / h) * 1.1f * c.f32(0xAF0);
        EXPECT_EQ(c.f32(0xA94), x + 30.0f * 2.1f) << aligned;
        if (aligned) {
            // Only the push across the road stays in mode 6.
            EXPECT_EQ(c.f32(0xA9C), z + ((40.0f * 2.1f) - 1.0f * (40.0f * 2.1f)));
            EXPECT_EQ(c.f32(0xAB4), vz + ((250.0f * r) - 1.0f * (250.0f * r)));
        } else {
            EXPECT_EQ(c.f32(0xA9C), z + 40.0f * 2.1f);
            EXPECT_EQ(c.f32(0xAB4), vz + 250.0f * r);
        }
        EXPECT_EQ(c.f32(0xE18), h * (c.f32(0xAB4) - vz));
    }
}

}  // namespace
}  // namespace vl::test::car
