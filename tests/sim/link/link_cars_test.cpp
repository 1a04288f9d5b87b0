// The peers' cars: set-up of the link cars and the link extra cars, the extra cars' life as the peers' traffic
// serials change, voices, engine pitch, and the display and effect records.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "fixtures/car_kit.h"
#include "sim/frame/seq_missing.h"
#include "sim/link/link_cars.h"
#include "sim/link/link_harness.h"

namespace link_test {
namespace {

using vl::sim::SeqMissing;
namespace rva = vl::sim::rva;

constexpr uint32_t kModelData = 0x1B0000;  // params, geometry and outline of the five traffic models

// The traffic model table: entry e has id 141 + e (146 for the last), distinct parameters and geometry.
void add_models(ModuleKit& k) {
    for (int e = 0; e < 5; ++e) {
        const uint32_t at = 0x28C760 + 0x20 * e, data = kModelData + 0x100 * e;
        k.put_i32(at, e == 4 ? 146 : 141 + e);
        for (int i = 0; i < 4; ++i) k.put_u32(data + 4 * i, 0x100 * e + i + 1);
        k.put_ptr(at + 0x08, data);
        k.put_f32s(data + 0x40, {1500.0f + e, 1400.0f + e, 1200.0f, 1300.0f});
        k.put_f32(data + 0x40 + 0x2C, 320.0f + e);
        k.put_ptr(at + 0x10, data + 0x40);
        k.put_ptr(at + 0x18, data + 0x80);
    }
}

void add_cars_layer(ModuleKit& k) {
    vl::test::add_car_tables(k);
    vl::test::add_sound_tables(k);
    add_models(k);
    k.put_f32(0x2829EC, 0.5f);   // engine pitch: first factor
    k.put_f32(0x2829E8, 40.0f);  // second factor
    k.put_f32(0x2829E4, 11000.0f);
    k.put_f32(0x2821E4, 0.0058049886f);
    k.put_f32(0x2821EC, 4.0e8f);  // voice distance, squared
    k.put_f32(0x2827E0, 0.5f);    // wheel tilt factor
    k.put_f32(0x2821D0, 395.0f);  // wheel side offset
}

// A linked race of `peers` peers set up up to the link cars and the extra cars.
struct Cars : Machine {
    explicit Cars(int peers = 1, int mode = 4) : Machine(add_cars_layer) {
        if (peers >= 1) linked(0, {1});
        if (peers == 2) linked(0, {1, 2});
        cfg.set_i32(0x70, mode);
        for (int i = 0; i < 3; ++i) {
            const Obj block = cfg.at(0x124 + 36 * i);
            block.set_i32(0x00, 10 + i);  // ECarType
            const float dims[6] = {7.5f, 1.25f, 12.5f, 7.0f, 1.5f, -13.0f};
            for (int j = 0; j < 6; ++j) block.set_f32(4 + 4 * j, dims[j] + static_cast<float>(i));
            block.set_i32(28, i);  // spokes: 0 for the first car
        }
        img.set_f32(0x29B660, 390.0f);
        img.set_u16(0x29B664, 0x1015);
        vl::sim::link_init(world, cfg);
        vl::sim::link_cars_init(world, cfg, dll);
        vl::sim::link_extra_init(world, cfg);
    }
    Obj link_car(int i) const { return img.ptr(rva::kLinkCar1 + 8 * (i - 1)); }
    Obj extras() const { return img.ptr(rva::kLinkExtraCars); }
    Obj entry(int j) const { return peer(0).at(lk::kInUse + lk::kEntries + 0x44 * j); }
};

TEST(LinkCarsInit, BuildsOneLinkCarPerPeerFromItsCarBlock) {
    Cars c(2);
    for (int i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        const Obj S = c.img.ptr(lk::kLinkSetup1 + 8 * (i - 1));
        const Obj L = c.link_car(i);
        ASSERT_TRUE(S && L);
        const float k = static_cast<float>(i - 1);
        EXPECT_EQ(S.i32(0x004), 60);
        EXPECT_EQ(S.f32(0x00C), 9800.0f);
        const Obj B = S.at(0x014);
        EXPECT_EQ(B.f32(0x00), (7.5f + k) * 100.0f * 2.0f);
        EXPECT_EQ(B.f32(0x04), (7.0f + k) * 100.0f * 2.0f);
        EXPECT_EQ(B.f32(0x08), (12.5f + k) * 100.0f);
        EXPECT_EQ(B.f32(0x0C), -((-13.0f + k) * 100.0f));
        EXPECT_EQ(B.f32(0x10), (1.25f + k) * 100.0f);
        EXPECT_EQ(B.f32(0x30), (1.25f + k) * 100.0f);  // the front drop, also at the rear
        EXPECT_EQ(B.i32(0x34), 1);                    // at least one spoke
        const Obj spec = c.img.ptr(0x28C900 + 8 * (9 + i));
        EXPECT_EQ(std::vector<uint8_t>(S.data() + 0x4C, S.data() + 0x4C + 80),
                  std::vector<uint8_t>(spec.data(), spec.data() + 80));
        EXPECT_EQ(S.f32(0x09C), 1.0f);  // the handicap's default ratio

        EXPECT_EQ(L.u16(0x000), i);
        EXPECT_EQ(L.u8(0x008), 0);
        EXPECT_EQ(L.i32(0x00C), 60);
        EXPECT_EQ(L.ptr(0x020), B);
        EXPECT_EQ(L.ptr(0x0D0), S.at(0x04C));
        EXPECT_EQ(L.i32(0x0D8), i);
        EXPECT_EQ(L.f32(0x25C), 0.0f);
        EXPECT_EQ(L.f32(0x268), 1.0f);
        EXPECT_NE(L.f32(0x294), 0.0f);
    }
    EXPECT_FALSE(c.link_car(3));
    const Obj X = c.extras();
    ASSERT_TRUE(X);
    EXPECT_EQ(X.i32(lk::kExtraCount), 4);  // two entries each
    EXPECT_EQ(X.i32(0x1014), 0);           // no own traffic
}

TEST(LinkCarsInit, NothingWithoutPeersOrOutsideTheLinkedModes) {
    for (auto [peers, mode] : {std::pair{0, 4}, std::pair{1, 5}, std::pair{1, 3}}) {
        SCOPED_TRACE(::testing::Message() << peers << " peers, mode " << mode);
        Cars c(peers, mode);
        EXPECT_FALSE(c.link_car(1));
        EXPECT_FALSE(c.extras());
    }
}

TEST(LinkCarsInit, RefusesACarTypeWithoutACarRecord) {
    for (int32_t type : {-1, 147, 100000}) {
        Cars c(0);
        c.linked(0, {1});
        c.cfg.at(0x124).set_i32(0, type);
        vl::sim::link_init(c.world, c.cfg);
        EXPECT_THROW(vl::sim::link_cars_init(c.world, c.cfg, c.dll), SeqMissing) << type;
    }
}

TEST(LinkCarMatrix, TakesThePeersRecordAndRefusesAnUnknownAngleOrder) {
    Cars c(1);
    const Obj r = c.peer(0).at(lk::kInUse + lk::kCarRecord);
    r.set_i16(2, 0x4000);  // a quarter turn of yaw
    r.set_i32(8, 4);
    vl::sim::link_car_matrix(c.world, 0);
    const Obj L = c.link_car(1);
    EXPECT_EQ(L.ptr(0x298), r);
    EXPECT_EQ(L.u8(0x008), 1);
    float m[16] = {};
    for (int i = 0; i < 16; ++i) m[i] = L.f32(0x2A0 + 4 * i);
    EXPECT_NEAR(std::fabs(m[0]), 0.0f, 1e-6f);  // the first row turned away from x
    EXPECT_NEAR(std::fabs(m[2]), 1.0f, 1e-6f);
    r.set_i32(8, 9);  // from a peer: no such order
    EXPECT_THROW(vl::sim::link_car_matrix(c.world, 0), SeqMissing);
    EXPECT_THROW(vl::sim::link_car_matrix(c.world, 3), SeqMissing);
}

// Entry 0 of the peer's traffic over frames: (serial, model id) -> the car's flag, serial and model.
TEST(LinkExtraAssign, ACarIsReleasedForOneFrameWhenItsSlotGetsANewSerial) {
    struct Step {
        uint32_t serial;
        int32_t model;
        uint8_t active;
        int32_t shown_model;  // the model id the car holds when active
    };
    const Step steps[] = {
        {0, 141, 0, 0}, {5, 146, 1, 146}, {5, 146, 1, 146}, {8, 145, 0, 0},
        {8, 145, 1, 142}, {0, 145, 0, 0}, {3, 999, 1, 142}, {3, 141, 1, 142},
    };
    Cars c(1);
    const Obj X = c.extras();
    const Obj E = c.entry(0);
    int frame = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(frame++);
        E.set_u32(0x30, s.serial);
        E.set_i32(0x2C, s.model);
        vl::sim::link_extra_assign(c.world);
        EXPECT_EQ(X.u8(lk::kExtraFlags), s.active);
        EXPECT_EQ(X.u32(0), s.active || s.serial == 0 ? s.serial : 0u);
        const Obj C = lk::extra_car(X, 0);
        if (s.active) {
            EXPECT_EQ(C.i32(0x004), s.shown_model);
            EXPECT_EQ(C.ptr(0x230), E);
        }
    }
    // The activation's fields, for the model of entry 1 (ids 142 and 145, and every unknown id).
    const Obj C = lk::extra_car(X, 0);
    EXPECT_EQ(C.u16(0x000), 4);
    EXPECT_EQ(C.i32(0x0D0), 4);
    EXPECT_EQ(C.u32(0x008), 0x101u);
    EXPECT_EQ(C.u32(0x014), 0x104u);
    EXPECT_EQ(C.ptr(0x018), c.img.at(kModelData + 0x100 + 0x40));
    EXPECT_EQ(C.ptr(0x0C8), c.img.at(kModelData + 0x100 + 0x80));
    EXPECT_EQ(C.i32(0x200), 12);   // no voice yet
    EXPECT_EQ(C.i32(0x204), 142);  // sound kind
    // The other entries never carried a serial.
    for (int j = 1; j < 3; ++j) EXPECT_EQ(X.u8(lk::kExtraFlags + j), 0);
}

TEST(LinkExtraMove, WheelCentresFollowTheEntryPoseAndGeometry) {
    Cars c(1);
    const Obj E = c.entry(1);
    E.set_u32(0x30, 11);
    E.set_i32(0x2C, 143);  // entry 2: front track 1502, rear 1402
    E.set_i32(0x08, 4);
    E.set_f32(0x0C, 1000.0f), E.set_f32(0x10, 50.0f), E.set_f32(0x14, -2000.0f);
    for (int k = 0; k < 4; ++k) E.set_f32(0x1C + 4 * k, 10.0f * (k + 1));
    E.set_u32(0x34, 777);
    vl::sim::link_extra_assign(c.world);
    vl::sim::link_extra_matrices(c.world);
    const Obj C = lk::extra_car(c.extras(), 1);
    ASSERT_EQ(c.extras().u8(lk::kExtraFlags + 1), 1);
    vl::sim::link_extra_move(c.world, C);
    EXPECT_EQ(C.u32(0x224), 777u);
    // An unturned entry: centre k = (x_k, h_k, z_k) + position.
    const float x[4] = {-751.0f, 751.0f, -701.0f, 701.0f}, z[4] = {-1200.0f, -1200.0f, 1300.0f, 1300.0f};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(C.f32(0x278 + 12 * k), x[k] + 1000.0f);
        EXPECT_EQ(C.f32(0x27C + 12 * k), 10.0f * (k + 1) + 50.0f);
        EXPECT_EQ(C.f32(0x280 + 12 * k), z[k] - 2000.0f);
    }
    // Effect points: the wheel centre less the wheel radius up the car, in wheel order 1, 0, 3, 2.
    std::vector<uint8_t> effect(216, 0xAB);
    vl::sim::link_extra_effect(C, effect.data());
    const Obj o(effect.data());
    const int order[4] = {1, 0, 3, 2};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(o.f32(12 * k + 4), (C.f32(0x27C + 12 * order[k]) - 322.0f) * 0.01f) << k;
    EXPECT_EQ(o.u8(0xD4), 0);
    EXPECT_EQ(o.u8(0xD5), 0xAB);
}

