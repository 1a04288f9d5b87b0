#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "rules_harness.h"
#include "sim/course/junction.h"
#include "sim/frame/numerics.h"
#include "sim/frame/seq_missing.h"
#include "sim/rules/input_latch.h"

using namespace vl::sim;
using namespace rules_test;

namespace {

// A CGameInput: accelerator, brake, steering, held button, one-step press, gear selection.
struct In {
    alignas(8) uint8_t b[24] = {};
    In(float accel, float brake, float steer, int32_t gear, uint8_t held = 0, uint8_t press = 0) {
        const Obj o = obj();
        o.set_f32(0, accel);
        o.set_f32(4, brake);
        o.set_f32(8, steer);
        o.set_u8(12, held);
        o.set_u8(13, press);
        o.set_i32(20, gear);
    }
    Obj obj() { return Obj(static_cast<void*>(b)); }
};

// The latched (effective) gear of each frame for a sequence of selections.
std::vector<int> latch_gears(Obj X, const std::vector<int>& selections) {
    std::vector<int> out;
    for (int s : selections) {
        In in(0.0f, 0.0f, 0.0f, s);
        latch_input(X, in.obj());
        out.push_back(X.i32(0xC));
    }
    return out;
}

std::vector<int> repeat(int value, int n) { return std::vector<int>(n, value); }
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Heading stub: records the look-ahead and answers a fixed road heading.
struct HeadingCall {
    float a = 0.0f, g = 0.0f;
    int calls = 0;
    int16_t answer = 0;
};
HeadingCall g_heading;
int32_t stub_heading(void*, Obj, int16_t* out, float a, float g) {
    g_heading.a = a;
    g_heading.g = g;
    ++g_heading.calls;
    *out = g_heading.answer;
    return g_heading.answer;
}

// The player on a straight road, heading along it (the car's heading is the road's plus half a turn), with
// a five-gear table and the automatic-drive record.
struct Drive : Bench {
    Obj A, gears;
    explicit Drive(int mode = 5) : Bench(mode) {
        g_heading = HeadingCall{};
        w.world.rules.heading = stub_heading;
        A = alloc(36);
        img.set_ptr(0x29B4D8, A);
        gears = alloc(64);
        gears.set_i32(0x1C, 5);
        player.set_ptr(0x390, gears);
        const float up[5] = {-277777760.0f, 8000.0f, 16000.0f, 24000.0f, 277777760.0f};
        for (int i = 0; i < 5; ++i) player.set_f32(0x3AC + 4 * (i + 1), up[i]);
        player.set_f32(0x304, 1.0f);
        player.set_f32(0x964, -6000.0f);
        player.set_f32(0x968, 6000.0f);
        g_heading.answer = 0x1234;
        player.set_u16(0xA8C, static_cast<uint16_t>(0x1234 + 0x8000));
    }
};

TEST(InputLatch, GearSelectionIsHeldThirtyFramesThenFalls) {
    Bench b(5);
    // Gear 2 selected once, then no selection: 30 frames keep it, the 31st latches 0.
    const auto g = latch_gears(b.input, repeat(1, 1) + repeat(-1, 31));
    EXPECT_EQ(g, repeat(2, 31) + repeat(0, 1));
    EXPECT_EQ(b.input.i32(0x38), 0);
    EXPECT_EQ(b.input.i32(0x14), 31);
}

TEST(InputLatch, BurstOfGearChangesLocksUntilTheFiftyFirstFrame) {
    Bench b(5);
    const Obj X = b.input;
    // Four short runs (the starting run of 0 frames and three of 10), then a change: 30 <= 59 locks.
    const auto g = latch_gears(X, repeat(1, 10) + repeat(2, 10) + repeat(1, 10) + repeat(2, 10) + repeat(1, 51));
    EXPECT_EQ(std::vector<int>(g.begin(), g.begin() + 40), repeat(2, 10) + repeat(3, 10) + repeat(2, 10) + repeat(3, 10));
    // Locked from the change: 50 frames at 0, the 51st latches the gear and refills the history.
    EXPECT_EQ(std::vector<int>(g.begin() + 40, g.end()), repeat(0, 50) + repeat(2, 1));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(X.i32(0x18 + 4 * i), 10000);
    EXPECT_EQ(X.i32(0x14), 30);
    EXPECT_EQ(X.i32(0x30), 0);
    EXPECT_EQ(X.i32(0x34), 0);
    // The no-selection counter at 30 means the next frame without a selection already falls to 0.
    EXPECT_EQ(latch_gears(X, {-1}), std::vector<int>{0});

    // The sum test's bound: runs of 59 frames in all lock, 60 do not.
    struct Case {
        int last_run;
        int gear;
        int lock;
    };
    for (const Case c : {Case{9, 0, 1}, Case{10, 4, 0}}) {
        Bench t(5);
        const Obj Y = t.input;
        const int runs[5] = {7, 20, 20, 10, c.last_run};  // the oldest drops out at the change
        for (int i = 0; i < 5; ++i) Y.set_i32(0x18 + 4 * i, runs[i]);
        Y.set_i32(0x3C, 2);
        Y.set_i32(0x2C, 5);
        EXPECT_EQ(latch_gears(Y, {3}), std::vector<int>{c.gear}) << c.last_run;
        EXPECT_EQ(Y.i32(0x30), c.lock);
        EXPECT_EQ(Y.i32(0x34), c.lock);
        EXPECT_EQ(Y.i32(0x28), 5);  // the run just ended
    }
}

TEST(InputLatch, PedalsAndSteeringLatch) {
    struct Case {
        float accel, brake, want_accel, want_brake;
    };
    const Case cases[] = {
        {0.2f, 0.26f, 0.0f, 0.0f},   // at the dead zone: 0
        {0.1f, 0.0f, 0.0f, 0.0f},    // inside it
        {1.0f, 1.0f, 1.0f, 1.0f},    // full travel latches exactly 1
        {0.52f, 0.63f, 0.4f, 0.5f},  // linear between
    };
    for (const Case& c : cases) {
        Bench b(5);
        In in(c.accel, c.brake, 0.25f, -1);
        latch_input(b.input, in.obj());
        EXPECT_EQ(b.input.f32(0), -0.25f);
        pedal_deadzone(b.input);
        EXPECT_FLOAT_EQ(b.input.f32(4), c.want_accel) << c.accel;
        EXPECT_FLOAT_EQ(b.input.f32(8), c.want_brake) << c.brake;
        EXPECT_FALSE(std::signbit(b.input.f32(4)));
    }
    // Steering flips only the sign (a NaN keeps its payload); a NaN pedal passes the dead zone.
    Bench b(5);
    In in(bits_f(0x7FC01234u), 0.0f, bits_f(0x7FC00042u), -1);
    latch_input(b.input, in.obj());
    EXPECT_EQ(f_bits(b.input.f32(0)), 0xFFC00042u);
    pedal_deadzone(b.input);
    EXPECT_EQ(f_bits(b.input.f32(4)), 0x7FC01234u);
    EXPECT_THROW(latch_input(Obj(), in.obj()), SeqMissing);
}

TEST(InputLatch, PostLatchButtonsToggleAndGearCopy) {
    struct Case {
        int mode, state;
        uint8_t held, press;
        uint8_t want_held;
        int want_toggle;
    };
    const Case cases[] = {
        {4, 2, 1, 1, 1, 1},   // battle: the held button passes; the press flips the toggle
        {40, 2, 1, 0, 1, 0},  // mode compared by its low five bits (40 -> 8)
        {5, 2, 1, 0, 0, 0},   // time attack: no held button
        {5, 1, 0, 1, 0, 0},   // the countdown ignores the press
        {5, 33, 0, 1, 0, 0},  // ... by the state's low five bits
        {5, 8, 0, 1, 0, 1},
    };
    for (const Case& c : cases) {
        Bench b(c.mode);
        b.state(c.state);
        b.input.set_i32(0xC, 4);
        In in(0.0f, 0.0f, 0.0f, -1, c.held, c.press);
        exec_post_latch(b.env(), in.obj());
        EXPECT_EQ(b.input.u8(0x11), c.want_held) << c.mode << " " << c.state;
        EXPECT_EQ(b.img.i32(0x29ADB4), c.want_toggle) << c.mode << " " << c.state;
        EXPECT_EQ(b.img.i32(0x29AEEC), 4);
    }
    // The press flips back.
    Bench b(5);
    b.state(2);
    b.img.set_i32(0x29ADB4, 1);
    In press(0.0f, 0.0f, 0.0f, -1, 0, 1);
    exec_post_latch(b.env(), press.obj());
    EXPECT_EQ(b.img.i32(0x29ADB4), 0);
}

TEST(InputLatch, IdleStartForcesTheRivalsPaceAfterTenSeconds) {
    struct Case {
        int frame;
        float accel;
        uint8_t want_flag, want_forced;
    };
    const Case cases[] = {
        {590, 0.0f, 1, 0},  // 9.8 s
        {610, 0.0f, 1, 1},  // 10.2 s
        {610, 0.3f, 1, 1},  // 0.3 is not above 0.3
        {610, 0.31f, 0, 0}, // moving off clears the idle start for good
    };
    for (const Case& c : cases) {
        Bench b(3);
        b.img.set_u8(0x29B14D, 1);
        b.img.set_i32(0x29B3B0, c.frame);
        const Obj r1 = b.alloc(0x950), r3 = b.alloc(0x950);
        b.img.set_ptr(0x29B438, r1);
        b.img.set_ptr(0x29B448, r3);
        b.input.set_f32(4, c.accel);
        In in(0.0f, 0.0f, 0.0f, -1);
        exec_post_latch(b.env(), in.obj());
        EXPECT_EQ(b.img.u8(0x29B14D), c.want_flag) << c.frame << " " << c.accel;
        EXPECT_EQ(r1.u8(0x944), c.want_forced);
        EXPECT_EQ(r3.u8(0x944), c.want_forced);
    }
}

// Junctions run from the post-latch step: the fixed route's update and the branch-route choice.
TEST(InputLatch, PostLatchRunsTheJunctionSteps) {
    Bench b(5, [](ModuleKit&, CourseKit& c) { course_test::add_graph(c); });
    const Obj J = b.w.list_proc(CourseKit::kFixedTable, {9, 1, 2, 3, 4});
    b.img.set_ptr(jct_rva::kFixedProc, J);
    b.img.set_ptr(0x29ADA0, b.alloc(652));
    b.img.set_i32(jct_rva::kState, 0);
    const Obj P = b.player;
    P.set_ptr(0x910, J);
    P.set_ptr(0x918, b.w.area(4));
    P.set_i32(0x920, 4);
    P.set_f32(0x958, 1000.0f);
    P.set_f32(0x964, -5000.0f);
    P.set_f32(0x968, 5000.0f);
    In in(0.0f, 0.0f, 0.0f, -1);
    exec_post_latch(b.env(), in.obj());
    EXPECT_EQ(b.img.i32(jct_rva::kState), 1);  // the junction update ran from its idle state
    EXPECT_EQ(b.img.ptr(0x29ADA0).i32(0x60), 1);

    // Branch route: near the end of the area, on the left of the road, the cursor is told successor 1.
    Bench c(5, [](ModuleKit&, CourseKit& k) { course_test::add_graph(k); });
    c.img.set_ptr(jct_rva::kBranchProc, c.w.branch_proc());
    c.player.set_ptr(0x918, c.w.area(4));
    c.player.set_f32(0x908, 0.0f);
    c.player.set_f32(0x958, course_test::graph_length(4) - 1000.0f);
    c.player.set_f32(0x950, -10.0f);
    c.player.set_i32(0x920, 0);
    exec_post_latch(c.env(), in.obj());
    EXPECT_EQ(c.player.i32(0x920), 1);
}

TEST(InputLatch, PreRulesClutchAtTheStart) {
    struct Case {
        int state;
        float start_speed;
        int clutch, gear, want;
    };
    const Case cases[] = {
        {1, 0.0f, 4, 1, 0},       // standing start: held free
        {1, 33333.332f, 0, 2, 2}, // rolling start: engaged into the gear
        {2, 0.0f, 0, 0, 1},       // racing, neutral
        {2, 0.0f, 0, -1, 1},      // reverse
        {2, 0.0f, 4, 3, 4},       // already engaged
    };
    for (const Case& c : cases) {
        Drive d;
        d.state(c.state, c.state);
        d.img.set_f32(0x29CE50, c.start_speed);
        d.player.set_i32(0x3A4, c.clutch);
        d.player.set_i32(0x3A8, c.gear);
        exec_pre_rules(d.env());
        EXPECT_EQ(d.player.i32(0x3A4), c.want) << c.state << " " << c.clutch;
    }
}

TEST(InputLatch, AutomaticDriveHoldsThePlayerInTheCountdownAndAtTheGoal) {
    // States 1, 8 and 9 drive; the others leave the latched input alone.
    for (int s = 0; s <= 10; ++s) {
        Drive d;
        d.state(s, s);
        d.img.set_f32(0x29CE50, 25000.0f);  // a rolling start keeps the clutch engaged
        d.player.set_i32(0x3A4, 4);
        d.input.set_f32(0, 0.75f);
        d.input.set_f32(4, 0.5f);
        exec_pre_rules(d.env());
        const bool drives = s == 1 || s == 8 || s == 9;
        EXPECT_EQ(g_heading.calls, drives ? 1 : 0) << s;
        if (drives) {
            EXPECT_EQ(d.input.u32(0), d.A.u32(0x14));
            EXPECT_EQ(d.input.u32(8), d.A.u32(0x1C));
            EXPECT_EQ(d.input.i32(0xC), d.A.i32(0x20));
            EXPECT_EQ(d.input.u32(4), d.A.u32(0x18));
        } else {
            EXPECT_EQ(d.input.f32(0), 0.75f);
        }
        // The throttle cut: states 3 to 6.
        const bool cut = s >= 3 && s <= 6;
        EXPECT_EQ(d.input.u8(0x10), cut ? 1 : 0) << s;
        if (cut) {
            EXPECT_EQ(d.input.f32(4), 0.0f);
        } else if (!drives) {
            EXPECT_EQ(d.input.f32(4), 0.5f);
        }
    }
    // Entering a driving state resets the record but keeps the last lateral sample; the target is the start's.
    Drive d;
    d.state(1, 0);
    d.img.set_f32(0x29CE4C, 1500.0f);
    d.img.set_f32(0x29CE50, 0.0f);
    d.player.set_f32(0x954, 700.0f);
    d.A.set_f32(0x08, 123.0f);
    d.A.set_f32(0x14, 0.9f);
    d.input.set_f32(4, 0.8f);
    exec_pre_rules(d.env());
    EXPECT_EQ(d.A.f32(0x00), 1500.0f);
    EXPECT_EQ(d.A.f32(0x04), 0.0f);     // the start speed in state 1
    EXPECT_EQ(d.A.f32(0x0C), 123.0f);   // the sample kept from the last run, shifted
    EXPECT_EQ(d.A.f32(0x10), 700.0f);   // the reset's value, shifted
    EXPECT_EQ(d.A.f32(0x08), 700.0f);
    EXPECT_EQ(d.player.i32(0x3A4), 0);  // standing start: clutch free...
    EXPECT_EQ(d.input.f32(4), 0.8f);    // ...and the player's accelerator passes unchanged
    EXPECT_EQ(d.input.i32(0xC), 2);     // the gear still comes from the drive
    // At the goal the target speed is 122 km/h.
    Drive g;
    g.state(8, 7);
    g.player.set_i32(0x3A4, 4);
    exec_pre_rules(g.env());
    EXPECT_EQ(g.A.f32(0x04), 33888.887f);
}

TEST(InputLatch, AutomaticDriveGearPedalsAndLookAhead) {
    struct Case {
        float velocity, speed;
        int gear;
        float accel, brake, look;
    };
    // Target speed 20000: pedals ramp over 600 below it and 1000 above it.
    const Case cases[] = {
        {0.0f, 0.0f, 2, 1.0f, 0.0f, 10000.0f},  // gear 1 never: its upshift speed is the lowest float
        {12000.0f, 19400.0f, 3, 1.0f, 0.0f, 10000.0f},
        {20000.0f, 20000.0f, 4, 0.4f, 0.0f, 10000.0f},
        {30000.0f, 20500.0f, 5, 0.0f, 0.5f, 10000.0f},
        {30000.0f, 25000.0f, 5, 0.0f, 1.0f, 10666.667f},  // 90 km/h looks 10.67 m ahead
        {0.0f, 100000.0f, 2, 0.0f, 1.0f, 58666.668f},
        {0.0f, 1.0e6f, 2, 0.0f, 1.0f, 150000.0f},
    };
    for (const Case& c : cases) {
        Drive d;
        d.A.set_f32(0x04, 20000.0f);
        d.player.set_f32(0xAE4, c.velocity);
        d.player.set_f32(0xAE8, c.speed);
        auto_drive(d.env());
        EXPECT_EQ(d.A.i32(0x20), c.gear) << c.velocity;
        EXPECT_FLOAT_EQ(d.A.f32(0x18), c.accel) << c.speed;
        EXPECT_FLOAT_EQ(d.A.f32(0x1C), c.brake) << c.speed;
        EXPECT_FLOAT_EQ(g_heading.a, c.look) << c.speed;
        EXPECT_EQ(g_heading.g, 5000.0f);
    }
    // No gear of the table faster than the car: the count (the fifth speed lies beyond it).
    Drive d;
    d.gears.set_i32(0x1C, 4);
    d.player.set_f32(0xAE4, 30000.0f);
    auto_drive(d.env());
    EXPECT_EQ(d.A.i32(0x20), 4);
    d.gears.set_i32(0x1C, -2);
    auto_drive(d.env());
    EXPECT_EQ(d.A.i32(0x20), -2);
    // A gear count the car object cannot hold stops the native race.
    d.gears.set_i32(0x1C, 2000);
    EXPECT_THROW(auto_drive(d.env()), SeqMissing);
}

TEST(InputLatch, AutomaticDriveSteersTowardTheTargetAndAwayFromTheEdges) {
    // deg12(1) = 2184 units: 12 degrees, times 0.05 gives the full steering of about 0.6.
    const float full = static_cast<float>(2184) * 0.005493164f * 0.05f;
    struct Case {
        float target, lateral, want;
    };
    const Case cases[] = {
        {300.0f, 0.0f, 0.0f},      // an error of 300 gives no angle
        {-300.0f, 0.0f, 0.0f},
        {4000.0f, 0.0f, -full},    // 4000 and beyond: the full 12 degrees
        {9000.0f, 0.0f, -full},
        {-4000.0f, 0.0f, full},
        {-6000.0f, -6000.0f, -full},  // on an edge: pushed off it as hard as by a full error
        {6000.0f, 6000.0f, full},
        {0.0f, -6000.0f, -1.0f},      // both terms: limited to 1
    };
    for (const Case& c : cases) {
        Drive d;
        d.A.set_f32(0x00, c.target);
        d.player.set_f32(0x954, c.lateral);
        for (int k : {0x08, 0x0C}) d.A.set_f32(k, c.lateral);  // settled: no predicted drift
        auto_drive(d.env());
        EXPECT_FLOAT_EQ(d.A.f32(0x14), c.want) << c.target << " " << c.lateral;
        EXPECT_EQ(d.A.f32(0x08), c.lateral);
    }
    // Half way through the ramp: the module's sine of 45 degrees.
    Drive d;
    d.A.set_f32(0x00, 300.0f + 1850.0f);
    auto_drive(d.env());
    EXPECT_FLOAT_EQ(d.A.f32(0x14), -(1544.0f * 0.005493164f * 0.05f));  // deg12(0.70710677) = 1544
    // The prediction uses the lateral history: moving right fast looks ahead of the target.
    Drive m;
    m.A.set_f32(0x00, 1000.0f);
    m.player.set_f32(0x954, 1000.0f);
    m.A.set_f32(0x08, 900.0f);
    m.A.set_f32(0x0C, 800.0f);
    auto_drive(m.env());
    EXPECT_GT(m.A.f32(0x14), 0.0f);  // steers back left
    EXPECT_EQ(m.A.f32(0x0C), 900.0f);
    EXPECT_EQ(m.A.f32(0x10), 800.0f);
}

TEST(InputLatch, StartLinesForRivalsAndGhosts) {
    // Mode 3 with 1.0 s of countdown left: rivals 1 (0.4) and 2 (0.8) are still held, rival 3 (1.2) is free.
    Drive d(3);
    d.state(1, 1);
    d.img.set_f32(0x29B540, 1.0f);
    const float lateral[3] = {-400.0f, 1600.0f, 0.0f};
    Obj brain[3], car[3];
    for (int k = 0; k < 3; ++k) {
        brain[k] = d.alloc(0x100);
        car[k] = d.alloc(0x950);
        d.img.set_ptr(0x29B300 + 8 * k, brain[k]);
        d.img.set_ptr(0x29B438 + 8 * k, car[k]);
        d.img.set_f32(0x29CE58 + 12 * k, 0.0f);
        d.img.set_f32(0x29CE5C + 12 * k, 30000.0f + 1000.0f * static_cast<float>(k));
        car[k].set_f32(0x764, lateral[k]);
        brain[k].set_f32(0x88, -1.0f);
        brain[k].set_f32(0x8C, -7.0f);
    }
    exec_pre_rules(d.env());
    EXPECT_EQ(brain[0].f32(0x88), 30000.0f);
    EXPECT_EQ(brain[0].f32(0x8C), 0.25f);   // 400 left: w = 0.5, pulled right by w squared
    EXPECT_EQ(brain[1].f32(0x88), 31000.0f);
    EXPECT_EQ(brain[1].f32(0x8C), -1.0f);   // beyond 800: 2w - 1 = 3, limited
    EXPECT_EQ(brain[2].f32(0x88), -1.0f);   // left alone
    EXPECT_EQ(brain[2].f32(0x8C), -7.0f);
    // Outside mode 3 every rival is held for the whole countdown; 800 off gives exactly -1.
    Drive e(6);
    e.state(1, 1);
    e.img.set_f32(0x29B540, 0.1f);
    const Obj b1 = e.alloc(0x100), c1 = e.alloc(0x950);
    e.img.set_ptr(0x29B300, b1);
    e.img.set_ptr(0x29B438, c1);
    c1.set_f32(0x764, 800.0f);
    exec_pre_rules(e.env());
    EXPECT_EQ(b1.f32(0x8C), -1.0f);

    // Ghost drivers: the start record of their slot, pulled by the tracker's left edge offset (+0x95C).
    Drive g(7);
    g.state(1, 1);
    const Obj drv = g.alloc(0x200), gc = g.alloc(0xF00);
    g.img.set_ptr(0x29B398 + 8, drv);
    g.img.set_ptr(0x29B420 + 8, gc);
    g.img.set_f32(0x29CE58 + 12, 500.0f);
    g.img.set_f32(0x29CE5C + 12, 25000.0f);
    drv.set_f32(0x144, 42.0f);
    gc.set_f32(0x954, 9999.0f);
    gc.set_f32(0x95C, 100.0f);
    exec_pre_rules(g.env());
    EXPECT_EQ(drv.f32(0x14C), 42.0f);
    EXPECT_EQ(drv.u8(0x151), 1);
    EXPECT_EQ(drv.f32(0x148), 500.0f);
    EXPECT_EQ(drv.f32(0x15C), 500.0f);
    EXPECT_EQ(drv.f32(0x158), 25000.0f);
    EXPECT_EQ(drv.f32(0x154), 0.25f);  // u = -400: w = 0.5, squared, negated twice
    // Beyond 0.7 the pull is limited.
    gc.set_f32(0x95C, 5000.0f);
    exec_pre_rules(g.env());
    EXPECT_EQ(drv.f32(0x154), -0.7f);
}

TEST(InputLatch, RampAndSmoothSign) {
    EXPECT_EQ(ramp_sin(-0.25f), 0.0f);
    EXPECT_EQ(ramp_sin(1.5f), 1.0f);
    EXPECT_EQ(ramp_sin(0.0f), 0.0f);
    EXPECT_EQ(ramp_sin(0.5f), fp::sinf_(8192.0f * fp::kUnitsToRad));  // a quarter of a half turn
    EXPECT_EQ(ramp_sin(bits_f(0x7FC00000u)), 0.0f);  // a NaN angle quantises to 0
    EXPECT_EQ(smooth_sign_ramp(2150.0f, 4000.0f, 300.0f), ramp_sin(0.5f));
    EXPECT_EQ(smooth_sign_ramp(-2150.0f, 4000.0f, 300.0f), -ramp_sin(0.5f));
    EXPECT_EQ(smooth_sign_ramp(5000.0f, 4000.0f, 300.0f), 1.0f);
    // Inside the dead band the result is zero, negative exactly for a negative input.
    EXPECT_TRUE(std::signbit(smooth_sign_ramp(-100.0f, 4000.0f, 300.0f)));
    EXPECT_FALSE(std::signbit(smooth_sign_ramp(100.0f, 4000.0f, 300.0f)));
    EXPECT_FALSE(std::signbit(smooth_sign_ramp(0.0f, 4000.0f, 300.0f)));
}

TEST(InputLatch, MissingStateStopsTheNativeRace) {
    Drive d;
    d.img.set_ptr(0x29B3B8, Obj());
    In in(0.0f, 0.0f, 0.0f, -1);
    EXPECT_THROW(exec_post_latch(d.env(), in.obj()), SeqMissing);
    EXPECT_THROW(exec_pre_rules(d.env()), SeqMissing);
    Drive e;
    e.player.set_ptr(0x390, Obj());
    EXPECT_THROW(auto_drive(e.env()), SeqMissing);
    // A rival brain without its car during the start lines.
    Drive f(3);
    f.state(1, 1);
    f.img.set_f32(0x29B540, 3.0f);
    f.img.set_ptr(0x29B300, f.alloc(0x100));
    EXPECT_THROW(exec_pre_rules(f.env()), SeqMissing);
}

}  // namespace
