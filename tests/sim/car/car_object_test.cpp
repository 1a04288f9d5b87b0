// The car object: construction, set-up from a parameter block, the start grid by game mode, the placement at
// the start and the player car's initialisation, on the synthetic module and a flat road.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "car_harness.h"
#include "sim/car/body_step.h"
#include "sim/car/car_camera.h"
#include "sim/car/car_collide.h"
#include "sim/car/car_object.h"
#include "sim/car/car_shapes.h"
#include "sim/car/car_sound.h"
#include "sim/car/wheel_contact.h"
#include "sim/frame/seq_missing.h"
#include "sim/frame/seq_parts.h"

namespace vl::test::car {
namespace {

TEST(CarObject, ConstructionWritesItsFieldsAndLeavesTheRest) {
    Bench b;
    const Obj c = b.alloc(sim::kCarBytes);
    std::memset(c.data(), 0xAB, sim::kCarBytes);
    sim::car_construct(c);
    // Integrators and tracker point records.
    EXPECT_EQ(c.f32(0x720), 0.016666668f);
    EXPECT_EQ(c.f32(0x72C), 1.0f);
    EXPECT_EQ(c.f32(0x73C), 0.016666668f);
    EXPECT_EQ(c.f32(0x768), 0.016666668f);
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(c.f32(0x788 + 0x60 * r), -1.0f);
        EXPECT_EQ(c.f32(0x788 + 0x60 * r + 0x10), -1.0f);
        EXPECT_EQ(c.f32(0x788 + 0x60 * r + 0x38), -1.0f);
        EXPECT_EQ(c.u32(0x788 + 0x60 * r + 0x44), 0u);
        EXPECT_EQ(c.u8(0x788 + 0x60 * r + 0x48), 0xAB);  // beyond the point record's written part
    }
    EXPECT_EQ(c.f32(0x9EC), 1.0f);
    EXPECT_EQ(c.f32(0xA14), 0.0f);
    // The fourth float of each rotation row, the fields set up later and the bytes behind the triggers stay.
    EXPECT_EQ(c.u32(0xA10), 0xABABABABu);
    EXPECT_EQ(c.u32(0x44), 0xABABABABu);
    EXPECT_EQ(c.u32(0xB20), 0xABABABABu);
    EXPECT_EQ(c.u8(0xB1E), 0xAB);
    EXPECT_EQ(c.u32(0xD20), 0xABABABABu);
    EXPECT_EQ(c.u32(0xD2C), 0u);  // one-shot voice position
    EXPECT_EQ(c.u32(0xCB0), 0u);  // voice position
    EXPECT_EQ(c.u32(0xE24), 0u);
    // Attitude axis objects.
    EXPECT_EQ(c.f32(0x478 + 0x220), 0.016666668f);
    EXPECT_EQ(c.f32(0x478 + 0x258), 0.016666668f);
}

TEST(CarObject, SuspensionParametersAndHandicapBlock) {
    alignas(8) float s[5] = {2.0f, 3.0f, 4.0f, 5.0f, 6.0f};
    alignas(8) float o[4] = {0.5f, 0.25f, 9.0f, 2.0f};
    alignas(8) float out[10] = {};
    sim::suspension_params(Obj(out), Obj(s), Obj(o));
    const float want[10] = {0.25f, 4.0f, 2.25f, 1.0f / 2.25f, 0.25f, 0.5f, 0.5f, 1.25f, 12.0f, 12.0f};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i], want[i]) << i;

    // Entries for the record's rows only (three at most), then the common fields.
    for (int32_t rows : {2, 7}) {
        alignas(8) uint8_t rec[332] = {}, block[112];
        std::memset(block, 0xCD, sizeof block);
        const Obj R(static_cast<void*>(rec)), H(static_cast<void*>(block));
        R.set_i32(0x10C, rows);
        sim::handicap_block_init(H, R, 1);
        EXPECT_EQ(H.ptr(0x08), R.at(4));
        EXPECT_EQ(H.ptr(0x20), R.at(4 + 88));
        EXPECT_EQ(H.i32(0x08 + 12), 2);
        EXPECT_EQ(H.u64(0x38), rows > 2 ? R.at(4 + 176).addr() : 0xCDCDCDCDCDCDCDCDull);
        EXPECT_EQ(H.i32(0x50), 1);
        EXPECT_EQ(H.f32(0x64), 1.0f);
        EXPECT_EQ(H.f32(0x58), 1.0f);
        EXPECT_EQ(H.f32(0x54), 0.0f);
    }
    // The effect record keeps the bytes the default does not write.
    uint8_t effect[216];
    std::memset(effect, 0x5A, sizeof effect);
    sim::car_effect_default(effect);
    for (int i = 0; i < 216; ++i)
        EXPECT_EQ(effect[i], (i >= 0x3D && i < 0x40) || i >= 0xD5 ? 0x5A : 0) << i;
}

