// The car parameter block on the synthetic module's car tables: tune limits and floors, the tables chosen by
// course kind, gearbox and ghost adjustments, dimensions and the cars with their own suspension, and the
// reads that configuration values steer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "car_harness.h"
#include "sim/car/car_params.h"

namespace vl::test::car {
namespace {

using sim::ModuleView;

TEST(CarParams, TunesAreCutAndFlooredWithoutFreeTune) {
    struct Case {
        int32_t power, handling;
        bool free_tune;
        int32_t P, H, stored_P, stored_H;
    };
    const Case cases[] = {
        {30, 10, true, 24, 10, 24, 10},   // power above 24
        {20, 20, true, 20, 14, 20, 14},   // sum above 34: handling 34 - P'
        {24, 24, true, 24, 10, 24, 10},
        {2, 1, false, 2, 1, 4, 3},        // floors of the stored tunes only
        {5, 4, false, 5, 4, 5, 4},
        {2, 1, true, 2, 1, 2, 1},
    };
    for (const Case& c : cases) {
        Bench b;
        const Obj P = b.params(40, 3, c.power, c.handling, 0, c.free_tune).at(-0x30);
        SCOPED_TRACE(testing::Message() << c.power << "/" << c.handling);
        EXPECT_EQ(P.i32(0x10), c.P);
        EXPECT_EQ(P.i32(0x14), c.H);
        EXPECT_EQ(P.i32(0x18), c.P - c.H);
        EXPECT_EQ(P.i32(0xB0), c.P);
        EXPECT_EQ(P.i32(0xB4), c.H);
        EXPECT_EQ(P.i32(0xA8), c.stored_P);
        EXPECT_EQ(P.i32(0xAC), c.stored_H);
        // The configured tune, not the cut one.
        EXPECT_EQ(P.f32(0x1C), static_cast<float>(c.power) * 0.041666668f);
        EXPECT_EQ(P.f32(0x24), sim::fp::clamp(static_cast<float>(c.P - c.H) * 0.1f, -1.0f, 1.0f));
    }
}

TEST(CarParams, CourseKindChoosesClassTablesAndFactors) {
    const Module& m = module();
    const ModuleView img(m.image());
    struct Case {
        int32_t kind, E;
        float slope;
        uint32_t tyres, slide;
    };
    for (const Case& c : {Case{1, 0, 0.5f, 0x5B470, 0x5B860}, Case{7, 2, 0.4f, 0x5B630, 0x5B878},
                          Case{3, 1, 1.0f, 0x5B630, 0x5B878}}) {
        Bench b;
        const int32_t car = 41;  // engine and gear row b10 = 2
        const Obj P = b.params(car, c.kind, 12, 9).at(-0x30);
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(P.i32(0x00), c.kind != 1 ? 1 : 0);
        EXPECT_EQ(P.u8(0x04), c.kind == 7 ? 1 : 0);
        EXPECT_EQ(P.i32(0x08), c.E);
        EXPECT_EQ(P.f32(0xD0), c.slope);
        const int not1 = c.kind != 1 ? 1 : 0;
        const int b10 = m.tables.rows[car][10];
        EXPECT_EQ(std::memcmp(P.data() + 0xDC, m.image().data() + 0x5BAA0 + 156 * (b10 + 3 * not1), 156), 0);
        EXPECT_EQ(std::memcmp(P.data() + 0x178, m.image().data() + 0x5B920 + 48 * (b10 + 4 * not1), 48), 0);
        EXPECT_EQ(std::memcmp(P.data() + 0x43C, m.image().data() + c.tyres, 448), 0);
        EXPECT_EQ(P.f32(0x620 + 16), img.f32(c.slide + 16));
        EXPECT_EQ(P.f32(0x848), m.tables.shake[c.E][0]);
        // Rate scale s3: the handling tune's point in the class's third table, the kind's pair of table rows.
        const int H = c.kind == 1 ? 0 : 5;
        const float t = m.library.table[2][c.E][9];
        EXPECT_EQ(P.f32(0x834 + 12), m.tables.rate_lo[3 + H] + (m.tables.rate_hi[3 + H] - m.tables.rate_lo[3 + H]) * t);
        // Brake row of handling 9, plus three rows for the other kinds.
        const int row = m.tables.brake_row[9] + 3 * not1;
        EXPECT_EQ(P.f32(0x1C8), m.tables.brake[row][0]);
        EXPECT_GT(P.f32(0x1D0), m.tables.brake[row][2] - 1.0f);
    }
}

TEST(CarParams, AutomaticGearboxAndGhostsAdjustTheRates) {
    const Module& m = module();
    Bench b;
    const Obj manual = b.params(40, 3, 12, 9, 1).at(-0x30);
    const Obj automatic = b.params(40, 3, 12, 9, 0).at(-0x30);
    EXPECT_EQ(manual.f32(0x44), m.tables.o[1]);
    EXPECT_EQ(automatic.f32(0x44), m.tables.o[1] - 0.003f);
    EXPECT_EQ(manual.u8(0xA4), 0);
    EXPECT_EQ(automatic.u8(0xA4), 1);
    sim::CarDimensions d;
    const float dims[6] = {800.0f, 350.0f, 1400.0f, 790.0f, 320.0f, -1300.0f};
    std::memcpy(d.d, dims, sizeof dims);
    d.n = 5;
    const Obj ghost = sim::build_ghost_params(b.alloc(sim::kCarParamsBytes), m.library, 3, 40, 12, 9, d, false).at(-0x30);
    EXPECT_EQ(ghost.f32(0x44), (m.tables.o[1] - 0.003f) + 0.003f);
    EXPECT_EQ(ghost.u8(0x28), 1);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ghost.f32(0x620 + 4 * i), i < 4 ? m.tables.slide[1][i] + 6666.6665f : m.tables.slide[1][i]) << i;
}

TEST(CarParams, DimensionsAndCarsWithTheirOwnSuspension) {
    const Module& m = module();
    const ModuleView img(m.image());
    struct Case {
        int32_t car;
        float ride;      // expected ride height
        int suspension;  // suspension record used
        uint32_t attitude;
    };
    const int damper = m.tables.damper_row[9], att = m.tables.attitude_row[9];
    const float d1 = 350.0f;
    const Case cases[] = {
        {40, m.tables.ride_offset[damper] + d1, damper, 0x5B800u + 32u * att},
        {15, d1, damper, 0x5B800u + 32u * att},
        {38, d1, 2, 0x5B840u},
        {97, d1, 2, 0x5B840u},
        {83, d1 - 10.0f, 2, 0x5B840u},
        {142, m.tables.ride_offset[damper] + d1, 0, 0x5B800u},
        {145, m.tables.ride_offset[damper] + d1, 0, 0x5B800u},
    };
    for (const Case& c : cases) {
        Bench b;
        const Obj P = b.params(c.car, 3, 12, 9).at(-0x30);
        SCOPED_TRACE(c.car);
        const Obj body = P.at(0x1D8);
        EXPECT_EQ(body.f32(0x00), 1600.0f);
        EXPECT_EQ(body.f32(0x04), 1580.0f);
        EXPECT_EQ(body.f32(0x08), 1400.0f);
        EXPECT_EQ(body.f32(0x0C), 1300.0f);
        EXPECT_EQ(body.f32(0x10), c.ride);
        EXPECT_EQ(body.f32(0x14), m.tables.body_mass);
        EXPECT_EQ(body.f32(0x2C), d1);
        EXPECT_EQ(body.i32(0x34), 5);
        EXPECT_EQ(P.f32(0x210), m.tables.suspension[c.suspension][0]);
        EXPECT_EQ(P.f32(0x600), img.f32(c.attitude));
    }
    // Camera geometry of cars 144 and 145 with the configuration flag.
    Bench b;
    sim::CarDimensions d;
    d.n = 0;
    const Obj P = sim::build_car_params(b.alloc(sim::kCarParamsBytes), m.library, 3, 144, true, 10, 10, 1, d, true).at(-0x30);
    EXPECT_EQ(P.f32(0xBC), 1370.0f);
    EXPECT_EQ(P.f32(0xC0), 1050.0f);
    EXPECT_EQ(P.f32(0xB8), m.tables.row_floats[144][0]);
    EXPECT_EQ(P.at(0x1D8).i32(0x34), 1);  // at least one spoke
}

TEST(CarParams, MeasuredDimensionsAreAcceptedWithinTheirRanges) {
    // The configuration's car block: six floats in units of 100 mm, then the spoke count.
    struct Case {
        float d[6];
        int32_t n;
        bool ok;
    };
    const Case cases[] = {
        {{7, 3, 14, 7, 3, -14}, 5, true},
        {{4, 1.01f, 4, 4, 1.01f, -4}, 1, true},        // lower ends (100 excluded)
        {{40, 40, 40, 40, 40, -40}, 100, true},        // upper ends
        {{7, 3, 14, 7, 3, 14}, 5, false},              // rear axle not negative
        {{7, 3, 14, 7, 3, -3.99f}, 5, false},          // rear axle too short
        {{7, 1, 14, 7, 3, -14}, 5, false},             // ride height 100 is not above 100
        {{3.99f, 3, 14, 7, 3, -14}, 5, false},
        {{7, 3, 14, 7, 3, -14}, 0, false},             // no spokes
        {{7, 3, 14, 7, 3, -14}, 101, false},
        {{NAN, 3, 14, 7, 3, -14}, 5, false},
    };
    for (const Case& c : cases) {
        alignas(8) uint8_t block[36] = {};
        const Obj cfg(static_cast<void*>(block));
        for (int i = 0; i < 6; ++i) cfg.set_f32(4 + 4 * i, c.d[i]);
        cfg.set_i32(28, c.n);
        sim::CarDimensions out;
        EXPECT_EQ(sim::car_dimensions(out, cfg), c.ok) << c.d[0] << " " << c.d[1] << " " << c.d[5] << " " << c.n;
        EXPECT_EQ(out.d[5], c.d[5] * 100.0f);
        EXPECT_EQ(out.n, c.n);
    }
}

TEST(CarParams, SectionOfACourseDistance) {
    const Obj img = module().image();
    struct Case {
        int32_t area;
        float x;
        int32_t section;
    };
    const Case cases[] = {
        {1, 500.0f, 0},  {1, 1000.0f, 1}, {1, 4999.0f, 1}, {1, 7000.0f, 2},
        {1, 1e8f, 2},    // the last end is never compared
        {1, NAN, 2},     {2, 10.0f, 0},   // first end at or above 1e9
        {3, 10.0f, 0},   // no list
        {-1, 10.0f, 0},  {100000, 10.0f, 0},  // outside the table
    };
    for (const Case& c : cases) EXPECT_EQ(sim::area_section(img, c.area, c.x), c.section) << c.area << " " << c.x;
}

TEST(CarParams, ValuesTheModuleNeverGetsStayInsideTheImage) {
    Bench b;
    // An unknown car type and negative tunes read zeros and the first tune point, not memory outside the image.
    const Obj P = b.params(5000, 3, -7, -9, 0, false).at(-0x30);
    EXPECT_EQ(P.i32(0xA0), 5000);
    for (int i = 0; i < 80; i += 4) EXPECT_EQ(P.u32(0x50 + i), 0u) << i;
    EXPECT_EQ(P.i32(0xA8), 4);
    EXPECT_EQ(P.i32(0xAC), 3);
    EXPECT_TRUE(std::isfinite(P.f32(0x834)));
}

TEST(CarParams, PlayerBlockComesFromTheConfiguration) {
    const Module& m = module();
    Bench b;
    alignas(8) uint8_t bytes[1128] = {};
    const Obj cfg(static_cast<void*>(bytes));
    cfg.set_i32(0, 41);
    const float dims[6] = {8.0f, 3.5f, 14.0f, 7.9f, 3.2f, -13.0f};
    for (int i = 0; i < 6; ++i) cfg.set_f32(4 + 4 * i, dims[i]);
    cfg.set_i32(28, 6);
    cfg.set_u8(32, 1);
    cfg.set_i32(36, 14);
    cfg.set_i32(40, 7);
    cfg.set_i32(44, 1);
    cfg.set_u8(52, 0);
    cfg.set_i32(0x454, 2);  // course kind 7
    const Obj P = sim::build_car_params_from_config(b.alloc(sim::kCarParamsBytes), m.library, cfg).at(-0x30);
    EXPECT_EQ(P.i32(0x0C), 41);
    EXPECT_EQ(P.i32(0x08), 2);
    EXPECT_EQ(P.i32(0x10), 14);
    EXPECT_EQ(P.i32(0x14), 7);
    EXPECT_EQ(P.u8(0x29), 1);
    EXPECT_EQ(P.u8(0xA4), 0);
    EXPECT_EQ(P.f32(0x44), m.tables.o[1]);
    EXPECT_EQ(P.at(0x1D8).f32(0x08), 14.0f * 100.0f);
    EXPECT_EQ(P.at(0x1D8).i32(0x34), 6);
    // The handicap record starts with the speed ratio 1 as a float: the pace factor multiplies by it.
    EXPECT_EQ(P.f32(0x6E8), 1.0f);
}

}  // namespace
}  // namespace vl::test::car
