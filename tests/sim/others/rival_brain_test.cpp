#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sim/car/car_sound.h"
#include "sim/frame/seq_parts.h"
#include "sim/others/driving_field.h"
#include "sim/others/rival_brain.h"
#include "sim/others/rival_config.h"

using namespace vl::sim;

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr float kRate = 60.0f;

float g_curvature = 1.0f;
float curvature(void*, Obj, float, float) { return g_curvature; }

// A rival brain with its car, the player car, one course area (speed profile, optional lanes and sections)
// and the environment around them; the cars' fields are set directly.
struct Bench {
    std::vector<uint8_t> brain_b = std::vector<uint8_t>(kRivalBrainBytes, 0);
    std::vector<uint8_t> setup_b = std::vector<uint8_t>(kRivalSetupBytes, 0);
    std::vector<uint8_t> car_b = std::vector<uint8_t>(2376, 0), player_b = std::vector<uint8_t>(3624, 0);
    std::vector<uint8_t> area_b = std::vector<uint8_t>(0x110, 0), profile_b = std::vector<uint8_t>(64, 0);
    std::vector<uint8_t> lanes_b = std::vector<uint8_t>(32, 0), sections_b = std::vector<uint8_t>(12, 0);
    std::vector<uint8_t> traffic_b;
    std::vector<float> weave = std::vector<float>(1024);
    float dt = kDt, rate = kRate;
    Env e;
    RivalEnv env;
    Obj brain{brain_b.data()}, setup{setup_b.data()}, car{car_b.data()}, player{player_b.data()}, area{area_b.data()};

    explicit Bench(int32_t pattern = 0, float level = 0.5f) {
        for (int i = 0; i < 1024; ++i) weave[i] = std::sin(static_cast<float>(i) * 0.0123f) * 0.9f;
        e.course_curvature = curvature;
        e.user = &e;
        e.frame_step = &dt;
        e.frame_rate = &rate;
        env.env = &e;
        env.player = player;
        env.rival_car[0] = car;
        env.weave = weave.data();
        setup.set_i32(0x48C, pattern);
        setup.set_f32(0x490, 500000.0f);
        setup.set_i32(0x494, 0);
        setup.set_f32(0x498, 2000000.0f);
        setup.set_f32(0x478, level);
        setup.set_f32(0x47C, 0.8f);
        setup.set_f32(0x480, 0.6f);
        setup.set_u8(0x488, 1);
        setup.set_f32(0x484, 0.5f);
        setup.set_f32(0x4A4, 3000000.0f);
        rival_brain_init(brain, setup.at(8));
        // Speed profile: two rows, columns +0x08..+0x1C.
        for (int r = 0; r < 2; ++r) {
            const Obj row(profile_b.data() + 32 * r);
            row.set_f32(0, r ? 100000.0f : 0.0f);
            for (int k = 0; k < 6; ++k) row.set_f32(0x08 + 4 * k, 20000.0f + 1000.0f * static_cast<float>(k));
        }
        area.set_ptr(0xD0, Obj(profile_b.data()));
        area.set_i32(0xD8, 2);
        car.set_ptr(0x728, area);
        car.set_f32(0x718, 0.0f);
        car.set_f32(0x30, 1.0f);
        car.set_f32(0x940, 1.0f);
        car.set_f32(0x8C8, -30000.0f);
        car.set_f32(0x908, 1.0f);
        car.set_f32(0x774, -5000.0f);
        car.set_f32(0x778, 5000.0f);
        place(50000.0f, 500.0f, 0.0f);
        drive(0.0f, 0.0f, 500.0f);
    }
    // Rival distance, per-frame advance and lateral.
    void place(float distance, float advance, float lateral) {
        car.set_f32(0x768, distance);
        car.set_f32(0x79C, distance - advance);
        car.set_f32(0x764, lateral);
    }
    // Player distance (relative to the rival), lateral and per-frame advance.
    void drive(float relative, float lateral, float advance) {
        const float d = car.f32(0x768) + relative;
        player.set_f32(0x958, d);
        player.set_f32(0x98C, d - advance);
        player.set_f32(0x954, lateral);
        player.set_f32(0x988, lateral);
    }
    void lanes(float l0, float l1, float l2, float l3) {
        const Obj row(lanes_b.data());
        row.set_f32(0x10, l0);
        row.set_f32(0x14, l1);
        row.set_f32(0x18, l2);
        row.set_f32(0x1C, l3);
        area.set_ptr(0xE0, row);
        area.set_i32(0xE8, 1);
    }
    void flagged_section(float start, float end) {
        const Obj row(sections_b.data());
        row.set_f32(0, start);
        row.set_f32(4, end);
        row.set_u8(8, 1);
        area.set_ptr(0x100, row);
        area.set_i32(0x108, 1);
    }
    // One active traffic car in slot 0, level with the rival at a lateral.
    void traffic_car(float lateral) {
        traffic_b.assign(0x4F90, 0);
        const Obj t(traffic_b.data());
        t.set_f32(0x4F8, car.f32(0x768) + 200.0f);
        t.set_f32(0x634, -30000.0f);
        t.set_f32(0x4F4, lateral);
        t.set_u8(0x4F80, 1);
        env.traffic = t;
    }
    bool think() { return rival_think(brain, car, env); }
    int32_t state() const { return brain.i32(0); }
    uint8_t hold() const { return brain.u8(0x84); }
    float target() const { return brain.f32(0x88); }
    float steer() const { return brain.f32(0x8C); }
    // The profile speed with the brain's weights (level 0.5: 0.25 each for the last two columns, 0.5 for the first).
    static float profile() { return ((0.25f * 24000.0f + 0.25f * 25000.0f) + 0.5f * 20000.0f); }
};

