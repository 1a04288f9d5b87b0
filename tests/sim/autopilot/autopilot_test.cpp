// The autopilot on a small double of the race: a player car object with the fields it reads and a straight
// road along x whose edges lie `half` metres either side of the centre (GetInfoLine in course units).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim/autopilot/apr_road.h"
#include "sim/autopilot/autopilot.h"

namespace vl::sim {
namespace {

constexpr float kStart = 100000.0f;  // the car's course distance (mm): 100 m

struct FakeRace {
    alignas(8) uint8_t car[0xC00] = {};
    alignas(8) uint8_t engine[0x100] = {};
    alignas(8) uint8_t gears[0x40] = {};
    float half = 5.0f;
    float road_end = 1e9f;  // GetInfoLine fails beyond this distance

    FakeRace() {
        Obj c(car);
        c.set_f32(0x958, kStart);
        c.set_f32(0x288, kStart);  // the simple mode's car units: course units
        c.set_i32(0x3A8, 1);
    }
    Obj obj() { return Obj(car); }
    void speed(double mps) { obj().set_f32(0xAE8, static_cast<float>(mps * 1000)); }
    AprView view() {
        AprView v;
        v.car = obj();
        v.user = this;
        v.info_line = [](void* u, float d, float* a, float* b) {
            const FakeRace* f = static_cast<FakeRace*>(u);
            if (d > f->road_end) return false;
            a[0] = b[0] = d * 0.01f;
            a[1] = b[1] = 0.0f;
            a[2] = -f->half * 10.0f;
            b[2] = f->half * 10.0f;
            return true;
        };
        return v;
    }
};

// The player's display: direction (1, 0), position (x, z) in metres.
std::vector<uint8_t> display(double x_m, double z_m) {
    std::vector<uint8_t> d(364, 0);
    const float one = 1.0f, x = static_cast<float>(x_m * 10), z = static_cast<float>(z_m * 10);
    std::memcpy(d.data() + 0x28, &one, 4);
    std::memcpy(d.data() + 0x38, &x, 4);
    std::memcpy(d.data() + 0x40, &z, 4);
    return d;
}

struct Input {
    uint8_t b[24];
    Input() {
        const float sentinel = -7.0f;
        for (int o : {0, 4, 8}) std::memcpy(b + o, &sentinel, 4);
        const int32_t gear = -1;
        std::memcpy(b + 20, &gear, 4);
    }
    float f(int off) const {
        float v;
        std::memcpy(&v, b + off, 4);
        return v;
    }
    int32_t gear() const {
        int32_t g;
        std::memcpy(&g, b + 20, 4);
        return g;
    }
};

std::string configured(Autopilot& a, const char* text, const char* who = "drive") {
    testing::internal::CaptureStderr();
    a.configure(text, who);
    return testing::internal::GetCapturedStderr();
}

TEST(AutopilotConfigure, OffTextsRaceDefaultsKeysAndClamps) {
    for (const char* off : {static_cast<const char*>(nullptr), "", "0"}) {
        Autopilot a;
        EXPECT_EQ(configured(a, off), "");
        EXPECT_FALSE(a.on());
    }

    Autopilot race;
    EXPECT_EQ(configured(race, "race"),
              "drive: autopilot on (race): aggr 1.00, grip 4.40 g, brake 9.0 m/s2, look 0.80 s (min 14 m), kp 1.00\n");
    EXPECT_TRUE(race.on() && race.race_mode() && race.shift());
    EXPECT_EQ(race.race().kw, 6);
    EXPECT_EQ(race.race().margin, 2.2);
    EXPECT_EQ(race.state().recovery_direction, 1);

    Autopilot mixed;
    const std::string log = configured(mixed, "race:kp=2.5,bogus=3,noequals,shift=0", "kova_rire");
    EXPECT_EQ(mixed.race().kp, 2.5);
    EXPECT_FALSE(mixed.shift());
    EXPECT_EQ(log.find("kova_rire: autopilot: unknown key bogus\n"), 0u) << log;
    EXPECT_EQ(log.find("noequals"), std::string::npos);

    struct Clamp {
        const char* text;
        int32_t kw;
        double ds, tau, ystep;
    };
    for (const Clamp& c : {Clamp{"race:kw=0.5,ds=0.2,tau=0,ystep=0.01", 1, 1.0, 0.05, 0.1},
                           Clamp{"race:kw=50,ds=7,tau=0.5,ystep=2", 20, 7.0, 0.5, 2.0}}) {
        Autopilot a;
        configured(a, c.text);
        EXPECT_EQ(a.race().kw, c.kw) << c.text;
        EXPECT_EQ(a.race().ds, c.ds) << c.text;
        EXPECT_EQ(a.race().tau, c.tau) << c.text;
        EXPECT_EQ(a.race().ystep, c.ystep) << c.text;
    }

    Autopilot simple;
    EXPECT_EQ(configured(simple, "kmh=120,lat=1.5,zz=1"),
              "drive: autopilot: unknown key zz\n"
              "drive: autopilot on (native): 120 km/h, kp 1.40, look 0.60 s (min 15000 mm)\n");
    EXPECT_FALSE(simple.race_mode());
    EXPECT_TRUE(simple.lateral_given());
    EXPECT_EQ(simple.lateral(), 1.5);
    Autopilot host;
    EXPECT_EQ(configured(host, "kp=2", "kova_rire"),
              "kova_rire: autopilot on: 150 km/h, kp 2.00, look 0.60 s (min 15000 mm)\n");
}

TEST(AutopilotSimple, HoldsTheSetSpeedAndWritesNothingOffTheRace) {
    struct Case {
        double kmh;
        float accel, brake;
    };
    for (const Case& c : {Case{100, 1, 0}, Case{160, 0, 0}, Case{170, 0, 1}}) {
        FakeRace r;
        r.speed(c.kmh / 3.6);
        Autopilot a;
        configured(a, "kmh=150");
        a.set_play_state(2);
        a.set_disp(display(100, 0).data());
        Input in;
        testing::internal::CaptureStderr();
        a.apply(in.b, r.view());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "drive: autopilot: line scale 100\n");
        EXPECT_EQ(in.f(0), c.accel) << c.kmh;
        EXPECT_EQ(in.f(4), c.brake) << c.kmh;
        EXPECT_NEAR(in.f(8), 0.0f, 1e-6f) << "the target lies straight ahead";
    }
    // Not racing: no pedals, no steering; the gear goes back to first.
    FakeRace r;
    Autopilot a;
    configured(a, "kmh=150");
    a.set_play_state(1);
    Input in;
    a.apply(in.b, r.view());
    EXPECT_EQ(in.f(0), -7.0f);
    EXPECT_EQ(in.f(8), -7.0f);
    EXPECT_EQ(in.gear(), 0);
}

TEST(AutopilotGear, ShiftsUpAtTheTopThenHoldsThirtyFramesAndBoundsTheRatioTable) {
    FakeRace r;
    Obj car = r.obj(), engine(r.engine), gears(r.gears);
    car.set_ptr(0x358, engine);
    car.set_ptr(0x390, gears);
    engine.set_f32(0x8C, 8000.0f);
    const float ratios[6] = {3.0f, 2.2f, 1.7f, 1.3f, 1.1f, 0.9f};
    for (int k = 0; k < 6; ++k) gears.set_f32(4 * k, ratios[k]);
    gears.set_i32(0x1C, 6);
    car.set_i32(0x3A8, 3);
    auto engine_at = [&](double share) { car.set_f32(0x364, static_cast<float>(share * 8000 / 9.54929658551372)); };

    Autopilot a;
    configured(a, "kmh=150");
    a.set_play_state(2);
    engine_at(0.93);
    Input first;
    a.apply(first.b, r.view());
    EXPECT_EQ(first.gear(), 3);  // fourth, counted from 0
    EXPECT_EQ(a.gear_hold(), 30);
    // Low revs call for a lower gear, but not before the hold has run out.
    engine_at(0.3);
    for (int f = 2; f <= 30; ++f) {
        Input in;
        a.apply(in.b, r.view());
        ASSERT_EQ(in.gear(), 3) << "frame " << f;
    }
    Input down;
    a.apply(down.b, r.view());
    EXPECT_EQ(down.gear(), 1);  // third gear is 2, one below: 1

    // A gear beyond the table's own count reads no ratio past it and shifts nowhere.
    Autopilot b;
    configured(b, "kmh=150");
    b.set_play_state(2);
    car.set_i32(0x3A8, 9);
    Input in;
    b.apply(in.b, r.view());
    EXPECT_EQ(in.gear(), 0);
    EXPECT_EQ(b.gear_hold(), 0);
    // The car's own no-shift flag leaves the gear alone.
    car.set_i32(0x3A0, 1);
    Input kept;
    b.apply(kept.b, r.view());
    EXPECT_EQ(kept.gear(), -1);
}

// A race-mode autopilot on the fake road at `v` m/s, racing, with its display at the car.
Autopilot racing(FakeRace& r, const char* setting, double v) {
    Autopilot a;
    configured(a, setting);
    a.set_play_state(2);
    a.set_disp(display(kStart * 0.001, 0).data());
    r.speed(v);
    return a;
}

TEST(AutopilotRace, ShortRoadWritesOnlyTheGearAndARunEndsWithItsSummary) {
    FakeRace r;
    r.road_end = kStart + 5000.0f;  // two samples
    Autopilot a = racing(r, "race", 20);
    Input in;
    a.apply(in.b, r.view());
    EXPECT_EQ(in.f(0), -7.0f);
    EXPECT_EQ(in.f(4), -7.0f);
    EXPECT_EQ(in.f(8), -7.0f);
    EXPECT_EQ(in.gear(), 0);

    r.road_end = 1e9f;
    for (int f = 0; f < 2; ++f) {
        Input driven;
        a.apply(driven.b, r.view());
        EXPECT_EQ(driven.f(0), 1.0f) << "an empty straight: full throttle";
        EXPECT_EQ(driven.f(4), 0.0f);
        EXPECT_NEAR(driven.f(8), 0.0f, 1e-6f);
    }
    a.set_play_state(3);
    testing::internal::CaptureStderr();
    Input after;
    a.apply(after.b, r.view());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "autopilot: run over after 3 frames: mean 72.0 km/h, 0 hits (speed lost > 0.9 m/s in a frame without "
              "braking: 0 next to a car, 0 at the edge), 0 stuck recoveries; lost in the hits' frames 0 km/h next to "
              "a car, 0 at the edge, 0 elsewhere; braking 0 + 0 frames (corners + planner), 0 + 0 km/h\n");
    EXPECT_EQ(a.state().driven, 0u);
    EXPECT_EQ(after.f(0), -7.0f);
}