TEST(CarObject, SetUpCopiesTheBlockAndWeighsTheTunes) {
    struct Case {
        int32_t P, H;
        float w[6], u[3];
    };
    const float k = 0.071428575f;
    const Case cases[] = {
        // P' + H' above 20: the weights of tune above 10.
        {16, 12, {6.0f * k, 2.0f * k, (1.0f - 6.0f * k) - 2.0f * k, 0, 0, 0}, {6.0f * k, 3.0f * k, (1.0f - 6.0f * k) - 3.0f * k}},
        // Otherwise power and handling tenths, the larger first.
        {6, 4, {0, 0, 0.6f, 0, 0.4f - 0.6f, 1.0f - 0.4f}, {3.0f * k, 3.0f * k, (1.0f - 3.0f * k) - 3.0f * k}},
        {3, 7, {0, 0, 0.7f, 0.3f - 0.7f, 0, 1.0f - 0.3f}, {3.0f * k, 3.0f * k, (1.0f - 3.0f * k) - 3.0f * k}},
    };
    for (const Case& t : cases) {
        Bench b;
        const Obj params = b.params(40, 3, t.P, t.H);
        const Obj P = params.at(-0x30);
        const Obj c = b.alloc(sim::kCarBytes);
        sim::car_construct(c);
        sim::car_setup(c, 2, 1, params, Obj(b.image.at(0x180100)), 1, 1, 1, b.image, 0.02f);
        SCOPED_TRACE(t.P);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(c.f32(0xDE0 + 4 * i), t.w[i]) << i;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(c.f32(0xDF8 + 4 * i), t.u[i]) << i;
        EXPECT_EQ(c.i32(0x38), 2);
        EXPECT_EQ(c.u8(0x40), 1);
        EXPECT_EQ(c.i32(0x170), 2);  // slot and car id into the shape record
        EXPECT_EQ(c.i32(0x174), 40);
        EXPECT_EQ(c.ptr(0x168), P.at(0x50));
        EXPECT_EQ(c.ptr(0x358), P.at(0xDC));
        EXPECT_EQ(c.f32(0x378), 0.02f);
        EXPECT_EQ(c.f32(0x720), 0.02f);
        EXPECT_EQ(c.f32(0x72C), 1.0f / module().tables.body_mass);
        EXPECT_EQ(c.ptr(0x910), Obj(b.image.at(0x180100)));
        EXPECT_EQ(c.u32(0x464), 0x3F28F5C2u);
        EXPECT_EQ(c.f32(0x88), P.f32(0xB8) + 5000.0f);
        EXPECT_EQ(c.f32(0x98), (P.f32(0x40) * P.f32(0x44)) * P.f32(0x834));
        EXPECT_EQ(c.ptr(0x2A0), P.at(0x6E8));
        EXPECT_EQ(c.ptr(0x688), P.at(0x600));  // both attitude axis objects share one parameter record
        EXPECT_EQ(c.ptr(0x6C0), P.at(0x600));
        EXPECT_EQ(c.u64(0x690), P.u64(0x608));
        EXPECT_EQ(c.u64(0x2A8), 0u);  // no handicap rows yet: no entries
        EXPECT_EQ(c.f32(0x304), 1.0f);
        EXPECT_EQ(c.i32(0x3A8), 1);
        EXPECT_EQ(c.i32(0x3A4), 4);
        // Gear 1 always tries gear 2; the top gear never shifts up.
        EXPECT_EQ(c.f32(0x3B0), -277777760.0f);
        EXPECT_EQ(c.f32(0x3AC + 4 * 6), 277777760.0f);
        for (int g = 2; g <= 6; ++g) EXPECT_LT(c.f32(0x3C8 + 4 * g), c.f32(0x3AC + 4 * g)) << g;
    }
}