TEST(RivalBrain, InitFromThePattern) {
    struct Case {
        int32_t pattern, state;
        uint8_t hold;
        float pace_lo, gap_hi;
    };
    const Case cases[] = {{0, 4, 0, 0.8f, 1.15f}, {1, 1, 1, 0.8f, 1.15f}, {2, 3, 0, 0.3f, 1.5f}, {3, 2, 0, 0.8f, 1.15f},
                          {7, 4, 0, 0.8f, 1.15f}};
    for (const Case& c : cases) {
        Bench b(c.pattern, 0.25f);
        EXPECT_EQ(b.state(), c.state) << c.pattern;
        EXPECT_EQ(b.hold(), c.hold) << c.pattern;
        EXPECT_EQ(b.brain.f32(0x48), c.pace_lo) << c.pattern;
        EXPECT_EQ(b.brain.f32(0x54), c.gap_hi) << c.pattern;
        EXPECT_EQ(b.brain.f32(0x30), 0.125f);
        EXPECT_EQ(b.brain.f32(0x34), 0.125f);
        EXPECT_EQ(b.brain.f32(0x44), 0.75f);
        EXPECT_EQ(b.brain.f32(0x58), 1.0f);
        EXPECT_EQ(b.brain.u8(0x60), 1);
        EXPECT_EQ(b.brain.f32(0x64), 2.5f);
        EXPECT_EQ(b.brain.f32(0x7C), 3000000.0f);
        EXPECT_EQ(b.brain.f32(0x0C), 500000.0f);
    }
}

