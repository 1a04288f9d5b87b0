#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "sim/others/driving_field.h"

using namespace vl::sim;

namespace {

// A field with the own car at distance 50000, speed 20000, lateral lat.
struct Bench {
    Field field;
    Obj F = field.obj();
    explicit Bench(float lat = 0.0f) {
        F.set_f32(kFieldOwn + 0x08, 50000.0f);
        F.set_f32(kFieldOwn + 0x0C, 20000.0f);
        F.set_f32(kFieldOwn + 0x10, lat);
    }
    float at(int i) const { return F.f32(4 * i); }
    void fill(float (*f)(int)) {
        for (int i = 0; i < kFieldSamples; ++i) F.set_f32(4 * i, f(i));
    }
    bool untouched() const {
        for (int i = 0; i < kFieldSamples; ++i)
            if (at(i) != 0.0f) return false;
        return true;
    }
};

// A 32-byte summary record of another car.
struct Car {
    alignas(8) uint8_t bytes[32] = {};
    Obj r = Obj(static_cast<void*>(bytes));
    Car(uint32_t kind, float distance, float speed, float lateral, float lateral_speed = 0.0f) {
        r.set_u32(0x04, kind);
        r.set_f32(0x08, distance);
        r.set_f32(0x0C, speed);
        r.set_f32(0x10, lateral);
        r.set_f32(0x14, lateral_speed);
    }
};

TEST(DrivingField, SamplesSpanEightMetresEachSide) {
    EXPECT_EQ(field_offset(0), -8000.0f);
    EXPECT_EQ(field_offset(80), 0.0f);
    EXPECT_EQ(field_offset(159), 7900.0f);
    EXPECT_EQ(field_offset(160), 8000.0f);
}

TEST(DrivingField, SteeringIsTheNegativeSlopeAtTheCar) {
    struct Case {
        const char* what;
        float (*f)(int);
        float steer;
    };
    const Case cases[] = {
        {"flat", [](int) { return 0.0f; }, 0.0f},
        {"rising to the right, narrow step", [](int i) { return 10.0f * static_cast<float>(i); }, -0.1f},
        {"falling to the right", [](int i) { return 5.0f * static_cast<float>(160 - i); }, 0.05f},
        {"steep: clamped", [](int i) { return 1000.0f * static_cast<float>(i); }, -1.0f},
        {"steep the other way: clamped", [](int i) { return -1000.0f * static_cast<float>(i); }, 1.0f},
        // A ridge above 1300 at the car: the wide step and the steeper side (right, -0.3) rather than the mean.
        {"ridge", [](int i) { return 2000.0f - (i < 80 ? 10.0f : 30.0f) * std::fabs(static_cast<float>(i - 80)); }, 0.3f},
    };
    for (const Case& c : cases) {
        Bench b;
        b.fill(c.f);
        EXPECT_FLOAT_EQ(field_steer(b.F), c.steer) << c.what;
    }
}

TEST(DrivingField, EdgesCostLinearlyOutsideTheRoad) {
    Bench b(500.0f);
    field_edges(b.F, -3000.0f, 2500.0f, 2.0f);
    // Samples stand for lateral 500 + p: the edges lie at i = 45 and 100.
    EXPECT_EQ(b.at(45), 0.0f);
    EXPECT_EQ(b.at(100), 0.0f);
    EXPECT_EQ(b.at(70), 0.0f);
    EXPECT_EQ(b.at(110), 2000.0f);
    EXPECT_EQ(b.at(35), 2000.0f);
    EXPECT_EQ(b.at(160), 2.0f * 6000.0f);
    EXPECT_EQ(b.at(0), 2.0f * 4500.0f);
    // It adds to what is there.
    field_edges(b.F, -3000.0f, 2500.0f, 1.0f);
    EXPECT_EQ(b.at(110), 3000.0f);
}

// An area record with a lane table: rows {distance, lines} of 32 bytes.
struct LaneArea {
    std::vector<uint8_t> area = std::vector<uint8_t>(0x110, 0);
    std::vector<uint8_t> rows;
    LaneArea(const std::vector<std::vector<float>>& table) : rows(32 * table.size(), 0) {
        for (size_t r = 0; r < table.size(); ++r) {
            Obj row(rows.data() + 32 * r);
            row.set_f32(0, table[r][0]);
            for (int k = 0; k < 4; ++k) row.set_f32(0x10 + 4 * k, table[r][1 + k]);
        }
        Obj(area.data()).set_ptr(0xE0, Obj(rows.data()));
        Obj(area.data()).set_i32(0xE8, static_cast<int32_t>(table.size()));
    }
    Obj obj() { return Obj(area.data()); }
};

TEST(DrivingField, LanesCostTheDistanceToTheNearestLine) {
    LaneArea a({{0.0f, -6000.0f, -2000.0f, 2000.0f, 6000.0f}, {1000.0f, -5600.0f, -1600.0f, 2400.0f, 6400.0f}});
    Bench b;
    // Halfway along: lines at -5800, -1800, 2200, 6200 (samples 22, 62, 102, 142).
    field_lanes(b.F, a.obj(), 500.0f, 0.5f);
    for (int i : {22, 62, 102, 142}) EXPECT_EQ(b.at(i), 0.0f) << i;
    EXPECT_EQ(b.at(82), 1000.0f);  // midway between -1800 and 2200
    for (int i = 62; i <= 102; ++i) EXPECT_LE(b.at(i), b.at(82)) << i;
    EXPECT_EQ(b.at(72), 500.0f);
    EXPECT_EQ(b.at(0), 0.5f * 2200.0f);   // outside the outer lines the cost keeps rising
    EXPECT_EQ(b.at(160), 0.5f * 1800.0f);
    // Beyond the last row its lines hold; an area without a table adds nothing.
    Bench c;
    field_lanes(c.F, a.obj(), 9000.0f, 1.0f);
    EXPECT_EQ(c.at(24), 0.0f);
    EXPECT_EQ(c.at(64), 0.0f);
    EXPECT_EQ(c.at(84), 2000.0f);
    LaneArea none({});
    Bench d;
    field_lanes(d.F, none.obj(), 500.0f, 1.0f);
    EXPECT_TRUE(d.untouched());
}

TEST(DrivingField, AvoidanceBumpAroundAnotherCar) {
    struct Case {
        const char* what;
        uint32_t kind;
        int32_t flag;
        float gap, speed;  // relative to the own car (speed 20000)
        float peak;        // strength x half-width, 0 for no effect
        float w;
    };
    const float f_approach = (2.3f - 1.5f) / (2.3f - 1.0f);
    const Case cases[] = {
        {"level and beside: infinite time, still shapes", 0, 0, 500.0f, 20000.0f, 2100.0f, 2100.0f},
        {"behind and falling back, not beside", 0, 0, -20000.0f, 10000.0f, 0.0f, 0.0f},
        {"behind and falling back, beside", 0, 0, -1000.0f, 10000.0f, 2100.0f, 2100.0f},
        {"far ahead and not beside", 0, 0, 60000.0f, 0.0f, 0.0f, 0.0f},
        {"closing in 1.5 s", 0, 0, 30000.0f, 0.0f, f_approach * 2100.0f, 2100.0f},
        {"kind 140 is the default row", 140, 1, 500.0f, 20000.0f, 2100.0f, 2100.0f},
        {"kind 147 is the default row", 147, 0, 500.0f, 20000.0f, 2100.0f, 2100.0f},
        {"kind 141, flag 0", 141, 0, 500.0f, 20000.0f, 0.85f * 1900.0f, 1900.0f},
        {"kind 141, flag 1", 141, 1, 500.0f, 20000.0f, 2200.0f, 2200.0f},
        {"kind 146 reaches further ahead", 146, 0, 19000.0f, 20000.0f, 2300.0f, 2300.0f},
        {"kind 0 does not", 0, 0, 19000.0f, 20000.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Bench b;
        Car car(c.kind, 50000.0f + c.gap, c.speed, 1000.0f);  // centred on sample 90
        field_car(b.F, car.r, c.flag, 2.0f);
        if (c.peak == 0.0f) {
            EXPECT_TRUE(b.untouched()) << c.what;
            continue;
        }
        const int edge = static_cast<int>(c.w / 100.0f);
        EXPECT_FLOAT_EQ(b.at(90), 2.0f * c.peak) << c.what;
        EXPECT_EQ(b.at(90 + edge), 0.0f) << c.what;
        EXPECT_EQ(b.at(90 - edge), 0.0f) << c.what;
        EXPECT_GT(b.at(90 + edge - 1), 0.0f) << c.what;
        EXPECT_FLOAT_EQ(b.at(90 - 5), b.at(90 + 5)) << c.what;
    }
}

TEST(DrivingField, PredictedAvoidanceFollowsTheOtherCarsDrift) {
    // Closing 10000 at 10000 ahead: one second away, drifting right at 1000 per second; the swerve shifts by
    // 0.4 x (1000 x 0.5 x 0.4 + 500) = 280. The bump centres at 1000 - 280 = 720.
    Bench b;
    Car car(0, 60000.0f, 10000.0f, 0.0f, 1000.0f);
    field_car_pred(b.F, car.r, -4000.0f, 4000.0f, 1.0f, 0.0f, 500.0f, 1000.0f);
    EXPECT_EQ(b.at(87), 2080.0f);
    EXPECT_EQ(b.at(88), 2020.0f);
    EXPECT_EQ(b.at(87 - 21), 0.0f);
    EXPECT_EQ(b.at(88 + 21), 0.0f);
    // Beyond a limit the whole side is costly, and the widening adds to the half-width.
    Bench l;
    Car left(0, 50500.0f, 20000.0f, -5000.0f);
    field_car_pred(l.F, left.r, -3000.0f, 3000.0f, 2.0f, 500.0f, 0.0f, 0.0f);
    EXPECT_EQ(l.at(0), 2.0f * 5600.0f);
    EXPECT_EQ(l.at(55), 2.0f * 100.0f);
    EXPECT_EQ(l.at(56), 0.0f);
    EXPECT_EQ(l.at(160), 0.0f);
    Bench r;
    Car right(0, 50500.0f, 20000.0f, 5000.0f);
    field_car_pred(r.F, right.r, -3000.0f, 3000.0f, 1.0f, 500.0f, 0.0f, 0.0f);
    EXPECT_EQ(r.at(160), 5600.0f);
    EXPECT_EQ(r.at(105), 100.0f);
    EXPECT_EQ(r.at(104), 0.0f);
    EXPECT_EQ(r.at(0), 0.0f);
}

TEST(DrivingField, TrafficCarsThroughTheirSlots) {
    std::vector<uint8_t> block(0x4F90, 0);
    const Obj traffic(block.data());
    std::vector<uint8_t> spec(80, 0), dims(16, 0);
    Obj(spec.data()).set_f32(0x08, 2100.0f);
    Obj(spec.data()).set_f32(0x28, 2300.0f);
    Obj(dims.data()).set_f32(4, 1740.0f);  // width: half plus 230 gives 1100
    const auto car = [&](int i, float lateral, bool active) {
        const Obj c = traffic.at(0x680 * i);
        c.set_u32(0xF4, 0xC0DE);
        c.set_u32(0xF8, 0);
        c.set_f32(0x4F8, 50300.0f);
        c.set_f32(0x634, -20000.0f);
        c.set_f32(0x4F4, lateral);
        c.set_f32(0x638, 0.0f);
        c.set_ptr(0x1C0, Obj(spec.data()));
        c.set_ptr(0x110, Obj(dims.data()));
        traffic.set_u8(0x4F80 + i, active ? 1 : 0);
    };
    car(2, -3500.0f, true);
    car(11, 3000.0f, false);
    alignas(8) uint8_t rec[32];
    ASSERT_TRUE(field_traffic_record(traffic, 2, Obj(rec)));
    EXPECT_EQ(Obj(rec).u32(0x00), 0xC0DEu);
    EXPECT_EQ(Obj(rec).f32(0x0C), 20000.0f);
    EXPECT_EQ(Obj(rec).f32(0x18), -2300.0f);
    EXPECT_EQ(Obj(rec).f32(0x1C), 2100.0f);
    EXPECT_FALSE(field_traffic_record(traffic, 11, Obj(rec)));

    Bench b;
    field_traffic(b.F, traffic, 0);
    EXPECT_EQ(b.at(45), 2100.0f);  // only the active car, level and beside
    EXPECT_EQ(b.at(110), 0.0f);
    // Predicted: the active car lies left of the left limit -4000 + 1100, so everything left of it is costly.
    Bench p;
    field_traffic_pred(p.F, traffic, -4000.0f, 4000.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(p.at(0), 6600.0f);
    EXPECT_EQ(p.at(65), 100.0f);
    EXPECT_EQ(p.at(66), 0.0f);
}

TEST(DrivingField, TargetWellIsQuadraticNearAndLinearFar) {
    Bench b(-200.0f);
    field_target(b.F, 800.0f, 2.0f);  // well centre at sample 90
    EXPECT_EQ(b.at(90), 0.0f);
    EXPECT_EQ(b.at(85), 0.25f * 1000.0f);
    EXPECT_EQ(b.at(100), 1.0f * 1000.0f);
    EXPECT_EQ(b.at(110), 3.0f * 1000.0f);
    EXPECT_EQ(b.at(70), 3.0f * 1000.0f);
    EXPECT_GT(field_steer(b.F), 0.0f);  // steers towards the well on the right
    Bench w;
    field_well(w.F, 0.0f, 100.0f);  // the brain's form: the weight as is
    EXPECT_EQ(w.at(100), 300.0f);
}

// A sample that comes out a NaN holds the module's NaN: the first NaN operand quieted, or the default NaN
// when the operands were numbers (inf - inf, 0 x inf).
TEST(DrivingField, NanSamplesHoldTheModulesNan) {
    const auto bits = [](float x) { return std::bit_cast<uint32_t>(x); };
    const auto nan = [](uint32_t b) { return std::bit_cast<float>(b); };
    {
        Bench b;  // the sample's own NaN comes before the weight's
        b.F.set_f32(4 * 3, nan(0xFF800005u));
        field_well(b.F, 0.0f, nan(0x7F800002u));
        EXPECT_EQ(bits(b.at(3)), 0xFFC00005u);
        EXPECT_EQ(bits(b.at(4)), 0x7FC00002u);
    }
    {
        Bench b;  // at the car the shape is 0: 0 x -inf; elsewhere inf - inf where a sample is +inf
        b.F.set_f32(4 * 20, INFINITY);
        field_well(b.F, 0.0f, -INFINITY);
        EXPECT_EQ(bits(b.at(kFieldMid)), 0xFFC00000u);
        EXPECT_EQ(bits(b.at(20)), 0xFFC00000u);
        EXPECT_EQ(b.at(21), -INFINITY);
    }
    {
        Bench b;  // a NaN weight: every cost term is dropped as not positive, the sample's NaN stays
        b.F.set_f32(4 * 7, nan(0x7F800009u));
        field_edges(b.F, -3000.0f, 3000.0f, nan(0x7FC00001u));
        EXPECT_EQ(bits(b.at(7)), 0x7FC00009u);
        EXPECT_EQ(b.at(8), 0.0f);
    }
    {
        Bench b;  // another car beside, a NaN weight: here the weighted cost comes first, so its NaN wins
        Car c(141, 50000.0f, 20000.0f, 0.0f);
        b.F.set_f32(4 * 2, nan(0x7F80000Du));
        field_car_pred(b.F, c.r, -8000.0f, 8000.0f, nan(0xFF80000Bu), 0.0f, 0.0f, 0.0f);
        EXPECT_EQ(bits(b.at(2)), 0xFFC0000Bu);
        EXPECT_EQ(bits(b.at(90)), 0xFFC0000Bu);
    }
}

}  // namespace
