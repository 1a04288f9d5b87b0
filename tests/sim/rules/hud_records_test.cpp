#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <vector>

#include "rules_harness.h"
#include "sim/course/course_areas.h"
#include "sim/frame/globals.h"
#include "sim/frame/seq_missing.h"
#include "sim/rules/hud_records.h"

using namespace vl::sim;
using namespace rules_test;

namespace {

constexpr uint32_t kToggle = 0x29ADB4, kLatchedGear = 0x29AEEC, kPrevState = 0x29B548;
constexpr uint32_t kRanks = 0x29B550, kFrozen = 0x29B508;
constexpr float kGoal = 100000.0f;

// The cars of a race with progress values: the player, rivals with brains, ghosts, link cars, a target car.
struct Race : Bench {
    Obj rival[3], brain[3], ghost[3], link[3], target;
    explicit Race(int mode) : Bench(mode) {
        for (int k = 0; k < 3; ++k) {
            rival[k] = car(0x100);
            brain[k] = alloc(0x200);
            ghost[k] = car(0x170);
            link[k] = car(0xD0);
        }
        target = car(0x5E8);
    }
    void rivals() {
        for (int k = 0; k < 3; ++k) {
            img.set_ptr(rva::kRivalCar1 + 8 * k, rival[k]);
            img.set_ptr(rva::kRivalBrain1 + 8 * k, brain[k]);
        }
    }
    void ghosts() {
        for (int k = 0; k < 3; ++k) img.set_ptr(rva::kGhostCar1 + 8 * k, ghost[k]);
    }
    void links() {
        for (int k = 0; k < 3; ++k) img.set_ptr(rva::kLinkCar1 + 8 * k, link[k]);
    }
    // Progress values (course distance beyond the start of 5000).
    void progress(float player_p, float r0, float r1, float r2) {
        player.set_f32(0x958, kStart + player_p);
        const float r[3] = {r0, r1, r2};
        for (int k = 0; k < 3; ++k) {
            rival[k].set_f32(0x768, kStart + r[k]);
            ghost[k].set_f32(0x960, kStart + r[k] + 1.0f);
        }
        target.set_f32(0x4E8, kStart + r0 + 2.0f);
    }
    void ranks(uint32_t at, const std::vector<float>& p, int32_t rank) {
        for (int k = 0; k < 4; ++k) img.set_f32(at + 4 * k, p[k]);
        img.set_i32(at + 0x20, rank);
    }
};

TEST(HudRecords, PlayStateAndPlace) {
    Race r(5);
    r.state(7);
    Payload p;
    EXPECT_TRUE(get_play_state(r.env(), p.b));
    EXPECT_EQ(p.i(0), 7);
    EXPECT_EQ(p.b[4], 1);
    EXPECT_EQ(p.b[5], 1);
    EXPECT_TRUE(p.filled(6, 8));
    // The place: area number and distance into it.
    const Obj area = r.alloc(0x140);
    area.set_i32(0, 17);
    r.player.set_ptr(0x918, area);
    r.player.set_f32(0x908, 1000.0f);
    r.player.set_f32(0x958, 1250.5f);
    Payload q;
    EXPECT_TRUE(get_info_my_car_place(r.env(), q.b));
    EXPECT_EQ(q.i(0), 17);
    EXPECT_EQ(q.f(4), 250.5f);
    EXPECT_TRUE(q.filled(8, 16));
    r.img.set_ptr(rva::kPlayerCar, Obj());
    Payload z;
    EXPECT_FALSE(get_info_my_car_place(r.env(), z.b));
    EXPECT_EQ(z.u(0), 0u);
    EXPECT_EQ(z.u(4), 0u);
    EXPECT_TRUE(z.filled(8, 16));
}

TEST(HudRecords, MeterNeedleLampsAndBlink) {
    struct Case {
        float omega;  // engine angular speed; limit 6000 rpm
        float needle;
        int32_t lamps;
        bool blinks;  // on frames whose remainder by 5 is 2 or more
    };
    const float nan = bits_f(0x7FC00000u);
    // r = omega x 9.549296 / 6000: 0.1 at 62.83, 0.5 at 314.16, 0.9 at 565.49.
    const Case cases[] = {
        {-10.0f, 0.05f * 0.96f + 0.04f, 0, false},
        {0.0f, 0.05f * 0.96f + 0.04f, 0, false},
        {31.4159f, ((0.05f * 0.05f) * 5.0f + 0.05f) * 0.96f + 0.04f, 0, false},  // r = 0.05: the low curve
        {314.159f, 0.5f * 0.96f + 0.04f, 0, false},
        {565.487f, 0.9f * 0.96f + 0.04f, 7, true},                                // (0.9 - 0.77) x 77.8 = 10.1: 7
        {900.0f, 1.0f * 0.96f + 0.04f, 7, true},
        {nan, 0.0f, INT_MIN, false},
    };
    for (const Case& c : cases) {
        for (int32_t frame : {0, 1, 2, 4, 5, 7, -3, -1}) {
            Race r(5);
            const Obj engine = r.alloc(0x100);
            engine.set_f32(0x8C, 6000.0f);
            r.player.set_ptr(0x358, engine);
            r.player.set_f32(0x364, c.omega);
            r.player.set_f32(0xAE8, 50000.0f);
            r.player.set_u32(0x400, 0xABCDEF01u);
            r.img.set_i32(kToggle, 1);
            r.img.set_i32(rva::kExecFrame, frame);
            Payload p;
            ASSERT_TRUE(get_2d_info_meter(r.env(), p.b));
            EXPECT_EQ(p.b[0], 1);
            EXPECT_TRUE(p.filled(1, 4));
            EXPECT_EQ(p.i(4), 1);
            EXPECT_FLOAT_EQ(p.f(8), 180.0f);
            if (std::isnan(c.omega)) EXPECT_TRUE(std::isnan(p.f(0xC)));
            else EXPECT_NEAR(p.f(0xC), c.needle, 2e-5f) << c.omega;
            EXPECT_EQ(p.u(0x10), 0xABCDEF01u);
            // The remainder takes the dividend's sign: negative frames never blink.
            const bool blink_frame = frame % 5 >= 2;
            EXPECT_EQ(p.b[0x18], c.blinks && blink_frame ? 1 : 0) << c.omega << " " << frame;
            EXPECT_TRUE(p.filled(0x19, 0x1C));
            EXPECT_EQ(p.i(0x1C), c.lamps) << c.omega;
        }
    }
    // The lamps step through 0..7 between r = 0.77 and 0.86; exactly in steps of 1/77.8.
    EXPECT_EQ(rev_lamps(0.77f), 0);
    EXPECT_EQ(rev_lamps(0.9f), 7);
    EXPECT_EQ(rev_lamps(0.8f), 2);
    EXPECT_EQ(rev_lamps(-1.0f), 0);
    EXPECT_EQ(rev_lamps(2.0f), 7);
    EXPECT_EQ(meter_needle(0.1f), 0.1f * 0.1f * 5.0f + 0.05f);
    EXPECT_EQ(meter_needle(0.11f), 0.11f);
    // Without a player car nothing is written.
    Race r(5);
    r.img.set_ptr(rva::kPlayerCar, Obj());
    Payload p;
    EXPECT_FALSE(get_2d_info_meter(r.env(), p.b));
    EXPECT_TRUE(p.filled(0, 32));
}

TEST(HudRecords, MeterGearSource) {
    struct Case {
        int32_t override_set, prev_state;
        uint32_t want;
    };
    // Override word 9, latched copy 4, the input record's gear 3.
    const Case cases[] = {{1, 1, 9}, {1, 2, 9}, {0, 1, 4}, {0, 2, 3}, {0, 0, 3}};
    for (const Case& c : cases) {
        Race r(5);
        const Obj engine = r.alloc(0x100);
        engine.set_f32(0x8C, 6000.0f);
        r.player.set_ptr(0x358, engine);
        r.player.set_i32(0x3A0, c.override_set);
        r.player.set_u32(0x3A8, 9);
        r.img.set_u32(kLatchedGear, 4);
        r.img.set_i32(kPrevState, c.prev_state);
        Payload p;
        ASSERT_TRUE(get_2d_info_meter(r.env(), p.b));
        EXPECT_EQ(p.u(0x14), c.want) << c.override_set << " " << c.prev_state;
    }
}

TEST(HudRecords, RaceRecordBeforeTheSplitLines) {
    Race r(3);
    r.img.set_f32(0x29B540, 2.5f);
    r.img.set_f32(0x29B4F8, 61.25f);
    Payload p;
    EXPECT_TRUE(get_2d_info_race(r.env(), p.b));
    EXPECT_EQ(p.f(0), 2.5f);
    EXPECT_EQ(p.f(4), 61.25f);
    EXPECT_TRUE(p.filled(8, 0xC));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(p.u(0xC + 4 * k), 0x7F7FFFFFu);
    EXPECT_EQ(p.f(0x1C), 4.0f);
    EXPECT_EQ(p.b[0x20], 0);
    EXPECT_TRUE(p.filled(0x21, 0x24));
    // Wall retirement counts down from 4 and stops at 0; any wall flag shows.
    struct Case {
        float timer;
        int flag;
        float left;
    };
    for (const Case& c : {Case{1.5f, 0, 2.5f}, Case{4.0f, 1, 0.0f}, Case{6.0f, 2, 0.0f}}) {
        Race w(3);
        w.img.set_u8(0x29B54C, 1);
        w.img.set_f32(0x29B588, c.timer);
        w.img.set_u8(0x29B500 + c.flag, 1);
        Payload q;
        get_2d_info_race(w.env(), q.b);
        EXPECT_EQ(q.f(0x1C), c.left) << c.timer;
        EXPECT_EQ(q.b[0x20], 1);
    }
}

TEST(HudRecords, RaceRecordTimeShown) {
    struct Case {
        int mode;
        uint8_t exact;
        int32_t gear;
        float brake, elapsed;
        float want;
    };
    const float hundredths = static_cast<float>(1234) * 0.01f + 0.0005f;  // 12.345678 shown as 12.34 (+0.0005)
    const float penalty = (static_cast<float>(1234) * 0.01f + static_cast<float>(250) * 0.001f) + 0.0005f;
    const Case cases[] = {
        {5, 0, 0, 0.0f, 12.345678f, hundredths},
        {5, 1, 0, 0.0f, 12.345678f, 12.345678f},
        {3, 0, 6, 0.95f, 12.345678f, penalty},       // story: the bonus time in top gear with the brake held
        {3, 0, 6, 0.9f, 12.345678f, hundredths},     // the brake must be above 0.9
        {3, 0, 5, 0.95f, 12.345678f, hundredths},
        {0x23, 0, 6, 0.95f, 12.345678f, penalty},     // mode 3 by its low bits
        {5, 0, 0, 0.0f, 3.0e7f, -21474836.0f + 0.0005f},  // beyond the 32-bit range
    };
    for (const Case& c : cases) {
        Race r(c.mode);
        r.cfg.set_u8(0x34, c.exact);
        r.cfg.set_i32(0x78, 250);
        r.img.set_i32(kLatchedGear, c.gear);
        r.input.set_f32(8, c.brake);
        r.splits({50000.0f, kGoal}, c.elapsed, 1);
        Payload p;
        get_2d_info_race(r.env(), p.b);
        EXPECT_EQ(p.f(8), c.want) << c.mode << " " << c.gear << " " << c.brake;
    }
}

TEST(HudRecords, RaceRecordDistancesToTheGoalByMode) {
    struct Case {
        int mode;
        bool target;
        float d[3];  // opponents' distances to the goal; FLT_MAX when not reported
    };
    // Player at 30000; rivals at 10000, 20000, 40000; ghosts one further, the target two further; link cars
    // not present (their progress is minus the start).
    const float M = FLT_MAX;
    const Case cases[] = {
        {3, false, {90000.0f, 80000.0f, 60000.0f}}, {7, false, {89999.0f, 79999.0f, 59999.0f}},
        {6, true, {89998.0f, M, M}},                {6, false, {90000.0f, M, M}},
        {4, false, {105000.0f, 105000.0f, 105000.0f}}, {8, false, {105000.0f, 105000.0f, 105000.0f}},
        {5, false, {M, M, M}},                      {0x23, false, {M, M, M}},  // compared as a whole word
    };
    for (const Case& c : cases) {
        Race r(c.mode);
        r.rivals();
        r.ghosts();
        r.links();
        if (c.target) r.img.set_ptr(rva::kTargetCar, r.target);
        r.progress(30000.0f, 10000.0f, 20000.0f, 40000.0f);
        r.splits({50000.0f, kGoal}, 1.0f, 1);
        Payload p;
        get_2d_info_race(r.env(), p.b);
        EXPECT_EQ(p.f(0xC), 70000.0f) << c.mode;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(p.f(0x10 + 4 * k), c.d[k]) << c.mode << " " << k;
    }
    // A missing opponent keeps FLT_MAX.
    Race r(3);
    r.rivals();
    r.img.set_ptr(rva::kRivalCar1 + 8, Obj());
    r.progress(30000.0f, 10000.0f, 20000.0f, 40000.0f);
    r.splits({kGoal}, 1.0f, 0);
    Payload p;
    get_2d_info_race(r.env(), p.b);
    EXPECT_EQ(p.f(0x10), 90000.0f);
    EXPECT_EQ(p.f(0x14), FLT_MAX);
    EXPECT_EQ(p.f(0x18), 60000.0f);
}

// A play result bench: frozen ranks, wall and impact statistics, a split-line table.
struct Result : Race {
    Obj W, D;
    explicit Result(int mode, int s = 3) : Race(mode) {
        state(s);
        W = alloc(8);
        img.set_ptr(0x29B418, W);
        D = alloc(28);
        D.set_f32(0x14, 5000.0f);
        img.set_ptr(0x29B4B0, D);
        W.set_f32(0, 100000.0f);
        W.set_i32(4, 10);
        ranks(kFrozen, {1000.0f, 1500.0f, 400.0f, 1000.0f}, 2);
        splits({50000.0f, kGoal}, 83.5f, 2);
        player.set_f32(0x958, 35000.0f);
        img.set_f32(0x29B01C, 5000.0f);
    }
};

TEST(HudRecords, PlayResult) {
    for (int s : {3, 6, 8}) {
        Result r(5, s);
        Payload p;
        ASSERT_TRUE(get_play_result(r.env(), p.b)) << s;
        EXPECT_EQ(p.i(0), 2);
        EXPECT_EQ(p.f(4), 83.5f);
        EXPECT_EQ(p.f(8), 0.0f);          // no sampling block
        EXPECT_EQ(p.f(0xC), -500.0f);     // the least lead: 1000 - 1500
        EXPECT_EQ(p.f(0x10), 30000.0f);   // course distance beyond the story base
        EXPECT_EQ(p.b[0x14], s == 8 ? 1 : 0);
        EXPECT_TRUE(p.filled(0x15, 0x18));
        EXPECT_EQ(p.i(0x18), 0);
        EXPECT_EQ(p.i(0x1C), 0);
        EXPECT_TRUE(p.filled(0x20, 0x28));
    }
    for (int s : {0, 1, 2, 4, 5, 7, 9, 10}) {
        Result r(5, s);
        Payload p;
        EXPECT_FALSE(get_play_result(r.env(), p.b)) << s;
        EXPECT_TRUE(p.filled(0, 32));
    }
    // A lead over everyone starts from the player's own progress; no split-line table gives 0 time.
    Result r(5);
    r.ranks(kFrozen, {300.0f, 100.0f, 200.0f, 250.0f}, 0);
    r.img.set_ptr(rva::kSplitLines, Obj());
    r.img.set_f32(0x29B01C, 40000.0f);
    Payload p;
    get_play_result(r.env(), p.b);
    EXPECT_EQ(p.f(0xC), 50.0f);
    EXPECT_EQ(p.f(4), 0.0f);
    EXPECT_EQ(p.f(0x10), 0.0f);  // behind the story base: 0
}

TEST(HudRecords, PlayResultTargetModeRoundsTheMargin) {
    struct Case {
        float p1;  // frozen progress of the target; the player's is 1000
        int32_t rank;
        float margin;
        int32_t reported;
    };
    const Case cases[] = {
        {766.0f, 0, 230.0f, 0},    // 234 to tens, toward zero
        {-234.0f, 0, 1000.0f, 0},  // the lead never exceeds the player's own progress
        {1005.0f, 0, 0.0f, 1},     // -5 rounds to 0: a draw with rank 0 is reported as rank 1
        {1005.0f, 2, 0.0f, 2},
        {1020.0f, 0, -20.0f, 0},
    };
    for (const Case& c : cases) {
        Result r(6);
        r.ranks(kFrozen, {1000.0f, c.p1, -1.0e9f, -1.0e9f}, c.rank);
        Payload p;
        get_play_result(r.env(), p.b);
        EXPECT_EQ(p.f(0xC), c.margin) << c.p1;
        EXPECT_EQ(p.i(0), c.reported) << c.p1;
    }
}

TEST(HudRecords, PlayResultSamplesAndVerdicts) {
    // Samples every 30 frames: each counts half its value, up to the first past the goal.
    Result r(5);
    const Obj B = r.alloc(0x40), samples = r.alloc(52 * 4);
    const float d[4] = {100.0f, 99999.0f, 100001.0f, 200.0f}, v[4] = {2.0f, 4.0f, 8.0f, 16.0f};
    for (int i = 0; i < 4; ++i) {
        samples.set_f32(52 * i, d[i]);
        samples.set_f32(52 * i + 0x24, v[i]);
    }
    B.set_ptr(0x10, samples);
    B.set_i32(0x18, 4);
    B.set_i32(0x1C, 4);
    B.set_i32(0x38, 30);
    r.img.set_ptr(0x29B480, B);
    Payload p;
    get_play_result(r.env(), p.b);
    EXPECT_EQ(p.f(8), 3.0f);
    // Wall verdict from the summed strength and contact frames.
    struct Wall {
        float sum;
        int32_t count, want;
    };
    for (const Wall& w : {Wall{300001.0f, 0, 1}, Wall{0.0f, 31, 1}, Wall{300000.0f, 30, 0}, Wall{19999.0f, 6, -1},
                          Wall{20000.0f, 6, 0}, Wall{19999.0f, 7, 0}}) {
        r.W.set_f32(0, w.sum);
        r.W.set_i32(4, w.count);
        Payload q;
        get_play_result(r.env(), q.b);
        EXPECT_EQ(q.i(0x18), w.want) << w.sum << " " << w.count;
    }
    // Impact verdict from the clamped impact sum.
    for (auto [sum, want] : {std::pair{3499.0f, -1}, std::pair{3500.0f, 0}, std::pair{7499.0f, 0}, std::pair{7500.0f, 1}}) {
        r.D.set_f32(0x14, sum);
        Payload q;
        get_play_result(r.env(), q.b);
        EXPECT_EQ(q.i(0x1C), want) << sum;
    }
}

TEST(HudRecords, ReactiveAndRivalResult) {
    Result r(3, 6);
    const Obj Q = r.alloc(36);
    for (int k = 0; k < 4; ++k) Q.set_f32(0x14 + 4 * k, 0.5f + static_cast<float>(k));
    Payload p;
    EXPECT_FALSE(get_reactive_param(r.env(), p.b));
    EXPECT_TRUE(p.filled(0, 16));
    r.img.set_ptr(0x29B338, Q);
    EXPECT_TRUE(get_reactive_param(r.env(), p.b));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(p.f(4 * k), 0.5f + static_cast<float>(k));
    // Rival result: frozen ranks of entries 1..3 and the player's lead over each.
    for (int k = 1; k <= 3; ++k) r.img.set_i32(kFrozen + 0x20 + 4 * k, 10 + k);
    Payload q;
    ASSERT_TRUE(get_rival_result(r.env(), q.b));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(q.i(4 * k), 11 + k);
    EXPECT_EQ(q.f(0xC), -500.0f);
    EXPECT_EQ(q.f(0x10), 600.0f);
    EXPECT_EQ(q.f(0x14), 0.0f);
    EXPECT_TRUE(q.filled(0x18, 0x20));
    r.state(2);
    Payload z;
    EXPECT_FALSE(get_rival_result(r.env(), z.b));
    EXPECT_TRUE(z.filled(0, 24));
}

// Area-call stub for the sign's branch: the processor's current area (slot 8) and next area (slot 32).
Obj g_current, g_next;
uint64_t stub_area_call(void*, Obj, int slot, Obj) { return (slot == 8 ? g_current : g_next).addr(); }

TEST(HudRecords, SignOfThePlayersPlace) {
    Race r(5);
    r.w.world.rules.area_call = stub_area_call;
    const Obj A = r.alloc(0x140), first = r.alloc(8), second = r.alloc(8);
    A.set_ptr(area_f::kSucc0, first);
    A.set_ptr(area_f::kSucc1, second);
    // {from, to, sign, branch}, ended by sign 0 (whose other words would match anything).
    const float e[] = {0.0f,   100.0f, bits_f(5), bits_f(3), 0.0f,   100.0f, bits_f(6), bits_f(0),
                       100.0f, 200.0f, bits_f(7), bits_f(2), 300.0f, 400.0f, bits_f(8), bits_f(0),
                       0.0f,   1.0e9f, bits_f(0), bits_f(0)};
    A.set_ptr(0x110, r.floats(std::vector<float>(std::begin(e), std::end(e))));
    r.player.set_ptr(0x918, A);
    r.player.set_f32(0x908, 1000.0f);
    r.img.set_i32(kToggle, 1);
    struct Case {
        float d;
        Obj next;
        int32_t sign;
    };
    const Case cases[] = {
        {50.0f, second, 5},  {50.0f, first, 6},  // the second successor ahead: branch 3
        {150.0f, first, 7},  {150.0f, second, 0},  // branch 2 is every other case
        {100.0f, Obj(), 7},  {350.0f, second, 8}, {250.0f, first, 0}, {400.0f, first, 0},
    };
    g_current = A;
    for (const Case& c : cases) {
        g_next = c.next;
        r.player.set_f32(0x958, 1000.0f + c.d);
        Payload p;
        EXPECT_TRUE(get_2d_info_sign(r.env(), p.b));
        EXPECT_EQ(p.i(0), 1);
        EXPECT_EQ(p.i(4), c.sign) << c.d;
    }
    // A next area that is both successors counts as the first.
    A.set_ptr(area_f::kSucc1, first);
    g_next = first;
    r.player.set_f32(0x958, 1050.0f);
    Payload p;
    get_2d_info_sign(r.env(), p.b);
    EXPECT_EQ(p.i(4), 6);
}

TEST(HudRecords, TimeAttackSplits) {
    struct Case {
        int next;
        std::vector<float> want;  // 9 words
    };
    // Splits at 10, 25, 45 of four sections; 60 s elapsed.
    const Case cases[] = {
        {0, {0, 0, 0, 0, 0, 0, 0, 0, 0}},       // before the first section end: nothing to run from
        {1, {0, 50, 0, 0, 0, 0, 0, 0, 0}},      // the running time since the first split
        {3, {2, 15, 20, 15, 0, 0, 0, 0, 0}},
        {4, {3, 15, 20, 25, 0, 0, 0, 0, 0}},    // all sections done: no running word
    };
    for (const Case& c : cases) {
        Race r(5);
        r.splits({10000.0f, 20000.0f, 30000.0f, kGoal}, 60.0f, c.next, {10.0f, 25.0f, 45.0f, 70.0f});
        Payload p;
        ASSERT_TRUE(get_2d_info_time_attack(r.env(), p.b));
        EXPECT_EQ(p.i(0), static_cast<int32_t>(c.want[0])) << c.next;
        for (int j = 1; j < 9; ++j) EXPECT_EQ(p.f(4 * j), c.want[j]) << c.next << " " << j;
        EXPECT_TRUE(p.filled(36, 40));
    }
    // Other modes: the record is cleared and false; mode 5 without a table: cleared and true.
    Race o(3);
    Payload p;
    EXPECT_FALSE(get_2d_info_time_attack(o.env(), p.b));
    for (int j = 0; j < 9; ++j) EXPECT_EQ(p.u(4 * j), 0u);
    Race n(5);
    Payload q;
    EXPECT_TRUE(get_2d_info_time_attack(n.env(), q.b));
    EXPECT_EQ(q.u(0), 0u);
    // An index past the record's words is none the module makes.
    n.splits({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 60.0f, 10);
    EXPECT_THROW(get_2d_info_time_attack(n.env(), q.b), SeqMissing);
}

TEST(HudRecords, StoryRecord) {
    Race r(3);
    r.rivals();
    r.progress(300000.0f, 100000.0f, 500000.0f, 490000.0f);
    const int32_t states[3] = {4, 10, 11};
    for (int k = 0; k < 3; ++k) r.brain[k].set_i32(0, states[k]);
    r.rival[1].set_u8(8, 1);  // finished, 200 km ahead: out of the story
    Payload p;
    ASSERT_TRUE(get_2d_info_story(r.env(), p.b));
    EXPECT_EQ(p.f(0), 200000.0f);
    EXPECT_EQ(p.f(4), -200000.0f);
    EXPECT_EQ(p.f(8), -190000.0f);
    EXPECT_EQ(p.b[0xC], 1);
    EXPECT_EQ(p.b[0xD], 0);
    EXPECT_EQ(p.b[0xE], 0);  // brain state 11 is not racing
    EXPECT_EQ(p.b[0xF], 0);
    EXPECT_EQ(p.b[0x10], 1);
    EXPECT_EQ(p.b[0x11], 0);
    EXPECT_TRUE(p.filled(0x12, 0x14));
    // Finished but close, or far behind but not finished, still counts.
    r.rival[1].set_f32(0x768, kStart + 470000.0f);
    r.rival[2].set_f32(0x768, kStart + 490000.0f);
    r.brain[2].set_i32(0, 7);
    get_2d_info_story(r.env(), p.b);
    EXPECT_EQ(p.b[0xD], 1);
    EXPECT_EQ(p.b[0xE], 1);
    // A rival without its brain is skipped: its words stay cleared.
    r.img.set_ptr(rva::kRivalBrain1 + 8, Obj());
    Payload q;
    get_2d_info_story(r.env(), q.b);
    EXPECT_EQ(q.f(4), 0.0f);
    EXPECT_EQ(q.b[0xD], 0);
    EXPECT_EQ(q.b[0x10], 0);
    // Other modes: false, nothing written.
    Race o(7);
    Payload z;
    EXPECT_FALSE(get_2d_info_story(o.env(), z.b));
    EXPECT_TRUE(z.filled(0, 20));
}

TEST(HudRecords, CutInRecord) {
    Race r(3);
    r.rivals();
    r.img.set_ptr(rva::kRivalCar1 + 16, Obj());
    r.player.set_u32(0x990, 0x11111111u);
    for (int k = 0; k < 2; ++k) r.rival[k].set_u32(0x7A0, 0x22222222u + static_cast<uint32_t>(k));
    r.player.set_i32(0xC4, 3);
    r.img.set_i32(kFrozen + 0x10, 2);
    r.img.set_i32(kFrozen + 0x14, 0);
    r.state(8);
    Payload p;
    ASSERT_TRUE(get_2d_info_cut_in(r.env(), p.b));
    EXPECT_TRUE(p.filled(0, 4));
    EXPECT_EQ(p.i(4), 0);
    EXPECT_EQ(p.f(8), 1000.0f);  // no handicap list
    EXPECT_EQ(p.u(0xC), 0x11111111u);
    EXPECT_EQ(p.u(0x10), 0x22222222u);
    EXPECT_EQ(p.u(0x14), 0x22222223u);
    EXPECT_TRUE(p.filled(0x18, 0x1C));  // a missing rival keeps the fill
    EXPECT_EQ(p.i(0x1C), 3);
    EXPECT_EQ(p.b[0x20], 1);
    EXPECT_TRUE(p.filled(0x21, 0x24));
    EXPECT_EQ(p.i(0x24), 2);
    EXPECT_EQ(p.i(0x28), 0);
    EXPECT_EQ(p.b[0x2C], 0);
    EXPECT_EQ(p.b[0x2D], 0);
    EXPECT_EQ(p.b[0x2E], 0);
    EXPECT_TRUE(p.filled(0x2F, 0x30));
    // With the handicap list its start and goal; a contact kind of 4 or more reports 0.
    const Obj C = r.alloc(32);
    C.set_f32(0x18, 5000.0f);
    C.set_f32(0x1C, 95000.0f);
    r.img.set_ptr(0x29B3E8, C);
    r.player.set_i32(0xC4, 4);
    r.state(3);
    get_2d_info_cut_in(r.env(), p.b);
    EXPECT_EQ(p.f(4), 5000.0f);
    EXPECT_EQ(p.f(8), 95000.0f);
    EXPECT_EQ(p.i(0x1C), 0);
    EXPECT_EQ(p.b[0x20], 0);
    Race o(5);
    Payload z;
    EXPECT_FALSE(get_2d_info_cut_in(o.env(), z.b));
    EXPECT_TRUE(z.filled(0, 48));
}

TEST(HudRecords, TargetRecord) {
    struct Case {
        bool target, rival, frozen;
        float want;
        int32_t behind;
    };
    // Player at 30000; the target at 20002 (the bench puts it two further than rival 1 at 20000).
    const Case cases[] = {
        {true, true, false, 9990.0f, 0},    // 9998 to tens, toward zero
        {false, true, false, 10000.0f, 0},  // no target car: rival 1
        {false, false, false, 0.0f, 1},     // neither: 0, reported as behind
        {true, true, true, -150.0f, 1},     // tutorial and frozen: the frozen progress values
    };
    for (const Case& c : cases) {
        Race r(6);
        if (c.target) r.img.set_ptr(rva::kTargetCar, r.target);
        if (c.rival) r.img.set_ptr(rva::kRivalCar1, r.rival[0]);
        r.progress(30000.0f, 20000.0f, 0.0f, 0.0f);
        r.cfg.set_u8(0x1B9, c.frozen ? 1 : 0);
        r.img.set_u8(0x29B14F, 1);
        r.ranks(kFrozen, {1000.0f, 1155.0f, 0.0f, 0.0f}, 0);
        Payload p;
        ASSERT_TRUE(get_2d_info_target(r.env(), p.b));
        EXPECT_EQ(p.f(4), c.want);
        EXPECT_EQ(p.i(0), c.behind);
    }
    // Far beyond the 32-bit range.
    Race f(6);
    f.img.set_ptr(rva::kTargetCar, f.target);
    f.progress(3.0e10f, 0.0f, 0.0f, 0.0f);
    Payload p;
    get_2d_info_target(f.env(), p.b);
    EXPECT_EQ(p.f(4), -21474836480.0f);
    EXPECT_EQ(p.i(0), 1);
    Race o(3);
    Payload z;
    EXPECT_FALSE(get_2d_info_target(o.env(), z.b));
    EXPECT_TRUE(z.filled(0, 8));
}

TEST(HudRecords, GhostAndBattleRecords) {
    Race g(7);
    g.ghosts();
    g.img.set_ptr(rva::kGhostCar1 + 8, Obj());
    g.progress(30000.0f, 10000.0f, 20000.0f, 40000.0f);
    g.ranks(kRanks, {0.0f, 0.0f, 0.0f, 0.0f}, 3);
    Payload p;
    ASSERT_TRUE(get_2d_info_phantom(g.env(), p.b));
    EXPECT_EQ(p.i(0), 3);
    EXPECT_EQ(p.f(4), 19999.0f);
    EXPECT_EQ(p.f(8), 0.0f);  // missing ghost: cleared
    EXPECT_EQ(p.f(0xC), -10001.0f);
    Payload z;
    EXPECT_FALSE(get_2d_info_phantom(Race(6).env(), z.b));
    for (int mode : {4, 8, 0x28}) {
        Race b(mode);
        b.ranks(kRanks, {500.0f, 100.0f, 700.0f, 500.0f}, 1);
        Payload q;
        ASSERT_TRUE(get_2d_info_battle(b.env(), q.b)) << mode;
        EXPECT_EQ(q.i(0), 1);
        EXPECT_EQ(q.f(4), 400.0f);
        EXPECT_EQ(q.f(8), -200.0f);
        EXPECT_EQ(q.f(0xC), 0.0f);
        EXPECT_TRUE(q.filled(16, 20));
    }
    Payload q;
    EXPECT_FALSE(get_2d_info_battle(Race(3).env(), q.b));
    EXPECT_TRUE(q.filled(0, 16));
}

// A view matrix maps a point (row vector, w = 1) to view space.
std::array<double, 3> view(const Payload& p, const double (&x)[3]) {
    std::array<double, 3> out{};
    Payload& q = const_cast<Payload&>(p);
    for (int c = 0; c < 3; ++c)
        out[c] = x[0] * q.f(4 * c) + x[1] * q.f(16 + 4 * c) + x[2] * q.f(32 + 4 * c) + q.f(48 + 4 * c);
    return out;
}

TEST(HudRecords, MirrorCameraLooksBackFromAboveTheCar) {
    struct Case {
        float speed;   // mm/s
        float turn;    // the car's heading in radians
    };
    for (const Case& c : {Case{50000.0f, 0.0f}, Case{83333.33f, 0.0f}, Case{83333.33f, 1.1f}}) {
        Race r(5);
        const Obj P = r.player;
        const double cs = std::cos(c.turn), sn = std::sin(c.turn);
        // Rows: side, up, back; position.
        const double R0[3] = {cs, 0.0, -sn}, R1[3] = {0.0, 1.0, 0.0}, R2[3] = {sn, 0.0, cs}, T[3] = {1000.0, 50.0, -2000.0};
        for (int j = 0; j < 3; ++j) {
            P.set_f32(0xA04 + 4 * j, static_cast<float>(R0[j]));
            P.set_f32(0xA14 + 4 * j, static_cast<float>(R1[j]));
            P.set_f32(0xA24 + 4 * j, static_cast<float>(R2[j]));
            P.set_f32(0xA34 + 4 * j, static_cast<float>(T[j]));
        }
        // The four wheel points average to (100, -40, 20).
        const float pts[4][3] = {{0, 0, 0}, {200, -80, 40}, {100, -40, 20}, {100, -40, 20}};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j) P.set_f32(0x620 + 12 * i + 4 * j, pts[i][j]);
        P.set_f32(0xAE8, c.speed);
        P.set_f32(0x958, 200.0f);  // the weave table's first value, -1
        Payload p;
        ASSERT_TRUE(get_info_mirror_camera(r.env(), p.b));
        // The shake: above 220 km/h a share of the weave table's value at the course distance.
        const int idx = static_cast<int>(200.0 * 0.001 * 0.0025 * 1024.0) & 1023;
        const double f = std::clamp((c.speed * 0.0036 - 220.0) * 0.0090909088, 0.0, 1.0);
        const double shake = f * r.weave[idx] * 0.18;
        // The eye: 13 m up and 7 m back of the car, above the wheel points, in 100 mm units; the look point
        // one up-unit lower and ten back-units further, less the shake.
        double eye[3], look[3];
        const double a[3] = {100.0, -40.0, 20.0};
        for (int j = 0; j < 3; ++j) {
            eye[j] = (a[j] + T[j] + R2[j] * 700.0 + R1[j] * 1300.0) * 0.01;
            look[j] = T[j] + R2[j] * 10.0 - R1[j] + eye[j];
        }
        look[1] -= shake;
        // The eye maps to the origin, the look point onto the third axis at its distance.
        const auto ve = view(p, eye);
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(ve[j], 0.0, 1e-3) << c.speed << " " << j;
        const double dist = std::sqrt((look[0] - eye[0]) * (look[0] - eye[0]) + (look[1] - eye[1]) * (look[1] - eye[1]) +
                                      (look[2] - eye[2]) * (look[2] - eye[2]));
        const auto vl = view(p, look);
        EXPECT_NEAR(vl[0], 0.0, 1e-3);
        EXPECT_NEAR(vl[1], 0.0, 1e-3);
        EXPECT_NEAR(std::fabs(vl[2]), dist, 1e-3);
        // The up axis stays in the vertical plane of the view: a point straight above the eye has no side part.
        const double above[3] = {eye[0], eye[1] + 10.0, eye[2]};
        EXPECT_NEAR(view(p, above)[0], 0.0, 1e-3);
        for (int j = 0; j < 3; ++j) EXPECT_EQ(p.f(12 + 16 * j), 0.0f);
        EXPECT_FLOAT_EQ(p.f(60), 1.0f);
        EXPECT_EQ(p.u(0x40), 0x3EE68D0Fu);
        EXPECT_EQ(p.f(0x44), 5.0f);
        EXPECT_EQ(p.u(0x48), 0u);
        EXPECT_EQ(p.u(0x4C), 0u);
        EXPECT_TRUE(p.filled(0x50, 0x58));
    }
    Race r(5);
    r.img.set_ptr(rva::kPlayerCar, Obj());
    Payload p;
    EXPECT_FALSE(get_info_mirror_camera(r.env(), p.b));
    EXPECT_TRUE(p.filled(0, 80));
}

}  // namespace