TEST(RivalBrain, StateMachine) {
    struct Case {
        const char* what;
        int32_t from, failure;
        float failure_at, player, rival, lateral, curvature;
        int32_t to;
        uint8_t hold, side;
    };
    const Case cases[] = {
        {"ambush waits for the player", 1, 0, 0, 499000, 600000, 0, 1, 1, 1, 0},
        {"ambush: the player passed", 1, 0, 0, 500001, 600000, 0, 1, 4, 0, 0},
        {"chase: far ahead of the player races at once", 3, 0, 0, 100000, 128001, 0, 1, 4, 0, 0},
        {"chase: still behind", 3, 0, 0, 100000, 128000, 0, 1, 3, 0, 0},
        {"wait never leaves", 2, 1, 0, 9e6f, 9e6f, 0, 1, 2, 0, 0},
        {"racing without a failure never arms", 4, 0, 0, 2.9e6f, 2.9e6f, 0, 1, 4, 0, 0},
        {"racing arms near the failure", 4, 2, 2e6f, 750001, 700000, 0, 1, 5, 0, 0},
        {"far past the goal: out", 4, 0, 0, 100, 3500001, 0, 1, 10, 1, 0},
        {"armed, dropout on the left", 5, 1, 2e6f, 0, 1750001, -10, 1, 6, 0, 1},
        {"armed, blow on the right", 5, 2, 2e6f, 0, 1750001, 10, 1, 7, 0, 0},
        {"armed, spin into a left bend", 5, 3, 2e6f, 0, 1750001, 10, -1, 8, 0, 1},
        {"armed, half spin into a right bend", 5, 4, 2e6f, 0, 1750001, -10, 1, 9, 0, 0},
        {"armed, not yet", 5, 4, 2e6f, 0, 1750000, -10, 1, 5, 0, 0},
        {"armed without a type stays", 5, 0, 2e6f, 0, 1.9e6f, -10, 1, 5, 0, 0},
        {"blow ends out", 7, 2, 2e6f, 0, 2000001, 0, 1, 10, 1, 0},
        {"spin ends out", 8, 3, 2e6f, 0, 2000001, 0, 1, 10, 1, 0},
        {"dropout ends out slowly", 6, 1, 2e6f, 0, 2000001, 0, 1, 11, 1, 0},
        {"half spin ends out slowly", 9, 4, 2e6f, 0, 2000001, 0, 1, 11, 1, 0},
        {"half spin goes on", 9, 4, 2e6f, 0, 2000000, 0, 1, 9, 0, 0},
    };
    for (const Case& c : cases) {
        Bench b;
        b.brain.set_i32(0, c.from);
        b.brain.set_u8(0x84, c.from == 1 ? 1 : 0);
        b.brain.set_i32(0x10, c.failure);
        b.brain.set_f32(0x14, c.failure_at);
        b.brain.set_ptr(0xA0, b.car);
        b.place(c.rival, 0.0f, c.lateral);
        b.player.set_f32(0x958, c.player);
        g_curvature = c.curvature;
        rival_update_state(b.brain, b.env);
        EXPECT_EQ(b.brain.i32(4), c.from) << c.what;
        EXPECT_EQ(b.state(), c.to) << c.what;
        EXPECT_EQ(b.hold(), c.hold) << c.what;
        EXPECT_EQ(b.brain.u8(0x76), c.side) << c.what;
    }
    g_curvature = 1.0f;
    // Arming resets wide band limits to the narrow ones.
    Bench b(2);
    b.brain.set_i32(0, 4);
    b.brain.set_i32(0x10, 1);
    b.brain.set_ptr(0xA0, b.car);
    b.player.set_f32(0x958, 1e6f);
    rival_update_state(b.brain, b.env);
    EXPECT_EQ(b.state(), 5);
    EXPECT_EQ(b.brain.f32(0x48), 0.8f);
    EXPECT_EQ(b.brain.f32(0x4C), 1.2f);
    EXPECT_EQ(b.brain.f32(0x50), 0.85f);
    EXPECT_EQ(b.brain.f32(0x54), 1.15f);
}