TEST(LinkExtraSound, VoicesAreTakenNearAndGivenBackFar) {
    Cars c(1);
    const Obj X = c.extras();
    for (int j = 0; j < 2; ++j) {
        c.entry(j).set_u32(0x30, 20 + j);
        c.entry(j).set_i32(0x2C, j == 0 ? 146 : 141);
    }
    vl::sim::link_extra_assign(c.world);
    const Obj O0 = lk::extra_car(X, 0).at(0x200), O1 = lk::extra_car(X, 1).at(0x200);
    const Obj pool146 = c.img.at(0x29B160), pool = c.img.at(0x29B150);
    pool146.set_i32(0x0C, 3);
    pool146.set_u8(0, 1);  // voice 0 busy
    pool.set_i32(0x0C, 1);
    pool.set_u8(0, 1);     // the only voice busy
    O0.set_f32(0x08, 1.0e8f);
    O1.set_f32(0x08, 1.0e8f);
    vl::sim::link_extra_sound(c.world);
    EXPECT_EQ(O0.i32(0), 1);  // the first free voice of the second pool
    EXPECT_EQ(pool146.u8(1), 1);
    EXPECT_EQ(O1.i32(0), 12);  // none free
    // Far away (and a NaN distance) gives the voice back.
    O0.set_f32(0x08, std::numeric_limits<float>::quiet_NaN());
    vl::sim::link_extra_sound(c.world);
    EXPECT_EQ(O0.i32(0), 12);
    EXPECT_EQ(pool146.u8(1), 0);
    // A pool that claims more voices than it has flags is refused.
    pool.set_i32(0x0C, 13);
    EXPECT_THROW(vl::sim::link_extra_sound(c.world), SeqMissing);
}