TEST(AutopilotRace, BrakesForALaneThatTwoSlowCarsBlock) {
    // Without the planner the cars' intervals close the whole usable width at the first sample they cover,
    // and the speed there is theirs.
    for (bool blocked : {false, true}) {
        FakeRace r;
        Autopilot a = racing(r, "race:plan=0,polys=0", 20);
        for (int k : {1, 2}) {
            AprCarSlot& c = a.slots()[k - 1];
            c.present = c.valid = blocked;
            c.x = kStart * 0.001 + 20, c.z = k == 1 ? -1.5 : 1.5, c.vx = 5, c.vz = 0;
        }
        Input in;
        a.apply(in.b, r.view());
        EXPECT_EQ(a.road().full, blocked ? 2 : kAprSamples);
        EXPECT_EQ(in.f(0), blocked ? 0.0f : 1.0f);
        EXPECT_EQ(in.f(4), blocked ? 1.0f : 0.0f);  // 20 m/s against sqrt(2 x 9 x (10 - 5) + 5^2) at sample 2
    }
}

TEST(AutopilotRace, ACarThatStopsMovingIsSteeredOutForFortyFiveFrames) {
    FakeRace r;
    Autopilot a = racing(r, "race", 0);  // standing still at the same course distance
    std::vector<float> steer;
    for (int f = 1; f <= 350; ++f) {
        Input in;
        a.apply(in.b, r.view());
        steer.push_back(in.f(8));
    }
    // Checks every 30 frames from frame 270: the first finds it stuck, the second starts the recovery.
    for (int f = 1; f < 300; ++f) ASSERT_NEAR(steer[f - 1], 0.0f, 1e-6f) << f;
    for (int f = 300; f < 345; ++f) ASSERT_EQ(steer[f - 1], -1.0f) << f;  // no side preferred: -1
    EXPECT_NEAR(steer[345 - 1], 0.0f, 1e-6f);
    // The check at 330 counts on but starts nothing while the recovery runs.
    EXPECT_EQ(a.state().stats.recoveries, 1u);
    EXPECT_EQ(a.state().stuck_count, 3u);
}