TEST(RivalBrain, RubberBand) {
    Bench b;
    const Obj band = b.brain.at(0x48);
    const float g = kDt * 0.08f;
    // At rest it stays at rest.
    rival_rubber_band_reset(band, b.env);
    EXPECT_EQ(band.f32(0x10), 1.0f);
    EXPECT_EQ(band.f32(0x14), 1.0f);
    EXPECT_EQ(band.u8(0x18), 1);
    // The pace relaxes first, then the gap.
    band.set_f32(0x10, 1.05f);
    band.set_f32(0x14, 0.9f);
    rival_rubber_band_reset(band, b.env);
    EXPECT_EQ(band.f32(0x10), 1.05f - g);
    EXPECT_EQ(band.f32(0x14), 0.9f);
    EXPECT_EQ(band.u8(0x18), 0);
    band.set_f32(0x10, 1.0f + g * 0.5f);
    rival_rubber_band_reset(band, b.env);
    EXPECT_EQ(band.f32(0x10), 1.0f);
    EXPECT_EQ(band.f32(0x14), 0.9f + g);
    // Update: a rival gaining more than 277.8 per second on its band slows its pace; the gap band follows the
    // distance to the target point, within its limits.
    band.set_f32(0x10, 1.0f);
    band.set_f32(0x14, 1.0f);
    rival_rubber_band(band, b.env, 100000.0f, 600.0f, 120000.0f, 500.0f);
    EXPECT_EQ(band.f32(0x10), 1.0f + kDt * -0.08f);
    EXPECT_EQ(band.f32(0x14), -20000.0f * -2.5e-6f + 1.0f);
    EXPECT_EQ(band.u8(0x18), 0);
    rival_rubber_band(band, b.env, 100000.0f, 400.0f, 300000.0f, 500.0f);
    EXPECT_EQ(band.f32(0x10), (1.0f + kDt * -0.08f) + kDt * 0.08f);
    EXPECT_EQ(band.f32(0x14), 1.15f);  // clamped to the gap high limit
    rival_rubber_band(band, b.env, 100000.0f, 500.0f * 1.15f, 300000.0f, 500.0f);
    EXPECT_EQ(band.f32(0x10), (1.0f + kDt * -0.08f) + kDt * 0.08f);  // within the dead band
}

TEST(RivalBrain, EaseInOut) {
    EXPECT_EQ(ease_in_out(1.5f), 1.0f);
    EXPECT_EQ(ease_in_out(0.0f), 0.0f);
    EXPECT_NEAR(ease_in_out(0.5f), 0.5f, 1e-4f);
    EXPECT_NEAR(ease_in_out(0.25f), (1.0f - std::cos(0.25f * 3.14159265f)) * 0.5f, 1e-4f);
}

TEST(RivalBrain, OpenRoadRacing) {
    // No lanes, nothing around, the player far behind: the profile speed, the weave as the only steering.
    Bench b;
    b.drive(-30000.0f, 0.0f, 500.0f);
    EXPECT_FALSE(b.think());
    EXPECT_EQ(b.brain.i32(0x80), 1);
    EXPECT_EQ(b.brain.ptr(0xA0), b.car);
    EXPECT_EQ(b.brain.ptr(0x98), b.player.at(0x788));
    EXPECT_EQ(b.target(), Bench::profile());
    EXPECT_EQ(b.steer(), b.weave[1] * 0.5f * 1.0f);  // frame 1: (1 / 12) x dt x 1024 -> index 1
    EXPECT_EQ(b.brain.f32(0x90), 1.0f);
    EXPECT_EQ(b.hold(), 0);
    EXPECT_EQ(b.brain.u8(0x97), 0);
    // In a flagged section there is no weave; the own edges alone keep the field flat in the middle.
    Bench f;
    f.drive(-30000.0f, 0.0f, 500.0f);
    f.flagged_section(40000.0f, 60000.0f);
    f.think();
    EXPECT_EQ(f.steer(), 0.0f);
}

TEST(RivalBrain, LanesSteerTowardsTheNearestLine) {
    Bench b;
    b.lanes(-5250.0f, -1750.0f, 1750.0f, 5250.0f);
    b.place(50000.0f, 500.0f, 1000.0f);
    b.drive(30000.0f, 0.0f, 500.0f);  // player far ahead: no weave, no relation
    b.think();
    EXPECT_GT(b.steer(), 0.0f);
    EXPECT_EQ(b.target(), Bench::profile());  // low cost at the car: no slow-down
}

TEST(RivalBrain, ACarAtTheRivalsPlaceSlowsItDown) {
    Bench b;
    b.drive(30000.0f, 0.0f, 500.0f);
    b.traffic_car(0.0f);
    b.think();
    // Beside it the field at the car is 2100: the slow-down is clamped to 13888.889.
    EXPECT_EQ(b.target(), Bench::profile() - 13888.889f);
    // A second rival behind and slower counts as an obstacle; a faster one does not.
    std::vector<uint8_t> other_b(2376, 0);
    const Obj other(other_b.data());
    other.set_f32(0x768, 49900.0f);
    other.set_f32(0x764, 0.0f);
    for (float advance : {400.0f, 600.0f}) {
        Bench c;
        c.drive(30000.0f, 0.0f, 500.0f);
        other.set_f32(0x79C, 49900.0f - advance);
        c.env.rival_car[1] = other;
        c.think();
        if (advance < 500.0f) EXPECT_LT(c.target(), Bench::profile()) << advance;
        else EXPECT_EQ(c.target(), Bench::profile()) << advance;
    }
}