TEST(CarObject, StartGridByGameMode) {
    Bench b;
    const Module& m = module();
    const sim::ModuleView img(b.image);
    sim::GridEnv grid{b.world.get(), [](void*, Obj out, int32_t a, int32_t bb) {
                          out.set_f32(0x24, 20000.0f + static_cast<float>(a));
                          out.set_f32(0x10, bb == 1 ? 1.0f : 0.0f);
                      }};
    const int32_t car = 40;
    const float L = m.tables.car_length[car];
    const auto ramp = [&](int G, int i) { return img.f32(CarTables::kRampCorners + 32 * G + 4 * i); };
    float out[3];
    // Modes without a grid start at 0, 0 and 120 km/h.
    for (int32_t mode : {0, 1, 2, 5, 9, -1}) {
        sim::start_grid(out, b.image, mode, 1, 0, 2, 1, 1, 1, 1, 3, car, grid);
        EXPECT_EQ(out[0], 0.0f);
        EXPECT_EQ(out[1], 0.0f);
        EXPECT_EQ(out[2], 33333.332f);
    }
    // Battle: row p, slot q of the grid table on ramp G.
    {
        const int G = 3, p = 1, q = 2;
        sim::start_grid(out, b.image, 4, 0, 0, 0, p, q, 0, 0, G, car, grid);
        const float B = ramp(G, 2) + ramp(G, 0), A = ramp(G, 3) + ramp(G, 1), w = (A - B) / 3600.0f;
        const float x = img.f32(CarTables::kGridTable + 32 * p + 8 * q + 0x80);
        const float y = img.f32(CarTables::kGridTable + 32 * p + 8 * q + 0x84);
        EXPECT_EQ(out[1], y);
        EXPECT_EQ(out[0], (L + 2400.0f) + (((w * y) + (B + w * 1800.0f)) + x));
        EXPECT_EQ(out[2], 33333.332f);
    }
    // Target: the lane flag picks the grid pair and the ramp side.
    for (int F : {0, 1}) {
        const int G = 2;
        sim::start_grid(out, b.image, 6, 0, 0, 0, 0, 0, F, 0, G, car, grid);
        EXPECT_EQ(out[1], img.f32(CarTables::kGridTable + 8 * F + 0x184));
        EXPECT_EQ(out[0], (F == 0 ? ramp(G, 2) + ramp(G, 0) : ramp(G, 3) + ramp(G, 1)) +
                              ((L + 2400.0f) + img.f32(CarTables::kGridTable + 8 * F + 0x180)));
    }
    // Phantom: the row of the phantom count.
    sim::start_grid(out, b.image, 7, 0, 0, 0, 0, 0, 0, 2, 1, car, grid);
    EXPECT_EQ(out[1], img.f32(CarTables::kGridTable + 64 + 0x104));
    // Story: the series record gives the speed; its flag clears the lateral position.
    for (int32_t flag : {0, 1}) {
        sim::start_grid(out, b.image, 3, 7, flag, 2, 0, 0, 0, 0, 0, car, grid);
        EXPECT_EQ(out[2], 20007.0f);
        EXPECT_EQ(out[0], img.f32(CarTables::kGridTable + 64));
        EXPECT_EQ(out[1], flag ? 0.0f : img.f32(CarTables::kGridTable + 68));
    }
    // Table indices the module never gets read nothing outside the image.
    sim::start_grid(out, b.image, 4, 0, 0, 0, 1 << 28, 5, 0, 0, -(1 << 27), 9999, grid);
    EXPECT_TRUE(std::isfinite(out[0]));
}