// The road model on its own: the straight road, at the car's distance, with the race defaults.
struct RoadCase {
    FakeRace race;
    AprState st;
    AprRoad road;
    AprPose pose;
    explicit RoadCase(double v) {
        st.race_mode = 1;
        apr_road_build(road, st.set, race.view(), kStart);
        pose.v = v, pose.px = kStart * 0.001;
    }
    void car(int slot, double ahead, double lateral, double speed) {
        AprCarSlot& c = st.slots[slot - 1];
        c.present = c.valid = 1;
        c.x = pose.px + ahead, c.z = lateral, c.vx = speed, c.vz = 0;
    }
};

TEST(AprRoad, StraightRoadKeepsTheCentreAndThePlannerGoesFull) {
    RoadCase c(30);
    ASSERT_EQ(c.road.n, kAprSamples);
    for (int i = 0; i < c.road.n; ++i) {
        ASSERT_EQ(c.road.kappa[i], 0.0) << i;
        ASSERT_EQ(c.road.off[i], 0.0) << i;
        ASSERT_DOUBLE_EQ(c.road.hw[i], 5.0) << i;
    }
    apr_target_path(c.st.set, c.road, c.pose);
    EXPECT_EQ(c.road.full, c.road.n);
    EXPECT_EQ(apr_plan(c.st, c.road, c.pose), 1e9);
    EXPECT_EQ(c.st.planned_offset, 0.0);
    for (int i = 0; i < c.road.n; ++i) ASSERT_NEAR(c.road.t[i], 0.0, 1e-12) << i;
}