TEST(RivalBrain, BlocksAPlayerClosingFromBehind) {
    Bench b;
    b.place(50000.0f, 500.0f, 1000.0f);
    b.drive(-5000.0f, -2000.0f, 700.0f);  // behind and faster: relation 1
    b.think();
    EXPECT_LT(b.steer(), 0.0f);  // towards the player's line
    // With the player directly behind (same sample) it blocks as well.
    Bench c;
    c.place(50000.0f, 500.0f, 3000.0f);
    c.drive(-5000.0f, 3000.0f, 700.0f);
    c.think();
    EXPECT_EQ(c.steer(), c.weave[1] * 0.5f);  // in the well's centre only the weave steers
}

TEST(RivalBrain, FailuresScaleSpeedAndReportTheBlow) {
    struct Case {
        int32_t state;
        bool blow;
    };
    for (const Case& c : {Case{6, false}, Case{7, true}, Case{8, false}, Case{9, false}}) {
        Bench b;
        b.brain.set_i32(0, c.state);
        b.brain.set_i32(0x10, c.state - 5);
        b.brain.set_f32(0x14, 225000.0f);
        b.place(50000.0f, 500.0f, 0.0f);
        b.drive(30000.0f, 0.0f, 500.0f);
        EXPECT_EQ(b.think(), c.blow) << c.state;
        EXPECT_EQ(b.brain.u8(0x97), c.blow ? 1 : 0) << c.state;
        const float f = (225000.0f - 50000.0f) * -4e-6f + 1.0f;  // 0.3
        EXPECT_EQ(b.brain.f32(0x78), f) << c.state;
        float k;
        if (c.state == 6 || c.state == 7) {
            const float v = 1.0f - f * std::sqrt(f);
            k = (1.0f - std::cos(v * 3.1415927f)) * 0.5f;
            EXPECT_NEAR(b.target(), (k + 0.01f) * Bench::profile(), 3.0f) << c.state;
        } else {
            k = ease_out(1.0f - f);
            EXPECT_EQ(b.target(), (k + 0.01f) * Bench::profile()) << c.state;
            EXPECT_NE(b.brain.i16(0x94), 0) << c.state;
            EXPECT_EQ(b.brain.i16(0x94), b.brain.i16(0x74)) << c.state;
        }
    }
    // A spin's yaw turns the other way on the other side.
    Bench l, r;
    for (Bench* b : {&l, &r}) {
        b->brain.set_i32(0, 8);
        b->brain.set_i32(0x10, 3);
        b->brain.set_f32(0x14, 225000.0f);
        b->drive(30000.0f, 0.0f, 500.0f);
    }
    l.brain.set_u8(0x76, 1);
    l.think();
    r.think();
    EXPECT_EQ(l.brain.i16(0x74), static_cast<int16_t>(-r.brain.i16(0x74)));
}

TEST(RivalBrain, AmbushAndChaseHold) {
    Bench a(1);
    a.drive(-20000.0f, 0.0f, 500.0f);
    a.think();
    EXPECT_EQ(a.state(), 1);
    EXPECT_EQ(a.hold(), 1);
    // A chasing rival far before its pattern point waits while the player is less than 300 m ahead.
    Bench c(2);
    c.setup.set_f32(0x490, 3000000.0f);
    rival_brain_init(c.brain, c.setup.at(8));
    c.drive(100000.0f, 0.0f, 500.0f);
    c.think();
    EXPECT_EQ(c.state(), 3);
    EXPECT_EQ(c.hold(), 1);
    c.drive(400000.0f, 0.0f, 500.0f);
    c.think();
    EXPECT_EQ(c.hold(), 0);
    EXPECT_EQ(native_seq_parts().rival_think, &rival_think);
}

}  // namespace