TEST(CarObject, PlacementSetsPoseVelocityAndGear) {
    const Module& m = module();
    struct Case {
        float speed;
        int32_t gear;
    };
    // At standstill gear 1's threshold (-277777760) is passed over: gear 2.
    for (const Case& t : {Case{0.0f, 2}, Case{33333.332f, 3}, Case{50000.0f, 5}, Case{70000.0f, 6}, Case{1.0e6f, 6}}) {
        Bench b;
        const Obj P = b.params(40, 3, 12, 9);
        const Obj c = b.car(P, 52000.0f, 250.0f, t.speed);
        SCOPED_TRACE(t.speed);
        const float k = c.f32(0x304) * c.f32(0x98);
        const float vz = -t.speed / k;
        EXPECT_EQ(c.i32(0x3A8), t.gear);
        EXPECT_EQ(c.i32(0x3AC), t.gear);
        EXPECT_EQ(c.i32(0x3A4), 4);
        EXPECT_EQ(c.f32(0xAD8), vz);
        EXPECT_EQ(c.f32(0xAE4), std::fabs(vz));
        // Heading 0: the car faces +z (its local z points backwards).
        EXPECT_EQ(c.f32(0xA2C), -1.0f);
        EXPECT_EQ(c.f32(0xAB4), -1.0f * vz);
        EXPECT_EQ(c.f32(0xAC0), c.f32(0xAB4));
        EXPECT_EQ(c.f32(0x750), vz);
        EXPECT_EQ(c.f32(0x74C), std::fabs(vz));
        const float R = m.tables.wheel_radius;
        EXPECT_EQ(c.f32(0x384), std::fabs(vz) / R);
        const Obj q = c.ptr(0x390);
        EXPECT_EQ(c.f32(0x364), (std::fabs(vz) * (q.f32(4 * (t.gear - 1)) * q.f32(32))) / R);
        // Position: the road point plus the ride height.
        const float ride = c.ptr(0x60).f32(0x10);
        EXPECT_EQ(c.f32(0xA94), 250.0f);
        EXPECT_EQ(c.f32(0xA98), 0.0f + ride);
        EXPECT_EQ(c.f32(0xA9C), 52000.0f);
        EXPECT_EQ(c.f32(0x4CC + 8), 52000.0f);
        EXPECT_EQ(c.u8(0xB02), 1);
        EXPECT_EQ(c.f32(0xB08), m.tables.body_mass * 9800.0f);
        EXPECT_EQ(c.i32(0xC4), 32767);  // shape placed and reset
        EXPECT_EQ(c.f32(0xC0 + 0xB8), 52000.0f + -2200.0f * -1.0f);
    }
}

TEST(CarObject, PlayerCarByGameMode) {
    struct Case {
        int32_t mode;
        int32_t aligned, cap;
        uint8_t walls_off;
    };
    const Case cases[] = {{5, 0, 0, 0x77}, {1, 0, 0, 1}, {6, 1, 1, 0x77}, {4, 0, 1, 0x77}, {8, 0, 1, 0x77}, {3, 0, 0, 0x77}};
    for (const Case& t : cases) {
        Bench b;
        alignas(8) uint8_t bytes[1128] = {};
        const Obj cfg(static_cast<void*>(bytes));
        cfg.set_i32(0x00, 40);
        const float dims[6] = {8.0f, 3.5f, 14.0f, 7.9f, 3.2f, -13.0f};
        for (int i = 0; i < 6; ++i) cfg.set_f32(4 + 4 * i, dims[i]);
        cfg.set_i32(28, 5);
        cfg.set_i32(36, 10);
        cfg.set_i32(40, 8);
        cfg.set_u8(0x36, 0x77);
        cfg.set_i32(0x70, t.mode);
        cfg.set_i32(0x454, 3);
        cfg.set_f32(0x460, 125.5f);
        sim::PlayerCarInit init;
        init.config = cfg;
        init.area = Obj(b.image.ptr(CarTables::kAreaTable + 24));
        init.start = 30000.0f;
        init.frame_time = 1.0f / 60.0f;
        sim::GridEnv grid{b.world.get(), [](void*, Obj out, int32_t, int32_t) { out.set_f32(0x24, 25000.0f); }};
        float out[3] = {};
        const Obj car = b.alloc(sim::kCarBytes);
        const Obj P = sim::player_car_init(car, b.alloc(sim::kCarParamsBytes), module().library, init, grid, b.start(), out);
        SCOPED_TRACE(t.mode);
        EXPECT_EQ(P.at(-0x30).i32(0xA0), 40);
        EXPECT_EQ(car.i32(0x30), t.aligned);
        EXPECT_EQ(car.i32(0x34), t.cap);
        EXPECT_EQ(car.u8(0xADC), t.walls_off);
        if (t.mode == 5 || t.mode == 1) {
            EXPECT_EQ(out[0], 0.0f);
            EXPECT_EQ(out[2], 33333.332f);
            EXPECT_EQ(car.f32(0x958), 30000.0f);
            EXPECT_EQ(car.f32(0x954), 125.5f);
        }
        EXPECT_EQ(car.ptr(0x918), init.area);
    }
    // A carried start: the carry-over's player record and speed.
    Bench b;
    alignas(8) uint8_t bytes[1128] = {}, carry[0xB0] = {};
    const Obj cfg(static_cast<void*>(bytes)), co(static_cast<void*>(carry));
    cfg.set_i32(0x00, 40);
    cfg.set_i32(28, 5);
    cfg.set_i32(0x70, 3);
    co.set_ptr(0x28, Obj(b.image.ptr(CarTables::kAreaTable + 16)));
    co.set_f32(0x30, 81234.5f);
    co.set_f32(0x38, -640.25f);
    co.set_f32(0xA0, 19444.445f);
    sim::PlayerCarInit init;
    init.config = cfg;
    init.carry = co;
    init.frame_time = 1.0f / 60.0f;
    sim::GridEnv grid{b.world.get(), [](void*, Obj, int32_t, int32_t) { ADD_FAILURE() << "no grid with a carry-over"; }};
    float out[3] = {};
    const Obj car = b.alloc(sim::kCarBytes);
    sim::player_car_init(car, b.alloc(sim::kCarParamsBytes), module().library, init, grid, b.start(), out);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], -640.25f);
    EXPECT_EQ(out[2], 19444.445f);
    EXPECT_EQ(car.f32(0x958), 81234.5f);
    EXPECT_EQ(car.ptr(0x918), Obj(b.image.ptr(CarTables::kAreaTable + 16)));
}

