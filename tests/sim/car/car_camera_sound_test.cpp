// The car cameras (the record of the views, the shake, the matrix inverse) and the car sound state (its curves,
// jolt, hit series, boost and blow-off machines, the followed effect points and the zone voices).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "car_harness.h"
#include "sim/car/car_camera.h"
#include "sim/car/car_sound.h"
#include "sim/others/map_runner.h"

namespace vl::test::car {
namespace {

namespace fp = sim::fp;

// Row-major product of two 4 x 4 matrices.
void mul(const float* a, const float* b, float* out) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) s += a[4 * i + k] * b[4 * k + j];
            out[4 * i + j] = s;
        }
}

TEST(Camera, InverseOfAPoseAndOfASingularMatrix) {
    const float c = std::cos(0.7f), s = std::sin(0.7f);
    const float m[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 12.5f, -3.25f, 700.0f, 1};
    float inv[16], id[16];
    sim::mat_inverse(inv, m);
    mul(m, inv, id);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(id[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-4f) << i;
    const float flat[16] = {1, 2, 3, 0, 2, 4, 6, 0, 0, 1, 5, 0, 7, 8, 9, 1};
    sim::mat_inverse(inv, flat);
    EXPECT_EQ(std::memcmp(inv, flat, 64), 0);
    // lerp_clamp keeps between its two ends either way round.
    EXPECT_FLOAT_EQ(sim::lerp_clamp(0.5f, 0.0f, 1.0f, 0.68f, 0.95f), 0.815f);
    EXPECT_EQ(sim::lerp_clamp(-1.0f, 0.0f, 1.0f, 0.68f, 0.95f), 0.68f);
    EXPECT_EQ(sim::lerp_clamp(9.0f, 0.0f, 1.0f, 0.68f, 0.95f), 0.95f);
    EXPECT_EQ(sim::lerp_clamp(9.0f, 0.0f, 1.0f, 0.95f, 0.68f), 0.68f);
    EXPECT_EQ(sim::lerp_clamp(80000.0f, 72222.22f, 77777.77f, 0.0f, 0.96f), 0.96f);
}

TEST(Camera, ShakeByTheSpeedThresholds) {
    Bench b;
    const Obj c = b.car(b.params());
    const Obj q = c.ptr(0xBE0);
    const Obj weave = b.image.at(sim::rva::kWeaveTable);
    c.set_f32(0x958, 123456.0f);
    const float u = 123456.0f * q.f32(24) * 1024.0f;
    const float w0 = weave.f32(4 * (fp::trunc32(u) & 1023)), w1 = weave.f32(4 * (fp::trunc32(u + 337.92f) & 1023));
    struct Case {
        float speed, amplitude;
    };
    for (const Case& t : {Case{q.f32(8), 0.0f}, Case{q.f32(8) + 1.0f, q.f32(20)}, Case{q.f32(4) + 1.0f, q.f32(16)},
                          Case{q.f32(0) + 1.0f, q.f32(12)}, Case{0.0f, 0.0f}}) {
        c.set_f32(0xAE8, t.speed);
        sim::camera_shake(b.image, c);
        EXPECT_EQ(fp::bits(c.f32(0xBEC)), fp::bits(t.amplitude * w0)) << t.speed;
        EXPECT_EQ(fp::bits(c.f32(0xBE8)), fp::bits(t.amplitude * w1)) << t.speed;
    }
}

TEST(Camera, RecordOfEachViewAndWhenThereIsNone) {
    Bench b;
    const Obj img = b.image;
    uint8_t out[80];
    // No player car: no record.
    EXPECT_FALSE(sim::get_car_camera(*b.world, out));
    const Obj c = b.car(b.params(), 50000.0f, 250.0f, 30000.0f);
    img.set_ptr(sim::rva::kPlayerCar, c);
    alignas(8) uint8_t cfg[1128] = {};
    img.set_ptr(sim::rva::kConfig, Obj(cfg));
    const auto view = [&](int32_t v) {
        img.set_i32(0x29ADB4, v);
        std::memset(out, 0xEE, sizeof out);
        EXPECT_TRUE(sim::get_car_camera(*b.world, out));
        float r[20];
        std::memcpy(r, out, 80);
        return std::vector<float>(r, r + 20);
    };
    // In-car: the eye 600 mm along the body's z axis from its position and c+0x90 above it, in units of 100 mm.
    std::vector<float> r = view(0);
    EXPECT_EQ(r[16], 0.9075712f);
    EXPECT_EQ(r[17], 5.0f);
    EXPECT_EQ(r[18], sim::lerp_clamp(c.f32(0xAE8), 72222.22f, 77777.77f, 0.0f, 0.96f));
    EXPECT_EQ(r[19], r[18]);
    float pose[16];
    sim::mat_inverse(pose, r.data());
    EXPECT_NEAR(pose[12], c.f32(0x4CC) * 0.01f, 1e-3f);
    EXPECT_NEAR(pose[13], (c.f32(0x4D0) + c.f32(0x90)) * 0.01f, 1e-3f);
    EXPECT_NEAR(pose[14], (c.f32(0x4D4) - 600.0f) * 0.01f, 1e-3f);  // local z points backwards
    // Third person: never nearer than 5.0; further away when the camera sits beyond a road edge.
    r = view(1);
    EXPECT_EQ(r[16], 1.012291f);
    EXPECT_EQ(r[17], 5.0f);
    c.set_i16(0x980, 16384);  // the road runs across the car: the camera looks over the edge
    c.set_f32(0x954, -3000.0f);
    r = view(1);
    EXPECT_GT(r[17], 5.0f);
    // Bonnet.
    r = view(7);
    EXPECT_EQ(r[16], 1.3089969f);
    EXPECT_EQ(r[17], 5.0f);
    EXPECT_EQ(r[18], 0.0f);
    // At the goal hold of the battle and story modes: no record, the buffer untouched.
    Obj(cfg).set_i32(0x70, 4);
    img.set_i32(sim::rva::kRaceState, 8);
    img.set_i32(0x29B4F4, 1);
    std::memset(out, 0xEE, sizeof out);
    EXPECT_FALSE(sim::get_car_camera(*b.world, out));
    EXPECT_EQ(out[0], 0xEE);
    Obj(cfg).set_i32(0x70, 5);
    EXPECT_TRUE(sim::get_car_camera(*b.world, out));
    // A map runner has a camera of its own, whatever the player car does.
    img.set_ptr(0x29B4D0, c);
    uint8_t runner_view[80];
    sim::map_runner_camera(c, runner_view);
    std::memset(out, 0xEE, sizeof out);
    EXPECT_TRUE(sim::get_car_camera(*b.world, out));
    EXPECT_EQ(std::memcmp(out, runner_view, sizeof out), 0);
}

TEST(Sound, CurvesOfTheSoundTables) {
    const Obj C = module().image().at(0x596B0);
    const std::vector<float>& v = module().sound.level_curve;
    EXPECT_EQ(sim::curve129(C, 0.005f), v[0]);  // the whole first interval
    EXPECT_EQ(sim::curve129(C, -4.0f), v[0]);
    EXPECT_EQ(sim::curve129(C, NAN), v[0]);
    EXPECT_EQ(sim::curve129(C, 1.0f), v[128]);
    EXPECT_EQ(sim::curve129(C, 9.0f), v[128]);
    EXPECT_EQ(sim::curve129(C, 0.5f), v[64]);
    EXPECT_FLOAT_EQ(sim::curve129(C, 0.50390625f), (v[64] + v[65]) * 0.5f);
    EXPECT_EQ(sim::ease_out(1.5f), 1.0f);
    EXPECT_LT(sim::ease_out(-0.5f), 0.0f);  // no lower clamp
    EXPECT_NEAR(sim::ease_out(1.0f), 1.0f, 1e-6f);
    // Pitch lookups clamp to the table.
    const std::vector<float>& t = module().sound.pitch;
    EXPECT_EQ(sim::sound_pitch(module().image(), -5), static_cast<int32_t>(t[0]));
    EXPECT_EQ(sim::sound_pitch(module().image(), 1 << 30), sim::sound_pitch(module().image(), 44099));
}

TEST(Sound, SetUpByTheTunes) {
    struct Case {
        int32_t P, H;
        float e0, e1;
        int32_t variant;
        uint32_t boost;
    };
    const Case cases[] = {{0, 0, 0.99f, 0.0f, 0, 0x5A910}, {3, 1, 0.95f, 0.75f, 1, 0x5A958},
                          {5, 8, 0.95f, 0.65f, 1, 0x5A9A0}, {12, 9, 0.86f, 1.0f, 2, 0x5A9E8}};
    for (const Case& t : cases) {
        Bench b;
        const Obj c = b.car(b.params(40, 3, t.P, t.H, 0, true));
        SCOPED_TRACE(t.P);
        EXPECT_EQ(c.f32(0xBF0), t.e0);
        EXPECT_EQ(c.f32(0xBF8), t.e1);
        EXPECT_EQ(c.i32(0xC0C), t.variant);
        EXPECT_EQ(c.ptr(0x3F8), Obj(b.image.at(t.boost)));
        EXPECT_EQ(c.i32(0xC34), -1755);
        EXPECT_EQ(c.u8(0xC18), 1);
        const Obj E = b.image.ptr(0x598C0);
        EXPECT_EQ(c.f32(0xBF4), sim::curve129(E, t.P < 3 ? 0.0f : 0.65f));
    }
}

TEST(Sound, JoltStartsStrictlyAbove20000) {
    for (float s : {20000.0f, 20000.004f}) {
        Bench b;
        const Obj c = b.car(b.params());
        c.set_u8(0x114, 1);                // wall hit
        c.set_f32(0x150, 3000.0f);         // impact speed
        c.set_f32(0xAE8, s);
        sim::update_sound(c, b.world->exec);
        if (s > 20000.0f) {
            const float M = 3000.0f * 0.0001f + 0.7f;
            EXPECT_EQ(c.f32(0xBCC), M * 0.9f);
            EXPECT_EQ(c.f32(0xBD0), (M * 0.5f) * 0.9f);
            EXPECT_EQ(c.i16(0xBC4), 5461);
            EXPECT_EQ(c.i16(0xBC8), 5461);
            EXPECT_EQ(c.i16(0xBCA), 1820);
            const float sa = fp::sinf_(5461.0f * fp::kUnitsToRad);
            EXPECT_EQ(c.f32(0xBD8), sa * sa * M);
        } else {
            EXPECT_EQ(c.f32(0xBCC), 0.0f);
            EXPECT_EQ(c.f32(0xBD8), 0.0f);
        }
    }
}

TEST(Sound, RepeatedHitsByOneCarGetQuieter) {
    Bench b;
    const Obj c = b.car(b.params());
    c.set_f32(0xAE8, 15000.0f);
    const Obj C = b.image.at(0x596B0);
    const auto hit = [&](int32_t slot) {
        c.set_u8(0xC0, 1);
        c.set_i32(0xC4, slot);
        c.set_f32(0xFC, 6500.0f);
        sim::update_sound(c, b.world->exec);
        return c.f32(0xDB8);
    };
    const float full = sim::curve129(C, fp::sinf_(fp::quantised(0.5f * 0.5f * 3.1415927f)) * 0.65f + 0.45f);
    EXPECT_EQ(hit(2), full);
    for (int i = 1; i < 40; ++i) {
        const float want = full * std::max(static_cast<float>(i) * -0.022222223f + 1.0f, 0.4f);
        EXPECT_EQ(hit(2), want) << i;
    }
    EXPECT_EQ(hit(3), full);  // another car starts a new series
    for (int i = 0; i < 46; ++i) {
        c.set_u8(0xC0, 0);
        sim::update_sound(c, b.world->exec);
    }
    EXPECT_EQ(hit(3), full);  // and so does a pause of more than 45 frames
}

TEST(Sound, BoostReleaseAndBlowOffCountdown) {
    Bench b;
    const Obj c = b.car(b.params(40, 3, 12, 9));
    // Boost: held throttle at full revs, then a lift: the release flag rises only after the lift, on the
    // frame the boost falls by more than 0.27 over the six kept frames.
    const Obj B = c.at(0x3F8);
    int first_rise = -1;
    for (int i = 0; i < 40; ++i) {
        sim::boost_step(B, 1.0f, i < 20 ? 1.0f : 0.0f, false);
        if (B.u8(0x2C) && first_rise < 0) {
            first_rise = i;
            EXPECT_GT(B.f32(0x14), 0.2f);
            EXPECT_LT(B.f32(0x28) - B.f32(0x14), -0.27f);
        }
    }
    EXPECT_GE(first_rise, 20);
    // After an upshift the throttle is held at 0.6 for nine frames.
    sim::boost_step(B, 0.5f, 1.0f, true);
    EXPECT_EQ(B.f32(0x10), 0.6f);
    EXPECT_EQ(B.i32(0x0C), 9);
    // Blow-off: a lift from full throttle at high revs sets the countdown to 38; the voice fires at 26.
    const Obj W = c.at(0x428);
    for (int i = 0; i < 6; ++i) sim::blowoff_step(W, 0.9f, 1.0f, false);
    EXPECT_EQ(W.i32(0x30), 0);
    sim::blowoff_step(W, 0.9f, 0.0f, false);
    EXPECT_EQ(W.i32(0x30), 38);
    int frames = 0;
    while (W.i32(0x30) != 26 && frames < 50) {
        sim::blowoff_step(W, 0.9f, 0.0f, false);
        ++frames;
    }
    EXPECT_EQ(frames, 12);
    // Through the frame step: the countdown at 26 triggers the voice and the flash.
    c.at(0x428).set_i32(0x30, 27);
    sim::update_sound(c, b.world->exec);
    EXPECT_EQ(c.u8(0xD38), 1);
    EXPECT_EQ(c.u8(0xB48), 1);
    EXPECT_EQ(c.i32(0xD3C), c.i32(0xC08));
    sim::update_sound(c, b.world->exec);
    EXPECT_EQ(c.u8(0xD38), 0);
}

TEST(Sound, GearBytesKicksAndFollowedPoints) {
    Bench b;
    const Obj c = b.car(b.params());
    // From gear 2 into neutral: neither a downshift nor an upshift.
    c.set_i32(0x3A8, 0);
    c.set_i32(0x3AC, 2);
    c.set_f32(0xDDC, 5.0f);
    c.set_f32(0xAE8, 1000.0f);
    // Body coordinates of the effect points, then the body moves: their world points follow it.
    c.set_f32(0xB58, 10.0f);
    c.set_f32(0xB80, 20.0f);
    c.set_f32(0xBA8, -30.0f);
    c.set_f32(0x4CC, c.f32(0x4CC) + 500.0f);
    sim::update_sound(c, b.world->exec);
    EXPECT_EQ(c.u8(0xC96), 0);
    EXPECT_EQ(c.u8(0xC97), 0);
    EXPECT_EQ(c.f32(0xDDC), 0.0f);  // no kick this frame
    EXPECT_EQ(c.f32(0xDD8), 0.4962222f);
    const float qx = c.f32(0x4CC) + c.f32(0x4BC);
    EXPECT_FLOAT_EQ(c.f32(0xB4C), qx + c.f32(0x48C) * 10.0f);
    EXPECT_FLOAT_EQ(c.f32(0xB74), qx + c.f32(0x48C) * 20.0f);
    EXPECT_FLOAT_EQ(c.f32(0xB9C), qx + c.f32(0x48C) * -30.0f);
    // Down from 3 to 2 is a downshift.
    c.set_i32(0x3A8, 2);
    c.set_i32(0x3AC, 3);
    sim::update_sound(c, b.world->exec);
    EXPECT_EQ(c.u8(0xC96), 1);
    // A marker passed: the passing voice and a kick signed like the steering.
    g_road.marker = 1;
    c.set_f32(0xB0C, -0.4f);
    c.set_f32(0xAE8, 50000.0f);
    sim::update_sound(c, b.world->exec);
    EXPECT_EQ(c.u8(0xD50), 1);
    EXPECT_LT(c.f32(0xDDC), 0.0f);
    EXPECT_GT(c.f32(0xBCC), 0.0f);  // and a jolt
}

TEST(Sound, ZoneVoicesAreSharedBySourcesAhead) {
    Bench b;
    const Obj img = b.image;
    constexpr int kSources = 9;
    alignas(8) uint8_t zone[0x40] = {};
    int32_t current[kSources], previous[kSources];
    for (int i = 0; i < kSources; ++i) current[i] = previous[i] = -1;
    const Obj Z(zone);
    Z.set_ptr(0x08, Obj(current));
    Z.set_ptr(0x10, Obj(previous));
    Z.set_i32(0x18, kSources);
    img.set_ptr(0x29B468, Z);
    // Sources every 50000 from 0: the first seven lie within 350000 of the listening point at 0.
    for (int i = 0; i < kSources; ++i) img.set_f32(0x591D0 + 12 * i, 50000.0f * static_cast<float>(i) + 1.0f);
    // A route of two areas of the kit, listed inside the image.
    img.set_ptr(0x29D800, Obj(img.ptr(CarTables::kAreaTable + 8)));
    img.set_ptr(0x29D808, Obj(img.ptr(CarTables::kAreaTable + 16)));
    img.set_u64(0x29D810, 0);
    img.set_ptr(0x65838 + 24 * 4, img.at(0x29D800));
    Z.set_f32(0x1C, 0.0f);
    sim::zone_sound(*b.world, 4, 2000000.5f);
    // The phase went below 0 and wrapped; the value is reduced modulo 1000000.
    const float phase = 0.0f + (1.0f / 60.0f) * -38888.887f + 1000000.0f;
    EXPECT_EQ(Z.f32(0x1C), phase);
    EXPECT_EQ(Z.f32(0x20), 0.5f);
    EXPECT_EQ(Z.u32(0x28), 4u);
    EXPECT_EQ(Z.f32(0x30), (250000.0f + 1250.5f) + (250000.0f + 2501.0f));
    const float P = Z.f32(0x24);
    int voices = 0;
    for (int i = 0; i < kSources; ++i) {
        float e = (50000.0f * static_cast<float>(i) + 1.0f) - P;
        if (e < 0.0f) e += 1000000.0f;
        if (current[i] != -1) ++voices;
        if (e >= 350000.0f) {
            EXPECT_EQ(current[i], -1) << i;
        }
    }
    EXPECT_EQ(voices, 6);  // six voices at most
    for (int j = 0; j < 6; ++j) EXPECT_EQ(Z.u8(j), 1);
    // Route 0 frees every voice.
    sim::zone_sound(*b.world, 0, 0.0f);
    for (int i = 0; i < kSources; ++i) EXPECT_EQ(current[i], -1);
    for (int j = 0; j < 6; ++j) EXPECT_EQ(Z.u8(j), 0);
}

}  // namespace
}  // namespace vl::test::car