TEST(AprRoad, ACarAheadMarksTheSamplesItWillBeOnUnlessItIsTooFarInTime) {
    for (double ttc : {2.5, 1.0}) {
        RoadCase c(20);
        c.st.set.plan = 0;
        c.st.set.ttc = ttc;
        c.car(4, 20, 0, 10);  // closing at 10 m/s: contact in (20 - 6) / 10 = 1.4 s
        apr_cars(c.st, c.road, c.pose);
        for (int i = 0; i < c.road.n; ++i) {
            const bool marked = ttc > 1.4 && i >= 2 && i <= 9;  // (20 - 6) / 5 .. (20 + 10 x 1.4 + 8) / 5
            ASSERT_EQ(c.road.intervals[i], marked ? 1 : 0) << "ttc " << ttc << " sample " << i;
            if (marked) {
                ASSERT_DOUBLE_EQ(c.road.hi[i][0] - c.road.lo[i][0], 4.6);
            }
        }
        EXPECT_EQ(c.road.slowest, ttc > 1.4 ? 10.0 : 1e9);
    }
}

TEST(AprRoad, AFullyBlockedSampleIsTheFirstFullOne) {
    RoadCase c(20);
    for (int i = 5; i < 8; ++i) c.road.add_interval(i, -10, 10);
    apr_target_path(c.st.set, c.road, c.pose);
    EXPECT_EQ(c.road.full, 5);
    EXPECT_TRUE(c.road.blocked[5] && c.road.blocked[7]);
    EXPECT_FALSE(c.road.blocked[4]);
    // A sample keeps at most eight intervals.
    for (int k = 0; k < 12; ++k) c.road.add_interval(0, k, k + 0.5);
    EXPECT_EQ(c.road.intervals[0], kAprIntervals);
}

TEST(AprRoad, ObstaclePolygonsBlockTheirStretchUnlessMalformedOrOffTheRoad) {
    struct Poly {
        int points;
        double lateral;  // metres from the centre
        int expect_from, expect_to;  // samples marked (-1: none)
    };
    for (const Poly& p : {Poly{4, 1.0, 4, 6}, Poly{9, 1.0, -1, -1}, Poly{0, 1.0, -1, -1}, Poly{4, 20.0, -1, -1}}) {
        RoadCase c(20);
        alignas(8) uint8_t area[0x160] = {}, list[24 * 2] = {}, poly[0x48] = {};
        Obj a(area), l(list), q(poly);
        a.set_ptr(0x150, l);
        l.set_ptr(0, q);
        q.set_i32(0x40, p.points);
        // A square 2 m across, 25 m ahead: points (p0 = z, p1 = x) in course units.
        const double xs[4] = {25, 27, 27, 25}, zs[4] = {0, 0, 2, 2};
        for (int k = 0; k < 8; ++k) {
            q.set_f32(8 * k, static_cast<float>((p.lateral - 1 + zs[k % 4]) * 1000));
            q.set_f32(8 * k + 4, static_cast<float>((c.pose.px + xs[k % 4]) * 1000));
        }
        apr_area_polys(c.st, c.road, a);
        for (int i = 0; i < c.road.n; ++i) {
            const bool marked = i >= p.expect_from && i <= p.expect_to;  // floor((25 - 3) / 5) .. ceil((27 + 3) / 5)
            ASSERT_EQ(c.road.intervals[i], marked ? 1 : 0) << p.points << " points, sample " << i;
            if (marked) {
                ASSERT_NEAR(c.road.lo[i][0], p.lateral - 1 - 1.6, 1e-6);
                ASSERT_NEAR(c.road.hi[i][0], p.lateral + 1 + 1.6, 1e-6);
            }
        }
    }
}

TEST(AprRoad, ThePlannerGoesRoundASlowerCarAhead) {
    RoadCase c(20);
    c.car(5, 20, 0, 10);
    apr_cars(c.st, c.road, c.pose);
    ASSERT_EQ(c.road.car_count, 1);
    EXPECT_EQ(c.road.cars[0].rival, 0);
    apr_target_path(c.st.set, c.road, c.pose);
    EXPECT_EQ(apr_plan(c.st, c.road, c.pose), 1e9);
    // A target beside the car, at the edge of the usable width (candidates -2.8, -2.3, ..., 2.7).
    EXPECT_NEAR(c.st.planned_offset, 2.7, 1e-9);
    EXPECT_TRUE(c.road.fixed[0] && c.road.fixed[5]);
    EXPECT_GT(c.road.t[8], 1.0);  // 40 m on, the path has moved over
    EXPECT_EQ(c.road.t[0], 0.0);
}

}  // namespace
}  // namespace vl::sim