// The player's handicap record by game mode, on the kit's strength tables (course index 3 = area 3's kind).
struct HandicapRun {
    alignas(8) uint8_t cfg_bytes[1128] = {};
    std::vector<uint8_t> block = std::vector<uint8_t>(sim::kCarParamsBytes + 8);
    int32_t peers = 0;
    bool target_on = false;
    Obj cfg() { return Obj(static_cast<void*>(cfg_bytes)); }
    HandicapRun(int32_t mode, int32_t P, int32_t H) {
        cfg().set_i32(0x00, 40);
        cfg().set_i32(28, 5);
        cfg().set_i32(0x70, mode);
        cfg().set_i32(0x24, P);
        cfg().set_i32(0x28, H);
        cfg().set_i32(0x454, 3);
    }
    // The record after the player car's initialisation.
    Obj run() {
        Bench b;
        sim::PlayerCarInit init;
        init.config = cfg();
        init.peers = peers;
        init.opponent = target_on ? 1 : 0;
        init.frame_time = 1.0f / 60.0f;
        sim::GridEnv grid{b.world.get(), [](void*, Obj, int32_t, int32_t) {}};
        float out[3] = {};
        const Obj P = sim::player_car_init(b.alloc(sim::kCarBytes), b.alloc(sim::kCarParamsBytes), module().library,
                                           init, grid, b.start(), out);
        std::memcpy(block.data(), P.at(-0x30).data(), sim::kCarParamsBytes);
        return Obj(block.data() + 0x30 + 0x6B8);
    }
};