TEST(LinkCarSound, PitchComesFromTheClampedEngineValue) {
    Cars c(1);
    vl::sim::link_car_matrix(c.world, 0);
    const Obj L = c.link_car(1);
    const Obj r = L.ptr(0x298);
    const auto pitch = [&](float engine) {
        r.set_f32(0x54, engine);
        vl::sim::link_car_sound(c.world, L);
        return L.i32(0x278 + 0x18);
    };
    // x = engine x 0.5 x 40 + 11000.
    const int32_t top = pitch(1651.0f);  // x = 44020
    EXPECT_GT(top, pitch(1000.0f));
    EXPECT_EQ(pitch(1655.0f), pitch(1e7f));  // at 44099 and far above (still below 2^31)
    const int32_t bottom = pitch(-550.0f);   // x = 0
    EXPECT_EQ(pitch(-10000.0f), bottom);
    EXPECT_EQ(pitch(std::numeric_limits<float>::quiet_NaN()), bottom);
    EXPECT_EQ(pitch(1e30f), bottom);  // x out of range reads the table at 0
    EXPECT_EQ(bottom, static_cast<int32_t>(c.img.f32(0x59290)));
}

TEST(LinkCarDisp, WheelsTiltByTheirHeightAndEffectPointsComeInWheelOrder) {
    Cars c(1);
    const Obj r = c.peer(0).at(lk::kInUse + lk::kCarRecord);
    r.set_i32(8, 4);
    for (int j = 0; j < 3; ++j) r.set_f32(0x10 + 4 * j, 100.0f * (j + 1));
    r.set_f32(0x58, 3.0f), r.set_f32(0x5C, 4.0f);
    r.set_u8(0x50, 1);
    r.set_u8(0x51, 0);
    r.set_i16(0x1C, 100), r.set_i16(0x1E, -100);
    const Obj L = c.link_car(1);
    const Obj B = L.ptr(0x020);
    // Wheel 0 sits on the road line; wheel 1 lies so far off that the arc sine has no value.
    r.set_f32(0x20, B.f32(0x10) + 150.0f);
    r.set_f32(0x24, B.f32(0x10) + 150.0f + 1000.0f);
    for (int k = 0; k < 4; ++k) r.set_f32(0x30 + 4 * k, 5.0f * (k + 1));
    vl::sim::link_car_matrix(c.world, 0);

    std::vector<uint8_t> disp(364, 0xCD), effect(216, 0xCD);
    vl::sim::link_car_disp(c.world, L, disp.data());
    vl::sim::link_car_effect(L, effect.data());
    const Obj d(disp.data()), e(effect.data());
    EXPECT_EQ(d.i32(0x000), 0);  // car number 0 of the set-up
    EXPECT_EQ(d.u8(0x004), 1);
    EXPECT_FLOAT_EQ(d.f32(0x008 + 48), 1.0f);  // position x 0.01
    EXPECT_FLOAT_EQ(d.f32(0x008 + 56), 3.0f);
    EXPECT_EQ(d.f32(0x158), 5.0f / B.f32(0x2C));
    EXPECT_EQ(d.f32(0x148), d.f32(0x14C));
    EXPECT_EQ(d.f32(0x150), -d.f32(0x148));
    EXPECT_EQ(d.u8(0x168), 1);
    EXPECT_EQ(d.u8(0x16A), 0);
    EXPECT_EQ(d.u8(0x16B), 0xCD);
    // h = 0 and h out of range both leave u = 0: the same inset, so wheels 0 and 1 lie symmetric.
    EXPECT_NEAR(d.f32(0x048 + 48) - 1.0f, -(d.f32(0x088 + 48) - 1.0f), 1e-4f);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(e.f32(12 * k + 4), (200.0f - 5.0f * (k + 1)) * 0.01f);  // wheel order 0, 1, 2, 3
    }
    EXPECT_EQ(e.u8(0xD4), 0);
    EXPECT_EQ(e.u8(0xD5), 0xCD);
}

}  // namespace
}  // namespace link_test