TEST(CarObject, PlayerHandicapByGameMode) {
    const CarTables& t = module().tables;
    const int c = t.area_kind[3];
    const auto T = [&](int k) { return t.strength[k][c]; };
    const auto lerp = [](float a, float b, float x) { return a + (b - a) * x; };
    const auto S = [&](int32_t P, int32_t H) {
        if (P + H >= 21) return lerp(T(3), T(4), std::min(static_cast<float>(P + H - 20) * 0.1f, 1.0f));
        const float h = static_cast<float>(H) * 0.1f, p = static_cast<float>(P) * 0.1f;
        return lerp(lerp(T(0), T(1), h), lerp(T(2), T(3), h), p);
    };
    // Mode 0: the configured ratio, limited to 1..1.4 (a NaN stays).
    for (auto [ratio, want] : {std::pair{1.2f, 1.2f}, {2.0f, 1.4f}, {0.5f, 1.0f}}) {
        HandicapRun r(0, 10, 10);
        r.cfg().set_f32(0x44C, ratio);
        EXPECT_EQ(r.run().f32(0), want);
    }
    {
        HandicapRun r(0, 10, 10);
        r.cfg().set_f32(0x44C, NAN);
        EXPECT_TRUE(std::isnan(r.run().f32(0)));
    }
    // Time attack keeps what the block builder wrote.
    EXPECT_EQ(HandicapRun(5, 10, 10).run().f32(0), 1.0f);
    // Battle: the mean ratio over the player and the opponents; rows for each opponent, the rest default.
    {
        HandicapRun r(4, 12, 9);
        r.peers = 1;
        const int32_t op[2] = {8, 14}, oh[2] = {12, 10};
        for (int i = 0; i < 2; ++i) {
            r.cfg().set_i32(0x190 + 4 * i, op[i]);
            r.cfg().set_i32(0x19C + 4 * i, oh[i]);
        }
        r.cfg().set_i32(0x108, 2);
        const Obj rec = r.run();
        const float s = S(12, 9), a = S(8, 12), b2 = S(14, 10);  // 21: the T3..T4 branch; 20: bilinear; 24
        const float mean = ((s + a) + b2) / 3.0f;
        EXPECT_EQ(rec.f32(0), (1.0f * (a / mean)) * (b2 / mean));
        EXPECT_EQ(rec.i32(0x10C), 2);
        EXPECT_EQ(rec.f32(0x004 + 88 * 2), 0.5f);  // the default row
        EXPECT_NE(rec.f32(0x004), 0.5f);
        // Without link peers, or with the versus handicap off, the record stays.
        HandicapRun alone(4, 12, 9);
        alone.cfg().set_i32(0x108, 2);
        EXPECT_EQ(alone.run().f32(0), 1.0f);
        // More opponents than rows: three at most.
        HandicapRun many(8, 12, 9);
        many.peers = 2;
        many.cfg().set_i32(0x108, 9);
        EXPECT_EQ(many.run().i32(0x10C), 3);
    }
    // Strength branches: 30 and above gives T4 exactly, so two such cars have ratio 1.
    {
        HandicapRun r(4, 24, 10);
        r.peers = 1;
        r.cfg().set_i32(0x190, 20);
        r.cfg().set_i32(0x19C, 14);
        r.cfg().set_i32(0x108, 1);
        EXPECT_EQ(r.run().f32(0), 1.0f);
    }
    // Phantom: presence {0, 1, 1} examines slots 0 and 1 only, so only slot 1 counts.
    {
        HandicapRun r(7, 10, 10);
        r.cfg().set_u8(0x348 + 0x30, 1);
        r.cfg().set_u8(0x348 + 0x60, 1);
        r.cfg().set_i32(0x350 + 0x30, 16);
        r.cfg().set_i32(0x354 + 0x30, 4);
        const Obj rec = r.run();
        EXPECT_EQ(rec.i32(0x10C), 1);
        const float s = S(10, 10), a = S(16, 4), mean = (s + a) / 2.0f;
        EXPECT_EQ(rec.f32(0), 1.0f * (a / mean));
        // The handicap off: the defaults.
        HandicapRun off(7, 10, 10);
        off.cfg().set_u8(0x310, 1);
        const Obj d = off.run();
        EXPECT_EQ(d.f32(0), 1.0f);
        EXPECT_EQ(d.i32(0x10C), 0);
        EXPECT_EQ(d.f32(0x110), 1.0f);
        EXPECT_EQ(d.f32(0x144), 7.25f);
    }
    // Target: its strength over the pair's mean; the tutorial keeps ratio 1 and no rows; only with a target.
    {
        HandicapRun r(6, 10, 10);
        r.target_on = true;
        r.cfg().set_i32(0x2E0, 15);
        r.cfg().set_i32(0x2E4, 10);
        const Obj rec = r.run();
        EXPECT_EQ(rec.f32(0), S(15, 10) / ((S(10, 10) + S(15, 10)) * 0.5f));
        EXPECT_EQ(rec.i32(0x10C), 1);
        HandicapRun tut(6, 10, 10);
        tut.target_on = true;
        tut.cfg().set_u8(0x1B8, 1);
        EXPECT_EQ(tut.run().f32(0), 1.0f);
        EXPECT_EQ(HandicapRun(6, 10, 10).run().f32(0), 1.0f);  // no target: untouched
    }
}

TEST(CarObject, CallTableCarriesTheCarOperations) {
    const sim::SeqParts& p = sim::native_seq_parts();
    EXPECT_EQ(p.player_car_init, &sim::player_car_init);
    EXPECT_EQ(p.update_dynamics, &sim::update_dynamics);
    EXPECT_EQ(p.my_shape_update, &sim::my_shape_update);
    EXPECT_EQ(p.shape_update, &sim::shape_update);
    EXPECT_EQ(p.collide_list, &sim::collide_list);
    EXPECT_EQ(p.collide_pairs, &sim::collide_pairs);
    EXPECT_EQ(p.collision_impulse, &sim::collision_impulse);
    EXPECT_EQ(p.update_0c0, &sim::update_0c0);
    EXPECT_EQ(p.update_478, &sim::update_478);
    EXPECT_EQ(p.zone_sound, &sim::zone_sound);
    EXPECT_EQ(p.get_car_camera, &sim::get_car_camera);
}

}  // namespace
}  // namespace vl::test::car
